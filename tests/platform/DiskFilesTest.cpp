#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/ChangeJournal.h"
#include "platform/files/DiskFiles.h"
#include "platform/files/FileView.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(DiskResolve, ExactPathComesBackAsItIs) {
  TempFolder dir;
  const std::string file = dir.Write("maps/e1.mpk", "x");
  std::string out;
  ASSERT_TRUE(disk::Resolve(file, out));
  EXPECT_EQ(out, file);
}

TEST(DiskResolve, EveryComponentMatchesIgnoringCase) {
  TempFolder dir;
  const std::string file = dir.Write("Data/Maps/E1.MPK", "x");
  std::string out;
  ASSERT_TRUE(disk::Resolve(dir / "data/maps/e1.mpk", out));
  EXPECT_EQ(out, file);
  ASSERT_TRUE(disk::Resolve(dir / "DATA/maps/", out));
  EXPECT_EQ(out, dir / "Data/Maps");
  EXPECT_FALSE(disk::Resolve(dir / "data/maps/e2.mpk", out));
  EXPECT_FALSE(disk::Resolve(dir / "nothing/maps/e1.mpk", out));
  EXPECT_FALSE(disk::Resolve("", out));
}

TEST(DiskResolve, AFileMadeRightAfterAFailedLookupIsFound) {
  TempFolder dir;
  dir.Write("Sounds/a.wav", "a");
  std::string out;
  EXPECT_FALSE(disk::Resolve(dir / "sounds/b.wav", out));
  const std::string made = dir.Write("Sounds/B.WAV", "b");
  ASSERT_TRUE(disk::Resolve(dir / "sounds/b.wav", out));
  EXPECT_EQ(out, made);
}

TEST(DiskResolve, AFolderKnownMissingIsFoundOnceItIsMade) {
  TempFolder dir;
  dir.MakeFolders("data");
  // Listings are trusted only once the folder has been still for a moment
  // (file-system clocks tick coarsely); let the trusted path run.
  usleep(150 * 1000);
  std::string out;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(disk::Resolve(dir / "data/levels/one/map.mpk", out));
  FILE* missing = disk::Open((dir / "data/levels/one/map.mpk").c_str(), "rb");
  EXPECT_EQ(missing, nullptr);
  const std::string made = dir.Write("data/Levels/One/Map.MPK", "m");
  ASSERT_TRUE(disk::Resolve(dir / "data/levels/one/map.mpk", out));
  EXPECT_EQ(out, made);
  usleep(150 * 1000);
  EXPECT_TRUE(disk::Resolve(dir / "data/levels/one/map.mpk", out));
  EXPECT_FALSE(disk::Resolve(dir / "data/levels/two/map.mpk", out));
  EXPECT_FALSE(disk::Resolve(dir / "data/levels/two/map.mpk", out));
  dir.Write("data/levels/two/map.mpk", "2");
  EXPECT_TRUE(disk::Resolve(dir / "data/levels/two/map.mpk", out));
}

TEST(DiskResolve, AMissingFolderIsFoundOnceAFolderOnItsPathIsReplaced) {
  TempFolder dir;
  dir.MakeFolders("game/data");
  usleep(150 * 1000);
  std::string out;
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(disk::Resolve(dir / "game/data/maps/e1.mpk", out));
  // Nothing is added to the folder that showed "maps" missing: the path
  // itself comes to mean another folder.
  ASSERT_EQ(std::rename((dir / "game").c_str(), (dir / "old").c_str()), 0);
  const std::string made = dir.Write("game/data/maps/e1.mpk", "m");
  ASSERT_TRUE(disk::Resolve(dir / "game/data/maps/e1.mpk", out));
  EXPECT_EQ(out, made);
}

TEST(DiskResolve, ARelativeMissingFolderIsLookedUpAgainInAnotherWorkingDirectory) {
  TempFolder dir;
  dir.MakeFolders("first");
  dir.Write("second/data/maps/e1.mpk", "m");
  usleep(150 * 1000);
  std::string out;
  {
    ScopedDirectory inside(dir / "first");
    ASSERT_TRUE(inside.entered);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(disk::Resolve("data/maps/e1.mpk", out));
  }
  ScopedDirectory inside(dir / "second");
  ASSERT_TRUE(inside.entered);
  EXPECT_TRUE(disk::Resolve("data/maps/e1.mpk", out));
}

