// The sample figure's ragdoll, as the build writes it beside the figure
// (Data/models/biped.hke and biped.rde, from data/models/biped.txt): its
// description loads for the figure made by the world's factory and builds
// on it, a pinned body at every joint but the neck.
#include "core/files/DataPath.h"
#include "scene/model/Model.h"
#include "tests/physics/ragdoll/RagdollTestSupport.h"
#include "world/World.h"

namespace ragdolltest {
namespace {

// The model's joint records as the ragdoll marks them.
class ModelJointRecords final : public RagdollJoints {
 public:
  explicit ModelJointRecords(Model& model) : model(model) {}
  int JointCount() const override { return model.joints.Size(); }
  void SetInRagdoll(int joint) override { model.joints[joint].inRagdoll = true; }
  void SetJointMatrix(int joint, const Matrix& matrix) override {
    model.joints[joint].matrix = matrix;
  }

 private:
  Model& model;
};

class SampleFigureRagdollTest : public RagdollTest {
 protected:
  void SetUp() override {
    RagdollTest::SetUp();
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    binFolder = std::make_unique<ScopedDirectory>(VEX_BIN_DIR);
    Entity* entity = level.CreateEntity(kEntityModel, "biped", "figure");
    ASSERT_NE(entity, nullptr);
    figure = entity->AsModel();
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(figure->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
    records = std::make_unique<ModelJointRecords>(*figure);
  }
  void TearDown() override {
    binFolder.reset();
    SetDataFolder(nullptr);
    RagdollTest::TearDown();
  }
  RagdollModel FigureModel() { return RagdollModel{figure, figure->GetMesh(), records.get()}; }

  World level;
  Model* figure = nullptr;
  std::unique_ptr<ModelJointRecords> records;
  std::unique_ptr<ScopedDirectory> binFolder;
};

TEST_F(SampleFigureRagdollTest, TheFiguresRagdollBuildsOnItsJoints) {
  const RagdollModel model = FigureModel();
  const std::string path = model.ModelFile(".hke");
  EXPECT_EQ(path, "../Data/Models/biped.hke");
  const RagdollDescription* description = Impl().PrecacheRagdollDescription(model, path.c_str());
  ASSERT_NE(description, nullptr) << ::testing::PrintToString(TakeLog());
  EXPECT_EQ(description->ownerName, "biped");
  EXPECT_EQ(description->bodies.size(), 11u);
  EXPECT_EQ(description->constraints.size(), 10u);
  // The settings file was read.
  for (const RagdollBodyDesc& body : description->bodies) {
    if (body.name == "head") {
      EXPECT_FLOAT_EQ(body.angularDamping, 0.1f);
    }
    if (body.name == "knee_l") {
      EXPECT_FLOAT_EQ(body.friction, 3);
    }
  }

  const AnimatedMesh& mesh = *figure->GetMesh();
  std::unique_ptr<RagdollPhysics> ragdoll =
      Impl().CreateRagdoll(model, path.c_str(), mesh.scale, -1);
  ASSERT_NE(ragdoll, nullptr) << ::testing::PrintToString(TakeLog());
  EXPECT_TRUE(TakeLog().empty());
  ASSERT_EQ(ragdoll->bodies.size(), 11u);
  EXPECT_EQ(ragdoll->constraints.size(), 10u);
  for (const RagdollBody& body : ragdoll->bodies) {
    const SkeletonJoint& joint = mesh.skeleton.joints[int(body.joint)];
    SCOPED_TRACE(joint.name.AsChar());
    // The body stands on its joint's bind place and is pinned.
    EXPECT_NEAR((body.body->GetPosition() - joint.absoluteBind.GetRow(3)).Length(), 0, 1e-4);
    EXPECT_EQ(body.body->GetMotion(), KitMotion::Keyframed);
    EXPECT_EQ(body.body->GetWorld(), &Impl().GetKitWorld());
    EXPECT_TRUE(figure->joints[int(body.joint)].inRagdoll);
  }
  const int neck = mesh.skeleton.JointIndex("neck");
  ASSERT_GE(neck, 0);
  EXPECT_FALSE(figure->joints[neck].inRagdoll);
  ragdoll->BuildJointToBody(figure->joints.Size());
  EXPECT_EQ(ragdoll->jointToBody[size_t(neck)], RagdollPhysics::kNoBody);

  // The figure's ragdoll-shaped object comes from the same description.
  float total = -1;
  EXPECT_NE(Impl().CreateRagdollShapedBody(model, total, 1, -1), nullptr);
  EXPECT_GT(total, 0);
  EXPECT_EQ(Impl().RagdollDescriptionCount(), 1);
}

}  // namespace
}  // namespace ragdolltest
