// Unpacking downloaded archives: files land inside the game tree, hostile
// or damaged archives change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ZipBytes.h"
#include "updater/zip/ArchiveUnpacker.h"
#include "updater/zip/ZipWriter.h"

using namespace updater;

namespace {

// Builds small archives in a temporary game tree, unpacks them and compares the disk with what was
// there before. The tree is opened on game/Bin and entry names are relative to it, so "../Data" is
// still inside the game while "../../outside" is not. The old e1.pak serves as the marker: most
// refused archives also carry a valid replacement for it, and finding "old e1" afterwards shows
// that nothing was written before the refusal. The archive itself lies in game/Bin, which is why
// the folder listings look at game/Data.
class ArchiveUnpackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.MakeFolders("game/Bin");
    folder.MakeFolders("outside");
    folder.Write("game/Data/maps/e1.pak", "old e1");
    ASSERT_TRUE(tree.Open(folder / "game/Bin"));
    archive = folder / "game/Bin/update.zip.tmp";
  }
  // Each call replaces the archive of the one before. The write is checked with EXPECT because
  // gtest's ASSERT macros can't be used in a function that returns a value.
  UnpackResult Unpack(const std::vector<ZipEntrySpec>& entries, const UnpackLimits& limits = {}) {
    EXPECT_TRUE(WriteZipFile(archive, entries));
    return UnpackArchive(archive, tree, limits);
  }
  TempFolder folder;
  GameTree tree;
  std::string archive;
};


TEST_F(ArchiveUnpackerTest, FilesAndFoldersLandInsideTheTree) {
  // The third field holds the Unix mode in its upper 16 bits. 0106777 is a regular file (0100000)
  // with both set-id bits (06000) and 0777; 0 stands for an entry without a mode.
  const UnpackResult result =
      Unpack({{"../Data/maps/e1.pak", "new e1", 0100644u << 16},
              {"../Data/sounds/", "", 040755u << 16},
              {"../Data/sounds/step.wav", "wav", 0106777u << 16},  // set-id bits, world write
              {"notes.txt", "notes", 0}});
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.files, 3u);
  // Only the "../Data/sounds/" entry makes a folder; Bin and maps exist already.
  EXPECT_EQ(result.folders, 1u);
  EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "new e1");
  EXPECT_EQ(TempFolder::Read(folder / "game/Bin/notes.txt"), "notes");
  struct stat st;
  ASSERT_EQ(stat((folder / "game/Data/sounds/step.wav").c_str(), &st), 0);
  // The 07777 mask keeps the set-id and sticky bits in the comparison. From 06777 the set-id bits
  // and the write bits of group and others must go, which leaves 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat((folder / "game/Bin/notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::tm stamp{};
  localtime_r(&st.st_mtime, &stamp);
  // tm_year counts from 1900 and tm_mon from 0, so the expected local date is 15 June 2020.
  EXPECT_EQ(stamp.tm_year, 120);
  EXPECT_EQ(stamp.tm_mon, 5);
  EXPECT_EQ(stamp.tm_mday, 15);
  EXPECT_EQ(ListTree(folder / "game/Data"), ". ./maps ./maps/e1.pak ./sounds ./sounds/step.wav ");
}

TEST_F(ArchiveUnpackerTest, HostileNamesRefuseTheWholeArchive) {
  // Covers climbing out, absolute paths, backslashes, a drive letter, a control character and a
  // file named as a folder. The control character's literal is split because "\x01b" would be read
  // as the single escape 0x1b.
  for (const char* name : {"../../outside/evil", "../../../../../../../tmp/evil",
                           "/tmp/vex-evil-absolute", "..\\..\\outside\\evil", "C:/evil",
                           "../Data/a\x01"
                           "b",
                           "../Data/maps/e1.pak/"}) {
    // The bad name sits between two good entries, so unpacking entry by entry until the first
    // error would already have replaced e1.pak.
    const UnpackResult result =
        Unpack({{"../Data/maps/e1.pak", "new e1"}, {name, "evil"}, {"last.txt", "x"}});
    EXPECT_FALSE(result.ok) << name;
    EXPECT_FALSE(result.error.empty()) << name;
    EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1") << name;
  }
  EXPECT_EQ(ListTree(folder / "outside"), ". ");
  EXPECT_EQ(ListTree(folder / "game/Data"), ". ./maps ./maps/e1.pak ");
  EXPECT_FALSE(TempFolder::Exists("/tmp/vex-evil-absolute"));
}

TEST_F(ArchiveUnpackerTest, SymbolicLinkEntriesAreRefused) {
  // 0120777 carries the symbolic link type 0120000; such an entry stores the link's target as its
  // content.
  const UnpackResult result =
      Unpack({{"../Data/link", "/etc/passwd", 0120777u << 16}, {"../Data/maps/e1.pak", "new"}});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("symbolic link"), std::string::npos);
  EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1");
  EXPECT_FALSE(TempFolder::Exists(folder / "game/Data/link"));
}

TEST_F(ArchiveUnpackerTest, LinksInTheTreeAreNotFollowedOutside) {
  // Here the entry's name looks harmless, and only the link on disk leads out of the tree.
  // Checking the name's text can't catch this.
  ASSERT_EQ(symlink((folder / "outside").c_str(), (folder / "game/Data/out").c_str()), 0);
  const UnpackResult result = Unpack({{"../Data/out/evil", "evil"}});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(ListTree(folder / "outside"), ". ");
}

