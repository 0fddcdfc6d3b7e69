#pragma once
// The bytes a writer puts into a file, written once into a disk file and
// once into a growable memory file: the writer must succeed into both and
// write the same bytes. Record writers are handed either form (saves and
// demos go through memory, tools and the FS library write to disk), so a
// writer that reads Write's answer one form's way fails here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "tests/support/TempFolder.h"

// write(GFile*) -> bool; it must write the same bytes when called twice.
template <class Write>
std::vector<unsigned char> WrittenToBothForms(Write write) {
  TempFolder folder;
  const std::string path = folder / "written";
  GFile disk;
  EXPECT_TRUE(disk.Open(path.c_str(), "wb"));
  EXPECT_TRUE(write(&disk)) << "into a disk file";
  EXPECT_TRUE(disk.Close());

  GMemFile memory;
  EXPECT_TRUE(memory.OpenGrowable("written", "", nullptr));
  EXPECT_TRUE(write(static_cast<GFile*>(&memory))) << "into a memory file";
  std::vector<unsigned char> bytes(memory.GetPtr(), memory.GetPtr() + memory.GetSize());
  const std::string onDisk = TempFolder::Read(path);
  EXPECT_EQ(std::vector<unsigned char>(onDisk.begin(), onDisk.end()), bytes)
      << "the disk file holds what the memory file holds";
  return bytes;
}
