// Loading a level: map packs written and read back, packs from outside
// refused whole, the roles meshes take by their names, object packages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/objects/ObjectPackage.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "system/ORVSystem.h"
#include "tests/core/objects/ObjectPackageWriter.h"
#include "tests/support/FileContents.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/MapPacks.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/glass/Glass.h"
#include "world/level/LoadingScreenLink.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace {

using levelmesh::Box;
using levelmesh::Quad;

using levelmesh::WritePack;

// Gives an empty string both for a file that cannot be opened and for one of no bytes, so a test
// can use it to check that a refused save left nothing to read. The binary mode keeps the bytes as
// they are on disk, which the byte for byte comparisons of packs need.
std::string ReadBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (!file) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// Slots of the table can be null, so the table's size is not the number of meshes: only filled
// slots count.
int LevelMeshCount(const World& world) {
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  int count = 0;
  for (int i = 0; i < table.Size(); ++i) count += table[i] != nullptr;
  return count;
}

// Finds the first mesh whose whole name matches, skipping null slots. Null means the level kept no
// mesh of that name, which is how the tests see that one was dropped.
WorldMesh* LevelMesh(const World& world, const char* name) {
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  for (int i = 0; i < table.Size(); ++i)
    if (table[i] && table[i]->name == name) return table[i]->AsMesh();
  return nullptr;
}

// Gives each test an empty folder for its packs and the engine's log as a vector of lines, so that
// a test can count what was said as well as read it.
class LevelLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GEngineLog.SetTerminal(false);
    GEngineLog.SetCapture(&log);
    // The counter outlives a world and its number ends up in the anti-portals' names, so names
    // such as "pillar_antyp_antyp0" need it to start at 0 in each test.
    AntiPortal::Counter = 0;
  }
  void TearDown() override {
    // The log writes into a member of the fixture, so it must let go of the vector before the
    // fixture is destroyed.
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
  }
  TempFolder folder;
  std::vector<std::string> log;
};

// Checks the pack's layout from its end: the last four bytes are the magic, the four before them
// the number of meshes. The other tests here build broken packs on that layout.
TEST_F(LevelLoadingTest, APackOfThreeMeshesReadsBackInOrderAndEndsWithItsCountAndMagic) {
  const std::string path =
      WritePack(folder, "three.mpk",
                {Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false),
                 Box("b", Vector(0, 0, 0), Vector(2, 2, 2), false),
                 Quad("c", Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0))});
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 8u);
  int32_t count;
  uint32_t magic;
  std::memcpy(&count, &bytes[bytes.size() - 8], 4);
  std::memcpy(&magic, &bytes[bytes.size() - 4], 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(magic, 0xDEADBEEFu);
  DynamicArray<WorldMesh*> meshes = World::LoadMeshPakArray(path.c_str());
  ASSERT_EQ(meshes.Size(), 3);
  EXPECT_STREQ(meshes[0]->name.AsChar(), "a");
  EXPECT_STREQ(meshes[1]->name.AsChar(), "b");
  EXPECT_STREQ(meshes[2]->name.AsChar(), "c");
  EXPECT_EQ(meshes[1]->worldBox.Max(), Vector(2, 2, 2));
  // A box has six faces of two triangles each: 6 * 2 * 3 = 36 indices.
  EXPECT_EQ(meshes[1]->indices.Size(), 36);
  // Written again, the pack is the same bytes: a pack reads back equal.
  DynamicArray<WorldMesh*> again = meshes;
  const std::string copy = folder / "copy.mpk";
  ASSERT_EQ(World::SaveMeshPakArray(copy.c_str(), again), 1);
  EXPECT_EQ(ReadBytes(copy), bytes);
  // The caller owns the meshes the static reader returns. The second array holds the same
  // pointers, so they are deleted through one of the two only.
  for (int i = 0; i < meshes.Size(); ++i) delete meshes[i];
}

