// The model entity drawn on the null device: what it hands the mesh's
// passes (the fade's blend alpha, the skinning palette), warp slots named
// by shapes, the shadow map from the world's pool and the shadow box around
// the model, the looks that change textures and the shared mesh, and the
// skeleton and joint names drawn for debugging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/graphics/DeviceView.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "scene/model/Model.h"
#include "scene/view/FrameLinks.h"
#include "tests/render/model/ModelFixtures.h"
#include "tests/support/ImageFiles.h"
#include "world/World.h"
#include "world/decals/Decal.h"

using namespace modelfix;

namespace {

constexpr const char kScripts[] =
    "shader palskinned { pass {\n map[0] = $colormap\n } }\n"
    "shader blendpalskinned { pass { blend = alpha } }\n"
    "shader palskinned_warp0 { pass { } }\n"
    "shader palskinned_warp0_fake { pass { } }\n"
    "shader palskinned_warp3 { pass { } }\n"
    "shader palskinned_warp3_fake { pass { } }\n"
    "shader palskinned_water { pass { map[0] = $envcubemap } }\n";

class DrawView : public DeviceView {};

// The figure, with further shapes of the given names, written as
// "models/<name>.zjmdl" of the test's data folder.
void WriteFigure(const DataFolder& data, const std::string& name,
                 const std::vector<std::string>& extraShapes) {
  AnimatedMesh mesh;
  BuildFigure(mesh);
  for (const std::string& shapeName : extraShapes) {
    MeshShape shape = mesh.shapes[0];
    shape.name = shapeName.c_str();
    mesh.shapes.Add(shape);
  }
  data.Write("models/" + name + ".zjmdl", PackageOf(StreamOf(mesh), name));
}

class ModelDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.Write("shaders/scripts/default.shader", kScripts);
    WriteFigure(data, "figure", {});
    WriteFigure(data, "warped", {"warp3", "warp7", "warp"});
    graphics = std::make_unique<NullGraphics>(kHwClassNV30);
    ASSERT_TRUE(graphics->Ready());
    NullDeviceConfig config = Record().config;
    config.logCalls = config.snapshotDraws = true;
    NullConfigure(graphics->module.device, &Record(), config);
    graphics->graphics->activeView = &view;
    world = std::make_unique<World>();
  }
  void TearDown() override {
    world.reset();
    if (graphics && graphics->Ready()) graphics->graphics->activeView = nullptr;
  }
  NullDeviceRecord& Record() { return *graphics->module.record; }
  Model* MakeModel(const char* meshName, const char* name = "figure") {
    Entity* entity = world->CreateEntity(kEntityModel, meshName, name);
    Model* model = entity ? entity->AsModel() : nullptr;
    if (model) world->AddEntity(model);
    return model;
  }
  void MakePool(int slots) {
    world->MeshCache().SetShadowMapPool(64, slots);
    world->MeshCache().CreateShadowMaps(graphics->module.device);
  }
  int SlotsInUse() {
    const DynamicArray<AnimatedMeshManager::ShadowMapSlot>& slots = world->MeshCache().GetSlots();
    int n = 0;
    for (int i = 0; i < slots.Size(); ++i) n += slots[i].flags & 1;
    return n;
  }

  DataFolder data;
  DrawView view;
  std::unique_ptr<NullGraphics> graphics;
  std::unique_ptr<World> world;
};

TEST_F(ModelDrawTest, TheFadingModelDrawsInSecondPassesWithTextureFactorAlpha127) {
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetMesh(), nullptr);
  // A new model holds no texture of its own and its joints empty boxes
  // (the model releases what its records hold when it goes).
  for (int i = 0; i < model->shapes.Size(); ++i)
    for (int g = 0; g < model->shapes[i].groups.Size(); ++g) {
      EXPECT_EQ(model->shapes[i].groups[g].base, nullptr);
      EXPECT_EQ(model->shapes[i].groups[g].additive, nullptr);
    }
  for (int j = 0; j < model->joints.Size(); ++j)
    EXPECT_GT(model->joints[j].box.min.x, model->joints[j].box.max.x) << j;
  model->timeToDie = 0.25f;
  model->auxFloat = 0.5f;
  model->Tick(0.0f);
  Record().ClearLog();
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawFirstPass);
  EXPECT_TRUE(Record().draws.empty()) << "not in first passes";
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawSecondPass);
  ASSERT_EQ(Record().draws.size(), 1u);
  const DeviceState& state = Record().draws[0].state;
  EXPECT_EQ(state.states.blend, kBlendAlpha) << "the blended material over every shape";
  EXPECT_EQ(state.states.color, 0x7F000000u);
  // The bind pose: every skinning matrix is the world matrix, in the
  // palette's first register as its first column.
  model->SetPosition(Vector(4, 5, 6));
  Record().ClearLog();
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawSecondPass);
  ASSERT_EQ(Record().draws.size(), 1u);
  const float* first = Record().draws[0].state.vertexConstants[MeshShape::kFirstPaletteRegister];
  EXPECT_FLOAT_EQ(first[3], 4.0f);
  EXPECT_EQ(Record().LastCall(NullOp::SetWorldMatrix)->args[0], 1);
}

