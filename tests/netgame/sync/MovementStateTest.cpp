// A character's movement state on the wire: the full form and the two
// deltas, what each costs and what a reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "net/UdpMessage.h"
#include "netgame/sync/MovementState.h"

namespace {

// Writes movement states into messages and reads them back through the full form, the local
// player's delta and another player's delta. Base gives the state that both deltas are measured
// against, and With copies it and changes a few fields, so a test knows exactly which fields
// should travel. The tests check byte counts, the values read back, and that cut, malformed or
// out-of-world messages are refused. Writer and reader must be given the same base, because a
// delta leaves out what has not changed.
MovementState Base() {
  MovementState s;
  s.s1 = 100;
  s.s2 = 200;
  s.s3 = 300;
  s.b1 = 4;
  s.v = Vector(1.5f, 2.5f, -3.5f);
  s.s4 = 50;
  s.b2 = 6;
  s.b3 = 7;
  s.s5 = 10000;
  s.a = 0xA3;
  s.b = 0x45;
  s.b4 = 9;
  s.influences = 3;
  return s;
}

MovementState With(const std::function<void(MovementState&)>& change) {
  MovementState s = Base();
  change(s);
  return s;
}

// b4 is compared on its own, so a difference in it shows up whether or not operator== looks at it.
void ExpectSame(const MovementState& a, const MovementState& b, const char* what) {
  EXPECT_TRUE(a == b) << what;
  EXPECT_EQ(a.b4, b.b4) << what;
}

TEST(MovementStateTest, TheFullFormIs28BytesAndRefusesWhatRunsShort) {
  const MovementState s = Base();
  UdpMessage m(64);
  s.Write(m);
  EXPECT_EQ(m.GetPos(), MovementState::kFullBytes);
  m.EndWriting();
  // Each pass offers the first cut bytes of the same message, and only the last pass, with all of
  // them, may succeed.
  for (int cut = 0; cut <= m.GetSize(); ++cut) {
    UdpMessage part(m.GetBuffer(), cut);
    MovementState read;
    EXPECT_EQ(read.Read(part), cut == m.GetSize()) << cut;
    if (cut == m.GetSize()) ExpectSame(read, s, "whole");
  }
}

// The local player's delta: one byte while the client's prediction stands,
// else the changed fields and the five that always go.
TEST(MovementStateTest, TheLocalPlayersDeltaCarriesWhatChanged) {
  struct Case {
    const char* what;
    MovementState state;
    int32_t interval;
    int bytes;
    bool predicted;
    bool differs;
  };
  // Sizes are one leading byte, six bytes for the fields that always go, then the changed ones. A
  // standing prediction stops after the leading byte.
  const Case cases[] = {
      {"prediction stands", Base(), 5, 1, true, false},
      {"no interval: the state always goes", Base(), 0, 1 + 6, false, false},
      {"only b4 changed", With([](MovementState& s) { s.b4 = 10; }), 0, 1 + 6 + 1, false, false},
      {"an influence", With([](MovementState& s) { s.influences = 4; }), 5, 1 + 6, false, true},
      {"s1 alone still sends s3", With([](MovementState& s) {
         // The 4 is two bytes for s1 and two for s3, though s3 still equals the base: 11 bytes in
         // all.
         s.s1 = 1;
         s.influences = 4;
       }), 5, 1 + 4 + 6, false, true},
      {"everything", With([](MovementState& s) {
         // Adds up to 29 bytes, one more than the full form, so a delta is not always the shorter
         // of the two.
         s.s1 = 1, s.s2 = 2, s.s3 = 3, s.b1 = 1, s.v = Vector(0, 0, 0), s.s4 = 1, s.b4 = 0;
         s.influences = 9;
       }), 5, 1 + 2 + 4 + 1 + 12 + 2 + 6 + 1, false, true},
  };
  const MovementState base = Base();
  for (const Case& c : cases) {
    UdpMessage m(64);
    c.state.WriteLocalDelta(m, base, c.interval);
    EXPECT_EQ(m.GetPos(), c.bytes) << c.what;
    m.EndWriting();
    m.SeekToBegin();
    MovementLocalDelta d;
    ASSERT_TRUE(MovementState::ReadLocalDelta(m, base, c.interval, d)) << c.what;
    EXPECT_EQ(d.predicted, c.predicted) << c.what;
    EXPECT_EQ(d.differs, c.differs) << c.what;
    // A predicted delta brings no state with it, so there is nothing to compare.
    if (!c.predicted) ExpectSame(d.state, c.state, c.what);
    for (int cut = 0; cut < c.bytes; ++cut) {
      UdpMessage part(m.GetBuffer(), cut);
      EXPECT_FALSE(MovementState::ReadLocalDelta(part, base, c.interval, d)) << c.what << cut;
    }
  }
}

TEST(MovementStateTest, AnotherPlayersDeltaCarriesItsChangesAndItsView) {
  const MovementState base = Base();
  const MovementState moved = With([](MovementState& s) {
    s.s2 = 1;
    s.v.y = 7;
    s.b4 = 1;
    s.b2 = 99;  // not carried: the base's stays
  });
  UdpMessage m(64);
  moved.WriteOtherDelta(m, base, -1234, 567);
  // Twelve bytes: the flags, two for s2, four for v.y alone, one for b4, and two each for yaw and
  // pitch. The unchanged x and z are not sent.
  EXPECT_EQ(m.GetPos(), 1 + 2 + 4 + 1 + 4);
  m.EndWriting();
  m.SeekToBegin();
  MovementState read;
  int16_t yaw = 0, pitch = 0;
  ASSERT_TRUE(MovementState::ReadOtherDelta(m, base, read, yaw, pitch));
  EXPECT_EQ(read.s2, 1);
  EXPECT_EQ(read.v.y, 7.0f);
  EXPECT_EQ(read.b4, 1);
  EXPECT_EQ(read.b2, base.b2);
  EXPECT_EQ(yaw, -1234);
  EXPECT_EQ(pitch, 567);
  // Yaw and pitch come last, so a message that lacks only part of the view is refused too.
  for (int cut = 0; cut < m.GetSize(); ++cut) {
    UdpMessage part(m.GetBuffer(), cut);
    EXPECT_FALSE(MovementState::ReadOtherDelta(part, base, read, yaw, pitch)) << cut;
  }
  // A flag no writer sets, a position that is not a number.
  struct Case {
    const char* what;
    uint8_t flags;
    float x;
  };
  // Both messages have their full length, 5 bytes for the first and 9 for the second, so they are
  // refused for their content and not for running short.
  for (const Case& c : {Case{"bit 3", 0x08, 0}, Case{"not a number", 0x10, NAN}}) {
    UdpMessage bad(64);
    bad.WriteByte(c.flags);
    // Flag 0x10 announces x, so the float is written only with it; otherwise the reader would take
    // its bytes for the view.
    if (c.flags & 0x10) bad.WriteFloat(c.x);
    bad.WriteShort(0);
    bad.WriteShort(0);
    bad.EndWriting();
    bad.SeekToBegin();
    EXPECT_FALSE(MovementState::ReadOtherDelta(bad, base, read, yaw, pitch)) << c.what;
  }
}

}  // namespace

