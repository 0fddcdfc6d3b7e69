// The zip writer's archives, read back with Python's zipfile and checked
// with unzip -t: fields, methods, attributes, descriptors, encryption.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "updater/zip/ZipHandle.h"
#include "updater/zip/ZipReader.h"
#include "updater/zip/ZipWriter.h"

using namespace updater;

namespace {

// Python's view: "testzip=None" then one line per entry (see zip_report.py).
std::vector<std::string> Report(const std::string& archive, const std::string& password = "") {
  // The archive path is wrapped in single quotes so spaces in it survive the shell. The password
  // goes in as a bare word, so it must contain no spaces or shell characters.
  const std::string out =
      RunShell(std::string(VEX_PYTHON) + " " + VEX_SOURCE_DIR + "/tests/updater/zip_report.py '" +
               archive + "'" + (password.empty() ? "" : " " + password));
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    // Without a final newline, end is npos and substr cuts the huge count down to what is left. A
    // trailing newline adds no empty line: "a\nb\n" gives two.
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

// Besides returning the verdict, a failure is recorded here with unzip's own output. The status
// starts at -1 so that a run which sets nothing counts as failed.
bool UnzipTests(const std::string& archive, const std::string& password = "") {
  int status = -1;
  const std::string out = RunShell(
      "unzip -tq " + (password.empty() ? "" : "-P " + password + " ") + "'" + archive + "'",
      &status);
  EXPECT_EQ(status, 0) << out;
  return status == 0;
}

// Splits one report line at its bars. Empty fields are kept, even a last one ("a|" gives "a" and
// ""), so a missing value does not shift the columns after it.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t at = 0;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar - at));
    if (bar == std::string::npos) return fields;
    at = bar + 1;
  }
}

// Positions in a report line, in the order the script prints them; a change on either side must be
// made on both. Flags, versions and sizes are compared as decimal text, external attributes and
// byte strings as hex.
enum Field {
  kName,
  kSystem,
  kVersion,
  kExtract,
  kFlags,
  kMethod,
  kExternal,
  kInternal,
  kSize,
  kCentralExtra,
  kLocalExtra,
  kData
};

// The same bytes on every run, with no random seed: each is bits 13 to 20 of its index times the
// constant. For i = 1, 2654435761 >> 13 is 324027, whose low byte is 0xBB.
std::string Binary(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 2654435761u) >> 13);
  return bytes;
}

}  // namespace

TEST(ZipWriter, FileArchiveReadsBackWithItsFields) {
  TempFolder folder;
  const std::string binary = folder.Write("data.bin", Binary(200000));
  const std::string tool = folder.Write("tool.sh", "#!/bin/sh\n");
  // The modes are set before the files are added, because the expected external attributes depend
  // on them.
  chmod(tool.c_str(), 0755);
  const std::string readOnly = folder.Write("ro.txt", "read only\n");
  chmod(readOnly.c_str(), 0444);
  const std::string text(5000, 'a');
  const std::string archive = folder / "out.zip";

  ZipHandle* zip = ZipWriter::Create(ZipTarget::File(archive.c_str()));
  ASSERT_NE(zip, nullptr);
  // The name goes in with a backslash and is expected back as docs/readme.txt. Likewise the folder
  // "maps" below comes back as "maps/".
  EXPECT_EQ(ZipWriter::Add(zip, "docs\\readme.txt", ZipSource::Memory(text.data(), text.size())),
            kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "data.bin", ZipSource::File(binary.c_str())), kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "maps", ZipSource::Folder()), kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "inner.ZIP", ZipSource::Memory(text.data(), 100)), kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "bin/tool.sh", ZipSource::File(tool.c_str())), kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "ro.txt", ZipSource::File(readOnly.c_str())), kZipOk);
  EXPECT_EQ(CloseZip(zip), kZipOk);

  EXPECT_TRUE(UnzipTests(archive));
  const std::vector<std::string> lines = Report(archive);
  // An ASSERT, since the loop below indexes up to lines[6]: the testzip verdict and then six
  // entries in the order they were added.
  ASSERT_EQ(lines.size(), 7u) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(lines[0], "testzip=None");
  const struct {
    const char* name;
    const char* flags;
    const char* method;
    // The upper 16 bits are a Unix mode, of which the owner's part is expected. 0755 gives 0x81c0,
    // a regular file with 0700; 0444 gives 0x8100, with 0400, and the low 1 is the DOS read-only
    // bit. Memory entries have a file type but no permissions. The folder's 0x10 is the DOS
    // directory bit.
    const char* external;
    const char* internal;
  } expected[] = {
      {"docs/readme.txt", "2", "8", "80000000", "1"},
      {"data.bin", "2", "8", "81800000", "0"},
      {"maps/", "2", "0", "41c00010", "0"},
      {"inner.ZIP", "2", "0", "80000000", "0"},  // compressed already: stored
      {"bin/tool.sh", "2", "8", "81c00000", "1"},
      {"ro.txt", "2", "8", "81000001", "1"},
  };
  for (size_t i = 0; i < 6; ++i) {
    const std::vector<std::string> f = Fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 12u) << lines[i + 1];
    EXPECT_EQ(f[kName], expected[i].name);
    EXPECT_EQ(f[kSystem], "11") << f[kName];  // version made by 0x0B17
    EXPECT_EQ(f[kVersion], "23") << f[kName];
    EXPECT_EQ(f[kExtract], "20") << f[kName];
    EXPECT_EQ(f[kFlags], expected[i].flags) << f[kName];
    EXPECT_EQ(f[kMethod], expected[i].method) << f[kName];
    EXPECT_EQ(f[kExternal], expected[i].external) << f[kName];
    EXPECT_EQ(f[kInternal], expected[i].internal) << f[kName];
    // "UT": 5 bytes in the central directory, 13 in the local header, flags 7.
    EXPECT_EQ(f[kCentralExtra].substr(0, 10), "5554050007") << f[kName];
    // The extra fields are hex text, two digits a byte: 4 bytes of tag and length plus 5 of data
    // make 18 digits. In the local header, 4 plus 13 make 34.
    EXPECT_EQ(f[kCentralExtra].size(), 18u) << f[kName];
    EXPECT_EQ(f[kLocalExtra].substr(0, 10), "55540d0007") << f[kName];
    EXPECT_EQ(f[kLocalExtra].size(), 34u) << f[kName];
  }
  EXPECT_EQ(Fields(lines[2])[kSize], "200000");
}

