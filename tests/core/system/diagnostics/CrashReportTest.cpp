/*
 * Checks how the static name stack of StackTracer becomes a crash report, both in crash.log and in
 * the message box, and pins the constant answers of SimpleProfiler. The fixture moves the process
 * into a temporary folder and swaps the message sink, so a report lands beside the test and its
 * box is recorded instead of shown. Names go in through Push, ErrorMessageBox builds the text, and
 * the tests compare file and box with it. Folder, sink and stack are process-wide, which is why
 * TearDown puts them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/MessageSink.h"
#include "core/system/diagnostics/LogBuffer.h"
#include "core/system/diagnostics/SimpleProfiler.h"
#include "core/system/diagnostics/StackTracer.h"
#include "tests/support/TempFolder.h"

namespace {

// Each test starts with an empty name stack, in a folder of its own (the
// report goes to the working directory), with the boxes recorded.
class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stack is static and outlives a test, so names pushed by an earlier one would otherwise
    // turn up in this one's report.
    StackTracer::Count = 0;
    for (const char*& name : StackTracer::NameStack) name = nullptr;
    ASSERT_TRUE(getcwd(previousFolder, sizeof previousFolder));
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    previousSink = SetMessageSink(&sink);
  }
  void TearDown() override {
    SetMessageSink(previousSink);
    ASSERT_EQ(chdir(previousFolder), 0);
    StackTracer::Count = 0;
  }
  std::string CrashLog() const { return TempFolder::Read(folder / "crash.log"); }

  TempFolder folder;
  char previousFolder[4096];
  RecordingMessageSink sink;
  MessageSink* previousSink = nullptr;
};

TEST_F(CrashReportTest, AnEmptyStackWritesTheHeadingAndThreeLineEnds) {
  StackTracer::ErrorMessageBox();
  EXPECT_EQ(CrashLog(), "SHIT HIT THE FAN\n\n\n");
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "");
  EXPECT_EQ(sink.shown[0].caption, "SHIT HIT THE FAN");
  EXPECT_EQ(sink.shown[0].flags, unsigned(kMsgOk));
}

TEST_F(CrashReportTest, NamesComeNewestFirstAndAreWrittenAsTheyAre) {
  // The old text is longer than the new report, so a write that did not truncate the file would
  // leave its tail behind.
  folder.Write("crash.log", "an older report that is much longer than the new one\n");
  StackTracer::Push("A");
  // If the name were used as a format string, %s and %n would read arguments that were never
  // passed.
  StackTracer::Push("100% B %s%n");
  StackTracer::ErrorMessageBox();
  EXPECT_EQ(CrashLog(), "SHIT HIT THE FAN\n\n100% B %s%n: A: \n");
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "100% B %s%n: A: ");
}

TEST_F(CrashReportTest, The129thNameIsIgnored) {
  for (int i = 0; i < 128; ++i) StackTracer::Push("n");
  EXPECT_EQ(StackTracer::Count, 128);
  StackTracer::Push("ignored");
  EXPECT_EQ(StackTracer::Count, 128);
  EXPECT_STREQ(StackTracer::NameStack[127], "n");
}

TEST_F(CrashReportTest, TheReportKeepsTheNewestNamesThatFitItsBuffer) {
  // NameStack holds plain char pointers, so the texts are static to outlive the test.
  static const std::string oldest(1000, 'o');
  static const std::string middle(3000, 'm');
  static const std::string newest(1000, 'n');
  StackTracer::Push(oldest.c_str());
  StackTracer::Push(middle.c_str());
  StackTracer::Push(newest.c_str());
  StackTracer::ErrorMessageBox();
  // 1002 + 3002 characters fit 4095; the oldest would not.
  EXPECT_EQ(sink.shown.at(0).text, newest + ": " + middle + ": ");
  EXPECT_EQ(CrashLog(), "SHIT HIT THE FAN\n\n" + newest + ": " + middle + ": \n");
}

TEST_F(CrashReportTest, AReportThatCannotBeWrittenIsStillShown) {
  folder.MakeFolders("crash.log");  // a folder where the file should go
  StackTracer::Push("Tick");
  StackTracer::ErrorMessageBox();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Tick: ");
}

// Nothing reads the pipe in the report's place: writing the report must not
// wait for a reader. The box is still shown.
TEST_F(CrashReportTest, APipeInTheReportsPlaceDoesNotHoldTheReport) {
  ASSERT_EQ(mkfifo((folder / "crash.log").c_str(), 0600), 0);
  StackTracer::Push("Tick");
  // The threadsafe style starts the test binary again for the child, which therefore runs SetUp
  // and makes its own folder and pipe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink is filled in the child's memory, so the exit code carries the verdict: 0 for the
  // right box, 3 for a wrong one. A death by SIGALRM fails the check too.
  EXPECT_EXIT(
      {
        alarm(20);  // a report that waits for a reader would never end otherwise
        StackTracer::ErrorMessageBox();
        std::_Exit(sink.shown.size() == 1 && sink.shown[0].text == "Tick: " ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SimpleProfiler, EveryQueryAnswersItsFixedValueWhateverItsArgument) {
  SimpleProfiler profiler(true, 3);
  profiler.SetState(5);
  profiler.AdvanceFrame();
  profiler.ViewUpdate();
  // -1 and 1000 lie outside the 100 states reported, and must still be answered.
  for (const int state : {-1, 0, 7, 1000}) {
    EXPECT_EQ(profiler.GetState(), 0);
    EXPECT_EQ(profiler.GiveNumberOfFrames(), 0);
    EXPECT_EQ(profiler.GiveNumberOfStates(), 100);
    EXPECT_STREQ(profiler.GetStateName(state), "");
    EXPECT_EQ(profiler.GiveAvgTimeForState(state), 1.0);
    EXPECT_EQ(profiler.GiveLastFramesTimeForState(state), 1.0);
    EXPECT_EQ(profiler.GiveMaxTimeForState(state), 1.0);
    EXPECT_EQ(profiler.GiveLastFramesAverageForState(state), 0.0);
  }
  EXPECT_EQ(profiler.GiveSummarizedAverageOfLastFrames(), 1.0);
  EXPECT_EQ(profiler.GiveSummarizedTimeOfLastFrames(), 1.0);
  EXPECT_EQ(profiler.GiveTimeSinceViewUpdate(), 1.0);
  EXPECT_STREQ(GProfiler.GetTextInfo().AsChar(), "");
  GLog.Print("%d %s", 1, "nothing is written");
}

}  // namespace
