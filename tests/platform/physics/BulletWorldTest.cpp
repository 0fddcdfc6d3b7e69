#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/physics/BulletInternal.h"
#include "platform/physics/KitGroupFilter.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

// An action that runs a function on every step.
class FunctionAction final : public KitAction {
 public:
  FunctionAction(KitBody* body, std::function<void(KitWorld&, float)> apply)
      : KitAction(body), apply_(std::move(apply)) {}
  void Apply(KitWorld& world, float dt) override { apply_(world, dt); }

 private:
  std::function<void(KitWorld&, float)> apply_;
};

KitRef<KitAction> MakeAction(KitBody* body, std::function<void(KitWorld&, float)> apply) {
  return KitRef<KitAction>::Adopt(new FunctionAction(body, std::move(apply)));
}

int CountContacts(const std::vector<KitEvent>& events) {
  return int(std::count_if(events.begin(), events.end(),
                           [](const KitEvent& e) { return e.type == KitEventType::Contact; }));
}

TEST(KitWorld, StepsOnceForEachPositiveFiniteLength) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*body));
  for (float bad : {0.0f, -0.1f, std::nanf(""), INFINITY}) EXPECT_FALSE(world->Step(bad)) << bad;
  EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 0);
  // One call, one step: no sub-stepping however long the step is.
  ASSERT_TRUE(world->Step(0.5f));
  EXPECT_NEAR(body->GetLinearVelocity().y, -5.0f, 1e-5f);
  EXPECT_NEAR(body->GetPosition().y, -2.5f, 1e-5f);
}

TEST(KitWorld, ActionForcesActInTheSameStep) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  ASSERT_TRUE(world->AddBody(*body));
  std::vector<std::string> order;
  KitRef<KitAction> push = MakeAction(body.Get(), [&](KitWorld&, float) {
    order.push_back("push");
    body->ApplyForce(Vector(6, 0, 0));
  });
  KitRef<KitAction> second =
      MakeAction(body.Get(), [&](KitWorld&, float) { order.push_back("second"); });
  ASSERT_TRUE(world->AddAction(*push));
  ASSERT_TRUE(world->AddAction(*second));
  EXPECT_FALSE(world->AddAction(*push));
  ASSERT_TRUE(world->Step(0.5f));
  // Force 6 on mass 1 for 0.5 s, in the step the action ran in.
  EXPECT_NEAR(body->GetLinearVelocity().x, 3.0f, 1e-5f);
  EXPECT_EQ(order, (std::vector<std::string>{"push", "second"}));
}

TEST(KitWorld, NothingJoinsOrLeavesWhileItSteps) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> other = MakeBox(Vector(5, 0, 0));
  ASSERT_TRUE(world->AddBody(*body));
  bool tried = false;
  KitRef<KitAction> meddler = MakeAction(body.Get(), [&](KitWorld& w, float) {
    tried = true;
    EXPECT_TRUE(w.IsStepping());
    EXPECT_FALSE(w.AddBody(*other));
    EXPECT_FALSE(w.RemoveBody(*body));
    EXPECT_FALSE(w.Step(0.1f));
    EXPECT_FALSE(body->SetMotion(KitMotion::Fixed));
    EXPECT_FALSE(w.AddPhantom(body->GetShape(), body->GetTransform()));
  });
  ASSERT_TRUE(world->AddAction(*meddler));
  world->Step(0.1f);
  EXPECT_TRUE(tried);
  EXPECT_FALSE(world->IsStepping());
  EXPECT_EQ(world->GetBodyCount(), 1);
}

