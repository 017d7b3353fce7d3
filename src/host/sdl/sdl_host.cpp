#include "host/sdl/sdl_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

#include "util/png.h"

namespace sdlhost {
namespace {

// Sound: the card's own buffer (5 ms) ahead of our queue (AudioQueue: at most 45 ms, mostly
// 20 to 35), so under 50 ms from the machine's clock to the speaker.
constexpr int kDeviceFrames = 256;
constexpr int kBytesPerFrame = 4;  // stereo, 16 bits
constexpr uint64_t kPumpGapNs = 1'000'000;

SDL_ScaleMode ModeFor(Filter f) {
  return f == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
}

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

// --- pictures --------------------------------------------------------------------------------

void SdlHost::Present(const pc::Frame& frame) {
  // The machine hands over its frame every retrace, mostly unchanged while the reader waits:
  // only a changed picture is uploaded and drawn. Its serial says so without looking at pixels.
  bool sameSize = frame.width == shown_.width && frame.height == shown_.height &&
                  frame.rgb.size() == shown_.rgb.size();
  if (sameSize && frame.serial != 0 && frame.serial == shown_.serial) return;
  if (sameSize && std::memcmp(frame.rgb.data(), shown_.rgb.data(), frame.rgb.size()) == 0) {
    shown_.serial = frame.serial;
    return;
  }
  shown_.width = frame.width;
  shown_.height = frame.height;
  shown_.serial = frame.serial;
  shown_.rgb.assign(frame.rgb.begin(), frame.rgb.end());
  uploadPending_ = prescalePending_ = drawPending_ = true;
  uint64_t wall = WallNow();
  if (CanDraw(wall)) Draw(wall);
}

bool SdlHost::CanDraw(uint64_t wall) const {
  // With vsync a present may wait for the display; presenting at most once a refresh keeps it
  // from ever waiting long, and the newest frame is the one shown.
  return drawPending_ && (presentIntervalNs_ == 0 || wall - lastDrawWall_ >= presentIntervalNs_);
}

bool SdlHost::PrepareNativeTexture() {
  if (shown_.width <= 0 || shown_.height <= 0) return false;
  if (!native_ || nativeSize_ != Size{shown_.width, shown_.height}) {
    if (native_) SDL_DestroyTexture(native_);
    native_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                shown_.width, shown_.height);
    if (!native_) return false;
    nativeSize_ = {shown_.width, shown_.height};
    uploadPending_ = prescalePending_ = true;
  }
  if (uploadPending_) {
    SDL_UpdateTexture(native_, nullptr, shown_.rgb.data(), shown_.width * 3);
    uploadPending_ = false;
    prescalePending_ = true;
  }
  return true;
}

void SdlHost::Draw(uint64_t wall) {
  drawPending_ = false;
  lastDrawWall_ = wall;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Rect pic = PlacePicture(outW, outH);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (pic.w > 0 && PrepareNativeTexture()) {
    SDL_Rect dst{pic.x, pic.y, pic.w, pic.h};
    SDL_Texture* source = native_;
    Filter filter = options_.filter;
    Size want = PrescaleSize(pic, nativeSize_.w, nativeSize_.h);
    if (filter == Filter::Sharp && (!targets_ || want == nativeSize_)) filter = Filter::Linear;
    if (filter == Filter::Sharp) {
      if (!prescaled_ || prescaledSize_ != want) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                       want.w, want.h);
        prescaledSize_ = want;
        prescalePending_ = true;
      }
      if (prescaled_) {
        if (prescalePending_) {
          SDL_SetTextureScaleMode(native_, SDL_ScaleModeNearest);
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, native_, nullptr, nullptr);
          SDL_SetRenderTarget(renderer_, nullptr);
          prescalePending_ = false;
        }
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        source = prescaled_;
      } else {
        filter = Filter::Linear;
      }
    }
    if (source == native_) SDL_SetTextureScaleMode(native_, ModeFor(filter));
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

// --- input -----------------------------------------------------------------------------------

