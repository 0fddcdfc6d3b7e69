/*
 * Checks the group filter from MakeWorldGroupFilter against a table of refused and accepted
 * groups, then collision words and body properties on kit bodies. Table returns one row per group,
 * its index being the group number; the first test turns each row into a bit mask, the second asks
 * the filter about single pairs. The last two work on bodies: one steps a world before and after a
 * word changes, the other stores and removes values by key.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "physicskit/CollisionGroups.h"
#include "tests/platform/physics/KitTestSupport.h"

namespace {

// The engine's table as its rows read: the groups each group does not
// collide with; "except" rows list the only groups it does collide with.
struct Row {
  bool except;
  std::vector<int> groups;
};

std::vector<Row> Table() {
  std::vector<Row> rows = {
      {false, {}},
      {false, {1, 2, 6, 7, 22, 24, 25, 27, 28}},
      {false, {1, 2, 5, 6, 7, 8, 22, 24, 25, 26, 27, 28, 29, 30, 31}},
      {false, {6, 7, 8, 9, 22, 25, 27}},
      {false, {5, 6, 7, 8, 9, 21, 22, 25, 26, 30}},
      {false, {2, 4, 5, 7, 8, 9, 22, 23, 25, 27, 30, 31}},
      {false, {1, 2, 3, 4, 6, 7, 8, 9, 21, 22, 23, 24, 25, 27, 28, 30, 31}},
      {true, {0, 28}},
      {true, {0, 1, 24, 28}},
      {true, {0, 1, 2, 24, 27, 28}},
  };
  // The ten rows above are groups 0 to 9, so these must be appended next to land at indexes 10 to
  // 19. Each lists its own number g: row 12 holds 7, 8, 9, 12, 21, 22, 25 and 27, so group 12
  // refuses itself.
  for (int g = 10; g <= 19; ++g) rows.push_back({false, {7, 8, 9, g, 21, 22, 25, 27}});
  const std::vector<Row> rest = {
      {false, {7, 8, 9, 21, 22, 25, 27}},
      {false, {4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 27, 31}},
      {true, {0, 23, 31}},
      {false, {5, 6, 7, 8, 9, 21, 25, 27, 30}},
      {false, {1, 2, 6, 7, 22, 24, 27, 28}},
      {true, {0, 24}},
      {false, {2, 4, 7, 8, 9, 22, 25, 26, 27}},
      {true, {0, 4, 9, 29}},
      {false, {1, 2, 6, 22, 24, 25, 27, 28}},
      {false, {2, 7, 8, 9, 22, 25, 29}},
      {false, {2, 4, 5, 6, 7, 8, 9, 22, 23, 25, 27, 30, 31}},
      {false, {2, 5, 6, 7, 8, 9, 21, 25, 27, 30}},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

TEST(WorldGroupFilter, MasksEqualTheEngineTableForAllGroups) {
  const std::vector<Row> table = Table();
  // Stops the test here on a wrong row count, as the loop indexes the table without a check.
  ASSERT_EQ(table.size(), 32u);
  KitRef<KitGroupFilter> filter = MakeWorldGroupFilter();
  for (int g = 0; g < 32; ++g) {
    uint32_t listed = 0;
    for (int b : table[g].groups) listed |= 1u << b;
    // A set bit means the pair collides, so an except row is used as it stands and a plain row is
    // inverted. Group 7 lists 0 and 28 and gives 0x10000001; group 0 lists nothing and gives all
    // 32 bits.
    const uint32_t expected = table[g].except ? listed : ~listed;
    EXPECT_EQ(filter->GetMask(g), expected) << "group " << g;
  }
}

TEST(WorldGroupFilter, NamedCases) {
  KitRef<KitGroupFilter> filter = MakeWorldGroupFilter();
  auto collides = [&](int a, int b) {
    return filter->IsCollisionEnabled(uint32_t(a), uint32_t(b));
  };
  for (int g = 0; g < 32; ++g) EXPECT_TRUE(collides(0, g)) << g;
  for (int g = 10; g <= 19; ++g) EXPECT_FALSE(collides(g, g)) << g;
  // Row 20 is like the ten before it but leaves out its own number.
  EXPECT_TRUE(collides(20, 20));
  struct Only {
    int group;
    std::set<int> with;
  } only[] = {{7, {0, 28}}, {25, {0, 24}}, {22, {0, 23, 31}}};
  // Each set is complete, so the loop checks the refusals as well as the accepted groups.
  for (const Only& o : only)
    for (int g = 0; g < 32; ++g)
      EXPECT_EQ(collides(o.group, g), o.with.count(g) == 1) << o.group << " " << g;
  // Group 33 is group 1.
  for (int g = 0; g < 32; ++g) EXPECT_EQ(collides(33, g), collides(1, g)) << g;
}

TEST(CollisionWord, ABodyInAWorldIsRefilteredAndOneOutsideIsOnlyWritten) {
  KitRef<KitWorld> world = MakeWorld(Vector(0, 0, 0));
  world->SetCollisionFilter(MakeWorldGroupFilter().Get());
  // Groups 1 and 2 do not collide; 1 and 3 do.
  KitRef<KitBody> a = MakeBox(Vector(0, 0, 0));
  KitRef<KitBody> b = MakeBox(Vector(0.9f, 0, 0));
  SetCollisionWord(*a, 1);
  SetCollisionWord(*b, 2);
  EXPECT_EQ(b->GetFilterWord(), 2u);
  a->SetReportContacts(true);
  world->AddBody(*a);
  world->AddBody(*b);
  std::vector<KitEvent> events;
  world->Step(1.0f / 60);
  world->DrainEvents(events);
  EXPECT_TRUE(events.empty());

  // Only b's word changes between the two steps, so the contact can only come from the pair being
  // filtered again.
  SetCollisionWord(*b, 3);
  world->Step(1.0f / 60);
  world->DrainEvents(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KitEventType::Contact);
}

TEST(BodyProperties, KeysReadAndWriteTheKitList) {
  KitRef<KitBody> body = MakeBox(Vector(0, 0, 0));
  int entity = 0;
  SetBodyProperty(*body, BodyPropertyKey::Entity, reinterpret_cast<uintptr_t>(&entity));
  SetBodyProperty(*body, BodyPropertyKey::NoLineTrace, 1);
  // Reading by the raw number 1 ties the Entity key to that slot of the kit's list.
  EXPECT_EQ(body->GetProperty(1), reinterpret_cast<uintptr_t>(&entity));
  EXPECT_TRUE(HasBodyProperty(*body, BodyPropertyKey::NoLineTrace));
  // A key that was not set reads as 0.
  EXPECT_EQ(GetBodyProperty(*body, BodyPropertyKey::Glass), 0u);
  EXPECT_EQ(RemoveBodyProperty(*body, BodyPropertyKey::NoLineTrace), 1u);
  EXPECT_FALSE(HasBodyProperty(*body, BodyPropertyKey::NoLineTrace));
}

}  // namespace
