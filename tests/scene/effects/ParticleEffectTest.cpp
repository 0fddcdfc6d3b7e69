// The particle effect entity over a graphics device on the null renderer
// module, with the sample game's emitters ("sparks", "smoke") found as the
// game finds them: made by kind, holding and placing its emitters,
// following a parent or a joint, its life rules, its records and its
// drawing as the device's log shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/effects/ParticleEffect.h"
#include "scene/lib/ParticleEffectSeam.h"
#include "scene/view/View.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/DamagedRecords.h"
#include "tests/support/GraphicsDeviceLink.h"
#include "tests/support/LineRenderFixture.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/ScriptEntities.h"

namespace {

// A parent of the model kind whose joint 2 sits at (0, 10, 0), scaled by
// two; any other joint is missing.
struct JointedParent : Entity {
  JointedParent() : Entity(kEntityModel) {}
  bool GetJointWorldMatrix(int joint, Matrix& out) override {
    if (joint != 2) return false;
    out.UniformScaling(2);
    out.SetRow(3, Vector(0, 10, 0), 1);
    return true;
  }
  int GetJointIndex(const char* name) const override {
    return std::strcmp(name, "hand") == 0 ? 2 : -1;
  }
};

constexpr uint32_t kSecondPass = ParticleEffect::kDrawSecondPass;

// The folder the test runs in: bin/ beside a data folder that is the
// sample game's, as the game finds its emitters.
std::string GameTree(const TempFolder& tree) {
  mkdir((tree.Path() + "/bin").c_str(), 0777);
  symlink(VEX_SOURCE_DIR "/data", (tree.Path() + "/data").c_str());
  return tree.Path() + "/bin";
}

// What changes whenever an emitter's particles move or age.
float Fingerprint(const ParticleEmitter& emitter) {
  float sum = float(emitter.liveCount);
  for (const Particle* p = emitter.firstParticle; p; p = p->next)
    sum += p->age + p->position.x + p->position.y + p->position.z;
  return sum;
}

// The graphics device of the line-render fixture (null module, active
// view), the view showing the test's world, run from a game tree whose
// data are the sample game's.
class EffectTest : public LineRenderFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bin.entered);
    LineRenderFixture::SetUp();
    view = AsView(graphics->GetActiveView());
    view->SetWorld(&world);
    link.graphics = graphics;
    previousLink = SetRenderScriptLink(&link);
    previousWorld = SetEngineWorld(&world);
  }
  void TearDown() override {
    world.Release();
    SetEngineWorld(previousWorld);
    SetRenderScriptLink(previousLink);
    LineRenderFixture::TearDown();
  }

  ParticleEffect* Make(bool place = true) {
    auto* effect = static_cast<ParticleEffect*>(world.CreateEntity(kEntityParticleFx, "", "fx"));
    if (effect && place) world.AddEntity(effect);
    return effect;
  }
  ParticleEmitter* Emitter(const char* name) { return graphics->particles.CreateEmitter(name, false); }
  int Count(NullOp op) const {
    int n = 0;
    for (const NullCall& call : record->log) n += call.op == op;
    return n;
  }

  TempFolder tree;
  ScopedDirectory bin{GameTree(tree)};
  View* view = nullptr;
  World world;
  ActiveViewLink link;
  RenderScriptLink* previousLink = nullptr;
  World* previousWorld = nullptr;
};

TEST_F(EffectTest, TheWorldMakesEffectsByKindAndTheScriptsFindThemById) {
  ParticleEffect* effect = Make();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->AsParticleFx(), effect);
  EXPECT_EQ(effect->gunPass, 4);
  EXPECT_EQ(effect->parentJoint, -1);
  EXPECT_EQ(effect->visibleTime, 5.0f);
  EXPECT_TRUE(effect->active);
  EXPECT_EQ(effect->name, String("fx"));

  ParticleEffectSeam& seam = GetParticleEffectSeam();
  EXPECT_EQ(seam.FindEffect(effect->id), static_cast<ParticleEffectControl*>(effect));
  Entity* plain = world.CreateEntity(kEntityBase, "", "plain");
  world.AddEntity(plain);
  for (int id : {0, -1, plain->id, world.IdTableSize(), World::kMaxEntityIds})
    EXPECT_EQ(seam.FindEffect(id), nullptr) << id;
}

