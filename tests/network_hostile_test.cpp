// A network match against another machine that does not keep to the rules:
// the test holds the far end of a loopback link and plays what a changed
// copy of the game or a script would send. The far end plays honestly
// where a test needs it to (the computer's players reading the shared
// state, as the other machine's own game would show it) and cheats where
// the test says.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "computer/ComputerAttacker.h"
#include "computer/ComputerDefender.h"
#include "computer/Controls.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "network/InputStream.h"
#include "network/NetMatch.h"
#include "network/NetMessage.h"
#include "network/NetWaitNotice.h"
#include "network/TurnRules.h"
#include "platform/input/InputState.h"
#include "platform/net/EnetLink.h"
#include "platform/net/NetLink.h"
#include "shell/Game.h"
#include "tools/headless/HeadlessGame.h"

using namespace platform::net;
using namespace netplay;

namespace {

class HostilePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    game_ = headless::HeadlessGame::start(VORTANOX_DATA_DIR, 5, error);
    ASSERT_NE(game_, nullptr) << error;
    match.attackerName = "Rot";
    match.defenderName = "Grün";
    match.attackerScore = 3;
    match.defenderScore = 2;
    match.soundEffectsOn = 1;
  }
  void TearDown() override {
    victim_.reset();
    game_.reset();
  }

  // The victim's side of the link; the far end is the test's.
  void open(NetMatch::Role role) {
    auto [near, far] = makeLoopbackPair();
    far_ = std::move(far);
    victim_ = std::make_unique<NetMatch>(
        std::move(near), role, game_->keys(),
        role == NetMatch::Role::HOST ? "Rot" : "Grün", dispatchScreen,
        [this] { return millis_; });
    victim_->setSeedSource([] { return 7u; });
  }

  // The far end opened the game; the victim joins and defends.
  void hostGreets(const std::string& name = "Böse") {
    open(NetMatch::Role::JOIN);
    victim_->greet();
    far_->send(Channel::RELIABLE, encode(Hello{PROTOCOL_VERSION, name, 42}));
    far_->send(Channel::RELIABLE, encode(Handover{0}));
    victim_->greet();
    ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
    ASSERT_FALSE(victim_->leading());
    sender_.emplace(0);
    drain();
  }

  // The far end joined the victim's game; the victim attacks first.
  void joinerGreets() {
    open(NetMatch::Role::HOST);
    far_->send(Channel::RELIABLE, encode(Hello{PROTOCOL_VERSION, "Böse", 42}));
    victim_->greet();
    ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
    ASSERT_TRUE(victim_->leading());
    drain();
  }

  std::vector<Message> drain() {
    std::vector<Message> messages;
    NetEvent event;
    while (far_->poll(event)) {
      if (event.kind != NetEvent::Kind::RECEIVED) continue;
      if (auto m = decode(event.bytes)) messages.push_back(*m);
    }
    return messages;
  }

  int play() {
    millis_ += NetMatch::FRAME_MS;
    return victim_->frame();
  }

  void sendFrame(const std::vector<NetInput>& inputs) {
    far_->send(Channel::STREAM, encode(sender_->add(inputs)));
  }

  // What the far end's player does in the next frame: the computer in the
  // acting seat, reading the state both games share.
  std::vector<NetInput> farHands() {
    std::vector<NetInput> inputs;
    if (match.screenState == PLANNING) {
      if (!attacker_ || plannedLevel_ != match.level) {
        attacker_.emplace(COMPUTER_MITTEL, 11);
        attacker_->begin();
        plannedLevel_ = match.level;
      }
      attacker_->play(hands_);
    } else if (match.screenState == BATTLE) {
      if (!defender_) {
        defender_.emplace(COMPUTER_SCHWER, 13);
        defender_->begin();
      }
      defender_->play(hands_);
    }
    for (const platform::InputRecord& r : hands_.takeFrame()) {
      inputs.push_back(fromRecord(r));
    }
    return inputs;
  }

  // The far end's honest frame while it leads: its player's inputs, and
  // the lead passed on where the rules pass it.
  void farLeads() {
    sendFrame(farHands());
    play();
    if (victim_->phase() == NetMatch::Phase::PLAYING &&
        attackerActs(match.screenState) != farAttacks_) {
      // The victim's seat acts from this frame on.
      far_->send(Channel::RELIABLE, encode(Handover{sender_->nextFrame()}));
      sender_.reset();
      defender_.reset();
    }
  }

  // The far end plays honestly until the victim's seat acts.
  void farLeadsUntilTheVictimActs(int limit) {
    for (int i = 0;
         i < limit && sender_ && victim_->phase() == NetMatch::Phase::PLAYING;
         ++i) {
      farLeads();
    }
  }

  void expectBrokenRules(const char* what) {
    EXPECT_EQ(victim_->phase(), NetMatch::Phase::OVER) << what;
    EXPECT_EQ(victim_->end(), NetMatch::End::RULES) << what;
    EXPECT_EQ(victim_->endMessage(),
              "Verbindung beendet: die andere Seite hält sich nicht an die "
              "Regeln")
        << what;
    // Back in its own menu with everything of its own.
    EXPECT_EQ(match.screenState, MENU) << what;
    EXPECT_EQ(match.attackerName, "Rot") << what;
    EXPECT_EQ(match.defenderName, "Grün") << what;
    EXPECT_EQ(match.attackerScore, 3) << what;
    EXPECT_EQ(match.soundEffectsOn, 1) << what;
  }

  std::unique_ptr<headless::HeadlessGame> game_;
  std::unique_ptr<NetLink> far_;
  std::unique_ptr<NetMatch> victim_;
  std::optional<StreamSender> sender_;
  std::uint64_t millis_ = 1000;
  bool farAttacks_ = true;
  Controls hands_;
  std::optional<ComputerAttacker> attacker_;
  std::optional<ComputerDefender> defender_;
  std::int32_t plannedLevel_ = -1;
};