TEST(KitWorld, RemovingABodyTakesItsActionsAlong) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(3, 0, 0));
  ASSERT_TRUE(world->AddBody(*a));
  ASSERT_TRUE(world->AddBody(*b));
  int onA = 0, onB = 0;
  KitRef<KitAction> actionA = MakeAction(a.Get(), [&](KitWorld&, float) { ++onA; });
  KitRef<KitAction> actionB = MakeAction(b.Get(), [&](KitWorld&, float) { ++onB; });
  ASSERT_TRUE(world->AddAction(*actionA));
  ASSERT_TRUE(world->AddAction(*actionB));
  ASSERT_TRUE(world->RemoveBody(*a));
  EXPECT_EQ(actionA->GetWorld(), nullptr);
  EXPECT_EQ(actionB->GetWorld(), world.Get());
  world->Step(0.1f);
  EXPECT_EQ(onA, 0);
  EXPECT_EQ(onB, 1);
  // An action on a body outside the world cannot join it.
  EXPECT_FALSE(world->AddAction(*actionA));
}

// Bodies leave the world in any order (the first, the last, one in the
// middle, a fixed one, one that comes back): those that stay go on moving
// and those that left do not.
TEST(KitWorld, BodiesLeavingInAnyOrderLeaveTheOthersMoving) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, -10, 0));
  std::vector<KitRef<KitBody>> bodies;
  for (int i = 0; i < 12; ++i) {
    const KitMotion motion = i == 5 ? KitMotion::Fixed : KitMotion::Dynamic;
    bodies.push_back(MakeBox(Vector(float(i) * 3, 0, 0), Vector(0.5f, 0.5f, 0.5f), motion));
    ASSERT_TRUE(world->AddBody(*bodies.back()));
  }
  const std::vector<int> leaving = {0, 11, 6, 5, 1, 10, 3};
  for (const int i : leaving) ASSERT_TRUE(world->RemoveBody(*bodies[size_t(i)]));
  // One back, after the others left.
  ASSERT_TRUE(world->AddBody(*bodies[6]));
  ASSERT_TRUE(world->RemoveBody(*bodies[2]));
  ASSERT_TRUE(world->AddBody(*bodies[2]));
  EXPECT_EQ(world->GetBodyCount(), 12 - int(leaving.size()) + 1);
  ASSERT_TRUE(world->Step(0.1f));
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const bool out = i != 6 && std::find(leaving.begin(), leaving.end(), i) != leaving.end();
    EXPECT_EQ(bodies[size_t(i)]->GetWorld() == nullptr, out);
    EXPECT_EQ(bodies[size_t(i)]->GetLinearVelocity().y < -0.5f, !out && i != 5);
  }
  for (KitRef<KitBody>& body : bodies) {
    if (!body->GetWorld()) continue;
    ASSERT_TRUE(world->RemoveBody(*body));
  }
  EXPECT_EQ(world->GetBodyCount(), 0);
  ASSERT_TRUE(world->Step(0.1f));
}

TEST(KitWorld, AWorldHoldsWhatIsInIt) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  KitBody* raw = body.Get();
  ASSERT_TRUE(world->AddBody(*body));
  EXPECT_EQ(raw->GetReferenceCount(), 2);
  EXPECT_FALSE(world->AddBody(*body));  // already in a world
  KitRef<KitWorld> other = MakeWorld();
  EXPECT_FALSE(other->AddBody(*body));
  EXPECT_FALSE(other->RemoveBody(*body));
  body = nullptr;
  EXPECT_EQ(raw->GetReferenceCount(), 1);
  EXPECT_EQ(raw->GetWorld(), world.Get());
  world = nullptr;  // releases the body with it (ASan would see a leak)
}

// Boxes dropped in a heap on a floor and stepped two seconds; where each
// ends. The world goes at the end, its bodies touching.
std::vector<Vector> DropBoxes(KitRef<KitWorld> world) {
  KitRef<KitBody> floor = AddFloor(*world, 8);
  std::vector<KitRef<KitBody>> boxes;
  for (int i = 0; i < 12; ++i) {
    boxes.push_back(MakeBox(Vector(float(i % 3) * 0.6f - 0.6f, 1.0f + float(i) * 0.7f,
                                   float(i % 2) * 0.3f)));
    world->AddBody(*boxes.back());
  }
  for (int step = 0; step < 120; ++step) world->Step(1.0f / 60);
  std::vector<Vector> ends;
  for (const KitRef<KitBody>& box : boxes) ends.push_back(box->GetTransform().translation);
  return ends;
}

