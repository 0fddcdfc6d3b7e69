/*
 * Exercises the file manager from path clean-up through opening, queries, registration and
 * tracking to writing archives. Real files and packs are set up in a temporary folder, and the
 * text read back shows which source answered. A reader opened by CreateFileReader stays in the
 * manager's list of open files and leaves it through Close or its own destructor. Archive writers
 * gather their bytes in memory and hand them over on Close, so the archive has to be open at that
 * moment.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/files/GZipPack.h"
#include "tests/support/FileContents.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

// A manager with "textures.pak" mounted over <dir>/data/textures/.
struct Mounted {
  // Outlives the manager, since members are destroyed in reverse order of declaration.
  TempFolder dir;
  GFileManager manager;
  std::string folder;

  explicit Mounted(const std::vector<PakEntrySpec>& entries = {{"wall.tga", "packed wall"},
                                                               {"sky/day.tga", "packed day"}}) {
    const std::string pak = dir.Write("data/textures.pak", PakBytes(false, entries));
    folder = dir / "data/textures/";
    EXPECT_NE(manager.RegisterPack(new GPack, pak.c_str(), folder.c_str(), false), nullptr);
  }
  // Contents gives "<null>" for a null file and Close accepts null, so a path that cannot be
  // opened shows up as a differing text instead of a crash.
  std::string Read(const std::string& path) {
    GFile* file = manager.CreateFileReader(path.c_str());
    const std::string text = Contents(file);
    manager.Close(file);
    return text;
  }
};

TEST(ManagerPaths, SlashesCaseAndDotDotNormalise) {
  // One pass is not final: "a///b" becomes "a//b", which given again becomes "a/b". A later ".."
  // is folded in the paths that begin with "../" and go on into a folder, as in
  // "../data/a/b/../../c" to "../data/c", while "a/../b" and "/a/../b" stay as they are.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A\\B", "a/b"},
      {"a//b", "a/b"},
      {"a\\/b", "a/b"},
      {"a///b", "a//b"},
      {"a\\\\b", "a//b"},
      {"../Data/Maps/../Textures/Wall.TGA", "../data/textures/wall.tga"},
      {"../../x", "../../x"},
      {"a/../b", "a/../b"},
      {"/a/../b", "/a/../b"},
      {"../data/a/b/../../c", "../data/c"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const String normal = GFileManager::NormalizePath(c.in);
    // AsChar may be null for empty text, and EXPECT_STREQ tells null from "", so null is turned
    // into "" first.
    EXPECT_STREQ(normal.AsChar() ? normal.AsChar() : "", c.out) << c.in;
  }
}

TEST(ManagerOpen, ARealFileWinsOverThePackUntilItIsRemoved) {
  Mounted m;
  const std::string real = m.dir.Write("data/textures/wall.tga", "real wall");
  GFile* file = m.manager.CreateFileReader((m.folder + "wall.tga").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->IsMemFile());
  EXPECT_EQ(Contents(file), "real wall");
  m.manager.Close(file);
  ASSERT_EQ(unlink(real.c_str()), 0);
  file = m.manager.CreateFileReader((m.folder + "wall.tga").c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsMemFile());
  EXPECT_EQ(Contents(file), "packed wall");
}

TEST(ManagerOpen, ARealFileMadeAfterThePackWasReadWinsAtOnce) {
  Mounted m;
  // Once the folders have been still for a moment the disk check answers
  // from what it learnt; a file made afterwards must still be seen.
  usleep(150 * 1000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.Read(m.folder + "sky/day.tga"), "packed day");
  // Until now only the pak was written below data, so this also brings the textures and sky
  // folders into being. An answer remembered from the reads above must give way.
  m.dir.Write("data/textures/sky/day.tga", "real day");
  EXPECT_EQ(m.Read(m.folder + "sky/day.tga"), "real day");
  ASSERT_EQ(unlink((m.dir / "data/textures/sky/day.tga").c_str()), 0);
  EXPECT_EQ(m.Read(m.folder + "sky/day.tga"), "packed day");
}

TEST(ManagerOpen, ARealFileIsFoundWhateverTheCaseOnDisk) {
  Mounted m;
  m.dir.Write("data/Textures/SKY/Day.TGA", "real day");
  EXPECT_EQ(m.Read(m.folder + "sky/day.tga"), "real day");
}

TEST(ManagerOpen, UpperCaseBackslashesAndDotDotFindTheEntry) {
  Mounted m;
  std::string upper = m.dir / "DATA\\TEXTURES\\SKY\\DAY.TGA";
  EXPECT_EQ(m.Read(upper), "packed day");
  EXPECT_EQ(m.Read(m.folder + "sky/../wall.tga"), "packed wall");
  // ".." is resolved on the text alone: no folder "nothing" exists on disk or in the pack.
  EXPECT_EQ(m.Read(m.folder + "nothing/../sky/day.tga"), "packed day");
  EXPECT_EQ(m.manager.CreateFileReader((m.folder + "none.tga").c_str()), nullptr);
  EXPECT_EQ(m.manager.CreateFileReader(""), nullptr);
  EXPECT_EQ(m.manager.CreateFileReader(nullptr), nullptr);
}

TEST(ManagerQueries, ExistenceAndSizeOfPackEntries) {
  Mounted m;
  EXPECT_TRUE(m.manager.FileExist((m.folder + "wall.tga").c_str()));
  EXPECT_TRUE(m.manager.FileExist((m.folder + "sky/../wall.tga").c_str()));
  EXPECT_FALSE(m.manager.FileExist((m.folder + "none.tga").c_str()));
  EXPECT_FALSE(m.manager.FileExist(m.dir.Path().c_str())) << "a folder is not a file";
  // "packed wall" has 11 characters. The next check asks for the same entry through "sky/.." and
  // gets 0, although FileExist found it by that route.
  EXPECT_EQ(m.manager.FileSize((m.folder + "wall.tga").c_str()), 11);
  EXPECT_EQ(m.manager.FileSize((m.folder + "sky/../wall.tga").c_str()), 0)
      << "sizes take the exact path";
  m.dir.Write("data/textures/Real.bin", "12345");
  EXPECT_EQ(m.manager.FileSize((m.folder + "real.bin").c_str()), 5);
  EXPECT_TRUE(m.manager.FileExist((m.folder + "REAL.BIN").c_str()));
}

TEST(ManagerQueries, FileTimeIsLocalTimeAsDigits) {
  TempFolder dir;
  const std::string file = dir.Write("stamp.txt", "t");
  GFileManager manager;
  const String stamp = manager.FileTime(file.c_str());
  // The stamp depends on clock and time zone, so its length and digits are checked and not its
  // value.
  ASSERT_EQ(stamp.Len(), 14);
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9');
  EXPECT_EQ(manager.FileTime((dir / "missing").c_str()).Len(), 0);
}

TEST(ManagerQueries, CopyTakesAPackEntryOut) {
  Mounted m;
  EXPECT_TRUE(m.manager.Copy((m.folder + "sky/day.tga").c_str(), (m.dir / "copy.tga").c_str()));
  EXPECT_EQ(TempFolder::Read(m.dir / "copy.tga"), "packed day");
  EXPECT_FALSE(m.manager.Copy((m.folder + "none").c_str(), (m.dir / "none").c_str()));
  // A copy that fails must release what it opened just as one that succeeds does, or the list of
  // open files would keep growing.
  EXPECT_EQ(m.manager.OpenFileCount(), 0);
}

TEST(ManagerQueries, FolderOperationsKeepTheWorkingDirectory) {
  TempFolder dir;
  GFileManager manager;
  char before[4096], after[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  EXPECT_TRUE(manager.CreateDirectoryA((dir / "made").c_str()));
  EXPECT_TRUE(manager.TestDirectory((dir / "MADE").c_str()));
  EXPECT_FALSE(manager.TestDirectory((dir / "other").c_str()));
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  // The working directory belongs to the whole process, so a change left behind would shift the
  // relative paths of all other code.
  EXPECT_STREQ(before, after);
}

TEST(ManagerQueries, RemoveFilesInDirectoryKeepsSubFolders) {
  TempFolder dir;
  dir.Write("shots/Shot0001.bmp", "1");
  dir.Write("shots/notes", "2");
  dir.Write("shots/keep/inner.txt", "3");
  GFileManager manager;
  manager.RemoveFilesInDirectory((dir / "shots/").c_str());
  EXPECT_FALSE(TempFolder::Exists(dir / "shots/Shot0001.bmp"));
  EXPECT_FALSE(TempFolder::Exists(dir / "shots/notes"));
  EXPECT_TRUE(TempFolder::Exists(dir / "shots/keep/inner.txt"));
}

TEST(ManagerRegistration, TheLaterPackWinsAndUnregisteringDropsThePath) {
  Mounted m;
  const std::string second =
      m.dir.Write("data/textures2.pak",
                  PakBytes(true, {{"wall.tga", Compressed("second wall"), -1, -1, -1, -1, 11}}));
  GPack* pack = m.manager.RegisterPack(new GPack, second.c_str(), m.folder.c_str(), false);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(m.Read(m.folder + "wall.tga"), "second wall");
  // The lookup ignores case and gives the later pack, which stands at index 0.
  EXPECT_EQ(m.manager.FindPackByPath((m.folder + "WALL.tga").c_str()), m.manager.PackAt(0));
  m.manager.UnregisterPack(pack);
  EXPECT_EQ(m.manager.PackCount(), 1);
  EXPECT_EQ(m.manager.CreateFileReader((m.folder + "wall.tga").c_str()), nullptr)
      << "the path is not given back to the first pack";
  EXPECT_EQ(m.Read(m.folder + "sky/day.tga"), "packed day");
  m.manager.UnregisterPack(nullptr);
}

TEST(ManagerRegistration, AMissingPackShowsTheBoxOnlyWhenItsFolderIsMissingToo) {
  TempFolder dir;
  dir.MakeFolders("data/sounds");
  RecordingMessageSink sink;
  MessageSink* previous = SetMessageSink(&sink);
  GFileManager manager;
  // The folder data/sounds exists, so no box appears although the last argument asks for one.
  EXPECT_EQ(manager.RegisterPack(new GPack, (dir / "data/sounds.pak").c_str(),
                                 (dir / "data/sounds/").c_str(), true),
            nullptr);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_EQ(manager.RegisterPack(new GPack, (dir / "data/music.pak").c_str(),
                                 (dir / "data/music/").c_str(), false),
            nullptr);
  EXPECT_TRUE(sink.shown.empty());
  // Now pack and folder are both missing and the last argument is true, the one combination of the
  // three that shows the box.
  EXPECT_EQ(manager.RegisterPack(new GPack, (dir / "data/music.pak").c_str(),
                                 (dir / "data/music/").c_str(), true),
            nullptr);
  // Put back before the ASSERT below, which returns from the test on failure and would leave the
  // global sink pointing at a local that is gone.
  SetMessageSink(previous);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].text, "Pack or directory not found:");
  EXPECT_EQ(sink.shown[0].caption, dir / "data/music.pak");
  EXPECT_EQ(manager.RegisterPack(nullptr, "x", "y", true), nullptr);
}

TEST(ManagerRegistration, EntriesKeepDirectoryOrderInTheirFolderList) {
  Mounted m({{"b.tga", "b"}, {"a.tga", "a"}, {"sub/", ""}, {"c.tga", "c"}, {"sub/x.tga", "x"}});
  std::vector<std::string> names;
  const std::string folder = m.folder.substr(0, m.folder.size() - 1);
  for (FIdx* entry = m.manager.FolderHead(folder.c_str()); entry; entry = entry->next)
    names.push_back(entry->name);
  // "sub/" is listed in the mounted folder itself, while "sub/x.tga" goes into the list of "sub"
  // and keeps its path from the pack's root as its name.
  EXPECT_EQ(names, (std::vector<std::string>{"b.tga", "a.tga", "sub/", "c.tga"}));
  ASSERT_NE(m.manager.FolderHead((m.folder + "sub").c_str()), nullptr);
  EXPECT_STREQ(m.manager.FolderHead((m.folder + "sub").c_str())->name, "sub/x.tga");
}

TEST(ManagerTracking, ClosingAFileMovesTheLastIntoItsSlot) {
  Mounted m;
  GFile* files[3];
  for (GFile*& file : files) file = m.manager.CreateFileReader((m.folder + "wall.tga").c_str());
  ASSERT_EQ(m.manager.OpenFileCount(), 3);
  // The list goes from 0, 1, 2 to 0, 2: the last file fills the gap, so an index may mean another
  // file after a Close.
  m.manager.Close(files[1]);
  ASSERT_EQ(m.manager.OpenFileCount(), 2);
  EXPECT_EQ(m.manager.OpenFileAt(0), files[0]);
  EXPECT_EQ(m.manager.OpenFileAt(1), files[2]);
  m.manager.Close(nullptr);
  GFile untracked;
  m.manager.DetachFile(&untracked);
  EXPECT_EQ(m.manager.OpenFileCount(), 2);
  delete files[0];  // a file's destructor detaches it
  EXPECT_EQ(m.manager.OpenFileCount(), 1);
  EXPECT_EQ(files[2]->GetOwner(), &m.manager);
}

TEST(ManagerWriters, ArchiveModesWithoutAnArchiveWriteRealFiles) {
  TempFolder dir;
  GFileManager manager;
  // Neither CreatePAK nor CreateZIP was called, so both modes fall back to a file on disk.
  for (const char* mode : {"wp", "wz"}) {
    const std::string path = dir / (std::string("plain_") + mode + ".txt");
    GFile* file = manager.CreateFileWriter(path.c_str(), mode);
    ASSERT_NE(file, nullptr) << mode;
    EXPECT_FALSE(file->IsMemFile()) << mode;
    file->Write("plain", 5);
    manager.Close(file);
    EXPECT_EQ(TempFolder::Read(path), "plain") << mode;
  }
  EXPECT_EQ(manager.CreateFileWriter((dir / "no/folder/x").c_str(), "wb"), nullptr);
}

// The close of an archive writer answers whether its bytes went into the
// archive; one the archive refuses leaves the archive as it was, and later
// entries still go in.
TEST(ManagerWriters, AnArchiveWriterClosesAsFailureWhenItsArchiveDoesNotTakeIt) {
  // An entry is read back under its base name in both kinds of archive: "folder/entry.txt" becomes
  // "entry.txt", and "folder/" has no name left. A zip stores the name length in 16 bits, at most
  // 65535, which 65536 letters after "folder/" exceed.
  struct Case {
    const char* what;
    const char* mode;
    std::string name;
    bool archiveClosedFirst;
    bool taken;
  } cases[] = {
      {"pack entry", "wp", "folder/entry.txt", false, true},
      {"zip entry", "wz", "folder/entry.txt", false, true},
      {"pack finished first", "wp", "entry.txt", true, false},
      {"zip finished first", "wz", "entry.txt", true, false},
      {"pack name without a base name", "wp", "folder/", false, false},
      {"pack base name of 256 bytes", "wp", "folder/" + std::string(256, 'n'), false, false},
      {"zip name of 64 KiB", "wz", "folder/" + std::string(65536, 'n'), false, false},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const bool pack = c.mode[1] == 'p';
    const std::string archive = dir / (pack ? "made.pak" : "made.zip");
    GFileManager manager;
    if (pack)
      manager.CreatePAK(archive.c_str());
    else
      manager.CreateZIP(archive.c_str());
    GFile* writer = manager.CreateFileWriter(c.name.c_str(), c.mode);
    ASSERT_TRUE(writer && writer->IsMemFile()) << c.what;
    writer->Write("entry bytes", 11);
    // The writer outlives its archive here. Both close calls are made though one archive was
    // created, so each has to accept having nothing to close.
    if (c.archiveClosedFirst) {
      manager.ClosePAK();
      manager.CloseZIP();
    }
    EXPECT_EQ(manager.Close(writer), c.taken) << c.what;
    EXPECT_EQ(manager.OpenFileCount(), 0) << c.what;
    if (c.archiveClosedFirst) continue;
    GFile* after = manager.CreateFileWriter("after.txt", c.mode);
    after->Write("after", 5);
    EXPECT_TRUE(manager.Close(after)) << c.what;
    // The archive has to be finished before a second manager mounts it and reads its entries.
    manager.ClosePAK();
    manager.CloseZIP();

    GFileManager reader;
    GPack* mounted = pack ? new GPack : new GZipPack;
    ASSERT_NE(reader.RegisterPack(mounted, archive.c_str(), (dir / "mnt/").c_str(), false), nullptr)
        << c.what;
    GFile* entry = reader.CreateFileReader((dir / "mnt/entry.txt").c_str());
    EXPECT_EQ(Contents(entry), c.taken ? "entry bytes" : "<null>") << c.what;
    reader.Close(entry);
    GFile* last = reader.CreateFileReader((dir / "mnt/after.txt").c_str());
    EXPECT_EQ(Contents(last), "after") << c.what;
    reader.Close(last);
  }
}

TEST(ManagerGlobals, TheTwoManagersStartEmpty) {
  // Holds while other tests in the same program mount into managers of their own and not into
  // these globals.
  EXPECT_EQ(GFileMan.PackCount(), 0);
  EXPECT_EQ(GFileManAudio.PackCount(), 0);
  EXPECT_NE(&GFileMan, &GFileManAudio);
}

}  // namespace
