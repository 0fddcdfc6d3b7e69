// The index file: header, records, sizes, and the names derived from them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/TempFolder.h"
#include "updater/update/UpdateIndex.h"

using namespace updater;

TEST(UpdateIndex, RecordsEndAtTheFirstEmptyAddressLine) {
  std::vector<IndexRecord> records;
  // A record is three lines: address, path, size. Lines may end in CR LF or in LF alone, even
  // mixed in one file. The empty line after 99 stands where the next address would be, so the
  // record behind it is not read.
  ASSERT_TRUE(
      ParseIndex("RIVERLARK_HEADER\r\nhttp://s/a.pak\r\n../Data/a.pak\r\n1234\r\n"
                 "http://s/b.zip\n../Data/b.zip\n99\n\nhttp://s/ignored\n../x\n1\n",
                 records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].address, "http://s/a.pak");
  EXPECT_EQ(records[0].path, "../Data/a.pak");
  EXPECT_EQ(records[0].sizeText, "1234");
  EXPECT_EQ(records[1].path, "../Data/b.zip");
}

TEST(UpdateIndex, EndOfTextReadsAsEmptyLines) {
  std::vector<IndexRecord> records;
  // The text ends after the path, yet the record counts, with an empty size. Rejecting such a size
  // is left to whoever parses it.
  ASSERT_TRUE(ParseIndex("RIVERLARK_HEADER\nhttp://s/a.pak\n../Data/a.pak", records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sizeText, "");
  // The vector still holds the record from the call above, so this also checks that ParseIndex
  // empties it first.
  ASSERT_TRUE(ParseIndex("RIVERLARK_HEADER", records));
  EXPECT_TRUE(records.empty());
}

TEST(UpdateIndex, HeaderMustMatchExactly) {
  std::vector<IndexRecord> records;
  // Case, trailing spaces and position all count. In the last text one CR is dropped as part of
  // the line end and the second stays in the line, so it no longer matches.
  for (const char* text : {"RIVERLARK_HEADER \nhttp://s/a\nx\n1\n", "riverlark_header\n", "",
                           "\nRIVERLARK_HEADER\n", "RIVERLARK_HEADER\r\r\n"})
    EXPECT_FALSE(ParseIndex(text, records)) << text;
}

TEST(UpdateIndex, SizesAreDecimalDigitsOnly) {
  uint64_t size = 0;
  EXPECT_TRUE(ParseSize("01234", size));
  EXPECT_EQ(size, 1234u);
  // The largest size taken is 2^63 - 1, so that each one also fits the signed 64-bit sizes of a
  // download, where -1 means unknown. One more is refused although uint64_t could hold it.
  EXPECT_TRUE(ParseSize("9223372036854775807", size));
  for (const char* bad : {"", " 12", "12 ", "-1", "+1", "1e3", "0x10", "9223372036854775808"})
    EXPECT_FALSE(ParseSize(bad, size)) << bad;
}

TEST(UpdateIndex, BackupAndArchiveNames) {
  // The size text is put in unchecked, so an empty one leaves two dots in a row. An archive is
  // known by a lower-case ".zip", which need not be at the end of the path.
  EXPECT_EQ(BackupName("a.pak", "1234"), "a.pak.1234.bak");
  EXPECT_EQ(BackupName("a.pak", ""), "a.pak..bak");
  EXPECT_TRUE(IsArchivePath("../Data/maps.zip"));
  EXPECT_TRUE(IsArchivePath("../Data/maps.zip.part1"));
  EXPECT_FALSE(IsArchivePath("../Data/maps.ZIP"));
}

TEST(UpdateIndex, LocalSizesAreSixtyFourBit) {
  TempFolder folder;
  const std::string big = folder / "big.pak";
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The size is above 2^32, so a 32-bit size anywhere on the way would give a different text.
  ASSERT_EQ(ftruncate(fd, 5000000000), 0);  // sparse: no disk space used
  close(fd);
  EXPECT_EQ(LocalSizeText(big), "5000000000");
  EXPECT_EQ(LocalSizeText(folder.Write("small", "12345")), "5");
  EXPECT_EQ(LocalSizeText(folder / "missing"), "");
  EXPECT_EQ(LocalSizeText(folder.Path()), "");  // a folder is no file
}