TEST(KitWorld, AWorldMadeAfterOthersWentStepsAsTheFirstDid) {
  // Worlds alive together each start from nothing; a world made after
  // others went takes over what they left.
  KitRef<KitWorld> first = MakeWorld();
  KitRef<KitWorld> second = MakeWorld();
  const std::vector<Vector> ends = DropBoxes(first);
  EXPECT_EQ(DropBoxes(second), ends);
  first = nullptr;
  second = nullptr;
  for (int again = 0; again < 2; ++again) EXPECT_EQ(DropBoxes(MakeWorld()), ends) << again;
  // The boxes lie on the floor or on each other: their contacts were in
  // use when each world went.
  for (const Vector& end : ends) EXPECT_GT(end.y, 0.45f);
}

// Two overlapping boxes at rest (no gravity), reporting their contacts.
struct OverlappingBoxes {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(0.9f, 0, 0));
  std::vector<KitEvent> events;

  OverlappingBoxes(KitCollisionFilter* filter, uint32_t wordA, uint32_t wordB) {
    world->SetCollisionFilter(filter);
    a->SetFilterWord(wordA);
    b->SetFilterWord(wordB);
    a->SetReportContacts(true);
    world->AddBody(*a);
    world->AddBody(*b);
  }
  // Contact events of one more step.
  int StepContacts() {
    world->Step(1.0f / 60);
    world->DrainEvents(events);
    return CountContacts(events);
  }
};

TEST(KitWorldFilter, ChangingAWordInTheWorldStopsOrStartsTouching) {
  KitRef<KitGroupFilter> filter = KitRef<KitGroupFilter>::Adopt(new KitGroupFilter);
  filter->DisablePair(1, 2);
  OverlappingBoxes s(filter.Get(), 1, 2);
  EXPECT_EQ(s.StepContacts(), 0);
  EXPECT_FLOAT_EQ(s.a->GetPosition().x, 0);

  s.a->SetFilterWord(3);
  s.world->RefilterBody(*s.a);
  EXPECT_EQ(s.StepContacts(), 1);
  ASSERT_EQ(s.events.size(), 1u);
  const KitEvent& contact = s.events[0];
  EXPECT_EQ(contact.a.Get(), s.a.Get());  // the lower id first
  EXPECT_EQ(contact.b.Get(), s.b.Get());
  EXPECT_GT(contact.pointCount, 0);
  EXPECT_LT(contact.distance, 0);
  EXPECT_NEAR(contact.normal.x, -1, 1e-3f);  // from b towards a

  s.a->SetFilterWord(1);
  s.world->RefilterBody(*s.a);
  EXPECT_EQ(s.StepContacts(), 0);
  const float apart = s.b->GetPosition().x - s.a->GetPosition().x;
  EXPECT_EQ(s.StepContacts(), 0);
  EXPECT_FLOAT_EQ(s.b->GetPosition().x - s.a->GetPosition().x, apart);  // no more push
}

TEST(KitWorldFilter, ABodyOutsideTheWorldIsFilteredWhenItEnters) {
  KitRef<KitGroupFilter> filter = KitRef<KitGroupFilter>::Adopt(new KitGroupFilter);
  filter->DisablePair(4, 5);
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  world->SetCollisionFilter(filter.Get());
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Dynamic, 4);
  KitRef<KitBody> b = MakeBox(Vector(0.9f, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Dynamic, 1);
  a->SetReportContacts(true);
  world->AddBody(*a);
  b->SetFilterWord(5);  // only written: b is in no world yet
  world->AddBody(*b);
  std::vector<KitEvent> events;
  world->Step(1.0f / 60);
  world->DrainEvents(events);
  EXPECT_EQ(CountContacts(events), 0);
}

