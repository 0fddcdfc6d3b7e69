#include <gtest/gtest.h>

#include "audio/files/MilesFileCallbacks.h"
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
  for (const Case c : {Case{2, 1, 5}, Case{-1, 2, 9}, Case{4, 7, 4}, Case{-20, 0, 0}}) {
    EXPECT_EQ(io.seek(handle, c.offset, c.type), c.result) << c.offset << " " << c.type;
  }
  EXPECT_EQ(io.read(handle, bytes, 4), 4u);  // the failed seek rewound
  EXPECT_EQ(std::string(bytes, 4), "0123");
  EXPECT_EQ(io.read(handle, bytes, 0), 0u);
  io.close(handle);
}
