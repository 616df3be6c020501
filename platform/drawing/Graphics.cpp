// The drawing interface: its draw state, the primitives and where each
// copy goes (as it is to SDL, through a kept derived picture, or blended
// straight into the frame). Textures, the disc queue and the derived
// pictures have rooms of their own beside this one.
#include "platform/drawing/Graphics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/drawing/FrameOutput.h"
#include "platform/drawing/GraphicsImpl.h"
#include "platform/drawing/PicturePreparer.h"
#include "platform/files/PngImage.h"
#include "platform/threads/HelperThread.h"

namespace platform {

namespace {
constexpr double PI = 3.14159265358979323846;

// The test is exact: 0, 180, -180 and 540 pass, 179.9 does not. A negative angle leaves a
// remainder of -0, which still compares equal to 0.
bool isMultipleOf180(float degrees) {
  return std::fmod(degrees, 180.0f) == 0.0f;
}
}  // namespace

// Takes over the renderer and, when given, the surface it draws into; the destructor releases
// both. Without a surface the pixel layout is read from the window's surface. targetFormat is set
// just for the two 32-bit layouts that the direct blending can write.
Graphics::Impl::Impl(SDL_Renderer* r, SDL_Surface* s, int w, int h)
    : renderer(r), surface(s), width(w), height(h) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) == 0) {
    software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 &&
               (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  }
  if (software) {
    SDL_Surface* target = surface;
    if (!target) {
      SDL_Window* window = SDL_RenderGetWindow(renderer);
      if (window) target = SDL_GetWindowSurface(window);
    }
    if (target) {
      Uint32 format = target->format->format;
      if (format == SDL_PIXELFORMAT_ARGB8888 ||
          format == SDL_PIXELFORMAT_RGB888) {
        targetFormat = format;
        opaqueCopies = true;
      }
    }
  }
  // The cached colour has to start equal to the renderer's own, because setRenderDrawColor leaves
  // out calls that seem to change nothing.
  SDL_GetRenderDrawColor(renderer, &drawColor.r, &drawColor.g, &drawColor.b,
                         &drawColor.a);
  setRenderDrawBlend(SDL_BLENDMODE_BLEND);
  // One white pixel, stretched by drawTexture and tinted by the draw state, serves as the turned
  // rectangle of fillRect.
  const std::uint8_t pixel[4] = {255, 255, 255, 255};
  white = makeTexture(pixel, 1, 1);
}

Graphics::Impl::~Impl() {
  helper.reset();
  // Every texture before its renderer (the output holds the frame's).
  output.reset();
  preparer.reset();
  scratch.release();
  if (heldFrame) SDL_DestroyTexture(heldFrame);
  turned.clear();
  scaled.clear();
  images.clear();
  glyphs.clear();
  discs.clear();
  white.reset();
  // The software renderer draws into the surface without owning it, so the surface may go only
  // after the renderer.
  SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
}

// The texture remembers what SDL was last told, and only differences are passed on. Colour, alpha
// or blend set on texture.sdl by another way would leave that memory wrong, and a later copy would
// skip a call it needs.
void Graphics::Impl::setCopyState(Texture& texture, Uint8 red, Uint8 green,
                                  Uint8 blue, Uint8 alpha,
                                  SDL_BlendMode blend) {
  if (texture.red != red || texture.green != green || texture.blue != blue) {
    SDL_SetTextureColorMod(texture.sdl, red, green, blue);
    texture.red = red;
    texture.green = green;
    texture.blue = blue;
  }
  if (texture.alpha != alpha) {
    SDL_SetTextureAlphaMod(texture.sdl, alpha);
    texture.alpha = alpha;
  }
  if (texture.blend != blend) {
    SDL_SetTextureBlendMode(texture.sdl, blend);
    texture.blend = blend;
  }
}

void Graphics::Impl::prepare(Texture& texture) {
  setCopyState(texture, static_cast<Uint8>(state.red),
               static_cast<Uint8>(state.green), static_cast<Uint8>(state.blue),
               alphaByte(state.alpha),
               state.blend == BlendMode::ADDITIVE ? SDL_BLENDMODE_ADD
                                                  : SDL_BLENDMODE_BLEND);
}

