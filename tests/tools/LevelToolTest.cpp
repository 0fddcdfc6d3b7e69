// The level tool: the sample game's two-room description becomes a map
// pack whose meshes take their roles when the level loads, its sky
// description a sky pack whose dome is the sky's layer, and descriptions it
// cannot make are refused with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/ObjectPackage.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/support/TempFolder.h"
#include "tools/leveltool/LevelDescription.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "system/links/GameWorldLink.h"
#include "world/sky/Sky.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

WorldMesh* LevelMesh(const World& world, const char* name) {
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  for (int i = 0; i < table.Size(); ++i)
    if (table[i] && table[i]->name == name) return table[i]->AsMesh();
  return nullptr;
}

TEST(LevelTool, TheSampleLevelLoadsWithItsRoles) {
  TempFolder folder;
  const std::string pack = folder / "tworooms.mpk";
  std::string message;
  ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/maps/tworooms.txt", pack.c_str(),
                                    message))
      << message;

  AntiPortal::Counter = 0;
  World world;
  ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
  world.Init(1.0f);

  // Two rooms with a zone each, the doorway between them (its portal across
  // the middle of the wall, where both zones reach), the pillar's
  // anti-portal and the store's switch anti-portal (off until the switch
  // zone holds the player).
  ASSERT_EQ(world.NormalZoneCount(), 2);
  ASSERT_EQ(world.portals.Size(), 1);
  const Portal& doorway = *world.portals[0];
  EXPECT_EQ(doorway.polygon.count, 4);
  EXPECT_EQ(doorway.zones.Size(), 2);
  for (int i = 0; i < doorway.polygon.count; ++i)
    EXPECT_FLOAT_EQ(doorway.polygon.points[i].x, 8.1f);
  ASSERT_EQ(world.antiPortals.Size(), 2);
  EXPECT_EQ(world.deathZones.Size(), 1);
  EXPECT_EQ(world.iceZones.Size(), 1);
  EXPECT_EQ(world.ladderZones.Size(), 1);
  EXPECT_EQ(world.switchZones.Size(), 1);

  const int hall = world.FindZone(Vector(2, 1, 2));
  const int store = world.FindZone(Vector(12, 1, 2));
  EXPECT_GE(hall, 0);
  EXPECT_GE(store, 0);
  EXPECT_NE(hall, store);
  EXPECT_EQ(world.FindZone(Vector(8.05f, 1, 4)), hall) << "in the doorway, the hall's half";
  EXPECT_EQ(world.FindZone(Vector(8.15f, 1, 4)), store);
  EXPECT_EQ(world.FindZone(Vector(30, 1, 2)), -1);
  EXPECT_NE(world.InDeathZone(Vector(11, -0.5f, 7)), nullptr);
  EXPECT_EQ(world.InDeathZone(Vector(2, 1, 2)), nullptr);
  EXPECT_TRUE(world.OnIce(Vector(14, 0.05f, 6)));
  EXPECT_TRUE(world.NearLadder(Vector(15.8f, 2, 1)));

  // The barrier is hidden in group 99; the crates are activity group 1.
  const WorldMesh* barrier = LevelMesh(world, "barrier_doorway");
  ASSERT_NE(barrier, nullptr);
  EXPECT_TRUE(barrier->flags & kEntityHidden);
  EXPECT_EQ(barrier->meshGroup, 99);
  const WorldMesh* crates = LevelMesh(world, "crates_actgrp1");
  ASSERT_NE(crates, nullptr);
  EXPECT_EQ(crates->meshGroup, 1);
  // The breakable crate in group 2 and its four movable pieces inside it.
  const WorldMesh* breakable = LevelMesh(world, "crate_actgrp2_statdest_crateShape");
  ASSERT_NE(breakable, nullptr);
  EXPECT_EQ(breakable->meshGroup, 2);
  EXPECT_FALSE(breakable->flags & kMeshPhysical);
  for (const char* name :
       {"physdest_crate_1", "physdest_crate_2", "physdest_crate_3", "physdest_crate_4"}) {
    const WorldMesh* piece = LevelMesh(world, name);
    ASSERT_NE(piece, nullptr) << name;
    EXPECT_TRUE(piece->flags & kMeshPhysical) << name;
    EXPECT_TRUE(breakable->worldBox.Contains(piece->worldBox.Min())) << name;
    EXPECT_TRUE(breakable->worldBox.Contains(piece->worldBox.Max())) << name;
  }
  const WorldMesh* hallMesh = LevelMesh(world, "hall");
  ASSERT_NE(hallMesh, nullptr);
  EXPECT_FLOAT_EQ(hallMesh->worldBox.Max().y, 4.3f) << "the skylight's shaft above the ceiling";
  EXPECT_NE(LevelMesh(world, "pillar"), nullptr);

  // Anti-portals are named after their mesh and their number.
  const AntiPortal& shutter = *world.antiPortals[1];
  EXPECT_EQ(shutter.name, "store_antypswitch_antyp1");
  EXPECT_TRUE(shutter.disabled);
  world.TestSwitchZones(Vector(12, 1, 2));
  EXPECT_FALSE(shutter.disabled);
  world.TestSwitchZones(Vector(2, 1, 2));
  EXPECT_TRUE(shutter.disabled);

  EXPECT_EQ(DescribeLevel(world, String("maps/tworooms.mpk")),
            "level: maps/tworooms.mpk: 15 meshes, 2 zones, 1 portal, 2 anti-portals; "
            "special zones: 1 death, 1 ice, 1 ladder, 1 switch");
}