TEST_F(HostilePeer, AnHonestAttackerHandsTheBattleToTheVictim) {
  hostGreets();
  farLeadsUntilTheVictimActs(2000);
  ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
  EXPECT_EQ(match.screenState, BATTLE);
  play();
  EXPECT_TRUE(victim_->leading()) << "the defender's machine leads the battle";
}

// The attacker's machine plans, starts the battle and then does not let
// go: it plays on with the gun's keys in the victim's turn, or hands over
// where the rules pass no turn.
TEST_F(HostilePeer, AStolenTurnEndsTheMatch) {
  enum class Cheat { PLAYS_ON, HANDS_OVER_EARLY, HANDS_OVER_LATE };
  struct Case {
    const char* what;
    Cheat cheat;
  };
  for (const Case& c :
       {Case{"plays on through the battle", Cheat::PLAYS_ON},
        Case{"hands over mid-planning", Cheat::HANDS_OVER_EARLY},
        Case{"hands over after the battle began", Cheat::HANDS_OVER_LATE}}) {
    TearDown();
    SetUp();
    attacker_.reset();
    hostGreets();
    if (c.cheat == Cheat::HANDS_OVER_EARLY) {
      for (int i = 0; i < 10; ++i) sendFrame(farHands()), play();
      far_->send(Channel::RELIABLE, encode(Handover{sender_->nextFrame()}));
      for (int i = 0; i < 5 && victim_->phase() == NetMatch::Phase::PLAYING;
           ++i) {
        play();
      }
      expectBrokenRules(c.what);
      continue;
    }
    // Honest until the battle opens; then the cheat instead of the lead.
    for (int i = 0; i < 2000 && match.screenState == PLANNING; ++i) {
      sendFrame(farHands());
      play();
    }
    ASSERT_EQ(match.screenState, BATTLE) << c.what;
    if (c.cheat == Cheat::PLAYS_ON) {
      for (int i = 0; i < 30; ++i) {
        sendFrame({{NetInput::KEY_DOWN, platform::vk::LEFT}});
      }
    } else {
      for (int i = 0; i < 3; ++i) sendFrame({});
      far_->send(Channel::RELIABLE, encode(Handover{sender_->nextFrame()}));
    }
    const float gunBefore = match.gunX;
    for (int i = 0; i < 5 && victim_->phase() == NetMatch::Phase::PLAYING;
         ++i) {
      play();
      EXPECT_EQ(match.gunX, gunBefore) << c.what << ": the gun was moved";
    }
    expectBrokenRules(c.what);
  }
}