TEST(KitWorldFilter, BodiesOfOneSystemGroupNeverCollide) {
  KitRef<KitGroupFilter> filter = KitRef<KitGroupFilter>::Adopt(new KitGroupFilter);
  struct Case {
    uint32_t a, b;
    int contacts;
  } cases[] = {
      {(9u << 16) | 1, (9u << 16) | 1, 0},
      {(9u << 16) | 1, (9u << 16) | 0, 0},
      {(9u << 16) | 1, (10u << 16) | 1, 1},
      {(9u << 16) | 1, 1, 1},
  };
  for (const Case& c : cases) {
    OverlappingBoxes s(filter.Get(), c.a, c.b);
    EXPECT_EQ(s.StepContacts(), c.contacts) << std::hex << c.a << " " << c.b;
  }
}

TEST(KitWorldFilter, InstallingAFilterRefiltersTheBodiesInTheWorld) {
  OverlappingBoxes s(nullptr, 1, 2);
  EXPECT_EQ(s.StepContacts(), 1);
  KitRef<KitGroupFilter> filter = KitRef<KitGroupFilter>::Adopt(new KitGroupFilter);
  filter->DisablePair(1, 2);
  s.world->SetCollisionFilter(filter.Get());
  EXPECT_EQ(s.world->GetCollisionFilter(), filter.Get());
  EXPECT_EQ(filter->GetReferenceCount(), 2);
  EXPECT_EQ(s.StepContacts(), 0);
}

TEST(KitWorld, BoundsQueriesAnswerByIdWhateverTheOrderOfAdding) {
  std::vector<KitRef<KitBody>> bodies;
  for (int i = 0; i < 12; ++i) bodies.push_back(MakeBox(Vector(float(i % 4), 0, float(i / 4))));
  const KitAabb everything{Vector(-10, -10, -10), Vector(10, 10, 10)};
  std::vector<uint64_t> expected;
  for (const KitRef<KitBody>& b : bodies) expected.push_back(b->GetId());

  for (int stride : {1, 5, 7, 11}) {  // each visits all twelve in another order
    KitRef<KitWorld> world = MakeWorld();
    for (int i = 0; i < 12; ++i) world->AddBody(*bodies[(i * stride + 3) % 12]);
    std::vector<KitBody*> found;
    world->QueryAabb(everything, found);
    std::vector<uint64_t> ids;
    for (KitBody* b : found) ids.push_back(b->GetId());
    EXPECT_EQ(ids, expected) << stride;
    world->GetBodies(found);
    ids.clear();
    for (KitBody* b : found) ids.push_back(b->GetId());
    EXPECT_EQ(ids, expected) << stride;
    for (const KitRef<KitBody>& b : bodies) world->RemoveBody(*b);
  }
}

TEST(KitWorld, BoundsQueriesFindOnlyOverlappingBodies) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> near = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> far = MakeBox(Vector(2, 0, 0));
  world->AddBody(*near);
  world->AddBody(*far);
  std::vector<KitBody*> found;
  world->QueryAabb({Vector(0.4f, -1, -1), Vector(1.45f, 1, 1)}, found);
  EXPECT_EQ(found, std::vector<KitBody*>{near.Get()});
  world->QueryAabb({Vector(5, 5, 5), Vector(6, 6, 6)}, found);
  EXPECT_TRUE(found.empty());
}

