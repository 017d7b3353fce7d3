// The window's host: opening the window, the renderer and the sound device, and the wall clock.
#include "host/sdl/sdl_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <system_error>
#include <vector>

#include "util/png.h"

namespace host::sdl {
namespace {

// Sound: the music comes 1 to 2 s ahead of the clock (AudioLeadNs) and the card takes it in
// periods of 683 ms, so that the sound wakes the process about 2.5 times a second, each time
// for a good stretch of work (a second of mixing at once costs a good deal less than two half
// seconds: it finds its tables in the cache). Only music is played: nothing waits for it to be
// heard.
constexpr int kDeviceFrames = 32768;

// Whether the system has a GPU that OpenGL could use. Without one, OpenGL is a software
// rasteriser that costs some 80 MB and a thread a core, for pictures SDL's own software
// renderer scales as well.
bool HasGpu() {
#ifdef __linux__
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
#else
  return true;
#endif
}

// Standard error sent nowhere while it lives. The libraries under SDL (sound servers, the
// sound card's library, window systems that are not there) print their complaints there when
// SDL tries them in turn; the reader says in one line of its own what it could not have.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
    if (devNull >= 0) close(devNull);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

SdlHost::SdlHost(SdlOptions options) : options_(std::move(options)) {}

SdlHost::~SdlHost() {
  StopRecording();  // the window is closing: the film ends properly
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (native_) SDL_DestroyTexture(native_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoUp_) SDL_Quit();
}

bool SdlHost::Open(std::string& error) {
  SDL_SetHint(SDL_HINT_APP_NAME, options_.title.c_str());
  if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && !SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) &&
      !HasGpu()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  bool up;
  {
    QuietStderr quiet;
    up = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!up) {
    error = SDL_GetError();
    return false;
  }
  videoUp_ = true;

  // Without a display SDL falls back on drivers that show nothing (offscreen, dummy): a reader
  // nobody can see would run for ever. Only asked for by name are they taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && !(asked && *asked) &&
      (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
       !std::strcmp(driver, "evdev"))) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("cannot open the display") + (display && *display ? " " : "") +
            (display ? display : "");
    return false;
  }

  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kBaseWidth, kBaseHeight,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth / 4, kBaseHeight / 4);
  SetIcon();
  SDL_ShowWindow(window_);
  FitToScreen();
  if (options_.fullscreen) SetFullscreen(true);

  // Vsync where the driver has it; the emulation never waits on it (see CanDraw).
  renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  // SDL's software renderer reports vsync without waiting for the display (X11 has no vsync for
  // it): a throttle to the refresh there only drops frames and shows a slide's last picture
  // late, so every frame is presented as it comes.
  if ((info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE)) {
    SDL_DisplayMode mode{};
    int hz = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
                     mode.refresh_rate > 0
                 ? mode.refresh_rate
                 : 60;
    // A little under one refresh, so that a present never waits for a second one.
    presentIntervalNs_ = 900'000'000ULL / static_cast<uint64_t>(hz);
  }
  SDL_StopTextInput();  // the machine gets scan codes, not text
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);

  if (!options_.mute) OpenAudio();
  return true;
}

// The window at the size that fits the screen's usable area with the window manager's frame
// around it (known only once the window is shown), centred there.
void SdlHost::FitToScreen() {
  SDL_Rect usable{0, 0, kBaseWidth, kBaseHeight};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
    top = left = bottom = right = 0;
  const int roomW = usable.w - left - right, roomH = usable.h - top - bottom;
  const Size size = InitialWindowSize(options_.scale, roomW, roomH);
  SDL_SetWindowSize(window_, size.w, size.h);
  SDL_SetWindowPosition(window_, usable.x + left + std::max(0, (roomW - size.w) / 2),
                        usable.y + top + std::max(0, (roomH - size.h) / 2));
}

void SdlHost::SetIcon() {
  if (options_.icon.empty()) return;
  try {
    const util::PngImage png = util::ReadPng(options_.icon);
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(png.width) * png.height * 3);
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x) {
        const util::Rgb c = png.At(x, y);
        rgb.insert(rgb.end(), c.begin(), c.end());
      }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), png.width, png.height, 24,
                                                              png.width * 3, SDL_PIXELFORMAT_RGB24);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
  } catch (const util::PngError&) {
    // A window without its icon is still the reader.
  }
}

void SdlHost::OpenAudio() {
  // Whether there is a card is said at once; the device is opened for good only when sound
  // that is not silence comes, since an open device wakes the process every period.
  audioWanted_ = OpenAudioDevice();
  if (!audioWanted_) {
    Note("lumo: no sound device; reading without music");
    return;
  }
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
}

bool SdlHost::OpenAudioDevice() {
  QuietStderr quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  SDL_AudioSpec have{};
  // SDL converts if the card differs.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) return false;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

uint64_t SdlHost::WallNow() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The machine's clock held to the wall clock, up to kLeadNs ahead of it; the window drawn and
// its events gathered while the machine waits.
uint64_t SdlHost::Sync(uint64_t now, uint64_t until) {
  if (playing_) return until;
  uint64_t target = pacer_.WaitUntil(now, until, WallNow());
  for (;;) {
    uint64_t wall = WallNow();
    if (CanDraw(wall)) {
      Draw(wall);
      continue;
    }
    if (wall >= target) return until;
    if (StopWanted(wall)) return now;
    uint64_t wake = target;
    if (drawPending_) wake = std::min(wake, lastDrawWall_ + presentIntervalNs_);
    uint64_t waitNs = wake > wall ? wake - wall : 0;
    // At least once a second, which is also how often a stopWhen is asked: each wake-up of an
    // idle window costs more than the question.
    int ms = static_cast<int>(std::min<uint64_t>((waitNs + 999'999) / 1'000'000, 1000));
    SDL_Event e;
    int got = SDL_WaitEventTimeout(&e, std::max(ms, 1));
    // A wait that timed out saw nothing arrive: as good as a fresh look for Service.
    lastPumpWall_ = WallNow();
    if (got == 1) {
      bool input = Wanted(e);
      if (input) {
        events_.push_back(e);
        eventsWall_ = WallNow();
      }
      input = Drain() || input;
      // Input wakes the machine at the virtual time the wall clock has reached; a frame's own
      // wait goes on, so that input does not show the picture early.
      if (input)
        if (std::optional<uint64_t> at = pacer_.InputEnds(now, until, WallNow())) {
          if (*at < until && options_.onEarlyWake) options_.onEarlyWake(*at);
          return *at;
        }
    }
  }
}

}  // namespace host::sdl
