#include "network/NetSetupScreen.h"

#include "core/DrawHelpers.h"
#include "core/GameState.h"
#include "core/Services.h"
#include "network/NetSession.h"

void networkSetupScreen() {
  NetMatch* net = networkMatch();
  if (net) {
    net->greet();
    if (net->phase() == NetMatch::Phase::OVER) closeNetworkGame();
  }
}

void drawNetworkNotice() {
  const std::string notice = networkNotice();
  if (notice.empty()) return;
  gfx().setColor(255, 255, 255);
  drawTextCentred(notice, static_cast<float>(halfWidth),
                  static_cast<float>(screenHeight) * 0.9f);
}
