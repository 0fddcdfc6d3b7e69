/*
 * Runs each physics action on real Bullet bodies in a world without gravity and checks the
 * velocity or position left after one step of 1/60 second. Actions are handed to a HavokBody,
 * which holds at most one of a kind and puts them into its body's world; the body property and the
 * replaced object link tell the transporter what kind of thing rests on it. The later tests write
 * those actions and the contact reporter to a memory file, check the byte layout, and load it onto
 * another body. Tests clear their actions before the local bodies and wrappers go out of scope,
 * and the fixture then drops the world.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "core/files/GFile.h"
#include "physicskit/CollisionGroups.h"
#include "physics/actions/HavokBody.h"
#include "physics/actions/PhysicsActions.h"
#include "physics/events/CollisionReporter.h"
#include "physics/world/PhysicsObjectLink.h"
#include "platform/physics/BulletKit.h"
#include "platform/physics/PhysicsKit.h"
#include "world/entities/Entity.h"
#include "tests/support/PhysicsObjectTokens.h"

namespace {

// Kinds and flags of numbered stand-in objects.
class FakeObjects : public PhysicsObjectLink {
 public:
  // An object missing from these maps reads as type 0 with no flags, so a test lists only what
  // matters to it.
  std::map<const PhysicsObject*, int> types;
  std::map<const PhysicsObject*, uint32_t> flags;
  int Type(const PhysicsObject* o) override { return types.count(o) ? types[o] : 0; }
  uint32_t Flags(const PhysicsObject* o) override { return flags.count(o) ? flags[o] : 0; }
};

// Owns the world and the entities. Bodies are locals of each test, so they are released before
// TearDown deletes the entities their properties point to.
class ActionsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The link is global to the process, so the old one is kept and put back in TearDown;
    // otherwise later tests would call into a destroyed fixture.
    previousLink = SetPhysicsObjectLink(&objects);
    KitWorldDesc desc;
    // With no gravity and no damping on the boxes, a change in velocity comes from the action
    // under test or from a contact.
    desc.gravity = Vector(0, 0, 0);
    world = kit.CreateWorld(desc);
  }
  void TearDown() override {
    for (Entity* e : entities) {
      // The object pointers are tokens made by ObjectToken, so each is taken off its entity before
      // the entity is deleted.
      e->SetPhysicsObject(nullptr);
      delete e;
    }
    world = nullptr;
    SetPhysicsObjectLink(previousLink);
  }
  // `half` is half a side, so the default box measures 1 x 1 x 1. The body joins the world here,
  // which is why an action set on it afterwards is attached at once.
  KitRef<KitBody> Box(const Vector& at, float mass, KitMotion motion = KitMotion::Dynamic,
                      float half = 0.5f) {
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(half, half, half));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.mass = KitBoxMass(Vector(half, half, half), mass);
    desc.transform.translation = at;
    desc.linearDamping = 0;
    desc.angularDamping = 0;
    KitRef<KitBody> body = kit.CreateBody(desc);
    world->AddBody(*body);
    return body;
  }
  Entity* Owner(KitBody& body, PhysicsObject* object) {
    Entity* e = new Entity();
    entities.push_back(e);
    e->SetPhysicsObject(object);
    // The property holds the entity's address as a plain integer and owns nothing; the `entities`
    // list keeps the entity alive until TearDown.
    SetBodyProperty(body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(e));
    return e;
  }
  // A failed ASSERT returns from this helper only, so the calling test records the failure and
  // carries on.
  void Step() { ASSERT_TRUE(world->Step(1.0f / 60)); }

  PhysicsKit& kit = GetBulletKit();
  KitRef<KitWorld> world;
  FakeObjects objects;
  PhysicsObjectLink* previousLink = nullptr;
  std::vector<Entity*> entities;
};

TEST_F(ActionsTest, SpeedDampingClampsAtTheMaximumAndDampsFromTheDampingSpeed) {
  struct Case {
    float speed, expected;
  } cases[] = {
      {12.0f, 10.0f},  // above the maximum: clamped
      {10.0f, 10.0f},  // exactly the maximum: clamped with factor 1
      {5.0f, 4.0f},    // exactly the damping speed: damped by 1 - 0.2
      {4.9f, 4.9f},    // below: untouched
  };
  for (const Case& c : cases) {
    KitRef<KitBody> body = Box(Vector(0, 0, 0), 1.0f);
    body->SetLinearVelocity(Vector(c.speed, 0, 0));
    HavokBody havok(body.Get());
    havok.SetAction(KitRef<PhysicsAction>::Adopt(new SpeedDampingAction(*body, 10, 5, 0.2f)));
    // The action sets the velocity before integration: the step moves the
    // body by the damped speed.
    Step();
    EXPECT_NEAR(body->GetLinearVelocity().x, c.expected, 1e-4) << c.speed;
    // Position shows the order of work: 5 damped to 4 moves the box 4/60 = 0.0667, while damping
    // after integration would have moved it 5/60 = 0.0833.
    EXPECT_NEAR(body->GetPosition().x, c.expected / 60, 1e-4) << c.speed;
    havok.ClearActions();
    // Every case starts its box at the origin, so the previous box has to leave or the two would
    // overlap and push each other.
    world->RemoveBody(*body);
  }
}

TEST_F(ActionsTest, LinearMovementCorrectsOnlyBeyondItsTolerance) {
  struct Case {
    Vector offset;
    bool soft;
    bool corrects;
  } cases[] = {
      {{0.005f, 0.005f, 0.0f}, false, false},
      {{0.0051f, 0.0f, 0.0f}, false, true},
      {{0.0f, 0.0051f, 0.0f}, true, true},
  };
  for (const Case& c : cases) {
    KitRef<KitBody> body = Box(Vector(0, 0, 0), 2.0f);
    HavokBody havok(body.Get());
    // A line along z through the origin (the direction is normalised).
    havok.SetAction(
        KitRef<PhysicsAction>::Adopt(new LinearMovementAction(*body, Vector(0, 0, 3), c.soft)));
    const auto* line = static_cast<LinearMovementAction*>(havok.FindAction(ActionKind::LinearMovement));
    EXPECT_FLOAT_EQ(line->direction.z, 1.0f);
    // The box is moved off the line by the offset and also 1 along it. A snap may remove only the
    // sideways part, so z has to stay 1 below.
    body->SetPosition(c.offset + Vector(0, 0, 1));
    Step();
    const Vector p = body->GetPosition();
    if (!c.corrects) {
      EXPECT_NEAR(p.x, c.offset.x, 1e-6);
      EXPECT_NEAR(p.y, c.offset.y, 1e-6);
    } else if (c.soft) {
      // Pulled: velocity 15 x offset per step, whatever the mass.
      EXPECT_NEAR(body->GetLinearVelocity().y, -15.0f * c.offset.y, 1e-4);
    } else {
      EXPECT_NEAR(p.x, 0.0f, 1e-5);  // snapped onto the line
      EXPECT_NEAR(p.z, 1.0f, 1e-5);
    }
    havok.ClearActions();
    world->RemoveBody(*body);
  }
}

// The boxes stand 5 apart so that they never touch, and one step can drive them all.
TEST_F(ActionsTest, GravityMaintainersAndSpinMoveByTheirFormulas) {
  KitRef<KitBody> falling = Box(Vector(0, 0, 0), 3.0f);
  KitRef<KitBody> held = Box(Vector(5, 0, 0), 2.0f);
  KitRef<KitBody> driven = Box(Vector(10, 0, 0), 2.0f);
  KitRef<KitBody> keyframed = Box(Vector(15, 0, 0), 2.0f, KitMotion::Keyframed);
  HavokBody a(falling.Get()), b(held.Get()), c(driven.Get()), d(keyframed.Get());
  // World gravity 0; the wanted gravity is (0, -5, 0): correction (0, 5, 0).
  a.SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*falling, Vector(0, 5, 0))));
  b.SetAction(KitRef<PhysicsAction>::Adopt(
      new MaintainPositionAction(*held, Vector(6, 0, 0), 0.5f)));
  c.SetAction(KitRef<PhysicsAction>::Adopt(
      new MaintainVelocityAction(*driven, Vector(0, 4, 0), 0.25f)));
  d.SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*keyframed, Vector(0, 5, 0))));
  Step();
  // The action subtracts the correction, which is world gravity minus wanted gravity: 0 - (-5) =
  // 5, so one step gives -5/60 = -0.083.
  EXPECT_NEAR(falling->GetLinearVelocity().y, -5.0f / 60, 1e-4);
  EXPECT_NEAR(held->GetLinearVelocity().x, 0.5f, 1e-4);  // strength x offset 1
  // A quarter of the missing speed is added in the step: 0.25 x (4 - 0) = 1.
  EXPECT_NEAR(driven->GetLinearVelocity().y, 1.0f, 1e-4);
  // A keyframed body takes its velocity from whoever drives it, so the gravity action must not
  // change it.
  EXPECT_EQ(keyframed->GetLinearVelocity().y, 0.0f);

  // The spin action scales by the mass, not the inertia.
  KitRef<KitBody> spun = Box(Vector(20, 0, 0), 2.0f);
  HavokBody e(spun.Get());
  e.SetAction(KitRef<PhysicsAction>::Adopt(
      new MaintainAngularVelocityAction(*spun, Vector(0, 1, 0), 0.1f)));
  Step();
  // Half sides squared, times 4, give full sides squared: 2 x (0.25 + 0.25) x 4 / 12 = 0.333.
  const float inertia = 2.0f * (0.25f + 0.25f) * 4 / 12;  // box 1 x 1 x 1 of mass 2
  // The result is 0.1 x 2 / 0.333 = 0.6. Scaling by the inertia would give 0.1, so the two cannot
  // be confused.
  EXPECT_NEAR(spun->GetAngularVelocity().y, 0.1f * 2.0f / inertia, 1e-3);
  for (HavokBody* h : {&a, &b, &c, &d, &e}) h->ClearActions();
}

TEST_F(ActionsTest, SettingAKindReplacesItAndTheOldActionLeavesTheWorld) {
  KitRef<KitBody> body = Box(Vector(0, 0, 0), 1.0f);
  HavokBody havok(body.Get());
  // The test keeps its own reference, so the action can still be asked for its world after the
  // HavokBody has let it go.
  KitRef<PhysicsAction> first =
      KitRef<PhysicsAction>::Adopt(new MaintainVelocityAction(*body, Vector(1, 0, 0), 1));
  havok.SetAction(first);
  havok.SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*body, Vector(0, 0, 0))));
  // Gravity is a different kind, so setting it leaves the first action in place.
  EXPECT_EQ(first->GetWorld(), world.Get());
  havok.SetAction(
      KitRef<PhysicsAction>::Adopt(new MaintainVelocityAction(*body, Vector(2, 0, 0), 1)));
  EXPECT_EQ(havok.ActionCount(), 2);
  EXPECT_EQ(first->GetWorld(), nullptr);
  // The replacement takes over the slot of the old action. Appended to the end it would sit at 1,
  // behind gravity.
  EXPECT_EQ(havok.ActionAt(0)->GetKind(), ActionKind::MaintainVelocity);
  EXPECT_EQ(havok.FindAction(ActionKind::MaintainVelocity)->GetWorld(), world.Get());

  // Outside a world an action waits for AddActionsToWorld.
  havok.RemoveAction(ActionKind::MaintainVelocity);
  EXPECT_EQ(havok.ActionCount(), 1);
  world->RemoveBody(*body);
  havok.SetAction(
      KitRef<PhysicsAction>::Adopt(new MaintainPositionAction(*body, Vector(0, 0, 0), 1)));
  EXPECT_EQ(havok.FindAction(ActionKind::MaintainPosition)->GetWorld(), nullptr);
  world->AddBody(*body);
  havok.AddActionsToWorld();
  // Both have to be in the world after the call: this one was set while the body was outside, the
  // gravity action before the body left.
  EXPECT_EQ(havok.FindAction(ActionKind::MaintainPosition)->GetWorld(), world.Get());
  EXPECT_EQ(havok.FindAction(ActionKind::Gravity)->GetWorld(), world.Get());
  havok.ClearActions();
}

TEST_F(ActionsTest, ATransporterCarriesCratesButNotPlayersFixedKeyframedOrEntityLessBodies) {
  // A flat conveyor; bodies resting on it, each 0.05 above its top.
  KitRef<KitBody> belt = Box(Vector(0, -1, 0), 0, KitMotion::Fixed, 5.0f);
  // With half sides of 5, a centre at -5.5 puts the top at -0.5. The boxes placed below have their
  // undersides at 0.04 - 0.5 = -0.46, close enough to count as resting on it.
  belt->SetPosition(Vector(0, -5.5f, 0));  // top at y = -0.5
  HavokBody havok(belt.Get());
  havok.SetAction(
      KitRef<PhysicsAction>::Adopt(new TransporterAction(*belt, Vector(2, 0, 0), 0.5f)));
  struct Case {
    const char* what;
    KitMotion motion;
    int type;          // 0: no entity
    uint32_t flags;
    float expectedVx;  // after the action, before the step's contacts
  } cases[] = {
      {"crate", KitMotion::Dynamic, 1, 0, 1.0f},       // 0.5 x 0 + 0.5 x 2
      {"monster", KitMotion::Dynamic, 1, 2, 1.0f},     // v + 0.5 x target
      {"player", KitMotion::Dynamic, 100, 1, 0.0f},
      {"keyframed", KitMotion::Keyframed, 1, 0, 0.0f},
      {"no entity", KitMotion::Dynamic, 0, 0, 0.0f},
  };
  std::vector<KitRef<KitBody>> bodies;
  uintptr_t n = 1;
  // Five boxes 2 apart run from x = -4 to 4, so they leave gaps of 1 between them and all stay
  // over the belt, which spans -5 to 5.
  float x = -4;
  for (const Case& c : cases) {
    KitRef<KitBody> body = Box(Vector(x, 0.04f, 0), 1.0f, c.motion, 0.5f);
    x += 2;
    // Type 0 skips Owner, so that body carries no entity property at all.
    if (c.type) {
      objects.types[ObjectToken(n)] = c.type;
      objects.flags[ObjectToken(n)] = c.flags;
      Owner(*body, ObjectToken(n));
    }
    ++n;
    bodies.push_back(body);
  }
  // A crate far above the belt is not touching it.
  KitRef<KitBody> above = Box(Vector(0, 3, 3), 1.0f);
  // This crate has an entity of the same type as the carried one, so its height is the only reason
  // for it to stay at rest.
  objects.types[ObjectToken(99)] = 1;
  Owner(*above, ObjectToken(99));
  Step();
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_NEAR(bodies[i]->GetLinearVelocity().x, cases[i].expectedVx, 0.05f) << cases[i].what;
  EXPECT_EQ(above->GetLinearVelocity().x, 0.0f);
  havok.ClearActions();
}

// --- The save record ---------------------------------------------------------

struct RecordFile {
  GMemFile file;
  RecordFile() { file.OpenGrowable("record", nullptr, nullptr); }
  // Saving leaves the position at the end of the record, so it is rewound before the bytes are
  // copied out.
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> out(size_t(file.GetSize()));
    file.Seek(0, 0);
    file.Read(out.data(), int(out.size()));
    return out;
  }
};

bool LoadFrom(HavokBody& havok, std::vector<uint8_t> bytes) {
  GMemFile file;
  // The block is not freed here: the `true` passed to Open gives it to the file. The extra byte
  // keeps the allocation from having size zero when the record is empty.
  void* block = std::malloc(bytes.size() + 1);
  std::memcpy(block, bytes.data(), bytes.size());
  file.Open(block, long(bytes.size()), true);
  return havok.Load(&file);
}

// The actions are set as transporter, position, gravity, the reverse of the order expected in the
// record, so the order of setting cannot pass for kind order.
TEST_F(ActionsTest, TheRecordWritesItsBlocksInKindOrderAndLoadsBack) {
  KitRef<KitBody> body = Box(Vector(0, 0, 0), 1.0f);
  HavokBody havok(body.Get());
  havok.SetAction(
      KitRef<PhysicsAction>::Adopt(new TransporterAction(*body, Vector(1, 2, 3), 0.5f)));
  havok.SetAction(
      KitRef<PhysicsAction>::Adopt(new MaintainPositionAction(*body, Vector(4, 5, 6), 0.25f)));
  havok.SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*body, Vector(0, 7, 0))));
  havok.SetReporter(0.5f, 2.0f, 30.0f);
  RecordFile out;
  ASSERT_TRUE(havok.Save(&out.file));
  const std::vector<uint8_t> bytes = out.Take();
  // Two tag bytes, a reporter flag, three reporter floats and a four-byte count come first. Each
  // action then takes a kind byte and its data: 12 bytes for gravity's vector, 16 for a vector and
  // a strength. The sum is 66.
  ASSERT_EQ(bytes.size(), size_t(2 + 1 + 12 + 4 + (1 + 12) + (1 + 16) + (1 + 16)));
  EXPECT_EQ(bytes[0], 0x51);
  EXPECT_EQ(bytes[1], 0x5E);
  EXPECT_EQ(bytes[2], 1);
  // The count starts at 2 + 1 + 12 = 15 and the first block at 19. Without a reporter the 12 bytes
  // of settings are absent and both move forward.
  EXPECT_EQ(bytes[15], 3);                  // count
  EXPECT_EQ(bytes[19], 0);                  // gravity first
  EXPECT_EQ(bytes[19 + 13], 3);             // then maintain position
  EXPECT_EQ(bytes[19 + 13 + 17], 7);        // then the transporter

  KitRef<KitBody> other = Box(Vector(3, 0, 0), 1.0f);
  HavokBody loaded(other.Get());
  // The record holds no action of this kind, so it must be gone afterwards: loading replaces the
  // whole set and does not merge.
  loaded.SetAction(
      KitRef<PhysicsAction>::Adopt(new MaintainVelocityAction(*other, Vector(0, 0, 0), 1)));
  ASSERT_TRUE(LoadFrom(loaded, bytes));
  EXPECT_EQ(loaded.ActionCount(), 3);
  EXPECT_EQ(loaded.FindAction(ActionKind::MaintainVelocity), nullptr);
  const auto* t = static_cast<TargetAction*>(loaded.FindAction(ActionKind::Transporter));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->target, Vector(1, 2, 3));
  EXPECT_EQ(t->strength, 0.5f);
  EXPECT_EQ(t->GetWorld(), world.Get());
  ASSERT_NE(loaded.Reporter(), nullptr);
  float interval, speed, mass;
  loaded.Reporter()->GetSettings(interval, speed, mass);
  EXPECT_EQ(interval, 0.5f);
  EXPECT_EQ(mass, 30.0f);
  // Loading also has to attach the reporter to the body and turn on contact reports.
  EXPECT_EQ(ReporterOf(*other), loaded.Reporter());
  EXPECT_TRUE(other->GetReportContacts());

  // Linear movement keeps its saved line and flag.
  HavokBody line(body.Get());
  KitRef<PhysicsAction> movement =
      KitRef<PhysicsAction>::Adopt(new LinearMovementAction(*body, Vector(1, 0, 0), true));
  // The saved point matches neither body's position, so finding (9, 8, 7) after loading shows that
  // it came from the record and was not taken from the new body.
  static_cast<LinearMovementAction*>(movement.Get())
      ->SetState(Vector(0, 1, 0), Vector(9, 8, 7), true);
  line.SetAction(movement);
  RecordFile lineOut;
  ASSERT_TRUE(line.Save(&lineOut.file));
  HavokBody lineBack(other.Get());
  ASSERT_TRUE(LoadFrom(lineBack, lineOut.Take()));
  const auto* m = static_cast<LinearMovementAction*>(lineBack.FindAction(ActionKind::LinearMovement));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->referencePoint, Vector(9, 8, 7));
  EXPECT_TRUE(m->soft);
  for (HavokBody* h : {&havok, &loaded, &line, &lineBack}) h->ClearActions();
  havok.RemoveReporter();
  loaded.RemoveReporter();
}

TEST_F(ActionsTest, ABadRecordLoadsNothingAndLeavesTheBodyAsItWas) {
  KitRef<KitBody> body = Box(Vector(0, 0, 0), 1.0f);
  HavokBody source(body.Get());
  source.SetAction(KitRef<PhysicsAction>::Adopt(new GravityAction(*body, Vector(0, 1, 0))));
  source.SetAction(
      KitRef<PhysicsAction>::Adopt(new MaintainVelocityAction(*body, Vector(0, 0, 0), 1)));
  RecordFile out;
  ASSERT_TRUE(source.Save(&out.file));
  const std::vector<uint8_t> good = out.Take();
  source.ClearActions();
  // Tag 2, reporter flag 1 with no settings after it, count 4 and the gravity block of 13 put the
  // second kind byte at 20. Damaging the second block means that a valid one is read first, and it
  // must not be applied.
  const size_t secondKind = 2 + 1 + 4 + 13;
  ASSERT_EQ(good[secondKind], 4);

  std::vector<std::vector<uint8_t>> bad;
  for (uint8_t kind : {6, 8, 0x80}) {  // none, above 7, negative
    bad.push_back(good);
    bad.back()[secondKind] = kind;
  }
  bad.push_back(good);
  bad.back()[0] = 0x50;  // tag
  bad.push_back(good);
  bad.back().resize(good.size() - 1);  // runs short
  bad.push_back(good);
  // With no reporter the count begins at byte 3, its low byte, so 2 becomes 200.
  bad.back()[3] = 200;  // count far beyond the kinds

  KitRef<KitBody> other = Box(Vector(3, 0, 0), 1.0f);
  HavokBody target(other.Get());
  target.SetAction(
      KitRef<PhysicsAction>::Adopt(new SpeedDampingAction(*other, 1, 1, 0.5f)));
  target.SetReporter(1, 1, 1);
  // The same target takes every bad record in turn, so it has to keep its one action and its
  // reporter through all of them.
  for (const std::vector<uint8_t>& record : bad) {
    EXPECT_FALSE(LoadFrom(target, record));
    EXPECT_EQ(target.ActionCount(), 1);
    EXPECT_NE(target.FindAction(ActionKind::SpeedDamping), nullptr);
    EXPECT_NE(target.Reporter(), nullptr);
  }
  // The undamaged record loads onto the same target, so the refusals came from the damage. It has
  // no reporter, so loading it also removes the target's and turns contact reports off.
  EXPECT_TRUE(LoadFrom(target, good));
  EXPECT_EQ(target.ActionCount(), 2);
  EXPECT_EQ(target.Reporter(), nullptr);
  EXPECT_FALSE(other->GetReportContacts());
  target.ClearActions();
}

}  // namespace
