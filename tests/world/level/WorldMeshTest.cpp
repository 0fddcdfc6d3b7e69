// The level mesh: its mesh record and its save-game record written and
// read back, records from outside refused whole, the object-stream form,
// its name tags, geometry and its device buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "core/math/Matrix.h"
#include "render/device/RenderDevice.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"
#include "tests/support/DamagedRecords.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/RecordingDevice.h"

namespace {

// Runs SaveMesh into a growing memory file and copies the result out. The string takes an explicit
// length because the record is binary and holds zero bytes, which would end a plain C string
// early. The check is EXPECT, as a fatal ASSERT cannot be used in a function that returns a value.
std::string Record(WorldMesh& mesh) {
  GMemFile file;
  file.OpenGrowable("record", "", nullptr);
  EXPECT_EQ(mesh.SaveMesh(&file), 1);
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), file.GetSize());
}

// Hands the mesh a memory file opened over the caller's bytes and passes back LoadMesh's own
// result: 1 for a record taken, 0 for one refused. The const_cast is there because Open wants a
// mutable pointer, and the string must stay alive while the load runs.
int Load(const std::string& bytes, WorldMesh& mesh) {
  GMemFile file;
  file.Open(const_cast<char*>(bytes.data()), long(bytes.size()), false);
  return mesh.LoadMesh(&file);
}

// Offsets in the record of Sample(): name "room" (4 + 5) from 4, matrix
// from 13, format at 77, vertex count at 81.
constexpr size_t kFormatAt = 77;
// The name's 4-byte length and its 5 bytes with the terminator end at 13, the 64-byte matrix ends
// at 77, and the format word takes 4 more. A different name in Sample() shifts all of these.
constexpr size_t kVertexCountAt = 81;

// Builds a unit square of two triangles over four vertices, with one group. Most values set here
// differ from one another so that a field read into the wrong place shows up. The translation is
// there to prove that loading drops it. The caller owns the mesh and deletes it.
WorldMesh* Sample() {
  WorldMesh* mesh = levelmesh::Make("room", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0),
                                             Vector(1, 1, 0)},
                                    {0, 1, 2, 2, 1, 3});
  mesh->lightMapName = "lm_room";
  mesh->alphaSlot.name = "mask";
  mesh->alphaSlot.tileU = 3.0f;
  mesh->groups[0].secondSlot.name = "moss";
  mesh->groups[0].secondSlot.panV = 0.25f;
  mesh->worldMatrix.Translation(Vector(5, 6, 7));
  return mesh;
}

// Skips the vertex count, 32 bytes a vertex, a second count, 12 bytes for each of its records,
// then 24 fixed bytes. For Sample() with four of each: 81 + 4 + 128 + 4 + 48 + 24 = 289.
size_t IndexCountAt(size_t vertices, size_t records) {
  return kVertexCountAt + 4 + 32 * vertices + 4 + 12 * records + 24;
}