// A pack of two valid records where the second lies inside the first: mesh
// "a" carries the whole record of mesh "b" among its vertex vectors, and
// the table lists "a" and the embedded "b".
std::string Overlapping() {
  TempFolder scratch;
  const std::string alone =
      ReadBytes(WritePack(scratch, "b.mpk", {Box("b", Vector(0, 0, 0), Vector(1, 1, 1), false)}));
  // A pack of one mesh ends with 12 bytes that are not its record: one offset, the count and the
  // magic, four bytes each.
  std::string record = alone.substr(0, alone.size() - 12);
  // The record has to fill whole vectors of 12 bytes, so it is padded with zeros up to the next
  // multiple: 100 bytes would give (100 + 11) / 12 = 9 vectors, 108 bytes.
  record.resize((record.size() + 11) / 12 * 12, '\0');
  WorldMesh* a = Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false);
  a->vertexVectors.Resize(int(record.size() / 12));
  std::memcpy(a->vertexVectors.Elements(), record.data(), record.size());
  std::string pack = ReadBytes(WritePack(scratch, "a.mpk", {a}));
  // The search finds where the hidden record starts in the file. It works because the vertex
  // vectors are stored byte for byte; otherwise the check below fails.
  const size_t inside = pack.find(record);
  EXPECT_NE(inside, std::string::npos);
  pack.resize(pack.size() - 12);  // the records' part
  // The first offset is the outer mesh, the second lands inside it. Both point at whole records,
  // so a reader that checks each record alone would accept the pack.
  const int32_t table[2] = {0, int32_t(inside)};
  const int32_t count = 2;
  const uint32_t magic = World::kMeshPakMagic;
  pack.append(reinterpret_cast<const char*>(table), 8);
  pack.append(reinterpret_cast<const char*>(&count), 4);
  pack.append(reinterpret_cast<const char*>(&magic), 4);
  return pack;
}

