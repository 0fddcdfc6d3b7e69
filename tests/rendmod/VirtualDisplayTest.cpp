// The display tests' child runs: a suite's tests share one child, and each
// test takes its own outcome and its own part of the child's output; a child
// that fails at its exit after its tests passed fails them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/VirtualDisplay.h"

namespace {

struct ExpectedOutcome {
  std::string test;
  DisplayOutcome::Kind kind;
  std::vector<std::string> inOutput;     // each found in the test's part
  std::vector<std::string> notInOutput;  // none found in it
};

TEST(VirtualDisplayOutcomes, EachTestTakesItsOwnOutcomeAndOutputFromTheChildsRun) {
  struct Case {
    const char* what;
    std::string out;
    std::vector<ExpectedOutcome> expected;
  };
  const std::string head =
      "Note: Google Test filter = A.One:A.Two\n[==========] Running 2 tests from 1 test suite.\n";
  const Case cases[] = {
      {"a pass and a failure, the summary naming the failure again",
       head + "[ RUN      ] A.One\n[       OK ] A.One (5 ms)\n[ RUN      ] A.Two\n"
              "x.cpp:9: Failure\nExpected equality\n[  FAILED  ] A.Two (7 ms)\n"
              "[==========] 2 tests ran.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.Two\n",
       {{"A.One", DisplayOutcome::kPassed, {"[       OK ] A.One"}, {"Failure"}},
        {"A.Two", DisplayOutcome::kFailed, {"x.cpp:9: Failure", "[  FAILED  ] A.Two (7 ms)"},
         {"A.One", "listed below"}}}},
      {"a skip",
       head + "[ RUN      ] A.One\nno OpenGL 3.3\n[  SKIPPED ] A.One (1 ms)\n[ RUN      ] A.Two\n"
              "[       OK ] A.Two (2 ms)\n",
       {{"A.One", DisplayOutcome::kSkipped, {"no OpenGL 3.3"}, {"A.Two"}},
        {"A.Two", DisplayOutcome::kPassed, {}, {"OpenGL"}}}},
      {"the child ended in a test: the rest of the output is that test's, the next has none",
       head + "[ RUN      ] A.One\n[       OK ] A.One (5 ms)\n[ RUN      ] A.Two\n"
              "AddressSanitizer: SEGV on unknown address\n",
       {{"A.One", DisplayOutcome::kPassed, {}, {"SEGV"}},
        {"A.Two", DisplayOutcome::kEnded, {"SEGV on unknown address"}, {}}}},
      {"a test started before the last one ended (a crash message cut short)",
       head + "[ RUN      ] A.One\npartial\n[ RUN      ] A.Two\n[       OK ] A.Two (1 ms)\n",
       {{"A.One", DisplayOutcome::kEnded, {"partial"}, {"A.Two"}},
        {"A.Two", DisplayOutcome::kPassed, {}, {"partial"}}}},
      {"a parameterised test's name ends before its parameter's text",
       "[ RUN      ] P/B.Three/1\n[  FAILED  ] P/B.Three/1, where GetParam() = 4 (3 ms)\n",
       {{"P/B.Three/1", DisplayOutcome::kFailed, {"GetParam() = 4"}, {}}}},
      {"a marker of another test does not end the open one",
       "[ RUN      ] A.One\n[       OK ] A.Other (1 ms)\n",
       {{"A.One", DisplayOutcome::kEnded, {"A.Other"}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, DisplayOutcome> outcomes = ReadDisplayOutcomes(c.out);
    EXPECT_EQ(outcomes.size(), c.expected.size());
    for (const ExpectedOutcome& e : c.expected) {
      SCOPED_TRACE(e.test);
      const auto found = outcomes.find(e.test);
      ASSERT_NE(found, outcomes.end());
      EXPECT_EQ(found->second.kind, e.kind);
      for (const std::string& text : e.inOutput)
        EXPECT_NE(found->second.output.find(text), std::string::npos) << text;
      for (const std::string& text : e.notInOutput)
        EXPECT_EQ(found->second.output.find(text), std::string::npos) << text;
    }
  }
}

// Run only by the test below (DISABLED_, so no plain run has them): each
// passes in a child of its own, but run after the first in one child the
// second makes the child end with status 3 once both passed, as a leak
// found at exit would.
bool gFirstTogetherRan = false;

TEST(DISABLED_VirtualDisplayTogether, First) {
  VEX_ON_VIRTUAL_DISPLAY();
  gFirstTogetherRan = true;
}

TEST(DISABLED_VirtualDisplayTogether, Second) {
  VEX_ON_VIRTUAL_DISPLAY();
  if (gFirstTogetherRan) std::atexit([] { std::_Exit(3); });
}

TEST(VirtualDisplayRuns, AChildThatFailsAtItsExitAfterItsTestsPassedFailsTheFirstWithItsOutput) {
  int status = -1;
  const std::string out =
      RunShell("/proc/" + std::to_string(getpid()) +
                   "/exe --gtest_also_run_disabled_tests "
                   "--gtest_filter='DISABLED_VirtualDisplayTogether.*'",
               &status);
  if (out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << out;
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("[  FAILED  ] DISABLED_VirtualDisplayTogether.First ("), std::string::npos)
      << out;
  const size_t report = out.find("ended with status 3 after every test of its run");
  ASSERT_NE(report, std::string::npos) << out;
  // The report holds the shared child's output: both tests passed in it.
  EXPECT_NE(out.find("[       OK ] DISABLED_VirtualDisplayTogether.Second", report),
            std::string::npos)
      << out;
  // Alone, the second passes.
  EXPECT_NE(out.find("\n[       OK ] DISABLED_VirtualDisplayTogether.Second ("), std::string::npos)
      << out;
}

}  // namespace
