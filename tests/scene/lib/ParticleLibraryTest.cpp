// PARTICLE from Lua against a recording particle effect (installed through
// the library's effect link) and a graphics device's particle system: good
// and bad arguments of every entry, and an emitter refused by a full effect
// handed back for the next request.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/graphics/GraphicsDevice.h"
#include "render/particles/ParticleSystem.h"
#include "scene/lib/ParticleEffectLink.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "world/registry/RenderScriptLink.h"
#include "tests/support/GraphicsDeviceLink.h"

namespace {

// Prints the three components of a and then of b through one format, which must therefore hold
// exactly six floating-point conversions. snprintf cuts text that would pass the buffer's 160
// bytes instead of writing beyond it.
std::string Format(const char* format, const Vector& a, const Vector& b) {
  char text[160];
  std::snprintf(text, sizeof text, format, double(a.x), double(a.y), double(a.z), double(b.x),
                double(b.y), double(b.z));
  return text;
}

// Plays both parts the library meets: the effect it controls and the owner an accepted emitter
// points back to. The setters leave one line of text each in notes, in call order, so a test can
// compare the whole list and notice a missing, extra or misplaced call.
class RecordingEffect : public ParticleEffectControl, public ParticleEmitterOwner {
 public:
  int AddEmitter(ParticleEmitter* emitter) override {
    // Kept before the capacity check, so a test can still reach the emitter that was turned away.
    // A refusal returns -1 and leaves the emitter's owner untouched.
    offered = emitter;
    if (slots.size() >= 15) return -1;
    emitter->owner = this;
    slots.push_back(emitter);
    return int(slots.size()) - 1;
  }
  int EmitterCount() const override { return int(slots.size()); }
  // There is no range check here, so a caller has to compare the slot with EmitterCount first.
  // With two emitters the valid slots are 0 and 1.
  ParticleEmitter* Emitter(int slot) override { return slots[size_t(slot)]; }
  void SetupEmitter(int slot, float scale, const Vector& offset, const Vector& angles) override {
    // The scale is cut to a whole number in the note, so 2 reads as "2" and a fraction would not
    // show. The vectors keep theirs through %g.
    notes.push_back("setup " + std::to_string(slot) + " " + std::to_string(int(scale)) +
                    Format(" %g %g %g, %g %g %g", offset, angles));
  }
  void DetachFromParent() override { notes.push_back("detach"); }
  // One joint is known, "head" at index 4. Other names give -1, the same number the offset notes
  // show when no joint is passed.
  int ParentJointIndex(const char* name) override { return std::string(name) == "head" ? 4 : -1; }
  void SetParentOffset(const Vector& offset, int joint, const Vector& rotation) override {
    notes.push_back("offset" + Format(" %g %g %g, rotation %g %g %g", offset, rotation) +
                    ", joint " + std::to_string(joint));
  }
  void SetOwnRotation(const Quaternion& q) override {
    char text[80];
    // The scalar part w comes first, so a quaternion that turns nothing reads "own 1 0 0 0".
    std::snprintf(text, sizeof text, "own %.3g %.3g %.3g %.3g", double(q.w), double(q.x),
                  double(q.y), double(q.z));
    notes.push_back(text);
  }
  void SetKeepWhenFinished(bool keep) override { notes.push_back(keep ? "keep" : "let go"); }
  void Restart() override { notes.push_back("restart"); }
  void SetFixedTransform(bool fixed) override { notes.push_back(fixed ? "fixed" : "free"); }
  Vector OwnerPosition() const override { return Vector(0, 0, 0); }
  void OnEmitterUpdated(ParticleEmitter&, bool) override {}

  std::vector<ParticleEmitter*> slots;
  ParticleEmitter* offered = nullptr;
  std::vector<std::string> notes;
};

class Effects : public ParticleEffectLink {
 public:
  // Id 7 is the one effect that exists. The scripts use other ids, such as 0, 3, 8 and -7, to
  // reach the path where the lookup yields null.
  ParticleEffectControl* FindEffect(int id) override { return id == 7 ? &effect : nullptr; }
  RecordingEffect effect;
};

using DeviceLink = GraphicsDeviceLink;

// Installs both links after the Lua state is up and takes them out again before it goes down. The
// links point at members of the fixture, so TearDown has to put the earlier ones back before those
// members are destroyed.
class ParticleLibrary : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    link.graphics = &graphics;
    previousLink = SetRenderScriptLink(&link);
    previousEffects = SetParticleEffectLink(&effects);
  }
  void TearDown() override {
    SetParticleEffectLink(previousEffects);
    SetRenderScriptLink(previousLink);
    LuaTest::TearDown();
  }
  RecordingEffect& Effect() { return effects.effect; }

  GraphicsDevice graphics;
  DeviceLink link;
  Effects effects;
  RenderScriptLink* previousLink = nullptr;
  ParticleEffectLink* previousEffects = nullptr;
};