// Breaks one thing at a time in a good pack of two meshes and expects the world to stay empty,
// with one line in the log for each pack. The call itself still returns 1, so the result does not
// tell a refused pack from a loaded one.
TEST_F(LevelLoadingTest, PacksThatCannotBeReadLoadNothingAndSaySo) {
  const std::string good = WritePack(folder, "good.mpk",
                                     {Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false),
                                      Box("b", Vector(0, 0, 0), Vector(1, 1, 1), false)});
  const std::string bytes = ReadBytes(good);
  const size_t size = bytes.size();
  // Works on a copy with one 32-bit value replaced, so no case carries over the damage of another.
  const auto edited = [&](size_t at, int32_t value) {
    std::string b = bytes;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  // With two meshes the end of the file is 16 bytes: the offsets at size - 16 and size - 12, the
  // count at size - 8 and the magic at size - 4. The cases below use these places.
  int32_t firstOffset, secondOffset;
  std::memcpy(&firstOffset, &bytes[size - 16], 4);
  std::memcpy(&secondOffset, &bytes[size - 12], 4);
  EXPECT_EQ(firstOffset, 0);
  // Some values are chosen by the layout. A count of size / 4 asks for a table about as long as
  // the whole file, which leaves no room for the count and magic. An offset of size - 12 points
  // into the table, as the records end at size - 16. The record cut short keeps 40 bytes of the
  // second mesh and gets the 16 bytes of the end back, so that its table still reads well and the
  // record itself must be found broken.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an empty file", ""},
      {"a wrong magic", edited(size - 4, 0x12345678)},
      {"a negative count", edited(size - 8, -1)},
      {"a count over 4096", edited(size - 8, 4097)},
      {"a table larger than the file", edited(size - 8, int32_t(size / 4))},
      {"an offset past the records", edited(size - 12, int32_t(size - 12))},
      {"a negative offset", edited(size - 16, -4)},
      {"the largest offset", edited(size - 12, INT32_MAX)},
      {"an offset onto a broken record", edited(size - 12, secondOffset + 1)},
      {"a record cut short", bytes.substr(0, size_t(secondOffset) + 40) + bytes.substr(size - 16)},
      {"a record listed twice", edited(size - 12, firstOffset)},
      {"a record reaching into the next", Overlapping()},
  };
  for (const auto& c : cases) {
    const std::string path = folder.Write("bad.mpk", c.bytes);
    World world;
    // Each case has to be judged by its own lines, as the vector is shared by the whole test.
    log.clear();
    EXPECT_EQ(world.LoadMeshPakFile(path.c_str()), 1) << c.what;
    EXPECT_EQ(LevelMeshCount(world), 0) << c.what;
    // The mesh table alone would not show a mesh that was registered and then taken out again; the
    // id table must not have grown either.
    EXPECT_EQ(world.IdTableSize(), 1) << c.what;
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_NE(log[0].find("bad.mpk not loaded"), std::string::npos) << log[0];
    // The static reader has to refuse the same bytes. It is called after the log was checked, so
    // that what it may say is not counted above.
    EXPECT_EQ(World::LoadMeshPakArray(path.c_str()).Size(), 0) << c.what;
  }
  // Each of the overlapping records reads alone: only their overlap refused
  // the pack.
  const std::string overlapping = Overlapping();
  // The overlapping pack lists two records, so its table starts 16 bytes before the end.
  const size_t table = overlapping.size() - 16;
  for (const int at : {0, 1}) {
    // Keeps the bytes of both records and only one of the two offsets: at 0 the one of "a", at 1
    // the one of "b", four bytes further on. With a count of 1 and the old magic this is a whole
    // pack again.
    std::string one = overlapping.substr(0, table) + overlapping.substr(table + size_t(at) * 4, 4);
    const int32_t count = 1;
    one.append(reinterpret_cast<const char*>(&count), 4);
    one += overlapping.substr(overlapping.size() - 4);
    DynamicArray<WorldMesh*> read = World::LoadMeshPakArray(folder.Write("one.mpk", one).c_str());
    ASSERT_EQ(read.Size(), 1) << at;
    EXPECT_STREQ(read[0]->name.AsChar(), at == 0 ? "a" : "b");
    delete read[0];
  }
  World world;
  log.clear();
  // A file that is not there is reported like a broken one: the result is 1 and the log gets one
  // line.
  EXPECT_EQ(world.LoadMeshPakFile((folder / "missing.mpk").c_str()), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("missing"), std::string::npos);
  // A pack of no meshes is a pack: nothing to say.
  log.clear();
  DynamicArray<WorldMesh*> none;
  const std::string empty = folder / "empty.mpk";
  ASSERT_EQ(World::SaveMeshPakArray(empty.c_str(), none), 1);
  EXPECT_EQ(world.LoadMeshPakFile(empty.c_str()), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(LevelLoadingTest, SavingRefusesMoreMeshesThanAPackHoldsAndFilesItCannotCreate) {
  DynamicArray<WorldMesh*> many;
  WorldMesh mesh;
  // The loop runs up to and including the limit, which makes one mesh too many. The same mesh can
  // stand in all places because saving does not take ownership of it.
  for (int i = 0; i <= World::kMaxPackMeshes; ++i) many.Add(&mesh);
  const std::string path = folder / "many.mpk";
  EXPECT_EQ(World::SaveMeshPakArray(path.c_str(), many), 0);
  EXPECT_TRUE(ReadBytes(path).empty());
  DynamicArray<WorldMesh*> one;
  one.Add(&mesh);
  // The folders on this path do not exist, so the file cannot be created; a pack of one mesh rules
  // out the count as the reason.
  EXPECT_EQ(World::SaveMeshPakArray((folder / "no/such/folder.mpk").c_str(), one), 0);
}

// A pack with a mesh that cannot be written (a group's range past its 16
// bits) is not written at all: the pack there before stays whole.
TEST_F(LevelLoadingTest, APackThatCannotBeWrittenWholeLeavesTheOneThereBefore) {
  const std::string path =
      WritePack(folder, "kept.mpk", {Box("hall", Vector(0, 0, 0), Vector(4, 4, 4), true)});
  const std::string before = ReadBytes(path);
  ASSERT_FALSE(before.empty());
  std::unique_ptr<WorldMesh> room(Box("room", Vector(0, 0, 0), Vector(2, 2, 2), false));
  std::unique_ptr<WorldMesh> wide(Box("wide", Vector(0, 0, 0), Vector(2, 2, 2), false));
  MeshMaterialGroup group;
  // 0x10000 is 65536, one more than the largest value 16 bits can hold.
  group.firstIndex = 0x10000;
  group.primitiveCount = 1;
  wide->groups.Add(group);
  DynamicArray<WorldMesh*> meshes;
  meshes.Add(room.get());
  // The bad mesh comes second, after one that can be written. A writer that went straight to the
  // file would already have replaced the old pack when it met the fault.
  meshes.Add(wide.get());
  EXPECT_EQ(World::SaveMeshPakArray(path.c_str(), meshes), 0);
  EXPECT_EQ(ReadBytes(path), before);
}

// Loads one pack with a mesh for each naming rule and checks which list of the world each ends up
// in. Several names match more than one rule, so the test also fixes which rule wins.
TEST_F(LevelLoadingTest, MeshesTakeTheirRolesByName) {
  const std::string path = WritePack(
      folder, "roles.mpk",
      {Box("hall", Vector(0, 0, 0), Vector(4, 4, 4), true),
       Box("hall_zone", Vector(0, 0, 0), Vector(4, 4, 4), true),
       Box("store_zone", Vector(4, 0, 0), Vector(8, 4, 4), true),
       Quad("door_antyp_portal", Vector(4, 0, 1), Vector(4, 2, 1), Vector(4, 2, 3),
            Vector(4, 0, 3)),
       Box("pillar_antyp", Vector(1, 0, 1), Vector(2, 3, 2), false),
       Box("shutter_antypswitch", Vector(5, 0, 1), Vector(6, 3, 2), false),
       Box("flat_antyp", Vector(1, 0, 1), Vector(2, 0, 2), false),
       Box("pit_death_ice_zone", Vector(0, -1, 0), Vector(1, 0, 1), true),
       Box("rink_ICE_zone", Vector(0, 0, 5), Vector(1, 1, 6), true),
       Box("wall_ladder_zone", Vector(7, 0, 0), Vector(8, 4, 1), true),
       Box("zone_store_switch", Vector(4, 0, 0), Vector(8, 4, 4), true),
       Box("bar_barrier_actgrp3", Vector(3.9f, 0, 1), Vector(4.1f, 2, 3), false),
       Box("crate_actgrp", Vector(5, 0, 5), Vector(6, 1, 6), false),
       Box("fog_volfog", Vector(0, 0, 0), Vector(1, 1, 1), true),
       Box("pane_glass", Vector(0, 0, 0), Vector(1, 1, 0.1f), false),
       levelmesh::Make("dull_glass", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)},
                       {0, 1, 2}, false)});
  World world;
  ASSERT_EQ(world.LoadMeshPak(path.c_str()), 1);

  // Plain geometry: the room, the barrier and the crates; the NTU glass
  // pane is a breakable pane, the two-UV one is dropped.
  EXPECT_EQ(LevelMeshCount(world), 4);
  // The pane stays in the level's mesh table and the glass refers to that same mesh, which is why
  // it is one of the four counted above.
  ASSERT_EQ(world.glasses.Size(), 1);
  EXPECT_EQ(world.glasses[0]->Pane(), LevelMesh(world, "pane_glass"));
  EXPECT_EQ(LevelMesh(world, "pane_glass")->GetWorld(), &world);
  EXPECT_EQ(LevelMesh(world, "dull_glass"), nullptr);
  WorldMesh* hall = LevelMesh(world, "hall");
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->packIndex, 0);
  // The first pack a world loads has index 0, and "hall" is the first mesh in it.
  EXPECT_EQ(hall->sequence, 0);
  EXPECT_FALSE(hall->flags & kEntityMadeAtRunTime);
  EXPECT_GT(hall->id, 0);
  EXPECT_EQ(hall->GetWorld(), &world);
  WorldMesh* bar = LevelMesh(world, "bar_barrier_actgrp3");
  ASSERT_NE(bar, nullptr);
  // A barrier is kept as a mesh but hidden. The number after "actgrp" becomes its group, and a
  // name without a number, as the crate's, gives group 0.
  EXPECT_TRUE(bar->flags & kEntityHidden);
  EXPECT_EQ(bar->meshGroup, 3);
  EXPECT_EQ(LevelMesh(world, "crate_actgrp")->meshGroup, 0);
  // The sequence is the place in the pack, counted from 0. It also counts the zones, portals and
  // anti-portals before the crate, though they are not in the mesh table.
  EXPECT_EQ(LevelMesh(world, "crate_actgrp")->sequence, 12);

  // "portal" comes before "antyp".
  ASSERT_EQ(world.portals.Size(), 1);
  EXPECT_STREQ(world.portals[0]->name.AsChar(), "door_antyp_portal");
  EXPECT_EQ(world.portals[0]->polygon.count, 4);
  ASSERT_EQ(world.antiPortals.Size(), 2);  // the flat one has no hull
  EXPECT_STREQ(world.antiPortals[0]->name.AsChar(), "pillar_antyp_antyp0");
  // "antypswitch" makes an anti-portal like "antyp" does, but one that starts disabled.
  EXPECT_EQ(world.antiPortals[0]->disabled, 0);
  EXPECT_STREQ(world.antiPortals[1]->name.AsChar(), "shutter_antypswitch_antyp1");
  EXPECT_EQ(world.antiPortals[1]->disabled, 1);

  // Only "hall_zone" and "store_zone" are normal zones. The death, ice, ladder and switch zones
  // have lists of their own and take no index among the normal ones.
  ASSERT_EQ(world.NormalZoneCount(), 2);
  EXPECT_STREQ(world.NormalZoneAt(1)->name.AsChar(), "store_zone");
  EXPECT_EQ(world.NormalZoneAt(1)->index, 1);
  EXPECT_TRUE(world.NormalZoneAt(1)->IsBoxZone());
  // The box's corners come out as eight points, while its planes are twelve: as many as its
  // triangles, two on each of six faces.
  EXPECT_EQ(world.NormalZoneAt(1)->points.Size(), 8);
  EXPECT_EQ(world.NormalZoneAt(1)->Planes().Size(), 12);
  ASSERT_EQ(world.deathZones.Size(), 1);
  // The name holds both "death" and "ice", and death wins: the zone is not among the ice zones
  // checked next.
  EXPECT_STREQ(world.deathZones[0]->name.AsChar(), "pit_death_ice_zone");
  ASSERT_EQ(world.iceZones.Size(), 1);
  // The capitals in "rink_ICE_zone" show that the match on "ice" ignores case.
  EXPECT_STREQ(world.iceZones[0]->name.AsChar(), "rink_ICE_zone");
  EXPECT_EQ(world.ladderZones.Size(), 1);
  EXPECT_EQ(world.switchZones.Size(), 1);
  // All sixteen meshes of the pack took a number, the dropped ones included.
  EXPECT_EQ(world.meshSequence, 16);
}

