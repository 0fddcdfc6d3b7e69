// The recorded sound calls' wire form: every opcode against hand-made
// bytes and back, the packets' limits, and blocks from hostile demos.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/audio/recorder/RecorderTestSupport.h"

namespace {

using namespace recorder_test;

// Each case is checked both ways: recording must give the hand-written bytes, and reading those
// back must log the same call. The seen array then proves that Cases() covers every opcode from 0
// to kLastAudioOpcode.
TEST(AudioCallCodec, EveryOpcodeEncodesToItsBytesAndReplaysAsTheSameCall) {
  bool seen[kLastAudioOpcode + 1] = {};
  for (const Case& c : Cases()) {
    // Cases() may hold opcodes past the table, which would index beyond the end of seen.
    if (c.call.opcode <= kLastAudioOpcode) seen[c.call.opcode] = true;
    SCOPED_TRACE("opcode " + std::to_string(c.call.opcode));
    AudioBlockWriter writer;
    writer.RecordCall(c.call.opcode, c.call.args.data(), int(c.call.args.size()));
    DynamicArray<uint8_t> out;
    writer.TakeBlock(out);
    const Bytes block = Block(out);
    EXPECT_EQ(block, OnePacket(Hex(c.bytes)));

    CallLog replayed;
    size_t consumed = 0;
    EXPECT_EQ(ReadAudioBlock(block, &replayed, consumed), AudioBlockResult::kPlayed);
    EXPECT_EQ(consumed, block.size());
    // An opcode past the table is passed over: nothing is called.
    if (c.call.opcode > kLastAudioOpcode) {
      EXPECT_TRUE(replayed.calls.empty());
      continue;
    }
    ASSERT_EQ(replayed.calls.size(), 1u);
    EXPECT_EQ(replayed.calls[0], Logged(c.call));
  }
  for (int opcode = 0; opcode <= kLastAudioOpcode; ++opcode) EXPECT_TRUE(seen[opcode]) << opcode;
}

TEST(AudioCallCodec, MessagesKeepTheirOrderAndANullNameIsItsZeroAlone) {
  AudioBlockWriter writer;
  for (const Call& call : {C(0, static_cast<const char*>(nullptr)), C(16), C(200), C(7, 2)})
    writer.RecordCall(call.opcode, call.args.data(), int(call.args.size()));
  DynamicArray<uint8_t> out;
  writer.TakeBlock(out);
  // Opcode 0 with its terminator, 16 (hex 10), 200 (c8), then 7 with its int 2 in four bytes, low
  // byte first.
  EXPECT_EQ(Block(out), OnePacket(Hex("00 00 10 c8 07 02 00 00 00")));
  CallLog replayed;
  size_t consumed = 0;
  EXPECT_EQ(ReadAudioBlock(Block(out), &replayed, consumed), AudioBlockResult::kPlayed);
  // The unknown opcode is passed over alone; the null name comes back empty.
  EXPECT_EQ(replayed.calls, (std::vector<std::string>{"0 ", "16", "7 2"}));
}

TEST(AudioCallCodec, CallsNotShapedLikeTheirOpcodeAreLeftOut) {
  LogCapture log;
  AudioBlockWriter writer;
  // Opcode 7 takes one int, but here gets a float, nothing, then two ints. Each misfit costs one
  // log line and adds no bytes, so the block is one empty packet.
  for (const Call& call : {C(7, 2.0f), C(7), C(7, 1, 2), C(37, 1, "name")})
    writer.RecordCall(call.opcode, call.args.data(), int(call.args.size()));
  DynamicArray<uint8_t> out;
  writer.TakeBlock(out);
  EXPECT_EQ(Block(out), Hex("01 00 00"));
  EXPECT_EQ(log.lines.size(), 4u);
}

// A name of n characters makes a message of n + 2 bytes.
Call Named(size_t n, char fill = 'n') {
  // A deque does not move its elements on push_back, so the pointers held by earlier calls stay
  // valid as more names are added.
  static std::deque<std::string> keep;  // the calls point into it
  keep.push_back(std::string(n, fill));
  return C(0, keep.back().c_str());
}

void Record(AudioBlockWriter& writer, const Call& call) {
  writer.RecordCall(call.opcode, call.args.data(), int(call.args.size()));
}

// The packet lengths of a block (framing assumed sound).
std::vector<int> PacketLengths(const Bytes& block) {
  std::vector<int> lengths;
  // Byte 0 is the packet count. Each packet follows as a two-byte length, low byte first, and that
  // many bytes: 13 05 in hex means 19 + 5 * 256 = 1299.
  size_t at = 1;
  for (int i = 0; i < block[0]; ++i) {
    const int length = block[at] | block[at + 1] << 8;
    lengths.push_back(length);
    at += 2 + size_t(length);
  }
  EXPECT_EQ(at, block.size());
  return lengths;
}

TEST(AudioCallCodec, PacketsStayBelowTheLimit) {
  // The name lengths recorded, in order, and the packet lengths they must give. Three names of 600
  // make messages of 602: two fill 1204, and a third would reach 1806, so it opens a new packet.
  struct PacketCase {
    std::vector<size_t> names;
    std::vector<int> lengths;
  } cases[] = {
      {{}, {0}},                  // a frame without calls: one empty packet
      {{998, 297}, {1299}},       // 1000 + 299 stays below 1300
      {{998, 298}, {1000, 300}},  // 1000 + 300 would reach it: a new packet
      {{1297}, {1299}},           // the longest message fills a packet alone
      {{0, 1297}, {2, 1299}},
      {{600, 600, 600}, {1204, 602}},
  };
  for (const PacketCase& c : cases) {
    AudioBlockWriter writer;
    for (size_t n : c.names) Record(writer, Named(n));
    DynamicArray<uint8_t> out;
    writer.TakeBlock(out);
    EXPECT_EQ(PacketLengths(Block(out)), c.lengths);
    // The next frame starts again with one empty packet.
    DynamicArray<uint8_t> next;
    writer.TakeBlock(next);
    EXPECT_EQ(Block(next), Hex("01 00 00"));
  }
}

TEST(AudioCallCodec, ACallWhoseMessageCannotFitAPacketIsLeftOutWithOneLogLine) {
  // A name of 1298 makes a message of 1300, the smallest that reaches the limit. The calls around
  // it must still share one packet, as if it had never been recorded.
  for (size_t n : {size_t(1298), size_t(1350), size_t(1398), size_t(1400), size_t(5000)}) {
    SCOPED_TRACE(n);
    LogCapture log;
    AudioBlockWriter writer;
    Record(writer, C(16));
    Record(writer, Named(n));
    Record(writer, C(18));
    DynamicArray<uint8_t> out;
    writer.TakeBlock(out);
    EXPECT_EQ(Block(out), OnePacket(Hex("10 12")));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("left out"), std::string::npos) << log.lines[0];
  }
}