TEST(DiskResolve, AForkedChildTakesNoChangeFromItsParentsJournal) {
  TempFolder dir;
  dir.MakeFolders("data");
  usleep(150 * 1000);
  std::string out;
  // Both processes hold the proof that "maps" is missing.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(disk::Resolve(dir / "data/maps/e1.mpk", out));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    const bool woken = read(go[0], &byte, 1) == 1;
    std::string found;
    _exit(woken && disk::Resolve(dir / "data/maps/e1.mpk", found) ? 0 : 1);
  }
  close(go[0]);
  // Spelt otherwise, so that only the cached look-up can find it.
  const std::string made = dir.Write("data/Maps/e1.mpk", "m");
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not see the file";
  // The child looked after the change was made: the parent must still see it.
  ASSERT_TRUE(disk::Resolve(dir / "data/maps/e1.mpk", out));
  EXPECT_EQ(out, made);
}

TEST(DiskResolve, AnExactNameWinsOverOtherSpellings) {
  TempFolder dir;
  dir.Write("cfg/A.ini", "upper");
  const std::string lower = dir.Write("cfg/a.ini", "lower");
  std::string out;
  EXPECT_TRUE(disk::Resolve(dir / "CFG/a.ini", out));
  EXPECT_EQ(out, lower);
}

TEST(DiskResolve, ARenamedFileIsFoundUnderItsNewName) {
  TempFolder dir;
  const std::string first = dir.Write("Fonts/Main.TTF", "f");
  std::string out;
  ASSERT_TRUE(disk::Resolve(dir / "fonts/main.ttf", out));
  const std::string second = dir / "Fonts/MAIN.ttf";
  ASSERT_EQ(std::rename(first.c_str(), second.c_str()), 0);
  ASSERT_TRUE(disk::Resolve(dir / "fonts/main.ttf", out));
  EXPECT_EQ(out, second);
}

// A folder found in another case is remembered, and each change on its way
// that could make the same path mean another folder is seen.
TEST(DiskResolve, AFolderFoundInAnotherCaseFollowsEveryChangeOnItsWay) {
  struct Case {
    const char* what;
    void (*change)(const TempFolder& dir);
    const char* expected;  // where "data/maps/e1.mpk" is then, under dir
  };
  const Case cases[] = {
      {"an exact spelling of a folder above appears",
       [](const TempFolder& dir) { dir.Write("data/MAPS/e1.mpk", "2"); }, "data/MAPS/e1.mpk"},
      {"the folder itself is renamed",
       [](const TempFolder& dir) {
         ASSERT_EQ(std::rename((dir / "Data/Maps").c_str(), (dir / "Data/Old").c_str()), 0);
         dir.Write("Data/MAPS/e1.mpk", "2");
       },
       "Data/MAPS/e1.mpk"},
      {"a folder above is renamed",
       [](const TempFolder& dir) {
         ASSERT_EQ(std::rename((dir / "Data").c_str(), (dir / "Gone").c_str()), 0);
         dir.Write("DATA/maps/e1.mpk", "2");
       },
       "DATA/maps/e1.mpk"},
      {"the folder is removed",
       [](const TempFolder& dir) { std::filesystem::remove_all(dir / "Data/Maps"); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string first = dir.Write("Data/Maps/e1.mpk", "1");
    usleep(150 * 1000);  // the listings are trusted (see above)
    std::string out;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(disk::Resolve(dir / "data/maps/e1.mpk", out));
      EXPECT_EQ(out, first);
    }
    c.change(dir);
    if (c.expected) {
      ASSERT_TRUE(disk::Resolve(dir / "data/maps/e1.mpk", out));
      EXPECT_EQ(out, dir / c.expected);
    } else {
      EXPECT_FALSE(disk::Resolve(dir / "data/maps/e1.mpk", out));
    }
  }
}

TEST(DiskResolve, ARelativeFolderFoundInAnotherCaseIsLookedUpAgainInAnotherWorkingDirectory) {
  TempFolder dir;
  const std::string first = dir.Write("first/Data/Maps/e1.mpk", "1");
  const std::string second = dir.Write("second/DATA/MAPS/e1.mpk", "2");
  usleep(150 * 1000);
  std::string out;
  {
    ScopedDirectory inside(dir / "first");
    ASSERT_TRUE(inside.entered);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(disk::Resolve("data/maps/e1.mpk", out));
      EXPECT_EQ(out, "Data/Maps/e1.mpk");
    }
  }
  ScopedDirectory inside(dir / "second");
  ASSERT_TRUE(inside.entered);
  ASSERT_TRUE(disk::Resolve("data/maps/e1.mpk", out));
  EXPECT_EQ(out, "DATA/MAPS/e1.mpk");
}