// The faces of a mesh's triangles that lie in a plane across an axis: the
// axis, the plane and the rectangle the triangle spans on it.
struct FlatPiece {
  int axis;
  float plane;
  float u0, v0, u1, v1;
};

std::vector<FlatPiece> FlatPieces(const WorldMesh& mesh) {
  std::vector<FlatPiece> pieces;
  for (int t = 0; t + 2 < mesh.indices.Size(); t += 3) {
    Vector p[3];
    for (int k = 0; k < 3; ++k) p[k] = mesh.vertices[mesh.indices[t + k]].position;
    const float a[3][3] = {
        {p[0].x, p[1].x, p[2].x}, {p[0].y, p[1].y, p[2].y}, {p[0].z, p[1].z, p[2].z}};
    for (int axis = 0; axis < 3; ++axis) {
      if (a[axis][0] != a[axis][1] || a[axis][0] != a[axis][2]) continue;
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      pieces.push_back({axis, a[axis][0], std::min({a[u][0], a[u][1], a[u][2]}),
                        std::min({a[v][0], a[v][1], a[v][2]}),
                        std::max({a[u][0], a[u][1], a[u][2]}),
                        std::max({a[v][0], a[v][1], a[v][2]})});
    }
  }
  return pieces;
}

// No wall of one room lies in a plane with a wall of the other where they
// overlap: both would be drawn there and fight for depth.
TEST(LevelTool, TheSampleRoomsShareNoWall) {
  DynamicArray<WorldMesh*> meshes;
  std::string message;
  const std::string text = TempFolder::Read(VEX_SOURCE_DIR "/data/maps/tworooms.txt");
  ASSERT_TRUE(leveltool::BuildLevel(text, meshes, message)) << message;
  std::vector<std::vector<FlatPiece>> rooms;
  for (int i = 0; i < meshes.Size(); ++i)
    if (meshes[i]->name == "hall" || meshes[i]->name == "store")
      rooms.push_back(FlatPieces(*meshes[i]));
  ASSERT_EQ(rooms.size(), 2u);
  int overlaps = 0;
  for (const FlatPiece& a : rooms[0])
    for (const FlatPiece& b : rooms[1])
      if (a.axis == b.axis && a.plane == b.plane && std::max(a.u0, b.u0) < std::min(a.u1, b.u1) &&
          std::max(a.v0, b.v0) < std::min(a.v1, b.v1))
        ++overlaps;
  EXPECT_EQ(overlaps, 0);
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
}