TEST_F(ModelDrawTest, WarpShapesTakeTheSlotTheirFifthCharacterNames) {
  Model* model = MakeModel("warped");
  ASSERT_NE(model, nullptr);
  const AnimatedMesh& mesh = *model->GetMesh();
  ASSERT_EQ(mesh.shapes.Size(), 4);
  EXPECT_TRUE(model->warp);
  const struct {
    int shape;
    int slot;  // -1: none
  } cases[] = {{1, 3}, {2, -1}, {3, 0}};
  for (const auto& c : cases) {
    EXPECT_TRUE(mesh.shapes[c.shape].hidden) << c.shape;
    if (c.slot < 0) continue;
    EXPECT_EQ(mesh.warpShapes[c.slot], c.shape);
    const std::string material = "palskinned_warp" + std::to_string(c.slot);
    EXPECT_EQ(mesh.warpMaterials[c.slot], graphics->Materials().FindMaterial(material.c_str()));
    EXPECT_EQ(mesh.warpFallbacks[c.slot],
              graphics->Materials().FindMaterial((material + "_fake").c_str()));
  }
  for (int slot : {1, 2}) EXPECT_EQ(mesh.warpShapes[slot], -1) << "warp7 takes no slot";
  EXPECT_FALSE(mesh.shapes[0].hidden);
}

TEST_F(ModelDrawTest, CreateShadowMapTwiceHoldsOneSlotAndTheBoxEnclosesTheModel) {
  MakePool(3);
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  model->CreateShadowMap(true);
  Texture* first = model->shadowMap;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(model->shadowBlurTarget, world->MeshCache().GetBlurTexture());
  model->CreateShadowMap(true);
  EXPECT_EQ(SlotsInUse(), 1);
  EXPECT_EQ(model->shadowMap, first) << "the same slot back";

  // The box maps the unit cube around the model's world box seen along the
  // shadow direction: every corner inside, the box touched on each axis.
  // (The figure is flat; a box with depth gives the box one too.)
  model->localBox = BoundingBox(Vector(-1, 0, -0.5f), Vector(1, 2, 0.5f));
  model->SetPosition(Vector(3, 0, -2));
  model->Tick(0.0f);
  const Matrix toUnit = model->shadowBox.Inverse();
  float reach[3] = {0, 0, 0};
  const BoundingBox& box = model->worldBox;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                   corner & 4 ? box.max.z : box.min.z);
    const Vector q = toUnit.TransformPoint(p);
    const float coords[3] = {q.x, q.y, q.z};
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(std::fabs(coords[axis]), 0.5f + 1e-4f) << corner << " " << axis;
      reach[axis] = std::max(reach[axis], std::fabs(coords[axis]));
    }
  }
  for (float r : reach) EXPECT_NEAR(r, 0.5f, 1e-4f);
  ExpectNear(model->shadowBox.GetRow(3), box.GetCenter());

  // The shadow pass stamps the world frame.
  world->frameCounter = 9;
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawShadowMap);
  EXPECT_EQ(model->shadowRenderedFrame, 9);

  model->CreateShadowMap(false);
  EXPECT_EQ(SlotsInUse(), 0);
  EXPECT_EQ(model->shadowMap, nullptr);
  world->MeshCache().ReleaseShadowMaps(graphics->module.device);
}

// With the shadow map comes the decal of the definition "shadow": hidden,
// the model's child without following it, and never saved with the game.
TEST_F(ModelDrawTest, TheShadowDecalComesAndGoesWithTheShadowMap) {
  MakePool(3);
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  model->CreateShadowMap(true);
  ASSERT_NE(model->shadowDecal, nullptr);
  const Decal* decal = model->shadowDecal->AsDecal();
  ASSERT_NE(decal, nullptr);
  EXPECT_EQ(decal->Effect()->name, String("shadow"));
  EXPECT_NE(decal->flags & kEntityHidden, 0u);
  EXPECT_EQ(decal->GetParent(), model);
  EXPECT_FALSE(decal->followParent);
  EXPECT_FALSE(World::IsSavedInGame(*decal));
  model->CreateShadowMap(true);
  EXPECT_EQ(model->shadowDecal, decal) << "one decal";

  model->CreateShadowMap(false);
  EXPECT_EQ(model->shadowDecal, nullptr);
  ASSERT_EQ(world->DelayedDeletions().Size(), 1);
  EXPECT_EQ(world->DelayedDeletions()[0], decal);
  world->DeleteDelayedEntities();
  world->MeshCache().ReleaseShadowMaps(graphics->module.device);
}

