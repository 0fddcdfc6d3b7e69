// The simple mesh: its body format written and read back, the groups'
// vertex ranges, texture names, copies, and bodies from outside that must
// be refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "render/mesh/SimpleMesh.h"

namespace {

// Builds a small mesh in memory, turns it into the bytes of its body format and parses them again,
// comparing what comes back. Sample supplies the mesh, Body writes it through a growable memory
// file, and Read parses bytes from a second one, so a test usually changes either the mesh or its
// bytes between those steps. The tests that patch bytes depend on the exact layout Sample gives,
// so changing its names or counts moves their offsets. Group ranges, texture slots, copies and
// colour packing are checked directly on objects, without a file.
SimpleMesh Sample() {
  SimpleMesh mesh;
  mesh.bodyName = "body";
  mesh.lightMapName = "maps/light_01";
  mesh.normalMapName = "normals/bump";
  // The x of a position and the z of a vertex vector carry the vertex number, so an element read
  // back in the wrong place shows up in its value.
  for (int i = 0; i < 4; ++i) {
    mesh.vertices.Add(MeshVertex(Vector(float(i), 0, 0), Vector(0, 1, 0), TexCoord(0.5f, 0.25f)));
    mesh.vertexVectors.Add(Vector(1, 0, float(i)));
    mesh.tangents.Add(TangentBasis(Vector(1, 0, 0), Vector(0, 0, 1), TexCoord(1, 2)));
  }
  // Two triangles, 0 1 2 and 2 1 3, to match the group's primitive count of 2; as 16-bit indices
  // they take 12 bytes in the body.
  for (uint16_t i : {0, 1, 2, 2, 1, 3}) mesh.indices.Add(i);
  MeshMaterialGroup group;
  // The folder, the second dot and the upper-case extension are there to be cut: the name reads
  // back as "Brick.Old", losing just the last extension.
  group.name = "Walls\\Brick.Old.TGA";
  group.primitiveCount = 2;
  mesh.groups.Add(group);
  return mesh;
}

std::string Body(const SimpleMesh& mesh) {
  GMemFile file;
  file.OpenGrowable("body", "", nullptr);
  // EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot be used in
  // a function that returns one.
  EXPECT_TRUE(WriteSimpleMesh(file, mesh));
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), file.GetSize());
}

// The caller's mesh goes in as it is, so a test can fill it first and see what a refused or empty
// body leaves in it.
bool Read(const std::string& bytes, SimpleMesh& mesh) {
  GMemFile file;
  file.Open(const_cast<char*>(bytes.data()), long(bytes.size()), false);
  return ReadSimpleMesh(file, mesh);
}