// Tries three ways, cheapest first: the opaque twin, the direct blend, then SDL. dst must have the
// texture's own size, since blendDirectly reads only its position and takes the extent from the
// texture.
void Graphics::Impl::copyPlain(Texture& texture, const SDL_FRect& dst) {
  // Copied 1:1, an opaque picture blended at full alpha replaces the
  // target's pixels.
  if (texture.opaqueCopy && state.blend == BlendMode::ALPHA &&
      state.red == 255 && state.green == 255 && state.blue == 255 &&
      alphaByte(state.alpha) == 255 && keepsDerived()) {
    SDL_RenderCopyF(renderer, texture.opaqueCopy, nullptr, &dst);
    return;
  }
  if (blendDirectly(texture, dst)) return;
  if (!ensureBlendable(texture)) return;
  prepare(texture);
  SDL_RenderCopyF(renderer, texture.sdl, nullptr, &dst);
}

// True means the copy is dealt with, even if none of it was visible; false means no pixel was
// touched and the caller must let SDL draw it.
bool Graphics::Impl::blendDirectly(const Texture& texture,
                                   const SDL_FRect& dst) {
  // The same integer arithmetic as SDL's routine for added, or coloured or
  // faded, copies (a skipped pixel is one that routine leaves as it is),
  // without its per-copy set-up.
  const bool add = state.blend == BlendMode::ADDITIVE;
  const auto modR = static_cast<std::uint32_t>(state.red);
  const auto modG = static_cast<std::uint32_t>(state.green);
  const auto modB = static_cast<std::uint32_t>(state.blue);
  const std::uint32_t modA = alphaByte(state.alpha);
  // Blended unmodified, a copy goes through another routine (which rounds
  // differently per layout): left to SDL.
  if (!add && (modR & modG & modB & modA) == 255) return false;
  // keepsDerived() has to be asked before direct is read: it is what fills in direct and view for
  // this frame.
  if (texture.rgba.empty() || !keepsDerived() || !direct) return false;
  // Written as a negated "less than" so that a NaN position is turned away too, before the casts
  // to int below.
  if (!(std::fabs(dst.x) < COPY_LIMIT && std::fabs(dst.y) < COPY_LIMIT))
    return false;
  const int left = static_cast<int>(dst.x), top = static_cast<int>(dst.y);
  // The copy is cut to the viewport and to the surface. A 20 pixel wide texture at left = -5 gives
  // x0 = 0 and x1 = 15, so 15 columns are drawn, starting at the texture's column 5.
  const int x0 = std::max({left, view.x, 0});
  const int y0 = std::max({top, view.y, 0});
  const int x1 = std::min({left + texture.width, view.x + view.w, direct->w});
  const int y1 = std::min({top + texture.height, view.y + view.h, direct->h});
  if (x0 >= x1 || y0 >= y1) return true;
  // What SDL has queued lands first.
  SDL_RenderFlush(renderer);
  // The first visible source pixel; source rows are packed without padding. With width 20, left =
  // -5 and top = -2 the offset is (2 * 20 + 5) * 4 = 180 bytes.
  const std::uint8_t* from =
      &texture.rgba[(static_cast<std::size_t>(y0 - top) * texture.width +
                     (x0 - left)) *
                    4];
  // Rows of the target are stepped by its pitch, which may be larger than its width in bytes. Both
  // accepted layouts take 4 bytes a pixel.
  std::uint8_t* to = static_cast<std::uint8_t*>(direct->pixels) +
                     static_cast<std::ptrdiff_t>(y0) * direct->pitch + x0 * 4;
  const pixels::RowBlend kind{add, targetFormat == SDL_PIXELFORMAT_ARGB8888,
                              texture.white};
  pixels::blendRows(from, texture.width * 4, to, direct->pitch, x1 - x0,
                    y1 - y0, kind, {modR, modG, modB, modA});
  return true;
}

// Makes up for the clear that clear() only noted. It must run before the first pixel of a frame is
// drawn, or it would wipe that drawing out; once done, or cancelled by drawImage, it does nothing
// until the next clear().
void Graphics::Impl::settleClear() {
  if (!clearPending) return;
  clearPending = false;
  touchAllRows();
  setRenderDrawColor(0, 0, 0, 255);
  SDL_RenderClear(renderer);
}

