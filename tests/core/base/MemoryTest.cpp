/*
 * Checks the aligned allocator, the fatal exit with its hook, and the message sink. The exits run
 * in death-test children, so neither the exit nor a hook set there reaches the test program. The
 * hook and the sink are process-wide settings whose setters return the previous value, and a test
 * that changes one here puts it back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/base/FatalExit.h"
#include "core/base/Memory.h"
#include "core/base/MessageSink.h"

namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

TEST(AlignedAllocator, BlocksStayAlignedThroughGrowth) {
  void* block = m_malloc_a16(3);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Aligned16(block));
  std::memset(block, 0xAB, 3);
  // The block may move at each step, so the returned pointer replaces the old one. Byte 2 is the
  // last of the original three and must survive every move.
  for (unsigned size : {17u, 100u, 4096u, 1u << 20}) {
    block = m_realloc_a16(block, size);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Aligned16(block)) << size;
    EXPECT_EQ(static_cast<unsigned char*>(block)[2], 0xAB) << "contents kept up to the old size";
  }
  m_free_a16(block);
}

TEST(AlignedAllocator, NullBlockReallocatesAndFreesQuietly) {
  void* block = m_realloc_a16(nullptr, 32);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Aligned16(block));
  m_free_a16(block);
  m_free_a16(nullptr);
}

TEST(AlignedAllocator, CallocIsZeroed) {
  auto* block = static_cast<unsigned char*>(m_calloc(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
  m_free(block);
}

// A code of 0 would look like success to whoever started the program, so it becomes 1.
TEST(FatalExitDeathTest, ExitsNonZeroEvenForZeroCode) {
  EXPECT_EXIT(FatalExit(0, "boom"), testing::ExitedWithCode(1), "boom");
}

int gHookCode = 0;
void RecordingHook(int code, const char*) { gHookCode = code; }

// The hook leaves with 40 plus the code it was given, so status 42 shows both that it received 2
// and that it ran before FatalExit's own exit.
TEST(FatalExitDeathTest, HookSeesTheCodeBeforeTheExit) {
  EXPECT_EXIT(
      {
        SetFatalExitHook([](int code, const char*) { std::_Exit(40 + code); });
        FatalExit(2);
      },
      testing::ExitedWithCode(42), "");
  EXPECT_EQ(SetFatalExitHook(RecordingHook), nullptr);
  EXPECT_EQ(SetFatalExitHook(nullptr), &RecordingHook);
}

TEST(MessageSinkTest, RecordingSinkKeepsBoxesAndAnswers) {
  RecordingMessageSink sink;
  sink.answer = kAnswerNo;
  MessageSink* previous = SetMessageSink(&sink);
  EXPECT_EQ(ShowMessageBox("Not Enough Memory", "Error!!!", kMsgYesNo), kAnswerNo);
  // The sink is a local object, so the previous one goes back before the assertions, which may
  // leave the test early.
  SetMessageSink(previous);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Not Enough Memory");
  EXPECT_EQ(sink.shown[0].caption, "Error!!!");
  EXPECT_EQ(sink.shown[0].flags, unsigned(kMsgYesNo));
}

}  // namespace