// A door through a wall: each room's mesh lines its half of the passage,
// and the zones meet at the portal in its middle; an opening's sides line
// the hole from the face outwards, and a flat one is a bare hole.
TEST(LevelTool, DoorsAndOpeningsLineTheirHoles) {
  DynamicArray<WorldMesh*> meshes;
  std::string message;
  ASSERT_TRUE(
      leveltool::BuildLevel("room a 0 0 0 4 3 4\nroom b 4.4 0 0 8 3 4\n"
                            "door d a b 4 0 1 4.4 2 3\n",
                            meshes, message))
      << message;
  ASSERT_EQ(meshes.Size(), 5);  // a, a_zone, b, b_zone, d_portal
  EXPECT_EQ(meshes[4]->name, "d_portal");
  EXPECT_FLOAT_EQ(meshes[4]->localBox.min.x, 4.2f);
  EXPECT_FLOAT_EQ(meshes[4]->localBox.max.x, 4.2f);
  EXPECT_FLOAT_EQ(meshes[0]->localBox.max.x, 4.2f) << "a's half of the passage";
  EXPECT_FLOAT_EQ(meshes[1]->localBox.max.x, 4.2f) << "a's zone reaches the portal";
  EXPECT_FLOAT_EQ(meshes[2]->localBox.min.x, 4.2f);
  EXPECT_FLOAT_EQ(meshes[3]->localBox.min.x, 4.2f);
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];

  struct Case {
    const char* opening;
    float top;  // the room mesh's highest point
    int triangles;
  };
  // The closed room: 12 triangles; a hole in the middle of the ceiling
  // leaves eight pieces of it (cut along the hole's edges: 14 more
  // triangles), its sides 8 more.
  const Case cases[] = {
      {"", 3.0f, 12},
      {"opening a 1 3 1 2 3 2\n", 3.0f, 26},
      {"opening a 1 3 1 2 3.5 2\n", 3.5f, 34},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        leveltool::BuildLevel(std::string("room a 0 0 0 4 3 4\n") + c.opening, meshes, message))
        << message;
    ASSERT_EQ(meshes.Size(), 2) << c.opening;
    EXPECT_FLOAT_EQ(meshes[0]->localBox.max.y, c.top) << c.opening;
    EXPECT_EQ(meshes[0]->indices.Size() / 3, c.triangles) << c.opening;
    EXPECT_FLOAT_EQ(meshes[1]->localBox.max.y, 3.0f) << "the zone stays the room's";
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  }
}

TEST(LevelTool, TheSampleSkyIsOneDomeSeenFromInside) {
  TempFolder folder;
  const std::string pack = folder / "dusk.mpk";
  std::string message;
  ASSERT_TRUE(leveltool::WriteLevel(VEX_SOURCE_DIR "/data/skies/dusk.txt", pack.c_str(), message))
      << message;
  Sky sky;
  ASSERT_EQ(sky.Load(pack.c_str()), 1);
  const WorldMesh& dome = *sky.GetLayer(0)->mesh;
  EXPECT_EQ(dome.name, "dusk_layer00");
  EXPECT_EQ(dome.groups[0].name, "dusk");

  // No zone beside it, and its faces look inwards: the floor's normal up.
  DynamicArray<WorldMesh*> meshes;
  ASSERT_TRUE(leveltool::BuildLevel("dome sky_layer00 -5 -5 -5 5 5 5\n", meshes, message));
  ASSERT_EQ(meshes.Size(), 1);
  bool floorFacesUp = false;
  const DynamicArray<MeshVertex>& vertices = meshes[0]->vertices;
  for (int i = 0; i < vertices.Size(); ++i)
    if (vertices[i].position.y == -5.0f && vertices[i].normal.y > 0.5f) floorFacesUp = true;
  EXPECT_TRUE(floorFacesUp);
  delete meshes[0];
}