// Tells whether a copy with its top left corner at (x, y) makes the pending clear needless. The
// conditions must stay in step with copyPlain: if a copy were blended after the clear was left
// out, the previous frame would shine through.
bool Graphics::Impl::coversTarget(const Texture& texture, float x, float y) {
  // Exactly the copies copyPlain hands over as plain opaque copies.
  if (!texture.opaqueCopy || state.rotation != 0.0f || state.scaleX != 1.0f ||
      state.scaleY != 1.0f || state.blend != BlendMode::ALPHA ||
      state.red != 255 || state.green != 255 || state.blue != 255 ||
      alphaByte(state.alpha) != 255 || !keepsDerived()) {
    return false;
  }
  // A 512 x 800 picture centred at (256, 400) in a 512 x 800 frame starts at (0, 0) and covers it;
  // centred at (257, 400) it starts at x = 1 and does not.
  return x == 0.0f && y == 0.0f && texture.width >= width &&
         texture.height >= height;
}

// The common path of images, glyphs, turned rectangles and discs drawn as pictures. The local
// rectangle is given relative to the pivot, and scale and rotation act about the pivot. Callers
// flush queued discs first, so that drawings land in the order they were asked for.
void Graphics::Impl::drawTexture(Texture* texture, float pivotX, float pivotY,
                                 float localX, float localY, float w, float h) {
  if (!texture) return;
  const float sx = state.scaleX, sy = state.scaleY;
  if (sx == 0.0f || sy == 0.0f) return;
  // Blended or added at zero alpha, a copy changes no pixel.
  if (alphaByte(state.alpha) == 0) return;
  // The rectangle after scaling, before rotation.
  float x0 = pivotX + sx * localX, x1 = pivotX + sx * (localX + w);
  float y0 = pivotY + sy * localY, y1 = pivotY + sy * (localY + h);
  // A negative scale swaps the edges, so they are sorted here and the mirroring is kept in flip.
  // Pivot 100, localX -20, w 40 and scale -0.5 give x0 = 110 and x1 = 90: a rectangle at 90, 20
  // wide, flipped.
  SDL_FRect dst{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0),
                std::fabs(y1 - y0)};
  int flip = SDL_FLIP_NONE;
  if (sx < 0) flip |= SDL_FLIP_HORIZONTAL;
  if (sy < 0) flip |= SDL_FLIP_VERTICAL;
  float rotation = state.rotation;
  if (rotation != 0.0f && isMultipleOf180(rotation)) {
    // Half turns are mirror images about the pivot: no resampling needed.
    if (std::fmod(std::fabs(rotation), 360.0f) == 180.0f) {
      // Toggled rather than set: a picture already mirrored horizontally and then half turned ends
      // up mirrored only vertically.
      flip ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
      // The rectangle moves to the other side of the pivot: with pivot 100, one from 110 to 130
      // goes to 200 - 110 - 20 = 70 and ends at 90.
      dst.x = 2 * pivotX - dst.x - dst.w;
      dst.y = 2 * pivotY - dst.y - dst.h;
    }
    rotation = 0.0f;
  }
  // The software renderer places copies on whole pixels, truncating.
  const bool derive = keepsDerived() && std::fabs(dst.x) < COPY_LIMIT &&
                      std::fabs(dst.y) < COPY_LIMIT && dst.w < COPY_LIMIT &&
                      dst.h < COPY_LIMIT;
  const int iw = static_cast<int>(dst.w), ih = static_cast<int>(dst.h);
  // Rows are marked for present(), which hands them to the output; an unmarked row may be left as
  // it was in the window. Marking too many costs only time, so a turned picture gets a generous
  // band.
  if (!preparing) {
    if (state.rotation == 0.0f) {
      touchRows(dst.y, dst.y + dst.h);
    } else {
      // Turned about the pivot: within the reach of its farthest corner.
      const float dx = std::max(std::fabs(x0 - pivotX), std::fabs(x1 - pivotX));
      const float dy = std::max(std::fabs(y0 - pivotY), std::fabs(y1 - pivotY));
      // Corner distances of 30 and 40 give a reach of 50, plus 1 for rounding: 51 rows above and
      // below the pivot, whatever the angle.
      const float reach = std::sqrt(dx * dx + dy * dy) + 1.0f;
      touchRows(pivotY - reach, pivotY + reach);
    }
  }
  if (preparing) {
    // Nothing drawn: a turned picture the copy needs is ordered.
    if (derive && iw > 0 && ih > 0 &&
        (rotation != 0.0f || flip != SDL_FLIP_NONE)) {
      // The centre of rotation counts from the top left corner of dst, as SDL expects it, not from
      // the frame's.
      SDL_FPoint centre{pivotX - dst.x, pivotY - dst.y};
      orderTurned(*texture, rotation, centre,
                  static_cast<SDL_RendererFlip>(flip), dst);
    }
    return;
  }
  if (rotation == 0.0f && flip == SDL_FLIP_NONE) {
    // Compared after truncation, so a rectangle 20.6 wide still counts as the own size of a 20
    // pixel wide picture.
    if (iw == texture->width && ih == texture->height) {
      copyPlain(*texture, dst);
      return;
    }
    if (derive && iw > 0 && ih > 0) {
      // Without a kept picture of this size the copy falls through to SDL, which scales it on the
      // spot.
      if (const Derived* d = scaledCopy(*texture, iw, ih)) {
        copyDerived(*d, dst);
        return;
      }
    }
    prepare(*texture);
    SDL_RenderCopyF(renderer, texture->sdl, nullptr, &dst);
    return;
  }
  SDL_FPoint centre{pivotX - dst.x, pivotY - dst.y};
  auto sdlFlip = static_cast<SDL_RendererFlip>(flip);
  if (derive && iw > 0 && ih > 0) {
    if (const Derived* d =
            turnedCopy(*texture, rotation, centre, sdlFlip, dst)) {
      copyDerived(*d, dst);
      return;
    }
  }
  prepare(*texture);
  SDL_RenderCopyExF(renderer, texture->sdl, nullptr, &dst, rotation, &centre,
                    sdlFlip);
}

