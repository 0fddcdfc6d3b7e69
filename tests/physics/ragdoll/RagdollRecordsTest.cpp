// A ragdoll's save records: their bytes, a round trip into a ragdoll of the
// same description, and records that are short, damaged or of another
// ragdoll refused before anything of them is applied; every write checked.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/GFile.h"
#include "physics/ragdoll/Ragdoll.h"
#include "physics/ragdoll/RagdollData.h"
#include "physicskit/CollisionGroups.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"

namespace ragdolltest {
namespace {

std::vector<uint8_t> Written(const std::function<bool(GFile*)>& save) {
  GMemFile file;
  file.OpenGrowable("record", nullptr, nullptr);
  EXPECT_TRUE(save(&file));
  std::vector<uint8_t> out(size_t(file.GetSize()));
  file.Seek(0, 0);
  file.Read(out.data(), int(out.size()));
  return out;
}

bool ReadInto(const std::function<bool(GFile*)>& load, const std::vector<uint8_t>& bytes) {
  GMemFile file;
  void* block = std::malloc(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  file.Open(block, long(bytes.size()), true);
  return load(&file);
}

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

class RagdollRecordsTest : public RagdollTest {
 protected:
  std::unique_ptr<Ragdoll> MakeArm(Figure& figure) {
    auto made = std::make_unique<Ragdoll>();
    EXPECT_TRUE(made->Init(world, figure.Model(), path.c_str(), 1, -1))
        << ::testing::PrintToString(TakeLog());
    return made;
  }
  static DynamicArray<Matrix> Pose(const Figure& figure, const Vector& offset) {
    return BindPose(figure.mesh, offset);
  }
  // The state record of the arm moved, pushed, reporting and changed a
  // little everywhere the record reaches.
  std::vector<uint8_t> BusyArmRecord(Ragdoll& ragdoll) {
    ragdoll.Activate(Pose(arm, Vector(0, 2, 0)), 6);
    ragdoll.SetVelocities(Vector(1, 2, 3), Vector(0.1f, 0.2f, 0.3f));
    ragdoll.Joint_SetCollisionCallbacks(2, 0.5f, 2, 30);
    ragdoll.SetBreakablesThreshold(4);
    ragdoll.SetLinearDamping(0.25f);
    ragdoll.ScaleInertiaTensor(2);
    ragdoll.SetHardDeactivator();
    ragdoll.EnableGravity(false);
    ragdoll.Physics()->bodies[1].body->SetFriction(1.5f);
    return Written([&](GFile* f) { return ragdoll.SaveRagdoll(f); });
  }

  void SetUp() override {
    RagdollTest::SetUp();
    path = WriteScene("arm.hke", ArmScene());
  }

  Figure arm{"arm", "arm model", ArmJoints()};
  std::string path;
};

TEST_F(RagdollRecordsTest, TheGroupRecordOfThreeQuietBodiesIsTagCountAndThreePairs) {
  std::unique_ptr<Ragdoll> ragdoll = MakeArm(arm);
  const std::vector<uint8_t> bytes =
      Written([&](GFile* f) { return ragdoll->SaveRagdollCollisionGroups(f); });
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x49, 0x5E, 3, 0, 0, 0, 0, 6, 0, 6, 0, 6}));

  // A reporter and a group go out and come back; a body that had a
  // reporter the record does not give loses it.
  ragdoll->Joint_SetCollisionCallbacks(0, 0.5f, 2, 30);
  ragdoll->SetCollisionGroup(3);
  const std::vector<uint8_t> busy =
      Written([&](GFile* f) { return ragdoll->SaveRagdollCollisionGroups(f); });
  ASSERT_EQ(busy.size(), 6u + 1 + 12 + 1 + 2 + 2);
  Figure other{"arm", "arm model", ArmJoints()};
  std::unique_ptr<Ragdoll> loaded = MakeArm(other);
  loaded->Joint_SetCollisionCallbacks(2, 1, 1, 1);
  ASSERT_TRUE(ReadInto([&](GFile* f) { return loaded->LoadRagdollCollisionGroups(f); }, busy));
  const RagdollPhysics& physics = *loaded->Physics();
  ASSERT_TRUE(physics.bodies[0].reporter);
  float interval, speed, mass;
  physics.bodies[0].reporter->GetSettings(interval, speed, mass);
  EXPECT_EQ(interval, 0.5f);
  EXPECT_EQ(mass, 30.0f);
  EXPECT_FALSE(physics.bodies[2].reporter);
  EXPECT_EQ(ReporterOf(*physics.bodies[2].body), nullptr);
  for (const RagdollBody& body : physics.bodies) EXPECT_EQ(body.RememberedGroup(), 3);
}

