// Bodies in the sample level (data/maps/tworooms.txt) come to rest inside
// it: boxes, item pieces and limp figures dropped in the open, against the
// walls, in a corner, by the pillar and on the crates; items broken apart
// and figures thrown by blasts beside a wall; heaps of figures in the open
// and by a wall. Each case runs until every body it made is asleep (at
// most its seconds), and then every one lies inside the level, above its
// floor, and asleep. The sample game runs headless with its own scripts'
// ticks switched off (no walk, no blast of its own), at 60 ticks a second;
// the entities of a case go before the next.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/KitBody.h"
#include "platform/physics/KitWorld.h"
#include "tests/support/TempFolder.h"
#include "tests/system/SampleGame.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"

namespace enginetest {
namespace {

constexpr float kRestTick = 1.0f / 60;

// An axis-aligned box of the level.
struct Space {
  float x0, y0, z0, x1, y1, z1;
  bool Holds(const Vector& p, float in = 0) const {
    return p.x > x0 + in && p.x < x1 - in && p.y > y0 + in && p.y < y1 - in && p.z > z0 + in &&
           p.z < z1 - in;
  }
};

// Where a body may be: the two rooms, the doorway and the skylight's shaft;
// less the solids standing in them (the pillar, the store's crates, the
// basin's rim, the breakable crate).
constexpr Space kOpen[] = {{0, 0, 0, 8, 4, 8},
                           {8.2f, 0, 0, 16, 4, 8},
                           {8, 0, 3, 8.2f, 2.5f, 5},
                           {5.5f, 4, 4.5f, 7.5f, 4.3f, 6.5f}};
constexpr Space kSolid[] = {{3.5f, 0, 3.5f, 4.5f, 4, 4.5f},      {13, 0, 1, 15, 1, 2},
                            {9.6f, 0, 0.6f, 11.9f, 0.4f, 0.75f},  {9.6f, 0, 2.55f, 11.9f, 0.4f, 2.7f},
                            {9.6f, 0, 0.75f, 9.75f, 0.4f, 2.55f}, {11.75f, 0, 0.75f, 11.9f, 0.4f, 2.55f},
                            {12, 0, 5.7f, 12.5f, 0.45f, 6.2f}};

// Inside the level: a centre in the open, not within a solid.
bool InsideTheLevel(const Vector& p) {
  const bool open = std::any_of(std::begin(kOpen), std::end(kOpen),
                                [&](const Space& s) { return s.Holds(p); });
  const bool solid = std::any_of(std::begin(kSolid), std::end(kSolid),
                                 [&](const Space& s) { return s.Holds(p); });
  return open && !solid;
}

// The level's surfaces carry a shell that bodies rest on. A body whose
// underside (below its centre of mass) lies lower than this went into the
// floor.
constexpr float kLowestUnderside = -0.02f;

// The height of the body's underside straight below its centre of mass.
float Underside(const KitBody& body) {
  const Vector centre = body.GetCentreOfMassInWorld();
  KitRayHit hit;
  if (!body.CastRay(centre - Vector(0, 20, 0), centre, hit)) return centre.y;
  return hit.point.y;
}

// Asleep; the bodies of players and plain objects (collision groups 4 and
// 23) are woken at every step by their objects, and lie still instead.
bool Resting(const KitBody& body) {
  if (!body.IsActive()) return true;
  const uint32_t group = body.GetFilterWord() & 31;
  return (group == 4 || group == 23) && body.GetLinearVelocity().Length() < 0.05f &&
         body.GetAngularVelocity().Length() < 0.1f;
}

// An item package of the test's own: a crate 0.5 across of four pieces
// 0.24 x 0.22 x 0.49 (the sample level's breakable crate, at the origin),
// boxes 0.05 and 0.1 across about their centre, and each piece as an item
// of its own.
constexpr const char* kItems =
    "texture items/crate\n"
    "box crate   -0.25 0 -0.25   0.25 0.45 0.25\n"
    "box tiny    -0.025 -0.025 -0.025   0.025 0.025 0.025\n"
    "box small   -0.05 -0.05 -0.05   0.05 0.05 0.05\n"
    "box piece_1 -0.245 0 -0.245  -0.005 0.22 0.245\n"
    "box piece_2  0.005 0 -0.245   0.245 0.22 0.245\n"
    "box piece_3 -0.245 0.23 -0.245  -0.005 0.445 0.245\n"
    "box piece_4  0.005 0.23 -0.245   0.245 0.445 0.245\n";
constexpr const char* kPieces =
    "texture items/crate\n"
    "box piece_1 -0.245 0 -0.245  -0.005 0.22 0.245\n"
    "box piece_2  0.005 0 -0.245   0.245 0.22 0.245\n"
    "box piece_3 -0.245 0.23 -0.245  -0.005 0.445 0.245\n"
    "box piece_4  0.005 0.23 -0.245   0.245 0.445 0.245\n";

// The case's makers, in Lua: each makes its bodies at a point and returns
// nothing; the test finds the bodies made by what is new in the physics
// world.
constexpr const char* kMakers = R"(
Rest = { Ids = {} }
local function Keep(id) table.insert(Rest.Ids, id) return id end
function Rest.Clear()
	for _, id in ipairs(Rest.Ids) do if ENTITY.Exist(id) then ENTITY.Release(id) end end
	Rest.Ids = {}
end
-- The sample's box: a movable mesh 0.44 across, as a server drops it.
function Rest.Box(x, y, z)
	local id = Keep(ENTITY.Create(1, "../Data/items/boxes.dat", "box"))
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	ENTITY.PO_Create(id, 7)
end
-- A plain object of the kind and size, its feet at y; for a size of 0 the
-- test's crate item, its size from its box.
function Rest.Object(x, y, z, kind, size)
	local id = Keep(size == 0 and ENTITY.Create(1, Rest.Items, "crate") or ENTITY.Create(0, "", "restobject"))
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	ENTITY.PO_Create(id, kind, size)
end
-- A movable mesh of the package at x, y, z (its origin), thrown with the
-- velocity (nothing: none); its id.
function Rest.Thrown(package, name, x, y, z, vx, vy, vz)
	local id = Keep(ENTITY.Create(1, package, name))
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	ENTITY.PO_Create(id, 7)
	if vx then ENTITY.SetVelocity(id, vx, vy, vz) end
	return id
end
-- A limp figure thrown with the velocity, every limb alike.
function Rest.ThrownFigure(x, y, z, vx, vy, vz)
	MDL.ApplyVelocitiesToAllJoints(Rest.Figure(x, y, z), vx, vy, vz, 0, 0, 0)
end
-- Every figure of the case blasted from x, y, z, each by a blast of its own
-- there and all by one of the world's.
function Rest.BlastFigures(x, y, z, strength, radius)
	WORLD.Explosion2(x, y, z, strength, radius)
	for _, id in ipairs(Rest.Ids) do
		if ENTITY.Exist(id) and MDL.IsRagdoll(id) then MDL.RagdollSelfExplosion(id, x, y, z, strength, radius) end
	end
end
-- An item piece: a movable mesh 0.24 x 0.22 x 0.49.
function Rest.Piece(x, y, z, turn)
	local id = Keep(ENTITY.Create(1, Rest.Pieces, "piece_" .. (turn or 1)))
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	ENTITY.PO_Create(id, 7)
end
-- A limp figure standing at x, y, z (its feet), its ragdoll in the group
-- the sample's figure falls in.
function Rest.Figure(x, y, z)
	local id = Keep(ENTITY.Create(4, "biped", "restfigure"))
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	MDL.EnableRagdoll(id, true, 15)
	return id
end
-- A crate item broken apart at x, y, z with the force (its pieces go after
-- a minute).
function Rest.Broken(x, y, z, force)
	local id = ENTITY.Create(1, Rest.Items, "crate")
	WORLD.AddEntity(id)
	ENTITY.SetPosition(id, x, y, z)
	ENTITY.PO_Create(id, 7)
	ENTITY.ExplodeItem(id, Rest.Pieces, force, 2, 60)
	for _, piece in pairs(WORLD.GetLastExplodedEntities()) do Keep(piece) end
	ENTITY.Release(id)
	WORLD.DeleteDelayedEntities()
end
-- Figures in a heap: rows of figures 0.7 apart from x, z along +z, in
-- layers 1.9 above each other (the figures first .. last of the n).
function Rest.Heap(n, x, z, across, first, last)
	for i = first or 0, last or n - 1 do
		local layer = math.floor(i / (across * across))
		local k = math.mod(i, across * across)
		Rest.Figure(x + 0.7 * math.floor(k / across), 1.9 * layer, z + 0.7 * math.mod(k, across))
	end
end
)";

enum class Make { Box, Object, Piece, Figure, Broken, FiguresBlast, PiecesBlast, Heap, Chunk };

struct Case {
  const char* what;
  Make make;
  Vector at;
  float height = 0;  // of the drop: placed up to 3 m above the floor, with the
                     // speed the rest of the fall gives
  float force = 0;   // an item's break, a blast's strength
  int count = 1;
  int kind = 0;      // of a plain object
  float size = 0;    // of a plain object
  int stagger = 0;   // ticks between the figures of a heap (0: all at once) (0: from its box)
  // At most, until every body sleeps. Movable meshes that keep spinning in
  // place are put to sleep by the world's hard deactivator, which looks at
  // them every 5 s (and first at the end of the first whole period).
  float seconds = 20;
  // Make::Chunk: the Lua that makes the bodies; `later` runs after
  // `laterTicks` ticks.
  std::string chunk = {}, later = {};
  int laterTicks = 0;
};

class BodiesComeToRest : public SampleGameTest {
 protected:
  void SetUp() override {
    SampleGameTest::SetUp();
    if (HasFatalFailure()) return;
    // The sample's own ticks (its walk, its boxes, the store's blast) are
    // left out: only the case's bodies move.
    ASSERT_TRUE(Run("function Game_Tick() end function Game_Tick2() end"));
    // The sample's player, figure and boxes go: the level is empty.
    ASSERT_TRUE(Run("for id = 1, 1000 do if ENTITY.Exist(id) and (id == Player.Id or id == Figure.Id "
                    "or string.find(ENTITY.GetName(id), '^box%d$')) then ENTITY.Release(id) end end "
                    "WORLD.DeleteDelayedEntities()"));
    for (KitBody* body : BodiesAfter(0))
      ADD_FAILURE() << "left: group " << (body->GetFilterWord() & 31) << " at "
                    << body->GetPosition().x << " " << body->GetPosition().y << " "
                    << body->GetPosition().z;
    const std::string stem = "items/rest" + std::to_string(getpid());
    items = std::string(VEX_BIN_DIR) + "/../Data/" + stem + ".dat";
    pieces = std::string(VEX_BIN_DIR) + "/../Data/" + stem + "p.dat";
    for (auto [text, package] : {std::pair{kItems, &items}, std::pair{kPieces, &pieces}}) {
      const std::string description = folder.Write("items.txt", text);
      std::string message;
      ASSERT_TRUE(leveltool::WriteItems(description.c_str(), package->c_str(), message))
          << message;
    }
    // The world's steps follow the game's ticks (within 3.5 times the last
    // step): one tick first, so that the first case steps as every other.
    GameTick(kRestTick);
    ASSERT_TRUE(Run(kMakers));
    ASSERT_TRUE(Run("Rest.Items = '../Data/" + stem + ".dat' Rest.Pieces = '../Data/" + stem +
                    "p.dat'"));
  }
  void TearDown() override {
    std::remove(items.c_str());
    std::remove(pieces.c_str());
    SampleGameTest::TearDown();
  }