// The pack index belongs to the file and the sequence to the world's loading: a file loaded again
// gets its old index, while its mesh gets the next number.
TEST_F(LevelLoadingTest, APackLoadedTwiceKeepsItsPackIndexAndNumbersOn) {
  const std::string first =
      WritePack(folder, "first.mpk", {Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false)});
  const std::string second =
      WritePack(folder, "second.mpk", {Box("b", Vector(0, 0, 0), Vector(1, 1, 1), false)});
  World world;
  world.LoadMeshPak(first.c_str());
  world.LoadMeshPak(second.c_str());
  world.LoadMeshPak(first.c_str());
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  ASSERT_EQ(table.Size(), 3);
  EXPECT_EQ(table[0]->AsMesh()->packIndex, 0);
  EXPECT_EQ(table[1]->AsMesh()->packIndex, 1);
  EXPECT_EQ(table[2]->AsMesh()->packIndex, 0);
  EXPECT_EQ(table[2]->AsMesh()->sequence, 2);
  world.Release();
  world.LoadMeshPak(second.c_str());
  // Releasing starts the sequence at 0 again but keeps the known packs. Had they been forgotten,
  // the second pack would now get index 0.
  EXPECT_EQ((*world.KindTable(kEntityMesh))[0]->AsMesh()->packIndex, 1);
  EXPECT_EQ((*world.KindTable(kEntityMesh))[0]->AsMesh()->sequence, 0);
}