TEST_F(RagdollRecordsTest, TheStateRecordLaysOutEveryBlockAndComesBackWhole) {
  std::unique_ptr<Ragdoll> ragdoll = MakeArm(arm);
  const std::vector<uint8_t> bytes = BusyArmRecord(*ragdoll);
  const RagdollPhysics& saved = *ragdoll->Physics();
  // Tag, count, per body 12 + 16 + 12 + 12 + 1, the body blocks (one with a
  // reporter), three floats, the constraint blocks by kind (a breakable
  // ragdoll joint, two hinges with pivots, a limited point-to-point and a
  // stiff spring without), the action blocks (two dashpots, one of two
  // bodies, an angular dashpot and a spring), flags and gravity.
  ASSERT_EQ(saved.constraints.size(), 5u);
  ASSERT_EQ(saved.actions.size(), 4u);
  const size_t bodyBlock = 1 + 4 + 1 + 4 + 4 + 36 + 1;
  const size_t expected = 2 + 4 + 3 * 53 + 3 * bodyBlock + 12 + 12 + (1 + 1 + 4 + 32 + 1) +
                          2 * (1 + 32 + 1) + 2 * 2 + (1 + 1 + 32 + 1) + (1 + 1 + 1) + 2 * 2 + 1 +
                          12;
  EXPECT_EQ(bytes.size(), expected);
  EXPECT_EQ(bytes[0], 0x49);
  EXPECT_EQ(bytes[1], 0x5E);
  // The breakable joint keeps its threshold as the float it was given.
  const size_t constraintsAt = 2 + 4 + 3 * 53 + 3 * bodyBlock + 12 + 12;
  EXPECT_EQ(bytes[constraintsAt], 10);
  float threshold;
  std::memcpy(&threshold, &bytes[constraintsAt + 2], 4);
  EXPECT_EQ(threshold, 4.0f);
  // The flags byte, gravity (none) last.
  EXPECT_EQ(bytes[bytes.size() - 13], RagdollPhysics::kActive | RagdollPhysics::kHardDeactivated |
                                          RagdollPhysics::kMovedByExplosions);

  // Into an inactive ragdoll of the same description: every part comes
  // back, and it writes the same bytes again.
  Figure other{"arm", "arm model", ArmJoints()};
  std::unique_ptr<Ragdoll> loaded = MakeArm(other);
  ASSERT_TRUE(ReadInto([&](GFile* f) { return loaded->LoadRagdoll(f); }, bytes));
  const RagdollPhysics& physics = *loaded->Physics();
  EXPECT_TRUE(loaded->IsSimulating());
  EXPECT_EQ(physics.flags, saved.flags);
  EXPECT_EQ(physics.inertiaScale, 2.0f);
  EXPECT_EQ(physics.linearDamping, 0.25f);
  EXPECT_EQ(Impl().deactivator.BodyCount(), 6);
  EXPECT_EQ(loaded->GetGravity(), Vector(0, 0, 0));
  EXPECT_TRUE(physics.bodies[2].reporter);
  EXPECT_EQ(physics.bodies[1].body->GetFriction(), 1.5f);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(
        (physics.bodies[i].body->GetPosition() - saved.bodies[i].body->GetPosition()).Length(),
        1e-5f);
    EXPECT_EQ(physics.bodies[i].body->GetMotion(), saved.bodies[i].body->GetMotion());
  }
  EXPECT_EQ(static_cast<const KitBreakableConstraint&>(*physics.constraints[0].constraint)
                .GetThresholdSquared(),
            16.0f);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(physics.constraints[i].constraint->GetWorld() != nullptr,
              saved.constraints[i].constraint->GetWorld() != nullptr);
  // The joints show the loaded pose.
  EXPECT_LT((other.joints.matrices[2].GetRow(3) - arm.joints.matrices[2].GetRow(3)).Length(),
            1e-4f);
  EXPECT_EQ(Written([&](GFile* f) { return loaded->SaveRagdoll(f); }), bytes);
}