// A sequence of operations sharing one read of the change journal still
// sees at once what the thread itself made and removed.
TEST(DiskResolve, OwnChangesInsideABatchAreSeenByItsNextLookUps) {
  TempFolder dir;
  dir.MakeFolders("data");
  usleep(150 * 1000);
  const std::string wanted = dir / "data/levels/one/map.mpk";
  std::string out;
  {
    disk::ChangeJournal::Batch batch;
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(disk::Resolve(wanted, out));
    ASSERT_TRUE(disk::MakeDirectories((dir / "data/Levels/One").c_str()));
    ASSERT_TRUE(disk::ReplaceFile((dir / "data/Levels/One/Map.MPK").c_str(), "m", 1, false));
    ASSERT_TRUE(disk::Resolve(wanted, out));
    EXPECT_EQ(out, dir / "data/Levels/One/Map.MPK");
    ASSERT_TRUE(disk::RemoveFile(wanted.c_str()));
    EXPECT_FALSE(disk::Resolve(wanted, out));
    ASSERT_TRUE(disk::RemoveDirectory((dir / "data/levels/one").c_str()));
    EXPECT_FALSE(disk::Resolve(wanted, out));
    // Made by another writer, without the file layer: seen once the batch
    // is over at the latest.
    dir.Write("data/Levels/ONE/map.mpk", "n");
  }
  ASSERT_TRUE(disk::Resolve(wanted, out));
  EXPECT_EQ(out, dir / "data/Levels/ONE/map.mpk");
}

// A folder this process fills file by file, each new file looked up
// (missing) before it is written, as a level's first load fills its
// collision cache: the folder is listed once, not again after every file
// (which made the load quadratic), every file made is found under any case,
// and a file another writer adds is still found.
TEST(DiskResolve, AFolderFilledFileByFileIsListedOnce) {
  TempFolder dir;
  dir.MakeFolders("Cache/Level");
  usleep(150 * 1000);  // the listing is trusted (see above)
  const std::string folder = dir / "cache/level";
  std::string out;
  EXPECT_FALSE(disk::Resolve(folder + "/first.bin", out));  // lists the folders on the way
  const uint64_t before = disk::ListingsRead();
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "mesh" + std::to_string(i);
    const std::string path = folder + "/" + name;
    ASSERT_FALSE(disk::Resolve(path + ".mopp", out)) << i;
    // The file layer's three ways of making an entry, in turn.
    switch (i % 3) {
      case 0:
        ASSERT_TRUE(disk::ReplaceFile((path + ".mopp").c_str(), "tree", 4)) << i;
        break;
      case 1: {
        FILE* file = disk::Open((path + ".mopp").c_str(), "wb");
        ASSERT_NE(file, nullptr) << i;
        std::fclose(file);
        break;
      }
      default:
        ASSERT_TRUE(disk::MakeDirectory((path + ".mopp").c_str())) << i;
    }
    ASSERT_TRUE(disk::Resolve(folder + "/MESH" + std::to_string(i) + ".MOPP", out)) << i;
    EXPECT_EQ(out, dir / ("Cache/Level/" + name + ".mopp")) << i;
  }
  EXPECT_LE(disk::ListingsRead() - before, 3u) << "one listing per folder, not one per file";

  // Another writer's file (made without the file layer) is found.
  const std::string other = dir / "Cache/Level/Other.BIN";
  const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(disk::Resolve(folder + "/other.bin", out));
  EXPECT_EQ(out, other);
}

TEST(DiskOpen, FindsFilesIgnoringCaseButNeverOpensAFolder) {
  TempFolder dir;
  dir.Write("Scripts/Main.lua", "print(1)");
  FILE* file = disk::Open((dir / "scripts/main.lua").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 8u);
  EXPECT_STREQ(text, "print(1)");
  std::fclose(file);
  EXPECT_EQ(disk::Open((dir / "scripts").c_str(), "rb"), nullptr);
  EXPECT_EQ(disk::OpenForReading((dir / "scripts").c_str(), nullptr), -1);
}

