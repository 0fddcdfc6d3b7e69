#pragma once
// The one way the engine ends the process on a fatal error (a failed
// renderer start, a Lua panic, memory exhausted).
//
// The default hook writes the reason to stderr and exits with the code.
// A zero code is turned into 1: a failure never ends with status 0.
// Tests install their own hook to observe the exit; a hook that returns
// makes FatalExit exit anyway, so callers may rely on it not returning.

enum FatalExitCode {
  ExitFailure = 1,
  ExitOutOfMemory = 3,
};

using FatalExitHook = void (*)(int code, const char* reason);

[[noreturn]] void FatalExit(int code, const char* reason = nullptr);

// Installs a hook and returns the previous one; null restores the default.
FatalExitHook SetFatalExitHook(FatalExitHook hook);
