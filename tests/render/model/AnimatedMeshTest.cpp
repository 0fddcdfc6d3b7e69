// The animated mesh: its object stream written and read back, the
// preparation after loading (relations, bind and inverse bind matrices at a
// scale, the box, the "$ragdoll" clip), lookups, and streams from outside
// that must be refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "tests/render/model/ModelFixtures.h"

using namespace modelfix;

namespace {

TEST(AnimatedMeshTest, AStreamReadsBackWithItsTreeAndInfluences) {
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(FigureStream(), mesh));
  EXPECT_STREQ(mesh.name.AsChar(), "figure");
  ASSERT_EQ(mesh.skeleton.JointCount(), 4);
  const int parents[] = {-1, 0, 1, 0};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(mesh.skeleton.joints[j].parent, parents[j]) << j;
  EXPECT_EQ(mesh.skeleton.JointIndex("knee"), 2);
  EXPECT_EQ(mesh.skeleton.JointIndex("Knee"), -1);
  ASSERT_EQ(mesh.shapes.Size(), 1);
  const MeshShape& shape = mesh.shapes[0];
  EXPECT_STREQ(shape.name.AsChar(), "body");
  ASSERT_EQ(shape.influences.Size(), 4);
  ASSERT_EQ(shape.influences[1].Size(), 2);
  EXPECT_EQ(shape.influences[1][1].joint, 0);
  EXPECT_FLOAT_EQ(shape.influences[1][1].weight, 0.5f);
  EXPECT_EQ(mesh.FindMeshByName("body"), &mesh.shapes[0]);
  EXPECT_EQ(mesh.FindMeshByName("Body"), nullptr);
}

TEST(AnimatedMeshTest, GroupsWithoutPrimitivesAreDropped) {
  AnimatedMesh source;
  BuildFigure(source);
  MeshMaterialGroup empty;
  empty.name = "none";
  source.shapes[0].groups.Insert(empty, 0);
  source.shapes[0].groups[1].firstIndex = 0;
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(StreamOf(source), mesh));
  ASSERT_EQ(mesh.shapes[0].groups.Size(), 1);
  EXPECT_STREQ(mesh.shapes[0].groups[0].name.AsChar(), "skin");
}

TEST(AnimatedMeshTest, PreprocessAtScaleTwoDoublesTranslationsAndInvertsTheBindPose) {
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(FigureStream(), mesh));
  mesh.LoadPreprocess(2.0f, "figure");
  EXPECT_EQ(mesh.scale, 2.0f);
  EXPECT_STREQ(mesh.modelName.AsChar(), "figure");
  // Absolute bind positions: root (0, 1, 0), hip (0, 0.5, 0), knee (0, 0, 0),
  // arm (0.5, 1.5, 0), all doubled.
  const Vector absolute[] = {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}, {1, 3, 0}};
  for (int j = 0; j < 4; ++j) {
    const Matrix& m = mesh.skeleton.joints[j].absoluteBind;
    ExpectNear(m.GetRow(3), absolute[j]);
    // Rotations stay orthonormal.
    EXPECT_NEAR(m.GetRow(0).Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(m.GetRow(1).Length(), 1.0f, 1e-6f);
    ExpectNear(mesh.skeleton.inverseBind[j].GetRow(3), absolute[j] * -1.0f);
  }
  ExpectNear(mesh.skeleton.joints[1].localBind.GetRow(3), Vector(0, -1, 0));
  ExpectNear(mesh.shapes[0].vertices[3].position, Vector(1, 3, 0));
  ExpectNear(mesh.boundingBox.min, Vector(0, 0, 0));
  ExpectNear(mesh.boundingBox.max, Vector(1, 3, 0));
  ASSERT_EQ(mesh.clips.Size(), 1);
  EXPECT_STREQ(mesh.clips[0]->name.AsChar(), "$ragdoll");
  EXPECT_EQ(mesh.FindAnimationByName("$RAGDOLL"), 0);
  // Without a graphics device no materials are chosen: the mesh stays opaque.
  EXPECT_EQ(mesh.renderKind, AnimatedMesh::kRenderOpaque);
}

TEST(AnimatedMeshTest, AnEmptySkeletonAndMeshGiveAPointBox) {
  AnimatedMesh source;
  source.name = "empty";
  AnimatedMesh mesh;
  ASSERT_TRUE(LoadStream(StreamOf(source), mesh));
  mesh.LoadPreprocess(1.0f, "empty");
  EXPECT_EQ(mesh.skeleton.JointCount(), 0);
  EXPECT_EQ(mesh.ComputeBindMatrix(GIdentityMatrix).Size(), 0);
  ExpectNear(mesh.boundingBox.min, Vector(0, 0, 0));
  ExpectNear(mesh.boundingBox.max, Vector(0, 0, 0));
}