  KitWorld& Kit() { return engine->world->GetPhysicsWorld()->Impl().GetKitWorld(); }

  // The movable bodies in the physics world made after the body numbered
  // `after`.
  std::vector<KitBody*> BodiesAfter(uint64_t after) {
    std::vector<KitBody*> all, made;
    Kit().GetBodies(all);
    for (KitBody* body : all)
      if (body->GetId() > after && body->GetMotion() == KitMotion::Dynamic) made.push_back(body);
    return made;
  }
  uint64_t NewestBody() {
    std::vector<KitBody*> all;
    Kit().GetBodies(all);
    uint64_t newest = 0;
    for (KitBody* body : all) newest = std::max(newest, body->GetId());
    return newest;
  }

  static std::string Call(const char* maker, const Vector& p, const std::string& more = "") {
    std::ostringstream text;
    text << "Rest." << maker << "(" << p.x << ", " << p.y << ", " << p.z << more << ")";
    return text.str();
  }

  // Makes the case's bodies, lets them fall or fly until all sleep (at most
  // its seconds) and checks where they are; then takes them away.
  void RunCase(const Case& c) {
    SCOPED_TRACE(c.what);
    const uint64_t before = NewestBody();
    // Under the hall's ceiling (4 m): a figure stands 1.8 m tall.
    // An object of size s is 2.2 s tall.
    const float room = c.make == Make::Figure   ? 2.0f
                       : c.make == Make::Object ? 3.8f - 2.2f * std::max(c.size, 0.5f)
                       : c.make == Make::Piece  ? 3.0f - 0.3f * float(c.count - 1)
                                                : 3.0f;
    const float placed = std::min(c.height, room);
    const Vector at(c.at.x, placed, c.at.z);
    std::string chunk;
    switch (c.make) {
      case Make::Box: chunk = Call("Box", at + Vector(0, 0.22f, 0)); break;
      case Make::Object:
        chunk = Call("Object", at, ", " + std::to_string(c.kind) + ", " + std::to_string(c.size));
        break;
      case Make::Piece:
        // A stack of pieces, each 0.3 above the last, turned a little more
        // than the one below.
        for (int i = 0; i < c.count; ++i)
          chunk += Call("Piece", at + Vector(0, 0.3f * float(i), 0)) + " ENTITY.SetRotation(Rest.Ids[table.getn(Rest.Ids)], 0, " +
                   std::to_string(0.4f * float(i)) + ", 0) ";
        break;
      case Make::Figure:
        for (int i = 0; i < c.count; ++i) chunk += Call("Figure", at + Vector(0, 0, 0.7f * float(i))) + " ";
        break;
      case Make::Broken: chunk = Call("Broken", at, ", " + std::to_string(c.force)); break;
      case Make::FiguresBlast:
        // A line of figures each thrown by a blast of its own 1 m from it,
        // towards the wall behind it.
        for (int i = 0; i < c.count; ++i) {
          const Vector p = at + Vector(0, 0, 0.7f * float(i));
          chunk += "MDL.RagdollSelfExplosion(" + Call("Figure", p) + ", " +
                   std::to_string(p.x + 1) + ", 0.9, " + std::to_string(p.z) + ", " +
                   std::to_string(c.force) + ", 4) ";
        }
        break;
      case Make::PiecesBlast:
        // Item pieces lying along a wall, a blast 1 m out from them.
        for (int i = 0; i < c.count; ++i)
          chunk += Call("Piece", at + Vector(0, 0, 0.6f * float(i)), ", " + std::to_string(1 + i % 4)) + " ";
        chunk += "WORLD.Explosion2(" + std::to_string(at.x + 1) + ", 0.5, " +
                 std::to_string(at.z + 0.3f * float(c.count)) + ", " + std::to_string(c.force) +
                 ", 4)";
        break;
      case Make::Chunk:
        chunk = c.chunk;
        break;
      case Make::Heap: {
        const std::string heap = "Rest.Heap(" + std::to_string(c.count) + ", " +
                                 std::to_string(at.x) + ", " + std::to_string(at.z) + ", " +
                                 (c.count > 8 ? "5" : "3");
        if (c.stagger == 0) {
          chunk = heap + ")";
          break;
        }
        // One figure after another, the game ticking between them.
        for (int i = 0; i + 1 < c.count; ++i) {
          const std::string one = heap + ", " + std::to_string(i) + ", " + std::to_string(i) + ")";
          ASSERT_TRUE(Run(one)) << one;
          for (int tick = 0; tick < c.stagger; ++tick) GameTick(kRestTick);
        }
        chunk = heap + ", " + std::to_string(c.count - 1) + ", " + std::to_string(c.count - 1) + ")";
        break;
      }
    }
    ASSERT_TRUE(Run(chunk)) << chunk;
    std::vector<KitBody*> bodies = BodiesAfter(before);
    ASSERT_FALSE(bodies.empty()) << chunk;
    // The world takes out a body that fell out of it: it is missed at the
    // end.
    std::vector<KitRef<KitBody>> made(bodies.begin(), bodies.end());
    // The rest of the drop's height is the speed it starts down at.
    if (c.height > placed) {
      const float speed = std::sqrt(2 * 9.81f * (c.height - placed));
      for (KitBody* body : bodies) body->SetLinearVelocity(body->GetLinearVelocity() - Vector(0, speed, 0));
    }
    int ticks = 0;
    const int most = int(c.seconds / kRestTick);
    for (; ticks < most; ++ticks) {
      GameTick(kRestTick);
      if (!c.later.empty() && ticks + 1 == c.laterTicks) {
        ASSERT_TRUE(Run(c.later)) << c.later;
        // What the later chunk makes is the case's too.
        for (KitBody* body : BodiesAfter(before))
          if (std::none_of(made.begin(), made.end(),
                           [&](const KitRef<KitBody>& m) { return m.Get() == body; }))
            made.emplace_back(body);
      }
      if (ticks % 30 == 29 && ticks >= c.laterTicks) {
        bodies = BodiesAfter(before);
        if (std::all_of(bodies.begin(), bodies.end(), [](KitBody* b) { return Resting(*b); }))
          break;
      }
    }
    bodies = BodiesAfter(before);
    int awake = 0, low = 0;
    int outside = int(made.size() - bodies.size());
    std::ostringstream where;
    if (outside > 0) where << "\n  " << outside << " gone from the world";
    for (KitBody* body : bodies) {
      const Vector p = body->GetCentreOfMassInWorld();
      const bool in = InsideTheLevel(p);
      const bool above = Underside(*body) > kLowestUnderside;
      awake += Resting(*body) ? 0 : 1;
      outside += in ? 0 : 1;
      low += above ? 0 : 1;
      if (!in || !above || !Resting(*body))
        where << "\n  group " << (body->GetFilterWord() & 31) << " at " << p.x << " " << p.y << " "
              << p.z << " (underside at y " << Underside(*body) << ", speed "
              << body->GetLinearVelocity().Length() << ")" << (Resting(*body) ? "" : ", awake");
    }
    std::printf("%s: %zu bodies, %.1f s\n", c.what, made.size(), float(ticks) * kRestTick);
    EXPECT_EQ(outside, 0) << "of " << made.size() << " bodies outside the level" << where.str();
    EXPECT_EQ(low, 0) << "of " << made.size() << " bodies in the floor" << where.str();
    EXPECT_EQ(awake, 0) << "of " << made.size() << " bodies awake after " << c.seconds << " s"
                        << where.str();
    // Released entities go at the end of the engine's pass.
    ASSERT_TRUE(Run("Rest.Clear() WORLD.DeleteDelayedEntities()"));
    ASSERT_TRUE(BodiesAfter(0).empty()) << "the case's bodies went with their entities";
  }