bool SdlHost::Wanted(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_WINDOWEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      return true;
    default:
      return false;
  }
}

bool SdlHost::Drain() {
  // One look at the window system, then SDL's queue as it is: each SDL_PollEvent would look
  // again, and a waiting reader comes here twice a frame.
  SDL_PumpEvents();
  lastPumpWall_ = WallNow();
  bool any = false;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (!Wanted(e)) continue;
    events_.push_back(e);
    any = true;
  }
  return any;
}

uint64_t SdlHost::Service(pc::Machine& machine, uint64_t now, bool idle) {
  (void)idle;
  if (!paced_) {
    pacer_.Start(now, WallNow());
    paced_ = true;
  }
  // Right after a look (the same frame's other call), SDL has nothing new; what arrives in
  // between wakes Sync, which takes it.
  if (WallNow() - lastPumpWall_ >= kPumpGapNs) Drain();
  FlushReleases(machine, now, false);
  while (!events_.empty()) {
    SDL_Event e = events_.front();
    events_.pop_front();
    Handle(machine, e, now);
  }
  SDL_Scancode repeat = typematic_.TakeDue(now);
  if (repeat != SDL_SCANCODE_UNKNOWN) Send(machine, RepeatBytes(repeat));
  uint64_t wall = WallNow();
  if (CanDraw(wall)) Draw(wall);
  uint64_t next = typematic_.NextDue();
  if (!releases_.empty()) next = std::min(next, releases_.front().due);
  return next;
}