// The rows run in order on one effect, so the slot counts add up from row to row. A result of 0 is
// ambiguous, since it is both the first slot and the answer to a bad request. The count tells them
// apart: the first row gives 0 with one emitter, the row for effect 8 gives 0 with the count still
// at two.
TEST_F(ParticleLibrary, AddEmitterWithGoodAndBadArguments) {
  const struct {
    const char* call;
    double result;
    size_t slots;  // the effect's emitters afterwards
  } cases[] = {
      {"PARTICLE.AddEmitter(7, 'sparks')", 0, 1},
      {"PARTICLE.AddEmitter(7, 'smoke')", 1, 2},
      {"PARTICLE.AddEmitter(8, 'sparks')", 0, 2},  // no such effect
      {"PARTICLE.AddEmitter(0, 'sparks')", 0, 2},
      {"PARTICLE.AddEmitter(7)", 0, 2},             // no name
      {"PARTICLE.AddEmitter(7, nil)", 0, 2},
      {"PARTICLE.AddEmitter(7, '../../secret')", 0, 2},  // leaves the emitter folder
      {"PARTICLE.AddEmitter()", 0, 2},
      // The longest name the effect's record holds, and one byte more.
      {"PARTICLE.AddEmitter(7, string.rep('e', 255))", 2, 3},
      {"PARTICLE.AddEmitter(7, string.rep('e', 256))", 0, 3},
      {"PARTICLE.AddEmitter(7, string.rep('e', 5000))", 0, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Value(c.call), c.result) << c.call;
    EXPECT_EQ(Effect().slots.size(), c.slots) << c.call;
  }
  // The accepted emitter points back to its effect, and its master is the very object found under
  // its name. The refused names must not have left a master behind.
  EXPECT_EQ(Effect().slots[0]->owner, &Effect());
  EXPECT_EQ(Effect().slots[0]->master, graphics.particles.GetMasterEmitter("sparks"));
  EXPECT_EQ(graphics.particles.GetMasterEmitter("../../secret"), nullptr);
  EXPECT_EQ(graphics.particles.GetMasterEmitter(std::string(256, 'e').c_str()), nullptr);

  // Without a graphics device nothing is made.
  link.graphics = nullptr;
  // The effect can still be found here, so the unchanged count of three shows that the missing
  // device alone stops the request.
  EXPECT_EQ(Value("PARTICLE.AddEmitter(7, 'sparks')"), 0);
  EXPECT_EQ(Effect().slots.size(), 3u);
}

// An effect holds 15 emitters; the instance a full effect refuses is
// handed back at once, so the next request of its name takes it again.
TEST_F(ParticleLibrary, TheSixteenthEmitterIsRefusedAndHandedBack) {
  // Each request must land in the next slot, 0 to 14. ASSERT ends the test at the first wrong one,
  // because the refusal below means something only when the effect is exactly full.
  for (int i = 0; i < 15; ++i)
    ASSERT_EQ(Value("PARTICLE.AddEmitter(7, 'sparks')"), double(i));
  // A full effect answers -1, unlike the 0 given for an unknown effect or a bad name.
  EXPECT_EQ(Value("PARTICLE.AddEmitter(7, 'sparks')"), -1);
  ParticleEmitter* refused = Effect().offered;
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->owner, nullptr);
  EXPECT_FALSE(refused->IsActive());
  // Comparing pointers proves the reuse: a newly made instance would have a different address from
  // the one still held in refused.
  EXPECT_EQ(graphics.particles.CreateEmitter("sparks", false), refused);
}

