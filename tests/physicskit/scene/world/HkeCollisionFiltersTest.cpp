#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/physicskit/scene/SceneTestSupport.h"
#include "tests/support/RecordingKit.h"

namespace {

using hkewrite::Encoding;

TEST(HkeGroupCollisionFilterTest, MasksCollideByTheirEnabledGroups) {
  HkeGroupCollisionFilter filter;
  filter.EnableGroups(1, 2);
  filter.EnableGroups(0, 4);  // nothing: one side empty
  struct Case {
    uint32_t a, b;
    bool collide;
  };
  const std::vector<Case> cases = {
      {0, 0, true},
      {0, 0x7FFFFFFF, true},
      {0, 0x80000000, false},
      {0x80000001, 2, false},
      {0x80000000, 0x80000000, false},
      {1, 2, true},
      {2, 1, true},
      {1, 1, false},
      {3, 4, false},  // groups 1 and 2 against group 3
      {3, 3, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filter.IsCollisionEnabled(c.a, c.b), c.collide) << c.a << " " << c.b;
  EXPECT_EQ(filter.GetEnabled(0), 2u);
  EXPECT_EQ(filter.GetEnabled(1), 1u);
  EXPECT_EQ(filter.GetEnabled(2), 0u);
  // Bit 31 never collides, whatever is enabled.
  filter.EnableGroups(0x80000000, 0xFFFFFFFF);
  EXPECT_FALSE(filter.IsCollisionEnabled(0x80000000, 1));
}

TEST(HkeGroupCollisionFilterTest, EnabledGroupsBlocksFillTheWorldsFilter) {
  hkewrite::Scene scene = SceneOf({SphereBody("a"), SphereBody("b"), SphereBody("c")});
  auto& bodies = scene.subspaces[0].collections[0].bodies;
  bodies[0].primitives[0].collisionMask = 1;
  bodies[1].primitives[0].collisionMask = 32;
  bodies[2].primitives[0].collisionMask = 1;
  scene.subspaces[0].enabledGroups = {{32, 1}};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    const KitBody& a = *run.Body(0)->GetKitBody();
    const KitBody& b = *run.Body(1)->GetKitBody();
    const KitBody& c = *run.Body(2)->GetKitBody();
    // Integer 32 is a mask of its own (group 6) however it was meant.
    EXPECT_EQ(run.scene.GetGroupFilter().GetEnabled(5), 1u);
    EXPECT_TRUE(run.world->IsCollisionEnabled(a, b));
    EXPECT_FALSE(run.world->IsCollisionEnabled(a, c));
    EXPECT_TRUE(run.Reported(
        "You are enabling collisions for group 32 on import. This has been ignored as 32 is "
        "reserved for havok 2 import of disable all collisions."));
    EXPECT_TRUE(run.Reported("This could cause some unexpected behavior."));
    EXPECT_EQ(run.world->GetCollisionFilter(), &run.scene.GetFilterList());
    ASSERT_EQ(run.scene.GetFilterList().GetCount(), 2);
    EXPECT_EQ(run.scene.GetFilterList().Get(0), &run.scene.GetPairFilter());
    EXPECT_EQ(run.scene.GetFilterList().Get(1), &run.scene.GetGroupFilter());
  }
}

TEST(HkeGroupCollisionFilterTest, GroupsEnabledAfterTheBodiesRefilterThem) {
  hkewrite::Scene scene = SceneOf({SphereBody("a")});
  scene.subspaces[0].extra = [](hkewrite::Stream& s) {
    s.Keyword("BEGIN_ENABLED_COLLISION_GROUPS").Name("late");
    s.Keyword("COLLISIONS_ENABLED").Keyword("GROUP").Int(1).Keyword("GROUP").Int(2);
    s.Keyword("END_ENABLED_COLLISION_GROUPS");
  };
  RecordingKit kit;
  SceneImport run(kit);
  run.Run(hkewrite::WriteScene(scene, Encoding::kText));
  int installs = 0;
  for (const std::string& call : kit.calls) installs += call == "SetCollisionFilter";
  EXPECT_EQ(installs, 2);
  EXPECT_EQ(run.scene.GetGroupFilter().GetEnabled(0), 2u);
}

// Three boxes in one place in a world, and a pair filter of their own.
struct ThreeBodies {
  KitRef<KitWorld> world = MakeWorld();
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> c = MakeBox(Vector(0, 0, 0));
  KitRef<HkePairCollisionFilter> filter =
      KitRef<HkePairCollisionFilter>::Adopt(new HkePairCollisionFilter);