TEST(AnimatedMeshTest, EveryCutOfTheStreamIsRefusedWhole) {
  const std::string stream = FigureStream();
  for (size_t length = 0; length < stream.size(); ++length) {
    AnimatedMesh mesh;
    mesh.name = "before";
    ASSERT_FALSE(LoadStream(stream.substr(0, length), mesh)) << length;
    EXPECT_STREQ(mesh.name.AsChar(), "before");
    EXPECT_EQ(mesh.skeleton.JointCount(), 0);
    EXPECT_EQ(mesh.shapes.Size(), 0);
  }
}

// Offsets into the figure's stream: the name "figure" takes 4 + 7 bytes.
constexpr size_t kRootCount = 11;
constexpr size_t kJointCount = 13;
constexpr size_t kFirstJoint = 17;
// A joint record: name (4 + 5 bytes for "root"), matrix, child count.
constexpr size_t kRootChildCount = kFirstJoint + 9 + 64;

TEST(AnimatedMeshTest, StreamsThatBreakTheirCountsAreRefused) {
  const std::string good = FigureStream();
  // The shape's last influence is the arm's joint index (uint16) and weight.
  const size_t lastJoint = good.size() - 6;
  const struct {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"two roots for one tree", kRootCount, std::string("\x02\x00", 2)},
      {"no root", kRootCount, std::string("\x00\x00", 2)},
      {"a child too many", kRootChildCount, "\x03"},
      {"a child too few", kRootChildCount, "\x01"},
      {"a joint count past the bytes", kJointCount, std::string("\xff\xff\x00\x00", 4)},
      {"a negative joint count with a root", kJointCount, std::string("\xff\xff\xff\xff", 4)},
      {"an influence on joint 4 of 4", lastJoint, std::string("\x04\x00", 2)},
      {"an influence on joint 65535", lastJoint, std::string("\xff\xff", 2)},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    AnimatedMesh mesh;
    EXPECT_FALSE(LoadStream(bytes, mesh)) << c.what;
    EXPECT_EQ(mesh.shapes.Size(), 0) << c.what;
  }
}

// A model whose pose or skin is made of a number that is not finite is
// refused whole, as a clip holding such a key is: its joints would reach
// the scripts and the ragdoll as NaN.
TEST(AnimatedMeshTest, NumbersThatAreNotFiniteAreRefusedWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::function<void(AnimatedMesh&)> spoil;
  } cases[] = {
      {"a bind matrix's axis",
       [&](AnimatedMesh& m) { m.skeleton.joints[1].localBind.m[0][0] = nan; }},
      {"a bind matrix's translation",
       [&](AnimatedMesh& m) { m.skeleton.joints[3].localBind.m[3][1] = inf; }},
      {"a vertex position", [&](AnimatedMesh& m) { m.shapes[0].vertices[2].position.z = -inf; }},
      {"an influence's weight",
       [&](AnimatedMesh& m) { m.shapes[0].influences[1][0].weight = nan; }},
  };
  for (const auto& c : cases) {
    AnimatedMesh source;
    BuildFigure(source);
    c.spoil(source);
    AnimatedMesh mesh;
    mesh.name = "before";
    EXPECT_FALSE(LoadStream(StreamOf(source), mesh)) << c.what;
    EXPECT_STREQ(mesh.name.AsChar(), "before") << c.what;
    EXPECT_EQ(mesh.skeleton.JointCount(), 0) << c.what;
    EXPECT_EQ(mesh.shapes.Size(), 0) << c.what;
  }
}

TEST(AnimatedMeshTest, InfluenceListsMustNumberTheVertices) {
  AnimatedMesh source;
  BuildFigure(source);
  source.shapes[0].influences.RemoveLast();
  AnimatedMesh mesh;
  EXPECT_FALSE(LoadStream(StreamOf(source), mesh));
  // Without lists at all every vertex has none (reported when weighted).
  source.shapes[0].influences.Clear();
  ASSERT_TRUE(LoadStream(StreamOf(source), mesh));
  ASSERT_EQ(mesh.shapes[0].influences.Size(), 4);
  EXPECT_EQ(mesh.shapes[0].influences[2].Size(), 0);
}

TEST(AnimatedMeshTest, LongNamesAreRefused) {
  AnimatedMesh source;
  BuildFigure(source);
  source.skeleton.joints[2].name = String('j', AnimatedMesh::kMaxName);
  AnimatedMesh mesh;
  EXPECT_FALSE(LoadStream(StreamOf(source), mesh));
  source.skeleton.joints[2].name = String('j', AnimatedMesh::kMaxName - 1);
  EXPECT_TRUE(LoadStream(StreamOf(source), mesh));
}

}  // namespace