TEST(DiskOpen, FoldersWithoutReliableTimesAreReadAfresh) {
  // /proc/self/fd changes with every open file, its time does not.
  usleep(150 * 1000);
  for (int i = 0; i < 3; ++i) {
    FILE* extra = tmpfile();
    ASSERT_NE(extra, nullptr);
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(extra));
    uint64_t size = 1;
    const int fd = disk::OpenForReading(path.c_str(), &size);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(size, 0u);
    if (fd >= 0) close(fd);
    std::fclose(extra);
  }
}

TEST(DiskOpen, WritingGoesIntoTheFolderThatMatchesIgnoringCase) {
  TempFolder dir;
  dir.MakeFolders("Saves");
  FILE* file = disk::Open((dir / "saves/slot1.sav").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(TempFolder::Exists(dir / "Saves/slot1.sav"));
  EXPECT_FALSE(TempFolder::Exists(dir / "saves"));
}

TEST(DiskFolders, MakeDirectoriesCreatesTheWholeChain) {
  TempFolder dir;
  EXPECT_TRUE(disk::MakeDirectories((dir / "a/b/c/").c_str()));
  EXPECT_TRUE(disk::IsDirectory((dir / "a/b/c").c_str()));
  EXPECT_TRUE(disk::MakeDirectories((dir / "a/b").c_str()));
  EXPECT_FALSE(disk::IsRegularFile((dir / "a/b").c_str()));
}

// The names a folder holds, in byte order.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<disk::Entry> entries;
  disk::List(folder.c_str(), entries);
  std::vector<std::string> names;
  for (const disk::Entry& entry : entries)
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DiskTreeWriter, NamesItMadeAreFoundAgainIgnoringCase) {
  TempFolder dir;
  dir.Write("Old/Keep.txt", "old");
  disk::TreeWriter tree(dir.Path());
  EXPECT_TRUE(tree.MakeFolders("New/Sub"));
  EXPECT_TRUE(tree.MakeFolders("new/SUB/deeper/"));
  EXPECT_TRUE(tree.MakeFolders("./old//x"));
  EXPECT_TRUE(tree.WriteFile("new/sub/Data.bin", "12345", 5));
  EXPECT_TRUE(tree.WriteFile("NEW/Sub/data.BIN", "ab", 2));
  EXPECT_TRUE(tree.WriteFile("old/keep.txt", "new", 3));
  EXPECT_TRUE(tree.WriteFile("Empty.txt", nullptr, 0));
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Empty.txt", "New", "Old"}));
  EXPECT_EQ(NamesIn(dir / "New/Sub"), (std::vector<std::string>{"Data.bin", "deeper"}));
  EXPECT_EQ(TempFolder::Read(dir / "New/Sub/Data.bin"), "ab");
  EXPECT_EQ(NamesIn(dir / "Old"), (std::vector<std::string>{"Keep.txt", "x"}));
  EXPECT_EQ(TempFolder::Read(dir / "Old/Keep.txt"), "new");
  EXPECT_EQ(TempFolder::Read(dir / "Empty.txt"), "");
}

TEST(DiskTreeWriter, RefusesToLeaveTheRootOrWriteThroughAFile) {
  TempFolder dir;
  dir.Write("root/file", "bytes");
  dir.MakeFolders("root/folder");
  disk::TreeWriter tree(dir / "root");
  EXPECT_FALSE(tree.MakeFolders("a/../../escaped"));
  EXPECT_FALSE(tree.MakeFolders("file/sub"));
  EXPECT_FALSE(tree.WriteFile("../escaped.txt", "x", 1));
  EXPECT_FALSE(tree.WriteFile("file/inner.txt", "x", 1));
  EXPECT_FALSE(tree.WriteFile("missing/inner.txt", "x", 1)) << "folders are made first";
  EXPECT_FALSE(tree.WriteFile("Folder", "x", 1));
  EXPECT_FALSE(tree.WriteFile("folder/.", "x", 1));
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"root"}));
  EXPECT_EQ(NamesIn(dir / "root"), (std::vector<std::string>{"file", "folder"}));
  EXPECT_EQ(TempFolder::Read(dir / "root/file"), "bytes");
  EXPECT_TRUE(NamesIn(dir / "root/folder").empty());
}

