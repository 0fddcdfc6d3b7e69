// The skinned mesh's render passes on the null device: which pass the draw
// flags choose, the pass-major default draw, the constants of each material
// kind, the level-of-detail shader, and the shadow map's border and blur,
// read from the device's call log and its snapshot of every draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render/graphics/DeviceView.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/AnimatedMeshManager.h"
#include "render/model/ModelPose.h"
#include "tests/render/model/ModelFixtures.h"

using namespace modelfix;

namespace {

// Each material's passes carry a blend mode of their own, so a draw tells
// which material and pass made it.
constexpr const char kScripts[] =
    "shader palskinned { pass { blend = none } pass { blend = alpha } }\n"
    "shader palskinnedperpixel { pass { } pass { } pass { } pass { } }\n"
    "shader palskinned_water { pass { blend = add } }\n"
    "shader volpalskin { pass { blend = modulate } }\n"
    "shader palskinnedshadow { pass { blend = filter } }\n"
    "shader blur { pass {\n blend = translucent\n map[0] = $colormap\n } }\n"
    "shader ghostfx { pass { blend = invmodulate } }\n"
    "shader palskinned_fresnel { pass { blend = subtract } }\n"
    "shader palskinned_warp1 { pass { blend = revsubtract } }\n"
    "shader palskinned_warp1_fake { pass { blend = desttranslucent } }\n";

// Adds nothing to DeviceView. The fixture fills in its viewport, level-of-detail distance and
// flags, and the passes find it as the graphics object's active view.
class PassView : public DeviceView {};

// A model as the passes see it; light slot k's record holds 12k .. 12k + 11.
class PassPose : public TestPose {
 public:
  PassPose() {
    // One skinning matrix for each of the figure's four joints, moved up by the joint's number so
    // no two are alike.
    for (int j = 0; j < 4; ++j) skinning.Add(Translation(0, float(j), 0));
    // Four lights of 12 floats. As each float equals its own position, a register's value tells
    // which light and which field it was loaded from.
    for (int i = 0; i < 48; ++i) block[i] = float(i);
  }
  // Hands out the inputs as they are at that moment, so a test can change them between two Render
  // calls.
  void GetDrawInputs(ModelDrawInputs& out) override { out = inputs; }
  // A shape beyond the end of the list is visible, so the empty default hides nothing and {false,
  // true} hides the cape.
  bool ShapeVisible(int shape) const override {
    return shape >= int(hiddenRecords.size()) || !hiddenRecords[size_t(shape)];
  }
  int LightCount() const override { return lights; }
  // Notes how many lights were asked for and answers with no more than the test has set. The block
  // itself never changes here, so the list of requests is the evidence that a pass worked its
  // lights out again.
  int ComputeShaderLights(int n) override {
    asked.push_back(n);
    return std::min(n, lights);
  }
  const float* ShaderLights() const override { return block; }
  void ShadowMapRendered(int32_t frame) override { stamped = frame; }
  void RequestReflection() override { ++requests; }