// An output that cannot seek gets the streaming form, each entry's data
// followed by a descriptor: a pipe given as a descriptor, and a FIFO given
// by name (whose position cannot be read either).
TEST(ZipWriter, UnseekableOutputWritesDataDescriptors) {
  TempFolder folder;
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "FIFO by name" : "pipe");
    // These stay -1 in the FIFO round, where neither is used.
    int pipeFds[2] = {-1, -1};
    if (!byName) {
      ASSERT_EQ(pipe(pipeFds), 0);
    }
    std::string bytes;
    // The reader must run before the writer starts. Opening a FIFO blocks until the other end is
    // opened too, and a pipe holds a limited amount, so a writer with nobody reading could wait
    // forever.
    std::thread drain([&] {
      const int in = byName ? open(fifo.c_str(), O_RDONLY | O_CLOEXEC) : pipeFds[0];
      char block[4096];
      // The loop ends when read returns 0, which happens once every write end is closed, or on an
      // error.
      for (ssize_t got; (got = read(in, block, sizeof(block))) > 0;)
        bytes.append(block, size_t(got));
      close(in);
    });
    ZipHandle* zip = ZipWriter::Create(byName ? ZipTarget::File(fifo.c_str())
                                              : ZipTarget::Handle(pipeFds[1]));
    // EXPECT rather than ASSERT: an early return here would destroy a thread that is still
    // joinable, which terminates the program.
    EXPECT_NE(zip, nullptr);
    const std::string data = Binary(70000);
    EXPECT_EQ(ZipWriter::Add(zip, "a.bin", ZipSource::Memory(data.data(), data.size())), kZipOk);
    EXPECT_EQ(ZipWriter::Add(zip, "b.gz", ZipSource::Memory(data.data(), 1000)), kZipOk);
    EXPECT_EQ(CloseZip(zip), kZipOk);
    // The writer works on its own duplicate, so this end stays open after CloseZip. It must be
    // closed before the join, or the reader would never see the end of the data.
    if (!byName) close(pipeFds[1]);
    // The thread appends to bytes, so the string may be read only after this join.
    drain.join();

    const std::string archive = folder.Write("piped.zip", bytes);
    EXPECT_TRUE(UnzipTests(archive));
    const std::vector<std::string> lines = Report(archive);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "testzip=None");
    // Flag bits add up in decimal: 8 for the descriptor and 2 for the level make 10.
    EXPECT_EQ(Fields(lines[1])[kFlags], "10");  // descriptor + level bit
    EXPECT_EQ(Fields(lines[2])[kFlags], "10");
    EXPECT_EQ(Fields(lines[2])[kMethod], "0");
    // The descriptor's signature follows each entry's data.
    EXPECT_NE(bytes.find("PK\x07\x08"), std::string::npos);
  }
}

