#pragma once
// The program's options, for scripts and tests: a network game opened or
// joined at start-up, skipping the menu.
#include <cstdint>
#include <string>
#include <vector>

struct CommandLine {
  enum class Network { NONE, HOST, JOIN };
  Network network = Network::NONE;
  std::uint16_t port = 0;  // 0: the usual port
  std::string address;     // JOIN: where the game is
  bool help = false;

  // False with `error` set for an unknown option or a malformed value.
  static bool parse(const std::vector<std::string>& args, CommandLine& out,
                    std::string& error);
  static const char* usage();
};