// Draws a scaled or turned picture at its own size. The current colour, alpha and blend are
// applied by copyPlain at this point. A derived entry without a texture draws nothing, and the
// caller still counts the copy as done.
void Graphics::Impl::copyDerived(const Derived& derived, const SDL_FRect& dst) {
  if (!derived.texture) return;
  const Texture& texture = *derived.texture;
  // Truncated before the whole-pixel offset is added: 2.7 with offset -3 gives 2 - 3 = -1, whereas
  // truncating the sum of -0.3 would give 0, one pixel off.
  SDL_FRect at{static_cast<float>(static_cast<int>(dst.x) + derived.offsetX),
               static_cast<float>(static_cast<int>(dst.y) + derived.offsetY),
               static_cast<float>(texture.width),
               static_cast<float>(texture.height)};
  copyPlain(*derived.texture, at);
}

// True when SDL's software renderer draws unscaled and unclipped with the viewport at the origin,
// so that frame coordinates are target pixels. Also sets view and direct for blendDirectly.
// Whoever changes something this depends on must reset layoutKnown, as setStraightforward does.
bool Graphics::Impl::keepsDerived() {
  // Settled once per frame, at the first draw after clear() or present():
  // scale and viewport change only when the window's events are handled,
  // which happens between frames.
  if (layoutKnown) return layoutOk;
  // The answer starts as "no" and direct as null, so each early return below leaves a complete
  // result for the rest of the frame.
  layoutKnown = true;
  layoutOk = false;
  direct = nullptr;
  if (!software || straightforward) return false;
  float sx = 0, sy = 0;
  SDL_RenderGetScale(renderer, &sx, &sy);
  if (sx != 1.0f || sy != 1.0f) return false;
  if (SDL_RenderIsClipEnabled(renderer)) return false;
  SDL_RenderGetViewport(renderer, &view);
  if (view.x != 0 || view.y != 0) return false;
  layoutOk = true;
  // When the target's layout is unsuitable or it needs locking, direct stays null: derived
  // pictures are still used, but their blending is left to SDL.
  if (targetFormat != 0) {
    SDL_Surface* target = surface;
    if (!target) {
      SDL_Window* window = SDL_RenderGetWindow(renderer);
      // Asked for anew instead of being kept, because SDL invalidates a window's surface when the
      // window is resized.
      target = window ? SDL_GetWindowSurface(window) : nullptr;
    }
    if (target && target->format->format == targetFormat &&
        !SDL_MUSTLOCK(target)) {
      direct = target;
    }
  }
  return true;
}

