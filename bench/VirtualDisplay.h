#pragma once
// The OpenGL benchmarks run on Xvfb with Mesa's software rasterizer: a
// program not on one yet starts itself again under xvfb-run (once; nothing
// happens without xvfb-run, and the program then runs on whatever display
// it has).

#include <unistd.h>

#include <cstdlib>
#include <vector>

inline void RestartOnVirtualDisplay(int argc, char** argv) {
  if (std::getenv("VEX_BENCH_ON_XVFB") || std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    return;
  setenv("VEX_BENCH_ON_XVFB", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // The program's own path: xvfb-run's shell would read /proc/self as itself.
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                             const_cast<char*>("-s"), const_cast<char*>("-screen 0 1024x768x24"),
                             length > 0 ? self : argv[0]};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
}
