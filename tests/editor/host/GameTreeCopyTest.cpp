// A test's own copy of the build's Data (HostProcess.h's OwnData, through
// tests/support/CopyFolder.h), made while other tests write files of their
// own in it and remove them again: with `cp -r` the copy failed now and
// then (a saved game gone between the folder's listing and its copy), and
// so did the host test that asked for it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/editor/host/HostProcess.h"
#include "tests/support/CopyFolder.h"
#include "tests/support/TempFolder.h"

namespace {

using hostprocess::ReadWhole;

TEST(GameTreeCopy, ACopyMadeWhileFilesComeAndGoHasEveryFileThatStays) {
  TempFolder scratch;
  const std::string data = scratch.Path() + "/Data";
  ASSERT_TRUE(std::filesystem::create_directories(data + "/maps"));
  ASSERT_TRUE(std::filesystem::create_directories(data + "/items"));
  std::ofstream(data + "/maps/level.mpk") << "level";
  std::ofstream(data + "/items/crate.dat") << "crate";

  // Beside the copies: a saved game written and removed, and an item
  // package in a folder of its own, over and over.
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int n = 0; writing; ++n) {
      const std::string save = data + "/scratch" + std::to_string(n % 7) + ".sav";
      std::ofstream(save) << "saved " << n;
      const std::string folder = data + "/items/rest" + std::to_string(n % 5);
      std::filesystem::create_directory(folder);
      std::ofstream(folder + "/pieces.dat") << "pieces";
      std::filesystem::remove(save);
      std::filesystem::remove_all(folder);
    }
  });
  int failed = 0;
  for (int copy = 0; copy < 300; ++copy) {
    const std::string to = scratch.Path() + "/copy" + std::to_string(copy);
    if (!testsupport::CopyFolder(data, to)) {
      ++failed;
      continue;
    }
    EXPECT_EQ(ReadWhole(to + "/maps/level.mpk"), "level") << to;
    EXPECT_EQ(ReadWhole(to + "/items/crate.dat"), "crate") << to;
    std::filesystem::remove_all(to);
  }
  writing = false;
  writer.join();
  EXPECT_EQ(failed, 0);
}

// What cannot be copied for another reason still fails the copy: a source
// that is not there, a target that is.
TEST(GameTreeCopy, AMissingSourceOrATakenTargetFailsTheCopy) {
  TempFolder scratch;
  const std::string data = scratch.Path() + "/Data";
  EXPECT_FALSE(testsupport::CopyFolder(data, scratch.Path() + "/copy"));
  ASSERT_TRUE(std::filesystem::create_directories(data));
  ASSERT_TRUE(std::filesystem::create_directories(scratch.Path() + "/taken"));
  EXPECT_FALSE(testsupport::CopyFolder(data, scratch.Path() + "/taken"));
  EXPECT_TRUE(testsupport::CopyFolder(data, scratch.Path() + "/copy"));
}

}  // namespace
