// The sample game's figure as the build writes it (data/models/biped.txt
// through the model tool into Data/models/): it loads through the mesh
// cache with its joints, size and clips, poses from its walk clip (CPU
// skinning on a fixed-function device, against numbers worked by hand) and
// hands a shader device its weights stream and palette.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/files/DataPath.h"
#include "render/materials/Material.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/SkeletalAnimation.h"
#include "tests/render/model/ModelFixtures.h"

using namespace modelfix;

namespace {

class SampleFigureTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDataFolder(VEX_BIN_DIR "/../Data/"); }
  void TearDown() override { SetDataFolder(nullptr); }

  // The walk at a time: each joint's skinning matrix (inverse bind x pose),
  // the figure standing at the origin.
  static DynamicArray<Matrix> WalkSkinning(const AnimatedMesh& mesh, int clip, float time) {
    DynamicArray<Matrix> pose;
    pose.Resize(mesh.skeleton.JointCount());
    mesh.clips[clip]->Evaluate(pose, time, nullptr, &GIdentityMatrix);
    DynamicArray<Matrix> skinning;
    skinning.Resize(pose.Size());
    for (int j = 0; j < pose.Size(); ++j) skinning[j] = mesh.skeleton.inverseBind[j] * pose[j];
    return skinning;
  }

  static int Joint(const AnimatedMesh& mesh, const char* name) {
    return mesh.skeleton.JointIndex(name);
  }

  // The vertices of the shape at a bind-pose position.
  static std::vector<int> At(const MeshShape& shape, const Vector& where) {
    std::vector<int> found;
    for (int v = 0; v < shape.vertices.Size(); ++v)
      if ((shape.vertices[v].position - where).Length() < 1e-5f) found.push_back(v);
    return found;
  }

  AnimatedMeshManager manager;
};

TEST_F(SampleFigureTest, TheFigureStandsOnItsJointsAndLoadsItsClips) {
  AnimatedMesh* mesh = manager.GetMesh("biped", 1.0f);
  ASSERT_NE(mesh, nullptr) << "Data/models/biped.zjmdl, written by the build";
  EXPECT_STREQ(mesh->GetClassName(), "AnimatedMeshMatPal");
  const BindSkeleton& skeleton = mesh->skeleton;
  ASSERT_EQ(skeleton.JointCount(), 12);
  EXPECT_STREQ(skeleton.joints[0].name.AsChar(), "root");
  // Each joint's parent, by name.
  const struct {
    const char* joint;
    const char* parent;
  } tree[] = {{"spine", "root"},         {"neck", "spine"},   {"head", "neck"},
              {"shoulder_l", "spine"},   {"elbow_l", "shoulder_l"},
              {"shoulder_r", "spine"},   {"elbow_r", "shoulder_r"},
              {"hip_l", "root"},         {"knee_l", "hip_l"}, {"hip_r", "root"},
              {"knee_r", "hip_r"}};
  EXPECT_EQ(skeleton.joints[0].parent, -1);
  for (const auto& link : tree) {
    const int joint = Joint(*mesh, link.joint);
    ASSERT_GE(joint, 0) << link.joint;
    EXPECT_EQ(skeleton.joints[joint].parent, Joint(*mesh, link.parent)) << link.joint;
  }
  // 1.8 m tall, standing on the ground; the knee's place in the bind pose.
  EXPECT_NEAR(mesh->boundingBox.min.y, 0.0f, 1e-6f);
  EXPECT_NEAR(mesh->boundingBox.max.y, 1.8f, 1e-5f);
  ExpectNear(skeleton.joints[Joint(*mesh, "knee_l")].absoluteBind.GetRow(3), Vector(0.1f, 0.45f, 0));
  EXPECT_EQ(mesh->renderKind, AnimatedMesh::kRenderOpaque);

  ASSERT_EQ(mesh->clips.Size(), 1);
  EXPECT_STREQ(mesh->clips[0]->name.AsChar(), "$ragdoll");
  EXPECT_EQ(mesh->LoadAnimation("walk", true, -1), 1);
  EXPECT_EQ(mesh->LoadAnimation("idle", true, -1), 2);
  EXPECT_FLOAT_EQ(mesh->clips[1]->duration, 1.0f);
  EXPECT_FLOAT_EQ(mesh->clips[2]->duration, 2.0f);

  // At scale 2 a second mesh, every place twice as far.
  AnimatedMesh* twice = manager.GetMesh("biped", 2.0f);
  ASSERT_NE(twice, nullptr);
  ASSERT_NE(twice, mesh);
  EXPECT_NEAR(twice->boundingBox.max.y, 3.6f, 1e-5f);
  ExpectNear(twice->skeleton.joints[Joint(*twice, "knee_l")].absoluteBind.GetRow(3),
             Vector(0.2f, 0.9f, 0));
  ExpectNear(twice->skeleton.joints[Joint(*twice, "knee_l")].localBind.GetRow(3),
             Vector(0, -0.9f, 0));
}

