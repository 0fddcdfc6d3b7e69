// Materials at work: names and references, the texture-transform clock,
// what BindTextures and ApplyStates hand the device, the filtering rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"

namespace {

// SetUp gives these the handles 900 to 902, so a bound handle tells which screen texture was asked
// for.
Texture gScreen[3];
// Any index outside 0 to 2 yields null instead of reading past the array.
Texture* ScreenTextures(int which) { return which >= 0 && which < 3 ? &gScreen[which] : nullptr; }

class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(null.Loaded()) << RenderModuleError();
    // The folder ends in a slash and matches the "data/" prefix of the scratch.Write calls, so the
    // files a test writes are the ones the material system finds.
    SetDataFolder((scratch.Path() + "/data/").c_str());
    for (int i = 0; i < 3; ++i) gScreen[i].handle = 900 + i;
    testimage::Tga notex;
    notex.width = notex.height = 4;
    notex.texels = testimage::Pattern(4, 4);
    scratch.Write("data/textures/special/notex.tga", testimage::TgaFile(notex));
  }
  // The material system goes first, while the data folder and the null device it was built on
  // still exist.
  void TearDown() override {
    materials.reset();
    SetDataFolder(nullptr);
  }
  // The script is written before Init so that Init can load it. A second call overwrites the
  // script and replaces the system, so references and materials from an earlier Start are dead
  // afterwards.
  MaterialSystem& Start(const std::string& script) {
    scratch.Write("data/shaders/scripts/test.shader", script);
    materials = std::make_unique<MaterialSystem>(null.device);
    materials->SetScreenTextureSource(ScreenTextures);
    materials->Init();
    return *materials;
  }
  // Looks in the table directly, because FindMaterial would add a reference and disturb the
  // counts.
  Material* Get(const char* name) { return materials->GetMaterials().GetValue(String(name)); }
  // The untransposed current matrix of a stage applied to (u, v).
  static void Apply(const TextureStage& stage, float u, float v, float& outU, float& outV) {
    // Stages store their matrix transposed, ready for the shader constants. Transposing back puts
    // the translation in row 3, as the row-vector products below expect.
    const Matrix m = stage.matrix.GetTransposed();
    outU = u * m.m[0][0] + v * m.m[1][0] + m.m[3][0];
    outV = u * m.m[0][1] + v * m.m[1][1] + m.m[3][1];
  }

  // Members are destroyed in reverse order, so materials must stay declared after the device it
  // uses.
  TempFolder scratch;
  NullRenderModule null;
  std::unique_ptr<MaterialSystem> materials;
};

TEST_F(MaterialTest, NamesHandOutMaterialsWithReferences) {
  MaterialSystem& system = Start("shader lit { pass { } }");
  Material* lit = system.FindMaterial("lit");
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->references, 1);
  EXPECT_EQ(system.CreateMaterial("lit"), lit);
  EXPECT_EQ(lit->references, 2);
  EXPECT_EQ(system.FindMaterial("LIT"), nullptr) << "names are exact";
  Material* made = system.CreateMaterial("undefined");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->passCount, 0) << "an empty material draws nothing";
  EXPECT_EQ(system.FindMaterial("undefined"), made);
  // Only two references are held here, one from FindMaterial and one from CreateMaterial, so the
  // last two releases hit a count that is already 0.
  for (int i = 0; i < 4; ++i) system.ReleaseMaterial(lit, true);
  EXPECT_EQ(lit->references, 0) << "never below 0";
  system.ReleaseMaterial(nullptr);
  EXPECT_EQ(Get("lit"), lit) << "and still there";
}