TEST(WorldMeshTest, AMeshRecordReadsBackWithItsSlotsAndAnIdentityMatrix) {
  WorldMesh* source = Sample();
  const std::string bytes = Record(*source);
  uint32_t magic;
  std::memcpy(&magic, bytes.data(), 4);
  EXPECT_EQ(magic, 0xDEAFBABEu);
  WorldMesh mesh;
  ASSERT_EQ(Load(bytes, mesh), 1);
  EXPECT_STREQ(mesh.name.AsChar(), "room");
  EXPECT_TRUE(mesh.IsNtu());
  // Row 3 holds the translation. The source stood at (5, 6, 7), so a zero row shows that the mesh
  // comes back in its own space, and the boxes below agree with that.
  EXPECT_EQ(mesh.worldMatrix.GetRow(3), Vector(0, 0, 0));
  EXPECT_EQ(mesh.vertices.Size(), 4);
  EXPECT_EQ(mesh.vertexVectors.Size(), 4);
  EXPECT_EQ(mesh.indices.Size(), 6);
  EXPECT_EQ(mesh.worldBox.Max(), Vector(1, 1, 0));
  EXPECT_EQ(mesh.localBox.max, Vector(1, 1, 0));
  ASSERT_EQ(mesh.groups.Size(), 1);
  EXPECT_STREQ(mesh.groups[0].name.AsChar(), "walls/brick");
  EXPECT_EQ(mesh.groups[0].primitiveCount, 2);
  // A group in the record carries just two 16-bit numbers before its slots, so the load has to
  // work this count out. The indices 0, 1, 2, 2, 1, 3 use four different vertices.
  EXPECT_EQ(mesh.groups[0].vertexCount, 4);
  EXPECT_STREQ(mesh.groups[0].secondSlot.name.AsChar(), "moss");
  EXPECT_EQ(mesh.groups[0].secondSlot.panV, 0.25f);
  EXPECT_STREQ(mesh.lightMapName.AsChar(), "lm_room");
  EXPECT_STREQ(mesh.alphaSlot.name.AsChar(), "mask");
  EXPECT_EQ(mesh.alphaSlot.tileU, 3.0f);
  delete source;
}

TEST(WorldMeshTest, TheFormatWordSaysNtuOnlyWhenItIsOne) {
  WorldMesh* source = Sample();
  source->flags &= ~uint32_t(kMeshNtu);
  std::string bytes = Record(*source);
  int32_t format;
  std::memcpy(&format, &bytes[kFormatAt], 4);
  EXPECT_EQ(format, 2);
  // The one record is patched in place and loaded four times. Each of these words is accepted, but
  // only 1 gives an NTU mesh; 0 and 3 load just as 2 does.
  for (const int32_t word : {0, 1, 2, 3}) {
    std::memcpy(&bytes[kFormatAt], &word, 4);
    WorldMesh mesh;
    ASSERT_EQ(Load(bytes, mesh), 1);
    EXPECT_EQ(mesh.IsNtu(), word == 1) << word;
  }
  delete source;
}

TEST(WorldMeshTest, TheLightMapOfTheFirstGroupThatNamesOneAndTheLastBlendMaskWin) {
  WorldMesh* source = Sample();
  for (int g = 0; g < 3; ++g) source->groups.Add(source->groups[0]);
  source->lightMapName = "";
  std::string bytes = Record(*source);
  // Rewrite the groups' slots by hand: group 2 names a light map first.
  WorldMesh mesh;
  GMemFile file;
  file.OpenGrowable("r", "", nullptr);
  // The index count at 289, six 2-byte indices and the group count bring this to 309, where the
  // first group starts. Everything before it is copied unchanged, including the group count of 4,
  // so exactly four groups must be written below.
  const size_t groupsAt = IndexCountAt(4, 4) + 4 + 12 + 4;
  file.Write(bytes.data(), int(groupsAt));
  const char* lightMaps[4] = {"", "", "third", "fourth"};
  const char* masks[4] = {"m0", "m1", "m2", "m3"};
  for (int g = 0; g < 4; ++g) {
    // First index and triangle count. All four groups cover the same two triangles, which keeps
    // each range within the six indices and leaves the slots as the only difference.
    const uint16_t range[2] = {0, 2};
    file.Write(range, 4);
    const float words[4] = {0, 0, 1, 1};
    const float maskWords[4] = {float(g), 0, 1, 1};
    // The slot order in the record is base texture, light map, second texture, blend mask. Each
    // slot is a name followed by four floats.
    for (const char* name : {"base", lightMaps[g], "", masks[g]}) {
      SaveString(file, name[0] ? String(name) : String());
      // The mask's first float is the group's number, so a panU of 3 after loading proves that the
      // winning mask brought its own values along with its name. Comparing pointers is enough
      // here, since no other name in the list has the same text as a mask.
      file.Write(name == masks[g] ? maskWords : words, 16);
    }
  }
  const std::string edited(reinterpret_cast<const char*>(file.GetPtr()), file.GetSize());
  ASSERT_EQ(Load(edited, mesh), 1);
  EXPECT_STREQ(mesh.lightMapName.AsChar(), "third");
  EXPECT_STREQ(mesh.alphaSlot.name.AsChar(), "m3");
  EXPECT_EQ(mesh.alphaSlot.panU, 3.0f);
  delete source;
}

