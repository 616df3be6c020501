// The network options on the command line: what --host and --join take,
// and what they refuse with a message instead of opening another port or
// joining another address than the one meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/EnetLink.h"
#include "shell/CommandLine.h"

namespace {

using Network = CommandLine::Network;
constexpr std::uint16_t USUAL = platform::net::EnetLink::DEFAULT_PORT;

TEST(ShellCommandLine, NetworkOptionsTaken) {
  struct Case {
    std::vector<std::string> args;
    Network network;
    std::uint16_t port;
    std::string address;
  };
  const Case cases[] = {
      // Host names as people name their machines, dashes included.
      {{"--join", "mein-rechner"}, Network::JOIN, USUAL, "mein-rechner"},
      {{"--join", "mein-rechner:4000"}, Network::JOIN, 4000, "mein-rechner"},
      {{"--join", "spiel-pc.fritz.box"},
       Network::JOIN,
       USUAL,
       "spiel-pc.fritz.box"},
      {{"--join", "Wohnzimmer-2"}, Network::JOIN, USUAL, "Wohnzimmer-2"},
      {{"--join", "10.0.0.7:65535"}, Network::JOIN, 65535, "10.0.0.7"},
      // 0: the usual port.
      {{"--host"}, Network::HOST, 0, ""},
      {{"--host", "1"}, Network::HOST, 1, ""},
      {{"--host", "65535"}, Network::HOST, 65535, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " '" + arg + "'";
    SCOPED_TRACE(line);
    CommandLine options;
    std::string error;
    ASSERT_TRUE(CommandLine::parse(c.args, options, error)) << error;
    EXPECT_EQ(options.network, c.network);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.address, c.address);
  }
}

// Refused with a message naming what is wrong, rather than read as the
// usual port or as another address.
TEST(ShellCommandLine, AReplayFileIsTakenAsItIs) {
  // A path with spaces, a leading dash further in, umlauts: never parsed.
  for (const std::string path :
       {"a.vtxr", "/tmp/mit Leerzeichen.vtxr", "./-x.vtxr", "Spiel ü.vtxr"}) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(CommandLine::parse({"--replay", path}, options, error))
        << error;
    EXPECT_EQ(options.replayFile, path);
    EXPECT_EQ(options.network, CommandLine::Network::NONE);
  }
}

TEST(ShellCommandLine, NetworkOptionsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // in the message
  };
  const Case cases[] = {
      {{"--host", "65536"}, "65536"},
      {{"--host", "0"}, "0"},
      {{"--host", "99999999999"}, "99999999999"},
      {{"--host", "-1"}, "-1"},
      {{"--host", "+80"}, "+80"},
      {{"--host", "80x"}, "80x"},
      {{"--host", "acht"}, "acht"},
      {{"--host", ""}, "port"},
      {{"--join", "mein-rechner:65536"}, "mein-rechner:65536"},
      {{"--join", "mein-rechner:0"}, "mein-rechner:0"},
      {{"--join", "mein rechner"}, "mein rechner"},
      {{"--join", ""}, "address"},
      {{"--join"}, "address"},
      {{"--host", "24816", "--join", "mein-rechner"}, "--join"},
      {{"--replay"}, "file"},
      {{"--replay", ""}, "file"},
      {{"--replay", "a.vtxr", "--host"}, "alone"},
      {{"--computer", "both", "--replay", "a.vtxr"}, "alone"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " '" + arg + "'";
    SCOPED_TRACE(line);
    CommandLine options;
    std::string error;
    EXPECT_FALSE(CommandLine::parse(c.args, options, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

}  // namespace