  ThreeBodies() {
    for (KitBody* body : {a.Get(), b.Get(), c.Get()}) world->AddBody(*body);
  }
};

TEST(HkePairCollisionFilterTest, PairsAreUnorderedListedOnceAndFollowTheirBodies) {
  ThreeBodies three;
  auto& [world, a, b, c, filter] = three;
  filter->DisablePair(*a, *b);
  filter->DisablePair(*b, *a);
  filter->DisablePair(*a, *c);
  EXPECT_EQ(filter->GetPairCount(), 2);
  EXPECT_FALSE(filter->IsCollisionEnabled(*a, *b));
  EXPECT_FALSE(filter->IsCollisionEnabled(*b, *a));
  EXPECT_FALSE(filter->IsCollisionEnabled(*c, *a));
  EXPECT_TRUE(filter->IsCollisionEnabled(*b, *c));

  world->RemoveBody(*b);
  EXPECT_EQ(filter->GetPairCount(), 1);
  EXPECT_FALSE(b->HasListener(filter.Get()));
  EXPECT_TRUE(filter->IsCollisionEnabled(*a, *b));
  EXPECT_FALSE(filter->IsCollisionEnabled(*a, *c));  // the other pair keeps filtering

  // A filter released before its bodies leave no listener behind (the
  // world's removals would call it).
  const KitBodyListener* listener = filter.Get();
  filter = nullptr;
  EXPECT_FALSE(a->HasListener(listener));
  EXPECT_FALSE(c->HasListener(listener));
  world = nullptr;
}

TEST(HkePairCollisionFilterTest, ABodyLeftWithoutPairsNoLongerHearsFromTheFilter) {
  ThreeBodies three;
  auto& [world, a, b, c, filter] = three;
  filter->DisablePair(*a, *b);
  filter->DisablePair(*c, *c);  // a file may name a body twice
  EXPECT_FALSE(filter->IsCollisionEnabled(*c, *c));

  world->RemoveBody(*b);
  EXPECT_EQ(filter->GetPairCount(), 1);
  EXPECT_FALSE(a->HasListener(filter.Get()));
  world->RemoveBody(*c);
  EXPECT_EQ(filter->GetPairCount(), 0);
  EXPECT_FALSE(c->HasListener(filter.Get()));

  // The filter goes (another scene's filter replaced it); the body that
  // outlived its pairs leaves the world later without calling it.
  filter = nullptr;
  EXPECT_TRUE(world->RemoveBody(*a));
}

// The filter beside a plain list of pairs under random disabling, removals
// and bodies coming back: the same answers for every pair of bodies. The
// larger run fills the table past several growths and empties it again
// body by body, so removals close gaps among long runs of pairs.
TEST(HkePairCollisionFilterTest, AnswersAsAPlainListOfPairs) {
  struct Case {
    int bodies;
    int rounds;
    int checkEvery;  // rounds between comparisons of every pair
  };
  for (const Case& c : {Case{24, 400, 1}, Case{90, 6000, 500}}) {
    SCOPED_TRACE(c.bodies);
    KitRef<KitWorld> world = MakeWorld();
    std::vector<KitRef<KitBody>> bodies;
    for (int i = 0; i < c.bodies; ++i) {
      bodies.push_back(MakeBox(Vector(float(i) * 3, 0, 0)));
      world->AddBody(*bodies.back());
    }
    KitRef<HkePairCollisionFilter> filter =
        KitRef<HkePairCollisionFilter>::Adopt(new HkePairCollisionFilter);
    std::set<std::pair<KitBody*, KitBody*>> plain;  // each pair in address order
    auto key = [](KitBody* x, KitBody* y) { return std::minmax(x, y); };
    auto compare = [&](int round) {
      ASSERT_EQ(filter->GetPairCount(), int(plain.size())) << round;
      for (const auto& p : bodies)
        for (const auto& q : bodies)
          ASSERT_EQ(filter->IsCollisionEnabled(*p, *q), !plain.count(key(p.Get(), q.Get())))
              << round;
    };
    std::mt19937 random(50);
    for (int round = 0; round < c.rounds; ++round) {
      KitBody* x = bodies[random() % bodies.size()].Get();
      KitBody* y = bodies[random() % bodies.size()].Get();
      if (round % 5 == 4) {
        // A body leaves (its pairs with it) and comes back without them.
        if (world->RemoveBody(*x)) {
          std::erase_if(plain, [&](const auto& p) { return p.first == x || p.second == x; });
          EXPECT_FALSE(x->HasListener(filter.Get()));
          world->AddBody(*x);
        }
      } else {
        filter->DisablePair(*x, *y);
        plain.insert(key(x, y));
      }
      if (round % c.checkEvery == 0) compare(round);
    }
    compare(c.rounds);
    for (const auto& body : bodies) {
      bool paired = false;
      for (const auto& [p, q] : plain) paired = paired || p == body.Get() || q == body.Get();
      EXPECT_EQ(body->HasListener(filter.Get()), paired);
    }
    // Every body leaves in turn: the pairs go with them.
    for (const auto& body : bodies) {
      world->RemoveBody(*body);
      std::erase_if(plain, [&](const auto& p) { return p.first == body.Get() || p.second == body.Get(); });
      ASSERT_EQ(filter->GetPairCount(), int(plain.size()));
    }
    filter = nullptr;
    world = nullptr;  // nothing calls the released filter
  }
}

// A paired body stays alive while it has a pair, whoever else lets it go,
// and is let go with its last pair.
TEST(HkePairCollisionFilterTest, APairedBodyIsHeldUntilItsLastPairGoes) {
  ThreeBodies three;
  auto& [world, a, b, c, filter] = three;
  const int before = b->GetReferenceCount();
  filter->DisablePair(*a, *b);
  filter->DisablePair(*b, *c);
  EXPECT_GT(b->GetReferenceCount(), before);
  world->RemoveBody(*a);
  EXPECT_GT(b->GetReferenceCount(), before);  // still paired with c
  world->RemoveBody(*c);
  EXPECT_EQ(b->GetReferenceCount(), before);
  EXPECT_EQ(filter->GetPairCount(), 0);

  // Held alone: the world and the caller let go, the filter keeps it.
  filter->DisablePair(*b, *c);
  world->RemoveBody(*b);  // its pair goes with it
  filter->DisablePair(*b, *c);
  KitBody* held = b.Get();
  b = nullptr;
  EXPECT_TRUE(held->HasListener(filter.Get()));
  EXPECT_FALSE(filter->IsCollisionEnabled(*held, *c));
  filter = nullptr;  // lets it go
  world = nullptr;
}

TEST(HkePairCollisionFilterTest, CollectionsDisableTheirNamedPairs) {
  hkewrite::Scene scene = SceneOf({SphereBody("Hand"), SphereBody("arm"), SphereBody("leg")});
  scene.subspaces[0].collections[0].noCollisions = {
      {"Hand", "ARM"}, {"arm", "Hand"}, {"tail", "leg"}, {"leg", "wing"}};
  for (Encoding encoding : {Encoding::kText, Encoding::kBinary}) {
    SceneImport run;
    run.Run(hkewrite::WriteScene(scene, encoding));
    const KitBody& hand = *run.Body(0)->GetKitBody();
    const KitBody& arm = *run.Body(1)->GetKitBody();
    const KitBody& leg = *run.Body(2)->GetKitBody();
    EXPECT_FALSE(run.world->IsCollisionEnabled(hand, arm));
    EXPECT_TRUE(run.world->IsCollisionEnabled(hand, leg));
    EXPECT_TRUE(run.world->IsCollisionEnabled(arm, leg));
    EXPECT_EQ(run.scene.GetPairFilter().GetPairCount(), 1);
    EXPECT_TRUE(run.Reported("Unknown rigidbody: tail in disabled collision pair."));
    EXPECT_TRUE(run.Reported("Unknown rigidbody: wing in disabled collision pair."));
  }
}

TEST(HkePairCollisionFilterTest, TheFiltersOutliveTheElementTree) {
  hkewrite::Scene scene = SceneOf({SphereBody("a"), SphereBody("b")});
  scene.subspaces[0].collections[0].noCollisions = {{"a", "b"}};
  ReportScope printed;
  KitRef<KitWorld> world = MakeWorld();
  {
    HkeWorld elements(*world);
    HkeReport report;
    HkeImporter::Import(Bytes(hkewrite::WriteScene(scene, Encoding::kText)), elements, report);
  }
  std::vector<KitBody*> bodies;
  world->GetBodies(bodies);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_FALSE(world->IsCollisionEnabled(*bodies[0], *bodies[1]));
}

}  // namespace
