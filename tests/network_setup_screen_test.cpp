// The network screen, played through the real frame loop: reached from the
// menu, an address typed and refused or joined, a game opened and given
// up, and the message of an ended match on the menu. Sockets talk on
// 127.0.0.1 only (an opened game listens on every address).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GameFixture.h"
#include "core/DrawHelpers.h"
#include "core/Resources.h"
#include "network/LanDiscovery.h"
#include "network/NetMessage.h"
#include "network/NetSession.h"
#include "network/NetSetupScreen.h"
#include "platform/net/AddressLookup.h"
#include "platform/net/EnetLink.h"
#include "platform/net/RouterPort.h"

namespace vk = platform::vk;
using platform::net::AddressLookup;
using platform::net::EnetLink;
using platform::net::Ipv4;

namespace {
// The screen's buttons and field, centred on x 256 (512 x 800).
constexpr int MENU_NETWORK_Y = 300;
constexpr int OPEN_Y = 176;
constexpr int FIELD_Y = 328;
constexpr int JOIN_Y = 384;
constexpr int MESSAGE_TOP = 440, MESSAGE_BOTTOM = 490;
constexpr int BACK_Y = 559;  // "Zurück", and "Abbrechen" while waiting
// The menu's ENDE button, below which the notice stands.
constexpr int END_BOTTOM = 616;
constexpr int MENU_ATTACKER_Y = 359;
// The line saying what the screen waits for.
constexpr int STATE_Y = 176;

int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
int blue(std::uint32_t p) { return p & 0xFF; }
bool isMessageRed(std::uint32_t p) {
  return red(p) > 150 && green(p) < 110 && blue(p) < 110;
}
bool isWhite(std::uint32_t p) {
  return red(p) > 230 && green(p) > 230 && blue(p) > 230;
}

// A button's one-pixel frame, its edges included.
struct Box {
  int left, top, right, bottom;
};

// A game of the test's own that hears the joiner and hangs up before
// answering its greeting.
struct HangingUpHost {
  std::unique_ptr<EnetLink> link;
  bool connected = false;
  void answer() {
    platform::net::NetEvent event;
    while (link->poll(event)) {
      if (event.kind == platform::net::NetEvent::Kind::CONNECTED) {
        connected = true;
      }
    }
    if (connected) link->close();
  }
};
// Looks names up as the test says: each waits until the test answers it,
// or gives up after a long while (a game that waited for it then fails
// instead of hanging).
class HeldResolver {
 public:
  HeldResolver() {
    AddressLookup::setResolver([held = held_](const std::string& name) {
      std::unique_lock<std::mutex> lock(held->mutex);
      held->asked.push_back(name);
      held->changed.wait_for(lock, std::chrono::seconds(30),
                             [&] { return held->answered; });
      held->returned = true;
      held->changed.notify_all();
      return held->answer;
    });
  }
  ~HeldResolver() {
    answer(std::nullopt);
    AddressLookup::setResolver({});
  }
  void answer(std::optional<Ipv4> address) {
    std::lock_guard<std::mutex> lock(held_->mutex);
    if (held_->answered) return;
    held_->answer = address;
    held_->answered = true;
    held_->changed.notify_all();
  }
  // Answers, and returns once the look-up has had its answer.
  void answerAndWait(std::optional<Ipv4> address) {
    answer(address);
    std::unique_lock<std::mutex> lock(held_->mutex);
    held_->changed.wait(lock, [&] { return held_->returned; });
  }
  std::vector<std::string> asked() {
    std::lock_guard<std::mutex> lock(held_->mutex);
    return held_->asked;
  }

 private:
  struct Held {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> asked;
    std::optional<Ipv4> answer;
    bool answered = false;
    bool returned = false;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

constexpr Ipv4 LOOPBACK = 0x7F000001u;
}  // namespace

class NetSetupScreenTest : public GameTest {
 protected:
  void TearDown() override {
    closeNetworkGame();
    AddressLookup::setResolver({});
    setNetworkServices({});
    GameTest::TearDown();
  }

  // Whether the yellow line of state (the search, the attempt) reads
  // `text`: its letters pixel for pixel as the game's font draws them
  // there. Draws over the picture: the next frame draws anew.
  ::testing::AssertionResult stateLineReads(const std::string& text) {
    auto letters = [&] {
      std::vector<bool> mask;
      for (int y = STATE_Y - 16; y < STATE_Y + 16; ++y) {
        for (int x = 0; x < 512; ++x) {
          const std::uint32_t p = pixel(x, y);
          mask.push_back(red(p) > 200 && green(p) > 200 && blue(p) < 80);
        }
      }
      return mask;
    };
    const std::vector<bool> shown = letters();
    // On the screen's own stars, which the letters' edges blend into.
    graphics().clear();
    setDrawStyle(255, 1.0f, 0.0f);
    graphics().drawImage(backgroundImage, 0, 256.0f, 400.0f);
    graphics().setColor(255, 255, 0);
    drawTextCentred(text, 256.0f, static_cast<float>(800.0 * 0.22f));
    const std::vector<bool> expected = letters();
    int differing = 0, ink = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      differing += shown[i] != expected[i] ? 1 : 0;
      ink += expected[i] ? 1 : 0;
    }
    if (ink > 100 && differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ from \"" << text << "\"";
  }

