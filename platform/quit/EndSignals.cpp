/*
 * A signal sets one flag, which ordinary code polls later; the handler does nothing else.
 */
#include "platform/quit/EndSignals.h"

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {
volatile std::sig_atomic_t ended = 0;

extern "C" void onEndSignal(int) { ended = 1; }
}  // namespace

void installEndSignals() {
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    sigaction(signal, &action, nullptr);
  }
}

bool endSignalled() { return ended != 0; }

void clearEndSignal() { ended = 0; }

}  // namespace platform
