// What a player types to join a game, turned into an address: dotted
// addresses at once, names on a helper thread the game never waits for,
// and addresses no game can be at refused either way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/AddressLookup.h"

namespace {

using namespace platform::net;
using State = AddressLookup::State;
using Clock = std::chrono::steady_clock;

// Every test leaves the system's resolver in place.
class Lookup : public ::testing::Test {
 protected:
  // The resolver is set for the whole class, so one left behind would be called by later tests,
  // and some of these capture a test's local variables by reference.
  void TearDown() override { AddressLookup::setResolver({}); }
};

// The state once it is no longer PENDING, or PENDING after five seconds.
State settled(const AddressLookup& lookup) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // The deadline turns a look-up that never ends into a failed check instead of a hung run, and
  // the steady clock keeps it unaffected by changes to the system time.
  while (lookup.state() == State::PENDING && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return lookup.state();
}

TEST(Ipv4Text, OnlyFourDecimalPartsUpTo255AreAnAddress) {
  struct Case {
    const char* text;
    std::optional<Ipv4> address;
  };
  const Case cases[] = {
      {"127.0.0.1", 0x7F000001u},
      {"192.168.1.20", 0xC0A80114u},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"10.0.0.010", 0x0A00000Au},  // decimal, never octal
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1..2.3", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.256", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"4294967297.0.0.1", std::nullopt},
      {"+1.2.3.4", std::nullopt},
      {"1.2.3.+4", std::nullopt},
      {"1.2.3.-4", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"127.1", std::nullopt},
      {"localhost", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseIpv4(c.text), c.address) << '"' << c.text << '"';
  }
}

TEST(Ipv4Text, AnAddressIsWrittenAsItIsRead) {
  for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.255",
                           "192.168.1.20", "10.200.3.45"}) {
    const std::optional<Ipv4> address = parseIpv4(text);
    ASSERT_TRUE(address.has_value()) << text;
    // Holds for texts without leading zeros; 010 and 10 read as the same number, so the first
    // spelling cannot come back.
    EXPECT_EQ(formatIpv4(*address), text);
  }
}

TEST(Ipv4Text, NoGameCanBeAtTheUnspecifiedBroadcastOrMulticastAddresses) {
  struct Case {
    Ipv4 address;
    bool playable;
  };
  const Case cases[] = {
      {0x00000000u, false},  // 0.0.0.0
      {0xFFFFFFFFu, false},  // 255.255.255.255
      {0xE0000000u, false},  // 224.0.0.0, multicast's first
      {0xE00000FBu, false},  // 224.0.0.251
      {0xEFFFFFFFu, false},  // 239.255.255.255, multicast's last
      {0xDFFFFFFFu, true},   // 223.255.255.255
      {0xF0000001u, true},   // 240.0.0.1
      {0x7F000001u, true},   // 127.0.0.1
      {0xC0A80114u, true},   // 192.168.1.20
      {0x00000001u, true},   // 0.0.0.1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playableAddress(c.address), c.playable) << formatIpv4(c.address);
  }
}

TEST_F(Lookup, ADottedAddressIsAnsweredAtOnceWithoutTheResolver) {
  // Atomic because a resolver may run on a helper thread while the test reads the count.
  std::atomic<int> asked = 0;
  AddressLookup::setResolver([&](const std::string&) -> std::optional<Ipv4> {
    ++asked;
    // A playable answer on purpose: if "127.1" did reach the resolver, it would end as FOUND and
    // not as NOT_FOUND.
    return 0x01020304u;
  });
  struct Case {
    const char* text;
    State state;
  };
  const Case cases[] = {
      {"127.0.0.1", State::FOUND},
      {"192.168.1.20", State::FOUND},
      {"0.0.0.0", State::REFUSED},
      {"255.255.255.255", State::REFUSED},
      {"224.0.0.1", State::REFUSED},
      {"239.1.2.3", State::REFUSED},
      // Numbers that are no address: no name looks like them either.
      {"1.2.3.256", State::NOT_FOUND},
      {"127.1", State::NOT_FOUND},
      {"", State::NOT_FOUND},
  };
  for (const Case& c : cases) {
    const auto lookup = AddressLookup::start(c.text);
    // Read straight after start(), without settled(), so an answer that came by way of a thread
    // could still be PENDING here and fail.
    EXPECT_EQ(lookup->state(), c.state) << '"' << c.text << '"';
    if (c.state == State::FOUND) {
      EXPECT_EQ(formatIpv4(lookup->address()), c.text);
    }
  }
  EXPECT_EQ(asked, 0);
}