TEST_F(LevelLoadingTest, ZonesPastSixtyFourAreLeftOutAndSaidSo) {
  DynamicArray<WorldMesh*> zones;
  // 66 zones are two more than the world takes, z64_zone and z65_zone. Each one left out gives a
  // line of its own, hence the two lines expected below.
  for (int i = 0; i < 66; ++i)
    zones.Add(Box(("z" + std::to_string(i) + "_zone").c_str(), Vector(float(i), 0, 0),
                  Vector(float(i + 1), 1, 1), true));
  const std::string path = folder / "zones.mpk";
  ASSERT_EQ(World::SaveMeshPakArray(path.c_str(), zones), 1);
  for (int i = 0; i < zones.Size(); ++i) delete zones[i];
  World world;
  world.LoadMeshPak(path.c_str());
  EXPECT_EQ(world.NormalZoneCount(), 64);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(LevelLoadingTest, ObjectPackagesGiveZonesPortalsAndMeshes) {
  // Saves an object into a file in memory that grows as needed and returns its bytes, the form in
  // which the package builder takes an object's contents.
  const auto stored = [](Object& object) {
    GMemFile file;
    file.OpenGrowable("o", "", nullptr);
    EXPECT_TRUE(object.Save(&file));
    return std::string(reinterpret_cast<const char*>(file.GetPtr()), file.GetSize());
  };
  Zone death, normal, switchy;
  death.name = "pit_death";
  normal.name = "room_zone";
  // In a map pack this name would make a switch zone; here it shows that packages do not sort
  // zones that way.
  switchy.name = "zone_a_switch";
  for (Zone* z : {&death, &normal, &switchy}) z->SetBox(BoundingBox(Vector(0, 0, 0), Vector(1, 1, 1)));
  Portal portal, thin;
  portal.name = "door";
  for (const Vector& p : {Vector(0, 0, 0), Vector(0, 1, 0), Vector(0, 1, 1)}) portal.polygon += p;
  thin.name = "thin";
  // One point makes no polygon, so this portal must be left out when the package is loaded.
  thin.polygon += Vector(0, 0, 0);
  WorldMesh* mesh = Box("crate", Vector(0, 0, 0), Vector(1, 1, 1), false);
  AntiPortal anti;
  anti.name = "ignored";
  const std::string bytes = objpack::Build(
      "level", {{"WorldMesh", "crate", false, stored(*mesh)},
                {"Zone", "pit_death", false, stored(death)},
                {"Portal", "door", false, stored(portal)},
                {"AntiPortal", "ignored", false, stored(anti)},
                {"Zone", "room_zone", false, stored(normal)},
                {"Zone", "zone_a_switch", false, stored(switchy)},
                {"Portal", "thin", false, stored(thin)}});
  // The package holds the saved bytes, so the mesh found in the world later is a new object and
  // this one is no longer needed.
  delete mesh;
  const std::string path = folder.Write("level.dat", bytes);

  World world;
  // Packages load through the same call as map packs, here with a file ending in .dat.
  ASSERT_EQ(world.LoadMeshPak(path.c_str()), 1);
  EXPECT_STREQ(world.GetFirstPackageName().AsChar(), "level.dat");
  ASSERT_EQ(world.deathZones.Size(), 1);
  ASSERT_EQ(world.NormalZoneCount(), 2);  // a package has no switch zones
  EXPECT_STREQ(world.NormalZoneAt(1)->name.AsChar(), "zone_a_switch");
  // The death zone comes first in the package but takes no normal index: "room_zone" is 0 and this
  // one 1.
  EXPECT_EQ(world.NormalZoneAt(1)->index, 1);
  EXPECT_TRUE(world.NormalZoneAt(0)->IsBoxZone());
  ASSERT_EQ(world.portals.Size(), 1);
  EXPECT_EQ(world.portals[0]->planeIndex, 0);
  // The back polygon runs the other way round, so it starts with the last point given to the
  // front, (0, 1, 1).
  EXPECT_EQ(world.portals[0]->backPolygon.points[0], Vector(0, 1, 1));
  EXPECT_EQ(world.antiPortals.Size(), 0);
  WorldMesh* crate = LevelMesh(world, "crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->sequence, 0);
  EXPECT_EQ(crate->packIndex, 0);
  EXPECT_STREQ(crate->fileName.AsChar(), path.c_str());
  EXPECT_EQ(crate->GetWorld(), &world);
  EXPECT_EQ(world.ObjectPackageCount(), 1);
  // The world owns what it took; releasing it frees everything once.
  world.Release();
  EXPECT_EQ(world.ObjectPackageCount(), 0);
  EXPECT_STREQ(world.GetFirstPackageName().AsChar(), "");
}

// The file does not exist, yet each load returns 1 and takes a slot. The limit is on the packages
// named, not on those read, and the first load beyond it returns 0.
TEST_F(LevelLoadingTest, MoreThanSixteenPackagesAreRefused) {
  World world;
  const std::string path = folder / "none.dat";
  for (int i = 0; i < World::kMaxObjectPackages; ++i) EXPECT_EQ(world.LoadMeshPak(path.c_str()), 1);
  // Drops what the earlier loads may have said, so that the one line counted below is the refusal.
  log.clear();
  EXPECT_EQ(world.LoadMeshPak(path.c_str()), 0);
  EXPECT_EQ(world.ObjectPackageCount(), World::kMaxObjectPackages);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(LevelLoadingTest, TheLoadingScreenCountsEveryMeshOfAPack) {
  ASSERT_TRUE(GScript.Init());
  // The counters must exist as globals before loading. The function stands in for the menu's
  // drawing and keeps the last value it was called with.
  GScript.DoString(
      "MenuLocalLoadingScreenObjectsOverall = 0 MenuLocalLoadingScreenObjectsCounter = 0 "
      "Rendered = 0 function Menu_RenderLoadingScreen(n) Rendered = n end");
  {
    const std::string path = WritePack(folder, "two.mpk",
                                       {Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false),
                                        Box("b_zone", Vector(0, 0, 0), Vector(1, 1, 1), true)});
    World world;
    world.inLoadingScreen = true;
    world.LoadMeshPak(path.c_str());
    // The zone counts as well as the plain mesh: both numbers reach 2, and the last drawing call
    // was given 2.
    EXPECT_EQ(GScript.Globals()["MenuLocalLoadingScreenObjectsOverall"].GetInt(), 2);
    EXPECT_EQ(GScript.Globals()["MenuLocalLoadingScreenObjectsCounter"].GetInt(), 2);
    EXPECT_EQ(GScript.Globals()["Rendered"].GetInt(), 2);
  }
  // The world is gone by now: the inner block ends its life before the script system it reports to
  // is released.
  GScript.Release();
}

// The loading bar hears of each pack's objects (each pack fills 20 of its
// units) and of every object loaded; an empty pack announces nothing.
TEST_F(LevelLoadingTest, TheLoadingBarGrowsByEachPacksObjects) {
  // Stands in for the loading screen and writes each call down as text, so that one comparison
  // checks the calls, their values and their order.
  struct Bar : LoadingScreenLink {
    std::vector<std::string> calls;
    bool IsLoadingScreenActive(GraphicsDevice*) override { return true; }
    void AddLoadingObjects(GraphicsDevice*, int count, float step) override {
      calls.push_back("add " + std::to_string(count) + " " + std::to_string(step));
    }
    void LoadingProgress(GraphicsDevice*, int units) override {
      calls.push_back("progress " + std::to_string(units));
    }
  } bar;
  const std::string two = WritePack(folder, "two.mpk",
                                    {Box("a", Vector(0, 0, 0), Vector(1, 1, 1), false),
                                     Box("b", Vector(2, 0, 0), Vector(3, 1, 1), false)});
  const std::string none = WritePack(folder, "none.mpk", {});
  ORVSystem engine;
  ORVSystem* const previous = GEngine;
  GEngine = &engine;
  // Never used as a device: the link only hands it back.
  alignas(16) static char deviceToken[16];
  engine.graphics = reinterpret_cast<GraphicsDevice*>(deviceToken);
  // Setting a link returns the one before it, which is put back after the loads.
  LoadingScreenLink* const before = SetLoadingScreenLink(&bar);
  World world;
  world.LoadMeshPak(none.c_str());
  world.LoadMeshPak(two.c_str());
  SetLoadingScreenLink(before);
  // The token must be out of the engine before the world is released, as releasing with it in
  // place could use it as a real device.
  engine.graphics = nullptr;
  world.Release();
  GEngine = previous;
  // The empty pack leaves no entry. The pack of two announces 2 objects with a step of 20 / 2 = 10
  // units, then reports progress once for each object. Both sides format the step with
  // std::to_string, so the texts match.
  EXPECT_EQ(bar.calls, (std::vector<std::string>{"add 2 " + std::to_string(10.0f), "progress 1",
                                                 "progress 1"}));
}

}  // namespace
