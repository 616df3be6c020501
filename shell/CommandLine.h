#pragma once
// The program's options, for scripts and tests: a network game opened or
// joined at start-up, skipping the menu; the computer in a seat; a replay
// to play.
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
  enum class Network { NONE, HOST, JOIN, WATCH };
  Network network = Network::NONE;
  std::uint16_t port = 0;  // 0: the usual port
  std::string address;     // JOIN: where the game is
  std::string replayFile;  // a replay to play; empty for none
  bool help = false;
  // The computer's seats for this run (none: as the player last chose).
  bool computerAttacker = false;
  bool computerDefender = false;
  std::int32_t strength = 0;  // a COMPUTER_ strength; 0 when not given

  // False with `error` set for an unknown option or a malformed value.
  static bool parse(const std::vector<std::string>& args, CommandLine& out,
                    std::string& error);
  static const char* usage();
};
