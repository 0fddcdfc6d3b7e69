/*
 * Checks the engine's table of sound files, which keeps one record per file name with its sound
 * data, its count of users and its playing limits. Prepare loads a file if needed and adds a user,
 * PreloadFile loads it without one, and SetSoundProperties can make the record before any load. A
 * record outlives its data: unloading or a failed load leaves it empty but still found. The
 * fixture's clock is advanced by hand, so the tests decide which unused file is oldest.
 */
#include <unistd.h>

#include "tests/audio/AudioTestSupport.h"

// This program's suite name (the fixture is shared with other programs).
using LoadedFiles = AudioTest;

TEST_F(LoadedFiles, SecondRequestOfALoadedFileOnlyRaisesItsUsers) {
  const std::string path = Tone("shot");
  MilesLoadedFile* first = Access::Prepare(*engine, path.c_str());
  ASSERT_NE(first, nullptr);
  unlink(path.c_str());  // a second decode would fail now
  MilesLoadedFile* second = Access::Prepare(*engine, path.c_str());
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->users, 2);
  EXPECT_EQ(library.fileReads, 1);
  EXPECT_EQ(Access::FilesInMemory(*engine), 1);
  EXPECT_EQ(first->info.rate, 44100);
  EXPECT_EQ(first->info.samples, 44100);
  // A 44-byte WAV header and 44100 samples of two bytes each: 88244.
  EXPECT_EQ(first->fileSize, int32_t(44 + 2 * 44100));
}

TEST_F(LoadedFiles, NamesWithCapitalsAndBackslashesFindTheSameRecord) {
  folder.MakeFolders("sub");
  Tone("sub/boom");
  std::string shouting = folder.Path() + "\\SUB\\Boom.WAV";
  MilesLoadedFile* plain = Access::Prepare(*engine, (folder / "sub/boom.wav").c_str());
  ASSERT_NE(plain, nullptr);
  // The same pointer and a count of 1 show that the second spelling made no record of its own.
  EXPECT_EQ(Access::Prepare(*engine, shouting.c_str()), plain);
  EXPECT_EQ(Access::FileCount(*engine), 1);
}

TEST_F(LoadedFiles, DefaultPropertiesApplyOnlyToLaterRecords) {
  const std::string early = Tone("early"), late = Tone("late");
  MilesLoadedFile* before = Access::Prepare(*engine, early.c_str());
  // The name "default" sets what new records start with: the early file keeps 100 and 0, the late
  // one gets 2 and 500.
  engine->SetSoundProperties("default", 2, 500);
  MilesLoadedFile* after = Access::Prepare(*engine, late.c_str());
  EXPECT_EQ(before->voiceLimit, 100);
  EXPECT_EQ(before->restartInterval, 0u);
  EXPECT_EQ(after->voiceLimit, 2);
  EXPECT_EQ(after->restartInterval, 500u);
}

TEST_F(LoadedFiles, PropertiesOfAFileNeverPlayedWaitInAnEmptyRecord) {
  const std::string path = Tone("door");
  engine->SetSoundProperties(String(path.c_str()), 3, 250);
  MilesLoadedFile* record = Access::File(*engine, path.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->InMemory());
  // Loading fills the waiting record in place, so its limits of 3 and 250 survive.
  EXPECT_EQ(Access::Prepare(*engine, path.c_str()), record);
  EXPECT_TRUE(record->InMemory());
  EXPECT_EQ(record->voiceLimit, 3);
  EXPECT_EQ(record->restartInterval, 250u);
}

TEST_F(LoadedFiles, PreloadKeepsAFileInMemoryWithoutHoldingIt) {
  const std::string path = Tone("step");
  engine->PreloadFile(path.c_str());
  MilesLoadedFile* record = Access::File(*engine, path.c_str());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->InMemory());
  EXPECT_EQ(record->users, 0);

  // A failed preload still makes a record, but an empty one, so the count in memory stays 1.
  engine->PreloadFile((folder / "missing.wav").c_str());
  EXPECT_EQ(Access::FilesInMemory(*engine), 1);
  EXPECT_FALSE(Access::File(*engine, (folder / "missing.wav").c_str())->InMemory());
}

