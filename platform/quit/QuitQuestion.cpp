/*
 * Asks an OK/Cancel question inside the game's own window and turns the queued input into an
 * answer. askInWindow builds a QuitQuestion for the drawing area's size, then repeats draw,
 * present, pump and update until the answer is no longer OPEN. The constructor fixes the box and
 * button rectangles that both draw and update use, so the button seen is the button clicked. After
 * that only pressed_ changes: update sets it and draw reads it.
 */
#include "platform/quit/QuitQuestion.h"

#include <utility>

namespace platform {

namespace {
constexpr int BOX_WIDTH = 400;
constexpr int BOX_HEIGHT = 190;
constexpr int TITLE_HEIGHT = 30;
constexpr int BUTTON_WIDTH = 130;
constexpr int BUTTON_HEIGHT = 40;
constexpr int BUTTON_GAP = 20;
constexpr float TITLE_SCALE = 0.75f;

struct Colour {
  int red, green, blue;
};
constexpr Colour SHADE{0, 0, 0};
constexpr Colour BODY{26, 28, 44};
constexpr Colour TITLE_BAR{48, 54, 92};
constexpr Colour EDGE{120, 130, 180};
constexpr Colour BUTTON{58, 64, 100};
constexpr Colour BUTTON_HOVER{96, 108, 170};
constexpr Colour BUTTON_DOWN{36, 40, 66};
constexpr Colour DEFAULT_EDGE{220, 226, 255};
constexpr Colour WARNING{255, 196, 40};
constexpr Colour WHITE{255, 255, 255};

// Leaves its colour and alpha set in g, which is why draw sets white and full alpha again before
// each text.
void fill(Graphics& g, Colour c, float alpha, const QuestionRect& r) {
  g.setColor(c.red, c.green, c.blue);
  g.setAlpha(alpha);
  g.fillRect(static_cast<float>(r.x), static_cast<float>(r.y),
             static_cast<float>(r.width), static_cast<float>(r.height));
}

void outline(Graphics& g, Colour c, const QuestionRect& r, int thickness) {
  // Each pass draws a one-pixel ring one step further in, so a thicker outline grows inwards and
  // stays within r.
  for (int i = 0; i < thickness; ++i) {
    const QuestionRect edges[] = {
        {r.x + i, r.y + i, r.width - 2 * i, 1},
        {r.x + i, r.y + r.height - 1 - i, r.width - 2 * i, 1},
        {r.x + i, r.y + i, 1, r.height - 2 * i},
        {r.x + r.width - 1 - i, r.y + i, 1, r.height - 2 * i},
    };
    for (const QuestionRect& e : edges) fill(g, c, 1.0f, e);
  }
}

void centredText(Graphics& g, const std::string& text, const QuestionRect& r,
                 float scale) {
  g.setScale(scale, scale);
  // The measured size is multiplied by scale to get the size as drawn. Text wider than r gets a
  // negative margin and sticks out equally on both sides.
  const float w = g.textWidth(text) * scale;
  const float h = g.textHeight(text) * scale;
  g.drawText(text,
             static_cast<float>(r.x) + (static_cast<float>(r.width) - w) / 2,
             static_cast<float>(r.y) + (static_cast<float>(r.height) - h) / 2);
  g.setScale(1.0f, 1.0f);
}

// A warning triangle with an exclamation mark, `size` pixels high.
void warningSign(Graphics& g, int left, int top, int size) {
  g.setColor(WARNING.red, WARNING.green, WARNING.blue);
  g.setAlpha(1.0f);
  const float centre = static_cast<float>(left) + static_cast<float>(size) / 2;
  for (int row = 0; row < size; ++row) {
    // Row 0 is the tip and each row below widens by 0.58 to either side. At size 44 the last row
    // reaches 24.94 from the centre, so the sign is a little wider than high.
    const float half = static_cast<float>(row) * 0.58f;
    const float y = static_cast<float>(top + row);
    g.drawLine(centre - half, y, centre + half, y);
  }
  // The mark is painted in the box's body colour, so it looks cut out of the triangle. At size 44
  // the bar is 5 wide, the stem covers rows 13 to 29 and the dot rows 33 to 37.
  const int bar = size / 8 > 2 ? size / 8 : 2;
  const int cx = left + size / 2 - bar / 2;
  fill(g, BODY, 1.0f, {cx, top + size * 3 / 10, bar, size * 2 / 5});
  fill(g, BODY, 1.0f, {cx, top + size * 3 / 4, bar, bar});
}
}  // namespace

QuitQuestion::QuitQuestion(std::string title, std::string text, int areaWidth,
                           int areaHeight)
    : title_(std::move(title)),
      text_(std::move(text)),
      areaWidth_(areaWidth),
      areaHeight_(areaHeight) {
  // An area of 640 x 480 puts the box at (120, 145), OK at (180, 275) and Cancel at (330, 275). An
  // area smaller than the box gives a negative corner, and the box hangs over both edges.
  box_ = {(areaWidth - BOX_WIDTH) / 2, (areaHeight - BOX_HEIGHT) / 2, BOX_WIDTH,
          BOX_HEIGHT};
  const int buttonsLeft =
      box_.x + (BOX_WIDTH - 2 * BUTTON_WIDTH - BUTTON_GAP) / 2;
  const int buttonsTop = box_.y + BOX_HEIGHT - BUTTON_HEIGHT - 20;
  // OK first, then Cancel, as in the system's box.
  ok_ = {buttonsLeft, buttonsTop, BUTTON_WIDTH, BUTTON_HEIGHT};
  cancel_ = {buttonsLeft + BUTTON_WIDTH + BUTTON_GAP, buttonsTop, BUTTON_WIDTH,
             BUTTON_HEIGHT};
}

QuitQuestion::Answer QuitQuestion::update(InputState& input) {
  // Answers are collected here rather than returned at once, so the whole batch is worked through
  // and pressed_ follows each press and release in it.
  bool cancel = false, ok = false;
  for (const QuestionInput& in : input.takeQuestionInput()) {
    switch (in.kind) {
      case QuestionInput::Kind::KEY:
        cancel = cancel || in.code == vk::ESCAPE;
        ok = ok || in.code == vk::RETURN;
        break;
      // A pad answers with its south (OK) and east (Cancel) buttons, which
      // are no keys: they fire too.
      case QuestionInput::Kind::PAD_CONFIRM:
        ok = true;
        break;
      case QuestionInput::Kind::PAD_CANCEL:
        cancel = true;
        break;
      case QuestionInput::Kind::BUTTON_DOWN:
        if (in.code != 0) break;
        // A press beside both buttons stores null, so letting go over a button later answers
        // nothing. pressed_ points at this object's own ok_ or cancel_, so the question must not
        // be copied or moved while a button is held.
        pressed_ = ok_.contains(in.x, in.y)       ? &ok_
                   : cancel_.contains(in.x, in.y) ? &cancel_
                                                  : nullptr;
        break;
      case QuestionInput::Kind::BUTTON_UP:
        if (in.code != 0) break;
        if (pressed_ != nullptr && pressed_->contains(in.x, in.y)) {
          ok = ok || pressed_ == &ok_;
          cancel = cancel || pressed_ == &cancel_;
        }
        // Cleared on release even when the pointer has left the button: dragging away before
        // letting go takes the press back.
        pressed_ = nullptr;
        break;
    }
  }
  // Cancel wins over OK given in the same frame: leaving the game by
  // accident is the worse mistake.
  if (cancel) return Answer::CANCEL;
  if (ok) return Answer::OK;
  return Answer::OPEN;
}

void QuitQuestion::draw(Graphics& g, int mouseX, int mouseY) const {
  const DrawState saved = g.state();
  g.setRotation(0.0f);
  g.setScale(1.0f, 1.0f);
  g.setBlend(BlendMode::ALPHA);

  fill(g, SHADE, 0.55f, {0, 0, areaWidth_, areaHeight_});
  fill(g, BODY, 1.0f, box_);
  fill(g, TITLE_BAR, 1.0f, {box_.x, box_.y, box_.width, TITLE_HEIGHT});
  outline(g, EDGE, box_, 1);
  g.setColor(WHITE.red, WHITE.green, WHITE.blue);
  g.setAlpha(1.0f);
  centredText(g, title_, {box_.x, box_.y, box_.width, TITLE_HEIGHT},
              TITLE_SCALE);

  const int iconSize = 44;
  const int bodyTop = box_.y + TITLE_HEIGHT;
  // The body is the strip between title bar and buttons, 100 pixels high here. The sign therefore
  // sits 28 below its top, and the text gets 292 pixels, from 88 to 380 within the box.
  const int bodyHeight = ok_.y - bodyTop;
  warningSign(g, box_.x + 28, bodyTop + (bodyHeight - iconSize) / 2, iconSize);
  g.setColor(WHITE.red, WHITE.green, WHITE.blue);
  g.setAlpha(1.0f);
  const int textLeft = box_.x + 28 + iconSize + 16;
  centredText(
      g, text_,
      {textLeft, bodyTop, box_.x + box_.width - 20 - textLeft, bodyHeight},
      1.0f);

  // Pointers, not copies: the loop compares rect with pressed_ and &ok_ by address.
  const std::pair<const QuestionRect*, const char*> buttons[] = {
      {&ok_, "OK"}, {&cancel_, "Cancel"}};
  for (const auto& [rect, label] : buttons) {
    const bool hover = rect->contains(mouseX, mouseY);
    // Held down over its button, the button looks pressed; a press that
    // began elsewhere lights no button.
    const bool down = hover && pressed_ == rect;
    const bool lit = hover && (pressed_ == nullptr || down);
    fill(g, down ? BUTTON_DOWN : lit ? BUTTON_HOVER : BUTTON, 1.0f, *rect);
    // OK is what Return answers: its edge says so.
    if (rect == &ok_) {
      outline(g, DEFAULT_EDGE, *rect, 2);
    } else {
      outline(g, EDGE, *rect, 1);
    }
    g.setColor(WHITE.red, WHITE.green, WHITE.blue);
    g.setAlpha(1.0f);
    centredText(g, label, *rect, 1.0f);
  }

  g.setColor(saved.red, saved.green, saved.blue);
  g.setAlpha(saved.alpha);
  g.setScale(saved.scaleX, saved.scaleY);
  g.setRotation(saved.rotation);
  g.setBlend(saved.blend);
}

bool askInWindow(Graphics& graphics, InputState& input,
                 const std::string& title, const std::string& text,
                 const std::function<void()>& waitAndPump,
                 const std::function<bool()>& endRequested) {
  QuitQuestion question(title, text, graphics.width(), graphics.height());
  // Held once before the loop, so each pass starts from the same picture.
  graphics.holdFrame();
  // The input is the question's until it closes, however it closes.
  struct Opened {
    InputState& input;
    explicit Opened(InputState& in) : input(in) { input.openQuestion(); }
    // Runs on either return, and also when a callback throws.
    ~Opened() { input.closeQuestion(); }
  } opened(input);
  QuitQuestion::Answer answer = QuitQuestion::Answer::OPEN;
  while (answer == QuitQuestion::Answer::OPEN) {
    // Starting afresh each pass keeps the half-transparent shade from adding up and darkening the
    // picture further.
    graphics.clear();
    graphics.drawHeldFrame();
    question.draw(graphics, input.mouseX(), input.mouseY());
    graphics.present();
    waitAndPump();
    // Tested before update, so an end request wins even over a Cancel that arrived in the same
    // pass.
    if (endRequested()) return true;
    answer = question.update(input);
  }
  return answer == QuitQuestion::Answer::OK;
}

}  // namespace platform