// A name that appeared after the writer listed its folder is written over
// when it is a plain file and refused when it is anything else (a pipe would
// block the writer or feed a reader).
TEST(DiskTreeWriter, NamesThatAppearedSinceTheListingAreCheckedBeforeWriting) {
  TempFolder dir;
  dir.MakeFolders("root");
  disk::TreeWriter tree(dir / "root");
  ASSERT_TRUE(tree.WriteFile("first.txt", "1", 1));  // the folder is listed now
  dir.Write("root/late.txt", "old bytes");
  ASSERT_EQ(mkfifo((dir / "root/pipe").c_str(), 0666), 0);
  EXPECT_TRUE(tree.WriteFile("late.txt", "new", 3));
  EXPECT_EQ(TempFolder::Read(dir / "root/late.txt"), "new");
  EXPECT_FALSE(tree.WriteFile("pipe", "x", 1));
  EXPECT_EQ(TempFolder::Read(dir / "root/first.txt"), "1");
}

TEST(DiskFolders, DirectoryTestsKeepTheWorkingDirectory) {
  TempFolder dir;
  dir.MakeFolders("Levels/One");
  char before[4096], after[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  EXPECT_TRUE(disk::IsDirectory((dir / "levels/one").c_str()));
  EXPECT_FALSE(disk::IsDirectory((dir / "levels/two").c_str()));
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(DiskList, ListsEveryEntrySortedIgnoringCase) {
  TempFolder dir;
  dir.Write("b.txt", "");
  dir.Write("A.txt", "");
  dir.MakeFolders("C");
  std::vector<disk::Entry> entries;
  ASSERT_TRUE(disk::List(dir.Path().c_str(), entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_EQ(entries[2].name, "A.txt");
  EXPECT_EQ(entries[3].name, "b.txt");
  EXPECT_EQ(entries[4].name, "C");
  EXPECT_TRUE(entries[4].isDirectory);
  EXPECT_FALSE(entries[2].isDirectory);
  EXPECT_FALSE(disk::List((dir / "missing").c_str(), entries));
}

TEST(DiskMatchName, WildcardsFollowWindowsRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"e1.mpk", "*.mpk", true},
      {"E1.MPK", "*.mpk", true},
      {"e1.mpkx", "*.mpk", false},
      {"readme", "*.*", true},
      {"readme", "*", true},
      {"a.b.c", "*.c", true},
      {"shot0001.bmp", "shot????.bmp", true},
      {"shot01.bmp", "shot????.bmp", false},
      {"level", "level.*", true},
      {"level.lua", "level.*", true},
      {"other", "level.*", false},
      {".", "*", true},
      {"abc", "a*c*", true},
      {"abd", "a*c*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(disk::MatchName(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(DiskReplace, NewBytesReplaceTheFileUnderItsExistingName) {
  TempFolder dir;
  const std::string file = dir.Write("Maps/Level.WPS", "old");
  ASSERT_TRUE(disk::ReplaceFile((dir / "maps/level.wps").c_str(), "newer", 5));
  EXPECT_EQ(TempFolder::Read(file), "newer");
  ASSERT_TRUE(disk::ReplaceFile((dir / "maps/fresh.wps").c_str(), "", 0));
  EXPECT_EQ(TempFolder::Read(dir / "Maps/fresh.wps"), "");
  // A cache's form, which does not wait for the disk, replaces as whole.
  ASSERT_TRUE(disk::ReplaceFile((dir / "maps/LEVEL.wps").c_str(), "cached", 6, false));
  EXPECT_EQ(TempFolder::Read(file), "cached");
  EXPECT_EQ(NamesIn(dir / "Maps"), (std::vector<std::string>{"Level.WPS", "fresh.wps"}))
      << "no temporary file is left";
}

// The temporary file is always a new one: whatever stands under a name a
// writer might have used (another writer's file, a folder, a link leading
// out of the folder) is neither opened nor in the way.
TEST(DiskReplace, TheTemporaryFileIsANewOneWhateverIsThere) {
  TempFolder dir;
  TempFolder outside;
  const std::string file = dir.Write("level.wps", "old");
  const std::string other = dir.Write("other.wps", "old");
  dir.MakeFolders("level.wps.tmp");
  const std::string theirs = outside.Write("theirs", "someone else's");
  std::filesystem::create_symlink(theirs, other + ".tmp");
  ASSERT_TRUE(disk::ReplaceFile(file.c_str(), "new", 3));
  ASSERT_TRUE(disk::ReplaceFile(other.c_str(), "newer", 5));
  EXPECT_EQ(TempFolder::Read(file), "new");
  EXPECT_EQ(TempFolder::Read(other), "newer");
  EXPECT_FALSE(std::filesystem::is_symlink(other));
  EXPECT_TRUE(TempFolder::IsFolder(file + ".tmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(other + ".tmp"));
  EXPECT_EQ(TempFolder::Read(theirs), "someone else's");
  EXPECT_EQ(NamesIn(dir.Path()),
            (std::vector<std::string>{"level.wps", "level.wps.tmp", "other.wps", "other.wps.tmp"}))
      << "nothing more";
}

TEST(DiskReplace, AFailureLeavesTheOldEntry) {
  TempFolder dir;
  // A folder cannot be replaced by a file: the rename fails after the bytes
  // were written.
  dir.Write("level.wps/inside", "kept");
  EXPECT_FALSE(disk::ReplaceFile((dir / "level.wps").c_str(), "new", 3));
  EXPECT_EQ(TempFolder::Read(dir / "level.wps/inside"), "kept");
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"level.wps"})
      << "the temporary file is removed";
  EXPECT_FALSE(disk::ReplaceFile((dir / "missing/level.wps").c_str(), "new", 3));
  EXPECT_FALSE(disk::ReplaceFile("", "new", 3));
}

// A writer killed while it writes (here by a file-size limit, SIGXFSZ)
// leaves its temporary file: RemoveLeftoverTemporaries removes those of
// the file's name whose process is gone, and keeps those of a process
// that runs (it may be writing) and of other names.
TEST(DiskReplace, WhatAKilledWriterLeftIsRemovedByTheNextOne) {
  TempFolder dir;
  const std::string save = dir.Write("slot.sav", "the last save");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<char> bytes(1 << 16, 'x');
    disk::ReplaceFile(save.c_str(), bytes.data(), bytes.size());
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<std::string> names = NamesIn(dir.Path());
  ASSERT_EQ(names.size(), 2u);
  const std::string killed = names[1];
  ASSERT_EQ(killed.rfind("slot.sav.tmp." + std::to_string(child) + ".", 0), 0u) << killed;
  EXPECT_EQ(TempFolder::Read(save), "the last save");
  // This process's own, another name's, and names that only look alike.
  const std::string own = "slot.sav.tmp." + std::to_string(getpid()) + ".3";
  const std::string other = "other.sav.tmp." + std::to_string(child) + ".1";
  for (const std::string& name : {own, other, std::string("slot.sav.tmp.x.1"),
                                  "slot.sav.tmp." + std::to_string(child),
                                  "slot.sav.tmpx." + std::to_string(child) + ".1"})
    dir.Write(name, "left");

  EXPECT_EQ(disk::RemoveLeftoverTemporaries((dir / "SLOT.sav").c_str()), 1);
  names = NamesIn(dir.Path());
  EXPECT_EQ(std::count(names.begin(), names.end(), killed), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), own), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 1);
  EXPECT_EQ(names.size(), 6u);
  // A folder's leftovers of every file with the ending.
  EXPECT_EQ(disk::RemoveLeftoverTemporariesIn(dir.Path().c_str(), ".sav"), 1);
  names = NamesIn(dir.Path());
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 0);
  EXPECT_EQ(names.size(), 5u);
  ASSERT_TRUE(disk::ReplaceFile(save.c_str(), "new", 3));
  EXPECT_EQ(TempFolder::Read(save), "new");
}

// Opening a FIFO waits for its other end: a FIFO (or any entry that is no
// regular file) is refused at once, for reading and for writing, and left
// as it was.
TEST(DiskOpen, AFifoIsRefusedWithoutWaiting) {
  TempFolder dir;
  const std::string fifo = dir / "Pipe.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const char* mode : {"rb", "r", "wb", "ab", "r+b", "w+"}) {
    FILE* file = disk::Open((dir / "pipe.bin").c_str(), mode);
    EXPECT_EQ(file, nullptr) << mode;
    if (file) std::fclose(file);
  }
  uint64_t size = 0;
  EXPECT_EQ(disk::OpenForReading((dir / "pipe.bin").c_str(), &size), -1);
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Regular files open in every mode as before.
  const std::string plain = dir.Write("plain.txt", "text");
  for (const char* mode : {"rb", "r+", "ab", "wb"}) {
    FILE* file = disk::Open(plain.c_str(), mode);
    ASSERT_NE(file, nullptr) << mode;
    std::fclose(file);
  }
  EXPECT_EQ(TempFolder::Read(plain), "") << "\"wb\" empties the file";
}