TEST(WorldMeshTest, ACutRecordIsRefusedWholeAndLeavesTheMeshAsItWas) {
  WorldMesh* source = Sample();
  const std::string bytes = Record(*source);
  // Tries each length from zero to one byte short of the full record, so a cut falls inside every
  // field and on every boundary between fields. The name set beforehand exposes a load that writes
  // to the mesh before it has read everything.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    WorldMesh mesh;
    mesh.name = "before";
    EXPECT_EQ(Load(bytes.substr(0, cut), mesh), 0) << cut;
    EXPECT_STREQ(mesh.name.AsChar(), "before") << cut;
    EXPECT_EQ(mesh.vertices.Size(), 0) << cut;
    EXPECT_FALSE(mesh.IsNtu()) << cut;
  }
  delete source;
}

TEST(WorldMeshTest, HostileRecordsAreRefused) {
  WorldMesh* source = Sample();
  const std::string bytes = Record(*source);
  // With Sample()'s sizes the index count is at 289, the group count at 289 + 4 + 12 = 305, and
  // the first group at 309.
  const size_t indexCountAt = IndexCountAt(4, 4);
  const size_t groupCountAt = indexCountAt + 4 + 12;
  const size_t firstGroupAt = groupCountAt + 4;
  // Each case overwrites one field of a good record. A width of 2 copies the low half of the value
  // on a little-endian machine, which suits the 16-bit indices and group ranges. The huge counts
  // must be checked against the bytes left before any storage is sized from them. The index case
  // puts 4 in the sixth index, where 3 is the highest valid vertex.
  const struct {
    const char* what;
    size_t at;
    int32_t value;
    int width;
  } cases[] = {
      {"wrong magic", 0, 0x12345678, 4},
      {"a name over the cap", 4, WorldMesh::kMaxRecordName + 1, 4},
      {"more vertices than bytes", kVertexCountAt, 1 << 24, 4},
      {"more indices than bytes", indexCountAt, 1 << 26, 4},
      {"an index past the vertices", indexCountAt + 4 + 10, 4, 2},
      {"more groups than bytes", groupCountAt, 1000, 4},
      {"a group past the indices", firstGroupAt, 5, 2},
      {"a group's triangles past the indices", firstGroupAt + 2, 3, 2},
      {"a slot name past the end", firstGroupAt + 4, 1 << 20, 4},
  };
  for (const auto& c : cases) {
    std::string hostile = bytes;
    std::memcpy(&hostile[c.at], &c.value, size_t(c.width));
    WorldMesh mesh;
    EXPECT_EQ(Load(hostile, mesh), 0) << c.what;
    EXPECT_EQ(mesh.vertices.Size(), 0) << c.what;
  }
  delete source;
}

TEST(WorldMeshTest, TheObjectStreamFormCarriesTheEntityAndTheBody) {
  WorldMesh* source = Sample();
  source->flags |= kMeshTwoSided;
  GMemFile file;
  file.OpenGrowable("stream", "", nullptr);
  ASSERT_TRUE(source->Save(&file));
  // The same file is written and then read, so it has to be rewound first.
  file.Seek(0, 0);
  WorldMesh mesh;
  ASSERT_TRUE(mesh.Load(&file));
  EXPECT_STREQ(mesh.name.AsChar(), "room");
  // The flag was added after the sample was built, so it can only arrive through the stream. The
  // translation, in contrast, is dropped here too.
  EXPECT_TRUE(mesh.flags & kMeshTwoSided);
  EXPECT_EQ(mesh.worldMatrix.GetRow(3), Vector(0, 0, 0));
  EXPECT_EQ(mesh.vertices.Size(), 4);
  EXPECT_EQ(mesh.groups[0].vertexCount, 4);
  EXPECT_STREQ(mesh.GetClassName(), "WorldMesh");
  delete source;
}