TEST_F(MaterialTest, TheClockTurnsPansAndTilesStagesAboutTheCentre) {
  MaterialSystem& system = Start(
      "shader m { pass { vshader = fixedNTU rot[0] = 1 pan[1] = 0.25 0.5 tile[1] = 2 4 "
      "mat[2] = 0 1 0 0 1 0 0 0 } }");
  // Two half-second ticks show that the clock adds up. At exactly 1.0 the speeds in the script
  // equal the offsets reached.
  system.Tick(0.5f);
  system.Tick(0.5f);
  EXPECT_FLOAT_EQ(system.GetClock(), 1.0f);
  const MaterialPass& pass = Get("m")->passes[0];
  float u = 0, v = 0;
  Apply(pass.stages[0], 0.5f, 0.5f, u, v);
  EXPECT_NEAR(u, 0.5f, 1e-5) << "the centre stays";
  EXPECT_NEAR(v, 0.5f, 1e-5);
  // This point lies 0.5 to the right of the centre, so one radian takes it to about (0.770,
  // 0.921).
  Apply(pass.stages[0], 1.0f, 0.5f, u, v);
  EXPECT_NEAR(u, 0.5f + 0.5f * std::cos(1.0f), 1e-5) << "one radian after one second";
  EXPECT_NEAR(v, 0.5f + 0.5f * std::sin(1.0f), 1e-5);
  // Panned by the clock, then scaled.
  Apply(pass.stages[1], 0.0f, 0.0f, u, v);
  // The pan of 0.25 is scaled by the tile of 2 to 0.5; tiling first would leave 0.25.
  EXPECT_NEAR(u, 0.25f * 2.0f, 1e-5);
  EXPECT_NEAR(v, 0.5f * 4.0f, 1e-5);
  // The base matrix swaps u and v.
  Apply(pass.stages[2], 0.2f, 0.7f, u, v);
  EXPECT_NEAR(u, 0.7f, 1e-5);
  EXPECT_NEAR(v, 0.2f, 1e-5);
}

TEST_F(MaterialTest, BindTexturesHandsTheDrawsTexturesTransformsAndStages) {
  MaterialSystem& system = Start(
      "shader m { pass { vshader = fixedNTU map[0] = $colormap map[1] = $notex "
      "map[2] = $fbtex1 map[3] = $lightmap xform[3] = $blendxform xform[4] = $identity "
      "map[5] = $fbtex } }");
  Material* m = Get("m");
  MaterialPass& pass = m->passes[0];
  // Index 4 has a transform but no map and still counts, since the stages run up to the highest
  // index used, 5.
  ASSERT_EQ(pass.stageCount, 6);
  Texture color, light;
  color.handle = 41;
  light.handle = 42;
  MeshTextureSlot blend;
  blend.tileU = 3.0f;
  blend.panV = 1.0f;
  Texture* const textures[2] = {&color, &light};
  const MeshTextureSlot* const transforms[1] = {&blend};
  MaterialInput input;
  // The arrays are packed, without gaps for unset bits: bits 0 and 1 take the two textures in
  // order, and bit 11 takes the first transform.
  input.SetTextures(1 << 0 | 1 << 1 | 1 << 11, textures, transforms);
  EXPECT_EQ(input.textures[0], &color);
  EXPECT_EQ(input.textures[1], &light);
  EXPECT_EQ(input.blendTransform, &blend);
  system.Tick(2.0f);
  // Drops the calls made by Init and the setup, so the counts below cover one BindTextures alone.
  null.record->ClearLog();
  pass.BindTextures(system, &input);

  // A reference, so the checks after the second BindTextures see the new state.
  const NullState& state = null.record->state;
  EXPECT_EQ(state.stages[0].texture, 41);
  // Without this, the next check could pass by comparing 0 with 0.
  ASSERT_GT(system.GetBuiltIn(MaterialSystem::kNoTex)->handle, 0);
  EXPECT_EQ(state.stages[1].texture, system.GetBuiltIn(MaterialSystem::kNoTex)->handle);
  EXPECT_EQ(state.stages[2].texture, 901) << "the world's first further screen texture";
  EXPECT_EQ(state.stages[3].texture, 42);
  EXPECT_EQ(state.stages[5].texture, 900);
  // Stage index 3 (unit 3) takes the blend transform of this draw.
  EXPECT_EQ(pass.stages[3].tileU, 3.0f);
  EXPECT_EQ(pass.stages[3].panV, 1.0f);
  const Matrix current = pass.stages[3].matrix;  // transposed
  // Each unit owns three registers from 24 on, so unit 3 uses 33 to 35. Sixteen bytes are the four
  // floats of one register.
  EXPECT_EQ(std::memcmp(&state.vertexConstants[24 + 3 * 3][0], current.m[0], 16), 0);
  EXPECT_EQ(std::memcmp(&state.vertexConstants[24 + 3 * 3 + 1][0], current.m[1], 16), 0);
  EXPECT_EQ(std::memcmp(&state.vertexConstants[24 + 3 * 3 + 2][0], current.m[3], 16), 0)
      << "rows 0, 1 and 3";
  EXPECT_FLOAT_EQ(current.m[1][3], 2.0f) << "pan v x clock, then the tile";
  EXPECT_FLOAT_EQ(current.m[0][0], 3.0f);
  // Index 4 (unit 4): the identity, whatever the clock.
  EXPECT_EQ(std::memcmp(&pass.stages[4].matrix, &render_detail::kIdentity, 64), 0);
  EXPECT_EQ(state.vertexConstants[24 + 3 * 4][0], 1.0f);
  // One register each, three a transformed stage, then one stage call.
  int constants = 0, stageCalls = 0;
  for (const NullCall& call : null.record->log) {
    if (call.op == NullOp::SetVertexShaderConstants) {
      ++constants;
      EXPECT_EQ(call.args[1], 1);
    }
    if (call.op == NullOp::SetTextureStages) {
      ++stageCalls;
      EXPECT_EQ(call.args[0], 6);
    }
  }
  // Stages 3 and 4 have an xform and upload three registers each; the other four upload none.
  EXPECT_EQ(constants, 6);
  EXPECT_EQ(stageCalls, 1);
  EXPECT_EQ(null.record->log.back().op, NullOp::SetTextureStages);

  // Without an input, the input's slots bind nothing and the stage keeps
  // its transform source's values.
  pass.BindTextures(system, nullptr);
  EXPECT_EQ(state.stages[0].texture, 0);
  EXPECT_EQ(pass.stages[3].tileU, 3.0f);
}