// A level loaded over one that was not released gives the pool a shape
// again, and the level's Init makes its textures again: the old textures
// are freed while models still hold them. The models let go of them (no
// draw into a freed texture, no slot given back twice) and those that
// want a shadow take one of the new textures.
TEST_F(ModelDrawTest, ModelsLetGoOfShadowMapsThePoolFreedAndTakeNewOnes) {
  const int liveBefore = Record().LiveTextures();
  MakePool(3);
  EXPECT_EQ(Record().LiveTextures(), liveBefore + 4) << "three slots and the blur texture";
  Model* first = MakeModel("figure");
  Model* second = MakeModel("figure", "second");
  ASSERT_TRUE(first && second);
  first->CreateShadowMap(true);
  second->CreateShadowMap(true);
  Texture* held = first->HeldShadowMap();
  ASSERT_NE(held, nullptr);

  // The same shape again keeps the textures and who holds them.
  world->MeshCache().SetShadowMapPool(64, 3, graphics->module.device);
  EXPECT_EQ(Record().LiveTextures(), liveBefore + 4);
  EXPECT_EQ(first->HeldShadowMap(), held);
  EXPECT_EQ(SlotsInUse(), 2);

  // Another shape frees them; the models hold nothing and draw no shadow.
  world->MeshCache().SetShadowMapPool(32, 2, graphics->module.device);
  EXPECT_EQ(Record().LiveTextures(), liveBefore);
  Record().ClearLog();
  first->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawShadowMap);
  EXPECT_TRUE(Record().log.empty()) << "nothing drawn into a freed texture";
  EXPECT_EQ(first->HeldShadowMap(), nullptr);
  EXPECT_EQ(first->shadowBlurTarget, nullptr);

  // Made again: both models take one of the two new textures, and a
  // release of an old one (a model made before that gives back what it
  // held) frees nothing of the new pool.
  world->MeshCache().CreateShadowMaps(graphics->module.device);
  EXPECT_EQ(Record().LiveTextures(), liveBefore + 3);
  Texture* firstNew = first->HeldShadowMap();
  Texture* secondNew = second->HeldShadowMap();
  ASSERT_TRUE(firstNew && secondNew);
  EXPECT_NE(firstNew, secondNew);
  EXPECT_EQ(firstNew->surfaceWidth, 32);
  EXPECT_EQ(first->shadowBlurTarget, world->MeshCache().GetBlurTexture());
  world->MeshCache().ReleaseShadowMap(firstNew, world->MeshCache().Generation() - 1);
  EXPECT_EQ(SlotsInUse(), 2);
  Model* third = MakeModel("figure", "third");
  ASSERT_NE(third, nullptr);
  third->CreateShadowMap(true);
  EXPECT_EQ(third->HeldShadowMap(), nullptr) << "two slots, both taken";
  first->CreateShadowMap(false);
  EXPECT_EQ(SlotsInUse(), 1);

  // Released with the level: the count the test began with.
  world->MeshCache().ReleaseShadowMaps(graphics->module.device);
  EXPECT_EQ(Record().LiveTextures(), liveBefore);
  EXPECT_EQ(second->HeldShadowMap(), nullptr);
}

