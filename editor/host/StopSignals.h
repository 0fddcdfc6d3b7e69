#pragma once
// SIGINT and SIGTERM as a request to close: a server stopped from its
// terminal or by its service manager takes the same way out as one closed
// by its scripts (the settings written, the clients told, exit status 0).
//
// The handler only sets a flag the host's idle pass reads; it is installed
// to run once, so a second signal ends the program at once, as usual.

// Installs the handlers (again after a stop was taken: the flag is cleared).
void CatchStopSignals();
// The signal that asked for a stop, or 0.
int StopSignalled();
