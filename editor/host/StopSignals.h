#pragma once
// SIGINT and SIGTERM as a request to close: a server stopped from its
// terminal or by its service manager takes the same way out as one closed
// by its scripts (the settings written, the clients told, exit status 0).
//
// The handler only sets a flag the host's idle pass reads. The same signal
// often arrives twice at once (timeout and shells signal the process and
// then its whole group), so repeats within the grace time are the first
// one; a signal after it ends a close that hangs, at once.

constexpr int kStopGraceSeconds = 2;

// Installs the handlers (again after a stop was taken: the flag is cleared).
void CatchStopSignals();
// The signal that asked for a stop, or 0.
int StopSignalled();
