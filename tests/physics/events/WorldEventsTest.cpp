/*
 * Checks how events of the physics kit become script messages, listener calls and changes to
 * entities, and how bodies at rest are put to sleep. The fixture swaps the engine's global hooks
 * for recording ones and builds a world without gravity. A test then either steps that world, so
 * that the kit raises the events itself, or hands made-up events to the dispatcher or a reporter,
 * and reads back the recorded texts. The sleep tests drive a deactivator by hand with chosen time
 * steps, mostly after one kit step that lets touching bodies form islands.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "physicskit/CollisionGroups.h"
#include "physics/actions/HavokBody.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/events/CollisionReporter.h"
#include "physics/events/HardDeactivator.h"
#include "world/registry/PhysicsWorldListener.h"
#include "physics/events/WorldListeners.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/ORVSystem.h"
#include "tests/support/ScriptMessages.h"
#include "world/entities/Entity.h"
#include "tests/support/PhysicsObjectTokens.h"

namespace {

// Stands in for the link to physics objects. Being listed in the map is what makes an object
// enabled, even with flags of 0; an object that is not listed has no flags and is disabled.
class EnabledObjects : public PhysicsObjectLink {
 public:
  std::map<const PhysicsObject*, uint32_t> flags;
  uint32_t Flags(const PhysicsObject* o) override { return flags.count(o) ? flags[o] : 0; }
  bool IsEnabled(const PhysicsObject* o) override { return flags.count(o) > 0; }
};

// Turns each callback into one line of text, so a test can compare order and arguments at once. A
// missing entity is written as id 0, and the glass numbers lose their fractions.
class RecordingListener : public PhysicsWorldListener {
 public:
  std::vector<std::string> calls;
  std::function<void()> onGlass;
  void RegionEvent(Entity* region, bool entered, Entity* other) override {
    calls.push_back(std::string(entered ? "enter " : "leave ") + std::to_string(region->id) +
                    " " + std::to_string(other ? other->id : 0));
  }
  void GlassHit(uintptr_t glass, const Vector& point, float strength, const Vector&) override {
    calls.push_back("glass " + std::to_string(glass) + " " + std::to_string(int(point.x)) + " " +
                    std::to_string(int(strength)));
    // Runs while the dispatch is still going on, which lets a test change the world between two
    // events of one batch.
    if (onGlass) onGlass();
  }
};

// A clock that stands still at 100 keeps the world's time independent of how fast the test runs.
double FixedClock() { return 100.0; }
// Makes entities appear in the messages under the ids the tests give them.
int IdOf(const Entity* e) { return e->id; }

class WorldEventsTest : public testing::Test {
 protected:
  // Every hook that is replaced hands back its predecessor, which is kept for TearDown. The hooks
  // are in place before the world is made, so nothing in a test reaches the real ones.
  void SetUp() override {
    previousEngine = GEngine;
    GEngine = &system;
    system.state = kStateSinglePlayer;
    previousLink = SetPhysicsObjectLink(&objects);
    previousListener = SetPhysicsWorldListener(&listener);
    previousIds = SetScriptEntityIdFn(IdOf);
    ASSERT_TRUE(GScript.Init());
    RecordScriptMessages();
    physics.Init();
    world = physics.MakePhysicsWorld(nullptr, 5.0f, 0.3f);
    impl = &world->Impl();
    impl->clock = FixedClock;
    // Without gravity a body moves only through the velocity, position or contact a test gives it,
    // so the expected numbers can be worked out by hand.
    impl->GetKitWorld().SetGravity(Vector(0, 0, 0));
  }
  // The world goes first, then the references to the bodies, then the entities. Bodies carry the
  // address of their entity as a property, so the entities have to outlive them.
  void TearDown() override {
    delete world;
    bodies.clear();
    for (Entity* e : entities) {
      // The physics object is a token made from the id and not a created object, so it is taken
      // off before the entity is deleted.
      e->SetPhysicsObject(nullptr);
      delete e;
    }
    GScript.Release();
    SetScriptEntityIdFn(previousIds);
    SetPhysicsWorldListener(previousListener);
    SetPhysicsObjectLink(previousLink);
    GEngine = previousEngine;
  }

  // Makes a cube with sides of twice half and no damping, so a velocity that is set stays as it
  // is. With add false the body stays outside the kit world, as a region's volume needs.
  KitBody& Box(const Vector& at, float mass, KitMotion motion = KitMotion::Dynamic,
               float half = 0.5f, bool add = true) {
    PhysicsKit& kit = impl->Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(half, half, half));
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.mass = KitBoxMass(Vector(half, half, half), mass);
    desc.transform.translation = at;
    desc.linearDamping = 0;
    desc.angularDamping = 0;
    // The list holds a reference to each body, so the returned reference stays good when the list
    // grows and after the body has left the world.
    bodies.push_back(kit.CreateBody(desc));
    if (add) impl->GetKitWorld().AddBody(*bodies.back());
    return *bodies.back();
  }
  // An entity owning the body; with objectFlags, an enabled physics object
  // with those flags.
  Entity* Own(KitBody& body, int id, uint32_t objectFlags = 0) {
    Entity* e = new Entity();
    e->id = id;
    entities.push_back(e);
    // With flags of 0 the entity gets no physics object at all, so it can be the other side of a
    // collision but does not report one itself. The tests use flag 8 for an object that may
    // report.
    if (objectFlags) {
      objects.flags[ObjectToken(uintptr_t(id))] = objectFlags;
      e->SetPhysicsObject(ObjectToken(uintptr_t(id)));
    }
    SetBodyProperty(body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(e));
    return e;
  }
  // Taking the messages also empties the record, so each call returns what was sent since the last
  // one.
  std::vector<std::string> Messages() { return TakeScriptMessages(); }
  // Builds a contact without running the kit. By default a moves at 3 along x, b rests, and they
  // touch in one point. The position (1, 2, 3) is fixed and comes back in the expected texts.
  static KitEvent Contact(KitBody& a, KitBody& b, Vector va = {3, 0, 0}, Vector vb = {0, 0, 0},
                          int points = 1, Vector normal = {0, 1, 0}) {
    KitEvent e{KitEventType::Contact, KitRef<KitBody>(&a), KitRef<KitBody>(&b)};
    e.pointCount = points;
    e.position = Vector(1, 2, 3);
    e.normal = normal;
    e.velocityA = va;
    e.velocityB = vb;
    return e;
  }

  ORVSystem system;
  ORVSystem* previousEngine = nullptr;
  EnabledObjects objects;
  RecordingListener listener;
  PhysicsObjectLink* previousLink = nullptr;
  PhysicsWorldListener* previousListener = nullptr;
  ScriptEntityIdFn previousIds = nullptr;
  PhysicsEngine physics;
  PhysicsWorld* world = nullptr;
  PhysicsWorldImpl* impl = nullptr;
  std::vector<KitRef<KitBody>> bodies;
  std::vector<Entity*> entities;
};

TEST_F(WorldEventsTest, ACollisionIsReportedWithItsArgumentsAfterTheStep) {
  // A crate flying at 5 m/s into a fixed wall, reporting from 5 m/s on.
  KitBody& wall = Box(Vector(0, 0, 0), 0, KitMotion::Fixed, 1.0f);
  // The crate's lower face starts at 1.6 - 0.5 = 1.1 and the wall's top is at 1, a gap of 0.1. At
  // 5 m/s a step covers about 0.083, so ten steps are ample.
  KitBody& crate = Box(Vector(0, 1.6f, 0), 1.0f);
  Own(wall, 7);
  Own(crate, 3, 8);
  crate.SetLinearVelocity(Vector(0, -5, 0));
  HavokBody havok(&crate);
  havok.SetReporter(1.0f, 5.0f, 100.0f);
  for (int i = 0; i < 10; ++i) {
    impl->StepKit(1.0f / 60);
    const std::vector<std::string> got = Messages();
    if (got.empty()) continue;
    ASSERT_EQ(got.size(), 1u);
    // Own entity, the point, the normal towards the wall, the wall, both bodies.
    EXPECT_EQ(got[0].substr(0, 30), "COLLISION_WITH_OTHER_ENTITY 3 ");
    // The normal's y is -1, since the wall lies below the crate.
    EXPECT_NE(got[0].find(" -1 "), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(" 7 userdata userdata"), std::string::npos) << got[0];
    havok.RemoveReporter();
    return;
  }
  FAIL() << "no collision reported";
}

TEST_F(WorldEventsTest, TheReporterKeepsItsIntervalSpeedAndNormalBounds) {
  KitBody& own = Box(Vector(0, 0, 0), 1.0f);
  KitBody& other = Box(Vector(5, 0, 0), 1.0f);
  KitBody& floor = Box(Vector(0, -5, 0), 0, KitMotion::Fixed);
  Own(own, 1, 8);
  Own(other, 2);
  Own(floor, 4);
  // The settings are an interval of 0.5, a minimum speed of 2 and a mass limit of 1000, with the
  // reporter starting at time 100.
  CollisionReporter reporter(own, 0.5f, 2.0f, 1000.0f, 100.0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vector ownV, otherV;
    int points;
    Vector normal;
    double now;
    bool reported;
  } cases[] = {
      {"first contact reports at once", {2, 0, 0}, {0, 0, 0}, 1, {0, 1, 0}, 100.0, true},
      {"within the interval", {3, 0, 0}, {0, 0, 0}, 1, {0, 1, 0}, 100.4, false},
      {"speed exactly the minimum", {3, 0, 0}, {1, 0, 0}, 1, {0, 1, 0}, 100.5, true},
      {"slower than the minimum", {1.9f, 0, 0}, {0, 0, 0}, 1, {0, 1, 0}, 200.0, false},
      {"normal x exactly -1", {3, 0, 0}, {0, 0, 0}, 1, {-1, 0, 0}, 201.0, true},
      {"normal x beyond 1", {3, 0, 0}, {0, 0, 0}, 1, {1.0001f, 0, 0}, 202.0, false},
      {"normal not a number", {3, 0, 0}, {0, 0, 0}, 1, {nan, 0, 0}, 203.0, false},
      {"211 points", {3, 0, 0}, {0, 0, 0}, 211, {0, 1, 0}, 204.0, false},
      {"210 points", {3, 0, 0}, {0, 0, 0}, 210, {0, 1, 0}, 205.0, true},
  };
  // The cases share one reporter, so their order matters. After the report at 100.0 the contact at
  // 100.4 is too early, while 100.5 is exactly one interval later and counts. There the speeds 3
  // and 1 differ by 2, the minimum, which still passes. Later cases lie a second or more apart, so
  // the interval does not decide them.
  for (const Case& c : cases) {
    reporter.OnContact(Contact(own, other, c.ownV, c.otherV, c.points, c.normal), c.now, impl);
    EXPECT_EQ(Messages().size(), c.reported ? 1u : 0u) << c.what;
    // More than 210 points makes the reporter reject contacts. The next case, with 210, ends that,
    // as the check after the loop shows.
    if (c.points == 211) {
      EXPECT_TRUE(reporter.RejectsContacts());
    }
  }
  EXPECT_FALSE(reporter.RejectsContacts());

  // Against a fixed body only the own speed counts; own is b here, so the
  // kit's normal (from b towards a) already points at the floor.
  reporter.OnContact(Contact(floor, own, {5, 0, 0}, {2, 0, 0}), 300.0, impl);
  const std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 1u);
  // In order: own entity 1, the point 1 2 3, the normal 0 1 0 unturned, the floor's entity 4 and
  // the two bodies.
  EXPECT_EQ(got[0], "COLLISION_WITH_OTHER_ENTITY 1 1 2 3 0 1 0 4 userdata userdata");

  // A contact that the reporting flag refuses uses the interval up all the same.
  objects.flags[ObjectToken(1)] = 1;
  reporter.OnContact(Contact(own, other), 400.0, impl);
  objects.flags[ObjectToken(1)] = 8;
  // Only 0.3 after the refused contact, so still within the interval of 0.5. The contact at 400.5
  // is reported, which shows that the interval ran from 400.0 and was not restarted here.
  reporter.OnContact(Contact(own, other), 400.3, impl);
  EXPECT_TRUE(Messages().empty());
  reporter.OnContact(Contact(own, other), 400.5, impl);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(WorldEventsTest, GlassBreaksUnderAHeavierBodyOnceAndAFixedPaneLeavesTheWorld) {
  KitBody& pane = Box(Vector(0, 0, 0), 0, KitMotion::Fixed);
  SetBodyProperty(pane, BodyPropertyKey::Glass, 77);
  Own(pane, 1);
  KitBody& exact = Box(Vector(3, 0, 0), 20.0f);
  KitBody& heavy = Box(Vector(6, 0, 0), 21.0f);
  Own(exact, 2);
  Own(heavy, 3);
  // Interval and minimum speed are 0, which leaves the mass limit of 20 to decide.
  CollisionReporter reporter(pane, 0, 0, 20.0f, 100.0);
  ASSERT_TRUE(reporter.HasGlass());
  reporter.OnContact(Contact(pane, exact), 100, impl);  // exactly the limit: no break
  EXPECT_TRUE(listener.calls.empty());
  reporter.OnContact(Contact(pane, heavy), 101, impl);
  ASSERT_EQ(listener.calls.size(), 1u);
  // Glass 77, the point's x of 1, and a strength of 3, which equals the speed of the contact.
  EXPECT_EQ(listener.calls[0], "glass 77 1 3");
  EXPECT_EQ(pane.GetWorld(), nullptr);
  // The pane's entity has no physics object, so the contacts send no collision message.
  EXPECT_TRUE(Messages().empty());
  float interval, speed, mass;
  reporter.GetSettings(interval, speed, mass);
  // Breaking raises the mass limit from 20 to 10000, so a later contact with a body like this one
  // does not break the pane again.
  EXPECT_EQ(mass, 10000.0f);
}

// An event holds references to its bodies, so a removed body still exists when its event comes up.
// The dispatcher has to notice that it is no longer in the world.
TEST_F(WorldEventsTest, EventsOfBodiesRemovedDuringTheDispatchAreDropped) {
  KitBody& pane = Box(Vector(0, 0, 0), 0, KitMotion::Fixed);
  SetBodyProperty(pane, BodyPropertyKey::Glass, 5);
  KitBody& heavy = Box(Vector(3, 0, 0), 50.0f);
  KitBody& flown = Box(Vector(9, 0, 0), 1.0f);
  Own(flown, 9);
  HavokBody havok(&pane);
  havok.SetReporter(0, 0, 10);
  // Breaking the pane removes the flying body, as a script could.
  listener.onGlass = [&] { impl->GetKitWorld().RemoveBody(flown); };
  std::vector<KitEvent> events;
  events.push_back(Contact(pane, heavy));
  events.push_back({KitEventType::LeftWorld, KitRef<KitBody>(&flown), nullptr});
  // The pane's contact comes first and its callback removes the flying body. The second event then
  // finds that body gone: no death zone message is sent and the body is not listed.
  DispatchWorldEvents(*impl, events, 100);
  EXPECT_EQ(listener.calls.size(), 1u);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(impl->OutOfWorldBodies().empty());
  havok.RemoveReporter();
}

TEST_F(WorldEventsTest, TheBorderRetiresABodyOnceAndReportsItsEntity) {
  KitBody& lost = Box(Vector(0, 0, 0), 1.0f);
  KitBody& anonymous = Box(Vector(5, 0, 0), 1.0f);
  Entity* e = Own(lost, 12);
  e->deathZoneTest = true;
  // Both places, 2000 below and 2000 along z, lie beyond the world's border, so a single step
  // raises an event for each body.
  lost.SetPosition(Vector(0, -2000, 0));
  anonymous.SetPosition(Vector(0, 0, 2000));
  impl->StepKit(1.0f / 60);
  const std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 19), "IN_DEATH_ZONE 12 0 ");
  EXPECT_NE(got[0].find(" 0 havok2"), std::string::npos) << got[0];
  EXPECT_FALSE(e->deathZoneTest);
  EXPECT_EQ(impl->OutOfWorldBodies().size(), 2u) << "the anonymous body too, silently";
  // Reported again before the world retires it: listed once.
  std::vector<KitEvent> again;
  again.push_back({KitEventType::LeftWorld, KitRef<KitBody>(&lost), nullptr});
  DispatchWorldEvents(*impl, again, 100);
  EXPECT_EQ(impl->OutOfWorldBodies().size(), 2u);
  // The message does go out a second time, although deathZoneTest is already cleared; it is the
  // list that keeps a body from appearing twice.
  EXPECT_EQ(Messages().size(), 1u);
}

// Three cases in one batch: a watched body without a time to die gets one between 10 and 19, a
// watched body that already has 3.5 keeps it, and an unwatched body stays at the default of -1.
TEST_F(WorldEventsTest, AnAutoDeleteBodyThatWakesSchedulesItsEntityOnce) {
  KitBody& debris = Box(Vector(0, 0, 0), 1.0f);
  KitBody& kept = Box(Vector(3, 0, 0), 1.0f);
  KitBody& plain = Box(Vector(6, 0, 0), 1.0f);
  Entity* a = Own(debris, 1);
  Entity* b = Own(kept, 2);
  Entity* c = Own(plain, 3);
  b->timeToDie = 3.5f;
  WatchAutoDelete(debris);
  WatchAutoDelete(kept);
  // Watching also switches on the body's activation reports; without them the kit would not tell
  // when it wakes.
  EXPECT_TRUE(debris.GetReportActivation());
  std::vector<KitEvent> events;
  for (KitBody* body : {&debris, &kept, &plain})
    events.push_back({KitEventType::Activated, KitRef<KitBody>(body), nullptr});
  DispatchWorldEvents(*impl, events, 100);
  EXPECT_GE(a->timeToDie, 10.0f);
  EXPECT_LE(a->timeToDie, 19.0f);
  EXPECT_EQ(b->timeToDie, 3.5f);
  EXPECT_EQ(c->timeToDie, -1.0f);
}

TEST_F(WorldEventsTest, ABrokenConstraintOfAModelWithoutRagdollSendsMinusOnes) {
  KitBody& a = Box(Vector(0, 0, 0), 1.0f);
  KitBody& b = Box(Vector(2, 0, 0), 1.0f);
  KitConstraintDesc desc;
  desc.bodyA = &a;
  desc.bodyB = &b;
  desc.params = KitBallAndSocketParams{};
  KitRef<KitConstraint> joint = impl->Kit().CreateConstraint(desc);
  ASSERT_TRUE(joint);
  // The constraint carries its entity as an address in userData, and the message takes id 40 from
  // there.
  joint->userData = reinterpret_cast<uintptr_t>(Own(a, 40));
  KitEvent broken{KitEventType::ConstraintBroken, KitRef<KitBody>(&a), KitRef<KitBody>(&b)};
  broken.constraint = joint;
  DispatchWorldEvents(*impl, {broken}, 100);
  const std::vector<std::string> got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "BREAKABLE_BROKEN 40 -1 -1");
}

TEST_F(WorldEventsTest, RegionsReportMovableBodiesEnteringAndLeaving) {
  // The region covers -2 to 2 on each axis. Its volume is not added to the kit world, so it
  // collides with nothing.
  KitBody& volume = Box(Vector(0, 0, 0), 0, KitMotion::Fixed, 2.0f, false);
  Entity* region = Own(volume, 50);
  impl->AddRegion(region, volume);
  KitBody& wall = Box(Vector(0, 0, 0), 0, KitMotion::Fixed, 0.5f);  // inside, but fixed
  KitBody& crate = Box(Vector(10, 0, 0), 1.0f);
  KitBody& anonymous = Box(Vector(-10, 0, 0), 1.0f);
  Own(wall, 51);
  Own(crate, 52);
  // The first step finds the fixed wall inside and both movable bodies outside, so nothing is
  // reported.
  impl->StepKit(1.0f / 60);
  EXPECT_TRUE(listener.calls.empty());
  crate.SetPosition(Vector(1, 0, 0));
  anonymous.SetPosition(Vector(-1, 0, 0));
  impl->StepKit(1.0f / 60);
  impl->StepKit(1.0f / 60);  // still inside: nothing new
  crate.SetPosition(Vector(10, 0, 0));
  impl->StepKit(1.0f / 60);
  // A body that leaves the kit world while inside is forgotten silently.
  impl->GetKitWorld().RemoveBody(anonymous);
  impl->StepKit(1.0f / 60);
  // The body without an entity enters as 0. It has no matching leave line, because it was taken
  // out of the kit world while inside, yet the region must not keep it in its list.
  const std::vector<std::string> expected = {"enter 50 52", "enter 50 0", "leave 50 52"};
  EXPECT_EQ(listener.calls, expected);
  EXPECT_TRUE(impl->FindRegion(region)->Inside().empty());
  impl->RemoveRegion(region);
  EXPECT_EQ(impl->FindRegion(region), nullptr);
}

// --- Hard deactivation ------------------------------------------------------------

TEST_F(WorldEventsTest, APositionSampleWithinTheThresholdPutsALoneBodyToSleep) {
  // The period is 1 second and the threshold 0.01.
  HardDeactivator deactivator(1.0f, 0.01f);
  KitBody& still = Box(Vector(0, 0, 0), 1.0f);
  KitBody& drifting = Box(Vector(5, 0, 0), 1.0f);
  drifting.SetLinearVelocity(Vector(0.5f, 0, 0));
  deactivator.AddBody(still);
  deactivator.AddBody(drifting);
  impl->StepKit(1.0f / 60);
  // The step alone moves the body 0.5 / 60, about 0.008, which is still within the threshold. The
  // push of 0.2 takes it clearly beyond.
  drifting.SetPosition(drifting.GetPosition() + Vector(0.2f, 0, 0));
  deactivator.Update(0.5f);
  EXPECT_TRUE(still.IsActive());
  // The updates add up to 1.1 seconds, which passes the period of 1 and triggers the sample.
  deactivator.Update(0.6f);  // the first sample: within the threshold since registration
  EXPECT_FALSE(still.IsActive());
  EXPECT_TRUE(drifting.IsActive());
  // The sample also moves the mark of a body that stays awake, so the next period measures from
  // here and not from the registration.
  EXPECT_EQ(deactivator.LastPosition(1).x, drifting.GetCentreOfMassInWorld().x);
}

// A body registered during a period (a piece of an item broken a step
// before the sample) has had no time to move: the sample only notes where
// it is, and it is judged at the end of the next whole period. Bodies
// registered at a period's start are judged at its end.
TEST_F(WorldEventsTest, ABodyRegisteredDuringAPeriodIsJudgedAfterTheNextWholeOne) {
  HardDeactivator deactivator(1.0f, 0.01f);
  KitBody& early = Box(Vector(0, 0, 0), 1.0f);
  deactivator.AddBody(early);
  deactivator.Update(0.95f);
  KitBody& late = Box(Vector(5, 0, 0), 1.0f);
  deactivator.AddBody(late);
  impl->StepKit(1.0f / 60);
  deactivator.Update(0.05f);  // the sample: late was watched for 0.05 s
  EXPECT_FALSE(early.IsActive());
  EXPECT_TRUE(late.IsActive());
  deactivator.Update(1.0f);
  EXPECT_FALSE(late.IsActive());

  // The body's place moves with it: one taking the place of a removed
  // one keeps its own mark.
  HardDeactivator second(1.0f, 0.01f);
  KitBody& first = Box(Vector(10, 0, 0), 1.0f);
  second.AddBody(first);
  second.Update(0.5f);
  KitBody& moved = Box(Vector(15, 0, 0), 1.0f);
  second.AddBody(moved);
  // The body moved slides from the second place into the first. Its mark as a latecomer has to
  // come along, or the sample at 1.0 would put it to sleep after half a period.
  second.RemoveBody(first);
  impl->StepKit(1.0f / 60);
  second.Update(0.5f);
  EXPECT_TRUE(moved.IsActive());
  second.Update(1.0f);
  EXPECT_FALSE(moved.IsActive());
}

TEST_F(WorldEventsTest, AnIslandWithAnUnregisteredMovingMemberStaysAwake) {
  HardDeactivator deactivator(1.0f, 0.01f);
  // Two boxes touching each other form one island.
  KitBody& lower = Box(Vector(0, 0, 0), 1.0f);
  // The boxes have half sides of 0.5 and centres 0.99 apart, so they overlap by 0.01 and the kit
  // step joins them.
  KitBody& upper = Box(Vector(0, 0.99f, 0), 1.0f);
  deactivator.AddBody(lower);
  impl->StepKit(1.0f / 60);
  std::vector<KitBody*> island;
  impl->GetKitWorld().GetIsland(lower, island);
  ASSERT_EQ(island.size(), 2u);
  // The lower box is still, but its island holds a body the deactivator does not know, so neither
  // may sleep. Once the upper one is registered, the next full period puts both to sleep.
  deactivator.Update(1.0f);
  EXPECT_TRUE(lower.IsActive());
  EXPECT_TRUE(upper.IsActive());
  deactivator.AddBody(upper);
  deactivator.Update(1.0f);
  EXPECT_FALSE(lower.IsActive());
  EXPECT_FALSE(upper.IsActive());
}

TEST_F(WorldEventsTest, OneSampleJudgesEachIslandByItsOwnMembers) {
  HardDeactivator deactivator(1.0f, 0.01f);
  // Three islands sampled together, their bodies registered interleaved: a
  // still pair, a pair with one drifting member, a lone still body; and an
  // unregistered body touching nothing.
  KitBody& pairLow = Box(Vector(0, 0, 0), 1.0f);
  KitBody& pairHigh = Box(Vector(0, 0.99f, 0), 1.0f);
  KitBody& mixedStill = Box(Vector(5, 0, 0), 1.0f);
  KitBody& mixedDrift = Box(Vector(5, 0.99f, 0), 1.0f);
  KitBody& lone = Box(Vector(10, 0, 0), 1.0f);
  KitBody& stranger = Box(Vector(15, 0, 0), 1.0f);
  // The order sets what is expected below: pairHigh, mixedDrift and lone each open an island,
  // while mixedStill and pairLow fall into islands already found.
  for (KitBody* body : {&pairHigh, &mixedDrift, &lone, &mixedStill, &pairLow})
    deactivator.AddBody(*body);
  impl->StepKit(1.0f / 60);

  // The islands of several bodies at once: each once, in the order of the
  // first body asked about in it, each as the island of one body gives it.
  std::vector<std::vector<KitBody*>> islands;
  impl->GetKitWorld().GetIslands({&pairHigh, &mixedDrift, &lone, &mixedStill, &pairLow}, islands);
  ASSERT_EQ(islands.size(), 3u);
  KitBody* firsts[] = {&pairHigh, &mixedDrift, &lone};
  for (size_t i = 0; i < 3; ++i) {
    std::vector<KitBody*> one;
    impl->GetKitWorld().GetIsland(*firsts[i], one);
    EXPECT_EQ(islands[i], one) << i;
  }
  EXPECT_EQ(islands[0].size(), 2u);
  EXPECT_EQ(islands[2], std::vector<KitBody*>{&lone});

  // One member beyond the threshold keeps its whole island awake, so mixedStill stays active
  // although it has not moved. The other islands are not affected.
  mixedDrift.SetPosition(mixedDrift.GetPosition() + Vector(0.2f, 0, 0));
  deactivator.Update(1.0f);
  EXPECT_FALSE(pairLow.IsActive());
  EXPECT_FALSE(pairHigh.IsActive());
  EXPECT_TRUE(mixedStill.IsActive());
  EXPECT_TRUE(mixedDrift.IsActive());
  EXPECT_FALSE(lone.IsActive());
  EXPECT_TRUE(stranger.IsActive());
}

TEST_F(WorldEventsTest, VelocitySamplesCountStillnessAndWeighByMass) {
  HardDeactivator deactivator(1000.0f, 0.0f);  // no position test
  KitBody& body = Box(Vector(0, 0, 0), 1.0f);
  deactivator.AddBody(body);
  impl->StepKit(1.0f / 60);
  // The velocity is set after the step, and no further step follows, so each sample sees exactly
  // this value.
  body.SetLinearVelocity(Vector(0.05f, 0, 0));  // exactly the bound: not still
  deactivator.Update(0.3f);
  EXPECT_EQ(deactivator.StillCount(0), 0);
  body.SetLinearVelocity(Vector(0.04f, 0, 0));
  for (int expected : {1, 2, 3}) {
    deactivator.Update(0.3f);
    EXPECT_EQ(deactivator.StillCount(0), expected);
  }
  // Fourth still sample: a candidate. 30 x 0.0016 / 1 = 0.048 is above
  // 10 x 0.0025, so a body of mass 1 stays awake; one of mass 2 (0.024) sleeps.
  deactivator.Update(0.3f);
  // The refused candidate keeps its count of 3 and does not start again from 0.
  EXPECT_EQ(deactivator.StillCount(0), 3);
  EXPECT_TRUE(body.IsActive());

  KitBody& heavy = Box(Vector(5, 0, 0), 2.0f);
  HardDeactivator second(1000.0f, 0.0f);
  second.AddBody(heavy);
  impl->StepKit(1.0f / 60);
  heavy.SetLinearVelocity(Vector(0.04f, 0, 0));
  // Three still samples are not enough whatever the mass; the fourth is the one that weighs the
  // body.
  for (int i = 0; i < 3; ++i) second.Update(0.3f);
  EXPECT_TRUE(heavy.IsActive());
  second.Update(0.3f);
  EXPECT_FALSE(heavy.IsActive());
}

// Removal fills the gap with the last body, so the order changes and everything kept per place
// must move along: the body, its still count and its last position.
TEST_F(WorldEventsTest, RemovingABodyMovesTheLastOneIntoItsPlace) {
  HardDeactivator deactivator(1000.0f, 0.01f);
  KitBody& a = Box(Vector(1, 0, 0), 1.0f);
  KitBody& b = Box(Vector(2, 0, 0), 1.0f);
  KitBody& c = Box(Vector(3, 0, 0), 1.0f);
  for (KitBody* body : {&a, &b, &c}) deactivator.AddBody(*body);
  impl->StepKit(1.0f / 60);
  // Gives b a count of 0 and c a count of 1, so the values show whose data ends up in place 1.
  b.SetLinearVelocity(Vector(1, 0, 0));
  deactivator.Update(0.3f);
  ASSERT_EQ(deactivator.StillCount(1), 0);
  ASSERT_EQ(deactivator.StillCount(2), 1);
  deactivator.RemoveBody(b);
  ASSERT_EQ(deactivator.BodyCount(), 2);
  EXPECT_EQ(deactivator.BodyAt(1), &c);
  EXPECT_EQ(deactivator.StillCount(1), 1);
  // The period of 1000 is never reached, so this is still c's position from its registration.
  EXPECT_FLOAT_EQ(deactivator.LastPosition(1).x, 3.0f);
  deactivator.RemoveBody(b);  // absent: nothing
  EXPECT_EQ(deactivator.BodyCount(), 2);
}

}  // namespace