// A surface is one rectangle seen from the side its flat axis points to.
// Its reflection plane, the first triangle taken backwards (indices 2, 1,
// 0), faces that side too: the refraction picture takes what lies beyond
// the plane (with the plane facing away, a pool's picture held the room
// above it and its bottom was culled from the picture).
TEST(LevelTool, ASurfaceIsOneRectangleFacingAlongItsFlatAxis) {
  struct Case {
    const char* description;
    Vector normal;
    float d;
  };
  const Case cases[] = {
      {"surface a_water 1 0.5 2 3 0.5 4\n", Vector(0, 1, 0), 0.5f},
      {"surface mirror 2 0 1 2 3 5\n", Vector(1, 0, 0), 2.0f},
      {"surface pane 0 0 -3 1 2 -3\n", Vector(0, 0, 1), -3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    DynamicArray<WorldMesh*> meshes;
    std::string message;
    ASSERT_TRUE(leveltool::BuildLevel(c.description, meshes, message)) << message;
    ASSERT_EQ(meshes.Size(), 1);
    const WorldMesh& mesh = *meshes[0];
    EXPECT_EQ(mesh.indices.Size(), 6);
    EXPECT_EQ(mesh.vertices.Size(), 4);
    const Plane plane = mesh.GetReflectionPlane();
    EXPECT_NEAR(plane.normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(plane.normal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(plane.normal.z, c.normal.z, 1e-6f);
    EXPECT_NEAR(plane.d, c.d, 1e-6f);
    for (int i = 0; i < mesh.vertices.Size(); ++i)
      EXPECT_GT(mesh.vertices[i].normal.Dot(c.normal), 0.99f);
    delete meshes[0];
  }
}

// What lies in a hole of a room's floor (a pit, a pool) is in the room:
// the zone reaches down to the hole's bottom. Other openings leave it.
TEST(LevelTool, ARoomsZoneReachesDownIntoTheOpeningsOfItsFloor) {
  struct Case {
    const char* opening;
    float zoneBottom, zoneTop;
  };
  const Case cases[] = {
      {"", 0.0f, 4.0f},
      {"opening a 1 -0.7 1 2 0 2\n", -0.7f, 4.0f},
      {"opening a 1 -0.7 1 2 0 2\nopening a 3 -1.5 3 4 0 4\n", -1.5f, 4.0f},
      {"opening a 1 4 1 2 4.3 2\n", 0.0f, 4.0f},
      {"opening a 1 0 1 2 0 2\n", 0.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opening);
    DynamicArray<WorldMesh*> meshes;
    std::string message;
    ASSERT_TRUE(leveltool::BuildLevel(std::string("room a 0 0 0 8 4 8\n") + c.opening, meshes,
                                      message))
        << message;
    ASSERT_EQ(meshes.Size(), 2);
    EXPECT_EQ(meshes[1]->name, "a_zone");
    EXPECT_FLOAT_EQ(meshes[1]->worldBox.Min().y, c.zoneBottom);
    EXPECT_FLOAT_EQ(meshes[1]->worldBox.Max().y, c.zoneTop);
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  }
}

TEST(LevelTool, DescriptionsItCannotMakeAreRefusedWithTheirLine) {
  struct Case {
    const char* description;
    const char* message;
  };
  const Case cases[] = {
      {"room hall 0 0 0 8 4 8\nshelf a 0 0 0 1 1 1\n", "line 2: "},
      {"box crate 0 0 0 1 1\n", "line 1: "},
      {"box crate 0 0 0 1 1 x\n", "line 1: "},
      {"box cr-ate 0 0 0 1 1 1\n", "line 1: "},
      {"room hall 0 0 0 8 4 8\ndoor d hall nowhere 8 0 3 8.2 2 5\n", "line 2: "},
      // Rooms sharing a wall; a flat door; a door not across the wall
      // between them; a door from a room to itself; an opening away from
      // its room's faces, and one in a room not made yet.
      {"room a 0 0 0 8 4 8\nroom b 8 0 0 16 4 8\n", "line 2: the room \"b\" shares a wall"},
      {"room a 0 0 0 8 4 8\nroom b 8.2 0 0 16 4 8\ndoor d a b 8 0 3 8 2 5\n", "line 3: "},
      {"room a 0 0 0 8 4 8\nroom b 8.2 0 0 16 4 8\ndoor d a b 7 0 3 8 2 5\n", "line 3: "},
      {"room a 0 0 0 8 4 8\nroom b 8.2 0 0 16 4 8\ndoor d a a 8 0 3 8.2 2 5\n", "line 3: "},
      {"room a 0 0 0 8 4 8\nopening a 1 3 1 2 3.5 2\n", "line 2: "},
      {"room a 0 0 0 8 4 8\nopening b 1 4 1 2 4.5 2\n", "line 2: "},
      {"box flat 0 0 0 0 1 1\n", "line 1: "},
      // A surface with depth, one flat along two axes, a name used twice.
      {"surface pool_water 0 0 0 1 1 1\n", "line 1: a surface is flat along one axis"},
      {"surface pool_water 0 0 0 0 0 1\n", "line 1: "},
      {"box a 0 0 0 1 1 1\nsurface a 0 1 0 1 1 1\n", "line 2: the name \"a\" is used twice"},
      // Coordinates beyond the world's, each way and on each axis.
      {"texture t\nroom a 0 0 0 1e30 4 1e30\n",
       "line 2: \"1e30\" lies outside the world's coordinates, -1000000 .. 1000000"},
      {"box a -1000001 0 0 1 1 1\n", "line 1: \"-1000001\" lies outside the world's coordinates"},
      {"box a 0 0 0 1 1000001 1\n", "line 1: \"1000001\" lies outside"},
      {"room a 0 0 0 8 4 8\nopening a 1 4 1 2 4.5e6 2\n", "line 2: \"4.5e6\" lies outside"},
      {"zone z 0 0 -3.4e38 1 1 1\n", "line 1: \"-3.4e38\" lies outside"},
  };
  for (const Case& c : cases) {
    DynamicArray<WorldMesh*> meshes;
    std::string message;
    EXPECT_FALSE(leveltool::BuildLevel(c.description, meshes, message)) << c.description;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.description << " -> " << message;
    EXPECT_EQ(meshes.Size(), 0) << c.description;
  }
}

// A line of a command without what it takes (the keyword alone, a number
// short or over, a word that is no number) is refused with its number and
// what the command takes: the description is not read as if it ended there
// (a keyword alone ended the reading, and the rooms after it were lost
// from a pack reported as written).
TEST(LevelTool, ACommandWithoutWhatItTakesIsRefusedWithItsLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  const std::string box = "box takes a name and six numbers (a box)";
  const Case cases[] = {
      {"room", "room takes a name and six numbers (a box)"},
      {"box", "box takes a name and six numbers (a box)"},
      {"zone", "zone takes a name and six numbers (a box)"},
      {"dome", "dome takes a name and six numbers (a box)"},
      {"antiportal", "antiportal takes a name and six numbers (a box)"},
      {"surface", "surface takes a name and six numbers (a box)"},
      {"door", "door takes a name, two rooms and six numbers (a box)"},
      {"opening", "opening takes a room and six numbers (a box)"},
      {"texture", "texture takes one name"},
      {"texture a b", "texture takes one name"},
      {"room c", "room takes a name and six numbers (a box)"},
      {"room c 30 0 0 38 4", "room takes a name and six numbers (a box)"},
      {"room c 30 0 0 38 4 8 9", "room takes a name and six numbers (a box)"},
      {"room c 30 0 0 38 4 eight", "\"eight\" is not a number"},
      {"box c 30 0 0 31 1", "box takes a name and six numbers (a box)"},
      {"box 30 0 0 31 1 1", "box takes a name and six numbers (a box)"},
      {"zone c 30 0 0 31 1 1 1", "zone takes a name and six numbers (a box)"},
      {"surface c_water 30 0 0 31 0", "surface takes a name and six numbers (a box)"},
      {"door d a b", "door takes a name, two rooms and six numbers (a box)"},
      {"door d a b 8 0 3 8.2 2", "door takes a name, two rooms and six numbers (a box)"},
      {"opening a", "opening takes a room and six numbers (a box)"},
      {"opening a 1 4 1 2 4.5", "opening takes a room and six numbers (a box)"},
      {"opening a 1 4 1 2 4.5 x", "\"x\" is not a number"},
      {"antiportal", "antiportal takes a name and six numbers (a box)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string description =
        std::string("room a 0 0 0 8 4 8\n") + c.line + "\nroom b 20 0 0 28 4 8\n";
    DynamicArray<WorldMesh*> meshes;
    std::string message;
    EXPECT_FALSE(leveltool::BuildLevel(description, meshes, message));
    EXPECT_EQ(message, std::string("line 2: ") + c.message);
    EXPECT_EQ(meshes.Size(), 0);
  }

  // The tool itself writes nothing (the pack was written, status 0).
  TempFolder folder;
  const std::string description =
      folder.Write("t.txt", "room a 0 0 0 8 4 8\nroom\nroom b 20 0 0 28 4 8\n");
  const std::string pack = folder / "t.mpk";
  std::string message;
  EXPECT_FALSE(leveltool::WriteLevel(description.c_str(), pack.c_str(), message));
  EXPECT_EQ(message, description + ": line 2: room takes a name and six numbers (a box)");
  EXPECT_FALSE(TempFolder::Exists(pack));
  EXPECT_FALSE(leveltool::WriteItems(description.c_str(), (folder / "t.dat").c_str(), message));
  EXPECT_FALSE(TempFolder::Exists(folder / "t.dat"));
}

// A room whose openings cut it into more vertices than 16-bit indices name
// is refused, naming it, its count and the limit, by both writers (its
// indices were written wrapped past 65,535, or a pack of 65,536 vertices
// that the engine does not draw, with status 0). At the limit the mesh is
// written whole: its highest index names its last vertex. Each opening at
// the same place as one before adds only its four sides (16 vertices): the
// room with one deep opening in its ceiling has 68, a flat opening in one
// wall cuts that wall into eight pieces (28 more), in another wall 28 more.
TEST(LevelTool, AMeshPastWhatItsIndicesNameIsRefusedNamingIt) {
  const auto description = [](int openings, int flatWalls) {
    std::string text = "room a 0 0 0 8 4 8\n";
    for (int i = 0; i < openings; ++i) text += "opening a 1 4 1 2 4.5 2\n";
    if (flatWalls > 0) text += "opening a 0 1 1 0 2 2\n";
    if (flatWalls > 1) text += "opening a 8 1 1 8 2 2\n";
    return text;
  };
  struct Case {
    int openings, flatWalls;
    int vertices;
  };
  const Case cases[] = {
      {1, 0, 68},
      {4089, 2, 65532},  // the most a mesh of quads can take
      {4091, 1, 65536},  // one past what the engine draws
      {4094, 0, 65556},  // its indices wrapped
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertices);
    const std::string text = description(c.openings, c.flatWalls);
    const std::string path = folder.Write("room.txt", text);
    const std::string pack = folder / "room.mpk", items = folder / "room.dat";
    std::remove(pack.c_str());
    std::remove(items.c_str());
    std::string message;
    const bool fits = c.vertices <= leveltool::kMaxMeshVertices;
    EXPECT_EQ(leveltool::WriteLevel(path.c_str(), pack.c_str(), message), fits) << message;
    EXPECT_EQ(TempFolder::Exists(pack), fits);
    if (!fits) {
      EXPECT_EQ(message, path + ": line 1: the mesh \"a\" would have " +
                             std::to_string(c.vertices) +
                             " vertices, more than the 65535 a level mesh holds (its triangles "
                             "name them in 16 bits): give the room fewer openings, or make it "
                             "several rooms joined by doors");
    }
    std::string itemsMessage;
    EXPECT_EQ(leveltool::WriteItems(path.c_str(), items.c_str(), itemsMessage), fits);
    EXPECT_EQ(TempFolder::Exists(items), fits);
    if (!fits) {
      EXPECT_EQ(itemsMessage, message);
      continue;
    }

    World world;
    ASSERT_EQ(world.LoadMeshPak(pack.c_str()), 1);
    const WorldMesh* room = LevelMesh(world, "a");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->vertices.Size(), c.vertices);
    int highest = 0;
    for (int i = 0; i < room->indices.Size(); ++i)
      highest = std::max<int>(highest, room->indices[i]);
    EXPECT_EQ(highest, c.vertices - 1);
  }
}

// A line longer than any command takes is refused as it is read: a line of
// the limit (a command and its comment) is taken, one character more is
// refused, and so is a line of 20 MB (which was read whole, copied and
// split before a word of it was looked at: 656 MB at the peak).
TEST(LevelTool, ALineLongerThanAnyCommandTakesIsRefusedAsItIsRead) {
  const std::string command = "room a 0 0 0 8 4 8 #";
  struct Case {
    size_t length;
    bool taken;
  };
  TempFolder folder;
  for (const Case& c : {Case{leveltool::kMaxLineLength, true},
                        Case{leveltool::kMaxLineLength + 1, false}, Case{20u << 20, false}}) {
    SCOPED_TRACE(c.length);
    const std::string line = command + std::string(c.length - command.size(), 'x');
    const std::string path = folder.Write("long.txt", "room b 20 0 0 28 4 8\n" + line + "\n");
    const std::string pack = folder / "long.mpk";
    std::remove(pack.c_str());
    std::string message;
    EXPECT_EQ(leveltool::WriteLevel(path.c_str(), pack.c_str(), message), c.taken) << message;
    EXPECT_EQ(TempFolder::Exists(pack), c.taken);
    if (!c.taken) {
      EXPECT_EQ(message, path + ": line 2: the line is longer than 4096 characters, more than "
                                "any command takes");
    }
    DynamicArray<WorldMesh*> meshes;
    EXPECT_EQ(leveltool::BuildLevel("room b 20 0 0 28 4 8\n" + line, meshes, message), c.taken);
    EXPECT_EQ(meshes.Size(), c.taken ? 4 : 0);
    for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
  }
}

// A pack or package that cannot be written says why.
TEST(LevelTool, AFileThatCannotBeWrittenSaysWhy) {
  TempFolder folder;
  const std::string path = folder.Write("room.txt", "room a 0 0 0 8 4 8\n");
  std::string message;
  const std::string missing = folder / "no/such/folder.mpk";
  EXPECT_FALSE(leveltool::WriteLevel(path.c_str(), missing.c_str(), message));
  EXPECT_EQ(message, "cannot write " + missing + ": No such file or directory");
  EXPECT_FALSE(leveltool::WriteItems(path.c_str(), missing.c_str(), message));
  EXPECT_EQ(message, "cannot write " + missing + ": No such file or directory");
  EXPECT_FALSE(leveltool::WriteLevel(path.c_str(), folder.Path().c_str(), message));
  EXPECT_EQ(message, "cannot write " + folder.Path() + ": Is a directory");
  // A description that is a folder cannot be read (it read as an empty
  // level).
  EXPECT_FALSE(leveltool::WriteLevel(folder.Path().c_str(), (folder / "x.mpk").c_str(), message));
  EXPECT_EQ(message, "cannot read " + folder.Path() + ": Is a directory");
}

// The world's limit itself is a coordinate like any other.
TEST(LevelTool, CoordinatesUpToTheWorldsLimitAreTaken) {
  DynamicArray<WorldMesh*> meshes;
  std::string message;
  ASSERT_TRUE(leveltool::BuildLevel("room a -1000000 0 -1000000 1000000 4 1e6\n"
                                    "box b 999999 0 999999 1000000 1000000 1000000\n",
                                    meshes, message))
      << message;
  ASSERT_EQ(meshes.Size(), 3);
  EXPECT_EQ(meshes[0]->localBox.min.x, -1e6f);
  EXPECT_EQ(meshes[0]->localBox.max.z, 1e6f);
  EXPECT_EQ(meshes[2]->localBox.max.y, 1e6f);
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
}

}  // namespace

// Items: the description's meshes as an object package, each under its
// own name, read back as the level meshes the tool made; a description
// that cannot be read is refused.
TEST(LevelTool, ItemsAreAPackageOfNamedMeshes) {
  TempFolder folder;
  const std::string description =
      folder.Write("items.txt",
                   "texture items/crate\nbox crate 0 0 0 1 1 1\nbox post -0.2 0 -0.2 0.2 2 0.2\n");
  const std::string package = folder / "items.dat";
  std::string message;
  ASSERT_TRUE(leveltool::WriteItems(description.c_str(), package.c_str(), message)) << message;
  EXPECT_EQ(message, "wrote " + package + ": 2 meshes");

  ObjectPackage read{String(package.c_str())};
  read.SetOwnsObjects(true);
  ASSERT_EQ(read.GetEntryCount(), 2);
  auto* post = dynamic_cast<WorldMesh*>(read.GetInstance(WorldMesh::ClassName, "post"));
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(std::string(post->name.AsChar()), "post");
  EXPECT_FLOAT_EQ(post->localBox.min.x, -0.2f);
  EXPECT_FLOAT_EQ(post->localBox.max.y, 2.0f);
  EXPECT_NE(read.GetInstance(WorldMesh::ClassName, "crate"), nullptr);

  EXPECT_FALSE(leveltool::WriteItems((folder / "none.txt").c_str(), package.c_str(), message));
  EXPECT_EQ(message, "cannot read " + (folder / "none.txt") + ": No such file or directory");
}
