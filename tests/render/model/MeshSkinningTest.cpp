// Skinning: the weights stream (sorting, the cut to four, the bone map in
// first-use order), CPU skinning against hand-computed numbers, the palette
// layout, and the device resources of both classes on the null module: the
// materials chosen by shape name, the buffers and what they hold, and their
// release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "tests/render/model/ModelFixtures.h"
#include "tests/support/ImageFiles.h"

using namespace modelfix;

namespace {

MeshShape ShapeWith(const std::vector<std::vector<VertexInfluence>>& lists) {
  MeshShape shape;
  shape.name = "limb";
  for (const auto& list : lists) {
    shape.vertices.Add(MeshVertex(Vector(1, 2, 3), Vector(0, 1, 0), TexCoord(0, 0)));
    DynamicArray<VertexInfluence> vertex;
    for (const VertexInfluence& influence : list) vertex.Add(influence);
    shape.influences.Add(vertex);
  }
  return shape;
}

TEST(MeshSkinningTest, FiveInfluencesKeepTheFourLargestNormalised) {
  MeshShape shape = ShapeWith({{{7, 0.1f}, {3, 0.4f}, {8, 0.1f}, {5, 0.3f}, {9, 0.1f}}});
  ASSERT_TRUE(shape.SetupVertexWeights());
  EXPECT_EQ(shape.maxInfluences, 4);
  const VertexWeights& record = shape.vertexWeights[0];
  EXPECT_FLOAT_EQ(record.weights[0], 0.4f / 0.9f);
  EXPECT_FLOAT_EQ(record.weights[1], 0.3f / 0.9f);
  EXPECT_FLOAT_EQ(record.weights[2], 0.1f / 0.9f);
  EXPECT_EQ(shape.influences[0].Size(), 5);
  // The swaps that sort them leave 3, 5, 8, 7 (the sort is not stable:
  // 5 moving up pushed 7 behind 8); they take palette entries 0 to 3.
  const uint8_t bones[] = {0, 1, 2, 3};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(record.bones[k], bones[k]) << k;
  ASSERT_EQ(shape.boneMap.Size(), 4);
  const uint16_t joints[] = {3, 5, 8, 7};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(shape.boneMap[k], joints[k]) << k;
  // The shape's own lists are left as they were.
  EXPECT_EQ(shape.influences[0].Size(), 5);
  EXPECT_EQ(shape.influences[0][0].joint, 7);
}

TEST(MeshSkinningTest, RecordsKeepFewWeightsAsStoredAndAZeroSumUndivided) {
  MeshShape shape = ShapeWith({{{2, 0.5f}},
                               {{2, 0.2f}, {4, 0.3f}},
                               {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}});
  ASSERT_TRUE(shape.SetupVertexWeights());
  const VertexWeights& one = shape.vertexWeights[0];
  EXPECT_EQ(one.weights[0], 0.5f);
  EXPECT_EQ(one.weights[1], 0.0f);
  EXPECT_EQ(one.bones[0], 0);
  const VertexWeights& two = shape.vertexWeights[1];
  EXPECT_EQ(two.weights[0], 0.3f);
  EXPECT_EQ(two.weights[1], 0.2f);
  EXPECT_EQ(two.bones[0], 1);  // joint 4, new
  EXPECT_EQ(two.bones[1], 0);  // joint 2, entry 0
  const VertexWeights& zero = shape.vertexWeights[2];
  for (float w : zero.weights) EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(shape.maxInfluences, 4);
}

TEST(MeshSkinningTest, PaletteOrderFollowsEachShapesFirstUse) {
  MeshShape a = ShapeWith({{{1, 1}}, {{2, 1}}, {{3, 1}}});
  MeshShape b = ShapeWith({{{3, 1}}, {{1, 1}}, {{2, 1}}});
  a.SetupVertexWeights();
  b.SetupVertexWeights();
  ASSERT_EQ(a.boneMap.Size(), 3);
  ASSERT_EQ(b.boneMap.Size(), 3);
  EXPECT_EQ(a.boneMap[0], 1);
  EXPECT_EQ(b.boneMap[0], 3);
  EXPECT_EQ(b.RedirectBone(2), 2);
  EXPECT_EQ(b.RedirectBone(9), 3);
}

TEST(MeshSkinningTest, VerticesWithoutInfluenceAreReportedOncePerShape) {
  MeshShape shape = ShapeWith({{}, {{1, 1}}, {}});
  shape.name = "Torso";
  std::vector<std::string> lines;
  GEngineLog.SetTerminal(false);
  GEngineLog.SetCapture(&lines);
  const bool ok = shape.SetupVertexWeights();
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  EXPECT_FALSE(ok);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Bad skining in mesh: Torso"), std::string::npos);
  for (float w : shape.vertexWeights[0].weights) EXPECT_EQ(w, 0.0f);
}

TEST(MeshSkinningTest, CpuSkinningMatchesHandComputedVertices) {
  // v0 one influence of weight 0.5: moved by the full matrix of joint 0
  // (a translation by (10, 0, 0)); v1 0.25 on joint 0 and 0.75 on joint 1
  // (a quarter turn about z: (x, y) -> (-y, x)); v2 none: unchanged.
  MeshShape shape = ShapeWith({{{0, 0.5f}}, {{0, 0.25f}, {1, 0.75f}}, {}});
  shape.vertices[0].normal = Vector(0, 0, 1);
  DynamicArray<Matrix> skinning;
  skinning.Add(Translation(10, 0, 0));
  Matrix turn;
  turn.RotationZ(1.5707963f);
  skinning.Add(turn);
  std::vector<MeshVertex> out(3);
  shape.SkinVertices(skinning, out.data());
  ExpectNear(out[0].position, Vector(11, 2, 3));
  ExpectNear(out[0].normal, Vector(0, 0, 1));
  // 0.25 (11, 2, 3) + 0.75 (-2, 1, 3) = (1.25, 1.25, 3).
  ExpectNear(out[1].position, Vector(1.25f, 1.25f, 3));
  // Normal (0, 1, 0): 0.25 (0, 1, 0) + 0.75 (-1, 0, 0), not renormalised.
  ExpectNear(out[1].normal, Vector(-0.75f, 0.25f, 0));
  ExpectNear(out[2].position, Vector(1, 2, 3));
  EXPECT_EQ(out[1].tex, shape.vertices[1].tex);
}

TEST(MeshSkinningTest, PaletteHoldsTheFirstThreeColumnsForAtMost23Joints) {
  MeshShape shape;
  for (uint16_t j = 0; j < 30; ++j) shape.RedirectBone(uint16_t(29 - j));
  DynamicArray<Matrix> skinning;
  for (int j = 0; j < 30; ++j) {
    Matrix m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.m[r][c] = float(100 * j + 10 * r + c);
    skinning.Add(m);
  }
  std::vector<float> registers(3 * 4 * 30, -1.0f);
  EXPECT_EQ(AnimatedMeshMatPal::PaletteConstants(shape, skinning, registers.data()), 69);
  // Entry 0 is joint 29: register 27 = (m00, m10, m20, m30).
  EXPECT_EQ(registers[0], 2900.0f);
  EXPECT_EQ(registers[1], 2910.0f);
  EXPECT_EQ(registers[3], 2930.0f);
  EXPECT_EQ(registers[4], 2901.0f);   // register 28: column 1
  EXPECT_EQ(registers[11], 2932.0f);  // register 29 ends with m32
  EXPECT_EQ(registers[12 * 22], 700.0f);  // entry 22 is joint 7
  EXPECT_EQ(registers[12 * 23], -1.0f);   // nothing past 23 entries
}

TEST(MeshSkinningTest, PaletteMaterialNamesFollowTheShapeName) {
  const struct {
    const char* shape;
    bool emissive;
    const char* material;
  } cases[] = {{"Body", false, "palskinned"},
               {"Water_Add_Cape", false, "palskinned_wateradd"},
               {"glow", true, "palskinnedemissive"},
               {"cloak_2SIDED_add", true, "palskinnedaddemissive2sided"}};
  for (const auto& c : cases)
    EXPECT_STREQ(AnimatedMeshMatPal::PaletteMaterialName(c.shape, c.emissive).AsChar(), c.material)
        << c.shape;
}

// The figure loaded as the palette class on a device of that class, its
// shape renamed.
class DeviceSkinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("shaders/scripts/default.shader",
               "shader palskinned_wateradd { pass { blend = add } }\n"
               "shader skinned { pass { } }\n"
               "shader skinnedperpixel { pass { } }\n");
  }
  void Load(AnimatedMesh& mesh, const char* shapeName = "body") {
    ASSERT_TRUE(LoadStream(FigureStream(), mesh));
    mesh.shapes[0].name = shapeName;
    mesh.LoadPreprocess(1.0f, "figure");
  }
  DataFolder data;
};

