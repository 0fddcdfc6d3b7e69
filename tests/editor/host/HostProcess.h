#pragma once
// The host program run as a user runs it, for the host's process tests: a
// game tree of the test's own under /tmp (a copy of VexEditor beside the
// built engine, its modules and Data), so tests running side by side never
// meet at the single-instance lock, and the program started in it from
// another folder with the shell's quoting.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

#include "tests/support/CopyFolder.h"

namespace hostprocess {

struct RunResult {
  int status = -1;
  std::string out;
};

// A new game tree under /tmp ("" when it cannot be made); the caller
// removes it. Its Data is a link to the build's: OwnData makes it a copy.
inline std::string NewTree() {
  char pattern[] = "/tmp/vextreeXXXXXX";
  if (!mkdtemp(pattern)) return "";
  const std::string tree = pattern;
  const std::string setup = "mkdir '" + tree + "/Bin' && cp '" VEX_BIN_DIR "/VexEditor' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/libengine.so' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/rendmod_null.so' '" + tree +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/../Data' '" + tree + "/Data'";
  return std::system(setup.c_str()) == 0 ? tree : "";
}

// Makes the tree's Data a copy of its own, for a test that changes it
// (once: a copy made before stays).
inline bool OwnData(const std::string& tree) {
  const std::filesystem::path data = tree + "/Data";
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(data, error))) return true;
  return std::filesystem::remove(data, error) &&
         testsupport::CopyFolder(VEX_BIN_DIR "/../Data", data);
}

// Runs the tree's VexEditor from "/" with the arguments as a shell reads
// them; stdout and stderr together.
inline RunResult RunEditor(const std::string& tree, const std::string& arguments,
                           const std::string& environment = "") {
  const std::string command =
      "cd / && " + environment + " '" + tree + "/Bin/VexEditor' " + arguments + " 2>&1";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    result.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A whole file; "" when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "r")) {
    std::array<char, 4096> buffer;
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
      text.append(buffer.data(), got);
    std::fclose(file);
  }
  return text;
}

// Writes a whole file; false when it cannot.
inline bool WriteWhole(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace hostprocess
