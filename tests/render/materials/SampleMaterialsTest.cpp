// The sample game's shader scripts, effects and shaders (data/shaders/)
// load at every hardware class on the null module: every material the
// engine names is there, drawn by the definition meant for the class.
#include <gtest/gtest.h>

#include <string>

#include "core/files/DataPath.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/NullRenderModule.h"

namespace {

class SampleMaterialsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(null.Loaded()) << RenderModuleError();
    SetDataFolder(VEX_SOURCE_DIR "/data/");
    NullDeviceConfig config = null.record->config;
    config.hwClass = GetParam();
    NullConfigure(null.device, null.record, config);
  }
  void TearDown() override { SetDataFolder(nullptr); }

  NullRenderModule null;
};

// The names the level meshes compose (with their "trans", "atest" and
// "2sided" variants), the light and shadow passes, the HUD's, and the
// skinned meshes' (the palette materials a shape's name composes).
std::vector<std::string> NamedMaterials(int hwClass) {
  std::vector<std::string> names = {"null",
                                    "skyntu",
                                    "skyntutrans",
                                    "sky",
                                    "skytrans",
                                    "terraintu2",
                                    "terraintu2trans",
                                    "water",
                                    "water_ntu",
                                    "water_ntu_refl",
                                    "water_ntu_rr",
                                    "volobj",
                                    "ntu_trans_warp",
                                    "ntu_spotpass",
                                    "tu2_spotpass",
                                    "ntu_shadowpass",
                                    "tu2_shadowpass",
                                    "tu2_fx_gloss_pointpass",
                                    "tu2_fx_gloss_blend_pointpass",
                                    "hud",
                                    "hud_trans"};
  for (const char* base : {"ntu", "ntuemissive", "tu2", "tu2x2"})
    for (int variant = 0; variant < 8; ++variant)
      names.push_back(std::string("default") + base + (variant & 1 ? "trans" : "") +
                      (variant & 2 ? "atest" : "") + (variant & 4 ? "2sided" : ""));
  for (const char* prefix : {"ntu_", "tu2_"})
    for (const char* lights : {"", "fx_", "uber_fx_"})
      for (const char* blend : {"", "blend_"})
        names.push_back(std::string(prefix) + lights + blend + "pointpass");
  for (const char* name : {"skinned", "skinnedperpixel", "volskin", "volpalskin",
                           "palskinnedshadow", "palskinnedperpixel"})
    names.push_back(name);
  for (const char* base : {"palskinned", "palskinned_water"})
    for (int variant = 0; variant < 8; ++variant)
      names.push_back(std::string(base) + (variant & 1 ? "add" : "") +
                      (variant & 2 ? "emissive" : "") + (variant & 4 ? "2sided" : ""));
  if (hwClass >= kHwClassNV30) {
    for (const char* water : {"water2_refl", "water2_refr", "water2_refl_refr"})
      names.push_back(water);
    for (int n = 1; n <= 7; ++n) {
      names.push_back("ntu_shadowpass" + std::to_string(n));
      names.push_back("tu2_shadowpass" + std::to_string(n));
    }
  }
  return names;
}