TEST_F(RagdollRecordsTest, ADamagedRecordIsRefusedBeforeAnythingChanges) {
  std::unique_ptr<Ragdoll> ragdoll = MakeArm(arm);
  const std::vector<uint8_t> good = BusyArmRecord(*ragdoll);
  const size_t bodyBlock = 1 + 4 + 1 + 4 + 4 + 36 + 1;
  const size_t constraintsAt = 2 + 4 + 3 * 53 + 3 * bodyBlock + 12 + 12;
  struct Damage {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written over the record there
    size_t keep;                 // the record cut to this length (0: whole)
  };
  std::vector<uint8_t> nan(4);
  const float notANumber = std::nanf("");
  std::memcpy(nan.data(), &notANumber, 4);
  const Damage cases[] = {
      {"another tag", 0, {0x48}, 0},
      {"two bodies", 2, {2}, 0},
      {"a negative count", 2, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {"a position of no number", 6, nan, 0},
      {"a constraint of another kind", constraintsAt, {1}, 0},
      // The spring's block, the last before the flags and the gravity.
      {"an action of another kind", good.size() - 13 - 2, {0}, 0},
      {"cut in the body blocks", 0, {}, 200},
      {"cut before the gravity", 0, {}, good.size() - 4},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
    if (c.keep) bytes.resize(c.keep);
    Figure other{"arm", "arm model", ArmJoints()};
    std::unique_ptr<Ragdoll> target = MakeArm(other);
    target->Joint_SetCollisionCallbacks(0, 1, 1, 1);
    const std::vector<uint8_t> before = Written([&](GFile* f) { return target->SaveRagdoll(f); });
    EXPECT_FALSE(ReadInto([&](GFile* f) { return target->LoadRagdoll(f); }, bytes));
    EXPECT_FALSE(target->IsSimulating());
    EXPECT_EQ(Written([&](GFile* f) { return target->SaveRagdoll(f); }), before);
    // The group record refuses a record of another body count as well.
    if (c.at == 2) {
      std::vector<uint8_t> groups =
          Written([&](GFile* f) { return target->SaveRagdollCollisionGroups(f); });
      std::copy(c.bytes.begin(), c.bytes.end(), groups.begin() + 2);
      EXPECT_FALSE(
          ReadInto([&](GFile* f) { return target->LoadRagdollCollisionGroups(f); }, groups));
    }
  }
}

// A record holding a place or a velocity far past any a ragdoll reaches (a
// hostile save's 1e30, which blew the ragdoll apart) is taken held: every
// body inside the physics world's cube, no velocity or spin longer than
// kMaxSpeed. What the scripts give the bodies is held alike.
TEST_F(RagdollRecordsTest, PlacesAndVelocitiesPastTheirRangeAreHeld) {
  std::unique_ptr<Ragdoll> ragdoll = MakeArm(arm);
  const std::vector<uint8_t> good = BusyArmRecord(*ragdoll);
  // Positions from byte 6, rotations from 42, velocities from 90, spins
  // from 126, three floats a body.
  const struct {
    const char* what;
    size_t at;
    float value;
  } cases[] = {{"a body's x", 6 + 12, 1e30f},
               {"a body's z", 6 + 24 + 8, -1e30f},
               {"a velocity", 90 + 12 + 4, 1e30f},
               {"a spin", 126 + 24, -1e30f},
               {"the largest float", 90 + 24, 3.4e38f}};
  const float reach = PhysicsWorldImpl::kExtent;
  const float fastest = RagdollPhysics::kMaxSpeed * 1.0001f;
  const auto within = [&](const RagdollPhysics& physics) {
    for (const RagdollBody& entry : physics.bodies) {
      const Vector p = entry.body->GetPosition();
      EXPECT_LE(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}), reach);
      EXPECT_LE(entry.body->GetLinearVelocity().Length(), fastest);
      EXPECT_LE(entry.body->GetAngularVelocity().Length(), fastest);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    std::memcpy(&bytes[c.at], &c.value, 4);
    Figure other{"arm", "arm model", ArmJoints()};
    std::unique_ptr<Ragdoll> loaded = MakeArm(other);
    ASSERT_TRUE(ReadInto([&](GFile* f) { return loaded->LoadRagdoll(f); }, bytes));
    within(*loaded->Physics());
  }
  ragdoll->Move(Vector(1e30f, 0, 0));
  ragdoll->Joint_SetPositionLL(2, Vector(0, -1e30f, 0));
  ragdoll->SetVelocities(Vector(1e30f, 1e30f, 0), Vector(0, 0, 3e38f));
  ragdoll->Joint_SetVelocities(1, Vector(-1e30f, 0, 0), Vector(0, 0, 0));
  within(*ragdoll->Physics());
  EXPECT_FLOAT_EQ(ragdoll->Physics()->bodies[1].body->GetPosition().x, reach);
  EXPECT_FLOAT_EQ(ragdoll->Physics()->bodies[2].body->GetPosition().y, -reach);
  EXPECT_NEAR(ragdoll->Physics()->bodies[2].body->GetLinearVelocity().x,
              RagdollPhysics::kMaxSpeed / std::sqrt(2.0f), 1.0f);
}

TEST_F(RagdollRecordsTest, AWriteThatFailsAnywhereFailsTheSave) {
  std::unique_ptr<Ragdoll> ragdoll = MakeArm(arm);
  const std::vector<uint8_t> state = BusyArmRecord(*ragdoll);
  const std::vector<uint8_t> groups =
      Written([&](GFile* f) { return ragdoll->SaveRagdollCollisionGroups(f); });
  // A block that cannot grow takes the record's first bytes and refuses
  // the rest.
  const auto SavesInto = [](size_t room, const std::function<bool(GFile*)>& save) {
    std::vector<uint8_t> block(room + 1);
    GMemFile file;
    file.Open(block.data(), long(room), false);
    return save(&file);
  };
  for (const size_t room : {size_t(0), size_t(1), size_t(6), size_t(100), state.size() - 1})
    EXPECT_FALSE(SavesInto(room, [&](GFile* f) { return ragdoll->SaveRagdoll(f); })) << room;
  EXPECT_TRUE(SavesInto(state.size(), [&](GFile* f) { return ragdoll->SaveRagdoll(f); }));
  for (size_t room = 0; room < groups.size(); ++room)
    EXPECT_FALSE(SavesInto(room, [&](GFile* f) { return ragdoll->SaveRagdollCollisionGroups(f); }))
        << room;
}

}  // namespace
}  // namespace ragdolltest