  // From the menu, as a player gets there; the pointer then rests where
  // no button is.
  void enterFromMenu() {
    ASSERT_EQ(match.screenState, MENU);
    clickAt(256, MENU_NETWORK_Y);
    ASSERT_EQ(match.screenState, NET_SETUP);
    moveMouse(5, 5);
    frame();
  }

  // The field and the message outlive a visit (and a test): a letter
  // typed clears the message, Backspaces the field.
  void enterWithEmptyField() {
    enterFromMenu();
    type("x");
    clearField();
    ASSERT_EQ(networkSetupMessage(), "");
  }

  // Types `text` and gives the screen a frame for each unit and a few more.
  void type(const std::string& text) {
    keys().typeUtf8(text);
    frames(static_cast<int>(text.size()) + 3);
  }

  void clearField() {
    while (!typedNetworkAddress().empty()) {
      const std::size_t before = typedNetworkAddress().size();
      tapKey(vk::BACK);
      frame();
      ASSERT_EQ(typedNetworkAddress().size(), before - 1);
    }
  }

  // The frames of one colour on the screen as drawn: a top edge at least
  // 40 pixels long, its sides followed down to a bottom edge as long.
  std::vector<Box> framesOf(std::uint32_t colour) {
    std::vector<Box> found;
    for (int y = 1; y < 799; ++y) {
      for (int x = 0; x < 512; ++x) {
        if (pixel(x, y) != colour) continue;
        int right = x;
        while (right + 1 < 512 && pixel(right + 1, y) == colour) ++right;
        const int left = x;
        x = right;
        if (right - left < 40 || pixel(left, y - 1) == colour) continue;
        int bottom = y;
        while (bottom + 1 < 800 && pixel(left, bottom + 1) == colour &&
               pixel(right, bottom + 1) == colour) {
          ++bottom;
        }
        bool closed = bottom - y >= 8;
        for (int bx = left; closed && bx <= right; ++bx) {
          closed = pixel(bx, bottom) == colour;
        }
        if (closed) found.push_back({left, y, right, bottom});
      }
    }
    return found;
  }

  // Joins the test's own game at 127.0.0.1 from the screen, as a player
  // types it.
  void joinLocally(std::uint16_t port) {
    enterFromMenu();
    clearField();
    type("127.0.0.1:" + std::to_string(port));
    tapKey(vk::RETURN);
    frame();
    ASSERT_NE(networkMatch(), nullptr) << networkSetupMessage();
  }