  TempFolder folder;
  std::string items, pieces;
};

// Boxes, crates, item pieces and limp figures dropped from ordinary
// heights and from high up, in the open hall, against each wall, into a
// corner, beside the pillar and onto the store's crates.
// A place in the level for a case.
struct Place {
  const char* what;
  Vector at;
};

// Each group of cases is a suite of its own (a process of its own, so they
// run side by side).
class DroppedBodiesComeToRest : public BodiesComeToRest {};
struct Heap;
class HeapsComeToRest : public BodiesComeToRest {
 protected:
  void RunHeaps(std::initializer_list<Heap> heaps);
};
class FiguresOneAfterAnotherComeToRest : public HeapsComeToRest {};

TEST_F(DroppedBodiesComeToRest, BodiesLandInsideTheLevelAndSleep) {
  const Place places[] = {{"in the open", {6.0f, 0, 1.5f}},
                          {"against the west wall", {0.35f, 0, 6.0f}},
                          {"against the south wall", {6.0f, 0, 0.3f}},
                          {"against the north wall", {2.0f, 0, 7.7f}},
                          {"against the wall between the rooms", {7.65f, 0, 1.5f}},
                          {"against the store's east wall", {15.65f, 0, 4.0f}},
                          {"in the north-west corner", {0.35f, 0, 7.7f}},
                          {"beside the pillar", {3.1f, 0, 4.0f}},
                          {"onto the store's crates", {14.0f, 1.0f, 1.5f}}};
  struct Body {
    const char* what;
    Make make;
  };
  const Body kinds[] = {{"a box", Make::Box}, {"an item piece", Make::Piece}, {"a figure", Make::Figure}};
  for (const Place& place : places)
    for (const Body& kind : kinds)
      for (float height : {0.5f, 2.0f, 3.5f, 10.0f}) {
        std::string what = std::string(kind.what) + " dropped from " + std::to_string(height).substr(0, 4) +
                           " m " + place.what;
        Case c{what.c_str(), kind.make, place.at, place.at.y + height};
        RunCase(c);
      }
  // Stacks of six item pieces landing on each other: those below are
  // pushed into the floor by those above.
  for (const Place& place : {places[0], places[1], places[6]})
    for (float height : {1.0f, 2.0f, 3.5f, 10.0f}) {
      const std::string what = "six pieces in a stack dropped from " +
                               std::to_string(height).substr(0, 4) + " m " + place.what;
      Case c{what.c_str(), Make::Piece, place.at, place.at.y + height};
      c.count = 6;
      RunCase(c);
    }
}

// Plain objects whose bodies stand on a foot ray (kinds 0 and 2, small,
// of a figure's size and larger, and a crate item's at the size its box
// gives), dropped onto the hall's floor: each stands on its feet, on the
// floor. (A body of size s is 2.2 s tall: at
// size 2 it would not fit under the ceiling.)
TEST_F(BodiesComeToRest, ObjectsOnAFootRayStandOnTheFloor) {
  for (int kind : {0, 2})
    for (float size : {0.0f, 0.3f, 1.0f, 1.6f})
      for (float height : {0.5f, 3.0f, 10.0f}) {
        const std::string what = "kind " + std::to_string(kind) + " size " +
                                 (size == 0 ? std::string("of a crate's box") : std::to_string(size).substr(0, 3)) +
                                 " dropped from " + std::to_string(height).substr(0, 4) + " m";
        Case c{what.c_str(), Make::Object, {6.0f, 0, 2.0f}, height};
        c.kind = kind;
        c.size = size;
        RunCase(c);
      }
}

// Items broken apart on the floor and in the air, in the open and beside a
// wall, with forces from none to a blast's.
TEST_F(BodiesComeToRest, BrokenItemsPiecesStayInsideTheLevel) {
  const Place places[] = {{"on the floor in the open", {6.0f, 0, 1.5f}},
                          {"at 3.5 m in the open", {6.0f, 3.5f, 1.5f}},
                          {"on the floor beside the west wall", {0.35f, 0, 5.0f}},
                          {"on the floor in the store's south-east corner", {15.6f, 0, 0.4f}}};
  for (const Place& place : places)
    for (float force : {0.0f, 50.0f, 200.0f, 1000.0f}) {
      const std::string what =
          std::string("an item broken with force ") + std::to_string(int(force)) + " " + place.what;
      Case c{what.c_str(), Make::Broken, place.at, place.at.y};
      c.force = force;
      RunCase(c);
    }
}

// Blasts beside a wall: limp figures 0.6 m from the hall's west wall, each
// thrown at the wall by a blast 1 m out; item pieces along it.
TEST_F(BodiesComeToRest, BlastsBesideAWallThrowNothingThroughIt) {
  for (float strength : {1000.0f, 5000.0f}) {
    const std::string what = "8 figures blasted at the west wall, strength " + std::to_string(int(strength));
    Case c{what.c_str(), Make::FiguresBlast, {0.6f, 0, 2.0f}};
    c.force = strength;
    c.count = 8;
    c.seconds = 20;
    RunCase(c);
  }
  for (float strength : {200.0f, 1000.0f}) {
    const std::string what = "8 pieces blasted at the west wall, strength " + std::to_string(int(strength));
    Case c{what.c_str(), Make::PiecesBlast, {0.3f, 0, 2.0f}};
    c.force = strength;
    c.count = 8;
    RunCase(c);
  }
}

// A heap of limp figures in the level: made at once, or one figure every
// `stagger` ticks.
struct Heap {
  const char* what;
  int count;
  Vector at;
  int stagger = 0;
};

// Heaps of limp figures in the open and against a wall, all made at once
// or one after another (as a fight leaves them), settle and sleep.
void HeapsComeToRest::RunHeaps(std::initializer_list<Heap> heaps) {
  for (const Heap& heap : heaps) {
    Case c{heap.what, Make::Heap, heap.at};
    c.count = heap.count;
    c.stagger = heap.stagger;
    c.seconds = 40;
    RunCase(c);
  }
}

TEST_F(HeapsComeToRest, HeapsOfFiguresSettleAndSleep) {
  RunHeaps({{"8 figures in the open", 8, {5.5f, 0, 0.8f}},
            {"8 figures against the west wall", 8, {0.5f, 0, 1.0f}},
            {"25 figures in the open", 25, {4.8f, 0, 0.5f}},
            {"25 figures against the west wall", 25, {0.5f, 0, 4.9f}},
            {"50 figures in the open", 50, {4.8f, 0, 0.5f}},
            {"50 figures against the west wall", 50, {0.5f, 0, 4.9f}}});
}

TEST_F(FiguresOneAfterAnotherComeToRest, HeapsOfFiguresSettleAndSleep) {
  RunHeaps({{"25 figures one after another in the open", 25, {4.8f, 0, 0.5f}, 7},
            {"25 figures one after another against the west wall", 25, {0.5f, 0, 4.9f}, 7}});
}

// The Lua numbers of a point (for the makers).
std::string Numbers3(const Vector& p) {
  std::ostringstream text;
  text << p.x << ", " << p.y << ", " << p.z;
  return text.str();
}

// A movable mesh of the test's items ("tiny", "small") or the sample's box
// ("box") at a point, thrown with the velocity (none: left still).
std::string Throw(const std::string& item, const Vector& at, const Vector* velocity = nullptr) {
  const std::string package = item == "box" ? "'../Data/items/boxes.dat'" : "Rest.Items";
  return "Rest.Thrown(" + package + ", '" + item + "', " + Numbers3(at) +
         (velocity ? ", " + Numbers3(*velocity) : std::string()) + ") ";
}
std::string Throw(const std::string& item, const Vector& at, const Vector& velocity) {
  return Throw(item, at, &velocity);
}

const float kSlideSpeeds[] = {2, 5, 10, 20, 30, 50};

// Small and fast bodies: boxes 0.05 and 0.1 across sliding into each wall
// at 2 to 50 m/s (one set starting on the floor, one dropped onto it from
// 1 m as it goes), thrown at the floor and the ceilings, and bodies thrown
// at the pillar and the ceilings as fast as a script may throw them
// (ENTITY.SetVelocity takes less than 10,000 m/s).
TEST_F(BodiesComeToRest, SmallAndFastBodiesStayInside) {
  struct Wall {
    const char* what;
    Vector from;     // the first body's start on the floor
    Vector along;    // from one body to the next
    Vector towards;  // the wall's way
  };
  // Beside the doorway (z 3 to 5) the wall between the rooms has its
  // bodies south of it.
  const Wall walls[] = {{"the west wall", {1.0f, 0, 1.0f}, {0, 0, 0.25f}, {-1, 0, 0}},
                        {"the south wall", {5.0f, 0, 1.0f}, {0.25f, 0, 0}, {0, 0, -1}},
                        {"the north wall", {1.0f, 0, 7.0f}, {0.25f, 0, 0}, {0, 0, 1}},
                        {"the wall between the rooms", {7.0f, 0, 0.2f}, {0, 0, 0.22f}, {1, 0, 0}},
                        {"the store's east wall", {15.0f, 0, 2.0f}, {0, 0, 0.25f}, {1, 0, 0}}};
  struct Size {
    const char* what;
    const char* item;
    float half;
  };
  const Size sizes[] = {{"a 0.05 m box", "tiny", 0.025f}, {"a 0.1 m box", "small", 0.05f}};
  for (const Size& size : sizes) {
    for (const Wall& wall : walls) {
      const std::string what =
          std::string(size.what) + " sliding into " + wall.what + " at 2 to 50 m/s";
      Case c{what.c_str(), Make::Chunk, {}};
      int i = 0;
      for (const float height : {size.half + 0.06f, 1.0f})
        for (const float speed : kSlideSpeeds)
          c.chunk += Throw(size.item, wall.from + wall.along * float(i++) + Vector(0, height, 0),
                           wall.towards * speed);
      RunCase(c);
    }
    // Thrown at the hall's floor (from 0.5 to 2.5 m, dropped too) and at
    // its ceiling (away from the skylight).
    for (const float way : {-1.0f, 1.0f}) {
      const std::string what = std::string(size.what) + " thrown at the " +
                               (way < 0 ? "floor" : "ceiling") + " at 2 to 50 m/s";
      Case c{what.c_str(), Make::Chunk, {}};
      int i = 0;
      for (const float height : {0.5f, 1.0f, 1.5f, 2.5f})
        for (const float speed : kSlideSpeeds) {
          const Vector at(1.0f + 0.4f * float(i % 6), height,
                          (way < 0 ? 1.0f : 5.0f) + 0.5f * float(i / 6));
          c.chunk += Throw(size.item, at, Vector(0, way * (way < 0 && speed == 2 ? 0 : speed), 0));
          ++i;
        }
      RunCase(c);
    }
  }
  // As fast as a script may throw them, and slower: a 0.05 m box at the
  // pillar's face from 0.5 to 2 m up, and boxes of each size up at the
  // store's and the hall's ceilings.
  {
    Case c{"a 0.05 m box thrown at the pillar at 600 to 9000 m/s", Make::Chunk, {}};
    int i = 0;
    for (const float speed : {600.0f, 5000.0f, 9000.0f})
      for (const float height : {0.5f, 1.0f, 1.5f, 2.0f})
        c.chunk +=
            Throw("tiny", Vector(2.0f, height, 3.6f + 0.07f * float(i++)), Vector(speed, 0, 0));
    RunCase(c);
  }
  for (const char* item : {"tiny", "small", "box"}) {
    const std::string what =
        std::string("the ") + item + " box thrown at the ceilings at 600 to 9000 m/s";
    Case c{what.c_str(), Make::Chunk, {}};
    int i = 0;
    for (const float speed : {600.0f, 1000.0f, 5000.0f, 9000.0f})
      for (const float height : {0.5f, 1.0f, 1.5f}) {
        c.chunk += Throw(item, Vector(9.0f + 0.5f * float(i), height, 3.0f), Vector(0, speed, 0));
        c.chunk += Throw(item, Vector(0.8f + 0.4f * float(i), height, 2.5f), Vector(0, speed, 0));
        ++i;
      }
    RunCase(c);
  }
}

// Bodies made with their centre in a surface, or overlapping one, come
// out on the side their centre is on (a centre on the surface: into the
// room) and rest: the sample's boxes on the floor, on the pillar's face, on
// the west wall and 0.05 m from it; boxes 0.05 m across on the floor, 0.01
// m from the west wall and below the ceiling; limp figures sunk into the
// floor, against the west wall (an arm in it) and against the pillar.
TEST_F(BodiesComeToRest, BodiesMadeInASurfaceComeOut) {
  struct Overlap {
    const char* what;
    const char* item;
    int count;
    Vector from, along, across;  // the next body along, every other across
  };
  const Overlap overlaps[] = {
      {"boxes with their centre on the floor",
       "box",
       10,
       {1.0f, 0, 1.0f},
       {0.6f, 0, 0},
       {0, 0, 0.7f}},
      {"boxes with their centre on the pillar's face",
       "box",
       8,
       {3.5f, 0.3f, 3.6f},
       {0, 0.4f, 0.1f},
       {}},
      {"boxes with their centre on the west wall", "box", 4, {0, 0.3f, 1.0f}, {0, 0, 0.6f}, {}},
      {"boxes 0.05 m from the west wall", "box", 4, {0.05f, 0.3f, 1.0f}, {0, 0, 0.6f}, {}},
      {"0.05 m boxes with their centre on the floor", "tiny", 4, {5.0f, 0, 1.0f}, {0.3f, 0, 0}, {}},
      {"0.05 m boxes 0.01 m from the west wall", "tiny", 8, {0.01f, 1.0f, 1.0f}, {0, 0, 0.3f}, {}},
      {"0.05 m boxes 0.01 m below the hall's ceiling",
       "tiny",
       4,
       {2.0f, 3.99f, 2.0f},
       {0.3f, 0, 0},
       {}},
  };
  for (const Overlap& overlap : overlaps) {
    Case c{overlap.what, Make::Chunk, {}};
    for (int i = 0; i < overlap.count; ++i)
      c.chunk += Throw(overlap.item,
                       overlap.from + overlap.along * float(i) + overlap.across * float(i % 2));
    RunCase(c);
  }
  struct Figures {
    const char* what;
    Vector from, along;
  };
  const Figures figures[] = {
      {"figures sunk 0.2 m into the floor", {5.0f, -0.2f, 1.0f}, {0, 0, 0.8f}},
      {"figures against the west wall", {0.1f, 0, 1.0f}, {0, 0, 0.8f}},
      {"figures against the pillar", {3.4f, 0, 3.2f}, {0, 0, 0.4f}}};
  for (const Figures& group : figures) {
    Case c{group.what, Make::Chunk, {}};
    for (int i = 0; i < 5; ++i)
      c.chunk += "Rest.Figure(" + Numbers3(group.from + group.along * float(i)) + ") ";
    RunCase(c);
  }
}

// Limp figures thrown at 20 to 1000 m/s in the hall (up at the ceiling, at
// the walls); a blast inside a heap of 25 figures 5 s after it is made (at
// once in three layouts a little apart, and one figure after another);
// figures and item pieces blasted together by the west wall.
class BlastedFiguresComeToRest : public HeapsComeToRest {};

TEST_F(BlastedFiguresComeToRest, ThrownAndBlastedFiguresComeToRest) {
  {
    Case c{"figures thrown at 20 to 1000 m/s", Make::Chunk, {}};
    // West of the pillar and the skylight, each way up, at the west wall,
    // the south wall and the north wall.
    const float rows[] = {1.0f, 2.2f, 5.8f, 7.0f};
    int i = 0;
    for (const float speed : {20.0f, 100.0f, 1000.0f})
      for (const Vector way : {Vector(0, 1, 0), Vector(-0.6f, 0.8f, 0), Vector(0, 0.8f, -0.6f),
                               Vector(0, 0.8f, 0.6f)}) {
        const Vector at(1.0f + 1.0f * float(i % 3), 0, rows[i / 3]);
        c.chunk += "Rest.ThrownFigure(" + Numbers3(at) + ", " + Numbers3(way * speed) + ") ";
        ++i;
      }
    RunCase(c);
  }
  // How the heap lies when the blast comes decides what it does to it.
  const Heap heaps[] = {
      {"a blast inside a heap of 25 figures", 25, {4.8f, 0, 0.5f}},
      {"a blast inside a heap of 25 figures 5 cm further north-east", 25, {4.85f, 0, 0.55f}},
      {"a blast inside a heap of 25 figures 10 cm further north-east", 25, {4.9f, 0, 0.6f}},
      {"a blast inside a heap of 25 figures made one after another", 25, {4.8f, 0, 0.5f}, 7}};
  for (const Heap& heap : heaps) {
    Case c{heap.what, Make::Heap, heap.at};
    c.count = heap.count;
    c.stagger = heap.stagger;
    c.later = "Rest.BlastFigures(6.2, 0.5, 1.9, 5000, 4)";
    c.laterTicks = 300;
    c.seconds = 40;
    RunCase(c);
  }
  {
    Case c{"figures and item pieces blasted together by the west wall", Make::Chunk, {}};
    for (int i = 0; i < 8; ++i) {
      const float z = 1.0f + 0.8f * float(i);
      c.chunk += "MDL.RagdollSelfExplosion(Rest.Figure(0.6, 0, " + std::to_string(z) +
                 "), 1.6, 0.9, " + std::to_string(z) + ", 5000, 4) ";
      c.chunk += "Rest.Piece(0.3, 0, " + std::to_string(1.0f + 0.6f * float(i)) + ", " +
                 std::to_string(1 + i % 4) + ") ";
    }
    c.chunk += "WORLD.Explosion2(1.3, 0.5, 3.4, 5000, 4)";
    RunCase(c);
  }
}

}  // namespace
}  // namespace enginetest
