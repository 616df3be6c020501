#pragma once
// A font whose every glyph is a solid block 10 wide and 24 high: a text of
// n characters measures exactly 10n by 24, whatever fonts the machine has.
#include "platform/text/FontFace.h"

class BlockFont : public platform::FontFace {
 public:
  BlockFont() {
    block_.width = 10;
    block_.height = 24;
    block_.advance = 10;
    block_.coverage.assign(10 * 24, 255);
  }
  const platform::Glyph& glyph(char32_t) override { return block_; }
  float lineHeight() const override { return 24; }
  bool isBuiltin() const override { return true; }
  std::string description() const override { return "blocks"; }

 private:
  platform::Glyph block_;
};
