#pragma once
// Tests that need a display run on a virtual one: the test starts its own
// test program again, filtered to itself and the rest of its suite, on the
// program's shared Xvfb server (SharedXServer.h) with Mesa's software
// rasterizer, so that every machine draws the same pixels and no desktop is
// touched. Start a test
// body with VEX_ON_VIRTUAL_DISPLAY(); the rest of the body then runs in the
// child only, and the parent reports the child's result:
//   - the child's failures fail the test (its output is shown);
//   - a child that skips (no OpenGL 3.3 on the display) skips the test;
//   - without Xvfb, or when no X server can be started, the test skips and
//     says why.
// The tests of a suite share a child (VEX_ON_VIRTUAL_DISPLAY_ALONE() keeps
// a child of the test's own): the first display test of the suite
// starts one child for itself and the suite's tests after it, and each of
// them then reports its own outcome and its own part of the child's output
// (a start-up of a sanitized program with its window layer and Mesa costs
// about two seconds, which was most of a display test's time). A test with
// no outcome of its own (the child ended early, or the test was not in the
// child's run) starts a child for itself and the suite's tests after it. A
// child that fails at its exit with every test passed (a leak found by the
// leak check at exit) fails the first test of its run with its output, and
// has each of its tests run again in a child of its own, so that a leak one
// test makes alone is reported by that test as well; a failure that shows
// only when the tests run together is not lost. Tests of a suite
// must therefore leave nothing behind in the process that a later test of
// the suite could trip over, as every other test of a program already must.
// The server is what all the children share: it keeps no client's state
// once that client has gone.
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
// only from a GL library's thread-local storage. Every other test program
// runs with the interception off too (tests/CMakeLists.txt): the test
// program that starts the children has failed the same way at its exit.
// LP_NUM_THREADS=0 keeps Mesa's rasterizer on the drawing thread. Mesa's
// shader cache is the test tree's own (mesa-shader-cache/ beside Bin/), never
// the user's ~/.cache: the children and the games they start compile each
// shader with LLVM once a run instead of once a process (LLVM under the
// sanitizers' allocator was a third of a GL test's time). What it holds
// changes no picture: a shader is compiled alike or taken from the cache,
// which Mesa keys by the shader and the driver's build and writes a whole
// file at a time.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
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

// One test's outcome in a child's run, with its part of the child's output.
struct DisplayOutcome {
  enum Kind { kPassed, kFailed, kSkipped, kEnded } kind = kEnded;
  std::string output;
};

// The outcomes of the tests a child ran, by full test name, read from
// GoogleTest's markers in its output. A test whose run has no end marker
// (the child crashed or was stopped in it) ended the child: kEnded, with the
// rest of the output.
inline std::map<std::string, DisplayOutcome> ReadDisplayOutcomes(const std::string& out) {
  std::map<std::string, DisplayOutcome> outcomes;
  // The name after a marker ends at a blank, a comma (a parameter's text)
  // or the line's end.
  const auto nameAfter = [](const std::string& line, size_t tag) {
    const size_t start = line.find_first_not_of(' ', tag);
    if (start == std::string::npos) return std::string();
    return line.substr(start, line.find_first_of(" ,\r\n", start) - start);
  };
  std::string open;
  std::string section;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    at = end;
    if (line.rfind("[ RUN      ]", 0) == 0) {
      if (!open.empty()) outcomes[open] = {DisplayOutcome::kEnded, section};
      open = nameAfter(line, 12);
      section = line;
      continue;
    }
    if (open.empty()) continue;
    section += line;
    DisplayOutcome::Kind kind = DisplayOutcome::kEnded;
    if (line.rfind("[       OK ]", 0) == 0) kind = DisplayOutcome::kPassed;
    else if (line.rfind("[  FAILED  ]", 0) == 0) kind = DisplayOutcome::kFailed;
    else if (line.rfind("[  SKIPPED ]", 0) == 0) kind = DisplayOutcome::kSkipped;
    if (kind != DisplayOutcome::kEnded && nameAfter(line, 12) == open) {
      outcomes[open] = {kind, section};
      open.clear();
      section.clear();
    }
  }
  if (!open.empty()) outcomes[open] = {DisplayOutcome::kEnded, section};
  return outcomes;
}

// The full names of the tests of the running test's suite that this run
// will run, from the running test on, joined as a test filter.
inline std::string RestOfSuiteFilter() {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  const ::testing::TestInfo* current = unit.current_test_info();
  const ::testing::TestSuite* suite = unit.current_test_suite();
  const std::string prefix = std::string(current->test_suite_name()) + ".";
  std::string filter = prefix + current->name();
  bool after = false;
  for (int i = 0; suite && i < suite->total_test_count(); ++i) {
    const ::testing::TestInfo* test = suite->GetTestInfo(i);
    if (test == current) {
      after = true;
    } else if (after && test->should_run()) {
      filter += ":" + prefix + test->name();
    }
  }
  return filter;
}

