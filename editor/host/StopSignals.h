#pragma once
// SIGINT and SIGTERM as a request to close: a server stopped from its
// terminal or by its service manager takes the same way out as one closed
// by its scripts (the settings written, the clients told, exit status 0).
//
// The handler only sets a flag, which the host's idle pass reads and, with
// windows, a watch that closes any box or dialog open then, so that the
// start-up or the pass that opened it goes on to the close (EditorUi.cpp);
// a box asked for after the stop is not shown. The same signal
// often arrives twice at once (timeout and shells signal the process and
// then its whole group), so repeats within the grace time are the first
// one; a signal after it ends a close that hangs, at once.

constexpr int kStopGraceSeconds = 2;

// Installs the handlers (again after a stop was taken: the flag is cleared).
void CatchStopSignals();
// The signal that asked for a stop, or 0.
int StopSignalled();