// At most 15 emitters; the one refused keeps no owner. An emitter's kill
// distance becomes the effect's draw distance (both squared).
TEST_F(EffectTest, AnEffectHoldsFifteenEmittersAndTakesTheirKillDistance) {
  ParticleEffect* effect = Make();
  for (int i = 0; i < 15; ++i) ASSERT_EQ(effect->AddEmitter(Emitter("smoke")), i);
  ParticleEmitter* sixteenth = Emitter("sparks");
  EXPECT_EQ(effect->AddEmitter(sixteenth), -1);
  EXPECT_EQ(effect->EmitterCount(), 15);
  EXPECT_EQ(sixteenth->owner, nullptr);
  EXPECT_EQ(effect->Emitter(0)->owner, static_cast<ParticleEmitterOwner*>(effect));
  EXPECT_EQ(effect->drawDistance, effect->Emitter(0)->killDistanceSquared);
  EXPECT_GT(effect->drawDistance, 0.0f);

  // Removing hands the emitter back and closes the gap; a bad slot does
  // nothing.
  ParticleEmitter* second = effect->Emitter(1);
  ParticleEmitter* third = effect->Emitter(2);
  effect->RemoveEmitter(1);
  EXPECT_EQ(second->owner, nullptr);
  EXPECT_FALSE(second->IsActive());
  EXPECT_EQ(effect->Emitter(1), third);
  for (int bad : {-1, 14, 99}) effect->RemoveEmitter(bad);
  EXPECT_EQ(effect->EmitterCount(), 14);
}