TEST(AudioCallCodec, AFrameOfMoreThan255PacketsLeavesTheRestForTheNextBlock) {
  // 300 messages of 1000 bytes: one packet each.
  AudioBlockWriter writer;
  // Two messages of 1000 cannot share a packet, so there are 300 packets. The letter changes with
  // i, so a lost or swapped message shows up in the replay.
  for (int i = 0; i < 300; ++i) Record(writer, Named(998, char('A' + i % 26)));
  ASSERT_EQ(writer.PacketCount(), 300);
  DynamicArray<uint8_t> first;
  writer.TakeBlock(first);
  Record(writer, C(16));  // the next frame's own call follows the waiting ones
  DynamicArray<uint8_t> second;
  writer.TakeBlock(second);
  DynamicArray<uint8_t> third;
  writer.TakeBlock(third);

  // The count is a single byte, so a block carries at most 255 packets; the other 45 wait in the
  // writer.
  EXPECT_EQ(PacketLengths(Block(first)), std::vector<int>(255, 1000));
  std::vector<int> rest(45, 1000);
  // The one-byte call 16 joins the last waiting packet, which still has room: 1000 + 1.
  rest.back() = 1001;
  EXPECT_EQ(PacketLengths(Block(second)), rest);
  EXPECT_EQ(Block(third), Hex("01 00 00"));

  CallLog replayed;
  for (const DynamicArray<uint8_t>* out : {&first, &second}) {
    size_t consumed = 0;
    EXPECT_EQ(ReadAudioBlock(Block(*out), &replayed, consumed), AudioBlockResult::kPlayed);
  }
  ASSERT_EQ(replayed.calls.size(), 301u);
  // A logged call reads "0 " and then the name, so index 2 is the name's first letter.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(replayed.calls[size_t(i)][2], char('A' + i % 26)) << i;
  EXPECT_EQ(replayed.calls[300], "16");
}

