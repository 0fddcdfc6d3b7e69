/*
 * Checks that snapshots of keyed items survive encoding and decoding, either whole or as a
 * difference from an older snapshot. The first test runs each change both ways, the second feeds
 * the decoder damaged bytes, and the third normalises raw items before encoding them. A difference
 * decodes only against the older snapshot it was made from, and item keys must rise strictly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/proxy/SpectatorSnapshot.h"

namespace {

// Keeps the items in the order given, without sorting or dropping duplicates, so a test can also
// build lists that break the key order.
SpectatorSnapshot Make(uint32_t time, std::vector<SnapshotItem> items) {
  SpectatorSnapshot s;
  s.time = time;
  s.items = std::move(items);
  return s;
}

TEST(SpectatorSnapshot, DifferencesCarryEveryChangeAndTheTime) {
  const SpectatorSnapshot older = Make(100, {{1, 4, "a"}, {2, 4, "b"}, {5, 6, "c"}, {9, 4, "d"}});
  struct Case {
    const char* name;
    std::vector<SnapshotItem> items;
  };
  // Key 2 going from kind 4 to 5 with the same record must still count as a change, and key 70000
  // does not fit in 16 bits.
  const Case cases[] = {
      {"unchanged", older.items},
      {"one changed", {{1, 4, "a"}, {2, 4, "B!"}, {5, 6, "c"}, {9, 4, "d"}}},
      {"first and last gone", {{2, 4, "b"}, {5, 6, "c"}}},
      {"new before, between and after", {{0, 1, "n"}, {1, 4, "a"}, {2, 4, "b"}, {3, 2, ""}, {5, 6, "c"}, {9, 4, "d"}, {70000, 3, "z"}}},
      {"another kind under a key", {{1, 4, "a"}, {2, 5, "b"}, {5, 6, "c"}, {9, 4, "d"}}},
      {"everything gone", {}},
      {"an empty record", {{1, 4, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 65535 is the largest step in time a difference carries: 100 to 65635 passes here, while 100
    // to 65636 falls back to a full message below.
    const SpectatorSnapshot newer = Make(100 + 65535, c.items);
    const std::string bytes = EncodeOn(newer, &older);
    EXPECT_NE(bytes.substr(0, 2), std::string(2, '\0'));  // a difference, not a full one
    SpectatorSnapshot out;
    ASSERT_TRUE(DecodeSnapshot(bytes.data(), bytes.size(), &older, out));
    EXPECT_EQ(out.items, newer.items);
    EXPECT_EQ(out.time, newer.time);
    EXPECT_EQ(out.message, bytes);
    // Whole, it decodes without the older one, at the older one's time.
    const std::string full = EncodeFull(newer);
    SpectatorSnapshot whole;
    ASSERT_TRUE(DecodeSnapshot(full.data(), full.size(), nullptr, whole));
    EXPECT_EQ(whole.items, newer.items);
    EXPECT_EQ(whole.time, 0u);
  }
  // Times a difference cannot carry give a full message.
  for (uint32_t time : {100u, 99u, 100u + 65536u}) {
    // Steps of 0, -1 and 65536. Two zero bytes in front mark a full message, so a step of 0 could
    // not be told from one.
    const std::string bytes = EncodeOn(Make(time, older.items), &older);
    EXPECT_EQ(bytes.substr(0, 2), std::string(2, '\0')) << time;
  }
}

TEST(SpectatorSnapshot, DamagedMessagesDecodeToNothing) {
  const SpectatorSnapshot older = Make(10, {{1, 4, "a"}, {2, 4, "b"}});
  // Changes key 1, drops key 2 and adds key 3, so the damaged copies hold all three kinds of
  // change.
  const std::string diff = EncodeOn(Make(20, {{1, 4, "A"}, {3, 4, "c"}}), &older);
  const std::string full = EncodeFull(older);
  // Overwrites the count in bytes 2 and 3, low byte first, in its own copy of the message.
  auto withCount = [](std::string bytes, uint16_t count) {
    bytes[2] = char(count & 0xFF);
    bytes[3] = char(count >> 8);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool withOlder;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"three bytes", std::string(3, '\0'), true},
      {"a difference cut short", diff.substr(0, diff.size() - 1), true},
      {"a difference with a byte more", diff + 'x', true},
      {"a full one cut short", full.substr(0, full.size() - 1), true},
      {"a full one with a byte more", full + 'x', true},
      {"a difference without its older snapshot", diff, false},
      {"more codes than the older items allow", withCount(EncodeOn(Make(20, {}), &older), 3), true},
      {"fewer codes than the older items", withCount(EncodeOn(Make(20, {}), &older), 1), true},
      {"a full one counting more items than it holds", withCount(full, 3), true},
      {"keys out of order", EncodeFull(Make(0, {{5, 1, ""}, {2, 1, ""}})), true},
      {"a key twice", EncodeFull(Make(0, {{5, 1, ""}, {5, 1, ""}})), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with recognisable contents, so a decoder that writes to its output before it has
    // accepted the whole message is caught.
    SpectatorSnapshot out = Make(7, {{9, 9, "kept"}});
    EXPECT_FALSE(DecodeSnapshot(c.bytes.data(), c.bytes.size(), c.withOlder ? &older : nullptr, out));
    EXPECT_EQ(out.time, 7u);  // untouched
    ASSERT_EQ(out.items.size(), 1u);
  }
}

TEST(SpectatorSnapshot, NormaliseSortsAndBoundsWhatAWorldGives) {
  SpectatorSnapshot s;
  s.items = {{9, 1, "x"}, {3, 1, std::string(70'000, 'r')}, {9, 2, "y"}, {1, 1, ""}};
  // With keys 1, 3 and 9 this makes 13 distinct keys over the limit; the lowest keys stay.
  for (uint32_t key = 100; key < 100 + kMostSnapshotItems + 10; ++key) s.items.push_back({key, 1, ""});
  s.Normalise();
  ASSERT_EQ(s.items.size(), size_t(kMostSnapshotItems));
  EXPECT_EQ(s.items[0].key, 1u);
  EXPECT_EQ(s.items[1].record.size(), size_t(kMostItemRecord));
  EXPECT_EQ(s.items[2].record, "x");  // the first of a key is kept
  // The largest snapshot still makes a difference that decodes.
  SpectatorSnapshot none;
  none.time = 0;
  // One step after the older time, since equal times would give a full message instead of a
  // difference.
  s.time = 1;
  const std::string bytes = EncodeOn(s, &none);
  SpectatorSnapshot out;
  ASSERT_TRUE(DecodeSnapshot(bytes.data(), bytes.size(), &none, out));
  EXPECT_EQ(out.items, s.items);
}

}  // namespace
