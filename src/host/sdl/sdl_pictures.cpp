// The window's pictures: the machine's frames uploaded, scaled to the window and drawn; the
// cursor, fullscreen and screenshots.
#include <algorithm>
#include <cstring>
#include <span>

#include "host/sdl/sdl_host.h"
#include "util/png.h"

namespace host::sdl {
namespace {

SDL_ScaleMode ModeFor(Filter f) {
  return f == Filter::Nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
}

}  // namespace

void SdlHost::Present(const pc::Frame& frame) {
  if (playing_) return;
  // A film needs every frame, the unchanged ones too, so this precedes the early returns below.
  // Setting presented_ then lets the next Service start a recording that was asked for.
  Record(frame);
  presented_ = true;
  // The machine hands over its frame every retrace, mostly unchanged while the reader waits:
  // only a changed picture is uploaded and drawn. Its serial says so without looking at pixels.
  bool sameSize = frame.width == shown_.width && frame.height == shown_.height &&
                  frame.rgb.size() == shown_.rgb.size();
  // A serial of 0 proves nothing, so such a frame goes on to the comparison of pixels.
  if (sameSize && frame.serial != 0 && frame.serial == shown_.serial) return;
  if (sameSize && std::memcmp(frame.rgb.data(), shown_.rgb.data(), frame.rgb.size()) == 0) {
    // The picture is the same under a new serial. Keeping that serial lets the next frame that
    // carries it be settled without comparing pixels again.
    shown_.serial = frame.serial;
    return;
  }
  shown_.width = frame.width;
  shown_.height = frame.height;
  shown_.serial = frame.serial;
  shown_.rgb.assign(frame.rgb.begin(), frame.rgb.end());
  // If it is too early to draw, drawPending_ stays set and a later Service call draws. Frames that
  // arrive in between replace shown_, so only the newest reaches the window.
  uploadPending_ = prescalePending_ = drawPending_ = true;
  uint64_t wall = WallNow();
  if (CanDraw(wall)) Draw(wall);
}

bool SdlHost::CanDraw(uint64_t wall) const {
  // With vsync a present may wait for the display; presenting at most once a refresh keeps it
  // from ever waiting long, and the newest frame is the one shown.
  return drawPending_ && (presentIntervalNs_ == 0 || wall - lastDrawWall_ >= presentIntervalNs_);
}

// Brings native_ up to date with shown_. False means there is nothing to copy, either because no
// picture has come yet or because the texture could not be made; Draw then shows a black window.
bool SdlHost::PrepareNativeTexture() {
  if (shown_.width <= 0 || shown_.height <= 0) return false;
  if (!native_ || nativeSize_ != Size{shown_.width, shown_.height}) {
    if (native_) SDL_DestroyTexture(native_);
    native_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                shown_.width, shown_.height);
    if (!native_) return false;
    nativeSize_ = {shown_.width, shown_.height};
    // A new texture holds no picture, so shown_ must be uploaded even if it has not changed.
    uploadPending_ = prescalePending_ = true;
  }
  if (uploadPending_) {
    // The rows are packed RGB of three bytes a pixel, so a 640 pixel wide frame has a pitch of
    // 1920 bytes.
    SDL_UpdateTexture(native_, nullptr, shown_.rgb.data(), shown_.width * 3);
    uploadPending_ = false;
    // The enlarged copy was made from the old pixels and is stale now.
    prescalePending_ = true;
  }
  return true;
}

void SdlHost::Draw(uint64_t wall) {
  drawPending_ = false;
  lastDrawWall_ = wall;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // The picture is placed in the renderer's output pixels, while MouseAt places it in window
  // units; the two can differ on a high-density display.
  Rect pic = PlacePicture(outW, outH);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (pic.w > 0 && PrepareNativeTexture()) {
    SDL_Rect dst{pic.x, pic.y, pic.w, pic.h};
    SDL_Texture* source = native_;
    Filter filter = options_.filter;
    Size want = PrescaleSize(pic, nativeSize_.w, nativeSize_.h);
    // Sharp needs a renderer that can draw into textures, and gains nothing when the whole-number
    // copy would be as large as the frame itself. Both cases draw native_ directly with linear
    // filtering.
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
          // Nearest scaling to a whole multiple repeats each pixel exactly. The linear step to the
          // window afterwards blurs only the edges between these enlarged pixels, which keeps them
          // even at sizes that are no whole multiple.
          SDL_SetTextureScaleMode(native_, SDL_ScaleModeNearest);
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, native_, nullptr, nullptr);
          // The target must be the window again before the final copy, or the picture would be
          // drawn into the texture.
          SDL_SetRenderTarget(renderer_, nullptr);
          prescalePending_ = false;
        }
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        source = prescaled_;
      } else {
        filter = Filter::Linear;
      }
    }
    // The scale mode stays with the texture, and making the sharp copy sets it to nearest, so it
    // is set anew for each direct draw.
    if (source == native_) SDL_SetTextureScaleMode(native_, ModeFor(filter));
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
  }
  SDL_RenderPresent(renderer_);
}

void SdlHost::ShowCursor(bool show) {
  // Mouse movement calls this for every event; SDL is asked only when the state changes.
  if (show == cursorShown_) return;
  cursorShown_ = show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlHost::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  if (on) {
    // The place and size must be read before anything about the window changes, since leaving
    // fullscreen restores them.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    // The rectangle starts as the window's own size so that it holds usable values if the
    // display's bounds cannot be read. A display index of -1, SDL's error value, becomes display
    // 0.
    SDL_Rect display{0, 0, windowed_.w, windowed_.h};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_RaiseWindow(window_);
  } else {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = on;
  drawPending_ = true;
}

// Writes shown_ at the machine's own size, without the window's scaling or bars.
void SdlHost::Screenshot() {
  if (shown_.width <= 0) {
    Note("lumo: no picture yet, no screenshot written");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(options_.screenshots, ec);
  std::filesystem::path path;
  // Numbers already taken in the folder are passed over: with lumo-0001.png and lumo-0002.png
  // present, the first screenshot of a run becomes lumo-0003.png. The counter then goes on from
  // there.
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

}  // namespace host::sdl
