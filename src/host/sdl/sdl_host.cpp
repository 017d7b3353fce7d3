// The window's host: opening the window, the renderer and the sound device, and the wall clock.
#include "host/sdl/sdl_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

namespace sdlhost {
namespace {

// Sound: the card's own buffer (5 ms) ahead of our queue (AudioQueue: at most 45 ms, mostly
// 20 to 35), so under 50 ms from the machine's clock to the speaker.
constexpr int kDeviceFrames = 256;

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

}  // namespace

SdlHost::SdlHost(SdlOptions options) : options_(std::move(options)) {}

SdlHost::~SdlHost() {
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
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  videoUp_ = true;

  SDL_Rect usable{0, 0, kBaseWidth * 2, kBaseHeight * 2};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = InitialWindowSize(options_.scale, usable.w, usable.h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.w, size.h, flags);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth / 4, kBaseHeight / 4);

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

void SdlHost::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Note(std::string("lumo: no sound: ") + SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  SDL_AudioSpec have{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if the card differs
  if (!audio_) {
    Note(std::string("lumo: no sound: ") + SDL_GetError());
    return;
  }
  SDL_PauseAudioDevice(audio_, 0);
}

uint64_t SdlHost::WallNow() const {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The machine's clock held to the wall clock; the window drawn and its events gathered while
// the machine waits.
uint64_t SdlHost::Sync(uint64_t now, uint64_t until) {
  uint64_t wall = WallNow();
  if (!paced_) {
    pacer_.Start(now, wall);
    paced_ = true;
  }
  pacer_.Keep(now, wall);
  uint64_t target = pacer_.WallFor(until);
  for (;;) {
    wall = WallNow();
    if (CanDraw(wall)) {
      Draw(wall);
      continue;
    }
    if (wall >= target) return until;
    uint64_t wake = target;
    if (drawPending_) wake = std::min(wake, lastDrawWall_ + presentIntervalNs_);
    uint64_t waitNs = wake > wall ? wake - wall : 0;
    int ms = static_cast<int>(std::min<uint64_t>((waitNs + 999'999) / 1'000'000, 1000));
    SDL_Event e;
    int got = SDL_WaitEventTimeout(&e, std::max(ms, 1));
    // A wait that timed out saw nothing arrive: as good as a fresh look for Service.
    lastPumpWall_ = WallNow();
    if (got == 1) {
      bool input = Wanted(e);
      if (input) events_.push_back(e);
      input = Drain() || input;
      // Input wakes the machine at the virtual time the wall clock has reached.
      if (input) return std::clamp(pacer_.VirtualFor(WallNow()), now, until);
    }
  }
}

}  // namespace sdlhost
