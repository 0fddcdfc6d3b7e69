#pragma once
// Tests that need a display run on a virtual one: the test starts its own
// test program again, filtered to itself, under xvfb-run with Mesa's
// software rasterizer, so that every machine draws the same pixels and no
// desktop is touched. Start a test body with VEX_ON_VIRTUAL_DISPLAY(); the
// rest of the body then runs in the child only, and the parent reports the
// child's result:
//   - the child's failures fail the test (its output is shown);
//   - a child that skips (no OpenGL 3.3 on the display) skips the test;
//   - without xvfb-run, or when no X server can be started, the test skips
//     and says why.
// Leak checks stay on in the child; the leaks of the X and Mesa libraries
// themselves are suppressed (tests/support/display.supp).
//
// The child and the games it starts run with the sanitizers' interception of
// __tls_get_addr off. With it on, the runtime records where each dynamic TLS
// block (Mesa's and LLVM's, opened at run time) lies, and when glibc's block
// happens to start 16 bytes past a page boundary it takes the 16 bytes before
// it for a glibc 2.19 block header and records nonsense (a block at 0x2ded
// some terabytes long, say); the leak check at exit then scans that range
// and its tracer dies of a segmentation fault, after the program did all it
// should. Where a GL program's blocks fall depends on the order its threads
// allocate, so it struck now and then, mostly on a busy machine. Off, those
// blocks go unscanned: nothing the engine or the modules allocate is held
// only from a GL library's thread-local storage.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/ShellCommand.h"

enum class DisplayRun { kHere, kDone, kSkipped };

// Mesa's GLX library and software driver hold thread-local storage and are
// unloaded when the last GL user closes them; LeakSanitizer then reads the
// stale storage at exit and its tracer crashes. The child keeps them loaded.
inline void KeepMesaLoaded() {
  static const bool kept = [] {
    for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
  }();
  (void)kept;
}

inline DisplayRun RunOnVirtualDisplay(std::string& why) {
  if (std::getenv("VEX_VIRTUAL_DISPLAY_CHILD")) {
    KeepMesaLoaded();
    return DisplayRun::kHere;
  }
  if (RunShell("command -v xvfb-run >/dev/null && echo yes").find("yes") == std::string::npos) {
    why = "xvfb-run is not installed (scripts/deps.sh installs xvfb): no display to draw on";
    return DisplayRun::kSkipped;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  // The child and the games it starts unload no library (see
  // tests/support/KeepLibrariesLoaded.cpp), the keeper being preloaded
  // beside the sanitizers' runtime.
  std::string keeper;
  {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder(self, length > 0 ? size_t(length) : 0);
    folder = folder.substr(0, folder.rfind('/') + 1);
    if (!folder.empty() && access((folder + "libvex_keep_loaded.so").c_str(), R_OK) == 0) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      keeper = "env LD_PRELOAD='" + folder + "libvex_keep_loaded.so' ASAN_OPTIONS='" +
               std::string(asan ? asan : "") + ":verify_asan_link_order=0' ";
    }
  }
  const std::string command =
      "VEX_VIRTUAL_DISPLAY_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe "
      "LP_NUM_THREADS=0 "
      "SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" VEX_SOURCE_DIR
      "/tests/support/display.supp:print_suppressions=0:intercept_tls_get_addr=0 "
      // Each test asks for a display number of its own (from its process id)
      // so that tests started together do not race for one.
      "xvfb-run -a -n " +
      std::to_string(100 + getpid() % 30000) + " -s '-screen 0 1024x768x24' " + keeper + "/proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=" + filter;
  int status = -1;
  std::string out = RunShell(command, &status);
  if (out.find("[==========]") == std::string::npos) {
    why = "no X server could be started under xvfb-run:\n" + out;
    return DisplayRun::kSkipped;
  }
  if (status == 0 && out.find("[  SKIPPED ]") != std::string::npos) {
    why = "skipped on the virtual display:\n" + out;
    return DisplayRun::kSkipped;
  }
  EXPECT_EQ(status, 0) << "on the virtual display:\n" << out;
  return DisplayRun::kDone;
}

#define VEX_ON_VIRTUAL_DISPLAY()                  \
  do {                                            \
    std::string vexDisplayWhy;                    \
    switch (RunOnVirtualDisplay(vexDisplayWhy)) { \
      case DisplayRun::kHere:                     \
        break;                                    \
      case DisplayRun::kDone:                     \
        return;                                   \
      case DisplayRun::kSkipped:                  \
        GTEST_SKIP() << vexDisplayWhy;            \
    }                                             \
  } while (0)
