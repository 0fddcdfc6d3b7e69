/*
 * Runs the hook, reports the reason and ends the process.
 */
#include "core/base/FatalExit.h"

#include <cstdio>
#include <cstdlib>

namespace {
FatalExitHook gHook = nullptr;
}

void FatalExit(int code, const char* reason) {
  if (code == 0) code = ExitFailure;
  if (gHook) gHook(code, reason);
  if (reason) std::fprintf(stderr, "Fatal: %s\n", reason);
  // _Exit does not flush stdio buffers, so pending output is written here.
  std::fflush(nullptr);
  std::_Exit(code);
}

FatalExitHook SetFatalExitHook(FatalExitHook hook) {
  FatalExitHook previous = gHook;
  gHook = hook;
  return previous;
}
