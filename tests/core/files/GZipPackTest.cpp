/*
 * Writes zip archives through GFileManager, mounts them as GZipPack and reads the entries back,
 * then repeats this with single header fields overwritten. StandardZip supplies the same three
 * entries in a fixed order, and the tests patch its bytes at offsets from the zip format before
 * ZipMount registers the result under "zip/". Damage to one entry must show only when that entry
 * is opened, while damage to the end record or the directory must make the mount itself fail.
 * Writing follows a fixed order: CreateZIP, writers opened with "wz" and closed, then CloseZIP.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/GZipPack.h"
#include "core/files/PackIO.h"
#include "tests/support/FileContents.h"
#include "tests/support/TempFolder.h"

namespace {

// Zip fields can start at any offset, so the helpers copy bytes instead of casting a pointer. They
// use the byte order of the machine, which matches the little-endian zip format only on
// little-endian hosts. The caller must make sure the field lies inside the string.
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
uint16_t Get16(const std::string& bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}
// Patching keeps the length of the archive, so offsets found before a patch still hold after it.
void Set16(std::string& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }
void Set32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

const std::string kAlpha = "alpha text, alpha text, alpha text";
const std::string kBeta(20000, 'b');

// A zip written the engine's way: CreateZIP, "wz" writers, CloseZIP.
std::string WriteZip(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& files) {
  GFileManager manager;
  manager.CreateZIP(path.c_str());
  // EXPECT rather than ASSERT, because the fatal form can only be used in functions that return
  // void.
  EXPECT_NE(manager.GetZIPFile(), nullptr);
  for (const auto& [name, bytes] : files) {
    GFile* writer = manager.CreateFileWriter(name.c_str(), "wz");
    EXPECT_TRUE(writer && writer->IsMemFile());
    // An empty file is opened and closed without a write and must still become an entry.
    if (!bytes.empty()) writer->Write(bytes.data(), int(bytes.size()));
    manager.Close(writer);
  }
  manager.CloseZIP();
  EXPECT_EQ(manager.GetZIPFile(), nullptr);
  // Read only after CloseZIP, once the directory and end record are in the file.
  return TempFolder::Read(path);
}

// The order matters to the callers: Alpha.txt is the first central record, which the damage tests
// patch, and beta.bin has index 1. The names use both separators, and only their last component is
// stored.
std::string StandardZip(const TempFolder& dir) {
  return WriteZip(
      dir / "made.zip",
      {{"first/Alpha.txt", kAlpha}, {"second\\deeper/beta.bin", kBeta}, {"empty.txt", ""}});
}

// Searches from the back because the end record closes the archive and entry data could contain
// the same four bytes. Gives npos when there is none.
size_t EndRecord(const std::string& zip) { return zip.rfind(std::string("PK\x05\x06", 4)); }

// Mounts one archive image for the length of a test. The pack pointer is null when the archive was
// refused, so tests check it before reading.
struct ZipMount {
  GFileManager manager;
  GZipPack* pack = nullptr;
  ZipMount(const TempFolder& dir, const std::string& bytes) {
    const std::string path = dir.Write("mounted.zip", bytes);
    pack = static_cast<GZipPack*>(manager.RegisterPack(new GZipPack, path.c_str(), "zip/", false));
  }
  // The text is copied out before Close, so it stays valid when a later open reuses the shared
  // buffer.
  std::string Read(const char* path) {
    GFile* file = manager.CreateFileReader(path);
    const std::string text = Contents(file);
    manager.Close(file);
    return text;
  }
};

TEST(ZipWrite, WriterFilesBecomeDeflatedEntriesNamedByBaseName) {
  TempFolder dir;
  const std::string zip = StandardZip(dir);
  const size_t end = EndRecord(zip);
  ASSERT_NE(end, std::string::npos);
  ASSERT_EQ(Get16(zip, end + 10), 3);
  // The end record holds the entry count at +10 and the directory offset at +16.
  size_t at = Get32(zip, end + 16);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get16(zip, at + 10), 8) << "deflated";
    const uint16_t nameLength = Get16(zip, at + 28);
    names.push_back(zip.substr(at + 46, nameLength));
    // A central record is 46 fixed bytes followed by name, extra field and comment, whose lengths
    // stand at +28, +30 and +32. All three must be added to reach the next record.
    at += 46 + nameLength + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha.txt", "beta.bin", "empty.txt"}));
}

TEST(ZipRead, EntriesWrittenHereReadBackByteExact) {
  TempFolder dir;
  ZipMount m(dir, StandardZip(dir));
  ASSERT_NE(m.pack, nullptr);
  EXPECT_EQ(m.Read("zip/alpha.txt"), kAlpha);
  // Lookup ignores case and takes '\' for '/', in the mount path as well as in the name.
  EXPECT_EQ(m.Read("ZIP\\Beta.bin"), kBeta);
  EXPECT_EQ(m.Read("zip/empty.txt"), "");
  FIdx* entry = m.manager.FindEntry("zip/beta.bin");
  ASSERT_NE(entry, nullptr);
  // The index is the entry's position in the archive, counted from 0.
  EXPECT_EQ(entry->index, 1);
  EXPECT_EQ(entry->size, kBeta.size());
  EXPECT_EQ(entry->storedSize, 0u);
  EXPECT_TRUE(m.pack->OpenPack("whatever", "else/")) << "a second open changes nothing";
  EXPECT_STREQ(m.pack->GetPath(), "zip/");
}

TEST(ZipRead, SmallEntriesUseTheSharedBufferFollowedByAZero) {
  TempFolder dir;
  ZipMount m(dir, StandardZip(dir));
  auto* file = static_cast<GMemFile*>(m.manager.CreateFileReader("zip/alpha.txt"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetPtr(), packio::OutputBuffer());
  EXPECT_EQ(file->GetPtr()[kAlpha.size()], 0);
  // Affects later opens only: the file opened above keeps its place in the shared buffer.
  m.pack->SetUseStaticBuffer(false);
  auto* own = static_cast<GMemFile*>(m.manager.CreateFileReader("zip/alpha.txt"));
  EXPECT_NE(own->GetPtr(), packio::OutputBuffer());
  EXPECT_EQ(Contents(own), kAlpha);
}

// Entries are located by offsets and not by signatures, so overwritten header signatures must not
// stop them from being read. The end record is different, since it has to be searched for, and
// there a second signature is accepted: the bytes 02 07 05 06.
TEST(ZipRead, TheOtherEndSignatureAndAlteredHeaderSignaturesAreAccepted) {
  TempFolder dir;
  std::string zip = StandardZip(dir);
  // Must come before the patch, because EndRecord looks for the usual signature.
  const size_t end = EndRecord(zip);
  zip[end] = 0x02;
  zip[end + 1] = 0x07;
  size_t at = Get32(zip, end + 16);
  for (int i = 0; i < 3; ++i) {
    Set32(zip, Get32(zip, at + 42), 0xDEADBEEF);  // local header signature
    const size_t next = at + 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
    Set32(zip, at, 0x12345678);  // central header signature
    at = next;
  }
  ZipMount m(dir, zip);
  ASSERT_NE(m.pack, nullptr);
  EXPECT_EQ(m.Read("zip/alpha.txt"), kAlpha);
  EXPECT_EQ(m.Read("zip/beta.bin"), kBeta);
}

TEST(ZipRead, TheEndRecordIsFoundBehindACommentOfUpTo65000Bytes) {
  TempFolder dir;
  std::string zip = StandardZip(dir);
  const size_t end = EndRecord(zip);
  std::string commented = zip;
  // Offset +20 is the comment length, which has to agree with the bytes appended.
  Set16(commented, end + 20, 65000);
  commented += std::string(65000, 'c');
  ZipMount near(dir, commented);
  ASSERT_NE(near.pack, nullptr);
  EXPECT_EQ(near.Read("zip/alpha.txt"), kAlpha);

  std::string far = zip;
  Set16(far, end + 20, 65535);
  far += std::string(65535, 'c');
  // A separate folder, because ZipMount writes to a fixed file name and the first archive is still
  // mounted.
  TempFolder other;
  ZipMount tooFar(other, far);
  EXPECT_EQ(tooFar.pack, nullptr);
}

// The offsets in the archive were written without the prefix, so each is 1000 less than the real
// position. The reader has to find that shift and add it for the directory and for the local
// headers.
TEST(ZipRead, DataInFrontOfTheArchiveIsSkipped) {
  TempFolder dir;
  ZipMount m(dir, std::string(1000, 'x') + StandardZip(dir));
  ASSERT_NE(m.pack, nullptr);
  EXPECT_EQ(m.Read("zip/beta.bin"), kBeta);
}

TEST(ZipRead, DamagedEntriesFailToOpen) {
  TempFolder dir;
  const std::string zip = StandardZip(dir);
  const size_t end = EndRecord(zip);
  const size_t central = Get32(zip, end + 16);  // the first entry: Alpha.txt
  const size_t local = Get32(zip, central + 42);
  // The stream follows the 30 fixed bytes of the local header, its name and its extra field. These
  // lengths are taken from the local header, as they may differ from the central ones.
  const size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case starts again from the intact archive and changes Alpha.txt alone, so one check is
  // tested at a time.
  std::vector<Case> cases;
  std::string bytes = zip;
  Set32(bytes, central + 16, Get32(zip, central + 16) ^ 1);
  cases.push_back({"wrong CRC", bytes});
  bytes = zip;
  bytes[data + 2] ^= 0x5A;
  cases.push_back({"damaged deflate stream", bytes});
  bytes = zip;
  // The text is 34 bytes long, so unpacking must stop with an error once it passes the claimed 10.
  Set32(bytes, central + 24, 10);
  cases.push_back({"size smaller than the stream", bytes});
  bytes = zip;
  // Deflate expands at most about 1032 to 1, so a stream this short cannot reach nearly 2 GiB; the
  // claim can be refused without reserving that much.
  Set32(bytes, central + 24, 0x7FFFFFF0);
  cases.push_back({"size no deflate stream can reach", bytes});
  bytes = zip;
  Set16(bytes, central + 10, 12);
  // Both headers get the same value; otherwise the mismatch covered by the next case would be the
  // reason for the failure.
  Set16(bytes, local + 8, 12);
  cases.push_back({"unknown method", bytes});
  bytes = zip;
  Set16(bytes, local + 8, 0);
  cases.push_back({"local method differs", bytes});
  bytes = zip;
  // Bit 0 of the flags marks an encrypted entry.
  Set16(bytes, central + 8, 1);
  cases.push_back({"encrypted", bytes});
  bytes = zip;
  Set32(bytes, central + 20, 0x7FFFFFFF);
  cases.push_back({"compressed size past the end", bytes});
  bytes = zip;
  Set32(bytes, central + 42, 0x7FFFFFFF);
  cases.push_back({"local header past the end", bytes});
  for (const Case& c : cases) {
    TempFolder scratch;
    ZipMount m(scratch, c.bytes);
    // The directory is still readable, so the mount has to succeed and leave the fault to the
    // open.
    ASSERT_NE(m.pack, nullptr) << c.what;
    GFile* good = m.manager.CreateFileReader("zip/empty.txt");
    EXPECT_EQ(Contents(good), "") << c.what;
    EXPECT_EQ(m.manager.CreateFileReader("zip/alpha.txt"), nullptr) << c.what;
    // Read after the failed open, which shows that the failure did not upset the pack or its
    // shared buffer.
    EXPECT_EQ(m.Read("zip/beta.bin"), kBeta) << c.what << ": the other entries still read";
  }
}

TEST(ZipRead, HostileArchivesFailToOpen) {
  TempFolder dir;
  const std::string zip = StandardZip(dir);
  const size_t end = EndRecord(zip);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A full end record has 22 bytes, so the last case keeps less than half of it.
  std::vector<Case> cases = {{"no end record", zip.substr(0, end)},
                             {"empty file", ""},
                             {"end record cut short", zip.substr(0, end + 10)}};
  std::string bytes = zip;
  // The count is stored twice, for this disk and in total. Both are changed here and below, so
  // that a disagreement between them is not what gets noticed.
  Set16(bytes, end + 8, 0);
  Set16(bytes, end + 10, 0);
  cases.push_back({"no entries", bytes});
  bytes = zip;
  // 60000 records need at least 60000 * 46 = 2,760,000 bytes, far more than the directory has.
  Set16(bytes, end + 8, 60000);
  Set16(bytes, end + 10, 60000);
  cases.push_back({"more entries than the directory holds", bytes});
  bytes = zip;
  Set32(bytes, end + 12, 0xFFFFFF00);
  cases.push_back({"directory larger than the file", bytes});
  bytes = zip;
  Set32(bytes, end + 16, 0xFFFFFF00);
  cases.push_back({"directory offset past the end", bytes});
  bytes = zip;
  Set16(bytes, end + 4, 1);
  cases.push_back({"multi-disk archive", bytes});
  bytes = zip;
  // The first record's name length becomes 65535, which runs far beyond the directory.
  Set16(bytes, Get32(zip, end + 16) + 28, 0xFFFF);
  cases.push_back({"name running past the directory", bytes});
  for (const Case& c : cases) {
    TempFolder scratch;
    ZipMount m(scratch, c.bytes);
    EXPECT_EQ(m.pack, nullptr) << c.what;
    EXPECT_EQ(m.manager.GetFileIndex(), nullptr) << c.what;
  }
}

// The second CreateZIP must complete one.zip before two.zip starts, and later writers go only to
// the new archive. Mounting both under different paths shows which entry ended up where.
TEST(ZipWrite, CreateZipFinishesAnArchiveAlreadyOpen) {
  TempFolder dir;
  GFileManager manager;
  manager.CreateZIP((dir / "one.zip").c_str());
  GFile* writer = manager.CreateFileWriter("inside/one.txt", "wz");
  writer->Write("one", 3);
  manager.Close(writer);
  manager.CreateZIP((dir / "two.zip").c_str());
  manager.Close(manager.CreateFileWriter("two.txt", "wz"));
  manager.CloseZIP();

  GFileManager reader;
  ASSERT_NE(reader.RegisterPack(new GZipPack, (dir / "one.zip").c_str(), "one/", false), nullptr);
  EXPECT_EQ(Contents(reader.CreateFileReader("one/one.txt")), "one");
  EXPECT_EQ(reader.CreateFileReader("one/two.txt"), nullptr);
  ASSERT_NE(reader.RegisterPack(new GZipPack, (dir / "two.zip").c_str(), "two/", false), nullptr);
  EXPECT_EQ(Contents(reader.CreateFileReader("two/two.txt")), "");
}

TEST(ZipWrite, LargeWriterFilesNeverOverflow) {
  TempFolder dir;
  std::string big(9 << 20, '\0');
  // Mixes the index so that neighbouring bytes differ while each run gives the same data: the
  // first three are 0, 187 and 119. At 9 MiB the file is also well above the sizes used in the
  // other zip tests.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 2654435761u) >> 13);
  ZipMount m(dir, WriteZip(dir / "big.zip", {{"big.bin", big}}));
  ASSERT_NE(m.pack, nullptr);
  EXPECT_EQ(m.Read("zip/big.bin"), big);
}

}  // namespace
