#pragma once
// Runs a shell command for a test and gives what it printed (stdout and
// stderr together) and, when asked, its exit status (-1 when it did not
// exit normally).

#include <sys/wait.h>

#include <cstdio>
#include <string>

inline std::string RunShell(const std::string& command, int* status = nullptr) {
  std::string out;
  int code = -1;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char block[4096];
    for (size_t got; (got = fread(block, 1, sizeof(block), pipe)) > 0;) out.append(block, got);
    const int result = pclose(pipe);
    code = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  }
  if (status) *status = code;
  return out;
}

// Every path under folder, "./"-relative, sorted, each followed by a blank.
inline std::string ListTree(const std::string& folder) {
  return RunShell("cd '" + folder + "' && find . | LC_ALL=C sort | tr '\\n' ' '");
}