// SetupFlags derives flags and the pass from tags inside the name. Translucent alone gives pass 2,
// translucent with two sides gives pass 4, and the other rows stay at 1. The last row shows that
// tags are matched by case: "TRANS_Phys" sets nothing.
TEST(WorldMeshTest, NameTagsSetFlagsAndPassKinds) {
  const struct {
    const char* name;
    uint32_t flags;
    int pass;
  } cases[] = {
      {"wall_trans_2sided", kMeshTranslucent | kMeshTwoSided, 4},
      {"decal_trans", kMeshTranslucent, 2},
      {"crate_phys", kMeshDynamic | kMeshPhysical, 1},
      {"pool_water", kMeshWater, 1},
      {"pad_tele_noclip", kMeshTeleporter | kMeshNoCollision, 1},
      {"fence_atest_nolight", kMeshAlphaTested | kMeshUnlit, 1},
      {"TRANS_Phys", 0, 1},
  };
  for (const auto& c : cases) {
    WorldMesh mesh;
    mesh.name = c.name;
    // Starting as NTU shows that SetupFlags leaves that bit alone. It is masked out of the
    // comparison so that the table lists only what the name adds.
    mesh.flags = kMeshNtu;
    mesh.SetupFlags();
    EXPECT_EQ(mesh.flags & ~uint32_t(kMeshNtu), c.flags) << c.name;
    EXPECT_EQ(mesh.gunPass, c.pass) << c.name;
  }
  // A blend mask makes a two-UV mesh blended, never an NTU one.
  WorldMesh blended;
  blended.alphaSlot.name = "mask";
  blended.SetupFlags();
  EXPECT_TRUE(blended.flags & kMeshBlended);
  WorldMesh ntu;
  ntu.flags = kMeshNtu;
  ntu.alphaSlot.name = "mask";
  ntu.SetupFlags();
  EXPECT_FALSE(ntu.flags & kMeshBlended);
  // The water mesh becomes the world's.
  World world;
  // The world takes this mesh over, so the test deletes it through DeleteEntity and not directly.
  // The world must then drop its waterMesh pointer, or it would be left pointing at a deleted
  // mesh.
  WorldMesh* pool = levelmesh::Make("pool_water", {Vector(0, 0, 0)}, {});
  world.AddToKindTable(pool);
  world.AddEntity(pool);
  pool->SetupFlags();
  EXPECT_EQ(world.waterMesh, pool);
  world.DeleteEntity(pool);
  EXPECT_EQ(world.waterMesh, nullptr);
}