// A level's worth of fixed boxes in a row (the order in which Bullet's own
// insertion makes a chain of its tree), a few movable boxes touching some
// of them, and what such a world answers: the body (by its place in the
// scene) and the fraction of rays' nearest hits, the bodies in boxes, and
// the pairs in contact after a step.
struct RowScene {
  static constexpr int kFixed = 300;
  std::vector<KitRef<KitBody>> fixed, movable;
  // No gravity: the movable boxes stay where they are put.
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  RowScene() {
    for (int i = 0; i < kFixed; ++i)
      fixed.push_back(MakeBox(Vector(float(i) * 1.1f, float(i % 3) * 0.2f, float(i % 5) * 0.3f),
                              Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed));
    // Each sinks 2 cm into the top of the fixed box under it.
    for (int i = 0; i < 6; ++i) {
      const int under = i * 47;
      movable.push_back(MakeBox(Vector(float(under) * 1.1f + 0.2f, float(under % 3) * 0.2f + 0.78f,
                                       float(under % 5) * 0.3f),
                                Vector(0.3f, 0.3f, 0.3f)));
      movable.back()->SetReportContacts(true);
    }
  }
  int IndexOf(const KitBody* body) const {
    for (size_t i = 0; i < fixed.size(); ++i)
      if (fixed[i].Get() == body) return int(i);
    for (size_t i = 0; i < movable.size(); ++i)
      if (movable[i].Get() == body) return 1000 + int(i);
    return -1;
  }
  std::vector<std::string> Answers() {
    std::vector<std::string> out;
    for (int i = 0; i < 400; ++i) {
      const Vector from(float(i) * 0.83f - 2, 3, float(i % 7) * 0.2f - 0.3f);
      KitRayCollector nearest;
      world->CastRay(from, from + Vector(0.4f, -6, 0.1f), nearest);
      out.push_back("down " + std::to_string(i) + " " + std::to_string(IndexOf(nearest.hit.body)) +
                    " " + std::to_string(nearest.hit.fraction));
    }
    for (int i = 0; i < 12; ++i) {
      KitRayCollector nearest;
      const Vector from(-5, float(i % 4) * 0.2f, float(i / 4) * 0.3f);
      world->CastRay(from, from + Vector(400, 0.05f, 0), nearest);
      out.push_back("along " + std::to_string(i) + " " + std::to_string(IndexOf(nearest.hit.body)) +
                    " " + std::to_string(nearest.hit.fraction));
    }
    for (int i = 0; i < 40; ++i) {
      std::vector<KitBody*> found;
      world->QueryAabb({Vector(float(i) * 8.3f, -1, -1), Vector(float(i) * 8.3f + 3, 1, 1)}, found);
      std::string line = "box " + std::to_string(i) + ":";
      for (KitBody* b : found) line += " " + std::to_string(IndexOf(b));
      out.push_back(line);
    }
    world->Step(1.0f / 60);
    std::vector<KitEvent> events;
    world->DrainEvents(events);
    for (const KitEvent& e : events)
      if (e.type == KitEventType::Contact)
        out.push_back("contact " + std::to_string(IndexOf(e.a.Get())) + " " +
                      std::to_string(IndexOf(e.b.Get())));
    return out;
  }
};

// Fixed bodies added together (KitWorld::AddBodies, as a level's are) are
// found by rays, box queries and contacts exactly as when added one by
// one, also by movable bodies that were in the world before them; they can
// be moved and taken out afterwards.
TEST(KitWorld, FixedBodiesAddedTogetherAnswerAsWhenAddedOneByOne) {
  RowScene alone, together;
  for (const KitRef<KitBody>& b : alone.fixed) ASSERT_TRUE(alone.world->AddBody(*b));
  for (const KitRef<KitBody>& b : alone.movable) ASSERT_TRUE(alone.world->AddBody(*b));
  // Half the movable bodies before the batch, half in it.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(together.world->AddBody(*together.movable[size_t(i)]));
  std::vector<KitBody*> batch;
  for (const KitRef<KitBody>& b : together.fixed) batch.push_back(b.Get());
  for (int i = 3; i < 6; ++i) batch.push_back(together.movable[size_t(i)].Get());
  EXPECT_EQ(together.world->AddBodies(batch), RowScene::kFixed + 3);
  for (const KitRef<KitBody>& b : together.fixed) EXPECT_EQ(b->GetWorld(), together.world.Get());

  const std::vector<std::string> expected = alone.Answers();
  int contacts = 0, hits = 0;
  for (const std::string& line : expected) {
    contacts += line.rfind("contact", 0) == 0 ? 1 : 0;
    hits += line.rfind("down", 0) == 0 && line.find(" -1 ") == std::string::npos ? 1 : 0;
  }
  EXPECT_GE(contacts, 6) << "each movable box touches a fixed one";
  EXPECT_GT(hits, 150);
  EXPECT_EQ(together.Answers(), expected);

  // Moved and taken out like any fixed body.
  for (RowScene* scene : {&alone, &together}) {
    scene->fixed[10]->SetPosition(Vector(5, 20, 0));
    scene->world->RemoveBody(*scene->fixed[200]);
  }
  EXPECT_EQ(together.Answers(), alone.Answers());
}

