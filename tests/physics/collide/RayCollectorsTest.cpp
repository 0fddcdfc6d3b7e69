/*
 * Checks which bodies each kind of ray collector and the step-check phantom let through, and that
 * a trace reports the right one of those. The fixture creates a kit world without gravity and
 * replaces the global physics object link with a table of flags, so a test can give a body the
 * object flags it needs. Make turns a short Spec into a body, with an entity behind it when flags
 * ask for one. The admission tables question bodies that are in no world, while the trace and
 * Collect checks add theirs and remove them before the test ends.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "physicskit/CollisionGroups.h"
#include "physics/collide/RayCollectors.h"
#include "physics/collide/StepCheckPhantom.h"
#include "physics/world/PhysicsObjectLink.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/PhysicsKit.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"
#include "tests/support/PhysicsObjectTokens.h"

namespace {

class FlaggedObjects : public PhysicsObjectLink {
 public:
  std::map<const PhysicsObject*, uint32_t> flags;
  // Looks before indexing, since operator[] would insert an entry for an unknown object.
  uint32_t Flags(const PhysicsObject* o) override { return flags.count(o) ? flags[o] : 0; }
};

class CollectorsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The link is global, so the previous one is kept and put back in TearDown; otherwise later
    // tests would call into a destroyed fixture.
    previousLink = SetPhysicsObjectLink(&objects);
    KitWorldDesc desc;
    desc.gravity = Vector(0, 0, 0);
    world = kit.CreateWorld(desc);
  }
  void TearDown() override {
    for (Entity* e : entities) {
      // The entity holds a token, not a real physics object, so it lets go of it before being
      // deleted.
      e->SetPhysicsObject(nullptr);
      delete e;
    }
    world = nullptr;
    SetPhysicsObjectLink(previousLink);
  }

  struct Spec {
    KitMotion motion = KitMotion::Dynamic;
    int group = 1;
    bool noTrace = false;
    bool glass = false;
    uint32_t objectFlags = 0;  // with a physics object when not 0
    uint32_t meshFlags = 0;    // a level mesh owner when not 0
    float mass = 1.0f;
  };
  // Builds the body but does not add it to the world; a caller that wants it traced adds and
  // removes it. The entity, if there is one, belongs to the fixture, and the body carries only its
  // address as a property.
  KitRef<KitBody> Make(const Spec& s, const Vector& at = Vector(0, 0, 0), float half = 0.5f) {
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(half, half, half));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = s.motion;
    desc.mass = KitBoxMass(Vector(half, half, half), s.mass);
    desc.transform.translation = at;
    desc.filterWord = uint32_t(s.group);
    KitRef<KitBody> body = kit.CreateBody(desc);
    if (s.noTrace) SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
    if (s.glass) SetBodyProperty(*body, BodyPropertyKey::Glass, 0x1234);
    if (s.objectFlags || s.meshFlags) {
      Entity* e = s.meshFlags ? static_cast<Entity*>(new WorldMesh()) : new Entity();
      e->flags |= s.meshFlags;
      entities.push_back(e);
      if (s.objectFlags) {
        // The entity is already in the list, so its size gives each one a token number of its own,
        // starting from 1. The flags are filed under the same token that the entity receives.
        objects.flags[ObjectToken(entities.size())] = s.objectFlags;
        e->SetPhysicsObject(ObjectToken(entities.size()));
      }
      SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(e));
    }
    return body;
  }

  PhysicsKit& kit = GetBulletKit();
  KitRef<KitWorld> world;
  FlaggedObjects objects;
  PhysicsObjectLink* previousLink = nullptr;
  std::vector<Entity*> entities;
};

TEST_F(CollectorsTest, EachCollectorAdmitsTheBodiesOfItsTable) {
  using K = RayCollectorKind;
  const KitMotion F = KitMotion::Fixed;
  // Columns: LineTrace HitPlayer FirstHit FixedGeometry GrenadeFlight
  // PlayerMovement FloorCheck MonsterFloorCheck, then FloorCheck with
  // fixedOnly and GrenadeFlight with skipGroup6.
  struct Row {
    const char* what;
    Spec spec;
    // Ten letters, one for each column above. Rows that differ in one property show its effect:
    // the no-trace character passes HitPlayer with object flag 1, but with flag 2 nothing admits
    // it. Likewise ragdoll 6 passes GrenadeFlight in the fifth column and fails in the tenth,
    // where group 6 is skipped.
    const char* admits;
  } rows[] = {
      {"crate", {}, "YYYNYNYYNY"},
      {"wall", {F, 1}, "YYYYYYYYYY"},
      {"no-trace crate", {.noTrace = true}, "NNNNNNNNNN"},
      {"no-trace character", {.noTrace = true, .objectFlags = 1}, "NYNNNNNNNN"},
      {"no-trace monster object", {.noTrace = true, .objectFlags = 2}, "NNNNNNNNNN"},
      {"glass pane", {F, 1, false, true}, "YYNYYYNNNY"},
      {"water wall", {F, 7}, "YYYYNNNNNN"},
      {"barrier 27", {F, 27, true}, "NNNYNNNYNN"},
      {"barrier 22", {F, 22, true}, "NNNYNYYNYN"},
      {"ragdoll 6", {.group = 6}, "YYYNYNNNNN"},
      {"group 21", {.group = 21}, "YYYNYNNNNY"},
      {"group 25", {.group = 25}, "YYYNNNNNNN"},
      {"group 30", {.group = 30}, "YYYNNNYYNN"},
      {"noclip water mesh", {.motion = F, .group = 1, .meshFlags = kMeshNoCollision | kMeshWater}, "YYYYNYYYYN"},
      {"noclip mesh", {.motion = F, .group = 1, .meshFlags = kMeshNoCollision}, "YYYYYYYYYY"},
  };
  // The order must match the columns, since the answers are joined into one string and compared as
  // a whole.
  const K kinds[] = {K::LineTrace,      K::HitPlayer,  K::FirstHit,          K::FixedGeometry,
                     K::GrenadeFlight,  K::PlayerMovement, K::FloorCheck, K::MonsterFloorCheck};
  for (const Row& row : rows) {
    KitRef<KitBody> body = Make(row.spec);
    std::string got;
    for (K kind : kinds) got += RayCollectorAdmits(kind, *body, false, false) ? 'Y' : 'N';
    // The first flag is fixedOnly, the second skipGroup6. The plain crate passes FloorCheck
    // without the first and fails with it.
    got += RayCollectorAdmits(K::FloorCheck, *body, true, false) ? 'Y' : 'N';
    got += RayCollectorAdmits(K::GrenadeFlight, *body, false, true) ? 'Y' : 'N';
    EXPECT_EQ(got, row.admits) << row.what;
  }
}

TEST_F(CollectorsTest, TheNearestAdmittedHitIsReportedWhateverTheOrder) {
  // Faces along z lie at 2.5 and 3.5 for this box, and at 5.5 and 6.5 for the far one. A ray from
  // 0 meets 2.5 and a ray from 9 meets 6.5, so both directions give a distance of 2.5 but
  // different bodies.
  KitRef<KitBody> near = Make({KitMotion::Fixed, 1}, Vector(0, 0, 3));
  KitRef<KitBody> far = Make({KitMotion::Fixed, 1}, Vector(0, 0, 6));
  // Spans z 1.25 to 1.75, in front of the near box as seen from 0, so a collector that failed to
  // skip it would report it there.
  KitRef<KitBody> hidden = Make({.noTrace = true}, Vector(0, 0, 1.5f), 0.25f);
  // Added far first, so the kit knows it first.
  world->AddBody(*far);
  world->AddBody(*near);
  world->AddBody(*hidden);
  for (const Vector& from : {Vector(0, 0, 0), Vector(0, 0, 9)}) {
    const Vector to = from.z == 0 ? Vector(0, 0, 9) : Vector(0, 0, 0);
    RayCollector collector(RayCollectorKind::LineTrace);
    HitData hit;
    ASSERT_TRUE(TraceRay(*world, from, to, collector, hit));
    EXPECT_EQ(hit.body, from.z == 0 ? near.Get() : far.Get());
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4);
  }
  // Only the no-trace body on the ray: nothing hit, the fraction stays 1.
  RayCollector line(RayCollectorKind::LineTrace);
  HitData none;
  // The ray stops at z 2, short of the near box's face at 2.5.
  EXPECT_FALSE(TraceRay(*world, Vector(0, 0, 0), Vector(0, 0, 2), line, none));
  EXPECT_EQ(line.hit.body, nullptr);
  EXPECT_EQ(line.hit.fraction, 1.0f);

  RayCollector first(RayCollectorKind::FirstHit);
  HitData any;
  ASSERT_TRUE(TraceRay(*world, Vector(0, 0, 0), Vector(0, 0, 9), first, any));
  // FirstHit answers only whether something is in the way: fraction and distance are 0 although
  // the nearest admitted face is 2.5 away.
  EXPECT_EQ(first.hit.fraction, 0.0f);
  EXPECT_EQ(any.distance, 0.0f);
  world->RemoveBody(*far);
  world->RemoveBody(*near);
  world->RemoveBody(*hidden);
}

TEST_F(CollectorsTest, TheStepCheckPhantomAdmitsWhatBlocksAStep) {
  // The argument is a mass threshold, and a dynamic body must exceed it: in group 12 a mass of 10
  // is refused and 11 admitted. Mass does not decide alone, as the group 2 and group 22 crates of
  // 50 are refused too. The keyframed platform passes with the default mass of 1.
  StepCheckPhantom phantom(10.0f);
  const KitMotion F = KitMotion::Fixed, K = KitMotion::Keyframed;
  struct Row {
    const char* what;
    Spec spec;
    bool admitted;
  } rows[] = {
      {"fixed wall of group 2", {F, 2}, true},
      {"moving crate of group 2", {.group = 2, .mass = 50}, false},
      {"light crate of group 12", {.group = 12, .mass = 5}, false},
      {"crate as heavy as the threshold", {.group = 12, .mass = 10}, false},
      {"heavy crate of group 12", {.group = 12, .mass = 11}, true},
      {"keyframed platform of group 12", {K, 12}, true},
      {"fixed monster barrier", {F, 27}, false},
      {"heavy body of group 22", {.group = 22, .mass = 50}, false},
  };
  for (const Row& row : rows) {
    KitRef<KitBody> body = Make(row.spec);
    EXPECT_EQ(phantom.Admits(*body), row.admitted) << row.what;
  }

  // Collect lists only admitted bodies whose shapes overlap the volume.
  KitRef<KitBody> wall = Make({F, 2}, Vector(0, 0, 0));
  // Spans x 0 to 1 and so overlaps the volume, but is too light to be admitted. The next body is
  // admitted but starts at x 4.5, outside the volume, so each tests one condition alone.
  KitRef<KitBody> light = Make({.group = 12, .mass = 1}, Vector(0.5f, 0, 0));
  KitRef<KitBody> away = Make({F, 2}, Vector(5, 0, 0));
  for (KitBody* b : {wall.Get(), light.Get(), away.Get()}) world->AddBody(*b);
  KitAabb volume;
  volume.min = Vector(-0.2f, -0.2f, -0.4f);
  volume.max = Vector(0.6f, 0.6f, 0.4f);
  // Starts with a body that must not be in the result, to show that Collect clears the list
  // instead of appending to it.
  std::vector<KitBody*> overlapping{away.Get()};  // replaced
  phantom.Collect(*world, volume, overlapping);
  ASSERT_EQ(overlapping.size(), 1u);
  EXPECT_EQ(overlapping[0], wall.Get());
  for (KitBody* b : {wall.Get(), light.Get(), away.Get()}) world->RemoveBody(*b);
}

}  // namespace
