/*
 * Drives the four callbacks that MilesFileCallbacks returns against a small real file. The first
 * test runs them in sequence on one handle, so each result depends on the position the call before
 * it left. The second runs each through ProbeAudioFileLock, to show that none returns while the
 * audio file lock is held.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio/files/MilesFileCallbacks.h"
#include "tests/support/AudioFileLockProbe.h"
#include "tests/support/TempFolder.h"

TEST(MilesFileCallbacks, ReadSeekAndCloseThroughTheAudioFileManager) {
  TempFolder folder;
  const std::string path = folder.Write("data.bin", "0123456789");
  const SoundFileCallbacks io = MilesFileCallbacks();
  void* handle = nullptr;
  EXPECT_EQ(io.open((folder / "missing.bin").c_str(), &handle), 0u);
  ASSERT_EQ(io.open(path.c_str(), &handle), 1u);
  char bytes[4] = {};
  EXPECT_EQ(io.read(handle, bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "012");
  struct Case {
    int32_t offset, type, result;
  };
  // The read left the position at 3, so type 1 gives 3 + 2 = 5. Type 2 counts from the end, 10 - 1
  // = 9; type 7 acts like 0, from the start.
  for (const Case c : {Case{2, 1, 5}, Case{-1, 2, 9}, Case{4, 7, 4}, Case{-20, 0, 0}}) {
    EXPECT_EQ(io.seek(handle, c.offset, c.type), c.result) << c.offset << " " << c.type;
  }
  EXPECT_EQ(io.read(handle, bytes, 4), 4u);  // the failed seek rewound
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(io.read(handle, bytes, 0), 0u);
  io.close(handle);
}

TEST(MilesFileCallbacks, EachCallbackWaitsForTheAudioFileLock) {
  TempFolder folder;
  const std::string path = folder.Write("data.bin", "0123456789");
  const SoundFileCallbacks io = MilesFileCallbacks();
  void* opened = nullptr;
  void* handle = nullptr;
  ASSERT_EQ(io.open(path.c_str(), &handle), 1u);
  uint32_t openResult = 0, readResult = 0;
  int32_t seekResult = -1;
  char bytes[4] = {};
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"open", [&] { openResult = io.open(path.c_str(), &opened); }},
      {"seek", [&] { seekResult = io.seek(handle, 6, 0); }},
      {"read", [&] { readResult = io.read(handle, bytes, 4); }},
      {"close", [&] { io.close(handle); }},
  };
  // Order matters: seek moves to 6, read then takes "6789", and close comes last because it ends
  // the handle.
  for (const auto& c : cases) {
    const AudioFileLockProbe probe = ProbeAudioFileLock(c.call);
    EXPECT_FALSE(probe.returnedUnderLock) << c.name;
    EXPECT_TRUE(probe.returned) << c.name;
  }
  EXPECT_EQ(openResult, 1u);
  EXPECT_EQ(seekResult, 6);
  EXPECT_EQ(readResult, 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  ASSERT_NE(opened, nullptr);
  io.close(opened);
}
