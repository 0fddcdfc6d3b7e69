/*
 * Holds the disk file and the memory file to the same behaviour and checks the formats that
 * strings, tokens and arrays take in a file. OnBothForms runs one check on a GFile opened from
 * disk and on a GMemFile over the same bytes, both through a GFile reference, so a difference in
 * answers fails the test. The write tests do the same through tables of open functions. Later
 * tests cover what belongs to memory files, such as fixed, owned and mapped blocks, and then write
 * values and read them back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/WholeFile.h"
#include "tests/support/TempFolder.h"

namespace {

// A memory file over a copy of text that it owns.
GMemFile* MemoryOver(const std::string& text) {
  // The extra byte keeps malloc from being asked for zero bytes when text is empty, for which it
  // may return null. The file's size leaves it out.
  auto* block = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(block, text.data(), text.size());
  auto* file = new GMemFile;
  file->Open(block, long(text.size()), true);
  return file;
}

// Runs a check on both forms of a file holding text.
template <class Check>
void OnBothForms(const std::string& text, Check check) {
  // The check runs twice, each time on a fresh file at position 0, so it must not carry state from
  // one run to the next. A failed ASSERT inside it ends that run and not the test.
  TempFolder dir;
  const std::string path = dir.Write("both.bin", text);
  GFile real;
  ASSERT_TRUE(real.Open(path.c_str(), "rb"));
  check(static_cast<GFile&>(real));
  std::unique_ptr<GMemFile> memory(MemoryOver(text));
  check(static_cast<GFile&>(*memory));
}

TEST(GFileGetS, CrLfAndLfReadAlike) {
  OnBothForms("A\r\nB", [](GFile& file) {
    char line[16];
    // The count is of the characters stored: "A\r\n" becomes "A\n" and gives 2, a last line
    // without an end gives 1, and the end of the file gives 0 with an empty line.
    EXPECT_EQ(file.GetS(line, 10), 2);
    EXPECT_STREQ(line, "A\n");
    EXPECT_EQ(file.GetS(line, 10), 1);
    EXPECT_STREQ(line, "B");
    EXPECT_EQ(file.GetS(line, 10), 0);
    EXPECT_STREQ(line, "");
  });
}

TEST(GFileGetS, ALoneCarriageReturnEndsALineAndKeepsTheNextByte) {
  OnBothForms("A\rB\n", [](GFile& file) {
    char line[16];
    // After '\r' the reader has to look at the next byte for a '\n'; here that is 'B', which must
    // still start the next line.
    EXPECT_EQ(file.GetS(line, 10), 2);
    EXPECT_STREQ(line, "A\n");
    EXPECT_EQ(file.GetS(line, 10), 2);
    EXPECT_STREQ(line, "B\n");
  });
}

TEST(GFileGetS, ALineOfMaxCharactersReadsAsZeroAndStaysTerminated) {
  OnBothForms("abcd\n", [](GFile& file) {
    // The limit counts characters without the terminator, so a limit of 4 needs 5 bytes. Filling
    // with 'x' proves that the zero in line[4] was written by GetS. The answer 0 is the same as at
    // the end of the file.
    char line[5];
    std::memset(line, 'x', sizeof(line));
    EXPECT_EQ(file.GetS(line, 4), 0);
    EXPECT_EQ(line[4], 0);
  });
}

TEST(GFileTokens, AWrongTokenConsumesItsTwoBytes) {
  std::unique_ptr<GMemFile> file(MemoryOver(std::string("\x34\x12\x78\x56", 4)));
  // Tokens are two bytes, low byte first: 34 12 is 0x1234. The mismatch moves on to 78 56, which
  // is 0x5678, and the third call finds no bytes left.
  EXPECT_FALSE(file->TestToken(0x1235));
  EXPECT_EQ(file->Tell(), 2);
  EXPECT_TRUE(file->TestToken(0x5678));
  EXPECT_FALSE(file->TestToken(0x5678));
}

TEST(GFileCRC, MatchesCksumAndKeepsThePosition) {
  OnBothForms("abc", [](GFile& file) {
    file.Seek(1, 0);
    EXPECT_EQ(file.GetCRC(), 1219131554u);
    EXPECT_EQ(file.Tell(), 1);
  });
  OnBothForms("", [](GFile& file) { EXPECT_EQ(file.GetCRC(), 0xFFFFFFFFu); });
}

// Record writers compare Write's answer with the byte count or take any
// positive answer as the whole write: both forms must answer alike, n for a
// whole write and 0 for nothing written.
TEST(GFileWrite, BothFormsAnswerTheCountOfAWholeWriteAndZeroOtherwise) {
  TempFolder dir;
  char fixed[8] = {};
  struct Case {
    const char* what;
    std::function<GFile*()> open;
    std::function<std::string(GFile&)> written;
  } cases[] = {
      {"disk file",
       [&] {
         auto* file = new GFile;
         EXPECT_TRUE(file->Open((dir / "out.bin").c_str(), "wb"));
         return file;
       },
       [&](GFile& file) {
         // Closing pushes buffered bytes out, without which reading the path back could miss them.
         EXPECT_TRUE(file.Close());
         return TempFolder::Read(dir / "out.bin");
       }},
      {"growable memory file",
       [] {
         auto* file = new GMemFile;
         EXPECT_TRUE(file->OpenGrowable("out", "", nullptr));
         return file;
       },
       [](GFile& file) {
         auto& memory = static_cast<GMemFile&>(file);
         return std::string(reinterpret_cast<char*>(memory.GetPtr()), size_t(memory.GetSize()));
       }},
      {"memory file over a fixed block",
       [&] {
         auto* file = new GMemFile;
         EXPECT_TRUE(file->Open(fixed, sizeof(fixed), false));
         return file;
       },
       [&](GFile& file) { return std::string(fixed, size_t(file.GetSize())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<GFile> file(c.open());
    EXPECT_EQ(file->Write("12345", 5), 5);
    EXPECT_EQ(file->Write("x", 1), 1);
    EXPECT_EQ(file->Write("", 0), 0);
    EXPECT_EQ(file->Write("y", -1), 0);
    // 5 + 1: the writes of 0 and -1 bytes moved nothing. The token then adds 0x41 and 0x42, low
    // byte first, which read as "AB".
    EXPECT_EQ(file->Tell(), 6);
    EXPECT_TRUE(file->PutToken(0x4241)) << "a token's two bytes";
    EXPECT_EQ(file->GetSize(), 8);
    EXPECT_EQ(c.written(*file), "12345xAB");
  }
}

TEST(GFileWrite, AWriteThatDoesNotGoWhollyAnswersZeroOnBothForms) {
  TempFolder dir;
  const std::string big(1 << 20, 'b');  // past any stdio buffer: written at once
  char fixed[8] = {};
  struct Case {
    const char* what;
    bool memory;
    std::function<bool(GFile&)> open;
  } cases[] = {
      {"disk file opened for reading", false,
       [&](GFile& file) { return file.Open(dir.Write("in.bin", "abc").c_str(), "rb"); }},
      {"disk file at the file size limit", false,
       [&](GFile& file) { return file.Open((dir / "full.bin").c_str(), "wb"); }},
      {"closed disk file", false, [](GFile&) { return true; }},
      {"memory file over a block too small", true,
       [&](GFile& file) { return static_cast<GMemFile&>(file).Open(fixed, 8, false); }},
  };
  // Files stop growing at 64 KiB while the writes run.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit; with the signal ignored the
  // write fails and can be checked.
  const sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowering the soft limit alone leaves the hard one, so the saved value can be set again without
  // privileges.
  small.rlim_cur = 64 * 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<GFile> file(c.memory ? new GMemFile : new GFile);
    ASSERT_TRUE(c.open(*file));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_EQ(file->Write(big.data(), int(big.size())), 0);
    EXPECT_FALSE(SaveString(*file, String(big.c_str())));
    // The file is closed while the limit still holds, so bytes left in a buffer cannot be written
    // past 64 KiB. The limit is then lifted for the next case's setup.
    file.reset();
    setrlimit(RLIMIT_FSIZE, &saved);
  }
  signal(SIGXFSZ, previous);
}

TEST(GFileForm, AClosedFileReadsAndSeeksNothing) {
  TempFolder dir;
  GFile file;
  ASSERT_TRUE(file.Open((dir / "out.bin").c_str(), "wb"));
  ASSERT_EQ(file.Write("12345", 5), 5);
  EXPECT_EQ(file.GetSize(), 5);
  file.Close();
  EXPECT_EQ(file.Read(nullptr, 4), 0);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.GetC(), -1);
  EXPECT_EQ(TempFolder::Read(dir / "out.bin"), "12345");
}

TEST(GFileForm, OpensCaseInsensitivelyButNeverAFolder) {
  TempFolder dir;
  dir.Write("Textures/Wall.TGA", "tga");
  GFile file;
  EXPECT_TRUE(file.Open((dir / "textures/wall.tga").c_str(), "rb"));
  EXPECT_EQ(file.GetSize(), 3);
  // On Linux fopen succeeds on a folder opened for reading, so Open has to rule folders out
  // itself.
  EXPECT_FALSE(file.Open((dir / "textures").c_str(), "rb"));
  EXPECT_FALSE(file.Open((dir / "textures/none.tga").c_str(), "rb"));
}

// A file read whole holds its bytes from the start, wherever its reader
// stood, and the reader stays there; a file being written is read with what
// was written and not yet flushed.
TEST(ReadIntoMemory, TakesTheWholeFileFromAnyPositionAndLeavesThePosition) {
  const std::string text = "0123456789" + std::string(70000, 'x') + "end";
  // The start, a place inside, and the end at 70013, where nothing is left to read.
  for (const int64_t from : {int64_t(0), int64_t(7), int64_t(text.size())})
    OnBothForms(text, [&](GFile& file) {
      ASSERT_EQ(file.Seek(from, 0), 0);
      std::unique_ptr<GMemFile> whole(ReadIntoMemory(file));
      ASSERT_TRUE(whole) << "from " << from;
      ASSERT_EQ(whole->GetSize(), int32_t(text.size()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->GetPtr()), text.size()), text);
      EXPECT_EQ(file.Tell(), from);
      char next;
      EXPECT_EQ(file.Read(&next, 1), from < int64_t(text.size()) ? 1 : 0);
      if (from < int64_t(text.size())) {
        EXPECT_EQ(next, text[size_t(from)]);
      }
    });
  TempFolder dir;
  GFile written;
  ASSERT_TRUE(written.Open((dir / "written.bin").c_str(), "w+b"));
  ASSERT_EQ(written.Write("pending", 7), 7);
  std::unique_ptr<GMemFile> whole(ReadIntoMemory(written));
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole->GetPtr()), 7), "pending");
  EXPECT_EQ(written.Tell(), 7);
  // Writing goes on where it stood: the byte lands after "pending", so the read in between did not
  // upset the stream.
  ASSERT_EQ(written.Write("+", 1), 1);
  written.Close();
  EXPECT_EQ(TempFolder::Read(dir / "written.bin"), "pending+");
}

TEST(GMemFileRead, StopsAtTheEndOfTheBlock) {
  std::unique_ptr<GMemFile> file(MemoryOver(std::string(100, 'z')));
  char buffer[10];
  ASSERT_EQ(file->Seek(95, 0), 0);
  EXPECT_EQ(file->Read(buffer, 10), 5);
  EXPECT_EQ(file->Read(buffer, 10), 0);
  EXPECT_EQ(file->GetC(), -1);
}

TEST(GMemFileSeek, StaysWithinTheBlock) {
  std::unique_ptr<GMemFile> file(MemoryOver(std::string(100, 'z')));
  EXPECT_EQ(file->Seek(0, 2), 0);
  EXPECT_EQ(file->Tell(), 100);
  EXPECT_EQ(file->Seek(-4, 2), 0);
  EXPECT_EQ(file->Tell(), 96);
  // The position is 96 of 100: 96 + 5 is 101, 96 - 97 is -1, and 3 is no valid whence. 1 << 40 cut
  // to 32 bits would be 0 and look valid, and INT64_MAX would overflow when added to the position
  // or the end, so the range has to be checked before the sum is formed.
  struct Case {
    int64_t offset;
    int whence;
  } refused[] = {{-1, 0},        {101, 0},      {5, 1}, {-97, 1},
                 {1, 2},         {-101, 2},     {0, 3}, {int64_t(1) << 40, 0},
                 {INT64_MAX, 1}, {INT64_MAX, 2}};
  for (const Case& c : refused) {
    EXPECT_EQ(file->Seek(c.offset, c.whence), -1) << c.offset << " from " << c.whence;
    EXPECT_EQ(file->Tell(), 96);
  }
  GMemFile closed;
  EXPECT_EQ(closed.Seek(0, 0), -1);
  EXPECT_EQ(closed.Tell(), 0);
  EXPECT_EQ(closed.GetCurPtr(), nullptr);
}

// A reader in place sees the unread bytes where they lie and moves on only
// over bytes that are there.
TEST(GMemFileUnread, ConsumesOnlyTheBytesLeft) {
  std::unique_ptr<GMemFile> file(MemoryOver("abcdef"));
  ASSERT_EQ(file->Seek(2, 0), 0);
  EXPECT_EQ(file->UnreadSize(), 4);
  ASSERT_NE(file->Unread(), nullptr);
  EXPECT_EQ(*file->Unread(), 'c');
  // Cut to 32 bits, 1 << 40 and INT64_MIN would both be 0, which is a valid count, so the check
  // has to be made at full width.
  for (const int64_t refused : {int64_t(-1), int64_t(5), int64_t(1) << 40, INT64_MIN})
    EXPECT_FALSE(file->Consume(refused)) << refused;
  EXPECT_EQ(file->Tell(), 2);
  EXPECT_TRUE(file->Consume(0));
  EXPECT_TRUE(file->Consume(3));
  EXPECT_EQ(*file->Unread(), 'f');
  EXPECT_TRUE(file->Consume(1));
  EXPECT_EQ(file->UnreadSize(), 0);
  EXPECT_EQ(file->Tell(), 6);
  EXPECT_FALSE(file->Consume(1));
  GMemFile closed;
  EXPECT_EQ(closed.Unread(), nullptr);
  EXPECT_EQ(closed.UnreadSize(), 0);
  EXPECT_FALSE(closed.Consume(1));
}

TEST(GMemFileWrite, AFixedBlockIsNeverOverrun) {
  // The block is larger than the 4 bytes given to the file, so an overrun lands in the zeros after
  // them, and the comparison of five bytes would show it.
  char block[8] = {};
  GMemFile file;
  ASSERT_TRUE(file.Open(block, 4, false));
  file.Seek(2, 0);
  EXPECT_EQ(file.Write("abcdef", 6), 0) << "bytes that do not fit are not written at all";
  EXPECT_EQ(file.Tell(), 2);
  EXPECT_EQ(file.Write("ab", 2), 2);
  EXPECT_EQ(file.Write("x", 1), 0);
  EXPECT_EQ(file.GetSize(), 4);
  EXPECT_EQ(std::memcmp(block, "\0\0ab\0", 5), 0);
}

TEST(GMemFileWrite, WritersReportAFullFixedBlockAsAFailure) {
  // The room falls short each time: "abc" needs 4 bytes of count and 4 of text with its zero
  // against 6, a token 2 against 1, three ints 12 against 10. In the string case the count alone
  // would still fit, so the failure of the text has to be reported too.
  struct Case {
    const char* what;
    int room;
    bool (*write)(GFile&);
  } cases[] = {
      {"string", 6, [](GFile& file) { return SaveString(file, String("abc")); }},
      {"token", 1, [](GFile& file) { return file.PutToken(0x1234); }},
      {"plain array", 10,
       [](GFile& file) {
         DynamicArray<int> numbers;
         numbers.Resize(3);
         return numbers.SaveContents(file);
       }},
  };
  for (const Case& c : cases) {
    char block[16] = {};
    GMemFile file;
    ASSERT_TRUE(file.Open(block, c.room, false));
    EXPECT_FALSE(c.write(file)) << c.what;
  }
}

TEST(GMemFileWrite, AnOwnedBlockGrowsAndRaisesTheSize) {
  auto* block = static_cast<char*>(std::malloc(4));
  GMemFile file;
  // The size given is 0 although 4 bytes are allocated: the size tells the content, and owning the
  // block lets the file grow past it.
  ASSERT_TRUE(file.Open(block, 0, true));
  const std::string big(1 << 20, 'q');
  EXPECT_EQ(file.Write(big.data(), int(big.size())), int(big.size()));
  EXPECT_EQ(file.Write("end", 3), 3);
  EXPECT_EQ(file.GetSize(), int(big.size()) + 3);
  EXPECT_EQ(std::memcmp(file.GetPtr() + big.size(), "end", 3), 0);
  file.Seek(0, 0);
  EXPECT_EQ(file.Write("AB", 2), 2);
  EXPECT_EQ(file.GetSize(), int(big.size()) + 3);
  EXPECT_EQ(*file.GetCurPtr(), 'q');
}

TEST(GMemFileOpen, ReadsAWholeFileOrMapsIt) {
  TempFolder dir;
  const std::string path = dir.Write("Level.Dat", "level bytes");
  GMemFile read;
  ASSERT_TRUE(read.Open((dir / "level.dat").c_str(), "rb"));
  EXPECT_EQ(read.GetSize(), 11);
  EXPECT_EQ(std::memcmp(read.GetPtr(), "level bytes", 11), 0);
  EXPECT_FALSE(read.IsMapped());

  GMemFile mapped;
  ASSERT_TRUE(mapped.OpenMapped((dir / "level.dat").c_str()));
  EXPECT_TRUE(mapped.IsMapped());
  EXPECT_EQ(mapped.GetSize(), 11);
  char word[6] = {};
  EXPECT_EQ(mapped.Read(word, 5), 5);
  EXPECT_STREQ(word, "level");
  mapped.Seek(0, 0);
  // Five bytes lie within the 11 mapped and are taken. From position 5 the next 19 would reach 24,
  // so the whole write is refused.
  EXPECT_EQ(mapped.Write("LEVEL", 5), 5);
  EXPECT_EQ(mapped.Write(" and more than fits", 19), 0) << "a mapping does not grow";
  mapped.Close();
  EXPECT_EQ(TempFolder::Read(path), "level bytes") << "writes stay in this process";
  EXPECT_FALSE(mapped.OpenMapped((dir / "missing").c_str()));
  EXPECT_FALSE(read.Open((dir / "missing").c_str(), "rb"));
}

TEST(StringForm, CountIncludesTheTerminatingZero) {
  GMemFile out;
  out.OpenGrowable("strings", "", nullptr);
  EXPECT_TRUE(SaveString(out, String("abc")));
  EXPECT_TRUE(SaveString(out, String()));
  EXPECT_TRUE(SaveByte(out, 'z'));
  ASSERT_EQ(out.GetSize(), 4 + 4 + 4 + 1);
  EXPECT_EQ(std::memcmp(out.GetPtr(), "\x04\0\0\0abc\0\0\0\0\0z", 13), 0);

  out.Seek(0, 0);
  String text("keep");
  EXPECT_TRUE(ReadSizedString(out, text));
  EXPECT_STREQ(text.AsChar(), "abc");
  EXPECT_EQ(text.Size(), 4);
  EXPECT_TRUE(ReadSizedString(out, text)) << "a count of 0";
  EXPECT_STREQ(text.AsChar(), "abc") << "is left as it was";
}

TEST(StringForm, HostileCountsFailAndLeaveTheTextAlone) {
  struct Case {
    // The first count claims 16 bytes where 3 follow, the second is 0x7fffffff, and the third has
    // two of the count's own four bytes.
    const char* what;
    std::string bytes;
  } cases[] = {
      {"count past the end", std::string("\x10\0\0\0abc", 7)},
      {"count over the cap", std::string("\xff\xff\xff\x7f", 4)},
      {"no count at all", std::string("\x01\0", 2)},
  };
  for (const Case& c : cases) {
    OnBothForms(c.bytes, [&](GFile& file) {
      String text("before");
      EXPECT_FALSE(ReadSizedString(file, text)) << c.what;
      EXPECT_STREQ(text.AsChar(), "before") << c.what;
    });
  }
}

TEST(StringForm, AnUnterminatedTextIsTerminated) {
  OnBothForms(std::string("\x04\0\0\0abcd", 8), [](GFile& file) {
    String text;
    ASSERT_TRUE(ReadSizedString(file, text));
    // The size stays at the stored count, but the last byte becomes the zero, so 'd' is lost.
    EXPECT_EQ(text.Size(), 4);
    EXPECT_STREQ(text.AsChar(), "abc");
  });
}

TEST(StringForm, AFixedBufferIsCutTerminatedAndTheRestSkipped) {
  // Eight bytes are stored for a buffer of four: three characters and a zero are kept and the rest
  // is passed over, so the next read meets the 5 that follows.
  OnBothForms(std::string("\x08\0\0\0abcdefg\0\x05\0\0\0", 16), [](GFile& file) {
    char buffer[4];
    ASSERT_TRUE(ReadSizedString(file, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "abc");
    int32_t next = 0;
    EXPECT_EQ(file.Read(&next, 4), 4);
    EXPECT_EQ(next, 5);
  });
  // Read as a signed number the count is -16. The buffer ends up empty on failure, unlike a
  // String, which keeps its old text.
  OnBothForms(std::string("\xf0\xff\xff\xff", 4), [](GFile& file) {
    char buffer[4] = "xyz";
    EXPECT_FALSE(ReadSizedString(file, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");
  });
}

TEST(DynamicArrayFileForm, PlainAndElementWiseArraysRoundTrip) {
  DynamicArray<int> numbers;
  for (int i = 0; i < 40; ++i) numbers.Add(i * i);
  DynamicArray<String> names;
  names.Add(String("one"));
  names.Add(String());
  names.Add(String("three"));

  GMemFile file;
  file.OpenGrowable("arrays", "", nullptr);
  ASSERT_TRUE(numbers.SaveContents(file));
  ASSERT_TRUE(names.SaveContents(file));
  // The arrays store no element count: 160 bytes of ints, then 8, 4 and 10 for the strings.
  EXPECT_EQ(file.GetSize(), 40 * 4 + (4 + 4) + 4 + (4 + 6));

  file.Seek(0, 0);
  DynamicArray<int> numbersBack;
  // Since the file does not hold the count, the reader has to size the array first.
  numbersBack.Resize(40);
  ASSERT_TRUE(numbersBack.LoadContents(file));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(numbersBack[i], i * i);
  DynamicArray<String> namesBack;
  namesBack.Resize(3);
  ASSERT_TRUE(namesBack.LoadContents(file));
  EXPECT_TRUE(namesBack[0] == String("one"));
  EXPECT_TRUE(namesBack[1] == String());
  EXPECT_TRUE(namesBack[2] == String("three"));
  DynamicArray<int> tooMany;
  tooMany.Resize(3);
  EXPECT_FALSE(tooMany.LoadContents(file)) << "nothing left to read";
}

}  // namespace
