/*
 * Turns the argument list into a CommandLine in one pass from left to right, stopping at the first
 * error with a message. An option that takes a value moves the index past it. Clashes between
 * network options are caught during the pass; the other rules that tie options together are
 * checked after it, so their order on the command line does not matter.
 */
#include "shell/CommandLine.h"

#include <charconv>

#include "core/Seats.h"
#include "network/NetSession.h"

namespace {

// Accepts only decimal digits worth 1 to 65535 and leaves port unchanged on failure. from_chars
// takes no sign or leading space here and reports empty or overflowing text as a fault; "80x"
// fails because its end is not reached, "70000" because of the range. Zero is refused because port
// 0 stands for the usual port.
bool parsePort(const std::string& text, std::uint16_t& port) {
  unsigned value = 0;
  const char* last = text.data() + text.size();
  auto [end, fault] = std::from_chars(text.data(), last, value);
  if (fault != std::errc{} || end != last || value == 0 || value > 65535) {
    return false;
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

const char* CommandLine::usage() {
  return "usage: vortanox [--host [PORT]] [--join ADDRESS[:PORT]]\n"
         "                [--watch ADDRESS[:PORT]] [--replay FILE]\n"
         "                [--computer attacker|defender|both "
         "[--strength leicht|mittel|schwer]]\n"
         "  --host [PORT]          open a network game and wait for the "
         "other player\n"
         "  --join ADDRESS[:PORT]  join the network game at ADDRESS\n"
         "  --watch ADDRESS[:PORT] watch the network game at ADDRESS\n"
         "  The usual port is 24816 (UDP).\n"
         "  --replay FILE          play a replay (Space pauses, Right steps,\n"
         "                         1 to 4 set the speed, Escape leaves)\n"
         "  --computer SEAT        the computer plays the attacker, the "
         "defender or both\n"
         "                         (for this run; the menu's choice is "
         "kept)\n"
         "  --strength STRENGTH    how well it plays (default mittel)\n";
}

// out is reset first and filled as options are read, so after a false return it may hold some of
// them. --help does not end the pass: an unknown option after it still makes the call fail.
bool CommandLine::parse(const std::vector<std::string>& args, CommandLine& out,
                        std::string& error) {
  out = CommandLine{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--host") {
      if (out.network != Network::NONE) {
        error = "--host and --join exclude each other";
        return false;
      }
      out.network = Network::HOST;
      // The port is optional, and only a following "--" marks the next option: "--host -h" takes
      // -h as the port and fails.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        if (!parsePort(args[i + 1], out.port)) {
          error = "not a port (1 to 65535): " + args[i + 1];
          return false;
        }
        ++i;
      }
    } else if (arg == "--join" || arg == "--watch") {
      if (out.network != Network::NONE) {
        error = "--host, --join and --watch exclude each other";
        return false;
      }
      if (i + 1 >= args.size()) {
        error = arg + " needs an address";
        return false;
      }
      out.network = arg == "--join" ? Network::JOIN : Network::WATCH;
      if (!parseAddress(args[++i], out.address, out.port)) {
        error = "not an address: " + args[i];
        return false;
      }
    } else if (arg == "--replay") {
      // An empty name is refused because an empty replayFile means no replay.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--replay needs a file";
        return false;
      }
      out.replayFile = args[++i];
    } else if (arg == "--computer") {
      // A missing value becomes an empty word, which matches no seat. Both flags are set anew, so
      // the last of several --computer options counts.
      const std::string seat = i + 1 < args.size() ? args[++i] : "";
      out.computerAttacker = seat == "attacker" || seat == "both";
      out.computerDefender = seat == "defender" || seat == "both";
      if (!out.computerAttacker && !out.computerDefender) {
        error = "--computer needs attacker, defender or both";
        return false;
      }
    } else if (arg == "--strength") {
      const std::string word = i + 1 < args.size() ? args[++i] : "";
      out.strength = strengthFromWord(word);
      if (out.strength == PERSON) {
        error = "--strength needs leicht, mittel or schwer";
        return false;
      }
    } else {
      error = "unknown option: " + arg;
      return false;
    }
  }
  // Has to wait until here, since --strength may come before --computer.
  if (out.strength != PERSON && !out.computerAttacker &&
      !out.computerDefender) {
    error = "--strength needs --computer";
    return false;
  }
  if ((out.computerAttacker || out.computerDefender) &&
      out.network != Network::NONE) {
    error = "the computer does not play in a network game";
    return false;
  }
  if (!out.replayFile.empty() &&
      (out.network != Network::NONE || out.computerAttacker ||
       out.computerDefender)) {
    error = "--replay plays a replay alone";
    return false;
  }
  return true;
}
