/*
 * Checks a web address and hands it to xdg-open as a single argument; a refused address starts no
 * process.
 */
#include "platform/shell/WebBrowser.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <string>
#include <thread>

extern char** environ;

namespace platformshell {

bool IsWebAddress(const char* address) {
  if (!address) return false;
  const bool web = strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0;
  if (!web) return false;
  for (const char* c = address; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  return true;
}

bool OpenWebAddress(const char* address) {
  if (!IsWebAddress(address)) return false;
  std::string program = "xdg-open";
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // A finished child stays a zombie until it is waited for, and waiting here would block the
  // caller, so a detached thread does it.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace platformshell