// A sleeping body is not looked at again until it moves: the fixed body
// added under it must find it itself. Woken and pulled down, each movable
// box rests on the fixed box added (together or alone) under it while it
// slept.
TEST(KitWorld, ASleepingBodyFindsTheFixedBodiesAddedUnderIt) {
  std::vector<float> rest[2];
  for (int together = 0; together < 2; ++together) {
    RowScene scene;
    for (const KitRef<KitBody>& b : scene.movable) ASSERT_TRUE(scene.world->AddBody(*b));
    scene.world->Step(1.0f / 60);
    for (const KitRef<KitBody>& b : scene.movable) b->Deactivate();
    if (together) {
      std::vector<KitBody*> batch;
      for (const KitRef<KitBody>& b : scene.fixed) batch.push_back(b.Get());
      ASSERT_EQ(scene.world->AddBodies(batch), RowScene::kFixed);
    } else {
      for (const KitRef<KitBody>& b : scene.fixed) ASSERT_TRUE(scene.world->AddBody(*b));
    }
    scene.world->SetGravity(Vector(0, -9.81f, 0));
    for (const KitRef<KitBody>& b : scene.movable) b->Activate();
    for (int step = 0; step < 30; ++step) scene.world->Step(1.0f / 60);
    for (size_t i = 0; i < scene.movable.size(); ++i) {
      const int under = int(i) * 47;
      const float top = float(under % 3) * 0.2f + 0.5f;
      rest[together].push_back(scene.movable[i]->GetPosition().y);
      EXPECT_NEAR(rest[together].back(), top + 0.3f, 0.03f) << i << (together ? " together" : "");
    }
  }
  for (size_t i = 0; i < rest[0].size(); ++i) EXPECT_NEAR(rest[1][i], rest[0][i], 1e-4f) << i;
}