// Draw colour changes have to come through here or be undone afterwards. TextureOutput::show,
// which sets black for its bars, restores the old colour for this cache's sake.
void Graphics::Impl::setRenderDrawColor(Uint8 red, Uint8 green, Uint8 blue,
                                        Uint8 alpha) {
  if (drawColor.r == red && drawColor.g == green && drawColor.b == blue &&
      drawColor.a == alpha) {
    return;
  }
  SDL_SetRenderDrawColor(renderer, red, green, blue, alpha);
  drawColor = SDL_Color{red, green, blue, alpha};
}

void Graphics::Impl::setRenderDrawBlend(SDL_BlendMode blend) {
  if (drawBlend == blend) return;
  SDL_SetRenderDrawBlendMode(renderer, blend);
  drawBlend = blend;
}

void Graphics::Impl::setDrawColor() {
  setRenderDrawColor(static_cast<Uint8>(state.red),
                     static_cast<Uint8>(state.green),
                     static_cast<Uint8>(state.blue), alphaByte(state.alpha));
  setRenderDrawBlend(state.blend == BlendMode::ADDITIVE ? SDL_BLENDMODE_ADD
                                                        : SDL_BLENDMODE_BLEND);
}

// state_ points into the object impl_ owns, so impl_ must be declared before state_ in the class:
// members are initialised in order of declaration.
Graphics::Graphics(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), state_(&impl_->state) {}
Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::createOffscreen(int width, int height,
                                                    bool withAlpha) {
  // SDL reads this hint when a renderer is created, so it comes first. With batching, commands
  // wait in SDL's queue, hence the SDL_RenderFlush before pixels are read or written directly.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, width, height, 32,
      withAlpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
  if (!surface) return nullptr;
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::make_unique<Graphics>(
      std::make_unique<Impl>(renderer, surface, width, height));
}

int Graphics::width() const { return impl_->width; }

std::string Graphics::rendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(impl_->renderer, &info) != 0) return "unknown";
  return info.name;
}
int Graphics::height() const { return impl_->height; }

bool Graphics::drawingEnabled() const { return impl_->drawing; }

// Discs queued so far belong to the old setting and are drawn before it changes. While drawing is
// off, present() returns early and leaves the marked rows alone, so they still count for the next
// frame shown.
void Graphics::setDrawingEnabled(bool enabled) {
  impl_->flushDiscs();
  impl_->drawing = enabled;
}

void Graphics::setDiscBatching(bool onSoftware) {
  impl_->flushDiscs();
  impl_->batchOnSoftware = onSoftware;
  impl_->layoutKnown = false;
}

// Switching on twice keeps the existing thread. SurfaceOutput looks at helper on each use and does
// both halves itself when there is none.
void Graphics::setHelperThread(bool on) {
  impl_->flushDiscs();
  if (!on) {
    impl_->helper.reset();
  } else if (!impl_->helper) {
    impl_->helper = std::make_unique<HelperThread>();
  }
}

// Switched on, it makes keepsDerived() answer no, which turns off opaque twins, derived pictures
// and direct blending together.
void Graphics::setStraightforward(bool straightforward) {
  impl_->flushDiscs();
  impl_->straightforward = straightforward;
  impl_->layoutKnown = false;
}

void Graphics::clear() {
  impl_->queuedDiscs.clear();  // covered by the clear anyway
  impl_->batchVertices.clear();
  impl_->batchIndices.clear();
  impl_->batchTexture = nullptr;
  impl_->layoutKnown = false;
  if (!impl_->drawing) return;
  // Done by the first drawing of the frame, or left out when that drawing
  // replaces every pixel anyway (the opaque background of most screens).
  impl_->clearPending = true;
}