TEST_F(MaterialTest, ApplyStatesSetsTargetShadersAndStates) {
  scratch.Write("data/shaders/p.pso", "vexshader pixel\nvoid main() { oColor = vec4(1.0); }\n");
  MaterialSystem& system = Start(
      "shader m { pass { target = $fbtex1 blend add fshader = p } pass { alpharef 9 } "
      "pass { target = $fb } }");
  Material* m = Get("m");
  // The exact list of calls at the end starts from here.
  null.record->ClearLog();
  m->passes[0].ApplyStates(system);
  EXPECT_EQ(null.record->state.renderTarget, 901);
  EXPECT_EQ(null.record->state.pixelShader, m->passes[0].pixelShader);
  EXPECT_EQ(null.record->state.states.blend, kBlendAdd);
  m->passes[1].ApplyStates();  // the engine's material system: the last started
  EXPECT_EQ(null.record->state.renderTarget, 901) << "a pass without flags keeps the target";
  EXPECT_EQ(null.record->state.states.alphaRef, 9);
  // A pass that names no fshader clears the pixel shader of the pass before it.
  EXPECT_EQ(null.record->state.pixelShader, -1);
  m->passes[2].ApplyStates(system);
  EXPECT_EQ(null.record->state.renderTarget, 0);
  // Each pass sets its target, then two shaders, then the states. The second pass has no target
  // call, which gives 4 + 3 + 4 calls.
  EXPECT_EQ(null.record->Ops(),
            (std::vector<NullOp>{NullOp::SetRenderTarget, NullOp::SetShader, NullOp::SetShader,
                                 NullOp::SetRenderStates, NullOp::SetShader, NullOp::SetShader,
                                 NullOp::SetRenderStates, NullOp::RestoreBackBuffer,
                                 NullOp::SetShader, NullOp::SetShader, NullOp::SetRenderStates}));
}

TEST_F(MaterialTest, TextureFilteringFollowsTheSettingButKeepsBilinearWithoutMipmaps) {
  GScript.Init();
  const struct {
    // Null stands for a setting that is a number rather than a string. Setting names are
    // case-sensitive, so "trilinear" falls back to 3 just as the number does.
    const char* setting;
    uint8_t filter;
  } cases[] = {{"Trilinear", 4}, {"Anisotropic", 5}, {"trilinear", 3}, {nullptr, 3}};
  for (const auto& c : cases) {
    // The setting must be in place before Start, which loads the materials anew for every case.
    if (c.setting)
      GScript.DoString("Cfg = { TextureFiltering = [[%s]] }", c.setting);
    else
      GScript.DoString("Cfg = { TextureFiltering = 4 }");
    Start(
        "shader m { pass { texenv[0] = point texenv[1] = bilinear_nomips texenv[2] = wrap } "
        "pass { texenv[0] = bilinear } }");
    const Material* m = Get("m");
    EXPECT_EQ(m->passes[0].stages[0].filter, c.filter) << "point too";
    // This stage asks for no mipmaps, so it keeps its own filter under all four settings.
    EXPECT_EQ(m->passes[0].stages[1].filter, kFilterBilinearNoMips);
    EXPECT_EQ(m->passes[0].stages[2].filter, c.filter);
    EXPECT_EQ(m->passes[1].stages[0].filter, c.filter);
  }
  GScript.Release();
}

}  // namespace
