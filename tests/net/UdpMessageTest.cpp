/*
 * Checks the datagram message: plain values, quantised codecs, bit fields, the CRC stamp, buffer
 * ownership and files. A typical test writes, calls EndWriting to fix the size at the position,
 * seeks to the beginning and reads back in the same order, since the bytes carry no type marks.
 * Reads past the size and writes past the capacity set an overrun flag, which later calls that
 * succeed do not clear and which makes EndWriting fail. Tests of a wire format compare exact
 * bytes, because both ends must agree on them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "net/UdpMessage.h"

namespace {

// Copies up to the position, not the size, so it shows what was written even before EndWriting;
// after a rewind it would return nothing.
std::vector<uint8_t> MessageBytes(const UdpMessage& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(m.GetBuffer());
  return std::vector<uint8_t>(p, p + m.GetPos());
}

// A message holding exactly the bytes given, ready to read.
struct Wire {
  // Must stay declared before the message: members are initialised in this order, and the message
  // wraps this vector's storage without copying it.
  std::vector<char> bytes;
  UdpMessage message;
  // The wrapping constructor sets the size and leaves the position at 0, so no EndWriting or seek
  // is needed before reading.
  explicit Wire(std::vector<uint8_t> b)
      : bytes(b.begin(), b.end()), message(bytes.data(), int(bytes.size())) {}
};

constexpr float kPi = 3.14159265358979f;

// A quaternion holds half the angle, in the order w, x, y, z: a turn of 90 degrees gives cos 45
// and sin 45 degrees, about 0.707 each.
Quaternion AboutY(float angle) {
  return Quaternion(std::cos(angle / 2), 0, std::sin(angle / 2), 0);
}

TEST(UdpMessagePlain, ValuesAreLittleEndianAndReadBack) {
  UdpMessage m;
  m.WriteBool(true);
  m.WriteChar('x');
  m.WriteShort(-2);
  m.WriteUShort(0x1234);
  m.WriteLong(0x01020304);
  m.WriteULong(0xA0B0C0D0u);
  m.WriteFloat(1.5f);
  m.WriteDouble(-0.25);
  m.WriteVector(Vector(1, 2, 3));
  m.WriteQuaternion(Quaternion(1, 0, 0.5f, 0));
  const std::vector<uint8_t> all = MessageBytes(m);
  // The values up to the float take 18 bytes; the last two here are the low bytes of the double
  // -0.25, which are zero.
  const std::vector<uint8_t> head(all.begin(), all.begin() + 20);
  EXPECT_EQ(head, (std::vector<uint8_t>{1,    'x',  0xFE, 0xFF, 0x34, 0x12, 4,    3,    2, 1,
                                        0xD0, 0xC0, 0xB0, 0xA0, 0x00, 0x00, 0xC0, 0x3F, 0, 0}));
  ASSERT_TRUE(m.EndWriting());
  EXPECT_EQ(m.GetSize(), 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 12 + 16);

  m.SeekToBegin();
  EXPECT_TRUE(m.ReadBool());
  // A peek must leave the position alone, so the read after it has to return the same value.
  EXPECT_EQ(m.PeekChar(), 'x');
  EXPECT_EQ(m.ReadChar(), 'x');
  EXPECT_EQ(m.ReadShort(), -2);
  EXPECT_EQ(m.ReadUShort(), 0x1234);
  EXPECT_EQ(m.PeekLong(), 0x01020304);
  EXPECT_EQ(m.ReadLong(), 0x01020304);
  EXPECT_EQ(m.ReadULong(), 0xA0B0C0D0u);
  EXPECT_EQ(m.ReadFloat(), 1.5f);
  EXPECT_EQ(m.ReadDouble(), -0.25);
  EXPECT_EQ(m.ReadVector(), Vector(1, 2, 3));
  const Quaternion q = m.ReadQuaternion();
  EXPECT_EQ(q.w, 1);
  EXPECT_EQ(q.y, 0.5f);
  EXPECT_TRUE(m.ReadFinished());
  EXPECT_FALSE(m.Overrun());
}

// A null text is written like an empty one, as a single zero. The newline form ends in byte 10
// instead, and its reader strips that byte.
TEST(UdpMessagePlain, TextsCarryTheirTerminator) {
  UdpMessage m;
  m.WriteString("abc");
  m.WriteString(nullptr);
  m.WriteStringNL("line");
  m.WriteString("");
  EXPECT_EQ(MessageBytes(m),
            (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'l', 'i', 'n', 'e', 10, 0}));
  m.EndWriting();
  m.SeekToBegin();
  EXPECT_STREQ(m.ReadString().AsChar(), "abc");
  EXPECT_STREQ(m.ReadString().AsChar(), "");
  EXPECT_STREQ(m.ReadStringNL().AsChar(), "line");
  EXPECT_STREQ(m.ReadString().AsChar(), "");
  EXPECT_FALSE(m.Overrun());
}

// A newline text may end with the data and raises no flag, whereas ReadString flags a missing
// zero.
TEST(UdpMessagePlain, NewlineTextWithoutNewlineRunsToTheEnd) {
  Wire w({'t', 'a', 'i', 'l'});
  EXPECT_STREQ(w.message.ReadStringNL().AsChar(), "tail");
  EXPECT_TRUE(w.message.ReadFinished());
  EXPECT_FALSE(w.message.Overrun());
}

TEST(UdpMessageBounds, ReadsPastTheDataGiveZerosAndStickyFlag) {
  Wire w({0x11, 0x22, 0x33});
  UdpMessage& m = w.message;
  EXPECT_EQ(m.ReadUShort(), 0x2211);
  EXPECT_FALSE(m.Overrun());
  // Only 0x33 is left for a four-byte read. The read returns 0 and still moves to the end, which
  // is why the message then counts as finished.
  EXPECT_EQ(m.ReadULong(), 0u) << "a short read yields zeros, not the last byte";
  EXPECT_TRUE(m.Overrun());
  EXPECT_TRUE(m.ReadFinished());
  EXPECT_EQ(m.ReadByte(), 0);
  EXPECT_EQ(m.ReadDouble(), 0.0);
  EXPECT_EQ(m.ReadVector(), Vector(0, 0, 0));
  // Filled with ones so that the zeros below can only come from ReadData, which must clear the
  // whole target when it has nothing to copy.
  char out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  m.ReadData(out, 8);
  for (char c : out) EXPECT_EQ(c, 0);
  EXPECT_TRUE(m.Overrun()) << "the flag stays set";
}

TEST(UdpMessageBounds, EveryReaderStopsAtTheSize) {
  // Each reader on a message one byte shorter than it needs: zeros-only
  // results are not required of the codecs, only the flag and no access
  // beyond the valid bytes (ASan watches the wrapped vector).
  struct Case {
    const char* name;
    // Bytes the reader takes when the fill below picks its longest form, for example 5 for an
    // unsigned long whose continuation bits are all set.
    int need;
    void (*read)(UdpMessage&);
  };
  const Case cases[] = {
      {"Position", 8, [](UdpMessage& m) { m.ReadPositionOptimized(); }},
      {"Quaternion", 6, [](UdpMessage& m) { m.ReadQuaternionOptimized(); }},
      {"Quaternion2", 6, [](UdpMessage& m) { m.ReadQuaternionOptimized2(); }},
      {"Normal", 3, [](UdpMessage& m) { m.ReadNormalOptimized(); }},
      {"Linear", 4, [](UdpMessage& m) { m.ReadLinearVelocityOptimized(); }},
      {"Angular", 13, [](UdpMessage& m) { m.ReadAngularVelocityOptimized(); }},
      {"Signed", 2, [](UdpMessage& m) { m.ReadFloatSignedOptimized(0.1f); }},
      {"UpTo32767", 2, [](UdpMessage& m) { m.ReadUpTo32767Optimized(); }},
      {"ULong", 5, [](UdpMessage& m) { m.ReadULongOptimized(); }},
      {"State", 4, [](UdpMessage& m) { m.ReadStateOptimized(); }},
      {"Entity", 4, [](UdpMessage& m) { m.ReadEntityRef(); }},
      {"Bits", 1, [](UdpMessage& m) { m.ReadBits(8); }},
      {"String", 3, [](UdpMessage& m) { m.ReadString(); }},
      {"Scrap", 3, [](UdpMessage& m) { m.ScrapData(3); }},
      {"PeekDouble", 8, [](UdpMessage& m) { m.PeekDouble(); }},
  };
  for (const Case& c : cases) {
    // All bytes 0xFF: every continuation bit and every form selector is set.
    std::vector<uint8_t> bytes(size_t(c.need - 1), 0xFF);
    // The first byte of an angular velocity selects its form. 2 is the full one, a selector and
    // three floats, 13 bytes, so the 12 given are one short.
    if (std::string(c.name) == "Angular") bytes[0] = 2;
    Wire w(bytes);
    c.read(w.message);
    EXPECT_TRUE(w.message.Overrun()) << c.name;
    // With the top bit clear the variable-length readers stop early, ULong after one byte, so for
    // them this half only shows that valid data raises no flag. The angular selector stays 2 to
    // ask for all 13 bytes.
    std::vector<uint8_t> full(size_t(c.need), std::string(c.name) == "Angular" ? 2 : 0x7F);
    // The text needs its terminator within the three bytes, or it would be flagged as cut.
    if (std::string(c.name) == "String") full.back() = 0;
    Wire enough(full);
    c.read(enough.message);
    EXPECT_FALSE(enough.message.Overrun()) << c.name;
  }
}

// Unlike a failed read, which moves to the end, a failed peek raises the flag but stays where it
// was.
TEST(UdpMessageBounds, FailedPeekLeavesThePosition) {
  Wire w({0x11, 0x22});
  EXPECT_EQ(w.message.PeekLong(), 0);
  EXPECT_TRUE(w.message.Overrun());
  EXPECT_EQ(w.message.GetPos(), 0);
}

TEST(UdpMessageBounds, TrimmedMessageWithPositionBeyondRefusesWrites) {
  UdpMessage m;
  m.WriteLong(1);
  m.EndWriting();
  m.WriteLong(2);  // position 8, size 4
  // Trim shrinks the buffer to the 4 bytes of the size while the position was at 8, so the writes
  // after it have no room and must be refused.
  m.Trim();
  m.WriteString("x");
  m.WriteStringNL("y");
  m.WriteByte(3);
  EXPECT_TRUE(m.Overrun());
  EXPECT_EQ(m.GetCapacity(), 4);
}

// The bytes a message reads from, copies out or saves never reach past its
// buffer, whatever order the calls come in.
TEST(UdpMessageBounds, SizeAndPositionStayWithinTheBuffer) {
  UdpMessage trimmed;
  trimmed.WriteLong(1);
  trimmed.EndWriting();
  trimmed.WriteLong(2);  // position 8, size 4
  trimmed.Trim();
  EXPECT_LE(trimmed.GetPos(), trimmed.GetCapacity());
  UdpMessage copy;
  // Asks for 8 bytes by explicit range, the extent the message had before it was trimmed.
  copy.WriteData(&trimmed, 0, 8);
  EXPECT_TRUE(copy.Overrun()) << "only the 4 bytes the trimmed buffer holds exist";

  UdpMessage full(8);
  full.WriteLong(1);
  full.WriteLong(2);
  full.EndWriting();
  full.SeekToBegin();
  full.MakeCRCStamp();  // no room after the 8 bytes of data
  EXPECT_TRUE(full.Overrun());
  EXPECT_EQ(full.GetSize(), 8);
  EXPECT_FALSE(full.CheckRemoveCRCStamp());
}

TEST(UdpMessageBounds, UnterminatedTextIsCutAtTheEndAndFlagged) {
  Wire w({'a', 'b', 'c'});
  EXPECT_STREQ(w.message.ReadString().AsChar(), "abc");
  EXPECT_TRUE(w.message.Overrun());
  EXPECT_TRUE(w.message.ReadFinished());
}

// A write goes in whole or not at all. With 6 bytes of room the first long takes 4, the second
// would need 8 and leaves the position at 4, and the later short fills the remaining 2.
TEST(UdpMessageBounds, WritesPastTheCapacityStoreNothing) {
  UdpMessage m(6);
  m.WriteULong(0x01020304);
  m.WriteULong(0x05060708);
  EXPECT_TRUE(m.Overrun());
  EXPECT_EQ(m.GetPos(), 4);
  m.WriteString("too long");
  m.WriteData("12345", 5);
  m.FillWith(7, 3);
  EXPECT_EQ(m.GetPos(), 4);
  m.WriteShort(9);
  EXPECT_EQ(m.GetPos(), 6) << "what still fits is written";
  EXPECT_FALSE(m.EndWriting()) << "a message that lost bytes is never sent";
  EXPECT_FALSE(m.CanSend());
}

TEST(UdpMessageBounds, BadRangesAndSeeksAreRefused) {
  UdpMessage source;
  source.WriteString("abcdef");
  source.EndWriting();
  // The source holds 7 bytes, six letters and the zero. {5, 3} would end at 8, {8, 0} starts
  // beyond the end although it copies nothing, and in {2, 0x7FFFFFFF} the sum of offset and count
  // overflows an int.
  const struct { int offset, n; } bad[] = {{-1, 2}, {0, -1}, {5, 3}, {8, 0}, {2, 0x7FFFFFFF}};
  for (auto r : bad) {
    UdpMessage m;
    m.WriteData(&source, r.offset, r.n);
    EXPECT_TRUE(m.Overrun()) << r.offset << "," << r.n;
    EXPECT_EQ(m.GetPos(), 0);
  }
  UdpMessage m(10);
  // A seek outside the buffer is clamped to the nearer end as well as flagged: 11 becomes 10, and
  // -1 below becomes 0.
  m.Seek(11);
  EXPECT_TRUE(m.Overrun());
  EXPECT_EQ(m.GetPos(), 10);
  UdpMessage n(10);
  n.Seek(-1);
  EXPECT_TRUE(n.Overrun());
  EXPECT_EQ(n.GetPos(), 0);
  UdpMessage r;
  r.WriteByte(1);
  r.EndWriting();
  r.SeekToBegin();
  // A negative count would move the position backwards, so it is refused like a read past the end.
  r.ScrapData(-1);
  EXPECT_TRUE(r.Overrun());
}

TEST(UdpMessageEndWriting, ExactlyTheLimitIsSendable) {
  RecordingMessageSink sink;
  // The sink is global and this one is a local, so the old one must be put back before the test
  // returns.
  MessageSink* old = SetMessageSink(&sink);
  // Larger than the limit, so that the packet limit and not the capacity decides the result.
  UdpMessage m(2000);
  m.FillWith(0xAB, MAX_UDP_PACKET_SIZE);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(m.EndWriting());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m.GetSize(), MAX_UDP_PACKET_SIZE);
  EXPECT_TRUE(m.CanSend());
  EXPECT_TRUE(sink.shown.empty());
  SetMessageSink(old);
}

TEST(UdpMessageEndWriting, OversizeIsLoggedOnceAndRefusedWithoutABox) {
  RecordingMessageSink sink;
  MessageSink* old = SetMessageSink(&sink);
  UdpMessage m(2000);
  m.FillWith(0, MAX_UDP_PACKET_SIZE + 1);
  testing::internal::CaptureStderr();
  // The same number is set before both calls. The captured text must hold one line, so the repeat
  // for writer 41 stays silent although it is refused again.
  UdpMessage::SetWriterNumber(41);
  EXPECT_FALSE(m.EndWriting());
  UdpMessage::SetWriterNumber(41);
  EXPECT_FALSE(m.EndWriting());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "Message bigger than MAX_UDP_PACKET_SIZE!!! Size = 1401, nr = 41\n");
  EXPECT_EQ(m.GetSize(), 1401) << "the size stays, for files and staging";
  EXPECT_FALSE(m.CanSend());
  EXPECT_TRUE(sink.shown.empty()) << "a server never blocks on a box";
  SetMessageSink(old);
}

TEST(UdpMessageOwnership, CopiesShareTheBytesAndOnlyTheOwnerFrees) {
  // On the heap so that the owner can be destroyed while its aliases still live; they go out of
  // scope afterwards and must not free the buffer a second time.
  auto* original = new UdpMessage(16);
  original->WriteLong(77);
  original->SetInFlight(true);
  original->DeliveryIds().Add(5);
  UdpMessage copy(*original);
  EXPECT_EQ(copy.GetBuffer(), original->GetBuffer());
  EXPECT_EQ(copy.GetPos(), 4);
  EXPECT_TRUE(copy.IsInFlight());
  // The buffer is shared but the id list is not: the original must keep its single id 5.
  copy.DeliveryIds().Add(6);
  EXPECT_EQ(original->DeliveryIds().Size(), 1) << "delivery ids are the copy's own";

  UdpMessage assigned(8);  // its own buffer is freed by the assignment
  assigned = copy;
  EXPECT_EQ(assigned.GetBuffer(), original->GetBuffer());
  *original = UdpMessage(*original);  // assigning its own alias keeps ownership
  EXPECT_EQ(original->GetBuffer(), copy.GetBuffer());
  delete original;  // ASan reports a double free or a leak if ownership is wrong
}

TEST(UdpMessageOwnership, WrappedBytesAreReadableAndTrimOwnsACopy) {
  char bytes[] = {1, 2, 3, 4, 5};
  UdpMessage m(bytes, 5);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.ReadByte(), 1);
  // Trim moves the five wrapped bytes into a buffer of the message's own and keeps the position at
  // 1. The caller's array can then change freely: the next read gives 2, not the 9 stored below.
  m.Trim();
  EXPECT_NE(m.GetBuffer(), bytes);
  EXPECT_EQ(m.GetCapacity(), 5);
  EXPECT_EQ(m.GetPos(), 1);
  bytes[1] = 9;
  EXPECT_EQ(m.ReadByte(), 2);
}

TEST(UdpMessageData, CopiesFromOtherMessages) {
  UdpMessage source;
  source.WriteString("abcdef");
  source.EndWriting();
  // Placed in the middle to tell the overloads apart: copying a whole message ignores the
  // position, and only the form with a bare count starts from it.
  source.Seek(2);
  UdpMessage m;
  m.WriteData(&source);
  // Offset 1, count 2: "bc".
  m.WriteData(&source, 1, 2);
  // A bare count reads from the source's position, so 3 bytes from 2 give "cde".
  m.WriteData(&source, 3);
  m += source;
  EXPECT_EQ(source.GetPos(), 2) << "the source's position does not move";
  const std::vector<uint8_t> expect{'a', 'b', 'c', 'd', 'e', 'f', 0,   'b', 'c', 'c',
                                    'd', 'e', 'a', 'b', 'c', 'd', 'e', 'f', 0};
  EXPECT_EQ(MessageBytes(m), expect);
  m.FillWith(0x5A, 2);
  EXPECT_EQ(m.GetPos(), int(expect.size()) + 2);
  EXPECT_FALSE(m.Overrun());
}

// ---------------------------------------------------------------------------
// Quantised codecs

TEST(UdpMessageCodecs, PositionClampsAndRoundTripsInSteps) {
  // The step is 0.005. The limits are 2097151 steps for x and z (21 bits) and 524287 for y (19
  // bits), which with three signs fill 64 bits. Values beyond them clamp, infinities included, and
  // NaN becomes 0.
  const struct {
    Vector in, out;
  } cases[] = {
      {{20000, 3000, -20000}, {10485.755f, 2621.435f, -10485.755f}},
      {{-20000, -3000, 20000}, {-10485.755f, -2621.435f, 10485.755f}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1.0f, -2.5f, 0.005f}, {1.0f, -2.5f, 0.005f}},
      {{1e30f, NAN, -INFINITY}, {10485.755f, 0, -10485.755f}},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WritePositionOptimized(c.in);
    EXPECT_EQ(m.GetPos(), 8);
    m.EndWriting();
    m.SeekToBegin();
    const Vector v = m.ReadPositionOptimized();
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
  std::mt19937 rng(7);
  // Kept inside the clamping limits, so that only the step size shows up as error.
  std::uniform_real_distribution<float> xz(-10000, 10000), y(-2600, 2600);
  for (int i = 0; i < 1000; ++i) {
    const Vector in(xz(rng), y(rng), xz(rng));
    UdpMessage m;
    m.WritePositionOptimized(in);
    m.EndWriting();
    m.SeekToBegin();
    const Vector out = m.ReadPositionOptimized();
    // One step, plus the float rounding of values near 10000.
    EXPECT_LE(std::fabs(out.x - in.x), 0.005f + std::fabs(in.x) * 3e-7f);
    EXPECT_LE(std::fabs(out.y - in.y), 0.005f + std::fabs(in.y) * 3e-7f);
    EXPECT_LE(std::fabs(out.z - in.z), 0.005f + std::fabs(in.z) * 3e-7f);
  }
}

TEST(UdpMessageCodecs, PositionBitLayout) {
  UdpMessage m;
  // x 1.0 -> 200, y -0.025 -> 5 with its sign, z 0.5 -> 100.
  m.WritePositionOptimized(Vector(1.0f, -0.025f, 0.5f));
  // Each component is a magnitude with a sign bit above it. y straddles the two words: its low ten
  // bits are the top of the first one.
  const uint32_t a = 200 | 5u << 22;
  // Bit 9 is the sign of y, and z starts at bit 10.
  const uint32_t b = 1u << 9 | 100u << 10;
  UdpMessage expect;
  expect.WriteULong(a);
  expect.WriteULong(b);
  EXPECT_EQ(MessageBytes(m), MessageBytes(expect));
}

TEST(UdpMessageCodecs, QuaternionKeepsWPositiveAndRoundTrips) {
  // q and -q are the same rotation, so the writer flips the sign to make w positive and need not
  // send it.
  Quaternion q(-1, 0, 0, 0);
  UdpMessage m;
  m.WriteQuaternionOptimized(q);
  EXPECT_EQ(q.w, 1.0f) << "the caller's quaternion is negated in place";
  EXPECT_EQ(MessageBytes(m), (std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0}));
  m.EndWriting();
  m.SeekToBegin();
  const Quaternion r = m.ReadQuaternionOptimized();
  EXPECT_EQ(r.w, 1.0f);
  EXPECT_EQ(r.x, 0.0f);

  std::mt19937 rng(3);
  std::normal_distribution<float> n;
  for (int i = 0; i < 1000; ++i) {
    Quaternion in(n(rng), n(rng), n(rng), n(rng));
    in.Normalize();
    // The writer may negate its argument, so the components are compared with this copy, and the
    // untouched input only through the absolute dot product.
    Quaternion written = in;
    UdpMessage w;
    w.WriteQuaternionOptimized(written);
    // This bit marks the six-byte form. The one-byte yaw codes go up to 127 and leave it clear,
    // which lets ReadQuaternionOptimized2 tell the two apart.
    EXPECT_EQ(uint8_t(w.GetBuffer()[0]) & 0x80, 0x80);
    w.EndWriting();
    w.SeekToBegin();
    const Quaternion out = w.ReadQuaternionOptimized();
    EXPECT_LE(std::fabs(out.x - written.x), 1.0f / 32767 + 1e-6f);
    // y has one bit less than x and z, since the marker takes it: 1 + 15 + 16 + 16 bits make the
    // 48.
    EXPECT_LE(std::fabs(out.y - written.y), 1.0f / 16383 + 1e-6f);
    EXPECT_LE(std::fabs(out.z - written.z), 1.0f / 32767 + 1e-6f);
    EXPECT_GT(std::fabs(out.Dot(in)), 0.999f) << "the same rotation";
  }
}

TEST(UdpMessageCodecs, QuaternionOutOfRangeComponentsClamp) {
  Quaternion q(0, 1.5f, -2.0f, NAN);
  UdpMessage m;
  m.WriteQuaternionOptimized(q);
  // The first two bytes are the marker and y held at -16383, all ones; FF 7F is x at 32767, low
  // byte first; the NaN in z is written as 0.
  EXPECT_EQ(MessageBytes(m), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0, 0}));
}

TEST(UdpMessageCodecs, YawFormGivesTheDocumentedBytes) {
  // The code is the yaw divided by 360/127 degrees, cut to a whole number: 90 / 2.835 = 31.75
  // gives 31, and -90 counts as 270, 95.25, which gives 95. A w slightly above 1 must not turn
  // into NaN in the arc cosine; it gives 0.
  const struct {
    Quaternion q;
    uint8_t byte;
  } cases[] = {
      {AboutY(kPi / 2), 31},
      {Quaternion(std::cos(kPi / 4), 0, -std::sin(kPi / 4), 0), 95},
      {Quaternion(1, 0, 0, 0), 0},
      {Quaternion(-1, 0, 0, 0), 0},
      {Quaternion(1.0000001f, 0, 0, 0), 0},
      {AboutY(kPi), 63},
      {AboutY(3 * kPi / 2), 95},  // w < 0: the same rotation as -90 degrees
  };
  for (const auto& c : cases) {
    Quaternion q = c.q;
    UdpMessage m;
    m.WriteQuaternionOptimized2(q);
    ASSERT_EQ(m.GetPos(), 1);
    EXPECT_EQ(uint8_t(m.GetBuffer()[0]), c.byte) << c.q.w << " " << c.q.y;
  }
  UdpMessage m;
  m.WriteByte(31);
  m.EndWriting();
  m.SeekToBegin();
  const Quaternion r = m.ReadQuaternionOptimized2();
  // Code 31 reads back as about 87.87 degrees, not 90: the writer cuts down and the reader does
  // not add half a step.
  EXPECT_NEAR(2 * std::acos(r.w) * 180 / kPi, 31 * 360.0 / 127, 1e-3);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_GT(r.y, 0.0f);
}

TEST(UdpMessageCodecs, YawCodesDecodeBitForBitAsComputedInDouble) {
  // Every code gives the float-rounded cosine and sine, computed in double
  // precision, of half its angle (2pi / 127 a step), to the last bit.
  for (int code = 0; code < 128; ++code) {
    UdpMessage m;
    m.WriteByte(uint8_t(code));
    m.EndWriting();
    m.SeekToBegin();
    const Quaternion r = m.ReadQuaternionOptimized2();
    const double angle = double(code) * 0.049473901433268866;
    const float expected[4] = {float(std::cos(angle / 2)), 0.0f, float(std::sin(angle / 2)), 0.0f};
    const float got[4] = {r.w, r.x, r.y, r.z};
    // Compares the raw bytes, so even a negative zero in x or z would fail where == would let it
    // pass.
    EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0)
        << code << ": " << r.w << " " << r.y << " against " << expected[0] << " " << expected[2];
    EXPECT_EQ(m.GetPos(), 1);
    EXPECT_FALSE(m.Overrun());
  }
}

TEST(UdpMessageCodecs, YawFormRoundTripsWithinOneStepAndFallsBack) {
  for (int i = 0; i < 360; ++i) {
    const float angle = float(i) * kPi / 180;
    Quaternion q = AboutY(angle);
    UdpMessage m;
    m.WriteQuaternionOptimized2(q);
    m.EndWriting();
    m.SeekToBegin();
    const Quaternion r = m.ReadQuaternionOptimized2();
    // Compare as rotations: the angle between q and r.
    const float cosHalf = std::fabs(r.Dot(AboutY(angle)));
    // Rounding can push the dot product just above 1, where acos gives NaN, hence the fmin. One
    // full step is allowed because the writer cuts rather than rounds.
    EXPECT_LE(2 * std::acos(std::fmin(cosHalf, 1.0f)), 2 * kPi / 127 + 1e-4f) << i;
  }
  // A turn with x and z parts does not fit the yaw byte, so the writer falls back to the six-byte
  // form.
  Quaternion tilted(0.9f, 0.3f, 0.2f, 0.1f);
  tilted.Normalize();
  UdpMessage m;
  Quaternion written = tilted;
  m.WriteQuaternionOptimized2(written);
  EXPECT_EQ(m.GetPos(), 6);
  m.EndWriting();
  m.SeekToBegin();
  EXPECT_GT(std::fabs(m.ReadQuaternionOptimized2().Dot(tilted)), 0.9999f);
}

TEST(UdpMessageCodecs, NormalRoundTripsAndDamageGivesNoNaN) {
  std::mt19937 rng(11);
  std::normal_distribution<float> n;
  for (int i = 0; i < 1000; ++i) {
    Vector in(n(rng), n(rng), n(rng));
    in.Normalize();
    UdpMessage m;
    m.WriteNormalOptimized(in);
    EXPECT_EQ(m.GetPos(), 3);
    m.EndWriting();
    m.SeekToBegin();
    const Vector out = m.ReadNormalOptimized();
    // x has 11 bits of magnitude and z has 10, so the error allowed for z is twice as large.
    EXPECT_LE(std::fabs(out.x - in.x), 1.0f / 2048 + 1e-6f);
    EXPECT_LE(std::fabs(out.z - in.z), 1.0f / 1024 + 1e-6f);
    // Only the sign of y travels; its size is rebuilt from x and z on the assumption of unit
    // length. Near zero that is inexact, so just the sign is compared.
    EXPECT_EQ(std::signbit(out.y), std::signbit(in.y));
  }
  UdpMessage m;
  m.WriteNormalOptimized(Vector(-1, 0, 0));
  // As one 24-bit value this is 0x8007FF: 2047 in the low eleven bits for x, and its sign in the
  // top bit.
  EXPECT_EQ(MessageBytes(m), (std::vector<uint8_t>{0xFF, 0x07, 0x80}));
  Wire damaged({0xFF, 0xFF, 0x1F});  // |x| and |z| both near 1
  const Vector v = damaged.message.ReadNormalOptimized();
  // Here x*x + z*z is close to 2, so the root of one minus that sum would be NaN unless the reader
  // guards against it.
  EXPECT_FALSE(std::isnan(v.y));
}

TEST(UdpMessageCodecs, LinearVelocityEdgesAndSteps) {
  // Out-of-range speeds clamp, with a smaller limit for y than for x and z, and NaN is sent as 0.
  const struct {
    Vector in, out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{1000, 1000, -1000}, {416.1472f, 206.4352f, -416.1472f}},
      {{-1e30f, NAN, INFINITY}, {-416.1472f, 0, 416.1472f}},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WriteLinearVelocityOptimized(c.in);
    EXPECT_EQ(m.GetPos(), 4);
    m.EndWriting();
    m.SeekToBegin();
    const Vector v = m.ReadLinearVelocityOptimized();
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
  // Relative precision of the code: 2^-6 on x and z, 2^-5 on y (one step
  // more below the first exponent).
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> xz(-416, 416), y(-206, 206);
  for (int i = 0; i < 2000; ++i) {
    // z is divided by 1000 to stay below 0.416, so the small exponents are covered as well as the
    // large ones.
    const Vector in(xz(rng), y(rng), xz(rng) / 1000);
    UdpMessage m;
    m.WriteLinearVelocityOptimized(in);
    m.EndWriting();
    m.SeekToBegin();
    const Vector out = m.ReadLinearVelocityOptimized();
    // The allowed error grows with the value, as in a float: at 100 it is about 3.1 for x and z
    // and 6.3 for y. The constant covers values near zero.
    EXPECT_LE(std::fabs(out.x - in.x), 0.0001f + std::fabs(in.x) * 2 / 64) << in.x;
    EXPECT_LE(std::fabs(out.y - in.y), 0.0001f + std::fabs(in.y) * 2 / 32) << in.y;
    EXPECT_LE(std::fabs(out.z - in.z), 0.0001f + std::fabs(in.z) * 2 / 64) << in.z;
  }
}

TEST(UdpMessageCodecs, AngularVelocityForms) {
  // The writer picks the shortest of three forms: a lone byte when every component is negligible,
  // a byte and one float when only y counts, otherwise a byte and three floats. 0.00005 is
  // dropped, but 0.0001 already forces the long form.
  const struct {
    Vector in;
    int bytes;
    Vector out;
  } cases[] = {
      {{0, 0.00005f, 0}, 1, {0, 0, 0}},         {{0, 0, 0}, 1, {0, 0, 0}},
      {{0.00005f, 2, -0.00005f}, 5, {0, 2, 0}}, {{1, 2, 3}, 13, {1, 2, 3}},
      {{0.0001f, 0, 0}, 13, {0.0001f, 0, 0}},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WriteAngularVelocityOptimized(c.in);
    EXPECT_EQ(m.GetPos(), c.bytes);
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(m.ReadAngularVelocityOptimized(), c.out);
  }
  // 7 is not a form the writer produces; the reader answers with a zero vector instead of taking
  // the following bytes for floats.
  Wire unknown({7, 1, 2, 3});
  EXPECT_EQ(unknown.message.ReadAngularVelocityOptimized(), Vector(0, 0, 0));
}

TEST(UdpMessageCodecs, ScaledShortsRoundTripAndWrap) {
  // The value is divided by the step and floored: -1.3 / 0.25 = -5.2 becomes -6, which reads back
  // as -1.5. Unlike the position codec this one does not clamp: 65539 keeps its low 16 bits, 3,
  // and 32768 comes back negative when signed. NaN and 1e20 give 0.
  const struct {
    float value, step;
    bool isSigned;
    float out;
  } cases[] = {
      {1.25f, 0.25f, true, 1.25f}, {-1.3f, 0.25f, true, -1.5f},  // floor, not trunc
      {100.9f, 1, false, 100},     {40000, 1, false, 40000},    {32768, 1, true, -32768},
      {65536 + 3, 1, false, 3},    {NAN, 1, true, 0},           {1e20f, 1, false, 0},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    if (c.isSigned)
      m.WriteFloatSignedOptimized(c.value, c.step);
    else
      m.WriteFloatUnsignedOptimized(c.value, c.step);
    EXPECT_EQ(m.GetPos(), 2);
    m.EndWriting();
    m.SeekToBegin();
    const float r =
        c.isSigned ? m.ReadFloatSignedOptimized(c.step) : m.ReadFloatUnsignedOptimized(c.step);
    EXPECT_EQ(r, c.out) << c.value;
  }
}

TEST(UdpMessageCodecs, VariableLengthIntegersGiveTheDocumentedBytes) {
  // Seven bits to a byte, lowest first, with the top bit set while more follow. 128 has seven zero
  // bits, sent as 0x80, and then a 1. A full 32-bit value needs a fifth byte for its last four
  // bits, 0x0F.
  const struct {
    uint32_t v;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {(1u << 14) - 1, {0xFF, 0x7F}},
      {1u << 14, {0x80, 0x80, 0x01}},
      {1u << 21, {0x80, 0x80, 0x80, 0x01}},
      {(1u << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
      {1u << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    // The return value is the number of bytes written, between 1 and 5.
    EXPECT_EQ(m.WriteULongOptimized(c.v), int(c.bytes.size())) << c.v;
    EXPECT_EQ(MessageBytes(m), c.bytes) << c.v;
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(m.ReadULongOptimized(), c.v);
    EXPECT_TRUE(m.ReadFinished());
  }
}

TEST(UdpMessageCodecs, UpTo32767Bytes) {
  // The second byte needs no continuation bit, so it carries eight bits and the total is 15. For
  // 200 the low seven bits are 72, sent as 0xC8 with the marker, and 200 >> 7 = 1 follows.
  const struct {
    uint16_t v;
    std::vector<uint8_t> bytes;
    uint16_t back;
  } cases[] = {
      {0, {0}, 0},
      {127, {0x7F}, 127},
      {128, {0x80, 0x01}, 128},
      {200, {0xC8, 0x01}, 200},
      {32767, {0xFF, 0xFF}, 32767},
      {32768 + 5, {0x85, 0x00}, 5},  // bit 15 is lost
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WriteUpTo32767Optimized(c.v);
    EXPECT_EQ(MessageBytes(m), c.bytes) << c.v;
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(m.ReadUpTo32767Optimized(), c.back);
  }
}

TEST(UdpMessageCodecs, StateBytes) {
  // Three bytes carry seven bits each and a fourth carries a full eight, 29 in all. Hence 2097151,
  // the last value of 21 bits, fits three bytes and the next one needs four.
  const struct {
    uint32_t v;
    std::vector<uint8_t> bytes;
    uint32_t back;
  } cases[] = {
      {5, {5}, 5},
      {(1u << 21) - 1, {0xFF, 0xFF, 0x7F}, (1u << 21) - 1},
      {1u << 21, {0x80, 0x80, 0x80, 0x01}, 1u << 21},
      {(1u << 29) - 1, {0xFF, 0xFF, 0xFF, 0xFF}, (1u << 29) - 1},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}, (1u << 29) - 1},  // bits 29-31 lost
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WriteStateOptimized(c.v);
    EXPECT_EQ(MessageBytes(m), c.bytes) << c.v;
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_EQ(m.ReadStateOptimized(), c.back);
  }
}

TEST(UdpMessageCodecs, EntityReferences) {
  // The top bit marks a mesh, and all ones mean no entity. A plain number with the top bit set
  // would read back as a mesh, so it is written as none.
  const struct {
    EntityRef ref;
    std::vector<uint8_t> bytes;
    EntityRef back;
  } cases[] = {
      {EntityRef::Number(0), {0, 0, 0, 0}, EntityRef::Number(0)},
      {EntityRef::Number(300), {0x2C, 0x01, 0, 0}, EntityRef::Number(300)},
      {EntityRef::None(), {0xFF, 0xFF, 0xFF, 0xFF}, EntityRef::None()},
      {EntityRef::Mesh(5), {5, 0, 0, 0x80}, EntityRef::Mesh(5)},
      {EntityRef::Number(0x80000000u), {0xFF, 0xFF, 0xFF, 0xFF}, EntityRef::None()},
  };
  for (const auto& c : cases) {
    UdpMessage m;
    m.WriteEntityRef(c.ref);
    EXPECT_EQ(MessageBytes(m), c.bytes);
    m.EndWriting();
    m.SeekToBegin();
    EXPECT_TRUE(m.ReadEntityRef() == c.back);
  }
  // The low 16 bits alone decide: 0xFFFF there means none, whatever the upper half holds.
  Wire noneWithBits({0xFF, 0xFF, 0x12, 0x80});
  EXPECT_TRUE(noneWithBits.message.ReadEntityRef() == EntityRef::None());
}

TEST(UdpMessagePacking, VectorTenBitsAndUnitQuad) {
  // Each component is scaled by 511 and cut, x in the low ten bits, then y, then z: 0.5 gives 255.
  EXPECT_EQ(PackVector10(Vector(1, 0, 0)), 511u);
  EXPECT_EQ(PackVector10(Vector(0, -1, 0)), 0x201u << 10) << "-511 in ten bits";
  EXPECT_EQ(PackVector10(Vector(0, 0, 0.5f)), 255u << 20);
  // The first argument lands in the top byte. The range -1 to 1 maps to 0 to 255 and is cut: 0
  // gives 127 (7F) and 0.5 gives 191 (BF).
  EXPECT_EQ(PackUnitQuad(1, -1, 0, 0.5f), 0xFF007FBFu);
}

TEST(UdpMessageBits, FieldsPackFromTheLowBitAndReadBack) {
  UdpMessage m;
  // Bytes fill from bit 0 up, but a value goes in highest bit first: 2 is written as 1 then 0, and
  // the 3 sets bits 2 and 3, so the byte is 0x0D and not 0x0E.
  m.WriteBits(2, 2);
  m.WriteBits(3, 2);
  // Leaves the partly used byte, so the next plain value starts in a fresh one. The reader has to
  // do the same at the same place.
  m.ResetBitPos();
  m.WriteByte(0x42);
  EXPECT_EQ(MessageBytes(m), (std::vector<uint8_t>{0x0D, 0x42}));
  m.EndWriting();
  m.SeekToBegin();
  EXPECT_EQ(m.ReadBits(2), 2);
  EXPECT_EQ(m.ReadBits(2), 3);
  m.ResetBitPos();
  EXPECT_EQ(m.ReadByte(), 0x42);
}

TEST(UdpMessageBits, WritingKeepsTheOtherBitsAndCrossesBytes) {
  UdpMessage m;
  m.WriteByte(0xF0);
  // Goes back over a byte already written, to show that a bit write changes its own bit and keeps
  // the rest of 0xF0.
  m.SeekToBegin();
  m.WriteBits(0, 1);  // clears bit 0 only
  m.WriteBits(1, 1);  // sets bit 1
  EXPECT_EQ(uint8_t(m.GetBuffer()[0]), 0xF2);
  // Two bits were written without a ResetBitPos, so the seek has to restart the bit position too;
  // otherwise 0xA5 would begin at bit 2.
  m.SeekToBegin();
  m.WriteBits(0xA5, 8);
  // The eight bits before filled the first byte, so these three go into the next one.
  m.WriteBits(0x5, 3);
  m.ResetBitPos();
  m.EndWriting();
  m.SeekToBegin();
  EXPECT_EQ(m.ReadBits(8), 0xA5);
  EXPECT_EQ(m.ReadBits(3), 0x5);
  EXPECT_FALSE(m.Overrun());
}

TEST(UdpMessageCRC, BufferCRCIsCksum) {
  // The value the POSIX cksum tool prints for the same three bytes. A length of zero or below
  // gives the checksum of no data.
  EXPECT_EQ(CalcBufferCRC("abc", 3), 1219131554u);
  EXPECT_EQ(CalcBufferCRC("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CalcBufferCRC("abc", -4), 0xFFFFFFFFu);
}

TEST(UdpMessageCRC, StampVerifiesAndDamageIsCaught) {
  UdpMessage m;
  m.WriteString("payload");
  m.WriteLong(12345);
  m.EndWriting();
  m.MakeCRCStamp();
  // 8 bytes of text with its zero and 4 of the long, then the 4-byte stamp, which counts towards
  // the size.
  EXPECT_EQ(m.GetSize(), 12 + 4);
  // Shares the bytes but has a size of its own, so removing the stamp from the first message does
  // not shorten this one.
  UdpMessage copy(m);
  EXPECT_TRUE(m.CheckRemoveCRCStamp());
  EXPECT_EQ(m.GetSize(), 12);
  EXPECT_EQ(m.GetPos(), 0);
  EXPECT_STREQ(m.ReadString().AsChar(), "payload");

  // Flips one bit in each byte in turn, the four of the stamp included: damage to the stamp must
  // be noticed just like damage to the data.
  for (int at = 0; at < 16; ++at) {
    std::vector<char> bytes(copy.GetBuffer(), copy.GetBuffer() + 16);
    bytes[size_t(at)] ^= 0x10;
    UdpMessage damaged(bytes.data(), 16);
    EXPECT_FALSE(damaged.CheckRemoveCRCStamp()) << at;
  }
  // Too short to hold a stamp at all, so the check fails and must not cut the size below its 3
  // bytes.
  Wire shorter({1, 2, 3});
  EXPECT_FALSE(shorter.message.CheckRemoveCRCStamp());
  EXPECT_EQ(shorter.message.GetSize(), 3);
}

}  // namespace

namespace {

// The process number keeps test runs that go on at the same time from using each other's files.
std::string TempPath(const char* leaf) {
  return testing::TempDir() + "vex_udp_" + std::to_string(::getpid()) + "_" + leaf;
}

TEST(UdpMessageFile, DumpReadsBackIdentical) {
  const std::string path = TempPath("dump.ini");
  UdpMessage out(65536);
  out.WriteString("menu");
  Vector p(12.5f, -3, 800);
  out.WritePositionOptimized(p);
  // Together with the text and the position this is past the packet limit; saving must work
  // although the message could not be sent.
  out.FillWith(0xEE, 2000);  // script messages may exceed a datagram
  ASSERT_TRUE(out.WriteToFile(path.c_str()));
  EXPECT_EQ(out.GetSize(), out.GetPos()) << "finished by the write";

  UdpMessage in;
  // Old content, to show that loading replaces it rather than appending to it.
  in.WriteLong(99);
  ASSERT_TRUE(in.ReadFromFile(path.c_str()));
  EXPECT_EQ(in.GetSize(), out.GetSize());
  EXPECT_EQ(in.GetPos(), in.GetSize()) << "positioned after the loaded bytes";
  EXPECT_EQ(std::memcmp(in.GetBuffer(), out.GetBuffer(), size_t(out.GetSize())), 0);
  // Loading leaves the position at the end, so reading needs this seek first.
  in.SeekToBegin();
  EXPECT_STREQ(in.ReadString().AsChar(), "menu");
  EXPECT_FLOAT_EQ(in.ReadPositionOptimized().z, 800);
  std::remove(path.c_str());
}

TEST(UdpMessageFile, LoadedMessageCanBeExtended) {
  const std::string path = TempPath("extend.ini");
  UdpMessage out;
  out.WriteLong(1);
  ASSERT_TRUE(out.WriteToFile(path.c_str()));
  UdpMessage in;  // a 1400-byte message, as the script library makes
  ASSERT_TRUE(in.ReadFromFile(path.c_str()));
  // Lands after the 4 loaded bytes, giving 8. The load must therefore keep the message's full
  // capacity and not shrink it to the file.
  in.WriteLong(2);
  EXPECT_FALSE(in.Overrun());
  EXPECT_TRUE(in.EndWriting());
  EXPECT_EQ(in.GetSize(), 8);
  std::remove(path.c_str());
}

TEST(UdpMessageFile, FailuresLeaveTheMessageAsItWas) {
  UdpMessage m;
  m.WriteLong(7);
  EXPECT_FALSE(m.ReadFromFile(TempPath("missing.ini").c_str()));
  EXPECT_FALSE(m.ReadFromFile(""));
  EXPECT_FALSE(m.WriteToFile(""));
  // A file past what a message can hold (2 GB) was read cut, its first
  // 2 GB taken for the whole; it is not read at all.
  const std::string huge = TempPath("huge.ini");
  std::fclose(std::fopen(huge.c_str(), "wb"));
  // The shift is done in 64 bits because 3 GB does not fit an int.
  ASSERT_EQ(::truncate(huge.c_str(), int64_t(3) << 30), 0);  // sparse: takes no disk
  EXPECT_FALSE(m.ReadFromFile(huge.c_str()));
  std::remove(huge.c_str());
  // The long written at the start still stands: none of the failed calls moved the position.
  EXPECT_EQ(m.GetPos(), 4);
  m.SeekToBegin();
  m.EndWriting();
  EXPECT_EQ(m.GetSize(), 0);

  const std::string path = TempPath("overrun.ini");
  // Two bytes of room for a four-byte value, so the overrun flag is set before the save is tried.
  UdpMessage full(2);
  full.WriteLong(1);
  EXPECT_FALSE(full.WriteToFile(path.c_str())) << "a damaged message is not saved";
  EXPECT_NE(::access(path.c_str(), F_OK), 0) << "and no file is left behind";
}

TEST(UdpMessageFile, EmptyMessageMakesAnEmptyFile) {
  const std::string path = TempPath("empty.ini");
  UdpMessage out;
  ASSERT_TRUE(out.WriteToFile(path.c_str()));
  UdpMessage in;
  in.WriteLong(3);
  // A file of zero bytes counts as loaded, not as a failure, and it empties the message that held
  // 3.
  ASSERT_TRUE(in.ReadFromFile(path.c_str()));
  EXPECT_EQ(in.GetSize(), 0);
  EXPECT_EQ(in.GetPos(), 0);
  std::remove(path.c_str());
}

}  // namespace