// An effect without emitters is never deleted by its Tick; one whose
// emitters have all finished is queued unless kept; Restart revives it.
TEST_F(EffectTest, FinishedEffectsDeleteThemselvesUnlessKept) {
  const struct {
    const char* what;
    int emitters;
    bool immortal;
    bool queued;
  } cases[] = {{"no emitters", 0, false, false},
               {"finished", 2, false, true},
               {"finished but kept", 2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleEffect* effect = Make();
    for (int i = 0; i < c.emitters; ++i) effect->AddEmitter(Emitter("sparks"));
    effect->SetKeepWhenFinished(c.immortal);
    effect->Deactivate(1);
    effect->Tick(0.1f);
    bool queued = false;
    for (int i = 0; i < world.DelayedDeletions().Size(); ++i)
      queued = queued || world.DelayedDeletions()[i] == effect;
    EXPECT_EQ(queued, c.queued);
    EXPECT_EQ(effect->IsActive(), c.emitters == 0 ? 1 : 0);
    if (c.immortal) {
      effect->Restart();
      EXPECT_EQ(effect->IsActive(), 1);
      EXPECT_EQ(effect->visibleTime, 5.0f);
    }
  }
  world.DeleteDelayedEntities();
}

// Letting go of an effect: one immortal emitter may go with its parent;
// otherwise the emitters stop spawning and the effect lives on.
TEST_F(EffectTest, ALetGoEffectFadesOutUnlessItsOneEmitterIsImmortal) {
  ParticleEffect* single = Make();
  single->AddEmitter(Emitter("smoke"));
  single->Emitter(0)->immortal = 1;
  EXPECT_TRUE(single->OnUnregister());
  EXPECT_TRUE(single->active);

  ParticleEffect* pair = Make();
  pair->AddEmitter(Emitter("smoke"));
  pair->AddEmitter(Emitter("sparks"));
  pair->Emitter(0)->immortal = 1;
  EXPECT_FALSE(pair->OnUnregister());
  EXPECT_FALSE(pair->active);
  EXPECT_TRUE(pair->Emitter(0)->flags & kEmitterDying);
  EXPECT_EQ(pair->Emitter(0)->immortal, 0);
}

// Emitters follow the effect's moves: placed at position + offset x scale,
// turned by the effect's rotation; a move to the same place re-places
// nothing; reseeding makes the previous position the new one.
TEST_F(EffectTest, EmittersArePlacedOnMovesAndReseedOnRequest) {
  ParticleEffect* effect = Make();
  ParticleEmitter* e = Emitter("smoke");
  effect->AddEmitter(e);
  ASSERT_EQ(e->position, Vector(0, 0, 0));
  effect->SetPosition(Vector(10, 0, 0));
  EXPECT_EQ(e->position, Vector(10, 0, 0));
  // The emitter was at the origin: the new place is its previous one too.
  EXPECT_EQ(e->previousPosition, Vector(10, 0, 0));

  effect->SetScale(2);
  effect->SetupEmitter(0, 1, Vector(1, 0, 0), Vector(0, 0, 0));
  EXPECT_EQ(e->position, Vector(12, 0, 0));  // the offset scaled, not turned
  effect->SetPosition(Vector(20, 0, 0));
  EXPECT_EQ(e->position, Vector(22, 0, 0));
  EXPECT_EQ(e->previousPosition, Vector(12, 0, 0));

  // The parent's request: the next move of the ticked effect reseeds.
  Entity* parent = world.CreateEntity(kEntityBase, "", "parent");
  world.AddEntity(parent);
  parent->RegisterChild(effect, true, -1);
  parent->ReseedChildEffects();
  EXPECT_TRUE(effect->reseedOnMove);
  parent->SetPosition(Vector(0, 0, 7));
  effect->Tick(0.01f);
  EXPECT_FALSE(effect->reseedOnMove);
  EXPECT_EQ(e->position, Vector(2, 0, 7));
  EXPECT_EQ(e->previousPosition, e->position);

  // A tick that finds the effect where it was re-places nothing; any
  // change does.
  e->previousPosition = Vector(5, 5, 5);
  effect->Tick(0.01f);
  EXPECT_EQ(e->previousPosition, Vector(5, 5, 5));
  parent->SetPosition(Vector(0, 0.001f, 7));
  effect->Tick(0.01f);
  EXPECT_EQ(e->previousPosition, Vector(2, 0, 7));
  EXPECT_EQ(e->position, Vector(2, 0.001f, 7));
}

TEST_F(EffectTest, AnAttachedEffectFollowsItsParentOrAJointOfAParentModel) {
  auto* parent = new JointedParent;
  world.AddEntity(parent);
  ParticleEffect* effect = Make();
  effect->AddEmitter(Emitter("smoke"));
  parent->RegisterChild(effect, true, -1);
  parent->SetPosition(Vector(100, 0, 0));
  parent->UpdateTransform(true);

  const struct {
    const char* what;
    int joint;
    Vector expected;
  } cases[] = {{"the parent's matrix", -1, Vector(101, 2, 0)},
               // (1, 2, 0) scaled by two, then up to the joint.
               {"joint 2", 2, Vector(2, 14, 0)},
               {"a missing joint falls back to the parent", 5, Vector(101, 2, 0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    effect->SetParentOffset(Vector(1, 2, 0), c.joint, Vector(0, 0, 0));
    EXPECT_EQ(effect->parentJoint, c.joint);
    effect->Tick(0.01f);
    EXPECT_NEAR(effect->position.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(effect->position.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(effect->position.z, c.expected.z, 1e-4f);
  }
  EXPECT_EQ(effect->ParentJointIndex("hand"), 2);
  EXPECT_EQ(effect->ParentJointIndex("foot"), -1);

  // A parent that is not a model gives no joint.
  Entity* plain = world.CreateEntity(kEntityBase, "", "plain");
  world.AddEntity(plain);
  plain->RegisterChild(effect, true, -1);
  effect->parentJoint = -1;
  effect->SetParentOffset(Vector(0, 0, 0), 3, Vector(0, 0, 0));
  EXPECT_EQ(effect->parentJoint, -1);
  EXPECT_EQ(effect->ParentJointIndex("hand"), -1);
}

// An unseen, unattached effect of endless emitters stops ticking 5 seconds
// after it began and 2 seconds after it was last drawn; a finite one ticks
// on.
TEST_F(EffectTest, UnseenEndlessEffectsStopTicking) {
  ParticleEffect* effect = Make();
  ParticleEmitter* e = Emitter("smoke");
  effect->AddEmitter(e);
  e->flags |= kEmitterEvolve;
  for (int i = 0; i < 60; ++i) effect->Tick(0.1f);  // 6 seconds
  const float stopped = Fingerprint(*e);
  ASSERT_GT(e->liveCount, 0);
  effect->Tick(0.1f);
  EXPECT_EQ(Fingerprint(*e), stopped);

  effect->Draw(graphics->device, int(kSecondPass));
  EXPECT_EQ(effect->visibleTime, 2.0f);
  effect->Tick(0.1f);
  EXPECT_NE(Fingerprint(*e), stopped);

  // Attached to a parent it ticks on, seen or not.
  Entity* parent = world.CreateEntity(kEntityBase, "", "parent");
  world.AddEntity(parent);
  parent->RegisterChild(effect, true, -1);
  effect->visibleTime = 0;
  const float attached = Fingerprint(*e);
  effect->Tick(0.1f);
  EXPECT_NE(Fingerprint(*e), attached);
}

// --- Records ---------------------------------------------------------------------------

std::string Saved(ParticleEffect& effect) {
  const auto bytes = WrittenToBothForms([&](GFile* out) { return effect.SaveEntity(out); });
  return std::string(bytes.begin(), bytes.end());
}

bool Load(ParticleEffect& effect, const std::string& record) {
  const size_t head = RecordHeadLength(record);
  GMemFile in;
  EXPECT_TRUE(in.Open(reinterpret_cast<unsigned char*>(const_cast<char*>(record.data())) + head,
                      long(record.size() - head), false));
  return effect.LoadEntity(&in);
}

// The record's bytes from the emitter count on, for tests that write
// their own emitter lists.
struct EmitterBytes {
  std::string bytes;
  void Add(const char* name, float offsetX) {
    const int32_t n = int32_t(std::strlen(name) + 1);
    Put(n);
    bytes.append(name, size_t(n));
    const float rotation[4] = {0, 0, 0, 1};
    Put(rotation);
    const float positions[6] = {};
    Put(positions);
    const uint8_t bits[5] = {1, 0, 1, 0, 0};
    Put(bits);
    const float offsetAnglesScale[7] = {offsetX, 0, 0, 0, 0, 0, 1};
    Put(offsetAnglesScale);
  }
  template <class T>
  void Put(const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
};

// Records are written and read by effects outside any world here (id 0):
// a registered one would take the saved id over and delete its holder.
TEST_F(EffectTest, RecordsRoundTripTheEmittersByNameWithTheirFlagsAndPlaces) {
  ParticleEffect original;
  ParticleEffect* effect = &original;
  effect->AddEmitter(Emitter("sparks"));
  effect->AddEmitter(Emitter("smoke"));
  effect->SetupEmitter(0, 0.5f, Vector(1, 2, 3), Vector(0, 90, 0));
  effect->SetupEmitter(1, 2.0f, Vector(-1, 0, 0), Vector(10, 0, 0));
  effect->Emitter(1)->flags |= kEmitterSpare | kEmitterDying;
  effect->Emitter(1)->flags &= ~kEmitterEvolve;
  effect->Emitter(1)->immortal = 1;
  effect->SetKeepWhenFinished(true);
  effect->SetFixedTransform(true);
  effect->cameraPull = Vector(0.5f, 0, 0.25f);
  effect->SetPosition(Vector(4, 5, 6));
  const std::string record = Saved(*effect);

  ParticleEffect read;
  ParticleEffect* loaded = &read;
  ASSERT_TRUE(Load(*loaded, record));
  ASSERT_EQ(loaded->EmitterCount(), 2);
  for (int slot = 0; slot < 2; ++slot) {
    SCOPED_TRACE(slot);
    const ParticleEmitter& a = *effect->Emitter(slot);
    const ParticleEmitter& b = *loaded->Emitter(slot);
    EXPECT_EQ(b.master, a.master);
    EXPECT_EQ(b.flags & (kEmitterActive | kEmitterSpare | kEmitterEvolve | kEmitterDying),
              a.flags & (kEmitterActive | kEmitterSpare | kEmitterEvolve | kEmitterDying));
    EXPECT_EQ(b.immortal != 0, a.immortal != 0);
    EXPECT_EQ(loaded->Def(slot).offset, effect->Def(slot).offset);
    EXPECT_EQ(loaded->Def(slot).angles, effect->Def(slot).angles);
    EXPECT_EQ(loaded->Def(slot).scale, effect->Def(slot).scale);
    EXPECT_EQ(b.position, a.position);
  }
  EXPECT_TRUE(loaded->immortal);
  EXPECT_TRUE(loaded->fixedTransform);
  EXPECT_EQ(loaded->cameraPull, Vector(0.5f, 0, 0.25f));
  EXPECT_EQ(loaded->position, Vector(4, 5, 6));

  // The demo creation record carries the same (without the fixed
  // transform).
  GMemFile demo;
  ASSERT_TRUE(demo.OpenGrowable("demo", "", nullptr));
  ASSERT_TRUE(effect->DemoWriteFull(&demo));
  const long demoSize = demo.Tell();
  demo.Seek(0, 0);
  EntityCreation creation;
  ASSERT_TRUE(ReadEntityCreation(&demo, creation));
  ParticleEffect replay;
  ParticleEffect* replayed = &replay;
  ASSERT_TRUE(replayed->DemoReadFull(&demo));
  EXPECT_EQ(demo.Tell(), demoSize);
  ASSERT_EQ(replayed->EmitterCount(), 2);
  EXPECT_EQ(replayed->Def(1).offset, Vector(-1, 0, 0));
  EXPECT_FALSE(replayed->fixedTransform);
  EXPECT_TRUE(replayed->immortal);
}

// Damaged records are refused whole and change nothing: a cut anywhere, a
// wrong tag, a count above 15 or below 0, a name without its terminator or
// longer than a name may be, a value that is not finite.
TEST_F(EffectTest, DamagedRecordsAreRefusedWhole) {
  ParticleEffect effect;
  effect.AddEmitter(Emitter("sparks"));
  effect.SetPosition(Vector(1, 1, 1));
  effect.aux2 = 9;
  const std::string record = Saved(effect);
  const size_t head = RecordHeadLength(record);
  const size_t tail = head + 2 + kEntityRecordSize + 4 + 12 + 16;
  const size_t countAt = tail + 12 + 1 + 16 + 12 + 3;
  const size_t nameAt = countAt + 4;
  const int32_t sixteen = 16, negative = -1, huge = 1 << 20, badTag = 0x1234;
  const char unterminated[] = "sparkss";  // "sparks" and its terminator
  const float notFinite = NAN;
  const auto damaged = DamagedRecords(
      record,
      {{"wrong tag", head, &badTag, 2},
       {"sixteen emitters", countAt, &sixteen, 4},
       {"a negative count", countAt, &negative, 4},
       {"an oversized name", nameAt, &huge, 4},
       {"a name without its terminator", nameAt + 4, unterminated, 7},
       {"a position that is not finite", tail - 28, &notFinite, 4},
       {"an emitter scale that is not finite", record.size() - 4, &notFinite, 4}},
      head);
  for (const auto& [what, bytes] : damaged) {
    SCOPED_TRACE(what);
    ParticleEffect fresh;
    EXPECT_FALSE(Load(fresh, bytes));
    EXPECT_EQ(fresh.EmitterCount(), 0);
    EXPECT_EQ(fresh.aux2, 0);
    EXPECT_EQ(fresh.position, Vector(0, 0, 0));
  }
  ParticleEffect whole;
  EXPECT_TRUE(Load(whole, record));
  EXPECT_EQ(whole.aux2, 9);
}

// An emitter the particle system cannot make, or that finds the effect
// full, is skipped: its bytes are read past and the next one still loads.
// What the effect keeps is what its record can hold: a number that is not
// finite changes nothing; offsets and scales are held, and a parent far off
// carries the effect no further than the world's range. The record then
// reads back.
TEST_F(EffectTest, SettersAndParentsKeepWhatTheRecordHolds) {
  auto* parent = new JointedParent;
  world.AddEntity(parent);
  ParticleEffect* effect = Make();
  effect->AddEmitter(Emitter("smoke"));
  parent->RegisterChild(effect, true, -1);
  effect->SetupEmitter(0, 1, Vector(1, 2, 3), Vector(0, 0, 0));
  effect->SetParentOffset(Vector(0, 1, 0), -1, Vector(0, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Vector none(0, 0, 0);
  const struct {
    const char* what;
    std::function<void()> set;
  } refused[] = {
      {"an emitter scale of no number", [&] { effect->SetupEmitter(0, nan, none, none); }},
      {"an emitter offset of no number",
       [&] { effect->SetupEmitter(0, 1, Vector(nan, 0, 0), none); }},
      {"infinite emitter angles", [&] { effect->SetupEmitter(0, 1, none, Vector(0, inf, 0)); }},
      {"a parent offset of no number",
       [&] { effect->SetParentOffset(Vector(nan, 0, 0), -1, none); }},
      {"an infinite camera pull", [&] { effect->SetParentOffset(none, -1, Vector(0, -inf, 0)); }},
      {"an own rotation of no number", [&] { effect->SetOwnRotation(Quaternion(nan, 0, 0, 1)); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string before = Saved(*effect);
    c.set();
    EXPECT_EQ(Saved(*effect), before);
  }
  effect->SetupEmitter(0, 1e30f, Vector(1e38f, 0, 0), none);
  EXPECT_EQ(effect->Def(0).scale, kEntityScaleMax);
  EXPECT_EQ(effect->Def(0).offset, Vector(kWorldCoordinateLimit, 0, 0));
  effect->SetParentOffset(Vector(-1e38f, 0, 0), -1, none);
  parent->SetPosition(Vector(-1e38f, 0, 0));
  effect->Tick(0.01f);
  EXPECT_EQ(effect->position, Vector(-kWorldCoordinateLimit, 0, 0));
  const Vector& emitterAt = effect->Emitter(0)->position;
  EXPECT_TRUE(std::isfinite(emitterAt.x) && std::isfinite(emitterAt.y) &&
              std::isfinite(emitterAt.z));
  // Read back in a world of its own: the record takes its saved id.
  World other;
  auto* read = new ParticleEffect;
  other.AddEntity(read);
  EXPECT_TRUE(Load(*read, Saved(*effect)));
  other.Release();
}

TEST_F(EffectTest, EmittersThatCannotBeMadeOrHeldAreSkipped) {
  ParticleEffect empty;
  std::string record = Saved(empty);
  record.resize(record.size() - 4);  // the emitter count of an empty effect
  EmitterBytes list;
  list.Put(int32_t(4));
  list.Add("sparks", 1);
  list.Add("../escape", 2);
  list.Add("", 3);
  list.Add("smoke", 4);
  ParticleEffect loaded;
  ASSERT_TRUE(Load(loaded, record + list.bytes));
  ASSERT_EQ(loaded.EmitterCount(), 2);
  EXPECT_EQ(loaded.Emitter(0)->master, graphics->particles.GetMasterEmitter("sparks"));
  EXPECT_EQ(loaded.Def(0).offset, Vector(1, 0, 0));
  EXPECT_EQ(loaded.Emitter(1)->master, graphics->particles.GetMasterEmitter("smoke"));
  EXPECT_EQ(loaded.Def(1).offset, Vector(4, 0, 0));

  // Into an effect that holds 14 already: one fits, the other is handed
  // back at once (no owner, inactive), so the next request takes it again.
  ParticleEffect crowded;
  for (int i = 0; i < 14; ++i) crowded.AddEmitter(Emitter("smoke"));
  EmitterBytes two;
  two.Put(int32_t(2));
  two.Add("sparks", 5);
  two.Add("sparks", 6);
  ASSERT_TRUE(Load(crowded, record + two.bytes));
  EXPECT_EQ(crowded.EmitterCount(), 15);
  EXPECT_EQ(crowded.Def(14).offset, Vector(5, 0, 0));
  ParticleEmitter* next = Emitter("sparks");
  EXPECT_EQ(next->owner, nullptr);
  EXPECT_NE(next, crowded.Emitter(14));
  EXPECT_NE(next, loaded.Emitter(0));
}

// --- Drawing ---------------------------------------------------------------------------

class EffectDrawTest : public EffectTest {
 protected:
  // An effect of one emitter of each sample kind, run for a third of a
  // second so that both have live particles.
  ParticleEffect* Running() {
    ParticleEffect* effect = Make();
    effect->AddEmitter(Emitter("sparks"));
    effect->AddEmitter(Emitter("smoke"));
    effect->Restart();
    for (int i = 0; i < 20; ++i) effect->Tick(1.0f / 60);
    record->ClearLog();
    return effect;
  }
};

TEST_F(EffectDrawTest, EachEmitterIsOneLockAndOneDrawInTheSecondPassOnly) {
  ParticleEffect* effect = Running();
  const struct {
    const char* what;
    uint32_t flags;
    bool demonic;
    int draws;
  } cases[] = {{"first pass", 0x80000000u, false, 0},
               {"second pass", kSecondPass, false, 2},
               {"second pass, demon view of a plain effect", kSecondPass | 0x04000000u, false, 0},
               {"second pass, demon view of a demon effect", kSecondPass | 0x04000000u, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record->ClearLog();
    effect->demonic = c.demonic;
    effect->Draw(graphics->device, int(c.flags));
    EXPECT_EQ(Count(NullOp::Draw), c.draws);
    EXPECT_EQ(Count(NullOp::LockVertexBuffer), c.draws);
  }
  // Per emitter: its blend mode, depth writes off, alpha tested above 4.
  record->ClearLog();
  effect->demonic = false;
  effect->Draw(graphics->device, int(kSecondPass));
  ASSERT_EQ(record->draws.size(), 2u);
  const int blends[2] = {effect->Emitter(0)->blendMode, effect->Emitter(1)->blendMode};
  for (int i = 0; i < 2; ++i) {
    const NullDraw& draw = record->draws[size_t(i)];
    EXPECT_EQ(draw.state.states.blend, blends[i]) << i;
    EXPECT_EQ(draw.state.states.testFlags & kStateDepthWrite, 0) << i;
    EXPECT_NE(draw.state.states.testFlags & kStateAlphaTest, 0) << i;
    EXPECT_EQ(draw.state.states.alphaRef, 4) << i;
    EXPECT_EQ(draw.state.states.cull, kCullNone) << i;
    EXPECT_EQ(draw.kind, kTriangleList) << i;
    EXPECT_EQ(draw.first, (draw.lowestVertex / 4) * 6) << i;
    EXPECT_EQ(draw.primitives, 2 * effect->Emitter(i)->liveCount) << i;
  }
  // The world's fog while drawing, off again afterwards.
  world.fog.mode = kFogLinear;
  record->ClearLog();
  effect->Draw(graphics->device, int(kSecondPass));
  EXPECT_EQ(record->draws[0].state.fog.mode, kFogLinear);
  EXPECT_EQ(record->LastCall(NullOp::SetFog)->args[0], kFogByShader);
}

// A bloom scene packs red, green and blue with the world's bloom factor.
TEST_F(EffectDrawTest, BloomScalesTheParticleColours) {
  ParticleEffect* effect = Running();
  effect->RemoveEmitter(1);
  ParticleEmitter& sparks = *effect->Emitter(0);
  for (Particle* p = sparks.firstParticle; p; p = p->next) {
    p->alpha = 1;
    p->color[0] = 1;
    p->color[1] = 0.5f;
    p->color[2] = 0;
  }
  const struct {
    bool bloom;
    float second, fourth;
    uint32_t colour;
  } cases[] = {{false, 1, 0.5f, 0xFFFF7F00}, {true, 0, 0.5f, 0xFFFF7F00},
               {true, 1, 0.5f, 0xFF7F3F00}};
  for (const auto& c : cases) {
    graphics->bloom = c.bloom;
    world.bloomParams[1] = c.second;
    world.bloomParams[3] = c.fourth;
    record->ClearLog();
    effect->Draw(graphics->device, int(kSecondPass));
    ASSERT_EQ(record->draws.size(), 1u);
    const NullBuffer* ring = record->Buffer(graphics->particles.GetVBuf().Buffer());
    const auto* v = reinterpret_cast<const SimpleVertex*>(ring->bytes.data()) +
                    record->draws[0].lowestVertex;
    EXPECT_EQ(v->color, c.colour) << std::hex << c.colour;
  }
}

// An animated texture draws a strip per particle and binds a frame only
// when it differs from the particle before's.
TEST_F(EffectDrawTest, AnimatedTexturesDrawPerParticleAndBindChangedFramesOnly) {
  ParticleEffect* effect = Running();
  effect->RemoveEmitter(0);
  ParticleEmitter& smoke = *effect->Emitter(0);
  Texture animated;
  animated.frameCount = 3;
  animated.frameHandles[0] = 11;
  animated.frameHandles[1] = 12;
  animated.frameHandles[2] = 13;
  Texture* own = smoke.texture;
  smoke.texture = &animated;
  ASSERT_GE(smoke.liveCount, 4);
  const int frames[4] = {0, 0, 2, 2};
  int i = 0;
  for (Particle* p = smoke.firstParticle; p; p = p->next, ++i) p->frame = i < 4 ? frames[i] : 2;
  effect->Draw(graphics->device, int(kSecondPass));
  smoke.texture = own;
  EXPECT_EQ(int(record->draws.size()), smoke.liveCount);
  for (const NullDraw& draw : record->draws) {
    EXPECT_EQ(draw.kind, kTriangleStrip);
    EXPECT_EQ(draw.primitives, 2);
    EXPECT_EQ(draw.state.indexBuffer, -1);
  }
  int frameBindings = 0;
  for (const NullCall& call : record->log)
    frameBindings += call.op == NullOp::SetTextureStages && call.args[0] == 1 &&
                     call.args[1] == 0 && call.args[2] >= 11 && call.args[2] <= 13;
  EXPECT_EQ(frameBindings, 2);  // frames 0, 0, 2, 2, ...: bound twice
  EXPECT_EQ(record->draws[0].state.stages[0].texture, 11);
  EXPECT_EQ(record->draws[1].state.stages[0].texture, 11);
  EXPECT_EQ(record->draws[2].state.stages[0].texture, 13);
}

// An active effect whose emitters have no live particles sets its
// visibility timer and the particle states, and draws nothing.
TEST_F(EffectDrawTest, AnEffectWithoutLiveParticlesDrawsNothing) {
  ParticleEffect* effect = Make();
  effect->AddEmitter(Emitter("smoke"));
  effect->visibleTime = 0;
  effect->Draw(graphics->device, int(kSecondPass));
  EXPECT_EQ(effect->visibleTime, 2.0f);
  EXPECT_EQ(Count(NullOp::Draw), 0);
  EXPECT_GT(Count(NullOp::SetFog), 0);
}

}  // namespace