TEST(ZipWriter, EncryptedEntriesOpenOnlyWithThePassword) {
  TempFolder folder;
  const std::string archive = folder / "secret.zip";
  ZipHandle* zip = ZipWriter::Create(ZipTarget::File(archive.c_str()), "s3cret");
  ASSERT_NE(zip, nullptr);
  const std::string data = "attack at dawn, " + std::string(3000, 'x');
  EXPECT_EQ(ZipWriter::Add(zip, "plan.txt", ZipSource::Memory(data.data(), data.size())), kZipOk);
  // The .zip name should make this entry stored, as inner.ZIP is above. Its text is then not
  // disguised by compression, so the search for "attack" below really tests the encryption.
  EXPECT_EQ(ZipWriter::Add(zip, "plan.zip", ZipSource::Memory(data.data(), 64)), kZipOk);
  EXPECT_EQ(ZipWriter::Add(zip, "empty", ZipSource::Folder()), kZipOk);
  EXPECT_EQ(CloseZip(zip), kZipOk);

  EXPECT_TRUE(UnzipTests(archive, "s3cret"));
  const std::vector<std::string> lines = Report(archive, "s3cret");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "testzip=None");
  // 1 for encrypted, 8 for the descriptor and 2 for the level. The descriptor is expected here
  // even though the output is an ordinary file that can seek.
  EXPECT_EQ(Fields(lines[1])[kFlags], "11");  // encrypted, descriptor, level bit
  // The first 16 bytes of the decrypted data, "attack at dawn, ", as 32 hex digits.
  EXPECT_EQ(Fields(lines[1])[kData], "61747461636b206174206461776e2c20");
  EXPECT_EQ(Fields(lines[2])[kFlags], "11");
  EXPECT_EQ(Fields(lines[3])[kFlags], "2");  // folders are never encrypted
  EXPECT_EQ(TempFolder::Read(archive).find("attack"), std::string::npos);

  // Starts at 0, the value that would fail the check, so the command itself has to report the
  // error.
  int status = 0;
  RunShell("unzip -tq -P wrong '" + archive + "'", &status);
  EXPECT_NE(status, 0);
}

TEST(ZipWriter, MemoryArchivesAndTheirLimits) {
  TempFolder folder;
  std::vector<char> block(4096);
  ZipHandle* zip = ZipWriter::Create(ZipTarget::Memory(block.data(), block.size()));
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipWriter::Add(zip, "a.txt", ZipSource::Memory("hello", 5)), kZipOk);
  void* memory = nullptr;
  uint64_t length = 0;
  // Asking for the memory finishes the archive: the block is complete from here on, and a later
  // Add gets kZipEnded.
  EXPECT_EQ(ZipWriter::GetMemory(zip, &memory, &length), kZipOk);
  EXPECT_EQ(memory, block.data());
  EXPECT_EQ(ZipWriter::Add(zip, "late.txt", ZipSource::Memory("x", 1)), kZipEnded);
  EXPECT_TRUE(UnzipTests(folder.Write("mem.zip", std::string(block.data(), length))));
  EXPECT_EQ(CloseZip(zip), kZipOk);

  // A block made by the writer.
  zip = ZipWriter::Create(ZipTarget::Memory(nullptr, 1 << 20));
  ASSERT_NE(zip, nullptr);
  const std::string data = Binary(100000);
  EXPECT_EQ(ZipWriter::Add(zip, "b.bin", ZipSource::Memory(data.data(), data.size())), kZipOk);
  EXPECT_EQ(ZipWriter::GetMemory(zip, &memory, &length), kZipOk);
  // The block is copied out while the handle is still open, since it was made by the writer and
  // not by the test.
  EXPECT_TRUE(UnzipTests(folder.Write("mapped.zip", std::string((char*)memory, length))));
  EXPECT_EQ(CloseZip(zip), kZipOk);

  // Too small: the write fails and every later entry is refused.
  zip = ZipWriter::Create(ZipTarget::Memory(block.data(), 100));
  ASSERT_NE(zip, nullptr);
  // The first failure names its cause, the 100-byte block being too small; the entry after it gets
  // the general kZipFailed.
  EXPECT_EQ(ZipWriter::Add(zip, "b.bin", ZipSource::Memory(data.data(), data.size())),
            kZipMemorySize);
  EXPECT_EQ(ZipWriter::Add(zip, "c.txt", ZipSource::Memory("c", 1)), kZipFailed);
  CloseZip(zip);

  // A size of 0 is refused at creation. There is then no handle to ask, so the reason comes from
  // LastResult.
  EXPECT_EQ(ZipWriter::Create(ZipTarget::Memory(block.data(), 0)), nullptr);
  EXPECT_EQ(ZipWriter::LastResult(), kZipMemorySize);
}