inline DisplayRun RunOnVirtualDisplay(std::string& why, bool testAlone = false) {
  if (std::getenv("VEX_VIRTUAL_DISPLAY_CHILD")) {
    KeepMesaLoaded();
    return DisplayRun::kHere;
  }
  SharedXServer::Client server;
  if (!SharedXServer::Get().Connect(server, why)) return DisplayRun::kSkipped;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();

  // Outcomes of a child's run not yet reported; suites whose tests run one
  // child each.
  static std::map<std::string, DisplayOutcome> pending;
  static std::set<std::string> alone;
  auto found = pending.find(name);
  if (found == pending.end()) {
    const bool single = testAlone || alone.count(test->test_suite_name()) > 0;
    const std::string filter = single ? name : RestOfSuiteFilter();
    // The filter names each test (a DISABLED_ one too, which another test
    // runs by name). The child and the games it starts unload no library (see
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
        "LP_NUM_THREADS=0 MESA_SHADER_CACHE_DIR='" VEX_BIN_DIR "/../mesa-shader-cache' "
        "SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" VEX_SOURCE_DIR
        "/tests/support/display.supp:print_suppressions=0:intercept_tls_get_addr=0 "
        "DISPLAY=" +
        server.display + " XAUTHORITY='" + server.authority + "' " + keeper + "/proc/" +
        std::to_string(getpid()) + "/exe --gtest_also_run_disabled_tests --gtest_filter='" +
        filter + "'";
    int status = -1;
    const std::string out = RunShell(command, &status);
    // The server is up, so a child that never got to run the test failed.
    if (out.find("[==========]") == std::string::npos) {
      ADD_FAILURE() << "the test did not start on the virtual display " << server.display << ":\n"
                    << out;
      return DisplayRun::kDone;
    }
    std::map<std::string, DisplayOutcome> outcomes = ReadDisplayOutcomes(out);
    bool anyFailed = false;
    for (const auto& [_, outcome] : outcomes)
      anyFailed = anyFailed || outcome.kind == DisplayOutcome::kFailed ||
                  outcome.kind == DisplayOutcome::kEnded;
    if (status != 0 && !anyFailed) {
      if (!single) {
        // Every test passed and the child still failed at its exit: that
        // fails this test, the first of the child's, with the child's
        // output; then each of the suite's tests runs again on its own, so
        // that one that fails so alone (a leak it made) reports it too.
        ADD_FAILURE() << "the child on the virtual display " << server.display
                      << " ended with status " << status << " after every test of its run ("
                      << filter << ") passed; each runs again in a child of its own. "
                      << "The child's output:\n"
                      << out;
        alone.insert(test->test_suite_name());
        return RunOnVirtualDisplay(why, true);
      }
      outcomes[name] = {DisplayOutcome::kFailed, out};
    }
    for (auto& [key, outcome] : outcomes) pending[key] = std::move(outcome);
    found = pending.find(name);
    if (found == pending.end()) {
      ADD_FAILURE() << "the test did not run on the virtual display " << server.display << ":\n"
                    << out;
      return DisplayRun::kDone;
    }
  }
  const DisplayOutcome outcome = std::move(found->second);
  pending.erase(found);
  switch (outcome.kind) {
    case DisplayOutcome::kPassed:
      break;
    case DisplayOutcome::kSkipped:
      why = "skipped on the virtual display:\n" + outcome.output;
      return DisplayRun::kSkipped;
    case DisplayOutcome::kFailed:
      ADD_FAILURE() << "on the virtual display:\n" << outcome.output;
      break;
    case DisplayOutcome::kEnded:
      ADD_FAILURE() << "the program ended in this test on the virtual display:\n"
                    << outcome.output;
      break;
  }
  return DisplayRun::kDone;
}

#define VEX_RUN_ON_VIRTUAL_DISPLAY(alone)                 \
  do {                                                    \
    std::string vexDisplayWhy;                            \
    switch (RunOnVirtualDisplay(vexDisplayWhy, alone)) { \
      case DisplayRun::kHere:                             \
        break;                                            \
      case DisplayRun::kDone:                             \
        return;                                           \
      case DisplayRun::kSkipped:                          \
        GTEST_SKIP() << vexDisplayWhy;                    \
    }                                                     \
  } while (0)

// The test in a child shared with the rest of its suite.
#define VEX_ON_VIRTUAL_DISPLAY() VEX_RUN_ON_VIRTUAL_DISPLAY(false)
// The test in a child of its own: for a test that starts wxWidgets, which a
// process can start only once.
#define VEX_ON_VIRTUAL_DISPLAY_ALONE() VEX_RUN_ON_VIRTUAL_DISPLAY(true)
