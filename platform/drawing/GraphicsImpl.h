#pragma once
// Inside of Graphics: an SDL renderer, either on a window or on a software
// surface. Only platform/ sees this header.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/drawing/Graphics.h"
#include "platform/pixels/PixelKernels.h"
#include "platform/text/FontFace.h"

namespace platform {

// Copies this far out are left to SDL as they are.
inline constexpr float COPY_LIMIT = 1.0e6f;

inline Uint8 alphaByte(float alpha) {
  return static_cast<Uint8>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

class FrameOutput;
class HelperThread;

struct Graphics::Impl {
  // A picture the renderer copies from, with the copy state last handed to
  // SDL (so that unchanged state is not set again).
  struct Texture {
    // RGBA32, linear scaling, blended; made on first use for a picture
    // that has only its opaque copy.
    SDL_Texture* sdl = nullptr;
    // The same pixels in the target's layout, copied without blending:
    // only for pictures whose every pixel is opaque.
    SDL_Texture* opaqueCopy = nullptr;
    int width = 0, height = 0;
    // The pixels, for scaled copies and blending without SDL; white: every
    // pixel's colour is white (only the alpha varies).
    std::vector<std::uint8_t> rgba;
    bool white = false;
    Uint8 red = 255, green = 255, blue = 255, alpha = 255;
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
  };
  using TexturePtr = std::unique_ptr<Texture>;

  struct Image {
    std::vector<TexturePtr> frames;
    int frameWidth = 0;
    int frameHeight = 0;
  };
  struct GlyphTexture {
    TexturePtr texture;  // null for blank glyphs
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0;
  };

  // A picture as the software renderer would produce it for one turned,
  // mirrored or scaled copy, made once and then copied 1:1. Placed at
  // (offsetX, offsetY) from the copy's whole-pixel top-left corner; no
  // texture when nothing of it is visible.
  struct Derived {
    TexturePtr texture;
    int offsetX = 0, offsetY = 0;
    std::uint64_t lastUse = 0;
    std::size_t bytes = 0;  // memory its textures take, about
    void measure();
  };
  struct TurnKey {
    const Texture* source;
    std::uint32_t angleBits, centreXBits, centreYBits;
    int flip, width, height;
    bool operator==(const TurnKey&) const = default;
  };
  struct ScaleKey {
    const Texture* source;
    int width, height;
    bool operator==(const ScaleKey&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const TurnKey& k) const;
    std::size_t operator()(const ScaleKey& k) const;
  };

  SDL_Renderer* renderer = nullptr;
  // The frame the software renderer draws into, owned (null when the
  // renderer draws into a texture of the window's renderer).
  SDL_Surface* surface = nullptr;
  // Shows the finished frame in a window; null offscreen.
  std::unique_ptr<FrameOutput> output;
  // Takes half of the busiest work on machines with cores to spare.
  std::unique_ptr<HelperThread> helper;
  int width = 0;
  int height = 0;
  DrawState state;
  std::vector<Image> images;
  std::unique_ptr<FontFace> font;
  std::unordered_map<char32_t, GlyphTexture> glyphs;
  std::map<std::pair<int, int>, TexturePtr> discs;
  // A disc's covered pixels, with their coverage as an index into
  // `levels`, for blending discs without going through a copy.
  struct DiscMask {
    struct Pixel {
      std::int16_t dx, dy;
      std::uint8_t level;
    };
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> levels;  // distinct coverage values, 1..255
    int width = 0, height = 0;
    bool usable = true;  // false: such discs are left to the copy
    // The same pixels as runs along each row, for blending several at a
    // time; empty for discs wider than a run holds (those are blended at
    // once, pixel by pixel).
    using Run = pixels::DiscRun;
    std::vector<Run> runs;
    pixels::DiscShape shape;  // of runs
  };
  // Discs with runs, blended at the next other drawing (or the frame's
  // end), all at once and in order.
  using QueuedDisc = pixels::DiscAt;
  std::vector<QueuedDisc> queuedDiscs;
  std::vector<std::uint32_t> tileStart, tileFill;
  std::vector<QueuedDisc> tileDiscs;  // the queue sorted into tiles
  // Where discs may be blended: the view inside the frame.
  pixels::Clip discClip() const {
    return {std::max(view.x, 0), std::max(view.y, 0),
            std::min(view.x + view.w, direct->w),
            std::min(view.y + view.h, direct->h)};
  }
  // Clears the alpha byte of an RGB888 frame.
  std::uint32_t discAlphaMask() const {
    return targetFormat == SDL_PIXELFORMAT_ARGB8888 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  }
  // By disc size and footprint (a width or height in each half).
  std::map<std::pair<int, int>, DiscMask> discMasks;
  const DiscMask* lastMask = nullptr;
  int lastMaskW = 0, lastMaskH = 0;
  Texture* lastDisc = nullptr;  // the disc fillOval asked for last
  int lastDiscW = 0, lastDiscH = 0;
  TexturePtr white;  // 1 x 1, for rotated rectangles

  // The software renderer blits every copy with the CPU; turning or scaling
  // a picture is redone on every copy, so the results are kept.
  bool software = false;
  bool opaqueCopies = false;  // the target's layout suits opaqueCopy
  Uint32 targetFormat = 0;    // ARGB8888 or RGB888 when opaqueCopies
  std::unordered_map<TurnKey, Derived, KeyHash> turned;
  std::unordered_map<ScaleKey, Derived, KeyHash> scaled;
  std::size_t derivedBytes = 0;  // of the derived pictures kept
  std::uint64_t frame = 0;       // frames presented
  int madeThisFrame = 0;         // derived pictures made in this frame
  // A turned or mirrored copy as SDL's software renderer draws it, read
  // back: the visible box's pixels and where the box lies. Any software
  // renderer makes the same.
  struct Captured {
    bool ok = false;  // false: the copy is left to SDL
    bool opaque = false;
    bool scaledFirst = false;   // SDL scaled before turning: ARGB8888 layout
    int width = 0, height = 0;  // 0: nothing of it is visible
    int offsetX = 0, offsetY = 0;
    std::vector<Uint32> argb;        // opaque: ARGB8888 rows
    std::vector<std::uint8_t> rgba;  // else: RGBA bytes
  };
  // Targets and buffers reused by every capture on one renderer.
  struct CaptureScratch {
    SDL_Texture* target[2] = {nullptr, nullptr};  // ARGB8888, ABGR8888
    int width[2] = {0, 0}, height[2] = {0, 0};
    std::vector<Uint32> colour, cover;
    void release();
  };
  static Captured capturePixels(SDL_Renderer* renderer, CaptureScratch& scratch,
                                SDL_Texture* source, int sourceWidth,
                                int sourceHeight, float angle,
                                const SDL_FPoint& centre, SDL_RendererFlip flip,
                                const SDL_FRect& dst, bool opaqueAllowed);
  CaptureScratch scratch;
  // Makes turned pictures in the background (Graphics::prepare): on a
  // thread of its own with a software renderer of its own.
  class Preparer;
  std::unique_ptr<Preparer> preparer;
  bool preparing = false;  // in Graphics::prepare: nothing is drawn
  // Takes the pictures the preparer has finished; with wait, first waits
  // for the one of key if it is being made.
  void collectPrepared(const TurnKey* wait);
  void orderTurned(Texture& texture, float angle, const SDL_FPoint& centre,
                   SDL_RendererFlip flip, const SDL_FRect& dst);
  static TurnKey turnKey(const Texture& texture, float angle,
                         const SDL_FPoint& centre, SDL_RendererFlip flip,
                         const SDL_FRect& dst);
  bool finishCaptured(Captured& captured, Derived& result);

  // The frame kept while the game stands still behind the quit question.
  SDL_Texture* heldFrame = nullptr;

  // Layers (Graphics::keepLayer): software frames' pixels, by number.
  struct Layer {
    bool kept = false;
    std::uint64_t key = 0;
    std::vector<std::uint8_t> pixels;
  };
  std::vector<Layer> layers;
  bool keepsLayers() const;
  // Rows of the frame drawn on since a layer was put into it, and
  // since the frame was last shown: a layer is put back only where it was
  // drawn over, and a window compares and sends only rows that may have
  // changed. Every drawing marks the rows it may touch, with a margin.
  std::vector<char> rowsSinceLayer, rowsSinceShown;
  bool allSinceLayer = true, allSinceShown = true;
  int layerInFrame = -1;  // the layer the frame was last made of
  std::uint64_t keyInFrame = 0;
  void touchRows(float top, float bottom);
  void touchAllRows() { allSinceLayer = allSinceShown = true; }
  Graphics::FrameHook frameHook;

  // Graphics::beginRecording: the primitives noted instead of drawn.
  struct Recorded {
    enum Kind { RECT, LINE, OVAL, IMAGE, TEXT } kind;
    DrawState state;
    float a, b, c, d;
    int image, frame;
    std::string text;
  };
  bool recording = false;
  std::vector<Recorded> recorded;
  void record(Recorded::Kind kind, float a, float b, float c, float d,
              int image = 0, int frame = 0, std::string_view text = {});

  // Draw colour and blend mode last handed to the renderer.
  SDL_Color drawColor{0, 0, 0, 0};
  SDL_BlendMode drawBlend = SDL_BLENDMODE_INVALID;

  Impl(SDL_Renderer* renderer, SDL_Surface* surface, int width, int height);
  ~Impl();

  // From RGBA bytes, rows `pitch` bytes apart (0: w * 4), as a texture of
  // the given layout. keepPixels: whether scaled copies may be made of it
  // and it may be blended without SDL.
  TexturePtr makeTexture(const std::uint8_t* rgba, int w, int h, int pitch = 0,
                         bool keepPixels = true,
                         Uint32 format = SDL_PIXELFORMAT_RGBA32);
  // Only the opaque copy, from ARGB8888 pixels of alpha 255.
  TexturePtr makeOpaqueTexture(const Uint32* argb, int w, int h, int pitch);
  bool ensureBlendable(Texture& texture);
  Texture* disc(int w, int h);
  const GlyphTexture& glyph(char32_t c);
  void setCopyState(Texture& texture, Uint8 red, Uint8 green, Uint8 blue,
                    Uint8 alpha, SDL_BlendMode blend);
  void prepare(Texture& texture);
  // Draws w x h pixels of texture whose top-left lies at (localX, localY)
  // before scale and rotation about the pivot.
  void drawTexture(Texture* texture, float pivotX, float pivotY, float localX,
                   float localY, float w, float h);
  // An unscaled, upright copy with the current colour, alpha and blend.
  void copyPlain(Texture& texture, const SDL_FRect& dst);
  // Blends an unscaled, upright copy straight into the target as SDL's
  // blitter would; false when left to SDL.
  bool blendDirectly(const Texture& texture, const SDL_FRect& dst);
  // A filled disc of w x h whole pixels at (x, y), alpha-blended straight
  // into the target with the same arithmetic; false when left to the copy.
  bool blendDisc(float x, float y, int w, int h);
  void flushDiscs();  // also carries out a pending clear
  bool clearPending = false;
  void settleClear();
  // Whether an upright copy with its top-left at (x, y) replaces every
  // pixel of the target (so a clear before it can be left out).
  bool coversTarget(const Texture& texture, float x, float y);
  // Discs as triangles for one SDL_RenderGeometry call (accelerated
  // renderers); false when left to the copy.
  bool batchDisc(float x, float y, float w, float h);
  void flushBatch();
  std::vector<SDL_Vertex> batchVertices;
  std::vector<int> batchIndices;
  Texture* batchTexture = nullptr;
  bool batchOnSoftware = false;  // for comparing the batch with copies
  void blendMaskPixels(const DiscMask& mask, int left, int top,
                       const pixels::Modulation& mod);
  // A derived picture for a copy SDL would place at dst.
  void copyDerived(const Derived& derived, const SDL_FRect& dst);
  void setDrawColor();
  void setRenderDrawColor(Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha);
  void setRenderDrawBlend(SDL_BlendMode blend);

  bool drawing = true;           // false: primitives only keep the state
  bool straightforward = false;  // true: every copy handed to SDL

  // True while copies land 1:1 on the target of the software renderer.
  bool keepsDerived();
  bool layoutKnown = false, layoutOk = false;  // keepsDerived's answer
  SDL_Rect view{0, 0, 0, 0};                   // the renderer's viewport
  SDL_Surface* direct = nullptr;  // the target, when blended into directly
  // Null when the picture cannot be made; the copy is then left to SDL.
  const Derived* turnedCopy(Texture& texture, float angle,
                            const SDL_FPoint& centre, SDL_RendererFlip flip,
                            const SDL_FRect& dst);
  const Derived* scaledCopy(Texture& texture, int w, int h);
  // The picture's pixels stretched to w x h as SDL stretches a scaled copy
  // (empty on failure).
  static std::vector<std::uint8_t> stretchLinear(const Texture& texture, int w,
                                                 int h);
  bool capture(Texture& texture, float angle, const SDL_FPoint& centre,
               SDL_RendererFlip flip, const SDL_FRect& dst, Derived& result);
  // The derived picture from w x h RGBA pixels placed at (offsetX,
  // offsetY), cut down to its visible part.
  bool finishDerived(const std::uint8_t* rgba, int w, int h, int pitch,
                     int offsetX, int offsetY, Derived& result);
  void dropStaleDerived();
};

}  // namespace platform
