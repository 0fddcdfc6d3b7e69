/*
 * Builds pack files from a folder tree or from writer files, then checks them by listing the raw
 * directory, by reading entries through a mounted GFileManager, or by extracting to disk. Damaged
 * packs come from PakBytes, which lets a test set single directory fields to wrong values.
 * Building runs CreatePAK, writers opened with "wp" and closed, then ClosePAK; reading needs
 * RegisterPack first. Small compressed entries share the one buffer behind packio::OutputBuffer(),
 * so the order in which a test opens files and looks at them matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/files/PackIO.h"
#include "tests/support/FileContents.h"
#include "tests/support/PakBytes.h"
#include "tests/support/TempFolder.h"

namespace {

// Fills whole 8-byte words and trims afterwards, so the string starts 8 bytes longer than asked.
// With n = 10 the words land at 0 and 8 and end at 16, inside the 18 bytes. The same seed gives
// the same contents on each call, which lets a test compare against a second copy, and random data
// hardly shrinks when compressed.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::string out(n + 8, '\0');
  for (size_t at = 0; at < n; at += 8) {
    const uint64_t word = generator();
    std::memcpy(&out[at], &word, 8);
  }
  out.resize(n);
  return out;
}

// The tree Make packs in these tests, relative path to contents.
const std::vector<std::pair<std::string, std::string>>& SourceTree() {
  // Built once and shared by the tests, so it must stay unchanged. The list holds five files, but
  // a pack made from it has eight entries, because maps/, maps/sub/ and Textures/ get records too.
  // Adding a file or folder here changes the 8 that several tests expect, as well as the name list
  // in the layout test.
  static const std::vector<std::pair<std::string, std::string>> tree = {
      {"readme.txt", "hello\r\nworld\r\n"},        {"empty.bin", ""},
      {"maps/e1.mpk", RandomBytes(100000, 1)},     {"maps/sub/deep.txt", std::string(70000, 'd')},
      {"Textures/Wall.TGA", RandomBytes(3000, 2)},
  };
  return tree;
}

// Adds a hidden file and a hidden folder next to the listed tree. They are not in SourceTree, so
// the entry counts and name lists would go wrong if Make picked them up. The returned path has no
// trailing slash.
std::string MakeSource(const TempFolder& dir) {
  for (const auto& [path, bytes] : SourceTree()) dir.Write("src/" + path, bytes);
  dir.Write("src/.hidden", "not packed");
  dir.Write("src/.git/config", "not packed");
  return dir / "src";
}

std::vector<std::string> Names(const std::vector<PakRecord>& records) {
  std::vector<std::string> names;
  for (const PakRecord& record : records) names.push_back(record.name);
  return names;
}

// The parameter is passed to Make as its compress flag, so the round trip runs once for each
// storage form.
class PackMake : public testing::TestWithParam<bool> {};

TEST_P(PackMake, EveryFileReadsBackByteExact) {
  TempFolder dir;
  const std::string source = MakeSource(dir);
  const std::string pak = dir / "data.pak";
  // Five files plus three folders make 8; the two hidden names add nothing.
  ASSERT_EQ(GPack::Make(pak.c_str(), source.c_str(), GetParam()), 8);

  GFileManager manager;
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), (dir / "mnt/").c_str(), false), nullptr);
  for (const auto& [path, bytes] : SourceTree()) {
    GFile* file = manager.CreateFileReader((dir / "mnt/" + path).c_str());
    ASSERT_NE(file, nullptr) << path;
    EXPECT_TRUE(file->IsMemFile());
    EXPECT_EQ(Contents(file), bytes) << path;
    manager.Close(file);
  }
  // Nothing was ever written below mnt/, so a hit here could only come from the pack.
  EXPECT_EQ(manager.CreateFileReader((dir / "mnt/.hidden").c_str()), nullptr);
  // The first byte of a pack tells whether its entries are compressed.
  EXPECT_EQ(TempFolder::Read(pak)[0], GetParam() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(CompressedAndStored, PackMake, testing::Bool());

TEST(PackMakeLayout, FoldersComeBeforeTheirFilesWithRelativeNames) {
  TempFolder dir;
  const std::string source = MakeSource(dir);
  const std::string pak = dir / "data.pak";
  ASSERT_EQ(GPack::Make(pak.c_str(), source.c_str(), false), 8);
  // The order ignores letter case: in plain byte order "Textures/" would come ahead of
  // "empty.bin", since capitals sort before small letters. A folder's record ends in '/' and
  // stands directly before what the folder contains.
  const std::vector<std::string> expected = {
      "empty.bin",         "maps/",      "maps/e1.mpk", "maps/sub/",
      "maps/sub/deep.txt", "readme.txt", "Textures/",   "Textures/Wall.TGA"};
  EXPECT_EQ(Names(PakDirectory(TempFolder::Read(pak))), expected);

  const std::string again = dir / "again.pak";
  ASSERT_EQ(GPack::Make(again.c_str(), (source + "/").c_str(), false), 8);
  EXPECT_EQ(Names(PakDirectory(TempFolder::Read(again))), expected)
      << "a trailing '/' changes nothing";
}

// Checks that the stored bytes form one unbroken run between header and directory. Each record
// must start where the previous one ended, so a gap, an overlap or a record out of order shows up
// at the first name it affects.
TEST(PackMakeLayout, TheDirectoryFollowsTheStoredBytes) {
  TempFolder dir;
  const std::string source = MakeSource(dir);
  const std::string pak = dir / "data.pak";
  ASSERT_GT(GPack::Make(pak.c_str(), source.c_str(), true), 0);
  const std::string bytes = TempFolder::Read(pak);
  uint64_t stored = 0;
  // Entry data starts at 5, after the one-byte compression flag and the four-byte directory
  // offset.
  uint32_t running = 5;
  for (const PakRecord& record : PakDirectory(bytes)) {
    EXPECT_EQ(record.offset, running) << record.name;
    running += record.stored;
    stored += record.stored;
    // A folder record carries no contents, only its name.
    if (record.name.back() == '/') {
      EXPECT_EQ(record.size, 0u);
    }
  }
  // The directory offset sits at byte 1, which is not aligned for a 32-bit read, so it is copied
  // out.
  uint32_t directory;
  std::memcpy(&directory, bytes.data() + 1, 4);
  EXPECT_EQ(directory, 5 + stored);
}

// The output is created inside the folder being packed, so a walk of that folder can meet the
// half-written pack. Only a.txt may be counted and listed.
TEST(PackMakeLayout, ThePackFileIsNotPackedIntoItself) {
  TempFolder dir;
  dir.Write("src/a.txt", "a");
  const std::string pak = dir / "src/self.pak";
  ASSERT_EQ(GPack::Make(pak.c_str(), (dir / "src").c_str(), false), 1);
  EXPECT_EQ(Names(PakDirectory(TempFolder::Read(pak))), std::vector<std::string>{"a.txt"});
}

// The folder record is 201 characters with its slash and fits. The file below it comes to 200 + 1
// + 200 + 4 = 405, past the 255 that a directory name may have, so it is dropped while its folder
// stays. That leaves the count at 2, and the final mount shows that the reader accepts the result.
TEST(PackMakeLayout, NamesTooLongForTheDirectoryAreLeftOut) {
  TempFolder dir;
  dir.Write("src/short.txt", "s");
  const std::string longName(200, 'n');
  dir.Write("src/" + longName + "/" + longName + ".txt", "too long");
  const std::string pak = dir / "data.pak";
  ASSERT_EQ(GPack::Make(pak.c_str(), (dir / "src").c_str(), true), 2);
  EXPECT_EQ(Names(PakDirectory(TempFolder::Read(pak))),
            (std::vector<std::string>{longName + "/", "short.txt"}));
  GFileManager manager;
  EXPECT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
}

// Zero is the failure result here: the target folder does not exist, although the source has a
// file to pack.
TEST(PackMakeLayout, AnUnwritablePackGivesZero) {
  TempFolder dir;
  dir.Write("src/a.txt", "a");
  EXPECT_EQ(GPack::Make((dir / "no/such/folder/x.pak").c_str(), (dir / "src").c_str(), true), 0);
}

// Files opened with "wp" are collected in memory and go into the pack under construction instead
// of to disk. Only the part after the last separator is kept, whether that separator is '/' or
// '\', so two writers with the same base name in different folders would ask for the same entry
// name.
TEST(PackBuild, CreatePakWithWriterFilesStoresBaseNamesCompressed) {
  TempFolder dir;
  const std::string pak = dir / "built.pak";
  const std::string big = RandomBytes(8 << 20, 3);  // larger than any old fixed buffer
  {
    GFileManager manager;
    manager.CreatePAK(pak.c_str());
    ASSERT_NE(manager.GetPAKFile(), nullptr);
    GFile* first = manager.CreateFileWriter((dir / "Some\\Folder/First.txt").c_str(), "wp");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsMemFile());
    first->Write("first file", 10);
    manager.Close(first);
    GFile* second = manager.CreateFileWriter("elsewhere/big.bin", "wp");
    // 8 MiB is exactly 128 blocks of 65536, so the last write does not run past the end of big.
    // Another size for big would need a shorter final block.
    for (size_t at = 0; at < big.size(); at += 65536) second->Write(big.data() + at, 65536);
    manager.Close(second);
    manager.ClosePAK();
    EXPECT_EQ(manager.GetPAKFile(), nullptr);
  }
  const std::string bytes = TempFolder::Read(pak);
  // Packs built through the manager are marked compressed; unlike Make, CreatePAK is given no
  // flag.
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(Names(PakDirectory(bytes)), (std::vector<std::string>{"First.txt", "big.bin"}));
  // The folder part of the writer's name must not lead to a loose file.
  EXPECT_FALSE(TempFolder::Exists(dir / "Some/Folder/First.txt"));

  GFileManager reader;
  // The mount path has no trailing slash here, yet entries are found below it, and "first.txt"
  // finds the stored "First.txt" because lookup ignores case.
  ASSERT_NE(reader.RegisterPack(new GPack, pak.c_str(), (dir / "mnt").c_str(), false), nullptr);
  EXPECT_EQ(Contents(reader.CreateFileReader((dir / "mnt/first.txt").c_str())), "first file");
  EXPECT_EQ(Contents(reader.CreateFileReader((dir / "mnt/big.bin").c_str())), big);
}

// Neither Close nor ClosePAK is called. The manager's destructor has to store the open writer's
// bytes before it writes the directory, otherwise the entry would be missing or empty in the
// finished pack.
TEST(PackBuild, ManagerDestructionFinishesThePackWithItsOpenWriters) {
  TempFolder dir;
  const std::string pak = dir / "unfinished.pak";
  {
    GFileManager manager;
    manager.CreatePAK(pak.c_str());
    GFile* writer = manager.CreateFileWriter("left/open.txt", "wp");
    writer->Write("still open", 10);
  }
  GFileManager reader;
  ASSERT_NE(reader.RegisterPack(new GPack, pak.c_str(), (dir / "mnt/").c_str(), false), nullptr);
  EXPECT_EQ(Contents(reader.CreateFileReader((dir / "mnt/open.txt").c_str())), "still open");
}

// The second CreatePAK must complete one.pak, directory included, before it starts two.pak. The
// manager is still alive when both files are read, so its destructor cannot be what finished them.
// The writer closed without a write still leaves an entry.
TEST(PackBuild, CreatePakFinishesAPackAlreadyBeingBuilt) {
  TempFolder dir;
  GFileManager manager;
  manager.CreatePAK((dir / "one.pak").c_str());
  manager.Close(manager.CreateFileWriter("a.txt", "wp"));
  manager.CreatePAK((dir / "two.pak").c_str());
  manager.ClosePAK();
  EXPECT_EQ(Names(PakDirectory(TempFolder::Read(dir / "one.pak"))),
            std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(PakDirectory(TempFolder::Read(dir / "two.pak")).empty());
}

// An empty pack is valid and mounts, unlike the damaged ones below. With no entries the file index
// stays null, so a null index alone does not mean that registering failed.
TEST(PackRead, APackWithNoEntriesOpens) {
  TempFolder dir;
  const std::string pak = dir.Write("empty.pak", PakBytes(true, {}));
  GFileManager manager;
  EXPECT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
  EXPECT_EQ(manager.GetFileIndex(), nullptr);
}

// Opening a small compressed entry unpacks it into one buffer shared by such entries, so its
// pointer holds good only until the next one is opened. Turning the static buffer off gives later
// opens memory of their own, for callers that keep several entries open at once.
TEST(PackRead, SmallCompressedEntriesShareOneBufferUnlessItIsTurnedOff) {
  TempFolder dir;
  const std::string a(100, 'a'), b(100, 'b');
  // The last field is the unpacked length, which cannot be seen from the compressed bytes; the -1
  // fields are left at their normal values.
  const std::string pak =
      dir.Write("small.pak", PakBytes(true, {{"a.txt", Compressed(a), -1, -1, -1, -1, 100},
                                             {"b.txt", Compressed(b), -1, -1, -1, -1, 100}}));
  GFileManager manager;
  GPack* pack = manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false);
  ASSERT_NE(pack, nullptr);
  auto* first = static_cast<GMemFile*>(manager.CreateFileReader("mnt/a.txt"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPtr(), packio::OutputBuffer());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first->GetPtr()), 100), a);
  EXPECT_EQ(first->GetPtr()[100], 0) << "a zero byte follows the entry";
  auto* second = static_cast<GMemFile*>(manager.CreateFileReader("mnt/b.txt"));
  // Read through first on purpose: its pointer is unchanged, but the bytes now belong to b.txt.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first->GetPtr()), 100), b)
      << "the second entry overwrote the first";
  manager.Close(first);
  manager.Close(second);

  pack->SetUseStaticBuffer(false);
  first = static_cast<GMemFile*>(manager.CreateFileReader("mnt/a.txt"));
  second = static_cast<GMemFile*>(manager.CreateFileReader("mnt/b.txt"));
  // Both files are open before either is read, so contents that survive prove the blocks are
  // separate.
  EXPECT_NE(first->GetPtr(), second->GetPtr());
  EXPECT_EQ(Contents(first), a);
  EXPECT_EQ(Contents(second), b);
}

// Pins the size limit for the shared buffer from both sides: 5,999,999 bytes still use it,
// 6,000,000 do not. Runs of one letter keep the packs tiny on disk, since the limit goes by
// unpacked size.
TEST(PackRead, EntriesOfSixMillionBytesOrMoreGetABlockOfTheirOwn) {
  TempFolder dir;
  const std::string under(5999999, 'u'), at(6000000, 'v');
  const std::string pak =
      dir.Write("edge.pak", PakBytes(true, {{"under", Compressed(under), -1, -1, -1, -1, 5999999},
                                            {"at", Compressed(at), -1, -1, -1, -1, 6000000}}));
  GFileManager manager;
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
  auto* small = static_cast<GMemFile*>(manager.CreateFileReader("mnt/under"));
  auto* large = static_cast<GMemFile*>(manager.CreateFileReader("mnt/at"));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(small->GetPtr(), packio::OutputBuffer());
  EXPECT_NE(large->GetPtr(), packio::OutputBuffer());
  // The larger entry was opened after this one, so this also shows that unpacking it left the
  // shared buffer alone.
  EXPECT_EQ(Contents(small), under);
  EXPECT_EQ(Contents(large), at);
}

// The bytes are a std::string because a pack image contains zero bytes; what names the case in
// failure messages.
struct HostilePack {
  const char* what;
  std::string bytes;
};

std::vector<HostilePack> HostilePacks() {
  const std::string ok = "fine";
  // Each image has one thing wrong with it, so a failure points at one check. In the wrapping case
  // 0xFFFFFFF0 + 0x20 gives 0x10 in 32 bits, which looks like a position near the start of the
  // file; the sum has to be checked without that overflow. Keep each new case to a single wrong
  // field.
  std::vector<HostilePack> cases = {
      {"name length over 255", PakBytes(false, {{std::string(256, 'n'), ok}})},
      {"name length past the end", PakBytes(false, {{"a", ok, 200}})},
      {"entry count the file cannot hold", PakBytes(false, {{"a", ok}}, 1000)},
      {"entry count of 2^32-1", PakBytes(false, {}, 0xFFFFFFFF)},
      {"offset + size past the end", PakBytes(false, {{"a", ok, -1, 0xFFFFFF00}})},
      {"size past the end", PakBytes(false, {{"a", ok, -1, -1, 5000}})},
      {"stored size past the end", PakBytes(true, {{"a", Compressed(ok), -1, -1, 4, 1 << 20}})},
      {"offset + stored size wraps",
       PakBytes(true, {{"a", Compressed(ok), -1, 0xFFFFFFF0, 4, 0x20}})},
      {"directory offset past the end", PakBytes(false, {{"a", ok}}, -1, 1 << 30)},
      {"directory offset inside the header", PakBytes(false, {{"a", ok}}, -1, 2)},
      {"zero byte inside a name", PakBytes(false, {{std::string("a\0b", 3), ok}})},
      {"header only", std::string("\x01\x05\0\0\0", 5)},
      {"empty file", ""},
  };
  // The same directory, cut short in the middle of its last record.
  std::string cut = PakBytes(false, {{"a", ok}, {"b", ok}});
  cases.push_back({"directory cut short", cut.substr(0, cut.size() - 3)});
  return cases;
}

// Being refused is only half of the rule: a rejected pack must also leave no trace in the manager,
// neither in the pack count nor in the file index. Each case gets a new folder and manager so that
// leftovers from one cannot hide or cause a failure in the next.
TEST(PackRead, HostileDirectoriesFailCleanlyWithNothingRegistered) {
  for (const HostilePack& hostile : HostilePacks()) {
    TempFolder dir;
    const std::string pak = dir.Write("hostile.pak", hostile.bytes);
    GFileManager manager;
    EXPECT_EQ(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr) << hostile.what;
    EXPECT_EQ(manager.PackCount(), 0) << hostile.what;
    EXPECT_EQ(manager.GetFileIndex(), nullptr) << hostile.what;
  }
}

TEST(PackRead, ACorruptEntryFailsToOpenInsteadOfShowingTheLastOne) {
  TempFolder dir;
  const std::string good(500, 'g');
  std::string broken = Compressed(std::string(500, 'x'));
  // Flips bits in the middle of the stream; XOR with a nonzero value always changes the byte.
  broken[broken.size() / 2] ^= 0x55;
  // The entries "short", "long" and "liar" hold a sound 500-byte stream but claim 400, 600 and
  // 0x7FFFFFFF bytes. Unpacking must produce exactly the claimed size, so too much output is an
  // error just as too little is. The directory itself is in order, which is why the mount succeeds
  // and the faults appear only on opening.
  const std::string pak = dir.Write(
      "mixed.pak", PakBytes(true, {{"good", Compressed(good), -1, -1, -1, -1, 500},
                                   {"broken", broken, -1, -1, -1, -1, 500},
                                   {"short", Compressed(good), -1, -1, -1, -1, 400},
                                   {"long", Compressed(good), -1, -1, -1, -1, 600},
                                   {"garbage", "not zlib at all", -1, -1, -1, -1, 10},
                                   {"liar", Compressed(good), -1, -1, -1, -1, 0x7FFFFFFF}}));
  GFileManager manager;
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
  // Opened first so that the shared buffer holds 500 valid bytes. If a failed unpack still
  // returned a file, the caller would see these bytes under the wrong name.
  GFile* first = manager.CreateFileReader("mnt/good");
  EXPECT_EQ(Contents(first), good);
  manager.Close(first);
  for (const char* name : {"mnt/broken", "mnt/short", "mnt/long", "mnt/garbage", "mnt/liar"})
    EXPECT_EQ(manager.CreateFileReader(name), nullptr) << name;
  // The good file is closed by now, so any count above zero would come from a failed open.
  EXPECT_EQ(manager.OpenFileCount(), 0);
}

TEST(PackRead, APackCutShortAfterMountingFailsItsEntries) {
  TempFolder dir;
  const std::string pak = dir.Write("cut.pak", PakBytes(false, {{"a", "aaaa"}, {"b", "bbbb"}}));
  GFileManager manager;
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
  // The data runs from 5 to 8 for "a" and from 9 to 12 for "b". Cutting at 7 removes "b"
  // completely, while the offsets taken in at mount time still point there.
  ASSERT_EQ(truncate(pak.c_str(), 7), 0);
  EXPECT_EQ(manager.CreateFileReader("mnt/b"), nullptr);
}

TEST(PackRead, APackRewrittenWhileMountedGivesItsNewBytesOrFailsCleanly) {
  TempFolder dir;
  // At 9000 bytes the entry is longer than two 4096-byte pages, so reading it touches more than
  // one page of the mapping.
  const std::string big(9000, 'b');
  const std::string pak = dir.Write("live.pak", PakBytes(false, {{"a", "aaaa"}, {"big", big}}));
  GFileManager manager;
  ASSERT_NE(manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false), nullptr);
  GFile* file = manager.CreateFileReader("mnt/big");
  EXPECT_EQ(Contents(file), big);
  manager.Close(file);
  // The same layout with other bytes, written over the mounted file.
  const std::string other(9000, 'o');
  // The names and lengths match the first image, so "big" still starts at 5 + 4 = 9 and the
  // directory read at mount time stays right. The new contents must appear without mounting again.
  dir.Write("live.pak", PakBytes(false, {{"a", "AAAA"}, {"big", other}}));
  file = manager.CreateFileReader("mnt/big");
  EXPECT_EQ(Contents(file), other);
  manager.Close(file);
  // Emptied: every page of the mapping is gone.
  ASSERT_EQ(truncate(pak.c_str(), 0), 0);
  // Touching a mapped page beyond the end of its file raises SIGBUS on POSIX systems, so a null
  // result here also means that the process survived the attempt.
  EXPECT_EQ(manager.CreateFileReader("mnt/big"), nullptr);
  EXPECT_EQ(manager.CreateFileReader("mnt/a"), nullptr);
  EXPECT_EQ(manager.OpenFileCount(), 0);
}

TEST(PackExtract, WritesEveryEntryBelowTheFolder) {
  TempFolder dir;
  const std::string source = MakeSource(dir);
  const std::string pak = dir / "data.pak";
  ASSERT_EQ(GPack::Make(pak.c_str(), source.c_str(), true), 8);
  // Extract returns 0 here and also when the pack does not exist, so the result does not tell
  // success from failure. The checks below look at the files instead.
  EXPECT_EQ(GPack::Extract(pak.c_str(), (dir / "out").c_str()), 0);
  for (const auto& [path, bytes] : SourceTree()) {
    EXPECT_TRUE(TempFolder::Exists(dir / "out/" + path)) << path;
    EXPECT_FALSE(TempFolder::IsFolder(dir / "out/" + path))
        << path << " is a file, even when empty";
    EXPECT_EQ(TempFolder::Read(dir / "out/" + path), bytes) << path;
  }
  EXPECT_TRUE(TempFolder::IsFolder(dir / "out/maps/sub"));
}

// Extracts two levels down, into out/deeper, so that a name climbing one level would land in out/,
// still inside the temporary folder where the test can look for it. Both separators count, since
// pack names may use either.
TEST(PackExtract, NamesThatLeaveTheFolderAreRefused) {
  TempFolder dir;
  const std::string pak = dir.Write("evil.pak", PakBytes(false, {{"../escaped.txt", "x"},
                                                                 {"sub/../../escaped2.txt", "x"},
                                                                 {"..\\escaped3.txt", "x"},
                                                                 {dir / "absolute.txt", "x"},
                                                                 {"\\rooted.txt", "x"},
                                                                 {"..", "x"},
                                                                 {"fine/../inside.txt", "kept"},
                                                                 {"dots..name.txt", "kept"}}));
  GPack::Extract(pak.c_str(), (dir / "out/deeper").c_str());
  EXPECT_FALSE(TempFolder::Exists(dir / "out/escaped.txt"));
  EXPECT_FALSE(TempFolder::Exists(dir / "out/escaped2.txt"));
  EXPECT_FALSE(TempFolder::Exists(dir / "out/escaped3.txt"));
  EXPECT_FALSE(TempFolder::Exists(dir / "absolute.txt"));
  // An absolute name is dropped altogether, not shortened and placed below the target.
  EXPECT_FALSE(TempFolder::Exists(dir / "out/deeper/absolute.txt"));
  // Two dots inside a longer name are ordinary characters; only a whole component of ".." is
  // refused.
  EXPECT_EQ(TempFolder::Read(dir / "out/deeper/dots..name.txt"), "kept");
  EXPECT_FALSE(TempFolder::Exists(dir / "out/deeper/fine/../inside.txt"))
      << "any '..' component is refused, even one that would stay inside";
}

TEST(PackExtract, ReadsThePackNeverALooseFileOfTheSameName) {
  TempFolder dir;
  const std::string pak =
      dir.Write("named.pak", PakBytes(false, {{"shadow.txt", "from the pack"}, {"empty.txt", ""}}));
  dir.Write("cwd/shadow.txt", "loose file");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  // Makes the folder with the loose shadow.txt current, so a relative lookup of the entry name
  // would find the wrong file. The working directory belongs to the whole process, hence the saved
  // path and the change back before the results are checked.
  ASSERT_EQ(chdir((dir / "cwd").c_str()), 0);
  GPack::Extract(pak.c_str(), (dir / "out").c_str());
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(TempFolder::Read(dir / "out/shadow.txt"), "from the pack");
  EXPECT_FALSE(TempFolder::IsFolder(dir / "out/empty.txt"));
  EXPECT_EQ(TempFolder::Read(dir / "out/empty.txt"), "");
}

// Needs a file system that tells case apart, since Both.txt and both.txt must exist side by side.
// Each path component is matched on its own: an exact name first, then one that differs only in
// case, and otherwise a new name is created as the pack spells it. For "SOUNDS/hit.wav" both
// Sounds and sounds fit, and Sounds wins because 'S' sorts before 's'.
TEST(PackExtract, IntoAnExistingTreeNamesMatchIgnoringCase) {
  TempFolder dir;
  dir.Write("out/Maps/Readme.TXT", "old");
  dir.Write("out/Maps/Both.txt", "old upper");
  dir.Write("out/Maps/both.txt", "old lower");
  dir.Write("out/Sounds/Hit.wav", "old");
  dir.MakeFolders("out/sounds");
  dir.Write("out/blocked", "a file where the pack has a folder");
  const std::string pak = dir.Write("tree.pak", PakBytes(false, {{"maps/readme.txt", "new 1"},
                                                                 {"maps/both.txt", "new 2"},
                                                                 {"maps/Fresh.txt", "new 3"},
                                                                 {"SOUNDS/hit.wav", "new 4"},
                                                                 {"blocked/inner.txt", "x"},
                                                                 {"made/Deeper/", ""},
                                                                 {"made/deeper/two/f.txt", "5"}}));
  GPack::Extract(pak.c_str(), (dir / "out").c_str());
  EXPECT_EQ(TempFolder::Read(dir / "out/Maps/Readme.TXT"), "new 1");
  EXPECT_FALSE(TempFolder::Exists(dir / "out/maps"));
  EXPECT_EQ(TempFolder::Read(dir / "out/Maps/both.txt"), "new 2") << "the exact name wins";
  EXPECT_EQ(TempFolder::Read(dir / "out/Maps/Both.txt"), "old upper");
  EXPECT_EQ(TempFolder::Read(dir / "out/Maps/Fresh.txt"), "new 3") << "new names keep their case";
  EXPECT_EQ(TempFolder::Read(dir / "out/Sounds/Hit.wav"), "new 4")
      << "with no exact name, the first spelling in byte order";
  EXPECT_FALSE(TempFolder::Exists(dir / "out/sounds/hit.wav"));
  EXPECT_FALSE(TempFolder::Exists(dir / "out/SOUNDS"));
  // A file standing where the pack needs a folder is kept, and the entry below it is skipped.
  EXPECT_EQ(TempFolder::Read(dir / "out/blocked"), "a file where the pack has a folder");
  EXPECT_FALSE(TempFolder::IsFolder(dir / "out/blocked"));
  // Whichever entry comes first names the folder; the other finds it.
  const bool upper = TempFolder::IsFolder(dir / "out/made/Deeper");
  // Exactly one spelling may exist: two folders would mean the second entry missed the first, none
  // that both were lost.
  EXPECT_NE(upper, TempFolder::IsFolder(dir / "out/made/deeper"));
  EXPECT_EQ(
      TempFolder::Read(dir / (upper ? "out/made/Deeper/two/f.txt" : "out/made/deeper/two/f.txt")),
      "5");
}

// The target folder is not created either, so a wrong pack path leaves no empty folder behind.
TEST(PackExtract, AMissingPackWritesNothing) {
  TempFolder dir;
  EXPECT_EQ(GPack::Extract((dir / "none.pak").c_str(), (dir / "out").c_str()), 0);
  EXPECT_FALSE(TempFolder::Exists(dir / "out"));
}

TEST(PackMemoryDeathTest, AFailedAllocationEndsThroughTheFatalHookNotWithZero) {
  TempFolder dir;
  const std::string pak = dir.Write("plain.pak", PakBytes(false, {{"a", "aaaa"}}));
  // The block runs in a child process, so the failing allocator never reaches the other tests. It
  // is installed after the mount, which leaves the read as the step that runs out of memory.
  // Returning null from CreateFileReader would not pass: the child has to exit with the given code
  // and print the message.
  EXPECT_EXIT(
      {
        GFileManager manager;
        manager.RegisterPack(new GPack, pak.c_str(), "mnt/", false);
        packio::SetBlockAllocator([](size_t) -> void* { return nullptr; });
        manager.CreateFileReader("mnt/a");
      },
      testing::ExitedWithCode(ExitOutOfMemory), "Not Enough Memory");
}

}  // namespace