TEST_F(DeviceSkinningTest, ThePaletteClassFillsItsWeightsStreamAndBoneMap) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMeshMatPal mesh;
  Load(mesh);
  const MeshShape& shape = mesh.shapes[0];
  EXPECT_EQ(shape.materialKind, MeshShape::kVertexLit);
  EXPECT_EQ(shape.defaultMaterial, graphics.Materials().FindMaterial("palskinned"));
  EXPECT_EQ(shape.shadowMaterial, graphics.Materials().FindMaterial("palskinnedshadow"));
  EXPECT_EQ(shape.maxInfluences, 2);
  // First use: root (v0), hip (v1), knee (v2), arm (v3).
  ASSERT_EQ(shape.boneMap.Size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shape.boneMap[i], i);
  const std::vector<VertexWeights> weights = graphics.BufferOf<VertexWeights>(shape.weightsBuffer);
  ASSERT_EQ(weights.size(), 4u);
  EXPECT_EQ(weights[1].weights[0], 0.5f);
  EXPECT_EQ(weights[1].bones[0], 1);
  EXPECT_EQ(weights[1].bones[1], 0);
  EXPECT_EQ(weights[3].bones[0], 3);
  const std::vector<MeshVertex> vertices = graphics.BufferOf<MeshVertex>(shape.vertexBuffer);
  ASSERT_EQ(vertices.size(), 4u);
  ExpectNear(vertices[3].position, Vector(0.5f, 1.5f, 0));
  const std::vector<uint16_t> indices = graphics.BufferOf<uint16_t>(shape.indexBuffer);
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(shape.primitiveKind, kTriangleList);
  EXPECT_EQ(mesh.renderKind, AnimatedMesh::kRenderOpaque);
}