// Overwrites four bytes in place without needing alignment; at + 4 must not pass the end of the
// string.
void PutInt(std::string& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

TEST(SimpleMeshTest, ABodyReadsBackWithBaseNamesAndGroupRanges) {
  const SimpleMesh source = Sample();
  SimpleMesh mesh;
  ASSERT_TRUE(Read(Body(source), mesh));
  EXPECT_STREQ(mesh.bodyName.AsChar(), "body");
  EXPECT_STREQ(mesh.lightMapName.AsChar(), "light_01");
  EXPECT_STREQ(mesh.normalMapName.AsChar(), "bump");
  ASSERT_EQ(mesh.groups.Size(), 1);
  EXPECT_STREQ(mesh.groups[0].name.AsChar(), "Brick.Old");
  // The indices 0 1 2 2 1 3 reach vertices 0 to 3.
  EXPECT_EQ(mesh.groups[0].lowestVertex, 0);
  // The count is the highest vertex less the lowest plus one, 3 - 0 + 1, and not the number of
  // indices.
  EXPECT_EQ(mesh.groups[0].vertexCount, 4);
  ASSERT_EQ(mesh.indices.Size(), 6);
  EXPECT_EQ(mesh.indices[5], 3);
  EXPECT_EQ(mesh.stripIndices.Size(), 0);
  ASSERT_EQ(mesh.vertices.Size(), 4);
  EXPECT_EQ(mesh.vertices[3].position, Vector(3, 0, 0));
  EXPECT_EQ(mesh.vertexVectors[2], Vector(1, 0, 2));
  EXPECT_EQ(mesh.tangents[1].tex, TexCoord(1, 2));
}

// A body read and written again gives the bytes it was read from, however
// often: the names in use are base names, but the names as read go back.
// A name changed since it was read is written as it is now.
TEST(SimpleMeshTest, ABodyReadAndWrittenGivesBackItsBytes) {
  SimpleMesh source = Sample();
  // Two dots make repeated cutting visible: "wall.v2.tga" becomes "wall.v2", and if that were
  // written out the next round would read "wall".
  source.groups[0].name = "wall.v2.tga";
  source.lightMapName = "maps/light.v1.dds";
  const std::string body = Body(source);
  std::string bytes = body;
  for (int round = 0; round < 3; ++round) {
    SimpleMesh mesh;
    ASSERT_TRUE(Read(bytes, mesh)) << round;
    EXPECT_STREQ(mesh.groups[0].name.AsChar(), "wall.v2") << round;
    EXPECT_STREQ(mesh.lightMapName.AsChar(), "light.v1") << round;
    bytes = Body(mesh);
    // Compared with the first body, not the previous round's, so a slow drift over the rounds
    // fails too.
    EXPECT_EQ(bytes, body) << round;
  }
  SimpleMesh mesh;
  ASSERT_TRUE(Read(body, mesh));
  mesh.groups[0].name = "brick";
  // Clearing a name is a change like any other: the name as read must not come back in its place.
  mesh.normalMapName = "";
  SimpleMesh again;
  ASSERT_TRUE(Read(Body(mesh), again));
  EXPECT_STREQ(again.groups[0].name.AsChar(), "brick");
  EXPECT_STREQ(again.normalMapName.AsChar(), "");
  // This name was not touched, so the full "maps/light.v1.dds" was written; writing the base name
  // would have read back as "light".
  EXPECT_STREQ(again.lightMapName.AsChar(), "light.v1");
}

TEST(SimpleMeshTest, GroupRangesRunToTheNextGroupAndAnEmptyOneIsMarked) {
  SimpleMesh mesh = Sample();
  // The list is now 0 1 2 2 1 3 3 3 3. The second group runs from 3 up to the next group's start
  // at 9 and so reaches vertices 1 to 3, while the last one starts at the end of the list and
  // holds nothing.
  for (uint16_t i : {3, 3, 3}) mesh.indices.Add(i);
  mesh.groups[0].primitiveCount = 1;
  MeshMaterialGroup second;
  second.firstIndex = 3;
  MeshMaterialGroup empty;
  empty.firstIndex = 9;
  mesh.groups.Add(second);
  mesh.groups.Add(empty);
  mesh.Init();
  EXPECT_EQ(mesh.groups[0].lowestVertex, 0);
  EXPECT_EQ(mesh.groups[0].vertexCount, 3);
  EXPECT_EQ(mesh.groups[1].lowestVertex, 1);
  EXPECT_EQ(mesh.groups[1].vertexCount, 3);
  EXPECT_EQ(mesh.groups[2].lowestVertex, 4);
  // An empty group keeps the vertex count, 4, as its lowest and 0 as its highest, so the same sum
  // gives 0 - 4 + 1 = -3.
  EXPECT_EQ(mesh.groups[2].vertexCount, 1 - 4);
  // Strips are the list in use when there are any.
  mesh.stripIndices.Add(2);
  mesh.stripIndices.Add(3);
  mesh.Init();
  EXPECT_EQ(mesh.groups[0].lowestVertex, 2);
  // The next group still starts at 3, past the two strip indices, so the range has to stop at the
  // end of the list: 3 - 2 + 1 = 2.
  EXPECT_EQ(mesh.groups[0].vertexCount, 2);
}

TEST(SimpleMeshTest, SetTextureNameKnowsFourSlotsOnly) {
  SimpleMesh mesh;
  // Slots are named by single bits. 3 is two slots at once and 16 is one past the last, so neither
  // may set a bit.
  mesh.SetTextureName(3, "nothing");
  mesh.SetTextureName(16, "nothing");
  EXPECT_EQ(mesh.mapBits, 0);
  mesh.SetTextureName(1, "alpha");
  mesh.SetTextureName(2, "normal");
  mesh.SetTextureName(4, "cube");
  mesh.SetTextureName(8, "detail");
  EXPECT_EQ(mesh.mapBits, 15);
  EXPECT_STREQ(mesh.alphaSlot.name.AsChar(), "alpha");
  EXPECT_STREQ(mesh.normalMapName.AsChar(), "normal");
  EXPECT_STREQ(mesh.cubeMapName.AsChar(), "cube");
  EXPECT_STREQ(mesh.detailSlot.name.AsChar(), "detail");
}

TEST(SimpleMeshTest, CopiesOwnTheirArraysAndNoBufferHandles) {
  SimpleMesh source = Sample();
  source.vertexBuffer = 7;
  source.indexBuffer = 8;
  SimpleMesh copy;
  copy = source;
  // Writing through the copy and then looking at the source shows whether the two share an array.
  copy.vertices[0].position = Vector(9, 9, 9);
  copy.groups[0].name = "other";
  EXPECT_EQ(source.vertices[0].position, Vector(0, 0, 0));
  EXPECT_STREQ(source.groups[0].name.AsChar(), "Walls\\Brick.Old.TGA");
  EXPECT_EQ(copy.vertexBuffer, -1);
  EXPECT_EQ(copy.indexBuffer, -1);
  const SimpleMesh constructed(source);
  EXPECT_EQ(constructed.vertices.Size(), 4);
  EXPECT_EQ(constructed.indexBuffer, -1);
  // The handles 7 and 8 were made up for the test, so they are taken out before the source is
  // destroyed.
  source.vertexBuffer = source.indexBuffer = -1;
}

TEST(SimpleMeshTest, ACutBodyFailsAndLeavesTheMeshAsItWas) {
  const std::string body = Body(Sample());
  // Tries each length from no bytes to one short of the whole body, so a cut falls inside every
  // field and between fields.
  for (size_t cut = 0; cut < body.size(); ++cut) {
    SimpleMesh mesh;
    mesh.bodyName = "kept";
    mesh.vertices.Add(MeshVertex(Vector(5, 5, 5), Vector(0, 1, 0), TexCoord(0, 0)));
    EXPECT_FALSE(Read(body.substr(0, cut), mesh)) << cut;
    EXPECT_STREQ(mesh.bodyName.AsChar(), "kept") << cut;
    ASSERT_EQ(mesh.vertices.Size(), 1) << cut;
    EXPECT_EQ(mesh.groups.Size(), 0) << cut;
  }
}

TEST(SimpleMeshTest, HostileBodiesAreRefused) {
  const std::string body = Body(Sample());
  // Offsets in the sample body: names "body" (4+5), light map (4+14),
  // normal map (4+13), the group count at 44, its name (4+20), first index
  // at 72, primitive count at 76, the index count at 80.
  const size_t groupCount = 44, firstIndex = 72, primitives = 76, indexCount = 80, vertices = 104;
  // Guards the offsets: the group count at 44 and the name's length each take 4 bytes, so the text
  // starts at 52. The vertices at 104 follow from 80 + 4 for the index count, 12 of indices, and 4
  // each for the strip and vertex counts.
  ASSERT_EQ(body.compare(52, 5, "Walls"), 0);
  const struct {
    const char* what;
    size_t at;
    int32_t value;
  } cases[] = {
      {"a name longer than the cap", 0, SimpleMesh::kMaxBodyName + 1},
      {"a name past the end", 0, 1 << 30},
      {"more groups than bytes", groupCount, 1 << 28},
      {"a group starting past the list", firstIndex, 7},
      {"a group reaching past the list", primitives, 3},
      {"a negative first index", firstIndex, -1},
      {"more indices than bytes", indexCount, 1 << 30},
      // The vertices follow the indices and the empty strip list.
      {"a vertex position that is no number", vertices, 0x7FC00000},
      {"an infinite vertex position", vertices + 8, int32_t(0xFF800000u)},
  };
  // Each case starts from a good body and spoils one field. With six indices, 3 primitives would
  // need nine and a first index of 7 lies outside; the last two values are the bit patterns of a
  // float NaN and of minus infinity.
  for (const auto& c : cases) {
    std::string bytes = body;
    PutInt(bytes, c.at, c.value);
    SimpleMesh mesh;
    EXPECT_FALSE(Read(bytes, mesh)) << c.what;
    EXPECT_EQ(mesh.vertices.Size(), 0) << c.what;
  }
  // An index naming a vertex that is not there.
  std::string bytes = body;
  const uint16_t wild = 4;
  // Past the 4-byte count and five 2-byte indices lies the sixth index. With vertices 0 to 3, a 4
  // is the first value out of range.
  std::memcpy(&bytes[indexCount + 4 + 10], &wild, 2);
  SimpleMesh mesh;
  EXPECT_FALSE(Read(bytes, mesh));
}

TEST(SimpleMeshTest, CountsBelowOneLeaveArraysAsTheyWere) {
  SimpleMesh empty;
  std::string bytes = Body(empty);
  // Every count of the empty body is 0.
  SimpleMesh mesh = Sample();
  mesh.groups[0].name = "kept";
  ASSERT_TRUE(Read(bytes, mesh));
  EXPECT_EQ(mesh.vertices.Size(), 4);
  EXPECT_EQ(mesh.indices.Size(), 6);
  EXPECT_STREQ(mesh.groups[0].name.AsChar(), "kept");
  DynamicArray<MeshVertex> vertices;
  GMemFile file;
  int32_t none = -3;
  // The file holds the count and nothing after it, so trying to read even one vertex would run out
  // of bytes.
  file.Open(&none, 4, false);
  EXPECT_TRUE(ReadMeshVertices(file, vertices));
  EXPECT_EQ(vertices.Size(), 0);
}

TEST(SimpleMeshTest, ColoursPackAsBlueGreenRedAlpha) {
  Color colour;
  colour.SetFloats(1.0f, 0.5f, 0.0f, 2.0f);
  uint32_t packed;
  std::memcpy(&packed, &colour, 4);
  // From the top byte down: alpha 2.0 is held to FF, red 1.0 is FF, green 0.5 x 255 = 127.5 is cut
  // to 7F, blue is 0.
  EXPECT_EQ(packed, 0xFFFF7F00u);
  const Vector v = colour.ToVector();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_NEAR(v.y, 127.0f / 255.0f, 1e-6f);
  EXPECT_EQ(v.z, 0.0f);
  colour.SetFloats(-1.0f, std::nanf(""), 0.999f, 0.0f);
  std::memcpy(&packed, &colour, 4);
  // Negative and NaN channels both become 0, and 0.999 x 255 = 254.7 is cut to FE rather than
  // rounded up.
  EXPECT_EQ(packed, 0x000000FEu);
}

}  // namespace