TEST(WorldMeshTest, GeometryOperations) {
  WorldMesh* mesh = Sample();
  const BoundingBox stale = mesh->worldBox;
  // Moves a vertex without refreshing the box, which makes it visible whether a later call
  // recomputes the box or leaves it.
  mesh->vertices[3].position = Vector(10, 10, 10);
  mesh->PreScale(1.0f);
  EXPECT_EQ(mesh->worldBox.Max(), stale.max);  // 1.0 leaves even a stale box
  // Vertex 3 goes from 10 to 20 on each axis and the box is rebuilt from the vertices, running
  // from 0 to 20. Its centre (10, 10, 10) is what CenterGeometry then subtracts and returns,
  // leaving -10 to 10.
  mesh->PreScale(2.0f);
  EXPECT_EQ(mesh->worldBox.Max(), Vector(20, 20, 20));
  const Vector centre = mesh->CenterGeometry();
  EXPECT_EQ(centre, Vector(10, 10, 10));
  EXPECT_EQ(mesh->worldBox.Min(), Vector(-10, -10, -10));
  EXPECT_TRUE(mesh->flags & kEntityCentred);

  float distance = 0;
  Vector closest;
  // Clears the sample's translation so that the query point and the vertices share one space.
  // Vertex 0 is now at (-10, -10, -10), exactly 1 from the query.
  mesh->worldMatrix.Identity();
  ASSERT_TRUE(mesh->GetClosestPoint(Vector(-10, -10, -9), distance, closest));
  EXPECT_EQ(closest, Vector(-10, -10, -10));
  EXPECT_FLOAT_EQ(distance, 1.0f);
  // The plane has to come from the first triangle, which still lies flat in z. The second includes
  // the moved vertex 3 and is tilted. The absolute value leaves the side the normal faces open.
  const Plane plane = mesh->GetReflectionPlane();
  EXPECT_FLOAT_EQ(std::fabs(plane.normal.z), 1.0f);

  // With no vertices, these calls must return zero values or false and not index into empty
  // arrays.
  WorldMesh empty;
  EXPECT_EQ(empty.GetRandomPoint(), Vector(0, 0, 0));
  EXPECT_FALSE(empty.GetClosestPoint(Vector(0, 0, 0), distance, closest));
  EXPECT_EQ(empty.GetReflectionPlane().normal, Vector(0, 0, 0));

  WorldMesh* moved = Sample();
  moved->worldMatrix.Translation(Vector(5, 0, 0));
  moved->TransformToObjectSpace();
  // The inverse of the world matrix is applied to the vertices: 1 - 5 = -4. The box follows, its
  // minimum going from 0 to -5.
  EXPECT_EQ(moved->vertices[1].position, Vector(-4, 0, 0));
  EXPECT_EQ(moved->worldBox.Min(), Vector(-5, 0, 0));
  delete mesh;
  delete moved;
}

// The query lies a quarter above one vertex in the mesh's own space: that
// vertex is the closest, a quarter away, wherever the mesh was carried.
TEST(WorldMeshTest, TheClosestVertexIsFoundInTheMeshsOwnSpace) {
  Matrix turned, scaled, moved;
  turned.RotationY(1.2f);
  scaled.Scaling(Vector(2, 0.5f, 3));
  moved.Translation(Vector(5, -6, 7));
  // Row 3 is the translation, so the last column feeds w: here w = 0.1x + 2, or 2.1 at vertex 3.
  // Undoing this needs a full inverse with the divide by w; reversing only rotation and
  // translation would miss.
  Matrix projective = moved;
  projective.m[0][3] = 0.1f;
  projective.m[3][3] = 2;
  const struct {
    const char* what;
    Matrix transform;
    int vertex;
  } cases[] = {
      {"moved", moved, 1},
      {"turned and moved", turned * moved, 2},
      {"scaled, turned and moved", scaled * turned * moved, 3},
      {"projective", projective, 3},
  };
  WorldMesh* mesh = Sample();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mesh->worldMatrix = c.transform;
    const Vector vertex = mesh->vertices[c.vertex].position;
    float distance = 0;
    Vector closest;
    ASSERT_TRUE(mesh->GetClosestPoint(c.transform.TransformCoord(vertex + Vector(0, 0, 0.25f)),
                                      distance, closest));
    // Distance is measured in the mesh's space while the closest point comes back in world space.
    // In the scaled case z is stretched by 3, so a distance taken in world space would be 0.75
    // instead.
    EXPECT_NEAR(distance, 0.25f, 1e-4f);
    const Vector expected = c.transform.TransformCoord(vertex);
    EXPECT_NEAR(closest.x, expected.x, 1e-4f);
    EXPECT_NEAR(closest.y, expected.y, 1e-4f);
    EXPECT_NEAR(closest.z, expected.z, 1e-4f);
  }
  // A flat transform has no inverse: the point is taken as it is.
  Matrix flat;
  // A zero z scale makes the determinant zero. Vertex 3 at (1, 1, 0) is then 0.25 below the
  // untransformed query, and the flat matrix maps that vertex onto itself.
  flat.Scaling(Vector(1, 1, 0));
  mesh->worldMatrix = flat;
  float distance = 0;
  Vector closest;
  ASSERT_TRUE(mesh->GetClosestPoint(Vector(1, 1, 0.25f), distance, closest));
  EXPECT_FLOAT_EQ(distance, 0.25f);
  EXPECT_EQ(closest, Vector(1, 1, 0));
  delete mesh;
}