TEST_F(DeviceSkinningTest, AWaterAddShapeTakesKind16AndItsBlendMakesTheMeshTranslucent) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMeshMatPal mesh;
  Load(mesh, "Cape_Water_Add");
  EXPECT_EQ(mesh.shapes[0].materialKind, MeshShape::kWater);
  EXPECT_EQ(mesh.shapes[0].defaultMaterial,
            graphics.Materials().FindMaterial("palskinned_wateradd"));
  EXPECT_EQ(mesh.renderKind, AnimatedMesh::kRenderTranslucent);
}

TEST_F(DeviceSkinningTest, FixedFunctionSkinsOnTheCpuIntoADynamicBuffer) {
  NullGraphics graphics(kHwClassFixedFunction);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMeshMatPal mesh;
  Load(mesh);
  const MeshShape& shape = mesh.shapes[0];
  EXPECT_EQ(shape.weightsBuffer, -1);
  const NullBuffer* buffer = graphics.module.record->Buffer(shape.vertexBuffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->format, int(0x8000010a));
  // Every joint moved by (0, 0, 5): skinning = inverse bind x moved pose.
  DynamicArray<Matrix> skinning;
  for (int j = 0; j < 4; ++j) skinning.Add(Translation(0, 0, 5));
  mesh.AnimateGeometry(skinning);
  const std::vector<MeshVertex> vertices = graphics.BufferOf<MeshVertex>(shape.vertexBuffer);
  ASSERT_EQ(vertices.size(), 4u);
  ExpectNear(vertices[1].position, Vector(0, 0.5f, 5));
  ExpectNear(vertices[3].position, Vector(0.5f, 1.5f, 5));
  // Too few matrices for the skeleton: nothing is touched.
  skinning.RemoveLast();
  skinning[0] = Translation(9, 9, 9);
  mesh.AnimateGeometry(skinning);
  ExpectNear(graphics.BufferOf<MeshVertex>(shape.vertexBuffer)[0].position, Vector(0, 1, 5));
}

TEST_F(DeviceSkinningTest, TheCpuClassLooksUpItsPerPixelMaterialLowerCase) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  testimage::Tga tga;
  tga.width = tga.height = 2;
  tga.texels = testimage::Pattern(2, 2);
  data.Write("textures/models/figure/bump.tga", testimage::TgaFile(tga));
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(FigureStream(), mesh));
  mesh.shapes[0].normalMapName = "bump";
  mesh.LoadPreprocess(1.0f, "figure");
  // The script's material (read lower-case) is found, so it draws.
  EXPECT_EQ(mesh.shapes[0].materialKind, MeshShape::kSkinnedPerPixel);
  ASSERT_NE(mesh.shapes[0].defaultMaterial, nullptr);
  EXPECT_EQ(mesh.shapes[0].defaultMaterial, graphics.Materials().FindMaterial("skinnedperpixel"));
  EXPECT_EQ(mesh.shapes[0].defaultMaterial->passCount, 1);
  // With the switch off the plain material is chosen.
  mesh.RenderCleanup();
  mesh.normalMapsEnabled = false;
  mesh.RenderInitialize();
  EXPECT_EQ(mesh.shapes[0].materialKind, MeshShape::kSkinned);
  EXPECT_EQ(mesh.shapes[0].defaultMaterial, graphics.Materials().FindMaterial("skinned"));
}