// What AddBodies refuses it leaves out, as AddBody would, and counts only
// what it added; nothing enters during a step.
TEST(KitWorld, AddingBodiesTogetherRefusesWhatAddingOneRefuses) {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitWorld> other = MakeWorld();
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  KitRef<KitBody> b = MakeBox(Vector(3, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  KitRef<KitBody> elsewhere = MakeBox(Vector(6, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  ASSERT_TRUE(other->AddBody(*elsewhere));
  KitBody* const list[] = {a.Get(), nullptr, a.Get(), elsewhere.Get(), b.Get()};
  EXPECT_EQ(world->AddBodies(list), 2);
  EXPECT_EQ(world->GetBodyCount(), 2);
  EXPECT_EQ(elsewhere->GetWorld(), other.Get());
  EXPECT_EQ(world->AddBodies(list), 0) << "all in a world already";

  KitRef<KitBody> mover = MakeBox(Vector(0, 5, 0));
  KitRef<KitBody> late = MakeBox(Vector(9, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  ASSERT_TRUE(world->AddBody(*mover));
  bool tried = false;
  KitRef<KitAction> meddler = MakeAction(mover.Get(), [&](KitWorld& w, float) {
    tried = true;
    KitBody* const one[] = {late.Get()};
    EXPECT_EQ(w.AddBodies(one), 0);
  });
  ASSERT_TRUE(world->AddAction(*meddler));
  world->Step(0.1f);
  EXPECT_TRUE(tried);
  EXPECT_EQ(late->GetWorld(), nullptr);
}

// Boxes dropped in a row onto a floor, all reporting contacts.
std::vector<std::pair<int, int>> ContactPairsOfAPile() {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> floor = AddFloor(*world, 8);
  std::vector<KitRef<KitBody>> boxes;
  for (int i = 0; i < 6; ++i) {
    boxes.push_back(MakeBox(Vector(i * 0.7f - 2, 0.6f + (i % 2) * 0.9f, 0)));
    boxes.back()->SetReportContacts(true);
  }
  for (int i = 5; i >= 0; --i) world->AddBody(*boxes[i]);
  std::vector<KitEvent> events;
  for (int i = 0; i < 40; ++i) world->Step(1.0f / 60);
  world->DrainEvents(events);
  std::vector<std::pair<int, int>> pairs;
  auto index = [&](const KitRef<KitBody>& b) {
    if (b == floor) return -1;
    for (int i = 0; i < 6; ++i)
      if (boxes[i] == b) return i;
    return -2;
  };
  for (const KitEvent& e : events) {
    if (e.type != KitEventType::Contact) continue;
    EXPECT_LT(e.a->GetId(), e.b->GetId());
    pairs.push_back({index(e.a), index(e.b)});
  }
  return pairs;
}

TEST(KitWorldEvents, ContactsComeInTheSameOrderOnEveryRun) {
  const std::vector<std::pair<int, int>> first = ContactPairsOfAPile();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(ContactPairsOfAPile(), first);
}

TEST(KitWorldEvents, ContactsOfAStepAreSortedByBodies) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  // Three boxes in a row, each overlapping the next, added in reverse.
  std::vector<KitRef<KitBody>> boxes;
  for (int i = 0; i < 3; ++i) {
    boxes.push_back(MakeBox(Vector(i * 0.9f, 0, 0)));
    boxes.back()->SetReportContacts(true);
  }
  for (int i = 2; i >= 0; --i) world->AddBody(*boxes[i]);
  world->Step(1.0f / 60);
  std::vector<KitEvent> events;
  world->DrainEvents(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].a, boxes[0]);
  EXPECT_EQ(events[0].b, boxes[1]);
  EXPECT_EQ(events[1].a, boxes[1]);
  EXPECT_EQ(events[1].b, boxes[2]);
  world->DrainEvents(events);
  EXPECT_TRUE(events.empty());
}

TEST(KitWorldEvents, SleepingAndWakingAreReported) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  body->SetReportActivation(true);
  world->AddBody(*body);
  std::vector<KitEvent> events;
  int steps = 0;
  while (body->IsActive() && steps < 600) {
    world->Step(1.0f / 60);
    ++steps;
  }
  ASSERT_FALSE(body->IsActive());
  world->DrainEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KitEventType::Deactivated);
  EXPECT_EQ(events[0].a, body);

  body->Activate();
  world->Step(1.0f / 60);
  world->DrainEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KitEventType::Activated);
}

TEST(KitWorldEvents, ABodyLeavingTheWorldIsReportedOnce) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0), 10);
  KitRef<KitBody> flyer = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> stayer = MakeBox(Vector(0, 3, 0));
  KitRef<KitBody> wall = MakeBox(Vector(0, 0, 30), Vector(1, 1, 1), KitMotion::Fixed);
  flyer->SetLinearVelocity(Vector(60, 0, 0));
  world->AddBody(*flyer);
  world->AddBody(*stayer);
  world->AddBody(*wall);  // fixed bodies outside are not reported
  std::vector<KitEvent> all, events;
  for (int i = 0; i < 30; ++i) {
    world->Step(1.0f / 60);
    world->DrainEvents(events);
    all.insert(all.end(), events.begin(), events.end());
  }
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type, KitEventType::LeftWorld);
  EXPECT_EQ(all[0].a, flyer);
  EXPECT_GT(flyer->GetPosition().x, 9.5f);
}