  // Runs frames (the test's own end of the link polled between them)
  // until `done`; false after many rounds, so a lost packet fails the test
  // instead of hanging it.
  bool playUntil(const std::function<bool()>& done,
                 const std::function<void()>& between = {}) {
    for (int round = 0; round < 3000; ++round) {
      if (done()) return true;
      if (between) between();
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
};

TEST_F(NetSetupScreenTest, ReachedFromTheMenuAndLeftWithZurueck) {
  enterWithEmptyField();
  EXPECT_EQ(networkMatch(), nullptr) << "nothing opens by itself";
  frames(5);
  EXPECT_EQ(match.screenState, NET_SETUP);

  type("10.0.0.5");
  clickAt(256, BACK_Y);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(networkMatch(), nullptr);
  // A second click at once, in the same place, hits nothing on the menu.
  clickAt(256, BACK_Y);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_FALSE(programEnded());

  // The typed address is still there on the next visit.
  enterFromMenu();
  EXPECT_EQ(typedNetworkAddress(), "10.0.0.5");
}

TEST_F(NetSetupScreenTest, TheFieldTakesOnlyWhatAnAddressIsMadeOf) {
  enterWithEmptyField();
  struct Case {
    const char* what;
    std::string typed;
    int backspaces;
    std::string expected;
  } cases[] = {
      {"dotted", "192.168.1.7", 0, "192.168.1.7"},
      {"name and port", "spiel-rechner.lan:24816", 0,
       "spiel-rechner.lan:24816"},
      {"capitals", "Wohnzimmer.FRITZ.box", 0, "Wohnzimmer.FRITZ.box"},
      {"blanks and marks dropped", "192.168.1!7 /x_y,z", 0, "192.168.17xyz"},
      {"letters beyond ASCII dropped",
       "k\xC3\xBC"
       "che\xE2\x82\xAC.\xF0\x9F\x99\x82lan",
       0, "kche.lan"},
      {"control codes dropped",
       "a\tb\x7F"
       "c",
       0, "abc"},
      {"at most 64", std::string(70, '7'), 0, std::string(64, '7')},
      {"Backspace takes the last", "10.0.0.12", 2, "10.0.0."},
      {"Backspace on an empty field", "", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearField();
    type(c.typed);
    for (int i = 0; i < c.backspaces; ++i) {
      tapKey(vk::BACK);
      frame();
    }
    EXPECT_EQ(typedNetworkAddress(), c.expected);
    EXPECT_EQ(match.screenState, NET_SETUP);
  }
}

TEST_F(NetSetupScreenTest, KeysTypedOnTheMenuDoNotReachTheField) {
  enterWithEmptyField();
  clickAt(256, BACK_Y);
  ASSERT_EQ(match.screenState, MENU);
  keys().typeUtf8("abc");
  keys().pressKey(vk::RETURN);
  keys().releaseKey(vk::RETURN);
  frame();
  enterFromMenu();
  frames(6);
  EXPECT_EQ(typedNetworkAddress(), "");
  EXPECT_EQ(networkSetupMessage(), "") << "Return on the menu joins nothing";
  EXPECT_EQ(networkMatch(), nullptr);
}

TEST_F(NetSetupScreenTest, AMalformedAddressIsRefusedInRedAndTheScreenStays) {
  enterWithEmptyField();
  struct Case {
    std::string typed;
    bool byReturn;
    std::string message;
  } cases[] = {
      {"", true, "Gib zuerst die Adresse des anderen Spiels ein"},
      {"", false, "Gib zuerst die Adresse des anderen Spiels ein"},
      {"host:0", true, "Das ist keine Adresse: host:0"},
      {"host:70000", false, "Das ist keine Adresse: host:70000"},
      {":24816", true, "Das ist keine Adresse: :24816"},
      {"10.0.0.1:", false, "Das ist keine Adresse: 10.0.0.1:"},
      {"a:b:c", true, "Das ist keine Adresse: a:b:c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + (c.byReturn ? ", Return" : ", Beitreten"));
    clearField();
    type(c.typed);
    if (!c.typed.empty()) {
      EXPECT_EQ(networkSetupMessage(), "") << "typing clears the last one";
      EXPECT_EQ(countPixels(0, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed),
                0);
    }
    if (c.byReturn) {
      tapKey(vk::RETURN);
      frame();
    } else {
      clickAt(256, JOIN_Y);
      moveMouse(5, 5);
    }
    EXPECT_EQ(networkMatch(), nullptr);
    EXPECT_EQ(match.screenState, NET_SETUP);
    EXPECT_EQ(networkSetupMessage(), c.message);
    frame();
    EXPECT_GT(countPixels(0, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed),
              100)
        << "the message shows";
    EXPECT_EQ(
        countPixels(0, MESSAGE_TOP, 16, MESSAGE_BOTTOM, isMessageRed) +
            countPixels(496, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed),
        0)
        << "and fits the screen";
  }
  // Typing on clears it.
  type("x");
  EXPECT_EQ(networkSetupMessage(), "");
  EXPECT_EQ(countPixels(0, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed), 0);
}

TEST_F(NetSetupScreenTest, OpeningWaitsOnTheUsualPortAndAbbrechenCloses) {
  enterWithEmptyField();
  const std::uint16_t usual = EnetLink::DEFAULT_PORT;
  {
    // Another program on the port: the screen says so and stays.
    std::string error;
    std::unique_ptr<EnetLink> squatter = EnetLink::host(usual, error);
    clickAt(256, OPEN_Y);
    moveMouse(5, 5);
    EXPECT_EQ(networkMatch(), nullptr);
    EXPECT_EQ(match.screenState, NET_SETUP);
    EXPECT_NE(networkSetupMessage().find(std::to_string(usual)),
              std::string::npos)
        << networkSetupMessage();
    frame();
    EXPECT_GT(countPixels(0, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed),
              100);
  }

  clickAt(256, OPEN_Y);
  moveMouse(5, 5);
  ASSERT_NE(networkMatch(), nullptr)
      << "port " << usual
      << " is taken by another program: " << networkSetupMessage();
  EXPECT_EQ(networkPort(), usual);
  EXPECT_EQ(networkAddress(), "");
  EXPECT_EQ(networkMatch()->phase(), NetMatch::Phase::GREETING);
  EXPECT_EQ(networkSetupMessage(), "");
  frames(10);
  EXPECT_EQ(match.screenState, NET_SETUP) << "it waits";
  // The port and the addresses (or the word that there are none) in white
  // below it; the Abbrechen button where Zurück was.
  EXPECT_GT(countPixels(0, FIELD_Y - 12, 512, FIELD_Y + 12, isWhite), 50);
  EXPECT_EQ(pixel(96, BACK_Y - 16), 0xC8C8C8u);

  clickAt(256, BACK_Y);
  EXPECT_EQ(networkMatch(), nullptr);
  EXPECT_EQ(networkPort(), 0);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(networkNotice(), "") << "giving up is no news";
  // The port is free again.
  std::string error;
  EXPECT_NE(EnetLink::host(usual, error), nullptr) << error;
}

TEST_F(NetSetupScreenTest, JoiningShowsTheAttemptAndAbbrechenGivesUp) {
  struct Case {
    const char* what;
    bool byReturn;
  } cases[] = {{"Return", true}, {"Beitreten", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A game of its own for each case, that has heard no one before.
    std::string error;
    std::unique_ptr<EnetLink> host = EnetLink::host(0, error);
    ASSERT_NE(host, nullptr) << error;
    const std::string address = "127.0.0.1:" + std::to_string(host->port());
    enterFromMenu();
    clearField();
    type(address);
    if (c.byReturn) {
      tapKey(vk::RETURN);
      frame();
    } else {
      clickAt(256, JOIN_Y);
      moveMouse(5, 5);
    }
    ASSERT_NE(networkMatch(), nullptr) << networkSetupMessage();
    EXPECT_EQ(networkAddress(), address);
    EXPECT_EQ(networkPort(), 0) << "a joined game opens no port";
    frames(3);
    EXPECT_EQ(match.screenState, NET_SETUP);
    EXPECT_EQ(pixel(96, BACK_Y - 16), 0xC8C8C8u);
    clickAt(256, BACK_Y);
    EXPECT_EQ(networkMatch(), nullptr);
    EXPECT_EQ(match.screenState, MENU);
    EXPECT_EQ(typedNetworkAddress(), address) << "kept for another try";
  }
}

TEST_F(NetSetupScreenTest, AnEndedJoinLeavesItsMessageOnTheMenuForAWhile) {
  std::string error;
  std::unique_ptr<EnetLink> host = EnetLink::host(0, error);
  ASSERT_NE(host, nullptr) << error;
  enterWithEmptyField();
  type("127.0.0.1:" + std::to_string(host->port()));
  tapKey(vk::RETURN);
  frame();
  ASSERT_NE(networkMatch(), nullptr) << networkSetupMessage();

  // The host hears the joiner and hangs up before answering its greeting.
  bool connected = false;
  auto hostSide = [&] {
    platform::net::NetEvent event;
    while (host->poll(event)) {
      if (event.kind == platform::net::NetEvent::Kind::CONNECTED) {
        connected = true;
      }
    }
    if (connected) host->close();
  };
  ASSERT_TRUE(playUntil([] { return networkMatch() == nullptr; }, hostSide));
  ASSERT_TRUE(connected);
  EXPECT_EQ(match.screenState, MENU);
  const std::string notice = networkNotice();
  EXPECT_EQ(notice,
            "Keine Verbindung: unter dieser Adresse antwortet kein Spiel");

  // The message on the menu: what differs from the same menu once it is
  // gone lies below ENDE and inside the screen less its margins, and holds
  // white letters.
  moveMouse(5, 5);
  frame();
  const std::vector<std::uint32_t> shown = graphics().readPixels();
  for (int x : {96, 256, 416}) EXPECT_EQ(pixel(x, END_BOTTOM), 0xC8C8C8u);
  // Six seconds on, it is gone.
  backend().clock += 6000;
  frame();
  EXPECT_EQ(networkNotice(), "");
  const std::vector<std::uint32_t> gone = graphics().readPixels();
  int top = 800, bottom = -1, left = 512, right = -1, white = 0;
  for (int y = 100; y < 800; ++y) {
    for (int x = 0; x < 512; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 512 + x;
      if (shown[i] == gone[i]) continue;
      white += isWhite(shown[i]) ? 1 : 0;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  ASSERT_LE(top, bottom) << "no notice drawn";
  EXPECT_GT(top, END_BOTTOM + 4);
  EXPECT_LT(bottom, 790);
  // The letters keep 16 pixels from the edges, their dark rim 14.
  EXPECT_GE(left, 14);
  EXPECT_LE(right, 497);
  EXPECT_GT(bottom - top, 40) << "too wide for one line: two lines";
  EXPECT_GT(white, 300);
}

// A match that ends while the quit question is open (the game answers the
// other machine meanwhile) is closed once the question is answered with
// Cancel, as one that ends in a frame: its message on the menu, its port
// free, the names as they were, and "Netzwerkspiel" a fresh screen again.
TEST_F(NetSetupScreenTest, AMatchThatEndsWhileTheQuitQuestionIsOpenIsClosed) {
  using Kind = platform::net::NetEvent::Kind;
  struct Case {
    const char* what;
    bool opens;  // the game opens one; else it joins the test's
    std::string notice;
  } cases[] = {
      {"joining: the game joined hangs up", false,
       "Keine Verbindung: unter dieser Adresse antwortet kein Spiel"},
      {"waiting: a player joins, greets and leaves", true,
       "Verbindung beendet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string attacker = match.attackerName;
    const std::string defender = match.defenderName;
    std::string error;
    HangingUpHost host;
    std::unique_ptr<EnetLink> guest;
    bool greeted = false;
    std::function<void()> otherSide;
    if (c.opens) {
      enterFromMenu();
      ASSERT_TRUE(openNetworkGameOnFreePort(error)) << error;
      guest = EnetLink::join("127.0.0.1", networkPort(), error);
      ASSERT_NE(guest, nullptr) << error;
      otherSide = [&] {
        platform::net::NetEvent event;
        while (guest->poll(event)) {
          if (event.kind == Kind::CONNECTED) {
            guest->send(platform::net::Channel::RELIABLE,
                        netplay::encode(netplay::Hello{
                            netplay::PROTOCOL_VERSION, "Blau", 7}));
          }
          if (event.kind == Kind::RECEIVED) greeted = true;
        }
        if (greeted) guest->close(netplay::GOODBYE_LEFT);
      };
    } else {
      host.link = EnetLink::host(0, error);
      ASSERT_NE(host.link, nullptr) << error;
      joinLocally(host.link->port());
      otherSide = [&] { host.answer(); };
    }
    frame();
    ASSERT_EQ(match.screenState, NET_SETUP);
    const std::uint16_t port = networkPort();

    // Escape: the question opens; the other side ends the match while it
    // shows, then the player answers Cancel.
    backend().questionStepLimit = 3000;
    bool ended = false;
    backend().inWindowQuestion = [&](int) {
      const NetMatch* net = networkMatch();
      if (net != nullptr && net->phase() == NetMatch::Phase::OVER) {
        ended = true;
        tapKey(vk::ESCAPE);
        return;
      }
      otherSide();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    tapKey(vk::ESCAPE);
    frame();
    backend().inWindowQuestion = nullptr;
    ASSERT_TRUE(backend().errors.empty()) << backend().errors.front();
    ASSERT_TRUE(ended) << "the match did not end while the question showed";

    EXPECT_FALSE(programEnded());
    EXPECT_EQ(networkMatch(), nullptr) << "no ended match left behind";
    EXPECT_EQ(networkNotice(), c.notice);
    EXPECT_EQ(match.screenState, MENU);
    EXPECT_EQ(match.attackerName, attacker);
    EXPECT_EQ(match.defenderName, defender);
    if (c.opens) {
      EXPECT_NE(EnetLink::host(port, error), nullptr)
          << "port " << port << " is still taken: " << error;
    }
    enterFromMenu();
    frames(3);
    EXPECT_EQ(match.screenState, NET_SETUP) << "the screen stays";
    clickAt(256, BACK_Y);
    ASSERT_EQ(match.screenState, MENU);
  }
}

// "Zurück" and "Abbrechen" lie where the menu has no button: the second
// click of a hasty double click lands on the menu and does nothing there
// (neither the sound switch nor ENDE, a name or a seat).
TEST_F(NetSetupScreenTest, ZurueckAndAbbrechenLieWhereTheMenuHasNoButton) {
  HeldResolver resolver;
  std::string error;
  std::unique_ptr<EnetLink> host = EnetLink::host(0, error);
  ASSERT_NE(host, nullptr) << error;
  struct Case {
    const char* what;
    std::function<void()> show;
  } cases[] = {
      {"Zurück", [&] { enterWithEmptyField(); }},
      {"Abbrechen while waiting",
       [&] {
         enterFromMenu();
         ASSERT_TRUE(openNetworkGameOnFreePort(error)) << error;
       }},
      {"Abbrechen while joining", [&] { joinLocally(host->port()); }},
      {"Abbrechen while a name is looked up",
       [&] {
         enterWithEmptyField();
         type("spiel.example");
         tapKey(vk::RETURN);
         frame();
         ASSERT_EQ(networkLookupName(), "spiel.example");
       }},
  };
  // What a click on the menu can change.
  auto menu = [&] {
    return std::to_string(match.screenState) + ", sound " +
           std::to_string(match.soundEffectsOn) + ", " + match.attackerName +
           " (" + std::to_string(match.attackerComputer) + ") against " +
           match.defenderName + " (" + std::to_string(match.defenderComputer) +
           "), " + std::to_string(soundsPlayed().size()) + " sounds played" +
           (programEnded() ? ", ended" : "");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.show();
    if (HasFatalFailure()) return;
    moveMouse(5, 5);
    frame();
    // The button as drawn (the lowest grey one: "Zuschauen" stands above
    // "Zurück"), and a click on it leads to the menu.
    const std::vector<Box> grey = framesOf(0xC8C8C8u);
    ASSERT_GE(grey.size(), 1u);
    const Box button = *std::max_element(
        grey.begin(), grey.end(),
        [](const Box& a, const Box& b) { return a.top < b.top; });
    clickAt((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ASSERT_EQ(match.screenState, MENU);
    EXPECT_EQ(networkMatch(), nullptr);

    // Clicks 8 pixels apart across and 4 down, the frame's edges included,
    // meet any menu button that overlaps it (none is narrower or lower).
    const std::string before = menu();
    for (int y = button.top;; y = std::min(y + 4, button.bottom)) {
      for (int x = button.left;; x = std::min(x + 8, button.right)) {
        clickAt(x, y);
        ASSERT_EQ(menu(), before) << "a click at " << x << ", " << y;
        if (x == button.right) break;
      }
      if (y == button.bottom) break;
    }
  }
}

// The name entry hands over to the menu with Enter in a frame that stays
// black; a pending message waits for the menu's own frame.
TEST_F(NetSetupScreenTest, TheNoticeWaitsForAFrameTheMenuDraws) {
  std::string error;
  HangingUpHost host{EnetLink::host(0, error)};
  ASSERT_NE(host.link, nullptr) << error;
  joinLocally(host.link->port());
  ASSERT_TRUE(playUntil([] { return networkMatch() == nullptr; },
                        [&] { host.answer(); }));
  ASSERT_NE(networkNotice(), "");

  clickAt(256, MENU_ATTACKER_Y);
  ASSERT_EQ(match.screenState, NAME_ENTRY);
  moveMouse(5, 5);
  frames(2);
  tapKey(vk::RETURN);
  frame();
  ASSERT_EQ(match.screenState, MENU);
  ASSERT_NE(networkNotice(), "") << "still to be shown";
  EXPECT_EQ(countPixels(0, 0, 512, 800, [](std::uint32_t p) { return p != 0; }),
            0)
      << "the frame stays black";

  // The menu's next frame shows it: white letters below ENDE that are gone
  // once the message is.
  frame();
  const int shown = countPixels(0, END_BOTTOM + 4, 512, 800, isWhite);
  backend().clock += 6000;
  frame();
  ASSERT_EQ(networkNotice(), "");
  EXPECT_GT(shown - countPixels(0, END_BOTTOM + 4, 512, 800, isWhite), 300);
}

// A name is looked up without holding up a frame: the screen shows the
// search and answers the player meanwhile, and "Abbrechen" leads back to
// the menu at once, the answer dropped whenever it comes.
TEST_F(NetSetupScreenTest,
       WhileANameIsLookedUpTheGameGoesOnAndAbbrechenDropsIt) {
  HeldResolver resolver;
  enterWithEmptyField();
  type("spiel.example");
  tapKey(vk::RETURN);
  frame();
  EXPECT_EQ(networkLookupName(), "spiel.example");
  EXPECT_EQ(networkMatch(), nullptr);
  EXPECT_EQ(networkSetupMessage(), "");

  frames(30);
  EXPECT_EQ(match.screenState, NET_SETUP);
  EXPECT_EQ(resolver.asked(), std::vector<std::string>{"spiel.example"});
  EXPECT_EQ(pixel(96, BACK_Y - 16), 0xC8C8C8u) << "Abbrechen";
  EXPECT_TRUE(stateLineReads("Suche Adresse von spiel.example ..."));
  // The quit question is asked as ever; Cancel, and the search goes on.
  tapKey(vk::ESCAPE);
  frame();
  EXPECT_EQ(backend().questions.size(), 1u);
  EXPECT_FALSE(programEnded());
  EXPECT_EQ(networkLookupName(), "spiel.example");

  clickAt(256, BACK_Y);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(networkLookupName(), "");
  EXPECT_EQ(networkNotice(), "") << "giving up is no news";
  resolver.answerAndWait(LOOPBACK);
  frames(3);
  EXPECT_EQ(match.screenState, MENU);
  EXPECT_EQ(networkMatch(), nullptr) << "the late answer joins nothing";
  enterFromMenu();
  frames(2);
  EXPECT_EQ(match.screenState, NET_SETUP);
  EXPECT_EQ(networkMatch(), nullptr);
  EXPECT_EQ(networkSetupMessage(), "");
}

// Once the name's address is found, its game is joined: typed on the
// screen, or given with --join (which starts the search before the first
// frame, as the program does).
TEST_F(NetSetupScreenTest, ANameFoundIsJoined) {
  struct Case {
    const char* what;
    bool typed;
  } cases[] = {{"typed", true}, {"--join", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeldResolver resolver;
    std::string error;
    std::unique_ptr<EnetLink> host = EnetLink::host(0, error);
    ASSERT_NE(host, nullptr) << error;
    const std::string address = "mein-rechner:" + std::to_string(host->port());
    if (c.typed) {
      enterWithEmptyField();
      type(address);
      tapKey(vk::RETURN);
      frame();
      frame();
    } else {
      ASSERT_EQ(match.screenState, MENU);
      ASSERT_TRUE(joinNetworkGame("mein-rechner", host->port(), error))
          << error;
      EXPECT_EQ(match.screenState, NET_SETUP);
      frame();
    }
    EXPECT_EQ(networkLookupName(), "mein-rechner");
    EXPECT_TRUE(stateLineReads("Suche Adresse von mein-rechner ..."));
    frames(10);
    EXPECT_EQ(networkMatch(), nullptr);

    resolver.answerAndWait(LOOPBACK);
    ASSERT_TRUE(playUntil([] { return networkMatch() != nullptr; }))
        << networkSetupMessage();
    EXPECT_EQ(networkLookupName(), "");
    EXPECT_EQ(networkAddress(), address);
    frame();
    EXPECT_TRUE(stateLineReads("Verbinde mit " + address + " ..."));
    bool connected = false;
    EXPECT_TRUE(playUntil(
        [&] { return connected; },
        [&] {
          platform::net::NetEvent event;
          while (host->poll(event)) {
            connected = connected ||
                        event.kind == platform::net::NetEvent::Kind::CONNECTED;
          }
        }))
        << "the game found was joined";
    clickAt(256, BACK_Y);
    ASSERT_EQ(match.screenState, MENU);
  }
}

// A name without an address, or an address no game can be at (typed, or
// what a name was found to have), is said in red; the screen stays for
// another try.
TEST_F(NetSetupScreenTest, AnAddressNotFoundOrNoGamesIsSaid) {
  struct Case {
    std::string typed;
    bool looksUp;
    std::optional<Ipv4> found;
    std::string message;
  } cases[] = {
      {"spiel.example", true, std::nullopt,
       "Adresse nicht gefunden: spiel.example"},
      {"mein-rechner:4000", true, std::nullopt,
       "Adresse nicht gefunden: mein-rechner"},
      {"mein-rechner", true, 0xE0000001u,
       "mein-rechner hat die Adresse 224.0.0.1: dort kann kein Spiel sein"},
      {"mein-rechner", true, 0u,
       "mein-rechner hat die Adresse 0.0.0.0: dort kann kein Spiel sein"},
      {"0.0.0.0", false, std::nullopt,
       "An der Adresse 0.0.0.0 kann kein Spiel sein"},
      {"255.255.255.255", false, std::nullopt,
       "An der Adresse 255.255.255.255 kann kein Spiel sein"},
      {"239.1.2.3:4000", false, std::nullopt,
       "An der Adresse 239.1.2.3 kann kein Spiel sein"},
      {"10.1", false, std::nullopt, "Adresse nicht gefunden: 10.1"},
  };
  enterWithEmptyField();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    HeldResolver resolver;
    clearField();
    type(c.typed);
    tapKey(vk::RETURN);
    frame();
    if (c.looksUp) {
      ASSERT_NE(networkLookupName(), "");
      resolver.answerAndWait(c.found);
      ASSERT_TRUE(playUntil([] { return networkLookupName().empty(); }));
    } else {
      EXPECT_TRUE(resolver.asked().empty()) << "no look-up";
    }
    EXPECT_EQ(networkMatch(), nullptr);
    EXPECT_EQ(match.screenState, NET_SETUP);
    EXPECT_EQ(networkSetupMessage(), c.message);
    moveMouse(5, 5);
    frame();
    EXPECT_GT(countPixels(0, MESSAGE_TOP, 512, MESSAGE_BOTTOM, isMessageRed),
              100)
        << "the message shows";
  }
}

namespace {
// A router as the test plays it: its answer set by the test, and whether
// the game let the mapping go.
struct PlayedRouter {
  struct Answer {
    platform::net::PortMapping::State state =
        platform::net::PortMapping::State::ASKING;
    Ipv4 external = 0;
    std::uint16_t asked = 0;
    bool released = false;
  };
  std::shared_ptr<Answer> answer = std::make_shared<Answer>();

  class Mapping final : public platform::net::PortMapping {
   public:
    explicit Mapping(std::shared_ptr<Answer> a) : a_(std::move(a)) {}
    ~Mapping() override { a_->released = true; }
    State state() const override { return a_->state; }
    Way way() const override { return Way::UPNP; }
    Ipv4 externalAddress() const override { return a_->external; }
    std::uint16_t externalPort() const override { return a_->asked; }

   private:
    std::shared_ptr<Answer> a_;
  };

  NetworkServices services() const {
    NetworkServices s;
    s.askRouter = [a = answer](std::uint16_t port) {
      a->asked = port;
      return std::make_unique<Mapping>(a);
    };
    return s;
  }
};

bool isOrange(std::uint32_t p) {
  return red(p) > 200 && green(p) > 120 && green(p) < 200 && blue(p) < 100;
}
bool isGreen(std::uint32_t p) {
  return red(p) < 140 && green(p) > 200 && blue(p) < 140;
}
// Where the router's notice stands on the waiting screen.
constexpr int ROUTER_TOP = 445, ROUTER_BOTTOM = 520;
}  // namespace

TEST_F(NetSetupScreenTest, AGameOnTheLocalNetworkIsListedAndAClickJoinsIt) {
  // The test's own game on a free port, answering on a port of its own.
  std::string error;
  std::unique_ptr<EnetLink> game = EnetLink::host(0, error);
  ASSERT_NE(game, nullptr) << error;
  auto announcer = LanAnnouncer::open(0);
  ASSERT_NE(announcer, nullptr);
  NetworkServices services;
  services.lanTargets = [] { return std::vector<Ipv4>{LOOPBACK}; };
  services.discoveryPort = announcer->port();
  setNetworkServices(services);

  enterWithEmptyField();
  const auto answering = [&] { announcer->answer("Carla", game->port()); };
  ASSERT_TRUE(playUntil([] { return !shownLanGames().empty(); }, answering));
  const LanGame found = shownLanGames()[0];
  EXPECT_EQ(found.name, "Carla");
  EXPECT_EQ(found.port, game->port());
  frame();
  const int y = static_cast<int>(lanGameY(0));
  EXPECT_GT(countPixels(40, y - 12, 472, y + 12, isWhite), 100)
      << "the game's line is drawn where a click joins it";

  // As a hand clicks: the button held over several frames joins once, and
  // is let go over "Abbrechen" of the screen the join leads to, which it
  // must not press.
  moveMouse(256, y);
  keys().pressButton(0);
  frames(4);
  ASSERT_NE(networkMatch(), nullptr) << networkSetupMessage();
  EXPECT_EQ(networkAddress(), "127.0.0.1:" + std::to_string(game->port()));
  EXPECT_EQ(match.screenState, NET_SETUP);
  EXPECT_TRUE(shownLanGames().empty()) << "the search ends with the choice";
  moveMouse(256, BACK_Y);
  frame();
  keys().releaseButton(0);
  frames(2);
  EXPECT_NE(networkMatch(), nullptr) << "a held button is no click";
  EXPECT_EQ(match.screenState, NET_SETUP);
}

TEST_F(NetSetupScreenTest, WithoutTheServicesNothingIsAskedOrListed) {
  enterWithEmptyField();
  frames(5);
  EXPECT_TRUE(shownLanGames().empty()) << "no search, no list";
  clickAt(256, OPEN_Y);
  moveMouse(5, 5);
  ASSERT_NE(networkMatch(), nullptr);
  EXPECT_EQ(networkRouterPort(), nullptr);
}

TEST_F(NetSetupScreenTest, TheWaitingScreenSaysWhatTheRouterAnswered) {
  PlayedRouter router;
  setNetworkServices(router.services());
  enterWithEmptyField();
  clickAt(256, OPEN_Y);
  moveMouse(5, 5);
  ASSERT_NE(networkMatch(), nullptr) << networkSetupMessage();
  EXPECT_EQ(router.answer->asked, networkPort()) << "asked for the game's port";

  // No router: the headline and the advice in orange.
  router.answer->state = platform::net::PortMapping::State::NO_ROUTER;
  frame();
  EXPECT_GT(countPixels(0, ROUTER_TOP, 512, ROUTER_BOTTOM, isOrange), 200);
  EXPECT_EQ(countPixels(0, ROUTER_TOP, 512, ROUTER_BOTTOM, isGreen), 0);

  router.answer->state = platform::net::PortMapping::State::MAPPED;
  router.answer->external = 0xC6336401u;  // 198.51.100.1
  frame();
  EXPECT_GT(countPixels(0, ROUTER_TOP, 512, ROUTER_BOTTOM, isGreen), 200);
  EXPECT_EQ(countPixels(0, ROUTER_TOP, 512, ROUTER_BOTTOM, isOrange), 0);
  // Clear of Abbrechen.
  EXPECT_EQ(countPixels(0, BACK_Y - 24, 512, BACK_Y - 17, isGreen), 0);

  EXPECT_FALSE(router.answer->released);
  clickAt(256, BACK_Y);
  EXPECT_EQ(networkMatch(), nullptr);
  EXPECT_TRUE(router.answer->released) << "the mapping goes with the game";
}

TEST(WaitingAddressLines, AsTheOtherPlayerTypesThem) {
  using Lines = std::vector<std::string>;
  const std::uint16_t usual = EnetLink::DEFAULT_PORT;
  struct Case {
    const char* what;
    std::uint16_t port;
    Lines addresses, expected;
  } cases[] = {
      {"the usual port: the address alone",
       usual,
       {"192.168.1.20", "10.0.0.3"},
       {"192.168.1.20", "10.0.0.3"}},
      {"another port: added", 5000, {"192.168.1.20"}, {"192.168.1.20:5000"}},
      {"none found", usual, {}, {"Keine Netzwerkadresse gefunden"}},
      {"none found, another port",
       5000,
       {},
       {"Keine Netzwerkadresse gefunden"}},
      {"the first five of many",
       usual,
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waitingAddressLines(c.port, c.addresses), c.expected) << c.what;
  }
}
