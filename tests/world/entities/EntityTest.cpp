// The entity base: casts by kind, the transform and its skipped updates,
// the hierarchy, the light slots, zone links, copies and what they own,
// the object stream form and the physics object's owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/registry/WorldPhysicsLink.h"
#include "tests/support/RecordingPhysicsLink.h"

namespace {

// A kind-0 entity that counts its transform updates.
struct CountingEntity : Entity {
  // Starts at zero once the base part is built, so only updates that reach this override on the
  // finished object are counted.
  int updates = 0;
  // Forwards to the base so that the matrix, the box and the children still follow. A parent's
  // update reaches its children through this same virtual call, which is why a child's own count
  // rises when only the parent was moved.
  void UpdateTransform(bool updateWorld) override {
    ++updates;
    Entity::UpdateTransform(updateWorld);
  }
};

// A parent with joints, as a model's skeleton: joint j sits at (0, j, 0).
struct JointedEntity : Entity {
  // Row vectors: the joint's place comes first in the product and the entity's world matrix last.
  // With the entity at (1, 0, 0), joint 3 lands at (1, 3, 0). Any joint number is accepted; there
  // is no range check.
  bool GetJointWorldMatrix(int joint, Matrix& out) override {
    out = GIdentityMatrix;
    out.SetRow(3, Vector(0.0f, float(joint), 0.0f), 1.0f);
    out = out * worldMatrix;
    return true;
  }
};

// The tolerance is absolute, so it suits the small numbers used in these tests. A failure names
// the row and column that differ.
void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

TEST(EntityTest, ABaseEntityCastsToNoClass) {
  Entity entity;
  EXPECT_EQ(entity.kind, kEntityBase);
  EXPECT_EQ(entity.AsMesh(), nullptr);
  EXPECT_EQ(entity.AsLight(), nullptr);
  EXPECT_EQ(entity.AsModel(), nullptr);
  EXPECT_EQ(entity.AsVolume(), nullptr);
  EXPECT_EQ(entity.AsEnvironment(), nullptr);
  // A const reference can only reach a cast that is callable on a const entity, so this line also
  // checks that such a form exists.
  const Entity& constant = entity;
  EXPECT_EQ(constant.AsTrail(), nullptr);
}

TEST(EntityTest, ConstructionGivesTheDocumentedState) {
  Entity entity;
  EXPECT_EQ(entity.id, 0);
  EXPECT_EQ(entity.gunPass, 1);
  EXPECT_EQ(entity.timeToDie, -1.0f);
  EXPECT_EQ(entity.auxFloat, 0.5f);
  // The box starts inside out, its minimum above its maximum on x. That is the empty box: it
  // contains no point, and the first point merged into it by min and max would become the whole
  // box.
  EXPECT_EQ(entity.worldBox.Min().x, FLT_MAX);
  EXPECT_EQ(entity.worldBox.Max().x, -FLT_MAX);
  ExpectMatrixNear(entity.worldMatrix, GIdentityMatrix);
  EXPECT_EQ(entity.LightCount(), 0);
  // An intensity of -1 marks a free slot, which keeps it apart from any light of zero or positive
  // strength.
  for (int slot = 0; slot < Entity::MaxLights; ++slot) EXPECT_EQ(entity.LightIntensityAt(slot), -1);
  EXPECT_EQ(entity.parentJoint, -1);
  EXPECT_TRUE(entity.followParent);
  EXPECT_TRUE(entity.killWithParent);
  EXPECT_EQ(entity.SynchroState(), kSyncOff);
}

// Setters update only on a change; SetScale always; the negated
// quaternion is the same rotation.
TEST(EntityTest, SettersSkipTheUpdateWhenNothingChanges) {
  CountingEntity parent;
  // The child is on the heap because a child dies with its parent by default, and the parent's
  // destructor then deletes it. A child on the stack would be destroyed twice.
  auto* child = new CountingEntity;
  parent.RegisterChild(child, true, -1);

  // A new entity already stands at the origin, so this sets the value it has. The zero counts also
  // show that registering the child ran no update of its own.
  parent.SetPosition(Vector(0, 0, 0));
  EXPECT_EQ(parent.updates, 0);
  EXPECT_EQ(child->updates, 0);
  parent.SetPosition(Vector(1, 2, 3));
  EXPECT_EQ(parent.updates, 1);
  EXPECT_EQ(child->updates, 1);

  const Quaternion turn(0.5f, 0.5f, 0.5f, 0.5f);
  parent.SetRotation(turn);
  EXPECT_EQ(parent.updates, 2);
  parent.SetRotation(Quaternion(-0.5f, -0.5f, -0.5f, -0.5f));
  EXPECT_EQ(parent.updates, 2);
  // Place and rotation both equal what is stored, so the combined setter skips the update as the
  // single ones do.
  parent.SetPositionAndRotation(Vector(1, 2, 3), turn);
  EXPECT_EQ(parent.updates, 2);

  // The scale is already 1, yet each call counts: 2 updates so far plus 2 gives 4, for the parent
  // and, through it, for the child.
  parent.SetScale(1.0f);
  parent.SetScale(1.0f);
  EXPECT_EQ(parent.updates, 4);
  EXPECT_EQ(child->updates, 4);
}

// The transform's setters keep what the save record's reader takes: a
// place, rotation or scale that is not a finite number (or a scale of 0 or
// below) changes nothing and moves no child; the others are held to the
// world's ranges.
TEST(EntityTest, TheTransformTakesOnlyWhatASaveHolds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Vector at(1, 2, 3);
  const Quaternion turn(0.5f, 0.5f, 0.5f, 0.5f);
  // Each row is one setter call that must leave the entity as it was. The calls cover every way
  // into the transform: place, rotation, yaw, both at once, scale and a whole matrix.
  const struct {
    const char* what;
    std::function<void(Entity&)> set;
  } refused[] = {
      {"a place of no number", [&](Entity& e) { e.SetPosition(Vector(nan, 0, 0)); }},
      {"an infinite place", [&](Entity& e) { e.SetPosition(Vector(0, -inf, 0)); }},
      {"a rotation of no number", [&](Entity& e) { e.SetRotation(Quaternion(nan, 0, 0, 1)); }},
      {"a yaw of no number", [&](Entity& e) { e.SetOrientation(nan); }},
      {"both, one of no number",
       [&](Entity& e) { e.SetPositionAndRotation(Vector(5, 5, 5), Quaternion(1, 0, inf, 0)); }},
      {"a scale of no number", [&](Entity& e) { e.SetScale(nan); }},
      {"an infinite scale", [&](Entity& e) { e.SetScale(inf); }},
      {"scale 0", [&](Entity& e) { e.SetScale(0); }},
      {"a mirroring scale", [&](Entity& e) { e.SetScale(-1); }},
      {"a matrix of no number",
       [&](Entity& e) {
         // Row 3 of the matrix holds the position, so this spoils only the place while the
         // rotation and scale rows remain valid.
         Matrix m = GIdentityMatrix;
         m.m[3][0] = nan;
         e.SetObjectTransform(m);
       }},
      {"a matrix of a scale too large to read",
       [&](Entity& e) {
         // Both entries are finite, but the row's length, about 4.2e38, is past the largest float
         // (about 3.4e38). Checking the entries alone would let it through; the scale read from
         // the row has to be checked too.
         Matrix m = GIdentityMatrix;
         m.m[0][0] = 3e38f;
         m.m[0][1] = 3e38f;
         e.SetObjectTransform(m);
       }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    CountingEntity parent;
    auto* child = new CountingEntity;
    parent.RegisterChild(child, true, -1);
    // The entity gets a state unlike the constructed one first, so a setter that fell back to
    // defaults instead of refusing would be caught as well.
    parent.SetPositionAndRotation(at, turn);
    parent.SetScale(2);
    // Taken after the setup calls, which update the child themselves; only the refused call can
    // change the count from here.
    const int updates = child->updates;
    c.set(parent);
    EXPECT_EQ(parent.position, at);
    EXPECT_TRUE(parent.rotation.SameRotation(turn));
    EXPECT_EQ(parent.scale, 2.0f);
    EXPECT_EQ(child->updates, updates);
  }
  CountingEntity e;
  // Finite values out of range are clamped rather than refused, each axis alone: x and y go to the
  // limits with their signs kept and z stays 5.
  e.SetPosition(Vector(1e38f, -1e38f, 5));
  EXPECT_EQ(e.position, Vector(kWorldCoordinateLimit, -kWorldCoordinateLimit, 5));
  // A tiny positive scale is raised to the minimum, whereas 0 in the table above is refused. The
  // sign decides between the two, not the size.
  e.SetScale(1e-30f);
  EXPECT_EQ(e.scale, kEntityScaleMin);
  e.SetScale(1e30f);
  EXPECT_EQ(e.scale, kEntityScaleMax);
  Matrix far;
  far.Translation(Vector(0, 3e38f, 0));
  e.SetObjectTransform(far);
  EXPECT_EQ(e.position, Vector(0, kWorldCoordinateLimit, 0));
  // The scale stood at the maximum before this call, so 1 proves that it was read from the matrix
  // along with the clamped position.
  EXPECT_EQ(e.scale, 1.0f);
}

TEST(EntityTest, OrientationRoundTripsTheYaw) {
  Entity entity;
  // The yaws stay within half a turn either way, so none wraps to another value. -2.5 and 3 lie
  // beyond a quarter turn, where an angle taken from an arcsine alone would fold back.
  for (float yaw : {1.0f, -2.5f, 0.0f, 3.0f}) {
    entity.SetOrientation(yaw);
    EXPECT_NEAR(entity.GetOrientation(), yaw, 1e-5f) << yaw;
  }
}

// scale x rotation with the position as the fourth row, then the parent's
// matrix; the box follows.
TEST(EntityTest, TheWorldMatrixChainsScaleRotationPositionAndParent) {
  Entity parent;
  parent.SetOrientation(0.5f);
  parent.SetPosition(Vector(10, 0, 0));
  auto* child = new Entity;
  child->localBox = BoundingBox(Vector(-1, -1, -1), Vector(1, 1, 1));
  parent.RegisterChild(child, true, -1);
  child->SetScale(2.0f);
  child->SetPosition(Vector(0, 0, 5));

  // The expected matrix is built by hand, scale then rotation then the fourth row. Matrix products
  // do not commute, so swapping the factors in the entity's update would show up here.
  Matrix local;
  local.UniformScaling(2.0f);
  local = local * child->GetRotation().ToMatrix();
  local.SetRow(3, Vector(0, 0, 5), 1.0f);
  ExpectMatrixNear(child->worldMatrix, local * parent.worldMatrix);
  // The local box is symmetric about the origin, so its centre must coincide with the entity's
  // world position. This ties the box to the new matrix.
  EXPECT_NEAR(child->GetCenter().x, child->GetWorldPosition().x, 1e-4f);

  // The child follows its parent's moves.
  parent.SetPosition(Vector(-4, 3, 0));
  // The child's local matrix did not change, so the same one is multiplied by the parent's new
  // matrix.
  ExpectMatrixNear(child->worldMatrix, local * parent.worldMatrix);
  // The child's offset runs along z and the parent only has a yaw, so the height comes from the
  // parent alone: 3.
  EXPECT_NEAR(child->GetWorldPosition().y, 3.0f, 1e-5f);
}

TEST(EntityTest, AChildFollowsAJointOnlyOfAParentWithJoints) {
  JointedEntity model;
  Entity plain;
  auto* onModel = new Entity;
  auto* onPlain = new Entity;
  model.RegisterChild(onModel, true, 3);
  plain.RegisterChild(onPlain, true, 3);
  // Registering does not update a child, as the counting test shows, so the parents are moved to
  // make the children compute their places.
  model.SetPosition(Vector(1, 0, 0));
  plain.SetPosition(Vector(1, 0, 0));
  EXPECT_EQ(onModel->GetWorldPosition(), Vector(1, 3, 0));
  // The joint number is stored for this child too, but its parent supplies no joint matrix, so the
  // parent's own matrix is used.
  EXPECT_EQ(onPlain->GetWorldPosition(), Vector(1, 0, 0));
}

TEST(EntityTest, WorldScaleIncludesTheParentsOnlyWhileFollowing) {
  Entity parent;
  parent.SetScale(3.0f);
  auto* following = new Entity;
  auto* free = new Entity;
  parent.RegisterChild(following, true, -1);
  parent.RegisterChild(free, false, -1);
  following->SetScale(2.0f);
  free->SetScale(2.0f);
  // The child's 2 times the parent's 3. The other child was registered with following switched
  // off, so its own 2 is the whole answer.
  EXPECT_EQ(following->GetWorldScale(), 6.0f);
  EXPECT_EQ(free->GetWorldScale(), 2.0f);
}

TEST(EntityTest, RegisterChildRefusesCyclesAndMovesAChildBetweenParents) {
  Entity a;
  auto* b = new Entity;
  auto* c = new Entity;
  a.RegisterChild(b, true, -1);
  b->RegisterChild(c, true, -1);
  // A refusal is silent, so the checks below look at the links. Accepting this call would close a
  // loop of parents, and any walk up or down the family would never end.
  c->RegisterChild(&a, true, -1);  // a is c's ancestor
  b->RegisterChild(b, true, -1);   // itself
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(b->ChildCount(), 1);

  // A child has one parent at a time: registering it elsewhere takes it off the old parent's list,
  // so b drops from 1 to 0 and a holds b and c.
  a.RegisterChild(c, false, 2);  // moves from b to a
  EXPECT_EQ(c->GetParent(), &a);
  EXPECT_EQ(b->ChildCount(), 0);
  EXPECT_EQ(a.ChildCount(), 2);
  EXPECT_FALSE(c->followParent);
  EXPECT_EQ(c->parentJoint, 2);
}

TEST(EntityTest, DestroyingAParentDeletesOnlyTheChildrenThatDieWithIt) {
  World world;
  Entity* parent = world.CreateEntity(0, nullptr, "parent");
  Entity* dies = world.CreateEntity(0, nullptr, "dies");
  Entity* stays = world.CreateEntity(0, nullptr, "stays");
  // The switch is set before the child is registered, and registering must leave it alone;
  // otherwise this child would be deleted with the other.
  stays->killWithParent = false;
  for (Entity* e : {parent, dies, stays}) world.AddEntity(e);
  parent->RegisterChild(dies, true, -1);
  parent->RegisterChild(stays, true, -1);

  world.DeleteEntity(parent);
  EXPECT_EQ(world.GetEntityByName("dies"), nullptr);
  ASSERT_EQ(world.GetEntityByName("stays"), stays);
  EXPECT_EQ(stays->GetParent(), nullptr);
}

// A world torn down at exit, after the first teardown of a hierarchy: the
// children dying with a parent wait on a list that must outlive every
// object with static storage (the fuzz targets keep their engine in one).
TEST(EntityTest, AHierarchyTornDownAtExitAfterTheFirstTeardownIsDeletedSafely) {
  // In this style the child process starts the test program afresh and runs only this test. The
  // teardown below is then truly the first in its process, whatever tests ran earlier.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static World* late = nullptr;
        static Entity* parent = nullptr;
        std::atexit([] {
          // Exit handlers and static destructors run in the reverse order of their registration.
          // This handler is registered before the first teardown, so a list first built as a
          // static during that teardown would be destroyed before the handler runs and needs it.
          // The two pointers are static so that the lambda needs no capture, which atexit
          // requires.
          late->DeleteEntity(parent);
          delete late;
        });
        late = new World;
        parent = late->CreateEntity(0, nullptr, "parent");
        Entity* child = late->CreateEntity(0, nullptr, "child");
        late->AddEntity(parent);
        late->AddEntity(child);
        parent->RegisterChild(child, true, -1);
        // The first hierarchy torn down in this process.
        World first;
        Entity* a = first.CreateEntity(0, nullptr, "a");
        Entity* b = first.CreateEntity(0, nullptr, "b");
        first.AddEntity(a);
        first.AddEntity(b);
        a->RegisterChild(b, true, -1);
        first.DeleteEntity(a);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EntityTest, KillAndUnregisterChildrenByKindAndName) {
  World world;
  Entity* parent = world.CreateEntity(0, nullptr, "parent");
  const char* names[] = {"Smoke", "fire", "smoke", "spark"};
  // The children are never passed to AddEntity, yet the world finds them by name: creating them is
  // enough for the lookup.
  for (const char* n : names) parent->RegisterChild(world.CreateEntity(0, "fx", n), true, -1);

  EXPECT_EQ(parent->GetChildByName("smoke"), world.GetEntityByName("smoke"));
  // All four children share this file name, and the first one registered is returned.
  EXPECT_EQ(parent->GetChildByName("fx"), world.GetEntityByName("Smoke"));  // by file name
  EXPECT_EQ(parent->GetChildByName("SPARK"), nullptr);                      // exact case

  // Unlike the lookup above, killing by name ignores case: both smoke children go and 4 - 2 = 2
  // stay. The result tells whether anything matched.
  EXPECT_TRUE(parent->KillAllChildrenByName("SMOKE"));
  EXPECT_EQ(world.GetEntityByName("Smoke"), nullptr);
  EXPECT_EQ(world.GetEntityByName("smoke"), nullptr);
  EXPECT_EQ(parent->ChildCount(), 2);
  EXPECT_FALSE(parent->KillAllChildrenByName("nothing"));

  Entity* fire = world.GetEntityByName("fire");
  // -1 stands for every kind. Unregistering only cuts the links, so the entity lives on in the
  // world, while the kill calls below delete what they match.
  parent->UnregisterAllChildren(-1);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_EQ(fire->GetParent(), nullptr);
  EXPECT_EQ(world.GetEntityByName("fire"), fire);
  parent->RegisterChild(fire, true, -1);
  // The remaining child is of the base kind, so a kill limited to lights passes over it.
  parent->KillAllChildren(kEntityLight);
  EXPECT_EQ(parent->ChildCount(), 1);
  parent->KillAllChildren(-1);
  EXPECT_EQ(world.GetEntityByName("fire"), nullptr);
}

TEST(EntityTest, LightSlotsKeepTheFourStrongest) {
  Entity entity;
  Light* light[6];
  // No real lights are needed: the slots only store and compare the pointers. The address of each
  // array element gives six distinct non-null values.
  for (int i = 0; i < 6; ++i) light[i] = reinterpret_cast<Light*>(&light[i]);
  EXPECT_TRUE(entity.InsertLight(light[0], 0.5f));
  EXPECT_TRUE(entity.InsertLight(light[1], 0.9f));
  EXPECT_TRUE(entity.InsertLight(light[2], 0.2f));
  EXPECT_TRUE(entity.InsertLight(light[3], 0.7f));
  EXPECT_EQ(entity.LightCount(), 4);
  EXPECT_FALSE(entity.InsertLight(light[4], 0.2f)) << "as strong as the weakest: not inserted";
  EXPECT_FALSE(entity.InsertLight(light[4], 0.0f));
  EXPECT_TRUE(entity.InsertLight(light[5], 0.8f)) << "stronger: the weakest drops out";
  // Strongest first: 0.9, 0.8, 0.7, 0.5. The light of 0.2 was pushed out by the one of 0.8, so the
  // count stays at four.
  const Light* order[] = {light[1], light[5], light[3], light[0]};
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(entity.LightAt(slot), order[slot]) << slot;
  EXPECT_EQ(entity.LightCount(), 4);
  entity.ClearLights();
  EXPECT_EQ(entity.LightCount(), 0);
  EXPECT_EQ(entity.LightAt(0), nullptr);
}

TEST(EntityTest, ZoneLinksAreIntrusiveListsWithSixtyFourSlots) {
  // A made-up address serves because the links only keep and return the zone pointer; nothing here
  // may read through it.
  Zone* zone = reinterpret_cast<Zone*>(0x1000);
  Entity* head = nullptr;
  Entity a, b, c;
  // Each entity goes in at the head, so after a, b and c the list reads c, b, a. The link also
  // needs the address of the head pointer, because removing the first entity must change it.
  EXPECT_TRUE(a.LinkIntoZone(5, zone, &head));
  EXPECT_TRUE(b.LinkIntoZone(5, zone, &head));
  EXPECT_TRUE(c.LinkIntoZone(5, zone, &head));
  EXPECT_FALSE(c.LinkIntoZone(5, zone, &head)) << "slot in use";
  // Slots run from 0 to MaxZoneLinks - 1; both ends are tried just outside, and a refused link
  // leaves the list untouched.
  EXPECT_FALSE(a.LinkIntoZone(Entity::MaxZoneLinks, zone, &head));
  EXPECT_FALSE(a.LinkIntoZone(-1, zone, &head));
  EXPECT_EQ(a.ZoneAt(Entity::MaxZoneLinks), nullptr);
  EXPECT_EQ(head, &c);
  EXPECT_EQ(c.NextInZone(5), &b);

  b.UnlinkFromZone(5);  // the middle
  EXPECT_EQ(c.NextInZone(5), &a);
  c.UnlinkFromZone(5);  // the head
  EXPECT_EQ(head, &a);
  a.UnlinkFromZone(5);
  // A second unlink of the same slot does nothing, so callers need not check first.
  a.UnlinkFromZone(5);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(a.ZoneAt(5), nullptr);
}

// Entities in many zones at once, linked and unlinked in a mixed order, keep
// every zone's list as a model of the lists says (head first), whether their
// links lie in the entity or in the block past its first few; a copy of an
// entity in many zones is in none.
TEST(EntityTest, ZoneListsHoldWhileEntitiesJoinAndLeaveManyZones) {
  constexpr int kEntities = 5;
  Zone* zones[Entity::MaxZoneLinks];
  for (int i = 0; i < Entity::MaxZoneLinks; ++i) zones[i] = reinterpret_cast<Zone*>(0x1000 + 16 * i);
  // Declared before the entities, so the heads outlive them; a linked entity refers back to its
  // zone's head pointer.
  Entity* heads[Entity::MaxZoneLinks] = {};
  std::vector<Entity*> model[Entity::MaxZoneLinks];
  Entity entities[kEntities];
  auto check = [&](int step) {
    for (int slot = 0; slot < Entity::MaxZoneLinks; ++slot) {
      std::vector<Entity*> listed;
      // The size bound ends the walk after six entries at most. A list damaged into a loop then
      // fails the comparison below instead of hanging the test.
      for (Entity* e = heads[slot]; e && listed.size() <= kEntities; e = e->NextInZone(slot))
        listed.push_back(e);
      ASSERT_EQ(listed, model[slot]) << "step " << step << " slot " << slot;
      for (Entity& e : entities) {
        const bool in = std::find(model[slot].begin(), model[slot].end(), &e) != model[slot].end();
        ASSERT_EQ(e.ZoneAt(slot), in ? zones[slot] : nullptr) << "step " << step << " slot " << slot;
      }
    }
  };
  // A fixed seed makes every run take the same steps, so a step number in a failure can be
  // reproduced. The shift drops the low bits, which repeat after few draws in a generator of this
  // form.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // Fill most slots first (every entity's links spill and grow), then mix.
  for (int step = 0; step < 3000; ++step) {
    Entity& e = entities[next(kEntities)];
    const int slot = int(next(Entity::MaxZoneLinks));
    std::vector<Entity*>& list = model[slot];
    const auto at = std::find(list.begin(), list.end(), &e);
    // There are 5 x 64 = 320 pairs of entity and slot, and 600 random joins reach about 85 percent
    // of them. That drives the links well past the few kept inside the entity before any are
    // removed.
    const bool join = step < 600 ? true : next(2) == 0;
    if (join) {
      // The expected result uses the model as it was before this step: joining succeeds only for
      // an entity not yet in the zone. The model changes afterwards, inserting at the front as the
      // real list does.
      EXPECT_EQ(e.LinkIntoZone(slot, zones[slot], &heads[slot]), at == list.end());
      if (at == list.end()) list.insert(list.begin(), &e);
    } else {
      // Called even when the entity is not in the zone, which must change nothing.
      e.UnlinkFromZone(slot);
      if (at != list.end()) list.erase(at);
    }
    // A full check walks every list, so it runs on every fiftieth step and on each of the last 49,
    // where the lists are most mixed.
    if (step % 50 == 0 || step > 2950) check(step);
    if (step == 1000) {
      Entity copy(entities[0]);
      for (int i = 0; i < Entity::MaxZoneLinks; ++i) ASSERT_EQ(copy.ZoneAt(i), nullptr);
    }
  }
  // Step -1 in a failure message means this final check after the loop.
  check(-1);
  for (Entity& e : entities) e.UnlinkFromAllZones();
  for (int slot = 0; slot < Entity::MaxZoneLinks; ++slot) EXPECT_EQ(heads[slot], nullptr) << slot;
  for (Entity& e : entities) EXPECT_EQ(e.ZoneAt(0), nullptr);
}

// What a copy would share is never shared: ASan would see a double free.
TEST(EntityTest, CopiesOwnNothingOfTheirOriginal) {
  RecordingPhysicsLink physics;
  // The inner block makes the copy and the world go before the recorded frees are read and before
  // the former link is put back. Restoring the link earlier would send the last frees elsewhere.
  WorldPhysicsLink* previous = SetWorldPhysicsLink(&physics);
  {
    World world;
    Entity* original = world.CreateEntity(0, "file", "template");
    world.AddEntity(original);
    original->RegisterChild(world.CreateEntity(0, nullptr, "child"), true, -1);
    original->SetPhysicsObject(PhysicsToken(1));
    original->SetSynchroString("state");
    original->SetPosition(Vector(1, 2, 3));
    original->aux2 = 7;

    // The copy takes plain values and texts but no id, world, children or physics object, since
    // each of those has a single holder.
    Entity copy(*original);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(copy.GetWorld(), nullptr);
    EXPECT_EQ(copy.GetPhysicsObject(), nullptr);
    EXPECT_EQ(copy.ChildCount(), 0);
    EXPECT_EQ(copy.GetPosition(), Vector(1, 2, 3));
    EXPECT_EQ(copy.aux2, 7);
    EXPECT_TRUE(copy.name == String("template"));
    ASSERT_NE(copy.GetSynchroString(), nullptr);
    // Equal text at different addresses: with a shared pointer both destructors would free the
    // same block.
    EXPECT_NE(copy.GetSynchroString(), original->GetSynchroString());
    EXPECT_STREQ(copy.GetSynchroString(), "state");

    Entity* target = world.CreateEntity(0, nullptr, "target");
    target->SetPhysicsObject(PhysicsToken(2));
    *target = *original;
    // Assignment keeps the target's own identity: its later, higher id, its entry in the world's
    // table and its physics object. Only the content comes from the original.
    EXPECT_GT(target->id, original->id);
    EXPECT_EQ(world.GetEntityByIndex(target->id), target);
    EXPECT_EQ(target->GetPhysicsObject(), PhysicsToken(2));
    EXPECT_EQ(target->kind, kEntityBase);
    EXPECT_STREQ(target->GetSynchroString(), "state");
    EXPECT_NE(target->GetSynchroString(), original->GetSynchroString());
  }
  // Each object is freed exactly once, when the world goes. The copy, destroyed before it, added
  // no entry.
  EXPECT_EQ(physics.destroyed, (std::vector<PhysicsObject*>{PhysicsToken(1), PhysicsToken(2)}));
  SetWorldPhysicsLink(previous);
}

// An entity's file name and name are what assigning the texts gives,
// whether they fit its text room or not; set again from its own texts, or
// copied, the entity keeps them.
TEST(EntityTest, TheFileNameAndNameAreTheTextsGivenInTheRoomOrNot) {
  // Forty characters fit the entity's text room once but not twice. In the row using it for both
  // texts the file name gets the room and the name is stored elsewhere.
  const std::string longText(100, 'x'), half(40, 'h');
  struct Case {
    const char* file;
    const char* name;
    bool fileInRoom, nameInRoom;
  };
  const Case cases[] = {
      {"file.bb", "thing_12", true, true},
      {nullptr, "thing_12", false, true},
      {"file.bb", nullptr, true, false},
      {"", "", true, true},
      {longText.c_str(), "thing_12", false, true},
      {"file.bb", longText.c_str(), true, false},
      {half.c_str(), half.c_str(), true, false},
      {longText.c_str(), longText.c_str(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "(null)") + " / " + (c.name ? c.name : "(null)"));
    World world;
    Entity* entity = world.CreateEntity(kEntityBase, c.file, c.name);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->fileName == String(c.file));
    EXPECT_TRUE(entity->name == String(c.name));
    EXPECT_EQ(entity->fileName.InRoom(), c.fileInRoom);
    EXPECT_EQ(entity->name.InRoom(), c.nameInRoom);
    if (c.name) {
      EXPECT_EQ(world.GetEntityByName(c.name), entity);
    }
    // Set again from its own texts, swapped.
    entity->SetFileAndName(entity->name.AsChar(), entity->fileName.AsChar());
    // The call above was handed pointers into the very texts it replaces, and crosswise. Writing
    // one text before the other has been read would destroy its source.
    EXPECT_TRUE(entity->fileName == String(c.name));
    EXPECT_TRUE(entity->name == String(c.file));
    Entity copy(*entity);
    *entity = Entity();
    // The original was just overwritten with an empty entity, so a copy still pointing into the
    // original's room would no longer show these texts.
    EXPECT_TRUE(copy.fileName == String(c.name));
    EXPECT_TRUE(copy.name == String(c.file));
    EXPECT_FALSE(copy.fileName.InRoom() || copy.name.InRoom());
  }
}

TEST(EntityTest, ThePhysicsObjectIsFreedOnceByItsOwner) {
  RecordingPhysicsLink physics;
  WorldPhysicsLink* previous = SetWorldPhysicsLink(&physics);
  {
    Entity entity;
    // Without an engine the call creates nothing and leaves the pointer null instead of failing.
    entity.CreatePhysicsObject(1, 1.0f, 0, false);  // no physics engine
    EXPECT_EQ(entity.GetPhysicsObject(), nullptr);
    entity.SetPhysicsObject(PhysicsToken(1));
    entity.SetPhysicsObject(PhysicsToken(1));
    entity.SetPhysicsObject(PhysicsToken(2));
    // Setting the object it already holds frees nothing; only replacing 1 by 2 does, so there is
    // one entry after three calls.
    EXPECT_EQ(physics.destroyed, (std::vector<PhysicsObject*>{PhysicsToken(1)}));
    entity.RemovePhysicsObject();
    entity.RemovePhysicsObject();
    entity.SetPhysicsObject(PhysicsToken(3));
    EXPECT_FALSE(entity.SeesPoint(Vector(0, 0, 0))) << "no game";
  }
  // 2 was freed by the first of the two removals and 3 by the entity's destructor at the end of
  // the block.
  EXPECT_EQ(physics.destroyed, (std::vector<PhysicsObject*>{PhysicsToken(1), PhysicsToken(2), PhysicsToken(3)}));
  SetWorldPhysicsLink(previous);
}

TEST(EntityTest, ResetReturnsToTheConstructedStateButKeepsTheTransform) {
  Entity entity;
  entity.SetPosition(Vector(1, 1, 1));
  entity.SetScale(2.0f);
  entity.timeToDie = 3.0f;
  entity.deathZoneTest = true;
  entity.demonic = true;
  entity.EnableDraw(false);
  entity.parentJoint = 4;
  entity.followParent = false;
  entity.SetSynchroString("x");
  // Any non-null address will do as a light, since the slot never reads through it.
  entity.InsertLight(reinterpret_cast<Light*>(&entity), 1.0f);
  auto* child = new Entity;
  entity.RegisterChild(child, true, -1);  // dies with its parent, which has no world

  entity.Reset();
  // Of the transform only the scale survives a reset; the position goes back to the origin.
  EXPECT_EQ(entity.GetPosition(), Vector(0, 0, 0));
  EXPECT_EQ(entity.GetScale(), 2.0f);
  EXPECT_EQ(entity.timeToDie, -1.0f);
  EXPECT_FALSE(entity.deathZoneTest);
  EXPECT_FALSE(entity.demonic);
  EXPECT_FALSE(entity.flags & kEntityHidden);
  EXPECT_EQ(entity.parentJoint, -1);
  EXPECT_TRUE(entity.followParent);
  EXPECT_EQ(entity.GetSynchroString(), nullptr);
  EXPECT_EQ(entity.SynchroState(), kSyncOff);
  EXPECT_EQ(entity.LightCount(), 0);
  // The child belonged to no world, so the reset deleted it directly. The child pointer is
  // dangling from here on, and only the count may be read.
  EXPECT_EQ(entity.ChildCount(), 0);
}

TEST(EntityTest, AnEntityWithoutABoxKeepsAnEmptyWorldBox) {
  Entity entity;
  entity.SetPosition(Vector(5, 5, 5));
  // Without a local box there is nothing to transform, so the move to (5, 5, 5) leaves the
  // inside-out empty box as it was.
  EXPECT_EQ(entity.worldBox.Min().x, FLT_MAX);
  entity.localBox = BoundingBox(Vector(0, 0, 0), Vector(1, 1, 1));
  // Writing the local box directly triggers no update, so one has to be asked for before the world
  // box follows.
  entity.UpdateTransform(true);
  EXPECT_EQ(entity.worldBox.Min(), Vector(5, 5, 5));
  EXPECT_EQ(entity.worldBox.Max(), Vector(6, 6, 6));
}

TEST(EntityTest, SetObjectTransformReadsPositionScaleAndRotation) {
  Entity source;
  source.SetScale(3.0f);
  source.SetOrientation(0.75f);
  source.SetPosition(Vector(1, 2, 3));
  Entity entity;
  entity.SetObjectTransform(source.worldMatrix);
  EXPECT_NEAR(entity.GetScale(), 3.0f, 1e-5f);
  EXPECT_EQ(entity.GetPosition(), Vector(1, 2, 3));
  EXPECT_NEAR(entity.GetOrientation(), 0.75f, 1e-5f);
  ExpectMatrixNear(entity.worldMatrix, source.worldMatrix);
  Matrix flat = GIdentityMatrix;
  flat.SetRow(0, Vector(0, 0, 0), 0);
  entity.SetObjectTransform(flat);  // no extent: the rotation stays
  EXPECT_NEAR(entity.GetOrientation(), 0.75f, 1e-5f);
}

TEST(EntityTest, TheObjectStreamFormRoundTripsAndACutRecordChangesNothing) {
  Entity entity;
  entity.name = "crate";
  entity.flags = 0x1234;
  entity.localBox = BoundingBox(Vector(-1, -2, -3), Vector(1, 2, 3));
  entity.SetPosition(Vector(4, 5, 6));
  GMemFile out;
  ASSERT_TRUE(out.OpenGrowable("entity", "", nullptr));
  ASSERT_TRUE(entity.Save(&out));
  const int size = int(out.Tell());
  // 102 bytes: the five letters of the name with a terminator take 6, the flags 4, a box of six
  // floats 24 and a matrix of sixteen floats 64.
  EXPECT_EQ(size, 4 + 6 + 4 + 24 + 64);
  std::vector<unsigned char> bytes(out.GetPtr(), out.GetPtr() + size);

  Entity read;
  GMemFile in;
  ASSERT_TRUE(in.Open(bytes.data(), long(bytes.size()), false));
  ASSERT_TRUE(read.Load(&in));
  EXPECT_TRUE(read.name == String("crate"));
  EXPECT_EQ(read.flags, 0x1234u);
  EXPECT_EQ(read.worldBox.Max(), entity.worldBox.Max());
  ExpectMatrixNear(read.worldMatrix, entity.worldMatrix);

  // Every length from 0 to 101 is tried. Even with one byte missing the entity must keep its name
  // and flags, so nothing may be stored before the whole record has been read.
  for (int cut = 0; cut < size; ++cut) {
    Entity partial;
    partial.name = "before";
    GMemFile shortFile;
    ASSERT_TRUE(shortFile.Open(bytes.data(), cut, false));
    EXPECT_FALSE(partial.Load(&shortFile)) << cut;
    EXPECT_TRUE(partial.name == String("before")) << cut;
    EXPECT_EQ(partial.flags, 0u) << cut;
  }
}

TEST(EntityTest, TheSynchronisationStringIsAnOwnedCopy) {
  Entity entity;
  char text[] = "abc";
  entity.SetSynchroString(text);
  text[0] = 'x';
  EXPECT_STREQ(entity.GetSynchroString(), "abc");
  // The argument is the entity's own buffer, so the new copy has to be made before the old one is
  // released.
  entity.SetSynchroString(entity.GetSynchroString());  // its own text
  EXPECT_STREQ(entity.GetSynchroString(), "abc");
  entity.SetSynchroString(nullptr);
  EXPECT_EQ(entity.GetSynchroString(), nullptr);
  entity.SetSynchroState(9);  // no engine: stored as it is
  EXPECT_EQ(entity.SynchroState(), 9);
}

TEST(EntityTest, TheAmbientFadeAdvancesWithTheTick) {
  Entity entity;
  entity.Tick(0.5f);
  EXPECT_EQ(entity.ambientFadeProgress, 1.0f);
  entity.ambientFadeTime = 2.0f;
  entity.ambientFadeProgress = 0.0f;
  // Half a second of a two-second fade: the step is 0.5 / 2 = 0.25, and the progress goes from 0
  // to 0.25.
  entity.Tick(0.5f);
  EXPECT_EQ(entity.ambientFadeStep, 0.25f);
  EXPECT_EQ(entity.ambientFadeProgress, 0.25f);
}

}  // namespace