TEST_F(ArchiveUnpackerTest, DamagedDataChangesNothing) {
  ASSERT_TRUE(WriteZipFile(archive, {{"../Data/maps/e1.pak", std::string(5000, 'n')},
                                     {"../Data/maps/e2.pak", std::string(5000, 'm')}}));
  // Flip a byte inside the second entry's compressed data.
  std::string bytes = TempFolder::Read(archive);
  // The first match is the entry's local header, because the central directory comes at the end of
  // the file. The 6 steps over the name just found.
  const size_t second = bytes.find("e2.pak") + 6 + 4;
  ASSERT_LT(second, bytes.size());
  // XOR with a nonzero value is certain to change the byte, whatever it held.
  bytes[second + 2] ^= 0x55;
  folder.Write("game/Bin/update.zip.tmp", bytes);
  const UnpackResult result = UnpackArchive(archive, tree);
  EXPECT_FALSE(result.ok);
  // The first entry is intact, so its data too must wait until the second has been checked.
  EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1");
  EXPECT_EQ(ListTree(folder / "game/Data"), ". ./maps ./maps/e1.pak ");
}

TEST_F(ArchiveUnpackerTest, EntryCountAndTotalSizeAreCapped) {
  UnpackLimits fewEntries;
  fewEntries.maxEntries = 2;
  EXPECT_FALSE(Unpack({{"a", "1"}, {"b", "2"}, {"c", "3"}}, fewEntries).ok);
  // Exactly the maximum number of entries is still accepted.
  EXPECT_TRUE(Unpack({{"a", "1"}, {"b", "2"}}, fewEntries).ok);

  UnpackLimits small;
  small.maxTotalBytes = 1000;
  // Each file is below 1000 bytes, but together they make 1200. x would fit alone, yet it must not
  // be left on disk.
  EXPECT_FALSE(Unpack({{"x", std::string(600, 'x')}, {"y", std::string(600, 'y')}}, small).ok);
  EXPECT_FALSE(TempFolder::Exists(folder / "game/Bin/x"));
}

TEST_F(ArchiveUnpackerTest, EncryptedEntriesAndNonArchivesAreRefused) {
  // The password makes the writer encrypt the entry, and the unpacker is given none.
  ZipHandle* zip = ZipWriter::Create(ZipTarget::File(archive.c_str()), "pw");
  ASSERT_NE(zip, nullptr);
  ZipWriter::Add(zip, "../Data/maps/e1.pak", ZipSource::Memory("secret", 6));
  CloseZip(zip);
  EXPECT_FALSE(UnpackArchive(archive, tree).ok);

  folder.Write("game/Bin/update.zip.tmp", "this is no archive");
  EXPECT_FALSE(UnpackArchive(archive, tree).ok);
  EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1");
}

TEST_F(ArchiveUnpackerTest, DamagedDirectoryIsRefusedNotCutShort) {
  ASSERT_TRUE(WriteZipFile(archive, {{"../Data/maps/e1.pak", "new e1"},
                                     {"../Data/maps/e2.pak", "new e2"},
                                     {"../Data/maps/e3.pak", "new e3"}}));
  const std::string intact = TempFolder::Read(archive);
  // The central directory's records, by their signature "PK\1\2".
  std::vector<size_t> records;
  // Each search resumes one byte past the last match, so the list holds the records in file order.
  for (size_t at = intact.find("PK\x01\x02"); at != std::string::npos;
       at = intact.find("PK\x01\x02", at + 1))
    records.push_back(at);
  ASSERT_EQ(records.size(), 3u);
  for (const size_t record : records) {
    std::string bytes = intact;
    // Spoils the last signature byte of one record per round, starting from the intact bytes. A
    // reader that took the damaged second or third record for the end of the list would unpack the
    // entries before it and report success.
    bytes[record + 3] = 'X';
    folder.Write("game/Bin/update.zip.tmp", bytes);
    const UnpackResult result = UnpackArchive(archive, tree);
    EXPECT_FALSE(result.ok) << "record at " << record;
    EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1");
    EXPECT_EQ(ListTree(folder / "game/Data"), ". ./maps ./maps/e1.pak ");
  }
}

TEST_F(ArchiveUnpackerTest, FileOverAFolderChangesNothing) {
  folder.MakeFolders("game/Data/taken");
  const std::vector<std::vector<ZipEntrySpec>> archives = {
      // A folder already on disk.
      {{"../Data/maps/e1.pak", "new e1"}, {"../Data/taken", "file"}},
      // A folder the archive itself makes, as an entry or as a parent.
      {{"../Data/maps/e1.pak", "new e1"}, {"../Data/both/", ""}, {"../Data/both", "file"}},
      {{"../Data/maps/e1.pak", "new e1"}, {"../Data/parent", "file"}, {"../Data/parent/in", "x"}},
  };
  for (const auto& entries : archives) {
    // Puts the marker back so that one failing case can't spoil the next.
    folder.Write("game/Data/maps/e1.pak", "old e1");
    const UnpackResult result = Unpack(entries);
    EXPECT_FALSE(result.ok) << entries[1].name;
    EXPECT_FALSE(result.error.empty()) << entries[1].name;
    EXPECT_EQ(TempFolder::Read(folder / "game/Data/maps/e1.pak"), "old e1") << entries[1].name;
    // Lists only maps, since Data also holds the folder "taken" made above.
    EXPECT_EQ(ListTree(folder / "game/Data/maps"), ". ./e1.pak ") << entries[1].name;
  }
}

}  // namespace