// A water shape reflects the surroundings from the world's dynamic cube
// map: each draw asks for a redraw of it, and the shape draws only in a
// world frame the cube map was drawn in, with it bound where its material
// reads the reflection; fixed-function hardware reads the still shared one.
TEST_F(ModelDrawTest, AWaterShapeAsksForTheCubeMapAndDrawsWithItInTheFrameItWasDrawn) {
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  AnimatedMesh& mesh = *model->GetMesh();
  const MeshShape kept = mesh.shapes[0];
  mesh.shapes[0].materialKind = MeshShape::kWater;
  mesh.shapes[0].defaultMaterial = graphics->Materials().FindMaterial("palskinned_water");
  ASSERT_NE(mesh.shapes[0].defaultMaterial, nullptr);
  Texture cube(kTextureTarget19), still(kTextureCube);
  cube.surfaceWidth = still.surfaceWidth = 16;
  graphics->module.device->CreateDeviceTexture(&cube);
  graphics->module.device->CreateDeviceTexture(&still);
  ASSERT_GT(cube.handle, 0);
  ASSERT_GT(still.handle, 0);
  world->renderTargets.cubeMap = &cube;
  world->renderTargets.sharedCubeMap = &still;
  // The world lets go of the test's own textures, however the test ends.
  struct Lent {
    World& world;
    ~Lent() { world.renderTargets.cubeMap = world.renderTargets.sharedCubeMap = nullptr; }
  } lent{*world};
  world->frameCounter = 6;
  world->cubeMapUpdatedFrame = 5;
  const int drawFlags = Model::kViewDrawsModels | Model::kDrawFirstPass;

  Record().ClearLog();
  model->Draw(graphics->module.device, drawFlags);
  EXPECT_TRUE(world->cubeMapUpdateRequested);
  EXPECT_TRUE(Record().draws.empty()) << "the cube map is a frame old";

  world->cubeMapUpdateRequested = false;
  world->cubeMapUpdatedFrame = 6;
  model->Draw(graphics->module.device, drawFlags);
  EXPECT_TRUE(world->cubeMapUpdateRequested) << "asked for again: the next frame draws it anew";
  ASSERT_EQ(Record().draws.size(), 1u);
  EXPECT_EQ(Record().draws[0].state.stages[0].texture, cube.handle);

  world->cubeMapUpdateRequested = false;
  graphics->module.device->hwClass = kHwClassFixedFunction;
  world->cubeMapUpdatedFrame = 2;
  Record().ClearLog();
  model->Draw(graphics->module.device, drawFlags);
  EXPECT_FALSE(world->cubeMapUpdateRequested) << "fixed-function hardware redraws none";
  ASSERT_EQ(Record().draws.size(), 1u);
  EXPECT_EQ(Record().draws[0].state.stages[0].texture, still.handle);

  mesh.shapes[0] = kept;
  graphics->module.device->Release(kReleaseTextures, &cube.handle, 1);
  graphics->module.device->Release(kReleaseTextures, &still.handle, 1);
}

TEST_F(ModelDrawTest, SetTextureReplacesOnlyThisModelsTextureAndHoldsOneReference) {
  testimage::Tga tga;
  tga.width = tga.height = 2;
  tga.texels = testimage::Pattern(2, 2);
  data.Write("textures/models/figure/cloth.tga", testimage::TgaFile(tga));
  Model* model = MakeModel("figure");
  Model* other = MakeModel("figure", "other");
  ASSERT_NE(model, nullptr);
  ASSERT_NE(other, nullptr);
  model->SetTexture("SKIN", "cloth");  // the group's texture name, any case
  Texture* replaced = model->shapes[0].groups[0].base;
  ASSERT_NE(replaced, nullptr);
  const int references = replaced->references;
  model->SetTexture("skin", "cloth");
  EXPECT_EQ(model->shapes[0].groups[0].base, replaced);
  EXPECT_EQ(replaced->references, references) << "the old reference is let go";
  EXPECT_EQ(other->shapes[0].groups[0].base, nullptr);
  // The drawn group binds the model's texture.
  Record().ClearLog();
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawFirstPass);
  ASSERT_EQ(Record().draws.size(), 1u);
  EXPECT_EQ(Record().draws[0].state.stages[0].texture, std::max(0, replaced->handle));
}

