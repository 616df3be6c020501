#pragma once
// The one drawing interface of the game. Everything the game shows goes
// through this class, whether it ends up in a window or in an offscreen
// surface that tests read back.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ImageId = int;  // -1: no image

enum class BlendMode { ALPHA, ADDITIVE };

struct DrawState {
  int red = 255, green = 255, blue = 255;
  float alpha = 1.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float rotation = 0.0f;  // degrees, clockwise on screen
  BlendMode blend = BlendMode::ALPHA;
};

class FontFace;

class Graphics {
 public:
  struct Impl;
  explicit Graphics(std::unique_ptr<Impl> impl);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // A 512 x 800 (or any size) software surface; needs no display.
  // withAlpha false: a surface without an alpha channel, as most windows'.
  static std::unique_ptr<Graphics> createOffscreen(int width, int height,
                                                   bool withAlpha = true);

  int width() const;
  // The SDL renderer in use ("software", "opengl", ...).
  std::string rendererName() const;
  int height() const;

  void clear();  // whole back buffer to black
  // The frame is finished: shown in the window, scaled to it once;
  // offscreen it only stays for reading.
  void present();

  // Keeps a copy of the frame just presented (the game's own frame, at
  // its size, whatever the window's), and draws it again filling the
  // drawing area: the picture that stands still behind the quit question.
  // Before any copy, drawHeldFrame leaves the cleared frame.
  void holdFrame();
  void drawHeldFrame();

  // A layer: the frame as drawn so far, kept under a key that names what it
  // shows, and copied whole into later frames while the key stays the same
  // (the still picture behind a screen's moving parts, drawn once instead
  // of every frame). drawLayer() draws nothing and returns false when the
  // layer holds another key or none: the caller then draws the picture and
  // keeps it with keepLayer(). Only the software frame keeps layers, and
  // neither straightforward drawing nor prepare() does.
  bool drawLayer(int layer, std::uint64_t key);
  void keepLayer(int layer, std::uint64_t key);

  // Recording: from beginRecording() on, the primitives are only noted,
  // with the drawing state they were given. endRecording() returns a
  // digest of them (the same calls in the same states give the same
  // digest) and drawRecording() then draws them as they would have been
  // drawn. Keyed by the digest, a layer keeps the still part of a screen
  // whose look is only known by running its code.
  void beginRecording();
  std::uint64_t endRecording();
  void drawRecording();

  // Called by present() with the finished software frame (its pixels, rows
  // pitch bytes apart) and the rows that may have changed since the last
  // call (null: any), as a window's output gets them. For the tests.
  using FrameHook = std::function<void(const std::uint8_t* pixels, int pitch,
                                       const std::vector<char>* changedRows)>;
  void setFrameHook(FrameHook hook);

  // Persistent drawing state. Inline: the particles' pass sets it tens of
  // thousands of times a frame.
  void setColor(int red, int green, int blue) {
    state_->red = std::clamp(red, 0, 255);
    state_->green = std::clamp(green, 0, 255);
    state_->blue = std::clamp(blue, 0, 255);
  }
  void setAlpha(float alpha) { state_->alpha = alpha; }
  void setScale(float sx, float sy) {
    state_->scaleX = sx;
    state_->scaleY = sy;
  }
  void setRotation(float degrees) { state_->rotation = degrees; }
  void setBlend(BlendMode mode) { state_->blend = mode; }
  const DrawState& state() const { return *state_; }

  // Primitives. Scale and rotation apply about the first point given.
  void fillRect(float x, float y, float w, float h);
  void drawLine(float x1, float y1, float x2, float y2);  // end pixel included
  void fillOval(float x, float y, float w, float h);
  void drawImage(ImageId image, int frame, float x, float y);  // centred

  // Text, UTF-8, top-left corner at (x, y).
  void drawText(std::string_view utf8, float x, float y);
  float textWidth(std::string_view utf8);   // at scale 1
  float textHeight(std::string_view utf8);  // at scale 1
  // Replaces the current font; the graphics keeps it for the whole run.
  void setFont(std::unique_ptr<FontFace> font);
  const FontFace& font() const;

  // Loads a PNG as one image (cellW == 0) or as a strip of cellW x cellH
  // frames. Returns -1 and fills error (naming the file) on failure.
  ImageId loadImage(const std::string& path, int cellW, int cellH,
                    std::string& error);
  int frameCount(ImageId image) const;
  int frameWidth(ImageId image) const;
  int frameHeight(ImageId image) const;

  // For benchmarks and comparisons. Without drawing, every primitive only
  // keeps the drawing state (the game's logic alone). Straightforward:
  // every copy is handed to SDL as it is, without the kept turned and
  // scaled pictures and the direct blending that make the usual path fast;
  // both paths give the same pixels.
  void setDrawingEnabled(bool enabled);
  bool drawingEnabled() const;
  void setStraightforward(bool straightforward);
  // A second thread takes half of the particles of the busiest frames
  // (bands of rows, each in its order: the same pixels). Off unless
  // switched on; the window switches it on where the machine has cores to
  // spare.
  void setHelperThread(bool on);
  // Discs drawn as one batch of triangles, as on accelerated renderers,
  // also on the software renderer (to compare the batch with copies).
  void setDiscBatching(bool onSoftware);

  // Runs draws without drawing anything: the turned and mirrored pictures
  // their copies need are made on a thread of their own, so that a
  // screen's first frame finds them ready instead of making them (which
  // can take longer than a frame). The drawing state is left as it was.
  void prepare(const std::function<void()>& draws);

  // Pixel of the back buffer as 0xRRGGBB (for tests and screenshots).
  std::uint32_t readPixel(int x, int y);
  bool savePng(const std::string& path);
  // The whole back buffer, row by row, each pixel as 0xRRGGBB.
  std::vector<std::uint32_t> readPixels();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  DrawState* state_;  // the one in impl_
};

}  // namespace platform