// Inputs the acting seat's screen does not read: the quit question's
// Escape and the sound switch's S are each machine's own, typing reaches no
// screen of a match, the battle's keys do nothing in the planning, and the
// pointer never leaves the picture.
TEST_F(HostilePeer, InputsTheActingScreenDoesNotReadEndTheMatch) {
  struct Case {
    const char* what;
    NetInput input;
  };
  for (const Case& c :
       {Case{"S", {NetInput::KEY_DOWN, platform::vk::KEY_S}},
        Case{"Escape", {NetInput::KEY_DOWN, platform::vk::ESCAPE}},
        Case{"a pad's S", {NetInput::PAD_DOWN, 0, platform::vk::KEY_S}},
        Case{"typing", {NetInput::TYPE, 'x'}},
        Case{"the gun's arrow", {NetInput::KEY_DOWN, platform::vk::LEFT}},
        Case{"a fire key", {NetInput::KEY_DOWN, platform::vk::UP}},
        Case{"the pointer outside", {NetInput::MOVE, -5, 100}},
        Case{"the pointer far below", {NetInput::MOVE, 10, 30000}},
        Case{"a third button", {NetInput::BUTTON_DOWN, 2}}}) {
    TearDown();
    SetUp();
    hostGreets();
    sendFrame({});
    play();
    sendFrame({c.input});
    play();
    expectBrokenRules(c.what);
  }
}