TEST_F(ModelDrawTest, RefractionAndFresnelChangeTheSharedMeshAndResetRestoresWhiteColours) {
  Model* model = MakeModel("figure");
  Model* other = MakeModel("figure", "other");
  ASSERT_NE(model, nullptr);
  model->SetMaterialRefractFresnel("body", 1.3f, 0.6f, Vector(0.1f, 0.2f, 0.3f),
                                   Vector(0.4f, 0.5f, 0.6f));
  const MeshShape& shape = other->GetMesh()->shapes[0];
  EXPECT_FLOAT_EQ(shape.parameters[4], 1.3f);
  EXPECT_FLOAT_EQ(shape.parameters[5], 0.6f);
  const float colours[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(shape.scales[i], colours[i]) << i;
  model->SetMaterialRefractFresnel("no such shape", 9, 9, Vector(9, 9, 9), Vector(9, 9, 9));
  EXPECT_FLOAT_EQ(shape.parameters[4], 1.3f);
  other->ResetMaterialSpecular();
  EXPECT_FLOAT_EQ(shape.parameters[4], 1.1f);
  EXPECT_FLOAT_EQ(shape.parameters[5], 0.3f);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(shape.scales[i], 1.0f) << i;
}

// The frame's HUD text, recorded.
class PrintingUi : public FrameUiLink {
 public:
  struct Text {
    float x, y;
    uint32_t colour;
    std::string text;
  };
  bool HasHud(GraphicsDevice&) override { return hud; }
  void Print(GraphicsDevice&, const char* font, int, float x, float y, uint32_t argb,
             const char* text) override {
    EXPECT_STREQ(font, "") << "the HUD's font 0";
    texts.push_back({x, y, argb, text});
  }
  bool hud = true;
  std::vector<Text> texts;
};

// In the bind pose: a spike from each joint's parent to the joint (8 line
// segments, its two ends the two joints) and three circles of 12 segments
// about every joint, placed by the joint's matrix, in the skeleton colour.
TEST_F(ModelDrawTest, TheSkeletonIsASpikePerBoneAndCirclesAboutEveryJoint) {
  LineRender& lines = graphics->graphics->lines;
  ASSERT_TRUE(lines.Init(*graphics->graphics));
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  model->SetPosition(Vector(10, 0, 0));
  Record().ClearLog();
  model->Draw(graphics->module.device, Model::kViewDrawsModels | Model::kDrawSkeleton);
  // root (0 1 0), hip below it, knee below the hip, arm up and out.
  const Vector joints[4] = {{10, 1, 0}, {10, 0.5f, 0}, {10, 0, 0}, {10.5f, 1.5f, 0}};
  const int parents[4] = {-1, 0, 1, 0};
  ASSERT_EQ(Record().draws.size(), 3u + 4u) << "3 bones, 4 joints; no mesh";
  const std::vector<Vector> ring = graphics->BufferOf<Vector>(lines.buffer);
  for (size_t i = 0; i < Record().draws.size(); ++i) {
    const NullDraw& draw = Record().draws[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(draw.kind, kLineList);
    EXPECT_EQ(draw.state.states.color, 0x3F003Fu);
    if (i < 3) {
      EXPECT_EQ(draw.primitives, 8);
      const int joint = int(i) + 1;
      ASSERT_LE(size_t(draw.first + 16), ring.size());
      for (int corner = 0; corner < 4; ++corner) {
        EXPECT_LT((ring[draw.first + 4 * corner] - joints[parents[joint]]).Length(), 1e-5f);
        EXPECT_LT((ring[draw.first + 4 * corner + 3] - joints[joint]).Length(), 1e-5f);
      }
    } else {
      EXPECT_EQ(draw.primitives, 36);
      ASSERT_LE(size_t(draw.first + 72), ring.size());
      for (int v = 0; v < 72; ++v)
        EXPECT_NEAR(ring[draw.first + v].Length(), 0.01f, 1e-5f) << "a circle about the joint";
    }
  }
}

// Each joint's name where the active view sees it, in pixels of its
// viewport (y down): the ragdoll's joints in yellow, the others in the
// colour asked for; nothing without a HUD.
TEST_F(ModelDrawTest, JointNamesArePrintedWhereTheViewSeesThemRagdollJointsInYellow) {
  PrintingUi ui;
  FrameLinks links;
  links.ui = &ui;
  const FrameLinks previous = SetFrameLinks(links);
  // The screen is the world's x and y, -1 .. 1 across 640 x 480 pixels.
  Viewport& viewport = view.GetViewport();
  viewport.width = 640;
  viewport.height = 480;
  viewport.worldToScreen = GIdentityMatrix;
  Model* model = MakeModel("figure");
  ASSERT_NE(model, nullptr);
  model->SetPosition(Vector(0, -1, 0));
  model->joints[2].inRagdoll = true;
  model->DrawJointNames(0xFF00FF00u);
  ui.hud = false;
  model->DrawJointNames(0xFF00FF00u);
  SetFrameLinks(previous);

  const struct {
    const char* name;
    float x, y;
    uint32_t colour;
  } expected[] = {{"root", 320, 240, 0xFF00FF00u},
                  {"hip", 320, 360, 0xFF00FF00u},
                  {"knee", 320, 480, 0xFFFFFF00u},
                  {"arm", 480, 120, 0xFF00FF00u}};
  ASSERT_EQ(ui.texts.size(), 4u);
  for (size_t i = 0; i < ui.texts.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(ui.texts[i].text, expected[i].name);
    EXPECT_EQ(ui.texts[i].x, expected[i].x);
    EXPECT_EQ(ui.texts[i].y, expected[i].y);
    EXPECT_EQ(ui.texts[i].colour, expected[i].colour);
  }
}

}  // namespace