TEST(KitWorld, GravityReachesSleepingBodiesToo) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  world->AddBody(*body);
  body->Deactivate();
  world->SetGravity(Vector(0, 5, 0));
  body->Activate();
  world->Step(0.5f);
  EXPECT_NEAR(body->GetLinearVelocity().y, 2.5f, 1e-5f);
}

}  // namespace

namespace {

// A body at rest falls asleep within the kit's rest time; one that never
// sleeps stays awake, and is not put to sleep, until the switch is off
// again. A fixed body takes no part.
TEST(KitWorld, ABodyThatNeverSleepsStaysAwakeUntilTheSwitchIsOff) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  KitRef<KitBody> sleeper = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> waker = MakeBox(Vector(3, 0, 0));
  ASSERT_TRUE(world->AddBody(*sleeper));
  ASSERT_TRUE(world->AddBody(*waker));
  waker->SetNeverSleeps(true);
  EXPECT_TRUE(waker->NeverSleeps());
  EXPECT_FALSE(sleeper->NeverSleeps());
  for (int i = 0; i < 4 * 60; ++i) world->Step(1.0f / 60);
  EXPECT_TRUE(waker->IsActive());
  EXPECT_FALSE(sleeper->IsActive());
  waker->Deactivate();
  EXPECT_TRUE(waker->IsActive());
  EXPECT_TRUE(waker->NeverSleeps());

  waker->SetNeverSleeps(false);
  EXPECT_FALSE(waker->NeverSleeps());
  for (int i = 0; i < 4 * 60; ++i) world->Step(1.0f / 60);
  EXPECT_FALSE(waker->IsActive());

  KitRef<KitBody> wall = MakeBox(Vector(6, 0, 0), Vector(0.5f, 0.5f, 0.5f), KitMotion::Fixed);
  wall->SetNeverSleeps(true);
  EXPECT_FALSE(wall->NeverSleeps());
}

// The pools a world's configuration keeps for the next world: freed in the
// order of a world's pairs, handed out again in address order, as a new
// pool hands them out; a pool with a slot in use keeps its order.
TEST(KitWorld, AFreedPoolHandsOutItsSlotsInAddressOrder) {
  constexpr int kSlots = 8, kSize = 32;
  const int freedOrder[kSlots] = {3, 7, 0, 5, 1, 6, 2, 4};
  const auto slot = [](btPoolAllocator& pool, int i) {
    return static_cast<void*>(pool.getPoolAddress() + i * kSize);
  };
  for (const bool oneInUse : {false, true}) {
    SCOPED_TRACE(oneInUse ? "one slot in use" : "every slot free");
    btPoolAllocator pool(kSize, kSlots);
    for (int i = 0; i < kSlots; ++i) ASSERT_EQ(pool.allocate(kSize), slot(pool, i));
    for (int i : freedOrder)
      if (!oneInUse || i != 4) pool.freeMemory(slot(pool, i));
    LayFreeSlotsInOrder(pool);
    if (oneInUse) {
      // Last freed, first handed out, as Bullet's pool does.
      EXPECT_EQ(pool.allocate(kSize), slot(pool, 2));
      continue;
    }
    ASSERT_EQ(pool.getFreeCount(), kSlots);
    for (int i = 0; i < kSlots; ++i) EXPECT_EQ(pool.allocate(kSize), slot(pool, i)) << i;
    EXPECT_EQ(pool.allocate(kSize), nullptr);
  }
}

}  // namespace
