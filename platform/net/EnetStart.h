#pragma once
// ENet started once for the program, and stopped at its end.
#include <string>

namespace platform::net {

// False with `error` set when ENet cannot start.
bool startEnet(std::string& error);

}  // namespace platform::net