  ModelDrawInputs inputs;
  int lights = 0;
  float block[48];
  std::vector<int> asked;
  std::vector<bool> hiddenRecords;
  // Stays at -1 until a shadow map is reported as rendered, which sets this to the world's frame
  // number.
  int32_t stamped = -1;
  int requests = 0;
};

// Reads a file of the source tree byte for byte, in binary mode so line ends are kept. A file that
// cannot be opened gives an empty string.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VEX_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Taking the register as a reference to exactly four floats keeps a shorter or longer array from
// being passed by mistake.
void ExpectRegister(const float (&reg)[4], float x, float y, float z, float w, const char* what) {
  EXPECT_FLOAT_EQ(reg[0], x) << what;
  EXPECT_FLOAT_EQ(reg[1], y) << what;
  EXPECT_FLOAT_EQ(reg[2], z) << what;
  EXPECT_FLOAT_EQ(reg[3], w) << what;
}

// The expected values are flat, four to a register: component c of register r is values[4r + c].
// The number in a failure message counts from the first register passed in, not from c0.
void ExpectRegisters(const float (*regs)[4], const float* values, int count, const char* what) {
  for (int r = 0; r < count; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(regs[r][c], values[4 * r + c]) << what << " " << r;
}

// The figure with a second shape "cape" (a copy of "body"), as the palette
// class on a null device of a hardware class, an active view of its own and
// the call log on.
class MeshPassesTest : public ::testing::Test {
 protected:
  // Writes the files alone; the device is made later by Load, because the hardware class differs
  // from test to test and the scripts must be in place first.
  void SetUp() override {
    data.Write("shaders/scripts/default.shader", kScripts);
    // Two distinct skinning shaders: the 1-bone one for two lights, the
    // fallback for every other count.
    const std::string shader = SourceFile("data/shaders/palskin.vso");
    // Both shader files get the same bytes, so the tests tell the two shaders apart by their
    // handles and not by what they compute.
    data.Write("shaders/palskin.vso", shader);
    data.Write("shaders/palskin.bones1.lights2.vso", shader);
  }
  void TearDown() override {
    // The graphics object points at the fixture's view, so the pointer is cleared while both still
    // exist. The check covers a test that made no device or failed to.
    if (graphics && graphics->Ready()) graphics->graphics->activeView = nullptr;
  }

  void Load(int hwClass) {
    // Load may run several times in one test, so it first takes down what the last run made: the
    // mesh before the device it uses, and the view pointer before the graphics object.
    mesh.reset();
    if (graphics && graphics->Ready()) graphics->graphics->activeView = nullptr;
    graphics.reset();
    graphics = std::make_unique<NullGraphics>(hwClass);
    ASSERT_TRUE(graphics->Ready());
    // The tests read the draws' recorded state, so logging and snapshots are switched on before
    // anything is drawn; the rest of the settings are kept.
    NullDeviceConfig config = Record().config;
    config.logCalls = config.snapshotDraws = true;
    NullConfigure(graphics->module.device, &Record(), config);
    // Sixteen different numbers, so a matrix loaded without being transposed cannot pass for the
    // right one.
    view.viewport.worldToScreen = Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    view.viewport.eye = Vector(3, 4, 5);
    view.viewport.width = view.viewport.deviceWidth = 640;
    view.viewport.height = view.viewport.deviceHeight = 480;
    view.skinShaderLodDistance = 10.0f;
    graphics->graphics->activeView = &view;
    // The ring the shadow blur takes its quad from.
    ASSERT_TRUE(graphics->graphics->sprites.Init(graphics->module.device));
    AnimatedMesh source;
    BuildFigure(source);
    // The cape is the body's copy in all but its name. Once loaded it has an index buffer of its
    // own, which is how the tests tell whose draw they are looking at.
    MeshShape cape = source.shapes[0];
    cape.name = "cape";
    source.shapes.Add(cape);
    mesh = std::make_unique<AnimatedMeshMatPal>();
    ASSERT_TRUE(LoadStream(StreamOf(source), *mesh));
    // This step chooses the materials, which needs a graphics device, so it has to follow the
    // set-up above.
    mesh->LoadPreprocess(1.0f, "figure");
    pose.inputs.ambient[0] = 0.2f;
    pose.inputs.ambient[1] = 0.4f;
    pose.inputs.ambient[2] = 0.6f;
    pose.inputs.ambient[3] = 0.8f;
    pose.inputs.ambientScale = 1.5f;
    // Drops what loading put in the log, so a test's first draw is the first one in the record.
    Record().ClearLog();
  }
  NullDeviceRecord& Record() { return *graphics->module.record; }
  Material* Find(const char* name) { return graphics->Materials().FindMaterial(name); }
  // Lists the draws' blend modes in order. Through the modes given in kScripts this reads as a
  // list of materials and passes.
  std::vector<int> Blends() {
    std::vector<int> blends;
    for (const NullDraw& draw : Record().draws) blends.push_back(draw.state.states.blend);
    return blends;
  }
  // The cape becomes warp slot 1.
  void MakeCapeAWarpShape() {
    // Hidden takes the shape out of the default draw, while the warp slot below still reaches it
    // by its shape number.
    mesh->shapes[1].hidden = true;
    mesh->warpShapes[1] = 1;
    mesh->warpMaterials[1] = Find("palskinned_warp1");
    mesh->warpFallbacks[1] = Find("palskinned_warp1_fake");
  }

  // The order of these members matters: they are destroyed from last to first, so the mesh goes
  // before the graphics object, and that before the view it points at.
  DataFolder data;
  PassView view;
  std::unique_ptr<NullGraphics> graphics;
  std::unique_ptr<AnimatedMeshMatPal> mesh;  // goes before the device
  PassPose pose;
};

TEST_F(MeshPassesTest, TheFlagsChooseOnePassFirstMatchWinning) {
  Load(kHwClassNV30);
  MakeCapeAWarpShape();
  // With warp effects on, the slot's own material draws; the end of the test switches them off to
  // reach the fallback.
  graphics->graphics->warpEffects = 1;
  AnimatedMeshManager pool;
  pool.SetShadowMapPool(128, 1);
  pool.CreateShadowMaps(graphics->module.device);
  Texture* map = pool.AcquireShadowMap();
  ASSERT_NE(map, nullptr);
  // Short names for the modes kScripts gives each material, so the table below reads as passes:
  // subtract, for one, belongs to palskinned_fresnel, the material the demon pass draws with.
  const int none = kBlendNone, alpha = kBlendAlpha, modulate = kBlendModulate,
            filter = kBlendFilter, blur = kBlendTranslucent, ghost = kBlendInvModulate,
            demon = kBlendSubtract, warp = kBlendRevSubtract;
  // Where two flags are set, the expected draws show which one wins. A shadow pass with a map
  // gives four draws: two silhouettes, the hidden cape among them, then two blur passes. Without a
  // map it draws nothing and stamps no frame.
  const struct {
    uint32_t flags;
    bool effect;
    bool withMap;
    std::vector<int> blends;
    int32_t stamped;
  } cases[] = {
      // Volume before the shadow map; hidden shapes draw in it.
      {AnimatedMesh::kPassVolume | AnimatedMesh::kPassShadowMap,
       false,
       true,
       {modulate, modulate},
       -1},
      {AnimatedMesh::kPassShadowMap, false, false, {}, -1},
      {AnimatedMesh::kPassShadowMap, false, true, {filter, filter, blur, blur}, 7},
      // A model with the effect byte draws only in the effect passes.
      {0, true, false, {}, -1},
      {AnimatedMesh::kPassDemonFX | AnimatedMesh::kPassGhostFX, true, false, {demon, demon}, -1},
      {AnimatedMesh::kPassGhostFX, true, false, {ghost, ghost}, -1},
      {AnimatedMesh::kPassWarp, false, false, {warp}, -1},
      // The default draw leaves the hidden warp shape out: body, pass-major.
      {0, false, false, {none, alpha}, -1},
  };
  for (const auto& c : cases) {
    Record().ClearLog();
    // Reset each time, so a stamp of 7 can come only from this Render call and its worldFrame.
    pose.stamped = -1;
    pose.inputs.effect = c.effect;
    pose.inputs.shadowMap = c.withMap ? map : nullptr;
    pose.inputs.shadowBlurTarget = pool.GetBlurTexture();
    pose.inputs.worldFrame = 7;
    mesh->Render(pose, int(c.flags));
    EXPECT_EQ(Blends(), c.blends) << std::hex << c.flags << " effect " << c.effect;
    EXPECT_EQ(pose.stamped, c.stamped) << std::hex << c.flags;
  }
  // Without warp effects the slot's fallback draws.
  graphics->graphics->warpEffects = 0;
  Record().ClearLog();
  pose.inputs.effect = false;
  mesh->Render(pose, AnimatedMesh::kPassWarp);
  // The same slot now draws with palskinned_warp1_fake, whose mode is desttranslucent.
  EXPECT_EQ(Blends(), std::vector<int>{kBlendDestTranslucent});
  // The pool's textures belong to the fixture's device, so they are given back before that goes.
  pool.ReleaseShadowMaps(graphics->module.device);
}

TEST_F(MeshPassesTest, TheDefaultDrawIsPassMajorWithTheBlendAlphaInTheTextureFactor) {
  Load(kHwClassNV30);
  pose.inputs.blendAlpha = 0.5f;
  mesh->Render(pose, 0);
  const std::vector<NullDraw>& draws = Record().draws;
  ASSERT_EQ(draws.size(), 4u);
  const int body = mesh->shapes[0].indexBuffer, cape = mesh->shapes[1].indexBuffer;
  // Pass by pass and not shape by shape: both shapes draw the first pass before either draws the
  // second.
  const int order[4] = {body, cape, body, cape};
  const int blends[4] = {kBlendNone, kBlendNone, kBlendAlpha, kBlendAlpha};
  // The expected rows are those of the transposed matrix, since that is how the vertex constants
  // hold it.
  const Matrix vp = view.viewport.worldToScreen.GetTransposed();
  for (size_t i = 0; i < 4; ++i) {
    const DeviceState& state = draws[i].state;
    EXPECT_EQ(state.indexBuffer, order[i]) << i;
    EXPECT_EQ(state.states.blend, blends[i]) << i;
    EXPECT_EQ(state.streamCount, 2) << "vertices and weights";
    // The index buffer says which shape drew, and the second stream must be that same shape's
    // weights.
    EXPECT_EQ(state.streams[1], mesh->shapes[state.indexBuffer == cape ? 1 : 0].weightsBuffer);
    ExpectRegisters(state.vertexConstants, &vp.m[0][0], 4, "VP");
    // Lit vertex-lit shapes leave c11 at the ambient colour.
    ExpectRegister(state.vertexConstants[11], 0.2f, 0.4f, 0.6f, 1.0f, "c11");
    EXPECT_EQ(draws[i].primitives, 2);
  }
  // truncate(0.5 x 255) in the first pass's top byte.
  EXPECT_EQ(draws[0].state.states.color, 0x7F000000u);
  // The factor is written into the material's own pass and not just sent to the device, so it
  // stays there after the draw.
  EXPECT_EQ(Find("palskinned")->passes[0].states.color, 0x7F000000u);

  // A shape the model hides is left out of every pass.
  pose.hiddenRecords = {true, false};
  Record().ClearLog();
  mesh->Render(pose, 0);
  // Hiding the body leaves the cape's two passes.
  ASSERT_EQ(Record().draws.size(), 2u);
  for (const NullDraw& draw : Record().draws) EXPECT_EQ(draw.state.indexBuffer, cape);

  // Blend alphas outside 0 .. 1 give the nearest byte.
  const struct {
    float alpha;
    uint32_t colour;
  } alphas[] = {{1.0f, 0xFF000000u}, {0.0f, 0u}, {-3.0f, 0u}, {1e30f, 0xFF000000u}};
  for (const auto& a : alphas) {
    pose.inputs.blendAlpha = a.alpha;
    mesh->Render(pose, 0);
    // The value has to be limited to 0 .. 1 before it becomes an integer: a float such as 1e30 is
    // outside an integer's range, and converting it is undefined in C++.
    EXPECT_EQ(Find("palskinned")->passes[0].states.color, a.colour) << a.alpha;
  }
}

TEST_F(MeshPassesTest, VertexLitShapesTakeTheLightBlockOrAFlatColour) {
  Load(kHwClassNV30);
  pose.lights = 3;
  pose.hiddenRecords = {false, true};
  // Parameters 0 and 3 come out as the x and w of c10; the 0.5 expected between them is what the
  // figure already has there.
  mesh->shapes[0].parameters[0] = 0.1f;
  mesh->shapes[0].parameters[3] = 33.0f;
  mesh->Render(pose, 0);
  ASSERT_EQ(Record().draws.size(), 2u);
  // Both passes take the four-light block, worked out once for the draw.
  for (const NullDraw& draw : Record().draws) {
    ExpectRegister(draw.state.vertexConstants[10], 0.1f, 0.5f, 0.5f, 33.0f, "specular");
    // Twelve registers of four floats are the whole 48-float block, sent in full although only
    // three lights are on.
    ExpectRegisters(draw.state.vertexConstants + 12, pose.block, 12, "light block");
  }
  // A single request for four lights serves both passes.
  EXPECT_EQ(pose.asked, (std::vector<int>{4}));

  mesh->shapes[0].lit = false;
  pose.inputs.lightColour = Vector(0.9f, 0.8f, 0.7f);
  Record().ClearLog();
  mesh->Render(pose, 0);
  ASSERT_EQ(Record().draws.size(), 2u);
  const DeviceState& unlit = Record().draws[0].state;
  ExpectRegister(unlit.vertexConstants[10], 0, 0, 0, 1, "c10");
  ExpectRegister(unlit.vertexConstants[11], 0.9f, 0.8f, 0.7f, 1.0f, "light colour");
  // An unlit shape has c12 to c23 overwritten with black, so light values left by an earlier draw
  // cannot reach it.
  for (int r = 12; r < 24; ++r) ExpectRegister(unlit.vertexConstants[r], 0, 0, 0, 1, "dark");
}

// A per-pixel shape works the light records out again for two lights: a
// vertex-lit shape drawn after it, in the next pass, works out its four
// again rather than take those.
TEST_F(MeshPassesTest, AVertexLitShapeAfterAPerPixelOneWorksItsFourLightsOutAgain) {
  // The two kinds share one light block, so a request for two lights replaces the four a
  // vertex-lit shape needs. Drawing pass by pass alternates the shapes, which is why the four are
  // asked for once more in pass 1.
  Load(kHwClassR200);
  mesh->shapes[1].materialKind = MeshShape::kPerPixel;
  mesh->shapes[1].defaultMaterial = Find("palskinnedperpixel");
  // On this class a per-pixel shape spends one pass on each light, so three lights carry it one
  // pass beyond the vertex-lit shape's two.
  pose.lights = 3;
  mesh->Render(pose, 0);
  // Pass 0: the vertex-lit shape, then the per-pixel one; pass 1 the same;
  // pass 2 the per-pixel shape's third light alone.
  EXPECT_EQ(pose.asked, (std::vector<int>{4, 2, 4, 2, 2}));
}

TEST_F(MeshPassesTest, BeyondTheLodDistanceTheOneBoneShaderDraws) {
  Load(kHwClassNV30);
  MaterialSystem& materials = graphics->Materials();
  // If both lookups gave the same handle, the checks below would pass without proving that the
  // shader was switched.
  ASSERT_NE(materials.GetSkinningShader(1, 2), materials.GetSkinningShader(4, 2));
  ASSERT_GT(materials.GetSkinningShader(1, 2), 0);
  // Two lights, because the one-bone shader file exists for that count alone.
  pose.lights = 2;
  pose.hiddenRecords = {false, true};
  // Asks for the four-bone shader at close range, so the distance is the one thing that can bring
  // in the one-bone shader.
  mesh->shapes[0].maxInfluences = 4;
  const struct {
    float distance;
    int shader;
  } cases[] = {{5.0f, materials.GetSkinningShader(4, 2)},
               {10.0f, materials.GetSkinningShader(4, 2)},
               {10.5f, materials.GetSkinningShader(1, 2)}};
  // The view's limit is 10, and it is inclusive: at 10.0 the full shader still draws, at 10.5 the
  // one-bone shader takes over.
  for (const auto& c : cases) {
    Record().ClearLog();
    pose.inputs.cameraDistance = c.distance;
    mesh->Render(pose, 0);
    ASSERT_FALSE(Record().draws.empty());
    EXPECT_EQ(Record().draws[0].state.vertexShader, c.shader) << c.distance;
  }
}

TEST_F(MeshPassesTest, PerPixelShapesLightOnePassPerLightBelowClass5AndTwoInOneAbove) {
  const float* block = nullptr;
  for (int hw : {kHwClassR200, kHwClassNV30, kHwClassNV40}) {
    // Adds the hardware class to each failure message inside the loop, as the same checks run for
    // several.
    SCOPED_TRACE(hw);
    Load(hw);
    mesh->shapes[0].materialKind = MeshShape::kPerPixel;
    mesh->shapes[0].defaultMaterial = Find("palskinnedperpixel");
    pose.hiddenRecords = {false, true};
    pose.lights = 3;
    // Points into the pose and is no copy, so it follows the changes made to the block further
    // down.
    block = pose.block;
    mesh->Render(pose, 0);
    const std::vector<NullDraw>& draws = Record().draws;
    if (hw == kHwClassR200) {
      // The material has four passes but there are three lights, so the last pass is not drawn.
      ASSERT_EQ(draws.size(), 3u) << "lights 0, 1, 2 of four passes";
      for (int p = 0; p < 3; ++p) {
        const DeviceState& s = draws[size_t(p)].state;
        // Colours are halved on this class: the ambient scale 1.5 x 0.5 gives 0.75.
        const float half = 1.5f * 0.5f;
        // The ambient light goes into the first pass alone, so it is not counted once for each
        // light.
        if (p == 0)
          ExpectRegister(s.pixelConstants[0], 0.2f * half, 0.4f * half, 0.6f * half, 0.8f * half,
                         "half the ambient");
        else
          ExpectRegister(s.pixelConstants[0], 0, 0, 0, 0, "no ambient");
        // Light p's record starts at float 12p. For pass 1 that is 12 13 14 15, which arrives
        // halved as 6, 6.5, 7 and 7.5.
        const float* light = block + 12 * p;
        ExpectRegister(s.pixelConstants[1], light[0] / 2, light[1] / 2, light[2] / 2, light[3] / 2,
                       "half the light");
        ExpectRegister(s.pixelConstants[2], 0, 0, 0.47525f, -0.35025f, "pc2");
        ExpectRegisters(s.vertexConstants + 13, light + 4, 2, "direction and half vector");
      }
    } else {
      // Three lights are on, but this path takes the first two and draws once.
      ASSERT_EQ(draws.size(), 1u) << "both lights in one pass";
      const DeviceState& s = draws[0].state;
      // Unlike the one-light passes, the ambient colour is scaled by 1.5 without halving, and its
      // w is 1.
      ExpectRegister(s.pixelConstants[0], 0.2f * 1.5f, 0.4f * 1.5f, 0.6f * 1.5f, 1.0f, "ambient");
      ExpectRegisters(s.pixelConstants + 1, block, 1, "light 0");
      ExpectRegisters(s.pixelConstants + 2, block + 12, 1, "light 1");
      ExpectRegisters(s.vertexConstants + 13, block + 4, 2, "light 0's vectors");
      // Light 1's record starts at float 12 and its two vectors four floats later, at 16.
      ExpectRegisters(s.vertexConstants + 16, block + 16, 2, "light 1's vectors");
      if (hw == kHwClassNV40) {
        EXPECT_EQ(s.boolConstants[0], 1);
        EXPECT_EQ(s.boolConstants[1], 1);
        // Light 1 dark: b1 off; both dark: b0 off too.
        for (int i = 12; i < 15; ++i) pose.block[i] = 0;
        Record().ClearLog();
        mesh->Render(pose, 0);
        EXPECT_EQ(Record().draws[0].state.boolConstants[0], 1);
        EXPECT_EQ(Record().draws[0].state.boolConstants[1], 0);
        // Floats 0 to 2 are light 0's colour. With light 1 already black, b0 goes off as well.
        for (int i = 0; i < 3; ++i) pose.block[i] = 0;
        Record().ClearLog();
        mesh->Render(pose, 0);
        EXPECT_EQ(Record().draws[0].state.boolConstants[0], 0);
        for (int i = 0; i < 48; ++i) pose.block[i] = float(i);
      }
    }
    // Two lights are asked for on each class, even on the one that then draws three of them.
    EXPECT_EQ(pose.asked.back(), 2);
    // A cube-map view ends the model's draw at the per-pixel shape.
    view.flags = AnimatedMesh::kViewCubemapPass;
    Record().ClearLog();
    mesh->Render(pose, 0);
    EXPECT_TRUE(Record().draws.empty());
    view.flags = 0;
    // Emptied so that back() for the next class cannot pick up a request made for this one.
    pose.asked.clear();
  }
}

TEST_F(MeshPassesTest, WaterShapesWaitForThisFramesReflectionAndSetTheRippleRegisters) {
  Load(kHwClassNV30);
  mesh->shapes[0].materialKind = MeshShape::kWater;
  mesh->shapes[0].defaultMaterial = Find("palskinned_water");
  // Parameter 4 arrives in c11 as itself and squared, 1.2 and 1.44; parameter 5 follows as the z.
  mesh->shapes[0].parameters[4] = 1.2f;
  mesh->shapes[0].parameters[5] = 0.4f;
  // The first three numbers are colour A and the last three colour B. The shader gets A and the
  // difference, so c21 is 0.5 - 0.1, 0.7 - 0.2 and 0.9 - 0.3.
  const float colours[6] = {0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.9f};
  std::copy(colours, colours + 6, mesh->shapes[0].scales);
  pose.hiddenRecords = {false, true};
  pose.inputs.hasWorld = true;
  // World frame 5 against reflection frame 4 makes the reflection one frame old.
  pose.inputs.worldFrame = 5;
  pose.inputs.reflectionFrame = 4;
  for (int k = 0; k < 4; ++k)
    pose.inputs.ripples[k] = {Vector(float(k), 1, 2), 1.0f + k, 2.0f + k, 4.0f + k, 3.0f, 0.5f * k};
  // A stale reflection: asked for, and the model's draw ends there.
  mesh->Render(pose, 0);
  EXPECT_TRUE(Record().draws.empty());
  EXPECT_EQ(pose.requests, 1);

  pose.inputs.reflectionFrame = 5;
  mesh->Render(pose, 0);
  ASSERT_EQ(Record().draws.size(), 1u);
  // The second draw had a current reflection and asked again all the same, so the request does not
  // depend on its age.
  EXPECT_EQ(pose.requests, 2);
  const DeviceState& s = Record().draws[0].state;
  const float pi = 3.14159265358979f;
  ExpectRegister(s.vertexConstants[4], pi, 2 * pi, 1 / (2 * pi), 0.5f, "c4");
  ExpectRegister(s.vertexConstants[10], 3, 4, 5, 1, "eye");
  ExpectRegister(s.vertexConstants[11], 1.2f, 1.44f, 0.4f, 2.0f, "refraction and Fresnel");
  // From here to c16 a register holds one value for all four ripples, ripple k in component k. The
  // timer 3 times 0.5k gives 0, 1.5, 3 and 4.5, and the next two hold the reciprocals of 2 + k and
  // 4 + k.
  ExpectRegister(s.vertexConstants[12], 0, 1.5f, 3, 4.5f, "timer x p4");
  ExpectRegister(s.vertexConstants[13], 1 / 2.0f, 1 / 3.0f, 1 / 4.0f, 1 / 5.0f, "1 / p2");
  ExpectRegister(s.vertexConstants[14], 1 / 4.0f, 1 / 5.0f, 1 / 6.0f, 1 / 7.0f, "1 / p3");
  ExpectRegister(s.vertexConstants[15], 0, 0, 0, 0, "c15");
  ExpectRegister(s.vertexConstants[16], 1, 2, 3, 4, "p1");
  // The points, by contrast, take one register for each ripple, c17 to c20, with w set to 1.
  for (int k = 0; k < 4; ++k) ExpectRegister(s.vertexConstants[17 + k], float(k), 1, 2, 1, "point");
  ExpectRegister(s.vertexConstants[21], 0.4f, 0.5f, 0.6f, 1, "colour B - colour A");
  ExpectRegister(s.vertexConstants[22], 0.1f, 0.2f, 0.3f, 0, "colour A");
}

TEST_F(MeshPassesTest, TheShadowMapDrawsInsideAOneTexelBorderAndBlursAcrossThenDown) {
  Load(kHwClassNV30);
  AnimatedMeshManager pool;
  pool.SetShadowMapPool(128, 2);
  pool.CreateShadowMaps(graphics->module.device);
  Texture* map = pool.AcquireShadowMap();
  ASSERT_NE(map, nullptr);
  Texture* blur = pool.GetBlurTexture();
  pose.inputs.shadowMap = map;
  pose.inputs.shadowBlurTarget = blur;
  // A box with three different scales and an offset, so that leaving out the inverse or the
  // transpose changes the expected registers.
  pose.inputs.shadowBox = Matrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1);
  // Fog is on before the pass, so the test can see it switched off for the draws and back on
  // afterwards.
  pose.inputs.fogOn = true;
  pose.inputs.worldFrame = 42;
  Record().ClearLog();
  mesh->Render(pose, AnimatedMesh::kPassShadowMap);
  EXPECT_EQ(pose.stamped, 42);

  const std::vector<NullDraw>& draws = Record().draws;
  ASSERT_EQ(draws.size(), 4u) << "two shapes, then the two blur passes";
  Matrix ortho;
  ortho.Ortho(-0.5f, 0.5f, 0.5f, -0.5f, 1.5f, -0.5f);
  // Points go first into the box's own space through its inverse, then through the orthographic
  // projection; the product is transposed as the vertex constants need it.
  const Matrix projection = (pose.inputs.shadowBox.Inverse() * ortho).GetTransposed();
  for (size_t i = 0; i < 4; ++i) {
    const DeviceState& s = draws[i].state;
    EXPECT_EQ(s.viewportX, 1);
    EXPECT_EQ(s.viewportY, 1);
    // 128 less one texel on each side. The blur draws keep to the same rectangle, so the border
    // stays as the clear left it.
    EXPECT_EQ(s.viewportWidth, 126);
    EXPECT_EQ(s.viewportHeight, 126);
    EXPECT_FALSE(s.fogEnabled);
    // Checked for the blur draws too: they must leave c0 to c3 as the silhouettes had them.
    ExpectRegisters(s.vertexConstants, &projection.m[0][0], 4, "shadow projection");
  }
  EXPECT_EQ(draws[0].state.renderTarget, map->handle);
  ExpectRegister(draws[0].state.vertexConstants[11], 1, 1, 1, 1, "c11");
  // Across into the blur target reading the map, then down into the map.
  const float step = 1.0f / 128;
  const DeviceState& across = draws[2].state;
  EXPECT_EQ(across.renderTarget, blur->handle);
  EXPECT_EQ(across.stages[0].texture, map->handle);
  // The four taps sit in c10 to c13 at -1.5, -0.5, 0.5 and 1.5 texels, spaced evenly about the
  // centre. This pass moves them in x, the next one in y.
  ExpectRegister(across.vertexConstants[10], -1.5f * step, 0, 0, 0, "first tap");
  ExpectRegister(across.vertexConstants[13], 1.5f * step, 0, 0, 0, "last tap");
  ExpectRegister(across.pixelConstants[1], 0.75f, 0.75f, 0.75f, 0.75f, "weights");
  // One quad, drawn as a list of two triangles.
  EXPECT_EQ(draws[2].primitives, 2);
  EXPECT_EQ(draws[2].kind, kTriangleList);
  const DeviceState& down = draws[3].state;
  EXPECT_EQ(down.renderTarget, map->handle);
  // Source and target change places between the two passes, so neither texture is read while it is
  // being drawn into, and the result ends up in the map.
  EXPECT_EQ(down.stages[0].texture, blur->handle);
  ExpectRegister(down.vertexConstants[10], 0, -1.5f * step, 0, 0, "first tap");
  ExpectRegister(down.vertexConstants[12], 0, 0.5f * step, 0, 0, "third tap");

  // The map is cleared before the silhouettes, the blur target before the
  // first blur pass, the map not again; then the back buffer and the fog.
  std::vector<NullOp> ops;
  // Keeps just the calls whose order matters here, so other state calls in between do not affect
  // the comparison.
  for (NullOp op : Record().Ops())
    if (op == NullOp::ClearColor || op == NullOp::SetRenderTarget || op == NullOp::Draw ||
        op == NullOp::RestoreBackBuffer || op == NullOp::EnableFog)
      ops.push_back(op);
  const std::vector<NullOp> expected = {NullOp::SetRenderTarget,
                                        NullOp::ClearColor,
                                        NullOp::EnableFog,
                                        NullOp::Draw,
                                        NullOp::Draw,
                                        NullOp::SetRenderTarget,
                                        NullOp::ClearColor,
                                        NullOp::Draw,
                                        NullOp::SetRenderTarget,
                                        NullOp::Draw,
                                        NullOp::RestoreBackBuffer,
                                        NullOp::EnableFog};
  EXPECT_EQ(ops, expected);
  // The argument is stored signed, hence the cast; the value is black with full alpha in the top
  // byte.
  EXPECT_EQ(Record().LastCall(NullOp::ClearColor)->args[0], int32_t(0xff000000));
  // The last fog call must switch it on again, as the inputs said it was.
  EXPECT_EQ(Record().LastCall(NullOp::EnableFog)->args[0], 1);
  pool.ReleaseShadowMaps(graphics->module.device);
}

}  // namespace