void SdlHost::Handle(pc::Machine& machine, const SDL_Event& e, uint64_t now) {
  switch (e.type) {
    case SDL_QUIT:
      machine.RequestQuit();
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) KeyDown(machine, e.key.keysym.scancode, e.key.keysym.mod, now);
      break;
    case SDL_KEYUP:
      KeyUp(machine, e.key.keysym.scancode, now);
      break;
    case SDL_MOUSEMOTION:
      MouseAt(machine, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint8_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                    : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                          : 0;
      if (!bit) break;
      MouseAt(machine, e.button.x, e.button.y);
      Button(machine, bit, e.type == SDL_MOUSEBUTTONDOWN, now);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          drawPending_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseAllKeys(machine, now);  // keys let go elsewhere would stay down in the machine
          break;
        case SDL_WINDOWEVENT_LEAVE:
          ShowCursor(true);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (e.type == SDL_RENDER_DEVICE_RESET) {
        // Every texture is gone with the device.
        native_ = prescaled_ = nullptr;
        nativeSize_ = prescaledSize_ = {};
      }
      uploadPending_ = prescalePending_ = drawPending_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::Send(pc::Machine& machine, const ScanBytes& bytes) {
  for (uint8_t b : bytes) machine.PushScanCode(b);
}

void SdlHost::KeyDown(pc::Machine& machine, SDL_Scancode key, uint16_t mod, uint64_t now) {
  // The host's own keys; neither their presses nor their releases reach the machine.
  if ((key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) || key == SDL_SCANCODE_F11) {
    ToggleFullscreen();
    return;
  }
  if (key == SDL_SCANCODE_F12) {
    Screenshot();
    return;
  }
  if (key < 0 || key >= SDL_NUM_SCANCODES) return;
  FlushReleaseOf(machine, key, 0);  // a release still waiting goes first
  if (sent_[key]) return;
  ScanBytes make = MakeBytes(key);
  if (make.empty()) return;
  Send(machine, make);
  sent_[key] = true;
  keyDownAt_[key] = now;
  typematic_.Press(key, now);
}

void SdlHost::KeyUp(pc::Machine& machine, SDL_Scancode key, uint64_t now) {
  if (key < 0 || key >= SDL_NUM_SCANCODES || !sent_[key]) return;
  typematic_.Release(key);
  for (const PendingRelease& r : releases_)
    if (r.key == key) return;
  releases_.push_back({key, 0, std::max(now, keyDownAt_[key] + kMinHoldNs)});
  FlushReleases(machine, now, false);
}

void SdlHost::Button(pc::Machine& machine, uint8_t bit, bool down, uint64_t now) {
  if (down) {
    FlushReleaseOf(machine, SDL_SCANCODE_UNKNOWN, bit);
    if (buttons_ & bit) return;
    buttons_ |= bit;
    buttonDownAt_[bit] = now;
    machine.SetMouse(mouse_.x, mouse_.y, buttons_);
    return;
  }
  if (!(buttons_ & bit)) return;
  for (const PendingRelease& r : releases_)
    if (r.button == bit) return;
  releases_.push_back({SDL_SCANCODE_UNKNOWN, bit, std::max(now, buttonDownAt_[bit] + kMinHoldNs)});
  FlushReleases(machine, now, false);
}

void SdlHost::FlushReleases(pc::Machine& machine, uint64_t now, bool all) {
  // In arrival order: a later release never overtakes an earlier one.
  while (!releases_.empty() && (all || releases_.front().due <= now)) {
    PendingRelease r = releases_.front();
    releases_.pop_front();
    if (r.button) {
      buttons_ &= static_cast<uint8_t>(~r.button);
      machine.SetMouse(mouse_.x, mouse_.y, buttons_);
    } else if (sent_[r.key]) {
      sent_[r.key] = false;
      Send(machine, BreakBytes(r.key));
    }
  }
}

void SdlHost::FlushReleaseOf(pc::Machine& machine, SDL_Scancode key, uint8_t button) {
  for (const PendingRelease& r : releases_) {
    if ((button && r.button == button) || (!button && r.key == key)) {
      FlushReleases(machine, 0, true);  // all of them, to keep their order
      return;
    }
  }
}

void SdlHost::ReleaseAllKeys(pc::Machine& machine, uint64_t now) {
  FlushReleases(machine, now, true);
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
    if (sent_[k]) KeyUp(machine, static_cast<SDL_Scancode>(k), now);
  FlushReleases(machine, now, true);
  typematic_.ReleaseAll();
}

void SdlHost::MouseAt(pc::Machine& machine, int wx, int wy) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  mouse_ = WindowToScreen(PlacePicture(w, h), wx, wy);
  // The program draws its own pointer over the picture; the host's shows over the bars.
  ShowCursor(!(mouse_.inside && options_.mouseDriver));
  machine.SetMouse(mouse_.x, mouse_.y, buttons_);
}

void SdlHost::ShowCursor(bool show) {
  if (show == cursorShown_) return;
  cursorShown_ = show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  drawPending_ = true;
}

void SdlHost::Screenshot() {
  if (shown_.width <= 0) {
    Note("lumo: no picture yet, no screenshot written");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(options_.screenshots, ec);
  std::filesystem::path path;
  do {
    char name[32];
    std::snprintf(name, sizeof name, "lumo-%04d.png", nextScreenshot_++);
    path = options_.screenshots / name;
  } while (std::filesystem::exists(path, ec));
  try {
    util::WritePngRgb(path, shown_.width, shown_.height, std::span<const uint8_t>(shown_.rgb));
    Note("lumo: screenshot " + path.string());
  } catch (const std::exception& e) {
    Note(std::string("lumo: no screenshot: ") + e.what());
  }
}

// --- time ------------------------------------------------------------------------------------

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

// --- output ----------------------------------------------------------------------------------

void SdlHost::Stdout(const uint8_t* data, size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

void SdlHost::Audio(const int16_t* samples, size_t frames) {
  if (!audio_ || frames == 0) return;
  size_t queued = SDL_GetQueuedAudioSize(audio_) / kBytesPerFrame;
  AudioPlan plan = audioQueue_.Plan(queued, frames);
  if (plan.silenceFrames) {
    std::vector<int16_t> silence(plan.silenceFrames * 2, 0);
    SDL_QueueAudio(audio_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
  }
  if (plan.skipFrames < frames) {
    SDL_QueueAudio(audio_, samples + plan.skipFrames * 2,
                   static_cast<Uint32>((frames - plan.skipFrames) * kBytesPerFrame));
  }
}

}  // namespace sdlhost
