#pragma once
// The working directory for the length of a scope (tests that start the
// host's or the engine's code, whose paths are relative to Bin/).

#include <unistd.h>

#include <cstdlib>
#include <string>

class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::string& path) {
    if (getcwd(saved, sizeof(saved)) && chdir(path.c_str()) == 0) entered = true;
  }
  ~ScopedDirectory() {
    if (entered && chdir(saved) != 0) std::abort();
  }
  ScopedDirectory(const ScopedDirectory&) = delete;
  ScopedDirectory& operator=(const ScopedDirectory&) = delete;
  bool entered = false;

 private:
  char saved[4096] = {};
};