TEST(WorldMeshTest, TheClockRunsModulo256) {
  WorldMesh mesh;
  mesh.Tick(250.0f);
  mesh.Tick(10.0f);
  // 250 + 10 = 260, which wraps to 4.
  EXPECT_FLOAT_EQ(mesh.time, 4.0f);
}

// The two ways of copying differ on purpose in these checks. The copy constructor keeps vertices,
// groups and lights but leaves the indices empty and resets packIndex and sequence to -1.
// Assignment carries the indices and both numbers over. Code that needs a drawable duplicate
// cannot rely on the constructor alone.
TEST(WorldMeshTest, CopiesTakeTheShapeButNoTrianglesAndAssignmentTakesAll) {
  WorldMesh* source = Sample();
  source->packIndex = 3;
  source->sequence = 9;
  source->meshGroup = 2;
  source->specularLights[0] = 12;
  const WorldMesh copy(*source);
  EXPECT_EQ(copy.vertices.Size(), 4);
  EXPECT_EQ(copy.indices.Size(), 0);
  EXPECT_EQ(copy.groups.Size(), 1);
  EXPECT_EQ(copy.packIndex, -1);
  EXPECT_EQ(copy.sequence, -1);
  EXPECT_EQ(copy.specularLights[0], 12);
  WorldMesh assigned;
  assigned = *source;
  EXPECT_EQ(assigned.indices.Size(), 6);
  EXPECT_EQ(assigned.packIndex, 3);
  EXPECT_EQ(assigned.sequence, 9);
  EXPECT_EQ(assigned.meshGroup, 2);
  delete source;
}

TEST(WorldMeshTest, BuffersTakeTheFormatsOfTheVertexKindAndTheDevice) {
  NullRenderModule module;
  ASSERT_TRUE(module.Loaded());
  // The class is set before the recording device is built on top of the module's device. Each
  // round uses new meshes, since the buffers depend on it.
  for (const int hwClass : {1, 5}) {
    module.device->hwClass = hwClass;
    RecordingDevice device(*module.device);
    WorldMesh* ntu = Sample();
    ASSERT_TRUE(ntu->InitializeVBs(&device));
    EXPECT_FALSE(ntu->flags & kMeshBuffersNotReady);
    EXPECT_EQ(ntu->primitiveKind, kTriangleList);
    WorldMesh* twoUv = Sample();
    twoUv->flags &= ~uint32_t(kMeshNtu);
    ASSERT_TRUE(twoUv->InitializeVBs(&device));
    float one;
    // Making two-UV buffers leaves a float 1.0 in the bytes of the colour field. memcpy reads them
    // as a float without breaking the aliasing rules.
    std::memcpy(&one, &twoUv->vertices[2].lit.color, 4);
    EXPECT_EQ(one, 1.0f);
    // For the NTU mesh, class 1 gets the same formats with the top bit set: 266 - 2147483648 =
    // -2147483382, and 16777216 becomes -2130706432 the same way. The two-UV mesh gets plain
    // formats on both classes, plus a tangent buffer of 12 bytes a vertex.
    const std::string ntuFormat = hwClass == 1 ? "-2147483382" : "266";
    const std::string indexFormat = hwClass == 1 ? "-2130706432" : "16777216";
    // The log is compared whole, so the order of creation counts as well: vertices, then tangents
    // if there are any, then indices. The handles are read from the meshes, which also proves that
    // each was stored in the right field.
    const std::vector<std::string> expected = {
        "CreateBuffer(1," + ntuFormat + ",4,32)=" + std::to_string(ntu->vertexBuffer),
        "CreateBuffer(1," + indexFormat + ",6,2)=" + std::to_string(ntu->indexBuffer),
        "CreateBuffer(1,518,4,32)=" + std::to_string(twoUv->vertexBuffer),
        "CreateBuffer(1,8,4,12)=" + std::to_string(twoUv->tangentBuffer),
        "CreateBuffer(1,16777216,6,2)=" + std::to_string(twoUv->indexBuffer),
    };
    EXPECT_EQ(device.log, expected) << hwClass;
    device.log.clear();
    ntu->RenderCleanup(&device, nullptr);
    EXPECT_EQ(ntu->vertexBuffer, -1);
    EXPECT_TRUE(ntu->flags & kMeshBuffersNotReady);
    ntu->RenderCleanup(&device, nullptr);  // twice: nothing more
    // One release each for the vertex and index buffers. Resetting the handles to -1 is what keeps
    // the second call from releasing them again.
    EXPECT_EQ(device.log.size(), 2u);
    twoUv->RenderCleanup(&device, nullptr);
    delete ntu;
    delete twoUv;
  }
}