TEST(DiskMap, MapsAWholeFileCopyOnWrite) {
  TempFolder dir;
  const std::string file = dir.Write("Blob.bin", "mapped bytes");
  uint64_t size = 0;
  auto* bytes = static_cast<char*>(disk::Map((dir / "blob.bin").c_str(), &size));
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(std::memcmp(bytes, "mapped bytes", 12), 0);
  bytes[0] = 'M';
  disk::Unmap(bytes, size);
  EXPECT_EQ(TempFolder::Read(file), "mapped bytes");

  dir.Write("empty.bin", "");
  void* empty = disk::Map((dir / "empty.bin").c_str(), &size);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, 0u);
  disk::Unmap(empty, size);
  EXPECT_EQ(disk::Map((dir / "missing.bin").c_str(), &size), nullptr);
}

// A file of n bytes, each its offset's low byte, open for reading.
int OpenPattern(const TempFolder& dir, const char* name, size_t n, std::string& path) {
  std::string bytes(n, 0);
  for (size_t i = 0; i < n; ++i) bytes[i] = char(i);
  path = dir.Write(name, bytes);
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TEST(DiskFileView, ReadsPiecesUntilTheFileIsCutShort) {
  TempFolder dir;
  std::string path;
  const int fd = OpenPattern(dir, "pack.pak", 20000, path);
  ASSERT_GE(fd, 0);
  disk::FileView view;
  view.Open(fd, 20000);
  EXPECT_TRUE(view.IsMapped());
  unsigned char piece[16];
  ASSERT_TRUE(view.Read(300, piece, sizeof(piece)));
  EXPECT_EQ(piece[0], 300 & 0xFF);
  EXPECT_FALSE(view.Read(19990, piece, sizeof(piece))) << "past the end";
  // Cut inside the first page: the mapping still shows zeros there, the
  // view must not.
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  EXPECT_FALSE(view.Read(300, piece, sizeof(piece)));
  EXPECT_TRUE(view.Read(50, piece, sizeof(piece)));
  EXPECT_EQ(piece[0], 50);
  // Rewritten in place: the new bytes are read.
  {
    const int writer = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(writer, 0);
    const std::string fresh(20000, 'n');
    ASSERT_EQ(write(writer, fresh.data(), fresh.size()), ssize_t(fresh.size()));
    close(writer);
  }
  ASSERT_TRUE(view.Read(12000, piece, sizeof(piece)));
  EXPECT_EQ(piece[0], 'n');
  view.Close();
  close(fd);
}

TEST(DiskFileView, ACopyFromPagesCutAwayFailsInsteadOfKillingTheProcess) {
  TempFolder dir;
  std::string path;
  const int fd = OpenPattern(dir, "cut.bin", 3 * 4096, path);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto* bytes = static_cast<const unsigned char*>(mapped);
  unsigned char out[64];
  ASSERT_TRUE(disk::CopyFromMapping(out, bytes + 8192, sizeof(out)));
  EXPECT_EQ(out[1], 1);
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  EXPECT_FALSE(disk::CopyFromMapping(out, bytes + 8192, sizeof(out)));
  EXPECT_FALSE(disk::CopyFromMapping(out, bytes, sizeof(out)));
  munmap(mapped, 3 * 4096);
  close(fd);
}

TEST(DiskFileView, AFileReplacedByRenameIsStillReadAsOpened) {
  // A mounted pack's directory was read from the file it opened: a new file
  // renamed over its path (as the updater does) must not mix into its reads.
  TempFolder dir;
  std::string path;
  const int fd = OpenPattern(dir, "pack.pak", 20000, path);
  ASSERT_GE(fd, 0);
  disk::FileView view;
  view.Open(fd, 20000);
  ASSERT_TRUE(disk::ReplaceFile(path.c_str(), std::string(100, 'n').data(), 100));
  unsigned char piece[16];
  ASSERT_TRUE(view.Read(12000, piece, sizeof(piece)));
  EXPECT_EQ(piece[0], 12000 & 0xFF);
  view.Close();
  close(fd);
}

// Bus errors that are not a copy's own go where they went before the guard
// was installed. Each case runs in a fresh process (the guard is installed
// once, on the first copy, over the handler found then).
const char* gCutPath = nullptr;

// A page of a file mapped shared and then cut away under the mapping.
unsigned char* CutPage(const TempFolder& dir, const char* name, int protection) {
  std::string path;
  close(OpenPattern(dir, name, 2 * 4096, path));
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  void* mapped = mmap(nullptr, 2 * 4096, protection, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED || truncate(path.c_str(), 10) != 0) _exit(90);
  return static_cast<unsigned char*>(mapped) + 4096;
}

void ExitSeven(int) { _exit(7); }

void ExitEightAt(int, siginfo_t* info, void*) {
  _exit(info->si_addr == static_cast<void*>(const_cast<char*>(gCutPath)) ? 8 : 9);
}

// Installs the handler the guard will find, then makes the guard install
// itself with a copy that faults.
void GuardOver(void (*handler)(int), void (*infoHandler)(int, siginfo_t*, void*),
               const TempFolder& dir) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (infoHandler) {
    action.sa_sigaction = infoHandler;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = handler;
  }
  if (sigaction(SIGBUS, &action, nullptr) != 0) _exit(91);
  unsigned char out[16];
  if (disk::CopyFromMapping(out, CutPage(dir, "first.bin", PROT_READ), sizeof(out))) _exit(92);
  alarm(20);  // a fault that keeps coming back would never end otherwise
}

