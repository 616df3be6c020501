#include "shell/CommandLine.h"

#include <charconv>

#include "network/NetSession.h"

namespace {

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
         "  --host [PORT]          open a network game and wait for the "
         "other player\n"
         "  --join ADDRESS[:PORT]  join the network game at ADDRESS\n"
         "  The usual port is 24816 (UDP).\n";
}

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
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
        if (!parsePort(args[i + 1], out.port)) {
          error = "not a port (1 to 65535): " + args[i + 1];
          return false;
        }
        ++i;
      }
    } else if (arg == "--join") {
      if (out.network != Network::NONE) {
        error = "--host and --join exclude each other";
        return false;
      }
      if (i + 1 >= args.size()) {
        error = "--join needs an address";
        return false;
      }
      out.network = Network::JOIN;
      if (!parseAddress(args[++i], out.address, out.port)) {
        error = "not an address: " + args[i];
        return false;
      }
    } else {
      error = "unknown option: " + arg;
      return false;
    }
  }
  return true;
}