TEST_F(HostilePeer, TheVictimsOwnInputStillLeadsItsTurnAndNothingElse) {
  // The victim attacks: its battle keys and S go nowhere, its pointer is
  // kept inside the picture, and the other side's frames in its turn end
  // the match.
  joinerGreets();
  platform::InputState& keys = game_->keys();
  keys.pressKey(platform::vk::KEY_S);
  keys.pressKey(platform::vk::LEFT);
  keys.moveMouse(-40, 900);
  play();
  std::vector<NetInput> sent;
  for (const Message& m : drain()) {
    if (auto f = std::get_if<Frames>(&m)) sent = f->frames.back();
  }
  const std::vector<NetInput> expected = {
      {NetInput::MOVE, 0, static_cast<std::int16_t>(screenHeight - 1)}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(match.soundEffectsOn, 1) << "S switches the sound in the battle";

  StreamSender cheat(0);
  far_->send(Channel::STREAM, encode(cheat.add({})));
  play();
  expectBrokenRules("frames of the victim's own turn");
}

TEST_F(HostilePeer, TheOtherNameIsTakenAsATypedNameWouldBe) {
  struct Case {
    std::string sent, shown;
  };
  for (const Case& c :
       {Case{"Böse", "Böse"}, Case{"", "Spieler 1"}, Case{"   ", "Spieler 1"},
        Case{std::string(64, 'x'), std::string(10, 'x')},
        Case{"\x1b[31mrot\x07", "[31mrot"},
        Case{"Verbindung beendet", "Verbindung"},
        Case{"  ab  cd  ", "ab  cd"}}) {
    TearDown();
    SetUp();
    hostGreets(c.sent);
    EXPECT_EQ(match.attackerName, c.shown) << c.sent;
    EXPECT_EQ(victim_->peerName(), c.shown) << c.sent;
    victim_->quit();
    EXPECT_EQ(match.attackerName, "Rot") << "never kept";
  }
}

TEST_F(HostilePeer, NeitherSideChoosesTheSeed) {
  // The same half from the victim, another from the other side: another
  // game.
  std::vector<std::uint32_t> draws;
  for (std::uint64_t theirs : {42u, 43u, 42u}) {
    TearDown();
    SetUp();
    open(NetMatch::Role::JOIN);
    victim_->greet();
    far_->send(Channel::RELIABLE,
               encode(Hello{PROTOCOL_VERSION, "Böse", theirs}));
    far_->send(Channel::RELIABLE, encode(Handover{0}));
    victim_->greet();
    ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
    draws.push_back(static_cast<std::uint32_t>(randomInt(0, 1 << 30)));
  }
  EXPECT_NE(draws[0], draws[1]);
  EXPECT_EQ(draws[0], draws[2]);
}

TEST_F(HostilePeer, ChecksumsOutOfRangeAreRefusedAndDesyncsStillFound) {
  joinerGreets();
  for (int i = 0; i < 40; ++i) play();
  // Frames the follower cannot have played, one that would wrap the
  // leader's wait, and more of them than the leader keeps.
  for (std::uint32_t frame = 60; frame < 60 + 30 * 25; frame += 30) {
    far_->send(Channel::RELIABLE, encode(Checksum{frame, 1}));
  }
  far_->send(Channel::RELIABLE, encode(Checksum{4294967280u, 1}));
  play();
  EXPECT_FALSE(victim_->waitingForFollower());
  EXPECT_GE(victim_->stats().badPackets, 26u);
  // A wrong checksum of a frame both played is still noticed.
  std::optional<Checksum> ours;
  for (int i = 0; i < 30 && !ours; ++i) {
    play();
    for (const Message& m : drain()) {
      if (auto s = std::get_if<Checksum>(&m)) ours = *s;
    }
  }
  ASSERT_TRUE(ours.has_value());
  far_->send(Channel::RELIABLE, encode(Checksum{ours->frame, ours->value ^ 1}));
  play();
  EXPECT_EQ(victim_->end(), NetMatch::End::DESYNC);
}

TEST_F(HostilePeer, ResendsAreAnsweredByTheLeaderOnlyAndNotTooOften) {
  joinerGreets();
  for (int i = 0; i < 100; ++i) play();
  drain();
  for (int i = 0; i < 200; ++i) {
    far_->send(Channel::RELIABLE, encode(Resend{0}));
  }
  const std::uint64_t before = victim_->stats().bytesSent;
  for (int i = 0; i < 4; ++i) play();
  EXPECT_EQ(victim_->stats().resendsAnswered, 1u);
  EXPECT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
  // The frames again once (100 frames, 8 a packet), and the new ones.
  EXPECT_LT(victim_->stats().bytesSent - before, 3000u);
  // A follower asked to resend has nothing to resend.
  TearDown();
  SetUp();
  hostGreets();
  for (int i = 0; i < NetMatch::BAD_PACKET_LIMIT; ++i) {
    far_->send(Channel::RELIABLE, encode(Resend{0}));
  }
  play();
  EXPECT_EQ(victim_->stats().resendsAnswered, 0u);
  EXPECT_EQ(victim_->end(), NetMatch::End::BAD_PACKETS);
}

TEST_F(HostilePeer, AResendOlderThanTheHistoryEndsTheMatch) {
  joinerGreets();
  const int frames = static_cast<int>(StreamSender::HISTORY) + 20;
  for (int i = 0; i < frames; ++i) {
    play();
    // The follower keeps up, so the leader need not wait.
    for (const Message& m : drain()) {
      if (auto sum = std::get_if<Checksum>(&m)) {
        far_->send(Channel::RELIABLE, encode(*sum));
      }
    }
  }
  ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
  ASSERT_EQ(victim_->frameNumber(), static_cast<std::uint32_t>(frames));
  far_->send(Channel::RELIABLE, encode(Resend{0}));
  play();
  EXPECT_EQ(victim_->end(), NetMatch::End::LOST)
      << "the follower cannot catch up: both would wait for ever";
}

TEST_F(HostilePeer, AFloodIsHandledAFewEventsAFrame) {
  joinerGreets();
  play();
  // Well-formed and cheap: a checksum of a frame not yet compared, and
  // Resends within the pause.
  for (int i = 0; i < 10000; ++i) {
    if (i % 2 == 0) {
      far_->send(Channel::RELIABLE, encode(Resend{1}));
    } else {
      far_->send(Channel::STREAM, encode(Checksum{0, 0}));
    }
  }
  const int frames = 10000 / NetMatch::EVENTS_PER_FRAME + 10;
  for (int i = 0; i < frames && victim_->phase() == NetMatch::Phase::PLAYING;
       ++i) {
    EXPECT_EQ(play(), 1) << "each frame plays";
  }
  // The flood waits its turn over many frames.
  EXPECT_GE(victim_->stats().eventsDeferred,
            static_cast<std::uint64_t>(10000 / NetMatch::EVENTS_PER_FRAME - 1));
  // At most one answer per pause, however many asked.
  EXPECT_LE(victim_->stats().resendsAnswered,
            static_cast<std::uint64_t>(frames) * NetMatch::FRAME_MS /
                    NetMatch::RESEND_ANSWER_PAUSE_MS +
                1);
}

TEST_F(HostilePeer, AFollowerWaitingForFramesIsToldAndLetGo) {
  hostGreets();
  platform::InputState& keys = game_->keys();
  // A click on the notice's button before the notice shows is not for it.
  keys.moveMouse(halfWidth, halfHeight + 24);
  keys.pressButton(0);
  keys.releaseButton(0);
  play();
  EXPECT_EQ(victim_->stalledMillis(), NetMatch::FRAME_MS);
  EXPECT_FALSE(waitNotice(*victim_, keys));
  millis_ += NetMatch::STALL_SHOWN_MS;
  play();
  EXPECT_GE(victim_->stalledMillis(), NetMatch::STALL_SHOWN_MS);
  EXPECT_FALSE(waitNotice(*victim_, keys));
  keys.pressButton(0);
  keys.releaseButton(0);
  EXPECT_TRUE(waitNotice(*victim_, keys)) << "Abbrechen";
  // Only old frames keep coming: nothing new.
  StreamSender old(0);
  const Frames first = old.add({});
  for (int i = 0; i < 700 && victim_->phase() == NetMatch::Phase::PLAYING;
       ++i) {
    if (i == 0) sendFrame({});
    far_->send(Channel::STREAM, encode(first));
    play();
  }
  EXPECT_EQ(victim_->end(), NetMatch::End::LOST);
  EXPECT_EQ(match.screenState, MENU);
}

TEST_F(HostilePeer, AWaitingHostLetsASilentGuestGoAndIsNotEndedByStrangers) {
  open(NetMatch::Role::HOST);
  // Bytes that are no greeting, a goodbye: the game waits on.
  const std::vector<std::uint8_t> garbage = {0xff, 0};
  far_->send(Channel::RELIABLE, garbage);
  victim_->greet();
  EXPECT_EQ(victim_->phase(), NetMatch::Phase::GREETING);
  // Silence past the deadline: let go.
  auto [near, far] = makeLoopbackPair();
  far_ = std::move(far);
  victim_ = std::make_unique<NetMatch>(std::move(near), NetMatch::Role::HOST,
                                       game_->keys(), "Rot", dispatchScreen,
                                       [this] { return millis_; });
  victim_->greet();
  millis_ += NetMatch::GREETING_DEADLINE_MS - 1;
  victim_->greet();
  EXPECT_EQ(victim_->stats().peersDropped, 0u);
  millis_ += 1;
  victim_->greet();
  EXPECT_EQ(victim_->stats().peersDropped, 1u);
  EXPECT_EQ(victim_->phase(), NetMatch::Phase::GREETING);
  EXPECT_EQ(victim_->end(), NetMatch::End::NONE);
}

// Over ENet on 127.0.0.1: strangers who connect and keep silent, greet in
// another version, or connect and leave cost the waiting host nothing;
// the player who then joins plays.
TEST_F(HostilePeer, StrangersLeaveTheSeatToTheRealPlayer) {
  std::string error;
  auto hostLink = EnetLink::host(0, error);
  ASSERT_NE(hostLink, nullptr) << error;
  const std::uint16_t port = hostLink->port();
  victim_ = std::make_unique<NetMatch>(
      std::move(hostLink), NetMatch::Role::HOST, game_->keys(), "Rot",
      dispatchScreen, [this] { return millis_; });
  victim_->setSeedSource([] { return 7u; });
  // Polls the victim and `guest` for up to two seconds, until `done`.
  auto pump = [&](NetLink& guest, std::vector<NetEvent>& heard, auto done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      victim_->greet();
      NetEvent event;
      while (guest.poll(event)) heard.push_back(event);
      guest.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  };
  // The host hears of a connection a moment after the guest does.
  auto settle = [&](NetLink& guest) {
    for (int i = 0; i < 20; ++i) {
      victim_->greet();
      NetEvent event;
      while (guest.poll(event)) {
      }
      guest.flush();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  auto connected = [](const std::vector<NetEvent>& heard) {
    for (const NetEvent& e : heard) {
      if (e.kind == NetEvent::Kind::CONNECTED) return true;
    }
    return false;
  };
  auto goodbye = [](const std::vector<NetEvent>& heard) {
    for (const NetEvent& e : heard) {
      if (e.kind == NetEvent::Kind::DISCONNECTED) return true;
    }
    return false;
  };

  // Silent past the deadline: let go.
  auto silent = EnetLink::join("127.0.0.1", port, error);
  ASSERT_NE(silent, nullptr) << error;
  std::vector<NetEvent> silentHeard;
  ASSERT_TRUE(
      pump(*silent, silentHeard, [&] { return connected(silentHeard); }));
  settle(*silent);
  millis_ += NetMatch::GREETING_DEADLINE_MS;
  victim_->greet();
  EXPECT_EQ(victim_->stats().peersDropped, 1u);

  // Another version: told so, let go.
  auto older = EnetLink::join("127.0.0.1", port, error);
  ASSERT_NE(older, nullptr) << error;
  std::vector<NetEvent> olderHeard;
  ASSERT_TRUE(pump(*older, olderHeard, [&] { return connected(olderHeard); }));
  older->send(Channel::RELIABLE, encode(Hello{1, "Alt"}));
  EXPECT_TRUE(pump(*older, olderHeard, [&] { return goodbye(olderHeard); }));
  EXPECT_EQ(victim_->stats().peersRefused, 1u);

  // Connects and leaves.
  {
    auto passing = EnetLink::join("127.0.0.1", port, error);
    ASSERT_NE(passing, nullptr) << error;
    std::vector<NetEvent> heard;
    ASSERT_TRUE(pump(*passing, heard, [&] { return connected(heard); }));
    passing->close();
  }
  std::vector<NetEvent> none;
  pump(*silent, none, [] { return false; });
  EXPECT_EQ(victim_->phase(), NetMatch::Phase::GREETING);
  EXPECT_EQ(victim_->end(), NetMatch::End::NONE);

  // The real player.
  auto player = EnetLink::join("127.0.0.1", port, error);
  ASSERT_NE(player, nullptr) << error;
  std::vector<NetEvent> heard;
  ASSERT_TRUE(pump(*player, heard, [&] { return connected(heard); }));
  player->send(Channel::RELIABLE, encode(Hello{PROTOCOL_VERSION, "Blau", 9}));
  EXPECT_TRUE(pump(*player, heard, [&] {
    return victim_->phase() == NetMatch::Phase::PLAYING;
  }));
  EXPECT_EQ(match.defenderName, "Blau");
}

// The attacker's machine leads every planning: after a won level as after
// the start; only the result screen's swap moves the attack.
TEST_F(HostilePeer, AfterAWonLevelTheAttackersMachineLeadsThePlanning) {
  joinerGreets();
  // The victim attacks: its own computer player paints with its mouse.
  Controls victimHands;
  std::optional<ComputerAttacker> victimPlanner(std::in_place, COMPUTER_LEICHT,
                                                3);
  victimPlanner->begin();
  for (int i = 0; i < 3000 && victim_->leading(); ++i) {
    victimPlanner->play(victimHands);
    for (const platform::InputRecord& r : victimHands.takeFrame()) {
      game_->keys().apply(r);
    }
    play();
  }
  ASSERT_EQ(match.screenState, BATTLE);
  ASSERT_FALSE(victim_->leading());
  // The far end defends (strongly) until the level is won.
  bool handedOver = false;
  for (const Message& m : drain()) {
    if (auto h = std::get_if<Handover>(&m)) {
      sender_.emplace(h->frame);
      handedOver = true;
    }
  }
  ASSERT_TRUE(handedOver);
  // The other machine, now leading, may still lack frames of the
  // victim's lead: the victim resends them.
  far_->send(Channel::RELIABLE, encode(Resend{sender_->nextFrame() - 3}));
  sendFrame(farHands());
  play();
  EXPECT_EQ(victim_->stats().resendsAnswered, 1u);
  EXPECT_EQ(victim_->stats().badPackets, 0u);
  farAttacks_ = false;
  for (int i = 0; i < 20000 && match.screenState == BATTLE &&
                  victim_->phase() == NetMatch::Phase::PLAYING;
       ++i) {
    sendFrame(farHands());
    play();
  }
  ASSERT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
  ASSERT_EQ(match.screenState, PLANNING) << "the level was won";
  EXPECT_EQ(match.level, 2);
  far_->send(Channel::RELIABLE, encode(Handover{sender_->nextFrame()}));
  play();
  EXPECT_EQ(victim_->phase(), NetMatch::Phase::PLAYING);
  EXPECT_TRUE(victim_->leading());
}

}  // namespace
