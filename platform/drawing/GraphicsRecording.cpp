// Recording: a screen's primitives noted with their drawing state, a
// digest of them, and drawing them later as they would have been drawn.
#include <string>

#include "platform/drawing/GraphicsImpl.h"

namespace platform {

// Copies the whole drawing state with each primitive, so later changes of colour, scale or
// rotation leave it as it was. The text is copied too, since a string_view does not own its
// characters.
void Graphics::Impl::record(Recorded::Kind kind, float a, float b, float c,
                            float d, int image, int frame,
                            std::string_view text) {
  recorded.push_back(
      {kind, state, a, b, c, d, image, frame, std::string(text)});
}

void Graphics::beginRecording() {
  impl_->recording = true;
  impl_->recorded.clear();
}

namespace {
// FNV-1a, 64 bits.
struct Digest {
  std::uint64_t value = 14695981039346656037ull;
  void add(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
      // The exclusive or comes before the multiplication, which is what makes it FNV-1a; the
      // product wraps at 64 bits.
      value = (value ^ p[i]) * 1099511628211ull;
    }
  }
  template <typename T>
  void add(const T& v) {
    // Takes the bytes of the value as they lie in memory. A struct with padding would bring in
    // bytes of no fixed value, so endRecording adds the fields one by one.
    add(&v, sizeof v);
  }
};
}  // namespace

// Leaves the list in place for drawRecording. An empty recording gives the starting value of the
// digest.
std::uint64_t Graphics::endRecording() {
  Impl& g = *impl_;
  g.recording = false;
  Digest digest;
  for (const Impl::Recorded& r : g.recorded) {
    digest.add(static_cast<int>(r.kind));
    const DrawState& s = r.state;
    digest.add(s.red);
    digest.add(s.green);
    digest.add(s.blue);
    digest.add(s.alpha);
    digest.add(s.scaleX);
    digest.add(s.scaleY);
    digest.add(s.rotation);
    digest.add(static_cast<int>(s.blend));
    digest.add(r.a);
    digest.add(r.b);
    digest.add(r.c);
    digest.add(r.d);
    digest.add(r.image);
    digest.add(r.frame);
    // The length goes in before the characters, marking where a text ends and the next primitive
    // begins.
    digest.add(r.text.size());
    digest.add(r.text.data(), r.text.size());
  }
  return digest.value;
}

void Graphics::drawRecording() {
  Impl& g = *impl_;
  const DrawState kept = g.state;
  // The loop runs over a list of its own, so nothing the drawing calls do to g.recorded can
  // disturb it.
  std::vector<Impl::Recorded> calls = std::move(g.recorded);
  g.recorded.clear();
  for (const Impl::Recorded& r : calls) {
    g.state = r.state;
    switch (r.kind) {
      case Impl::Recorded::RECT:
        fillRect(r.a, r.b, r.c, r.d);
        break;
      case Impl::Recorded::LINE:
        drawLine(r.a, r.b, r.c, r.d);
        break;
      case Impl::Recorded::OVAL:
        fillOval(r.a, r.b, r.c, r.d);
        break;
      case Impl::Recorded::IMAGE:
        drawImage(r.image, r.frame, r.a, r.b);
        break;
      case Impl::Recorded::TEXT:
        drawText(r.text, r.a, r.b);
        break;
    }
  }
  g.state = kept;
  calls.clear();
  g.recorded = std::move(calls);  // its room kept for the next recording
}

}  // namespace platform