// A shape's name read from a model file reaches the log escaped, on its
// line: a line break that would forge a line of its own, a terminal's
// escape, a byte of no UTF-8 (the fuzz target's "Bad skining in mesh: \xef?").
TEST_F(DeviceSkinningTest, AShapesNameFromTheModelFileIsLoggedOnItsLine) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  AnimatedMesh source;
  BuildFigure(source);
  source.shapes[0].name = "limb\nVexador 1.0: forged\x1b[31m\xef?";
  source.shapes[0].influences[3].Clear();  // a vertex no joint moves
  data.Write("models/figure.zjmdl", PackageOf(StreamOf(source)));
  std::vector<std::string> lines;
  GEngineLog.SetTerminal(false);
  GEngineLog.SetCapture(&lines);
  AnimatedMeshManager manager;
  const bool loaded = manager.GetMesh("figure", 1.0f) != nullptr;
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Bad skining in mesh: limb\\x0aVexador 1.0: forged\\x1b[31m\\xef?"});
}

TEST_F(DeviceSkinningTest, AShapeNeedingMoreJointsThanThePaletteHoldsIsReportedOnce) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  // 30 joints, all roots; "crowd" moves one vertex by each, "few" uses
  // the first 23 only.
  AnimatedMesh source;
  source.name = "crowd";
  source.skeleton.rootCount = 30;
  for (int j = 0; j < 30; ++j) {
    SkeletonJoint joint;
    joint.name = ("j" + std::to_string(j)).c_str();
    source.skeleton.joints.Add(joint);
  }
  const struct {
    const char* name;
    int joints;
  } shapes[] = {{"crowd", 30}, {"few", 23}};
  for (const auto& s : shapes) {
    std::vector<std::vector<VertexInfluence>> lists;
    for (int j = 0; j < s.joints; ++j) lists.push_back({{uint16_t(j), 1.0f}});
    MeshShape shape = ShapeWith(lists);
    shape.name = s.name;
    for (uint16_t i : {0, 1, 2}) shape.indices.Add(i);
    MeshMaterialGroup group;
    group.primitiveCount = 1;
    shape.groups.Add(group);
    source.shapes.Add(shape);
  }
  AnimatedMeshMatPal mesh;
  ASSERT_TRUE(LoadStream(StreamOf(source), mesh));
  std::vector<std::string> lines;
  GEngineLog.SetTerminal(false);
  GEngineLog.SetCapture(&lines);
  mesh.LoadPreprocess(1.0f, "crowd");
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Too many bones in mesh: crowd (30"), std::string::npos) << lines[0];
  EXPECT_EQ(mesh.shapes[0].boneMap.Size(), 30);
  // The palette still stops at 23 entries (69 registers).
  DynamicArray<Matrix> skinning;
  skinning.Resize(30);
  float registers[MeshShape::kMaxPaletteEntries * 12];
  EXPECT_EQ(AnimatedMeshMatPal::PaletteConstants(mesh.shapes[0], skinning, registers), 69);
}

TEST_F(DeviceSkinningTest, CleanupReleasesEachBufferOnce) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready());
  const int before = graphics.module.record->LiveBuffers();
  {
    AnimatedMeshMatPal mesh;
    Load(mesh);
    EXPECT_EQ(graphics.module.record->LiveBuffers(), before + 3);
    mesh.RenderCleanup();
    EXPECT_EQ(graphics.module.record->LiveBuffers(), before);
    EXPECT_EQ(mesh.shapes[0].vertexBuffer, -1);
    EXPECT_EQ(mesh.shapes[0].weightsBuffer, -1);
    mesh.RenderInitialize();
    EXPECT_EQ(graphics.module.record->LiveBuffers(), before + 3);
  }
  EXPECT_EQ(graphics.module.record->LiveBuffers(), before);
}

}  // namespace
