/*
 * Checks the table that lets two ends send a repeated text as a two-byte number. The writing half
 * numbers texts by first use and appends the text while its number is at or above the send
 * boundary. The reading half stores the text under its number, and below its own boundary it
 * expects the number alone. The tests write raw records into a UdpMessage, rewind it and read it
 * through the table. Both boundaries have to move together, or one end appends a text the other
 * does not consume.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"

namespace {

// Takes the bytes up to the write position, so it has to be called before the message is rewound.
std::vector<uint8_t> WrittenBytes(const UdpMessage& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m.GetBuffer());
  return std::vector<uint8_t>(p, p + m.GetPos());
}

// EndWriting fixes the size at the current position, so it must come before the seek; the other
// way round the message would be empty.
void Rewind(UdpMessage& m) {
  m.EndWriting();
  m.SeekToBegin();
}

const std::vector<uint8_t> kPlayerZero{0, 0, 'P', 'l', 'a', 'y', 'e', 'r', 0};

TEST(StringHashSystem2, TextTravelsUntilTheReceiverIsSure) {
  StringHashSystem2 table;
  for (int i = 0; i < 3; ++i) {
    UdpMessage m;
    table.WriteString(&m, "Player");
    EXPECT_EQ(WrittenBytes(m), kPlayerZero) << "write " << i;
  }
  EXPECT_EQ(table.GetFirstUnusedStringNumber(), 1);
  // Boundary 1 makes number 0 sure, so the next write drops the text and leaves the two number
  // bytes.
  table.SetFirstUnsureStringNumberToSend(1);
  UdpMessage m;
  table.WriteString(&m, "Player");
  EXPECT_EQ(WrittenBytes(m), (std::vector<uint8_t>{0, 0}));
}

TEST(StringHashSystem2, NumbersFollowFirstUse) {
  StringHashSystem2 table;
  UdpMessage m;
  table.WriteString(&m, "a");
  table.WriteString(&m, "b");
  table.WriteString(&m, "a");
  // An empty text takes a number like any other: here 2, followed by its lone zero byte, and the
  // next "" gets the same 2.
  table.WriteString(&m, String());  // a String that never held text is ""
  table.WriteString(&m, "");
  EXPECT_EQ(WrittenBytes(m),
            (std::vector<uint8_t>{0, 0, 'a', 0, 1, 0, 'b', 0, 0, 0, 'a', 0, 2, 0, 0, 2, 0, 0}));
}

TEST(StringHashSystem2, KnownNumberBelowTheBoundaryConsumesTwoBytes) {
  StringHashSystem2 receiver;
  UdpMessage first;
  first.WriteUShort(7);
  first.WriteString("Gun");
  Rewind(first);
  EXPECT_STREQ(receiver.ReadString(&first).AsChar(), "Gun");

  receiver.SetFirstUnsureStringNumberToReceive(8);
  UdpMessage second;
  second.WriteUShort(7);
  // Stands directly behind the number; a reader that still looked for a text would swallow it.
  second.WriteByte(0x55);
  Rewind(second);
  EXPECT_STREQ(receiver.ReadString(&second).AsChar(), "Gun");
  EXPECT_EQ(second.GetPos(), 2);
  EXPECT_EQ(second.ReadByte(), 0x55);
}

// The first text stored under a number wins. A repeat at or above the boundary is read past, so
// the stream stays aligned, but does not replace it.
TEST(StringHashSystem2, KnownNumberAtTheBoundaryKeepsTheStoredText) {
  StringHashSystem2 receiver;
  UdpMessage m;
  m.WriteUShort(3);
  m.WriteString("first");
  m.WriteUShort(3);
  m.WriteString("other");
  m.WriteByte(0x66);
  Rewind(m);
  EXPECT_STREQ(receiver.ReadString(&m).AsChar(), "first");
  EXPECT_STREQ(receiver.ReadString(&m).AsChar(), "first");
  EXPECT_EQ(m.ReadByte(), 0x66) << "the text on the wire was consumed";
  EXPECT_FALSE(m.Overrun());
}

TEST(StringHashSystem2, ClearRestartsTheNumbers) {
  StringHashSystem2 table;
  UdpMessage m;
  table.WriteString(&m, "x");
  table.WriteString(&m, "y");
  // Raised so that Clear has something to undo: with the boundary left at 2, "y" under its new
  // number 0 would go out without its text.
  table.SetFirstUnsureStringNumberToSend(2);
  table.Clear();
  EXPECT_EQ(table.GetFirstUnusedStringNumber(), 0);
  UdpMessage n;
  table.WriteString(&n, "y");
  EXPECT_EQ(WrittenBytes(n), (std::vector<uint8_t>{0, 0, 'y', 0})) << "boundary back to 0 as well";
}

TEST(StringHashSystem2, SenderAndReceiverStayInStepOverManyTexts) {
  StringHashSystem2 sender, receiver;
  // Enough texts to put several in every one of the 1024 buckets.
  std::vector<std::string> texts;
  // 7919 and 3001 share no factor, so the 3000 texts all differ and come in scattered order.
  for (int i = 0; i < 3000; ++i) texts.push_back("entity_" + std::to_string(i * 7919 % 3001));
  for (int round = 0; round < 3; ++round) {
    // A text takes at most 14 bytes with its number, 42000 for all of them.
    UdpMessage m(65536);
    for (const std::string& t : texts) sender.WriteString(&m, t.c_str());
    Rewind(m);
    for (const std::string& t : texts) ASSERT_EQ(std::string(receiver.ReadString(&m).AsChar()), t);
    EXPECT_TRUE(m.ReadFinished());
    EXPECT_FALSE(m.Overrun());
    // The receiver acknowledged this frame: everything numbered so far is sure.
    sender.SetFirstUnsureStringNumberToSend(sender.GetFirstUnusedStringNumber());
    receiver.SetFirstUnsureStringNumberToReceive(sender.GetFirstUnusedStringNumber());
  }
  EXPECT_EQ(sender.GetFirstUnusedStringNumber(), 3000);
}

TEST(StringHashSystem2, CopiesCarryBothTables) {
  StringHashSystem2 table;
  UdpMessage m;
  table.WriteString(&m, "kept");
  UdpMessage in;
  in.WriteUShort(4);
  in.WriteString("heard");
  Rewind(in);
  table.ReadString(&in);
  table.SetFirstUnsureStringNumberToReceive(5);

  StringHashSystem2 copy(table);
  StringHashSystem2 assigned;
  UdpMessage scratch;
  // Occupies number 0, which the assignment must replace; otherwise "kept" would be written as
  // number 1.
  assigned.WriteString(&scratch, "gone");
  assigned = table;
  for (StringHashSystem2* t : {&copy, &assigned}) {
    UdpMessage out;
    t->WriteString(&out, "kept");
    EXPECT_EQ(WrittenBytes(out), (std::vector<uint8_t>{0, 0, 'k', 'e', 'p', 't', 0}));
    EXPECT_EQ(t->GetFirstUnusedStringNumber(), 1);
    UdpMessage known;
    // No text follows, so the answer needs both the stored text and the receive boundary of 5 to
    // have been copied.
    known.WriteUShort(4);
    Rewind(known);
    EXPECT_STREQ(t->ReadString(&known).AsChar(), "heard");
  }
}

TEST(StringHashSystem2, DamagedRecordsAreRefusedAndNothingIsStored) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t boundary;
  };
  // In the first case, boundary 10 declares 9 already known although nothing was ever stored for
  // it.
  const Case cases[] = {
      {"unknown number sent without text", {9, 0, 'x', 0}, 10},
      {"text without its zero", {2, 0, 'a', 'b'}, 0},
      {"number cut short", {2}, 0},
  };
  for (const Case& c : cases) {
    StringHashSystem2 receiver;
    receiver.SetFirstUnsureStringNumberToReceive(c.boundary);
    std::vector<char> bytes(c.bytes.begin(), c.bytes.end());
    UdpMessage m(bytes.data(), int(bytes.size()));
    EXPECT_STREQ(receiver.ReadString(&m).AsChar(), "") << c.name;
    EXPECT_TRUE(m.Overrun()) << c.name;

    // The number is still free: a sound record for it is accepted afterwards.
    UdpMessage good;
    // The first byte is the whole number here because the high bytes are 0; the cut record has no
    // full number, so 2 is used.
    good.WriteUShort(c.bytes.size() > 1 ? c.bytes[0] : 2);
    good.WriteString("fine");
    Rewind(good);
    receiver.SetFirstUnsureStringNumberToReceive(0);
    EXPECT_STREQ(receiver.ReadString(&good).AsChar(), "fine") << c.name;
  }
}

}  // namespace