TEST_P(SampleMaterialsTest, EveryNamedMaterialLoadsAtItsClass) {
  const int hwClass = GetParam();
  MaterialSystem materials(null.device);
  ASSERT_EQ(materials.Init(), 1);
  for (int i = 0; i < materials.Messages().Size(); ++i)
    ADD_FAILURE() << materials.Messages()[i].AsChar();
  for (const std::string& name : NamedMaterials(hwClass)) {
    const Material* material = materials.GetMaterials().GetValue(String(name.c_str()));
    ASSERT_NE(material, nullptr) << name;
    if (name == "null") continue;
    EXPECT_GE(material->passCount, 1) << name;
    // Every shader a pass names was made: a compiled one of the sample data
    // or the device's own.
    for (int p = 0; p < material->passCount; ++p) {
      EXPECT_GT(material->passes[p].vertexShader, 0) << name << " pass " << p;
      const int pixel = material->passes[p].pixelShader;
      EXPECT_TRUE(pixel == -1 || null.record->Shader(pixel)) << name << " pass " << p;
    }
  }
  EXPECT_GT(materials.GetShaderNTU(), 0);
  EXPECT_GT(materials.GetShaderTU2(), 0);
  for (int bones = 1; bones <= 4; ++bones)
    EXPECT_GT(materials.GetSkinningShader(bones, 0), 0) << "the palskin fallback";

  // The choice by class: fixed-function stages on "tnl", compiled shaders
  // from "nv20", the effect's per-pixel technique from "nv30".
  const auto pass0 = [&](const char* name) -> const MaterialPass& {
    return materials.GetMaterials().GetValue(String(name))->passes[0];
  };
  const NullShader* lit = null.record->Shader(pass0("defaultntu").vertexShader);
  ASSERT_NE(lit, nullptr);
  const NullShader* hud = null.record->Shader(pass0("hud_trans").vertexShader);
  ASSERT_NE(hud, nullptr);
  const std::string litCode(lit->code.begin(), lit->code.end());
  if (hwClass == kHwClassFixedFunction) {
    EXPECT_TRUE(lit->code.empty()) << "the device's own vertex shader";
    EXPECT_EQ(pass0("defaultntu").pixelShader, -1);
    EXPECT_TRUE(hud->code.empty());
  } else {
    EXPECT_NE(pass0("defaultntu").pixelShader, -1);
    EXPECT_EQ(hud->formats, (std::vector<int>{0x253})) << "position, colour, coordinates";
    EXPECT_EQ(litCode.find("vTex2 = vc[12]") != std::string::npos, hwClass >= kHwClassNV30)
        << "the effect's technique from nv30";
  }
  EXPECT_EQ(pass0("water_ntu").vertexShader == pass0("water").vertexShader, hwClass < kHwClassNV30)
      << "\"fx = ripple\" from nv30";
  // From nv30 the reflecting and refracting water samples the view's
  // pictures of it: the reflection from the environment cube-map slot, the
  // refraction from the warp-map slot, each under the two layers of its
  // colour map, with the pictures' own vertex shader.
  if (hwClass >= kHwClassNV30) {
    struct Water {
      const char* name;
      bool reflection, refraction;
    };
    for (const Water& w : {Water{"water2_refl", true, false}, Water{"water2_refr", false, true},
                           Water{"water2_refl_refr", true, true}}) {
      SCOPED_TRACE(w.name);
      const MaterialPass& pass = pass0(w.name);
      int colourLayers = 0, reflections = 0, refractions = 0;
      for (int i = 0; i < pass.stageCount; ++i) {
        colourLayers += pass.sources[i].kind == kSourceColorMap;
        reflections += pass.sources[i].kind == kSourceEnvCubeMap;
        refractions += pass.sources[i].kind == kSourceWarpMap;
      }
      EXPECT_EQ(colourLayers, 2);
      EXPECT_EQ(reflections, w.reflection ? 1 : 0);
      EXPECT_EQ(refractions, w.refraction ? 1 : 0);
      const NullShader* vertex = null.record->Shader(pass.vertexShader);
      ASSERT_NE(vertex, nullptr);
      const std::string code(vertex->code.begin(), vertex->code.end());
      EXPECT_NE(code.find("vc[48]"), std::string::npos) << "the part of the pictures' textures";
    }
  }
  // From nv30 the multi-shadow materials take a model's shadow map on each
  // of stages 1 to 7 (the caller binds as many as it has models); the
  // stages it leaves keep a black picture, no shadow.
  if (hwClass >= kHwClassNV30) {
    for (int n = 1; n <= 7; ++n)
      for (const char* prefix : {"ntu_", "tu2_"}) {
        const std::string name = prefix + std::string("shadowpass") + std::to_string(n);
        SCOPED_TRACE(name);
        const MaterialPass& pass = pass0(name.c_str());
        ASSERT_EQ(pass.stageCount, 8);
        for (int i = 1; i < 8; ++i) {
          ASSERT_EQ(pass.sources[i].kind, kSourceTexture) << i;
          EXPECT_NE(pass.sources[i].texture, nullptr) << i;
        }
        EXPECT_EQ(pass.states.blend, kBlendModulate);
        EXPECT_NE(pass.pixelShader, -1);
        const NullShader* vertex = null.record->Shader(pass.vertexShader);
        ASSERT_NE(vertex, nullptr);
        EXPECT_EQ(vertex->formats[0], prefix[0] == 'n' ? 0x233 : 0x224) << "the mesh's stream";
      }
  }
  // The palette materials skin from the "ntu" vertices and the weights
  // stream on shader devices; the fixed stages draw what the CPU skinned.
  const NullShader* skin = null.record->Shader(pass0("palskinned").vertexShader);
  ASSERT_NE(skin, nullptr);
  if (hwClass == kHwClassFixedFunction)
    EXPECT_TRUE(skin->code.empty());
  else
    EXPECT_EQ(skin->formats, (std::vector<int>{0x233, 0x53})) << "ntu, then 3c";
  EXPECT_EQ(materials.GetMaterials().GetValue("palskinnedaddemissive2sided")->passCount, 2);
  const Material* emissive = materials.GetMaterials().GetValue("defaultntuemissive");
  EXPECT_EQ(emissive->passCount, 2);
  EXPECT_EQ(emissive->passes[1].states.blend, kBlendAdd);
}

std::string ClassName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"tnl", "nv20", "nv25", "r200", "nv30", "nv40"};
  return kNames[info.param - 1];
}

INSTANTIATE_TEST_SUITE_P(Classes, SampleMaterialsTest, ::testing::Range(1, 7), ClassName);

}  // namespace