TEST(ZipWriter, ArchiveAfterExistingBytesCountsOffsetsFromTheFileStart) {
  TempFolder folder;
  const std::string archive = folder / "prefixed.zip";
  const int fd = open(archive.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "#!self-extractor\n", 17), 17);
  // The descriptor stands at offset 17, just past the prefix, and the archive has to begin there
  // without touching those bytes.
  ZipHandle* zip = ZipWriter::Create(ZipTarget::Handle(fd));
  close(fd);  // the writer holds its own duplicate
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipWriter::Add(zip, "a.txt", ZipSource::Memory("abc", 3)), kZipOk);
  EXPECT_EQ(CloseZip(zip), kZipOk);
  const std::vector<std::string> lines = Report(archive);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "testzip=None");
  EXPECT_EQ(Fields(lines[1])[kData], "616263");
  EXPECT_EQ(TempFolder::Read(archive).substr(0, 17), "#!self-extractor\n");
}

TEST(ZipWriter, CallerErrorsAreResultCodes) {
  TempFolder folder;
  ZipHandle* zip = ZipWriter::Create(ZipTarget::File((folder / "e.zip").c_str()));
  ASSERT_NE(zip, nullptr);
  EXPECT_EQ(ZipWriter::Add(zip, "", ZipSource::Memory("x", 1)), kZipArguments);
  // A null pointer with a length and a valid pointer with length 0 are both argument errors, so an
  // empty entry cannot be added from memory.
  EXPECT_EQ(ZipWriter::Add(zip, "x", ZipSource::Memory(nullptr, 1)), kZipArguments);
  EXPECT_EQ(ZipWriter::Add(zip, "x", ZipSource::Memory("x", 0)), kZipArguments);
  EXPECT_EQ(ZipWriter::Add(zip, "x", ZipSource::File((folder / "missing").c_str())), kZipNoFile);
  EXPECT_EQ(ZipWriter::GetMemory(zip, nullptr, nullptr), kZipNotMemory);
  EXPECT_EQ(ZipWriter::Add(nullptr, "x", ZipSource::Folder()), kZipArguments);
  // Refused entries leave the archive usable.
  EXPECT_EQ(ZipWriter::Add(zip, "ok.txt", ZipSource::Memory("ok", 2)), kZipOk);
  EXPECT_EQ(CloseZip(zip), kZipOk);
  EXPECT_EQ(ZipWriter::Create(ZipTarget::File((folder / "no/such/dir.zip").c_str())), nullptr);
  EXPECT_EQ(ZipWriter::LastResult(), kZipNoFile);

  // A reading handle given to the writer, and the shared close.
  ZipHandle* reader = ZipReader::OpenHandle((folder / "e.zip").c_str());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(ZipWriter::Add(reader, "x", ZipSource::Folder()), kZipMode);
  ZipItem item;
  // Index -1 asks for the archive as a whole, and item.index then holds the number of entries. It
  // is 1, which shows that the refused entries left nothing behind.
  EXPECT_EQ(ZipReader::GetItem(reader, -1, item), kZipOk);
  EXPECT_EQ(item.index, 1);
  EXPECT_EQ(ZipReader::GetItem(reader, 0, item), kZipOk);
  EXPECT_EQ(item.name, "ok.txt");
  // Entries count from 0, so with one entry index 1 is already past the end.
  EXPECT_EQ(ZipReader::GetItem(reader, 1, item), kZipArguments);
  EXPECT_EQ(CloseZip(reader), kZipOk);
  EXPECT_EQ(CloseZip(nullptr), kZipArguments);
}

TEST(ZipWriter, ResultTexts) {
  char buffer[64];
  EXPECT_EQ(DescribeZipResult(kZipOk, buffer, sizeof(buffer)), 7u);
  EXPECT_STREQ(buffer, "Success");
  // The length is returned even with no buffer, and it leaves out the terminator: "Success" is 7
  // and this text 23.
  EXPECT_EQ(DescribeZipResult(0x12345, nullptr, 0), 23u);
  DescribeZipResult(0x12345, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "unknown zip result code");
  // Eight bytes hold seven characters and the terminator.
  DescribeZipResult(kZipNoDuplicate, buffer, 8);
  EXPECT_STREQ(buffer, "Culdn't");  // shortened to fit, terminated
  // This call is made to fail, so that there is a last result for code 1 to describe.
  ZipWriter::Create(ZipTarget::Memory(nullptr, 0));
  DescribeZipResult(1, buffer, sizeof(buffer));  // 1: the last result
  EXPECT_STREQ(buffer, "Caller: not enough space allocated for memory zipfile");
}