// Finishes the frame, shows it and starts a new record of changed rows. The queued discs and then
// SDL's own queue must land first, as the output and the hook read the finished pixels.
void Graphics::present() {
  Impl& g = *impl_;
  g.flushDiscs();
  if (!g.drawing) return;
  SDL_RenderFlush(g.renderer);
  const auto height = static_cast<std::size_t>(g.height);
  // Null means that any row may differ: after a change of everything, or while the record does not
  // yet have one flag per row, as before the first present().
  const std::vector<char>* changedRows =
      g.allSinceShown || g.rowsSinceShown.size() != height ? nullptr
                                                           : &g.rowsSinceShown;
  if (g.output) g.output->show(changedRows);
  if (g.frameHook && g.surface) {
    g.frameHook(static_cast<const std::uint8_t*>(g.surface->pixels),
                g.surface->pitch, changedRows);
  }
  // Cleared only after both readers are done, since changedRows points at this very vector.
  g.rowsSinceShown.assign(height, 0);
  g.allSinceShown = false;
  impl_->dropStaleDerived();
  impl_->layoutKnown = false;
}

void Graphics::fillRect(float x, float y, float w, float h) {
  Impl& g = *impl_;
  if (g.recording) return g.record(Impl::Recorded::RECT, x, y, w, h);
  if (!g.drawing || g.preparing) return;
  g.flushDiscs();
  if (g.state.rotation == 0.0f) {
    // Scaled from the corner (x, y): x = 100, w = 20 and scale -1 give x1 = 80, so the rectangle
    // reaches from 80 to 100.
    float x1 = x + g.state.scaleX * w, y1 = y + g.state.scaleY * h;
    SDL_FRect rect{std::min(x, x1), std::min(y, y1), std::fabs(x1 - x),
                   std::fabs(y1 - y)};
    if (rect.w <= 0 || rect.h <= 0) return;
    g.touchRows(rect.y, rect.y + rect.h);
    g.setDrawColor();
    SDL_RenderFillRectF(g.renderer, &rect);
    return;
  }
  g.drawTexture(g.white.get(), x, y, 0, 0, w, h);
}

void Graphics::drawLine(float x1, float y1, float x2, float y2) {
  Impl& g = *impl_;
  if (g.recording) return g.record(Impl::Recorded::LINE, x1, y1, x2, y2);
  if (!g.drawing || g.preparing) return;
  g.flushDiscs();
  // Scale and rotation about the first point.
  double dx = (x2 - x1) * g.state.scaleX, dy = (y2 - y1) * g.state.scaleY;
  if (g.state.rotation != 0.0f) {
    double a = g.state.rotation * PI / 180.0;
    // With y growing downwards a positive angle turns clockwise: (10, 0) at 90 degrees becomes (0,
    // 10), pointing down.
    double rx = dx * std::cos(a) - dy * std::sin(a);
    double ry = dx * std::sin(a) + dy * std::cos(a);
    dx = rx;
    dy = ry;
  }
  g.touchRows(y1, static_cast<float>(y1 + dy));
  g.setDrawColor();
  SDL_RenderDrawLineF(g.renderer, x1, y1, static_cast<float>(x1 + dx),
                      static_cast<float>(y1 + dy));
}

void Graphics::fillOval(float x, float y, float w, float h) {
  if (impl_->recording) {
    return impl_->record(Impl::Recorded::OVAL, x, y, w, h);
  }
  if (!impl_->drawing || impl_->preparing) return;
  // Settled up front, because a disc may be blended or queued below and return before flushDiscs
  // is reached.
  impl_->settleClear();
  int iw = static_cast<int>(std::ceil(w)), ih = static_cast<int>(std::ceil(h));
  if (iw <= 0 || ih <= 0) return;
  // Scaled and turned about (x, y), the disc stays within this reach.
  const DrawState& s = impl_->state;
  // The sum of the sides is never shorter than the diagonal: 30 x 40 gives 70 against 50, so the
  // band holds at every angle.
  const float reach = std::fabs(s.scaleX * w) + std::fabs(s.scaleY * h);
  impl_->touchRows(y - reach, y + reach);
  // Whole-pixel sizes land 1:1 as the disc picture would.
  if (w == static_cast<float>(iw) && h == static_cast<float>(ih) &&
      impl_->blendDisc(x, y, iw, ih)) {
    return;
  }
  // A queued disc is drawn by a later flushDiscs; one that cannot be queued is drawn now as a
  // picture, after those queued before it.
  if (impl_->batchDisc(x, y, w, h)) return;
  impl_->flushDiscs();
  impl_->drawTexture(impl_->disc(iw, ih), x, y, 0, 0, w, h);
}