TEST_F(Lookup, ANameIsFoundOrRefusedByWhatTheResolverAnswers) {
  struct Case {
    const char* name;
    // What the resolver returns; nullopt stands for a name it does not know.
    std::optional<Ipv4> answer;
    State state;
  };
  const Case cases[] = {
      {"rot.example", 0x0A000007u, State::FOUND},
      {"gone.example", std::nullopt, State::NOT_FOUND},
      {"zero.example", 0x00000000u, State::REFUSED},
      {"broadcast.example", 0xFFFFFFFFu, State::REFUSED},
      {"multicast.example", 0xE1020304u, State::REFUSED},
  };
  for (const Case& c : cases) {
    std::string asked;
    // The resolver writes the name on the helper thread and the test reads it on its own, so both
    // take this lock.
    std::mutex mutex;
    AddressLookup::setResolver([&](const std::string& name) {
      std::lock_guard<std::mutex> lock(mutex);
      asked = name;
      return c.answer;
    });
    const auto lookup = AddressLookup::start(c.name);
    EXPECT_EQ(settled(*lookup), c.state) << c.name;
    if (c.state == State::FOUND) {
      // An address is compared only for FOUND; one case has no answer to dereference.
      EXPECT_EQ(lookup->address(), *c.answer);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The name must reach the resolver exactly as it was typed.
    EXPECT_EQ(asked, c.name);
  }
}

TEST_F(Lookup, TheSystemResolverFindsLocalhost) {
  const auto lookup = AddressLookup::start("localhost");
  ASSERT_EQ(settled(*lookup), State::FOUND);
  // Shifting by 24 leaves the first part, 127 for 0x7F000001, so any loopback address will do, not
  // just 127.0.0.1.
  EXPECT_EQ(lookup->address() >> 24, 127u) << formatIpv4(lookup->address());
}

// A resolver that answers only once the test opens the gate. The gate is
// shared with the helper thread, so it outlives the test either way.
struct Gate {
  // Guards both flags below.
  std::mutex mutex;
  // Serves waiters on either flag, hence notify_all and a condition of its own in each wait.
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  // Runs on the helper thread. It reports its arrival before blocking, and the wait gives up the
  // mutex, so waitEntered() and release() can take it meanwhile.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  // Returns at once if the helper has already arrived, and false if it has not within five
  // seconds.
  bool waitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5),
                            [&] { return entered; });
  }
  // The flag stays set, so a thread that reaches pass() later goes straight through.
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST_F(Lookup, AResolverThatNeverAnswersHoldsNothingUp) {
  auto gate = std::make_shared<Gate>();
  // Captures the shared pointer by value, which keeps the gate alive for as long as the resolver
  // is in use.
  AddressLookup::setResolver([gate](const std::string&) -> std::optional<Ipv4> {
    gate->pass();
    return 0x0A000001u;
  });
  auto lookup = AddressLookup::start("slow.example");
  // Makes sure the helper is inside the resolver, or the look-up could be dropped before there was
  // anything to wait for.
  ASSERT_TRUE(gate->waitEntered());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(lookup->state(), State::PENDING);

  const auto before = Clock::now();
  lookup.reset();
  // The gate is still shut, so a destructor that joined the thread would never return; the limit
  // catches shorter waits too.
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100))
      << "the destructor waited for the resolver";

  // A look-up started meanwhile is answered on its own.
  AddressLookup::setResolver(
      [](const std::string&) -> std::optional<Ipv4> { return 0x0A000002u; });
  const auto next = AddressLookup::start("quick.example");
  EXPECT_EQ(settled(*next), State::FOUND);
  // Differs from the blocked resolver's 0x0A000001, so it shows which of the two answered.
  EXPECT_EQ(next->address(), 0x0A000002u);

  // The abandoned thread ends now; its answer goes nowhere.
  gate->release();
}

}  // namespace