// A quarter into the walk (its second key): the pelvis 0.03 up, the left
// knee bent 40 degrees and the right 10, the hips straight. A vertex on the
// knee moves as p' = (p - knee's bind place) x Rx(angle) + knee's place
// now, where (y, z) x Rx(a) = (y cos a - z sin a, y sin a + z cos a):
//   left foot's corner (0.15, 0, 0.14): d = (0.05, -0.45, 0.14), cos 40 =
//     0.766044, sin 40 = 0.642788: y = -0.344720 - 0.089990, z = -0.289255
//     + 0.107246; plus (0.10, 0.48, 0) gives (0.15, 0.045290, -0.182009);
//   right foot's corner (-0.15, 0, 0.14) at 10 degrees (0.984808,
//     0.173648) gives (-0.15, 0.012526, 0.059731);
//   the left knee's ring at (0.10, 0.45, 0.07), half hip, half knee: the
//     knee takes it to (0.10, 0.435005, 0.053623), the hip to (0.10, 0.48,
//     0.07), halfway (0.10, 0.457502, 0.061812);
//   the crown's corner (0.10, 1.80, 0.11) rises with the pelvis.
// A face turned with the knee turns its normal: +z becomes (0, -sin 40,
// cos 40).
TEST_F(SampleFigureTest, TheWalkPosesTheFigureOnAFixedFunctionDevice) {
  NullGraphics graphics(kHwClassFixedFunction);
  ASSERT_TRUE(graphics.Ready()) << RenderModuleError();
  AnimatedMesh* mesh = manager.GetMesh("biped", 1.0f);
  ASSERT_NE(mesh, nullptr);
  const int walk = mesh->LoadAnimation("walk", true, -1);
  ASSERT_EQ(walk, 1);
  mesh->AnimateGeometry(WalkSkinning(*mesh, walk, 0.25f));

  const struct {
    int shape;
    Vector bind, posed;
  } cases[] = {
      {0, {0.15f, 0, 0.14f}, {0.15f, 0.045290f, -0.182008f}},
      {0, {-0.15f, 0, 0.14f}, {-0.15f, 0.012526f, 0.059731f}},
      {0, {0.10f, 0.45f, 0.07f}, {0.10f, 0.457502f, 0.061812f}},
      {1, {0.10f, 1.80f, 0.11f}, {0.10f, 1.83f, 0.11f}},
  };
  for (const auto& c : cases) {
    const MeshShape& shape = mesh->shapes[c.shape];
    const std::vector<MeshVertex> buffer = graphics.BufferOf<MeshVertex>(shape.vertexBuffer);
    ASSERT_EQ(int(buffer.size()), shape.vertices.Size());
    const std::vector<int> found = At(shape, c.bind);
    ASSERT_FALSE(found.empty()) << c.bind.x << " " << c.bind.y << " " << c.bind.z;
    for (int v : found) {
      SCOPED_TRACE(v);
      ExpectNear(buffer[size_t(v)].position, c.posed, 2e-5f);
      EXPECT_EQ(buffer[size_t(v)].tex.u, shape.vertices[v].tex.u);
      if (c.bind.z == 0.14f && c.bind.x > 0 && shape.vertices[v].normal.z == 1.0f)
        ExpectNear(buffer[size_t(v)].normal, Vector(0, -0.642788f, 0.766044f));
    }
  }
}

