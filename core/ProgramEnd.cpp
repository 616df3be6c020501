/*
 * Ends the process through two replaceable functions: the registered handler, if there is one,
 * then the terminator, by default an exit with status 0.
 */
#include "core/ProgramEnd.h"

#include <cstdlib>
#include <utility>

namespace {
std::function<void()>& exitHandler() {
  static std::function<void()> handler;
  return handler;
}

std::function<void()>& terminator() {
  static std::function<void()> fn = [] { std::exit(0); };
  return fn;
}
}  // namespace

void setProgramTerminator(std::function<void()> fn) {
  terminator() = std::move(fn);
}

void registerExitHandler(std::function<void()> handler) {
  exitHandler() = std::move(handler);
}

void endProgram() {
  // Calling an empty std::function would throw, so a run without a handler goes straight on.
  if (exitHandler()) exitHandler()();
  terminator()();
}