TEST(WorldMeshTest, MeshesThatCannotHaveBuffersKeepNone) {
  NullRenderModule module;
  ASSERT_TRUE(module.Loaded());
  RecordingDevice device(*module.device);
  WorldMesh* noIndices = levelmesh::Make("m", {Vector(0, 0, 0)}, {});
  EXPECT_FALSE(noIndices->InitializeVBs(&device));
  WorldMesh* shortStream = Sample();
  shortStream->flags &= ~uint32_t(kMeshNtu);
  // Two tangent records for four vertices. The mismatch is found only after the vertex buffer
  // exists, so InitializeVBs has to undo its own work before it fails.
  shortStream->vertexVectors.Shrink(2);
  EXPECT_FALSE(shortStream->InitializeVBs(&device));
  EXPECT_TRUE(shortStream->flags & kMeshBuffersNotReady);
  EXPECT_EQ(shortStream->vertexBuffer, -1);
  // The vertex buffer it made went back to the device.
  ASSERT_EQ(device.log.size(), 2u);
  // rfind with position 0 tests for a prefix, leaving the handle and the rest of the line open.
  EXPECT_EQ(device.log[1].rfind("Release(2,", 0), 0u) << device.log[1];
  delete noIndices;
  delete shortStream;
}

// --- The save-game record ------------------------------------------------------------

bool LoadSaved(WorldMesh& mesh, const std::string& bytes, size_t from) {
  GMemFile file;
  file.Open(const_cast<char*>(bytes.data()) + from, long(bytes.size() - from), false);
  return mesh.LoadEntity(&file);
}