// On a shader device the vertices stay in the bind pose and the weights go
// in their own stream: one record per vertex, palette indices into the
// shape's bone map (the joints in the order the vertices first use them).
TEST_F(SampleFigureTest, AShaderDeviceHoldsTheWeightsStreamAndThePalette) {
  NullGraphics graphics(kHwClassNV30);
  ASSERT_TRUE(graphics.Ready()) << RenderModuleError();
  AnimatedMesh* mesh = manager.GetMesh("biped", 1.0f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->shapes.Size(), 2);
  const MeshShape& body = mesh->shapes[0];
  const MeshShape& skin = mesh->shapes[1];

  // The clothes: pelvis, torso, then the left leg (its knee ring first:
  // hip, knee), then the right leg; the skin: neck, head, left arm (its
  // elbow ring first), right arm.
  const auto names = [&](const MeshShape& shape) {
    std::vector<std::string> out;
    for (int i = 0; i < shape.boneMap.Size(); ++i)
      out.push_back(mesh->skeleton.joints[shape.boneMap[i]].name.AsChar());
    return out;
  };
  EXPECT_EQ(names(body),
            (std::vector<std::string>{"root", "spine", "hip_l", "knee_l", "hip_r", "knee_r"}));
  EXPECT_EQ(names(skin), (std::vector<std::string>{"neck", "head", "shoulder_l", "elbow_l",
                                                   "shoulder_r", "elbow_r"}));
  EXPECT_EQ(body.maxInfluences, 2);
  EXPECT_EQ(skin.maxInfluences, 2);
  EXPECT_EQ(body.materialKind, MeshShape::kVertexLit);
  ASSERT_NE(body.defaultMaterial, nullptr);
  EXPECT_EQ(body.defaultMaterial, graphics.Materials().FindMaterial("palskinned"));
  EXPECT_GE(body.defaultMaterial->passCount, 1) << "the sample's palette material";

  for (const MeshShape* shape : {&body, &skin}) {
    const std::vector<VertexWeights> weights =
        graphics.BufferOf<VertexWeights>(shape->weightsBuffer);
    ASSERT_EQ(int(weights.size()), shape->vertices.Size());
    const std::vector<MeshVertex> vertices = graphics.BufferOf<MeshVertex>(shape->vertexBuffer);
    ASSERT_EQ(int(vertices.size()), shape->vertices.Size());
    for (int v = 0; v < shape->vertices.Size(); ++v) {
      SCOPED_TRACE(v);
      ExpectNear(vertices[size_t(v)].position, shape->vertices[v].position, 0);
      // Every kept influence names its joint through the bone map; one
      // influence weighs 1, two share 1 (largest first, ties as given).
      const DynamicArray<VertexInfluence>& list = shape->influences[v];
      const VertexWeights& record = weights[size_t(v)];
      ASSERT_GE(list.Size(), 1);
      for (int k = 0; k < list.Size(); ++k) {
        EXPECT_EQ(shape->boneMap[record.bones[k]], list[k].joint);
        if (k < 3) {
          EXPECT_EQ(record.weights[k], list[k].weight);
        }
      }
      for (int k = list.Size(); k < 3; ++k) EXPECT_EQ(record.weights[k], 0.0f);
    }
  }
  // The left knee's ring: hip_l (entry 2) and knee_l (entry 3) half each.
  const std::vector<VertexWeights> weights = graphics.BufferOf<VertexWeights>(body.weightsBuffer);
  for (int v : At(body, Vector(0.10f, 0.45f, 0.07f))) {
    const VertexWeights& record = weights[size_t(v)];
    EXPECT_EQ(record.weights[0], 0.5f);
    EXPECT_EQ(record.weights[1], 0.5f);
    EXPECT_EQ(record.bones[0], 2);
    EXPECT_EQ(record.bones[1], 3);
    EXPECT_EQ(record.bones[2], 0);
  }

  // The palette of the walk's second key: entry i holds the first three
  // columns of joint boneMap[i]'s skinning matrix as rows.
  const int walk = mesh->LoadAnimation("walk", true, -1);
  const DynamicArray<Matrix> skinning = WalkSkinning(*mesh, walk, 0.25f);
  float registers[3 * 4 * MeshShape::kMaxPaletteEntries];
  ASSERT_EQ(AnimatedMeshMatPal::PaletteConstants(body, skinning, registers), 3 * 6);
  const Matrix& knee = skinning[Joint(*mesh, "knee_l")];
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row)
      EXPECT_EQ(registers[12 * 3 + 4 * column + row], knee(row, column)) << row << column;
  // Through it a knee vertex lands where the CPU puts it.
  const Vector foot(0.15f, 0, 0.14f);
  const float* entry = registers + 12 * 3;
  const Vector posed(foot.x * entry[0] + foot.y * entry[1] + foot.z * entry[2] + entry[3],
                     foot.x * entry[4] + foot.y * entry[5] + foot.z * entry[6] + entry[7],
                     foot.x * entry[8] + foot.y * entry[9] + foot.z * entry[10] + entry[11]);
  ExpectNear(posed, Vector(0.15f, 0.045290f, -0.182008f), 2e-5f);
}

}  // namespace
