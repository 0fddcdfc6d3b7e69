/*
 * Checks the checksum, the string-keyed hash map built on it and the bit set. The checksum is held
 * to known values, to the system's own cksum command and to a plain bytewise loop, because the map
 * picks its buckets from it. The map tests then follow entries that share a key, freed entries
 * that are used again, and copies. The bit set tests cover the rounding of sizes to words and the
 * independence of copies.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/base/BitSet.h"
#include "core/base/CRC.h"
#include "core/base/HashMap.h"

namespace {

// POSIX cksum appends the length to the data and inverts the result, so empty input gives all
// ones. Table entry 1 is the generator polynomial itself, which pins the table to the form that
// takes the highest bit first.
TEST(CRC, MatchesPosixCksum) {
  EXPECT_EQ(GetStringCRC(""), 0xFFFFFFFFu);
  EXPECT_EQ(GetStringCRC("abc"), 1219131554u);
  EXPECT_EQ(GCRCTable[1], 0x04C11DB7u);
}

TEST(CRC, MatchesTheSystemCksumOverManyLengths) {
  std::unique_ptr<FILE, int (*)(FILE*)> probe(popen("command -v cksum", "r"), pclose);
  char found[256] = {};
  // The shell prints nothing when it finds no such command, so fgets returns null and the test is
  // skipped instead of failing.
  if (!probe || !fgets(found, sizeof(found), probe.get())) GTEST_SKIP() << "no cksum";
  unsigned char bytes[1031];
  // The step 7 is odd, so any 256 bytes in a row hold every byte value once.
  for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  // The length is fed into the checksum in as few bytes as it needs: 255 takes one and 256 takes
  // two, so both sides of that step are tried.
  for (size_t length : {size_t(1), size_t(3), size_t(4), size_t(255), size_t(256), sizeof(bytes)}) {
    char path[] = "/tmp/vexcrcXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes, length), ssize_t(length));
    close(fd);
    std::unique_ptr<FILE, int (*)(FILE*)> run(popen((std::string("cksum ") + path).c_str(), "r"),
                                                pclose);
    // cksum prints the checksum first, then the byte count and the name; only the first number is
    // read.
    unsigned long expected = 0;
    ASSERT_EQ(fscanf(run.get(), "%lu", &expected), 1);
    EXPECT_EQ(GetCRC(bytes, length), expected) << length;
    unlink(path);
  }
}

// The running value starts at 0 and carries no length. The total goes in once, at CRCFinish, so
// finishing each piece separately would give another result.
TEST(CRC, PiecewiseEqualsWhole) {
  const char text[] = "The quick brown fox jumps over the lazy dog";
  const size_t n = sizeof(text) - 1;
  uint32_t crc = CRCUpdate(0, text, 5);
  crc = CRCUpdate(crc, text + 5, n - 5);
  EXPECT_EQ(CRCFinish(crc, n), GetCRC(text, n));
}

// Long runs take another road than short ones: every length around the
// block sizes, at every alignment and running on from earlier pieces, gives
// what the byte-at-a-time form gives.
TEST(CRC, EveryLengthAndAlignmentMatchesTheBytewiseForm) {
  std::vector<unsigned char> bytes(70000);
  uint32_t seed = 12345;
  // A fixed seed repeats the same bytes in every run. The shift takes the higher bits because the
  // low bits of such a generator repeat after short periods.
  for (unsigned char& b : bytes) b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  // The reference form: the top byte of the running value, mixed with the next data byte, picks
  // the table entry. It has neither the length nor the final inversion, just as CRCUpdate has
  // neither.
  auto bytewise = [](uint32_t crc, const unsigned char* p, size_t n) {
    while (n--) crc = (crc << 8) ^ GCRCTable[((crc >> 24) ^ *p++) & 0xFF];
    return crc;
  };
  for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
    for (size_t offset = 0; offset < 16; ++offset)
      for (size_t length = 0; length < 300; ++length)
        ASSERT_EQ(CRCUpdate(start, bytes.data() + offset, length),
                  bytewise(start, bytes.data() + offset, length))
            << start << " " << offset << " " << length;
  // The longest length is 69,997, which with the offset of 3 ends exactly at the end of the 70,000
  // bytes.
  for (size_t length : {size_t(4096), size_t(65536 + 13), bytes.size() - 3}) {
    EXPECT_EQ(CRCUpdate(7, bytes.data() + 3, length), bytewise(7, bytes.data() + 3, length))
        << length;
    // In pieces of uneven sizes.
    uint32_t crc = 0;
    // The pieces are 1, 4, 13, 40 bytes and so on, so the cuts fall at 1, 5, 18 and 58, off the
    // block boundaries; min trims the last piece to what is left.
    for (size_t at = 0, piece = 1; at < length; at += piece, piece = piece * 3 + 1)
      crc = CRCUpdate(crc, bytes.data() + at, std::min(piece, length - at));
    EXPECT_EQ(crc, bytewise(0, bytes.data(), length)) << length;
  }
}

// The bucket is the low bits of the key's checksum: "abc" gives 0x48AA78A2, whose last hex digit
// is 2 and whose low 16 bits are 0x78A2, or 30882.
TEST(HashMapBuckets, KeyHashPicksTheBucket) {
  EXPECT_EQ((HashMap<int, 16>::Bucket("abc")), 2);
  EXPECT_EQ((HashMap<int, 65536>::Bucket("abc")), 30882);
}

// Insert never overwrites: a second insert of a key adds an entry that hides the first, and Remove
// takes away just the newest one.
TEST(HashMapEntries, NewestWinsAndRemovalUncoversTheOlder) {
  HashMap<int> map;
  *map.Insert("key") = 1;
  *map.Insert("key") = 2;
  ASSERT_NE(map.Find("key"), nullptr);
  EXPECT_EQ(*map.Find("key"), 2);
  map.Remove("key");
  EXPECT_EQ(*map.Find("key"), 1);
  map.Remove("key");
  EXPECT_EQ(map.Find("key"), nullptr);
  EXPECT_EQ(map.Find("KEY"), nullptr) << "keys are case-sensitive";
}

// A String key finds only its own kind (an empty text and no text differ,
// as operator== has it); a key sharing a prefix or its length is not found.
TEST(HashMapEntries, StringKeysCompareWholeAndKeepEmptyApartFromNone) {
  HashMap<int> map;
  *map.Insert(String("")) = 1;
  *map.Insert(String()) = 2;
  *map.Insert("wall_001") = 3;
  EXPECT_EQ(*map.Find(String("")), 1);
  EXPECT_EQ(*map.Find(String()), 2);
  EXPECT_EQ(*map.Find(""), 2) << "a plain text finds the newest of either";
  EXPECT_EQ(*map.Find(String("wall_001")), 3);
  EXPECT_EQ(*map.Find("wall_001x", 8), 3);
  for (const char* absent : {"wall_00", "wall_0011", "wall_002", "Wall_001"})
    EXPECT_EQ(map.Find(String(absent)), nullptr) << absent;
  // Only the entry without text goes, so the plain "" now reaches the older entry made from an
  // empty text.
  map.Remove(String());
  EXPECT_EQ(*map.Find(""), 1);
  EXPECT_EQ(map.Find(String()), nullptr);
}

TEST(HashMapEntries, RemovedEntryIsReused) {
  HashMap<int> map;
  *map.Insert("a") = 1;
  *map.Insert("b") = 2;
  map.Remove("zzz");  // absent: nothing changes
  EXPECT_EQ(map.EntryCount(), 2);
  map.Remove("a");
  // "a" was inserted first and so held entry 0. The entry is marked free rather than taken out,
  // which keeps the index of "b" unchanged; without reuse "c" would raise the count to 3.
  EXPECT_TRUE(map.IsFree(0));
  *map.Insert("c") = 3;
  EXPECT_EQ(map.EntryCount(), 2) << "the free entry was reused";
  EXPECT_EQ(*map.Find("c"), 3);
  EXPECT_EQ(*map.Find("b"), 2);
}

// A key that lives in the map itself (an entry's own key) may be inserted
// again, also when the entries' storage has to grow for it.
TEST(HashMapEntries, InsertingAnEntrysOwnKey) {
  HashMap<int> map;
  for (int i = 0; i < 16; ++i) *map.Insert(String::Sprintf("key%d", i)) = i;
  ASSERT_EQ(map.EntryCount(), 16);
  *map.Insert(map.EntryAt(3).key) = 100;
  EXPECT_EQ(map.EntryCount(), 17);
  // The key has to be intact in the new entry at index 16, while entry 3 keeps its own key and
  // value and shows again once the newer one is removed.
  EXPECT_EQ(map.EntryAt(16).key, String("key3"));
  EXPECT_EQ(*map.Find("key3"), 100);
  map.Remove("key3");
  EXPECT_EQ(*map.Find("key3"), 3);
}

TEST(HashMapEntries, SetGetValueAndCopies) {
  HashMap<const char*> map;
  // The values are pointers and are compared by address, so two separate arrays tell which one was
  // stored.
  static const char first[] = "first";
  static const char second[] = "second";
  *map.Insert("x") = first;
  *map.Insert("x") = first;
  map.Set("x", second);
  // Set changes entries that exist and adds none, so "absent" still gives null below.
  map.Set("absent", first);
  EXPECT_EQ(map.GetValue("x"), second);
  EXPECT_EQ(map.GetValue("absent"), nullptr);
  map.Remove("x");
  EXPECT_EQ(map.GetValue("x"), second) << "Set changed every entry of the key";

  HashMap<String> strings;
  for (int i = 0; i < 100; ++i) *strings.Insert(String::Sprintf("k%d", i)) = String::Sprintf("v%d", i);
  HashMap<String> copy(strings);
  strings.Clear();
  EXPECT_EQ(strings.Find("k5"), nullptr);
  ASSERT_NE(copy.Find("k99"), nullptr);
  EXPECT_EQ(*copy.Find("k99"), String("v99"));
}

// The word count is bits / 32 + 1, so a multiple of 32 gets a spare word: 32 gives 2, 31 gives 1
// and 100 gives 4.
TEST(BitSetTest, SizesAndBits) {
  struct {
    int bits;
    int words;
  } const sizes[] = {{32, 2}, {31, 1}, {0, 1}, {100, 4}};
  for (const auto& c : sizes) {
    BitSet set;
    set.Resize(c.bits);
    EXPECT_EQ(set.GetSize(), c.words) << c.bits;
  }
  BitSet set;
  set.Resize(64);
  set.Set(5);
  // Test returns the masked word, not 0 or 1: bit 5 comes back as 1 << 5, which is 32.
  EXPECT_EQ(set.Test(5), 32u);
  EXPECT_EQ(set.Test(4), 0u);
  set.Set(63);
  set.Clear(5);
  EXPECT_EQ(set.Test(5), 0u);
  EXPECT_NE(set.Test(63), 0u);
  set.ClearAll();
  EXPECT_EQ(set.Test(63), 0u);
}

TEST(BitSetTest, CopiesAreDeepAndCopyFromKeepsSizes) {
  BitSet two, three;
  two.Resize(40);
  three.Resize(70);
  three.Set(1);
  three.Set(40);
  three.Set(69);
  // 40 bits take two words and 70 take three. The copy fills just the two words the target has, so
  // bit 40 arrives and bit 69, in the third word, has no place there.
  two.CopyFrom(three);
  EXPECT_EQ(two.GetSize(), 2);
  EXPECT_EQ(three.GetSize(), 3);
  EXPECT_NE(two.Test(40), 0u);

  BitSet assigned;
  assigned = three;
  EXPECT_NE(assigned.GetPtrToData(), three.GetPtrToData());
  three.Release();
  EXPECT_NE(assigned.Test(69), 0u) << "the copy outlives the original";
  BitSet copied(assigned);
  assigned.Clear(69);
  EXPECT_NE(copied.Test(69), 0u);
}

}  // namespace
