#pragma once
// Tests that need a display run on a virtual one: the test starts its own
// test program again, filtered to itself, on the program's shared Xvfb
// server (SharedXServer.h) with Mesa's software rasterizer, so that every
// machine draws the same pixels and no desktop is touched. Start a test
// body with VEX_ON_VIRTUAL_DISPLAY(); the rest of the body then runs in the
// child only, and the parent reports the child's result:
//   - the child's failures fail the test (its output is shown);
//   - a child that skips (no OpenGL 3.3 on the display) skips the test;
//   - without Xvfb, or when no X server can be started, the test skips and
//     says why.
// Each test keeps a child of its own: the engine's globals, the window
// layer's and Mesa's state, the loaded modules and the leak check at exit
// then belong to that one test, and a test that crashes takes no other with
// it. The server is what the tests share: it keeps no client's state once
// that client has gone.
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

#include "tests/support/SharedXServer.h"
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
  SharedXServer::Client server;
  if (!SharedXServer::Get().Connect(server, why)) return DisplayRun::kSkipped;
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
      "DISPLAY=" +
      server.display + " XAUTHORITY='" + server.authority + "' " + keeper + "/proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=" + filter;
  int status = -1;
  std::string out = RunShell(command, &status);
  // The server is up, so a child that never got to run the test failed.
  if (out.find("[==========]") == std::string::npos) {
    ADD_FAILURE() << "the test did not start on the virtual display " << server.display << ":\n"
                  << out;
    return DisplayRun::kDone;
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
