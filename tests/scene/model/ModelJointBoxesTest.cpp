// The boxes a model keeps for the joints its ragdoll drives, on the small
// test figure (ROOOT with the children leg and arm, one box of skin each):
// each such joint holds, in its bind space, the vertices it or its
// descendants without a body of their own move; the local box follows them
// as posed.
#include <gtest/gtest.h>

#include <vector>

#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "tests/support/TestFigure.h"
#include "world/World.h"

namespace {

class ModelJointBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(figure.ok);
    Entity* entity = world.CreateEntity(kEntityModel, TestFigure::kName, "fig");
    ASSERT_NE(entity, nullptr);
    model = entity->AsModel();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMesh(), nullptr);
    const BindSkeleton& skeleton = model->GetMesh()->skeleton;
    root = skeleton.JointIndex("ROOOT");
    leg = skeleton.JointIndex("leg");
    arm = skeleton.JointIndex("arm");
    ASSERT_GE(root, 0);
    ASSERT_GE(leg, 0);
    ASSERT_GE(arm, 0);
  }
  void Mark(const std::vector<int>& bodies) {
    for (int j = 0; j < model->joints.Size(); ++j) model->joints[j] = ModelJoint();
    for (int j : bodies) model->joints[j].inRagdoll = true;
  }
  bool Empty(int joint) const {
    const BoundingBox& box = model->joints[joint].box;
    return box.min.x > box.max.x;
  }

  TestFigure figure;
  World world;
  Model* model = nullptr;
  int root = -1, leg = -1, arm = -1;
};

void ExpectBox(const BoundingBox& box, const Vector& min, const Vector& max) {
  EXPECT_NEAR(box.min.x, min.x, 1e-4f);
  EXPECT_NEAR(box.min.y, min.y, 1e-4f);
  EXPECT_NEAR(box.min.z, min.z, 1e-4f);
  EXPECT_NEAR(box.max.x, max.x, 1e-4f);
  EXPECT_NEAR(box.max.y, max.y, 1e-4f);
  EXPECT_NEAR(box.max.z, max.z, 1e-4f);
}

TEST_F(ModelJointBoxesTest, AJointWithoutABodyLendsItsVerticesToTheNearestAncestorWithOne) {
  // The arm has no body: its skin joins the root's box. The root stands at
  // (0, 1, 0), the leg at (0.1, 0.5, 0).
  Mark({root, leg});
  model->ProcessRagdoll();
  ExpectBox(model->joints[root].box, Vector(-0.3f, -0.1f, -0.1f), Vector(0.1f, 0.4f, 0.1f));
  ExpectBox(model->joints[leg].box, Vector(-0.1f, -0.5f, -0.05f), Vector(0.1f, 0, 0.05f));
  EXPECT_TRUE(Empty(arm));

  // The local box is the joints' boxes as posed (the bind pose here).
  model->ComputeFrameMatrix(model->frameMatrices, model->worldMatrix);
  model->RecomputeLocalBB();
  ExpectBox(model->localBox, Vector(-0.3f, 0, -0.1f), Vector(0.2f, 1.4f, 0.1f));
}

TEST_F(ModelJointBoxesTest,
       SkinWithNoRagdollAncestorEnlargesNoBoxAndABodyWithoutSkinHoldsItsOrigin) {
  // Only the leg has a body: the root's and the arm's skin goes nowhere.
  Mark({leg});
  model->ProcessRagdoll();
  ExpectBox(model->joints[leg].box, Vector(-0.1f, -0.5f, -0.05f), Vector(0.1f, 0, 0.05f));
  EXPECT_TRUE(Empty(root));
  EXPECT_TRUE(Empty(arm));

  // A leg that no vertex follows holds the single point of its origin.
  AnimatedMesh& mesh = *model->GetMesh();
  for (int s = 0; s < mesh.shapes.Size(); ++s)
    for (int v = 0; v < mesh.shapes[s].influences.Size(); ++v) {
      DynamicArray<VertexInfluence>& list = mesh.shapes[s].influences[v];
      for (int i = 0; i < list.Size(); ++i)
        if (list[i].joint == leg) list[i].joint = uint16_t(root);
    }
  Mark({leg});
  model->ProcessRagdoll();
  ExpectBox(model->joints[leg].box, Vector(0, 0, 0), Vector(0, 0, 0));
}

}  // namespace