namespace {

// A position a flipped bit of a float's exponent gives (1e20, or one just
// past the kit world's 1500) is refused by each form's reader, as one that
// is not finite is; the world's own edge still reads.
TEST(MovementStateTest, EachFormRefusesAPositionOutsideTheWorld) {
  const MovementState base = Base();
  // The limit of 1500 is inclusive and holds for each axis in both directions: 1500.5 and -1501
  // fail, while -1500 and 1500 pass.
  struct Case {
    const char* what;
    Vector v;
    bool read;
  } const cases[] = {{"1e20 along x", Vector(1e20f, 2.5f, -3.5f), false},
                     {"past the edge along y", Vector(1.5f, 1500.5f, -3.5f), false},
                     {"past the edge along -z", Vector(1.5f, 2.5f, -1501.0f), false},
                     {"not finite", Vector(1.5f, std::nanf(""), -3.5f), false},
                     {"the edge itself", Vector(-1500.0f, 1500.0f, 1500.0f), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MovementState s = With([&](MovementState& x) { x.v = c.v; });
    UdpMessage full(64), local(64), other(64);
    s.Write(full);
    // Interval 0 makes the local delta carry the state, so the position is really in the message
    // and not replaced by the one-byte prediction.
    s.WriteLocalDelta(local, base, 0);
    s.WriteOtherDelta(other, base, 1, 2);
    for (UdpMessage* m : {&full, &local, &other}) {
      m->EndWriting();
      m->SeekToBegin();
    }
    MovementState read = base;
    EXPECT_EQ(read.Read(full), c.read) << "full";
    MovementLocalDelta delta;
    EXPECT_EQ(MovementState::ReadLocalDelta(local, base, 0, delta), c.read) << "local";
    int16_t yaw = 0, pitch = 0;
    MovementState seen;
    EXPECT_EQ(MovementState::ReadOtherDelta(other, base, seen, yaw, pitch), c.read) << "other";
  }
}

}  // namespace
