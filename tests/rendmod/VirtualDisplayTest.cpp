// The display tests' child runs: a suite's tests share one child, and each
// test takes its own outcome and its own part of the child's output.

#include <gtest/gtest.h>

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

}  // namespace