// A mesh's save-game record reads back into another world with its id,
// transform, texture names and entity values; a cut or damaged record is
// refused whole: the mesh keeps every value, its base record's included
// (it takes neither the record's id nor its other fields).
TEST(WorldMeshTest, ASaveRecordRoundTripsAndDamagedOnesAreRefusedWhole) {
  World world;
  auto* source = new WorldMesh;
  source->name = "crate";
  world.AddEntity(source);
  // The rotation has unit length (0.64 + 0.36 = 1), and its third argument is y, as the check
  // after loading shows.
  source->SetPositionAndRotation(Vector(1, 2, 3), Quaternion(0.8f, 0.0f, 0.6f, 0.0f));
  source->detailSlot.name = "grain";
  source->detailSlot.tileU = 4.0f;
  source->normalMapName = "crate_n";
  source->cubeMapName = "sky_c";
  source->aux1 = 7;
  source->timeToDie = 9.0f;
  GMemFile out;
  ASSERT_TRUE(out.OpenGrowable("record", "", nullptr));
  ASSERT_TRUE(source->SaveEntity(&out));
  const std::string bytes(reinterpret_cast<const char*>(out.GetPtr()), size_t(out.Tell()));
  const size_t head = RecordHeadLength(bytes);

  World other;
  // Set before the mesh is added, so the mesh has id 0 until the record supplies one. The refusal
  // checks further down depend on that zero.
  other.loadingIdsSuspended = true;  // the record's id is the saved mesh's own
  auto* loaded = new WorldMesh;
  other.AddEntity(loaded);
  ASSERT_TRUE(LoadSaved(*loaded, bytes, head));
  EXPECT_EQ(loaded->id, source->id);
  EXPECT_EQ(loaded->GetPosition(), Vector(1, 2, 3));
  EXPECT_EQ(loaded->GetRotation().y, 0.6f);
  EXPECT_STREQ(loaded->detailSlot.name.AsChar(), "grain");
  EXPECT_EQ(loaded->detailSlot.tileU, 4.0f);
  EXPECT_STREQ(loaded->normalMapName.AsChar(), "crate_n");
  EXPECT_STREQ(loaded->cubeMapName.AsChar(), "sky_c");
  EXPECT_EQ(loaded->aux1, 7);
  EXPECT_EQ(loaded->timeToDie, 9.0f);

  // Two bytes of mesh tag and 37 of base record come before the position, then 12 bytes of
  // position, 16 of rotation and the physics byte. The detail slot follows: 4 + 6 for "grain" and
  // 16 for its floats. The normal map name is thus at head + 94. Changing the slot's name moves
  // it.
  const size_t tagAt = head, positionAt = head + 2 + 37, turnAt = positionAt + 12,
               physicsAt = turnAt + 16, normalAt = physicsAt + 1 + 4 + 6 + 16;
  const float notFinite = INFINITY;
  const int32_t overCap = WorldMesh::kMaxRecordName + 1;
  // The damage is spread from the first tag to the normal map name. The later cases matter most:
  // by then the id, position, rotation and detail slot have been read, so a load that stored
  // values as it went would fail the checks below.
  const auto records = DamagedRecords(
      bytes,
      {{"a wrong tag", tagAt, "\x55\x5E", 2},
       {"a wrong base record tag", tagAt + 2, "\x00\x00", 2},
       {"a position not finite", positionAt + 4, &notFinite, 4},
       {"a rotation not finite", turnAt + 12, &notFinite, 4},
       // Without a physics system: the object's record cannot be read.
       {"a physics object", physicsAt, "\x01", 1},
       {"a normal map name over the cap", normalAt, &overCap, 4}},
      head);
  for (const auto& [what, record] : records) {
    World fresh;
    fresh.loadingIdsSuspended = true;
    auto* mesh = new WorldMesh;
    fresh.AddEntity(mesh);
    // A default mesh supplies the expected timeToDie and flags, so the test does not repeat the
    // constructor's values.
    const WorldMesh before;
    EXPECT_FALSE(LoadSaved(*mesh, record, head)) << what;
    EXPECT_EQ(mesh->id, 0) << what;
    EXPECT_EQ(mesh->aux1, 0) << what;
    EXPECT_EQ(mesh->timeToDie, before.timeToDie) << what;
    EXPECT_EQ(mesh->flags, before.flags) << what;
    EXPECT_EQ(mesh->GetPosition(), Vector(0, 0, 0)) << what;
    EXPECT_EQ(mesh->detailSlot.name.Len(), 0) << what;
    EXPECT_EQ(mesh->normalMapName.Len(), 0) << what;
  }
  world.Release();
}

}  // namespace
