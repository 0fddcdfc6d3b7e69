#pragma once
// Opens a web address in the user's browser through xdg-open, started
// directly (no shell reads the address) and left to run on its own; the
// launcher's end is collected in the background. Accepts only http:// and
// https:// addresses (either case) without control characters; false for
// anything else and when xdg-open cannot be started.

namespace platformshell {

bool IsWebAddress(const char* address);
bool OpenWebAddress(const char* address);

}  // namespace platformshell