TEST(AudioCallCodec, SkippingConsumesABlockAndCallsNothing) {
  AudioBlockWriter writer;
  // The messages are 902, 902 and 12 bytes long, giving packets of 902 and 914, so the skip has to
  // cross more than one packet.
  for (int n : {900, 900, 10}) Record(writer, Named(size_t(n)));
  DynamicArray<uint8_t> out;
  writer.TakeBlock(out);
  Bytes stream = Block(out);
  const size_t size = stream.size();
  // A block whose message is cut is skipped too: only its framing counts.
  for (uint8_t b : Hex("01 03 00 11 05 00")) stream.push_back(b);
  LogCapture log;
  size_t consumed = 0;
  EXPECT_EQ(ReadAudioBlock(stream, nullptr, consumed), AudioBlockResult::kPlayed);
  EXPECT_EQ(consumed, size);
  // With no target the messages are not parsed, so this block counts as played; the same bytes
  // with a target are kDamaged in the next test.
  EXPECT_EQ(ReadAudioBlock(std::span(stream).subspan(size), nullptr, consumed),
            AudioBlockResult::kPlayed);
  EXPECT_EQ(consumed, 6u);
  EXPECT_TRUE(log.lines.empty());
}

TEST(AudioCallCodec, HostileBlocksAreRefusedOrLeftUnplayedAndNeverHalfReplayed) {
  // A length of 1300 with its bytes there: at the limit.
  Bytes atLimit = Hex("01 14 05");
  // Hex 14 05 is 1300. The filler 0x10 is opcode 16, which takes no arguments, so the length is
  // the only ground for refusal.
  atLimit.resize(atLimit.size() + 1300, 0x10);
  Bytes overLimit = Hex("01 ff ff");
  overLimit.resize(overLimit.size() + 0xffff, 0x10);
  // Broken framing is refused and consumes 0, as the block's end is unknown. When the framing
  // holds but a message is cut, the whole block is consumed, so reading can go on after it.
  struct HostileCase {
    const char* name;
    Bytes bytes;
    AudioBlockResult result;
    size_t consumed;
    std::vector<std::string> calls;
  } cases[] = {
      {"nothing", {}, AudioBlockResult::kRefused, 0, {}},
      {"no length", Hex("01"), AudioBlockResult::kRefused, 0, {}},
      {"half a length", Hex("01 05"), AudioBlockResult::kRefused, 0, {}},
      {"bytes short", Hex("01 05 00 10 10"), AudioBlockResult::kRefused, 0, {}},
      {"second packet missing", Hex("02 01 00 10"), AudioBlockResult::kRefused, 0, {}},
      {"length at the limit", atLimit, AudioBlockResult::kRefused, 0, {}},
      {"length far over", overLimit, AudioBlockResult::kRefused, 0, {}},
      {"int cut", Hex("01 03 00 11 05 00"), AudioBlockResult::kDamaged, 6, {}},
      {"name unterminated", Hex("01 02 00 00 61"), AudioBlockResult::kDamaged, 5, {}},
      {"vector cut", Hex("01 05 00 40 00 00 80 3f"), AudioBlockResult::kDamaged, 8, {}},
      {"cut after good calls", Hex("01 03 00 10 12 11"), AudioBlockResult::kDamaged, 6, {}},
      {"cut in a later packet", Hex("02 01 00 10 01 00 2d"), AudioBlockResult::kDamaged, 7, {}},
      {"no packets", Hex("00"), AudioBlockResult::kPlayed, 1, {}},
      {"unknown opcodes alone", Hex("01 03 00 c8 10 ff"), AudioBlockResult::kPlayed, 6, {"16"}},
      {"trailing bytes stay", Hex("01 01 00 12 ff ff"), AudioBlockResult::kPlayed, 4, {"18"}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    CallLog replayed;
    // Starting from 99 shows that a refused block sets consumed to 0 and does not just leave it
    // untouched.
    size_t consumed = 99;
    EXPECT_EQ(ReadAudioBlock(c.bytes, &replayed, consumed), c.result);
    EXPECT_EQ(consumed, c.consumed);
    // Damaged blocks expect no calls even where good ones come first: in "cut after good calls",
    // 16 and 18 are whole, yet the cut 17 behind them keeps both from being played.
    EXPECT_EQ(replayed.calls, c.calls);
    EXPECT_EQ(log.lines.size(), c.result == AudioBlockResult::kPlayed ? 0u : 1u);
  }
}

}  // namespace