void TouchCutPage(const TempFolder& dir) {
  volatile const unsigned char* page = CutPage(dir, "touched.bin", PROT_READ);
  gCutPath = reinterpret_cast<const char*>(const_cast<const unsigned char*>(page));
  (void)*page;
}

void RaiseBusError(const TempFolder&) { raise(SIGBUS); }

// A copy whose destination faults: the fault is not the file's.
void CopyOntoCutPage(const TempFolder& dir) {
  const unsigned char source[16] = {};
  disk::CopyFromMapping(CutPage(dir, "target.bin", PROT_READ | PROT_WRITE), source,
                        sizeof(source));
}

TEST(DiskBusErrorDeathTest, SignalsNotRaisedByACopyReachTheHandlerFoundBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*handler)(int);
    void (*infoHandler)(int, siginfo_t*, void*);
    void (*act)(const TempFolder&);
    int exitCode;  // when the process goes on (0) or its handler ends it
    int signal;    // when the default action ends it instead
  } cases[] = {
      {"sent, to a handler", ExitSeven, nullptr, RaiseBusError, 7, 0},
      {"a fault, to a handler given its address", nullptr, ExitEightAt, TouchCutPage, 8, 0},
      {"a fault, by default", SIG_DFL, nullptr, TouchCutPage, 0, SIGBUS},
      {"sent, by default", SIG_DFL, nullptr, RaiseBusError, 0, SIGBUS},
      // A fault cannot be ignored: it ends the process as it would without us.
      {"a fault, ignored", SIG_IGN, nullptr, TouchCutPage, 0, SIGBUS},
      {"sent, ignored", SIG_IGN, nullptr, RaiseBusError, 0, 0},
      {"a fault on the copy's destination", ExitSeven, nullptr, CopyOntoCutPage, 7, 0},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    const auto ended = [&c](int status) {
      return c.signal ? WIFSIGNALED(status) && WTERMSIG(status) == c.signal
                      : WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode;
    };
    EXPECT_EXIT(
        {
          GuardOver(c.handler, c.infoHandler, dir);
          c.act(dir);
          _exit(0);
        },
        ended, "")
        << c.what;
  }
}

}  // namespace

TEST(DiskExecutablePath, NamesThisProgramByItsFullPath) {
  const std::string path = disk::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
  EXPECT_TRUE(TempFolder::Exists(path));
}