TEST_F(ParticleLibrary, TheEffectEntriesWithGoodAndBadArguments) {
  // Gives the effect slots 0 and 1, which makes slot 2 the first invalid one in the table. Adding
  // emitters writes no notes.
  Run("PARTICLE.AddEmitter(7, 'sparks') PARTICLE.AddEmitter(7, 'smoke')");
  const struct {
    const char* call;
    std::vector<std::string> notes;
  } cases[] = {
      {"PARTICLE.SetupEmitter(7, 1, 2, 1, 2, 3, 90, 0, 45)", {"setup 1 2 1 2 3, 90 0 45"}},
      {"PARTICLE.SetupEmitter(7)", {"setup 0 0 0 0 0, 0 0 0"}},
      {"PARTICLE.SetupEmitter(7, 2, 1)", {}},   // no slot 2
      {"PARTICLE.SetupEmitter(7, -1, 1)", {}},
      {"PARTICLE.SetupEmitter(8, 0, 1)", {}},  // no effect
      {"PARTICLE.Die(7)", {"detach"}},
      {"PARTICLE.Die(3)", {}},
      {"PARTICLE.SetParentOffset(7, 1, 2, 3)", {"offset 1 2 3, rotation 0 0 0, joint -1"}},
      {"PARTICLE.SetParentOffset(7, 0, 0, 0, 3, 4, 5, 6)",
       {"offset 0 0 0, rotation 4 5 6, joint 3"}},
      {"PARTICLE.SetParentOffset(7, 0, 0, 0, 'head')", {"offset 0 0 0, rotation 0 0 0, joint 4"}},
      {"PARTICLE.SetParentOffset(7, 0, 0, 0, 'tail')", {"offset 0 0 0, rotation 0 0 0, joint -1"}},
      {"PARTICLE.SetParentOffset(7, 0, 0, 0, nil, 0, 0, 0, 1, 2)",
       {"offset 0 0 0, rotation 0 0 0, joint -1"}},  // ten arguments: no own rotation
      {"PARTICLE.SetParentOffset(7, 0, 0, 0, nil, 0, 0, 0, 0, 0, 0)",
       {"offset 0 0 0, rotation 0 0 0, joint -1", "own 1 0 0 0"}},
      {"PARTICLE.SetParentOffset(9, 1, 2, 3)", {}},
      {"PARTICLE.SetImmortal(7)", {"keep"}},
      {"PARTICLE.SetImmortal(7, false)", {"let go"}},
      {"PARTICLE.SetImmortal()", {}},
      {"PARTICLE.Restart(7)", {"restart"}},
      {"PARTICLE.Restart(-7)", {}},
      {"PARTICLE.SetFixedTransform(7)", {"free"}},
      {"PARTICLE.SetFixedTransform(7, true)", {"fixed"}},
      {"PARTICLE.SetFixedTransform(70, true)", {}},
  };
  // Notes are cleared for each row, so an empty expected list means that no recorded setter was
  // called. The rows also fix what a missing flag means, and it differs by entry: SetImmortal(7)
  // keeps the effect, while SetFixedTransform(7) leaves it free.
  for (const auto& c : cases) {
    Effect().notes.clear();
    Run(c.call);
    EXPECT_EQ(Effect().notes, c.notes) << c.call;
  }
}

TEST_F(ParticleLibrary, SetEvolveAndDieSteerEveryEmitter) {
  Run("PARTICLE.AddEmitter(7, 'sparks') PARTICLE.AddEmitter(7, 'smoke')");
  // Set by hand so that the 0 expected after Die is a visible change.
  for (ParticleEmitter* emitter : Effect().slots) emitter->immortal = 1;
  Run("PARTICLE.SetEvolve(7, false)");
  for (ParticleEmitter* emitter : Effect().slots) {
    EXPECT_FALSE(emitter->flags & kEmitterEvolve);
    EXPECT_TRUE(emitter->IsActive());  // it stops after its current burst
  }
  // One emitter is made inactive by hand. SetEvolve without a flag must then both count as true
  // and wake that emitter, while the other simply stays active.
  Effect().slots[1]->flags &= ~kEmitterActive;
  Run("PARTICLE.SetEvolve(7)");
  for (ParticleEmitter* emitter : Effect().slots) {
    EXPECT_TRUE(emitter->flags & kEmitterEvolve);
    EXPECT_TRUE(emitter->IsActive());
  }
  // An unknown effect must not fall back on the existing one, so the flag set just before has to
  // survive both calls.
  Run("PARTICLE.SetEvolve(8, false) PARTICLE.Die(8)");
  EXPECT_TRUE(Effect().slots[0]->flags & kEmitterEvolve);

  Run("PARTICLE.Die(7)");
  for (ParticleEmitter* emitter : Effect().slots) {
    EXPECT_EQ(emitter->immortal, 0);
    EXPECT_FALSE(emitter->flags & kEmitterEvolve);
    EXPECT_TRUE(emitter->flags & kEmitterDying);
    EXPECT_TRUE(emitter->IsActive());  // until its last particle dies
  }
}

// Until the world's particle effects install their lookup, no id names an
// effect.
TEST_F(ParticleLibrary, WithoutAnEffectLinkEveryEntryDoesNothing) {
  // TearDown puts the saved link back in any case, so the null needs no undoing here.
  SetParticleEffectLink(nullptr);
  EXPECT_EQ(Value("PARTICLE.AddEmitter(7, 'sparks')"), 0);
  Run("PARTICLE.SetupEmitter(7, 0, 1) PARTICLE.SetEvolve(7) PARTICLE.Die(7)"
      " PARTICLE.SetParentOffset(7, 1) PARTICLE.SetImmortal(7) PARTICLE.Restart(7)"
      " PARTICLE.SetFixedTransform(7, true)");
  EXPECT_TRUE(Effect().notes.empty());
  // No master under the name shows that the request ended before any emitter was loaded for it.
  EXPECT_EQ(graphics.particles.GetMasterEmitter("sparks"), nullptr);
}

}  // namespace