TEST_F(LoadedFiles, LoadFilesOffMemoryDropsOnlyFilesNobodyHolds) {
  const std::string held = Tone("held"), loose = Tone("loose");
  // Prepare leaves a user on this file and PreloadFile leaves none on the other; that alone
  // decides which one is dropped.
  Access::Prepare(*engine, held.c_str());
  engine->PreloadFile(loose.c_str());
  engine->LoadFilesOffMemory();
  EXPECT_EQ(Access::FilesInMemory(*engine), 1);
  EXPECT_TRUE(Access::File(*engine, held.c_str())->InMemory());
  EXPECT_FALSE(Access::File(*engine, loose.c_str())->InMemory());
  // An empty record loads again on the next request.
  EXPECT_NE(Access::Prepare(*engine, loose.c_str()), nullptr);
  EXPECT_EQ(Access::FilesInMemory(*engine), 2);
}

// Short files past the limit of 128 in memory: with every one held nothing
// can go; with loose ones the one unused the longest makes room, so at most
// 129 stay.
class EvictionTest : public AudioTest {
 protected:
  std::vector<std::string> MakeFiles(int n) {
    ToneSpec shortTone;
    shortTone.frames = 64;
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(Tone("f" + std::to_string(i), shortTone));
    return paths;
  }
};

TEST_F(EvictionTest, FilesInUseAreNeverEvicted) {
  const auto paths = MakeFiles(130);
  for (const std::string& path : paths) {
    ASSERT_NE(Access::Prepare(*engine, path.c_str()), nullptr);
    clock.Advance(1);
  }
  EXPECT_EQ(Access::FilesInMemory(*engine), 130);
}

TEST_F(EvictionTest, TheFileUnusedLongestGoesFirst) {
  const auto paths = MakeFiles(130);
  // The 129th load finds 128 in memory, not yet past the limit, so nothing is dropped. The clock
  // moves after each load, which makes file 0 the oldest.
  for (int i = 0; i < 129; ++i) {
    engine->PreloadFile(paths[size_t(i)].c_str());
    clock.Advance(1);
  }
  EXPECT_EQ(Access::FilesInMemory(*engine), 129);
  // The first file was used again, so the second is now the oldest.
  Access::File(*engine, paths[0].c_str())->lastUsedTick = clock.Now();
  clock.Advance(1);
  // This load finds 129 in memory and drops one: file 1, since file 0 now has a newer tick.
  engine->PreloadFile(paths[129].c_str());
  EXPECT_EQ(Access::FilesInMemory(*engine), 129);
  EXPECT_FALSE(Access::File(*engine, paths[1].c_str())->InMemory());
  EXPECT_TRUE(Access::File(*engine, paths[0].c_str())->InMemory());
  EXPECT_TRUE(Access::File(*engine, paths[129].c_str())->InMemory());
}

// The index of the file table once had 16 bits: the 65,537th name found the
// first name's record.
TEST_F(LoadedFiles, TheFileTableHoldsMoreThan65536Names) {
  // The bound is inclusive, making 65,537 names; cut to 16 bits, index 65536 would become 0, the
  // place of n0.
  for (int i = 0; i <= 65536; ++i)
    engine->SetSoundProperties(String::Sprintf("n%d", i), i % 1000 + 1, 0);
  const MilesLoadedFile* last = Access::File(*engine, "n65536");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->name, String("n65536"));
  // 65536 % 1000 + 1 is 537 and n0 was given 1, so one shared record could not pass both checks.
  EXPECT_EQ(last->voiceLimit, 65536 % 1000 + 1);
  EXPECT_EQ(Access::File(*engine, "n0")->voiceLimit, 1);
}

TEST_F(LoadedFiles, UnreadableFilesLeaveAnEmptyRecordAndNoSound) {
  folder.Write("noise.wav", "RIFF, but nothing after it");
  ToneSpec quad;
  quad.channels = 4;
  const std::string wide = Tone("quad", quad);
  // Three ways to fail: broken contents, four channels and no file. Each must still leave a
  // record, which the InMemory check below dereferences.
  for (const std::string& path : {folder / "noise.wav", wide, folder / "absent.wav"}) {
    EXPECT_EQ(engine->Sound2D_Create(path.c_str(), 0), -1) << path;
    EXPECT_FALSE(Access::File(*engine, path.c_str())->InMemory()) << path;
  }
  EXPECT_EQ(Access::FilesInMemory(*engine), 0);
}