// (x, y) is the picture's centre and also the pivot of scale and rotation. An unknown image or
// frame number draws nothing.
void Graphics::drawImage(ImageId image, int frame, float x, float y) {
  Impl& g = *impl_;
  if (g.recording) {
    return g.record(Impl::Recorded::IMAGE, x, y, 0, 0, image, frame);
  }
  if (!g.drawing) return;
  if (image < 0 || image >= static_cast<int>(g.images.size())) return;
  const Impl::Image& img = g.images[image];
  if (frame < 0 || frame >= static_cast<int>(img.frames.size())) return;
  float w = static_cast<float>(img.frameWidth);
  float h = static_cast<float>(img.frameHeight);
  if (g.preparing) {
    g.drawTexture(img.frames[frame].get(), x, y, -w / 2, -h / 2, w, h);
    return;
  }
  if (g.clearPending && img.frames[frame] &&
      g.coversTarget(*img.frames[frame], x - w / 2, y - h / 2)) {
    // Must precede flushDiscs. No disc can be waiting from fillOval here, as it settles the clear
    // before it queues one.
    g.clearPending = false;
  }
  g.flushDiscs();
  g.drawTexture(img.frames[frame].get(), x, y, -w / 2, -h / 2, w, h);
}

// All glyphs share the pivot (x, y), so the text scales and turns as one piece. With pen 12 and
// left 1 a glyph sits 13 to the right of x, or 26 at scale 2.
void Graphics::drawText(std::string_view utf8, float x, float y) {
  Impl& g = *impl_;
  if (g.recording) {
    return g.record(Impl::Recorded::TEXT, x, y, 0, 0, 0, 0, utf8);
  }
  if (!g.font || !g.drawing) return;
  g.flushDiscs();
  float pen = 0;
  for (char32_t c : decodeUtf8(utf8)) {
    const Impl::GlyphTexture& glyph = g.glyph(c);
    if (glyph.texture) {
      g.drawTexture(
          glyph.texture.get(), x, y, pen + static_cast<float>(glyph.left),
          static_cast<float>(glyph.top), static_cast<float>(glyph.width),
          static_cast<float>(glyph.height));
    }
    // Advanced even for a glyph without a picture, such as a blank, so that the following ones
    // keep their distance.
    pen += glyph.advance;
  }
}

// Gives 0xRRGGBB with the alpha removed. A failed read gives 0, the same as a black pixel.
std::uint32_t Graphics::readPixel(int x, int y) {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  SDL_Rect rect{x, y, 1, 1};
  Uint32 pixel = 0;
  if (SDL_RenderReadPixels(impl_->renderer, &rect, SDL_PIXELFORMAT_ARGB8888,
                           &pixel, 4) != 0) {
    return 0;
  }
  return pixel & 0xFFFFFF;
}

// Row by row from the top, width values to a row, alpha removed; empty if the read fails. With a
// texture output the frame's texture is the render target between frames, so this reads the frame
// and not the scaled window.
std::vector<std::uint32_t> Graphics::readPixels() {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(impl_->width) *
                                    impl_->height);
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                           pixels.data(), impl_->width * 4) != 0) {
    return {};
  }
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

bool Graphics::savePng(const std::string& path) {
  impl_->flushDiscs();
  SDL_RenderFlush(impl_->renderer);
  RgbaImage shot;
  shot.width = impl_->width;
  shot.height = impl_->height;
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * shot.height * 4);
  // RGBA32 names the order of the bytes in memory, red first, on machines of either endianness.
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32,
                           shot.pixels.data(), shot.width * 4) != 0) {
    return false;
  }
  std::string error;
  return encodePng(path, shot, false, error);
}

}  // namespace platform