// Where the hot fields lie: listing an entity reads its flags and world
// box, one cache line; a transform update's fields lie in the class's first
// four lines.
TEST(EntityTest, TheVisibilityTestReadsOneCacheLineAndTheTransformFourAtTheStart) {
  // With this alignment an offset divided by 64 is the cache line number within every instance,
  // which the checks below rely on.
  EXPECT_EQ(alignof(Entity), 64u);
  const Entity entity;
  // Gives the first and last line a field touches. A field of 24 bytes at offset 56 would end at
  // byte 79 and give (0, 1), so it would straddle two lines.
  const auto line = [&entity](const void* field, size_t size) {
    const size_t at = size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&entity));
    return std::pair<size_t, size_t>(at / 64, (at + size - 1) / 64);
  };
  const auto flags = line(&entity.flags, sizeof(entity.flags));
  const auto box = line(&entity.worldBox, sizeof(entity.worldBox));
  EXPECT_EQ(flags.first, box.second);
  EXPECT_EQ(box.first, box.second);
  // Checking the last line is enough, since the first is never after it: below 4 means the field
  // ends within the first 256 bytes. Moving or adding members in the class can break this.
  for (const auto& field :
       {line(&entity.kind, sizeof(entity.kind)), line(&entity.scale, sizeof(entity.scale)),
        line(&entity.rotation, sizeof(entity.rotation)),
        line(&entity.position, sizeof(entity.position)),
        line(&entity.localBox, sizeof(entity.localBox)),
        line(&entity.worldMatrix, sizeof(entity.worldMatrix))})
    EXPECT_LT(field.second, 4u);
}
