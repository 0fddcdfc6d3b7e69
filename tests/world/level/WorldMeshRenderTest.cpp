// The level mesh's render state and drawing against the null module: the
// material names composed from the vertex format and tags, warped glass,
// water and the pass materials, textures by their naming conventions, the
// passes a mesh draws in with its fade alpha, meshes too large for 16-bit
// indices, and the mesh groups of the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/LevelMeshes.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/level/MeshShadowLink.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Light.h"
#include "world/lighting/Volume.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Materials of the test's data folder: one pass each, so that drawing
// shows in the device's log.
const char kShaders[] =
    "shader defaultntu { pass { } }\n"
    "shader defaulttu2 { pass { } }\n"
    "shader defaultntutrans { pass { } }\n"
    "shader ntu_trans_warp { pass { } }\n"
    "shader water { pass { } }\n"
    "shader water_ntu { pass { } }\n"
    "shader water_ntu_refl { pass { } }\n"
    "shader water_ntu_rr { pass { } }\n"
    "shader lagoon { pass { } }\n"
    "shader water2_refl_refr { pass { } }\n"
    // The pass materials carry their own colour, which tells them apart in
    // the device's log (see PassesOf).
    "shader ntu_pointpass { pass { color = ( 1 , 0 , 0 , 0 ) } }\n"
    "shader ntu_fx_pointpass copy ntu_pointpass { }\n"
    "shader tu2_pointpass copy ntu_pointpass { }\n"
    "shader tu2_fx_pointpass copy ntu_pointpass { }\n"
    "shader ntu_uber_fx_pointpass { pass { color = ( 0 , 0 , 1 , 0 ) } }\n"
    "shader ntu_spotpass { pass { color = ( 0 , 1 , 0 , 0 ) map[0] = $colormap } }\n"
    "shader tu2_fx_gloss { pass { color = ( 1 , 1 , 0 , 0 ) } }\n"
    "shader tu2_fx_gloss_blend copy tu2_fx_gloss { }\n"
    "shader ntu_shadowpass { pass { color = ( 1 , 0 , 1 , 0 ) map[0] = $colormap map[1] = $colormap map[2] = $colormap } }\n"
    "shader<nv30> ntu_shadowpass2 { pass { color = ( 0 , 1 , 1 , 0 ) map[0] = $colormap map[1] = $colormap map[2] = $colormap } }\n"
    "shader<nv30> ntu_shadowpass7 copy ntu_shadowpass2 { }\n"
    "shader compose4 { pass { map[0] = $colormap map[1] = $colormap map[2] = $colormap map[3] = $colormap } }\n"
    "shader blur { pass { map[0] = $colormap } }\n";

// The material of each draw the null device recorded, by the colour its
// states carry: "base" for the mesh's own (no colour, or the fade alpha).
std::vector<std::string> PassesOf(const std::vector<NullDraw>& draws) {
  // Works only because the scripts above give the pass materials distinct colours. A pass material
  // added with a colour not listed here would be reported as "base".
  std::vector<std::string> passes;
  for (const NullDraw& draw : draws) {
    // The mask drops the alpha byte, where a mesh's own material carries its fade. An opaque base
    // draw with 0xFF000000 becomes 0 and falls to the default, and a spot light's 0xFF00FF00
    // becomes 0x00FF00.
    switch (draw.state.states.color & 0xFFFFFF) {
      case 0xFF0000: passes.push_back("point"); break;
      case 0x0000FF: passes.push_back("uber"); break;
      case 0x00FF00: passes.push_back("spot"); break;
      case 0xFFFF00: passes.push_back("gloss"); break;
      case 0xFF00FF: passes.push_back("shadow"); break;
      case 0x00FFFF: passes.push_back("shadows"); break;
      default: passes.push_back("base");
    }
  }
  return passes;
}

// The tests compare texture pointers, handles and reference counts, not texels, so one 2 x 2
// picture serves for every texture file they write.
std::string SmallTga() {
  testimage::Tga tga;
  tga.width = tga.height = 2;
  tga.texels = testimage::Pattern(2, 2);
  return testimage::TgaFile(tga);
}

// Fixture for meshes drawn on the null module. A test writes its files, calls Start with a
// hardware class, changes the world's settings, and then calls Placed, because a mesh picks its
// materials and textures while it is being placed. What was drawn is read back from module.record.
// Materials, MakeLight and Placed need Start to have run, since it creates the graphics device and
// the world.
class WorldMeshRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.Loaded());
    // The data folder and GEngine are process-wide, so both are set here and put back in TearDown,
    // or a later test would run with this one's folder and engine.
    SetDataFolder((data.Path() + "/data/").c_str());
    data.Write("data/shaders/scripts/default.shader", kShaders);
    previous = GEngine;
    GEngine = &engine;
  }
  void TearDown() override {
    // The world goes first, because its meshes were made ready on the device and with the material
    // system that are deleted next. The check below covers a test that ended before Start created
    // the graphics device.
    world.reset();
    if (engine.graphics) {
      // The graphics device shuts the module's device down and unloads it.
      module.device = nullptr;
      delete engine.graphics;
      engine.graphics = nullptr;
    }
    GEngine = previous;
    SetDataFolder(nullptr);
  }

  // A graphics device over the null module of that class, with a started
  // material system.
  void Start(int hwClass) {
    // Starts from the configuration the module already has, so that nothing but the hardware class
    // changes. It is applied before the material system and the world are made, so neither is
    // built under another class.
    NullDeviceConfig config = module.record->config;
    config.hwClass = hwClass;
    NullConfigure(module.device, module.record, config);
    engine.graphics = new GraphicsDevice;
    // From here the graphics device owns the module's device, which is why TearDown clears
    // module.device before deleting engine.graphics.
    engine.graphics->device = module.device;
    engine.graphics->materials = new MaterialSystem(module.device);
    engine.graphics->materials->Init();
    world = std::make_unique<World>();
  }
  // Dereferences engine.graphics, so it must not be called before Start.
  MaterialSystem& Materials() { return *engine.graphics->materials; }
  // A light of the world at the position, radius 4.
  Light* MakeLight(int type, bool dynamic, const Vector& position = Vector(0.5f, 3, 0.5f)) {
    // The cast is unchecked and relies on kEntityLight producing a Light. The light is added to
    // the world, so the tests keep a plain pointer and do not delete it.
    auto* light = static_cast<Light*>(world->CreateEntity(kEntityLight, "", "lamp"));
    world->AddEntity(light);
    light->SetType(type);
    // A spot's pass takes its light's colour: green, which PassesOf reads
    // as "spot".
    if (type == Light::kSpot) light->colour = 0xFF00FF00u;
    // The radius shows up in the light tests as its inverse: 1 / 4 = 0.25 in the constant
    // registers.
    light->SetRadius(4.0f);
    light->SetDirection(Vector(0, -1, 0));
    // 0.5 is the cosine of 60 degrees. Direction, cone and position are set before
    // UpdateTransform, so the transform is worked out from the final values.
    light->SetConeAngleCos(0.5f);
    light->SetPosition(position);
    light->UpdateTransform(true);
    light->EnableDynamic(dynamic);
    return light;
  }
  // The materials the mesh draws with in the first pass, then the second.
  std::vector<std::string> DrawnPasses(WorldMesh* mesh, uint32_t passes = kPassFirst | kPassSecond) {
    // The record is cleared first, so the names returned belong to this call alone. It also means
    // that references into module.record->draws from an earlier call must not be used after this
    // one.
    module.record->ClearLog();
    // Draw is called once per pass flag and in this order, so base draws of an opaque mesh come
    // before its light passes in the result. kViewMeshes has to be in the flags, because without
    // it a mesh draws nothing.
    for (const uint32_t pass : {kPassFirst, kPassSecond})
      if (passes & pass) mesh->Draw(module.device, int(uint32_t(kViewMeshes) | pass));
    return PassesOf(module.record->draws);
  }
  // The tests compare the pointer from this table with the one a mesh holds, so they check that
  // the very same material object was chosen and not merely a material of that name.
  Material* Named(const char* name) { return Materials().GetMaterials().GetValue(String(name)); }

  // A level mesh of the world, made ready for drawing.
  WorldMesh* Placed(const char* name, bool ntu = true, const char* texture = "walls/brick") {
    // A unit box from (0, 0, 0) to (1, 1, 1) with twelve triangles. The ntu flag picks the vertex
    // format: true for NTU, false for the two-UV format.
    WorldMesh* mesh = levelmesh::Make(name, levelmesh::Corners(Vector(0, 0, 0), Vector(1, 1, 1)),
                                      levelmesh::BoxTriangles(false), ntu, texture);
    // The mesh joins the world before RenderInitialize, since the choice of materials reads world
    // settings such as lightmapDoubling, dynamicShadows, waterQuality and the water words.
    // Changing one of those afterwards does not affect a mesh already placed until its set-up is
    // run again.
    world->AddToKindTable(mesh);
    world->AddEntity(mesh);
    mesh->RenderInitialize(module.device, &Materials(), "");
    return mesh;
  }

  // Members are destroyed from the last to the first, so the world would go before the engine, the
  // module and the folder. TearDown has already emptied the world and the graphics device by then.
  TempFolder data;
  NullRenderModule module;
  ORVSystem engine;
  ORVSystem* previous = nullptr;
  std::unique_ptr<World> world;
};

TEST_F(WorldMeshRenderTest, MaterialNamesAreComposedFromTheVertexFormatAndTheTags) {
  // The emissive part of a name depends on this file: walls/lamp has an _add companion and
  // walls/brick has none, so only the two lamp rows expect "emissive".
  data.Write("data/textures/walls/lamp_add.tga", SmallTga());
  struct Case {
    const char* name;
    bool ntu;
    bool doubling;
    const char* texture;
    const char* expected;
  };
  // The tags are joined in a fixed order whatever their order in the mesh name. For example
  // room_atest_trans_2sided on an NTU mesh gives default + ntu + trans + atest + 2sided. Light map
  // doubling adds x2 right after the two-UV format.
  const Case cases[] = {
      {"room", true, false, "walls/brick", "defaultntu"},
      {"room", false, false, "walls/brick", "defaulttu2"},
      {"room", false, true, "walls/brick", "defaulttu2x2"},
      {"room_2sided_atest", false, false, "walls/brick", "defaulttu2atest2sided"},
      {"room_atest_trans_2sided", true, false, "walls/brick", "defaultntutransatest2sided"},
      {"lamp", true, false, "walls/lamp", "defaultntuemissive"},
      {"lamp_trans", true, false, "walls/lamp", "defaultntuemissivetrans"},
  };
  Start(kHwClassNV30);
  for (const Case& c : cases) {
    // Set before Placed, which is where the name is composed.
    world->lightmapDoubling = c.doubling;
    WorldMesh* mesh = Placed(c.name, c.ntu, c.texture);
    EXPECT_STREQ(mesh->materialName.AsChar(), c.expected) << c.name;
    EXPECT_EQ(mesh->baseMaterial, Named(c.expected)) << c.name;
    EXPECT_EQ(mesh->fadeMaterial, mesh->baseMaterial) << "no blend variant: " << c.name;
    EXPECT_EQ(mesh->volumeMaterial, Named("volobj"));
    // The light mode follows the vertex format: 1 for NTU meshes, 2 for two-UV ones.
    EXPECT_EQ(mesh->lightMode, c.ntu ? 1 : 2);
  }
}

TEST_F(WorldMeshRenderTest, AMaterialNamedAsTheMeshWinsOverTheComposedName) {
  Start(kHwClassNV30);
  // The mesh is called Lagoon and the material lagoon, so the match does not depend on letter
  // case. The composed name is then never stored, and materialName stays empty.
  WorldMesh* mesh = Placed("Lagoon");
  EXPECT_EQ(mesh->baseMaterial, Named("lagoon"));
  EXPECT_EQ(mesh->materialName.Len(), 0);
}

TEST_F(WorldMeshRenderTest, GlassWarpsWithTheWarpFeatureAndIsTranslucentWithout) {
  Start(kHwClassNV40);
  for (const bool warp : {true, false}) {
    // The feature is read while the mesh is being set up, so it is switched before each Placed and
    // the two windows differ although their names are the same.
    engine.graphics->warpEffects = warp;
    WorldMesh* mesh = Placed("window_glass_trans");
    EXPECT_EQ(mesh->baseMaterial, Named(warp ? "ntu_trans_warp" : "defaultntutrans")) << warp;
    // gunPass decides where the mesh is drawn: 1 is the value of an opaque mesh, 4 of a
    // translucent one and 8 of a warping one. Bit 0 of meshFlags is set together with the 8.
    EXPECT_EQ(mesh->gunPass, warp ? 8 : 4);
    EXPECT_EQ(mesh->detailMaterial, nullptr);
    EXPECT_EQ(mesh->meshFlags & 1, warp ? 1 : 0);
  }
  // Only a translucent NTU mesh warps.
  WorldMesh* solid = Placed("window_glass");
  EXPECT_EQ(solid->gunPass, 1);
  EXPECT_EQ(solid->meshFlags & 1, 0);
}

TEST_F(WorldMeshRenderTest, PassMaterialsFollowTheFormatTheClassAndDynamicShadows) {
  Start(kHwClassNV30);
  // The scripts define just some of the numbered shadow materials. Creating the seven names gives
  // every slot something to find, so that a slot filled with the wrong number would be noticed.
  for (int i = 1; i <= 7; ++i) Materials().CreateMaterial(("ntu_shadowpass" + std::to_string(i)).c_str());
  WorldMesh* ntu = Placed("room");
  EXPECT_EQ(ntu->shadowPassMaterial, Named("ntu_shadowpass"));
  EXPECT_EQ(ntu->pointPassMaterial, Named("ntu_pointpass"));
  EXPECT_EQ(ntu->spotPassMaterial, Named("ntu_spotpass"));
  EXPECT_EQ(ntu->glossPassMaterial, nullptr);
  // Slot i holds the material for i + 1 shadows drawn at once: slot 0 has ntu_shadowpass1 and slot
  // 6 has ntu_shadowpass7.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(ntu->multiShadowMaterials[i],
              Named(("ntu_shadowpass" + std::to_string(i + 1)).c_str()));

  // Affects the mesh placed next, not the one above. With it the point pass comes from the fx
  // variant, and the mesh also gets a gloss pass material.
  world->dynamicShadows = true;
  WorldMesh* tu2 = Placed("floor", false);
  EXPECT_EQ(tu2->pointPassMaterial, Named("tu2_fx_pointpass"));
  EXPECT_EQ(tu2->glossPassMaterial, Named("tu2_fx_gloss_pointpass"));
  for (Material* multi : tu2->multiShadowMaterials) EXPECT_EQ(multi, nullptr) << "none defined";
}

TEST_F(WorldMeshRenderTest, BelowClassFiveThereAreNoMultiShadowMaterials) {
  Start(kHwClassNV20);
  // The same seven names are created as in the test above, so the empty slots come from the
  // hardware class and not from materials that could not be found.
  for (int i = 1; i <= 7; ++i) Materials().CreateMaterial(("ntu_shadowpass" + std::to_string(i)).c_str());
  WorldMesh* mesh = Placed("room");
  for (Material* multi : mesh->multiShadowMaterials) EXPECT_EQ(multi, nullptr);
}

TEST_F(WorldMeshRenderTest, WaterWithItsOwnMaterialChoosesByQualityAndEffectBits) {
  struct Case {
    int quality;
    int effects;
    const char* expected;
    int aux3After;
  };
  // With quality 1, effect value 4 takes the reflecting material and 5 the one with both effects,
  // while 1 or 0 keeps the mesh's own. Quality 0 takes the plain water whatever the effects and
  // also clears aux3, so the later draw sets up no effect either.
  const Case cases[] = {
      {1, 4, "water_ntu_refl", 4},
      {1, 5, "water_ntu_rr", 5},
      {1, 1, "lagoon", 1},
      {1, 0, "lagoon", 0},
      {0, 5, "water_ntu", 0},
  };
  Start(kHwClassNV30);
  for (const Case& c : cases) {
    world->waterQuality = c.quality;
    WorldMesh* mesh = Placed("pool_water");
    // Placed has already chosen materials with the default values. The fields of a water mesh with
    // its own material are filled in here, and SetupShaders is run again to choose from them.
    mesh->aux2 = 1;
    mesh->aux3 = c.effects;
    mesh->materialName = "lagoon";
    mesh->SetupShaders();
    EXPECT_EQ(mesh->baseMaterial, Named(c.expected)) << c.quality << " " << c.effects;
    EXPECT_EQ(mesh->aux3, c.aux3After);
  }
}

TEST_F(WorldMeshRenderTest, WaterOfTheLevelTakesTheEffectBitsFromClassFive) {
  Start(kHwClassNV30);
  // This is word 16 in the numbering from one that SetWord uses. It holds an integer set of effect
  // bits, so it is assigned directly, where SetWord copies the bit pattern of a float.
  world->water.words[15] = 5;
  WorldMesh* mesh = Placed("pool_water");
  EXPECT_EQ(mesh->baseMaterial, Named("water2_refl_refr"));
  // The level's effect bits are copied into the mesh, whose drawing reads them from aux3.
  EXPECT_EQ(mesh->aux3, 5);
  EXPECT_STREQ(mesh->normalMapName.AsChar(), "special/ripples_00");
  EXPECT_STREQ(mesh->cubeMapName.AsChar(), "special/cube_wenecja");
}

TEST_F(WorldMeshRenderTest, TexturesFollowTheirNamingConventions) {
  data.Write("data/textures/walls/brick.tga", SmallTga());
  data.Write("data/textures/walls/brick_s.tga", SmallTga());
  data.Write("data/textures/walls/lamp.tga", SmallTga());
  data.Write("data/textures/walls/lamp_add.tga", SmallTga());
  // This companion exists on purpose: the null emissive map checked below then shows that no
  // lookup was made, rather than that the file was not found.
  data.Write("data/textures/notex_add.tga", SmallTga());
  Start(kHwClassNV30);
  MaterialSystem& materials = Materials();

  // A group named "notex" is the placeholder and looks for no companions.
  WorldMesh* plain = Placed("plain", true, "notex");
  EXPECT_EQ(plain->groups[0].texture, materials.GetBuiltIn(MaterialSystem::kNoTex));
  EXPECT_EQ(plain->groups[0].emissive, nullptr);
  // Without a specular file the gloss map is the diffuse texture itself, not null. SetSpecular has
  // to tell the two cases apart when it releases textures.
  EXPECT_EQ(plain->groups[0].gloss, plain->groups[0].texture);

  // Specular files only with dynamic shadows from class 5.
  WorldMesh* brick = Placed("wall", false, "walls/brick");
  // walls/brick_s is on disk at this point, so the fallback is due to dynamic shadows being off.
  EXPECT_EQ(brick->groups[0].gloss, brick->groups[0].texture);
  world->dynamicShadows = true;
  WorldMesh* shiny = Placed("shiny", false, "walls/brick");
  EXPECT_EQ(shiny->groups[0].gloss, materials.FindTexture("walls/brick_s"));
  EXPECT_NE(shiny->groups[0].gloss, shiny->groups[0].texture);

  // The light map of a two-UV mesh falls back to white; NTU meshes have none.
  shiny->lightMapName = "lm_missing";
  shiny->mapBits = 0x10;
  // Placed has already loaded this mesh's textures. They are given back before the second load, so
  // that the new light map name is looked up without the references of the first load being left
  // behind.
  shiny->CleanupTextures(module.device, &materials);
  shiny->InitializeTextures(module.device, &materials, "");
  EXPECT_EQ(shiny->lightMap, materials.GetBuiltIn(MaterialSystem::kWhite));

  // An additive group makes every other group of the mesh take black.
  WorldMesh* lamp = levelmesh::Make("lamp", levelmesh::Corners(Vector(0, 0, 0), Vector(1, 1, 1)),
                                    levelmesh::BoxTriangles(false), true, "walls/lamp");
  // A copy of the first group under another texture name. It has to be in place before
  // RenderInitialize, so the steps of Placed are written out below instead of calling it.
  MeshMaterialGroup second = lamp->groups[0];
  second.name = "walls/brick";
  lamp->groups.Add(second);
  world->AddToKindTable(lamp);
  world->AddEntity(lamp);
  lamp->RenderInitialize(module.device, &materials, "");
  EXPECT_EQ(lamp->groups[0].emissive, materials.FindTexture("walls/lamp_add"));
  // walls/brick has no _add file of its own. The mesh has one material for its groups and that is
  // the emissive one, so this group needs a black map, which adds no light.
  EXPECT_EQ(lamp->groups[1].emissive, materials.GetBuiltIn(MaterialSystem::kBlack));
  EXPECT_STREQ(lamp->materialName.AsChar(), "defaultntuemissive");

  // Names that leave the data folders are not looked up.
  WorldMesh* outside = Placed("outside", true, "../../etc/passwd");
  EXPECT_EQ(outside->groups[0].texture, materials.GetBuiltIn(MaterialSystem::kNoTex));
  // A name leading out of the folder is treated like the placeholder: it gets the built-in texture
  // and no companion is searched for.
  EXPECT_EQ(outside->groups[0].emissive, nullptr);
}

// A level texture that is not there is named in the log once, with where it
// was looked for (it drew black and nothing said why); one that is there
// says nothing.
TEST_F(WorldMeshRenderTest, AMissingLevelTextureIsNamedOnce) {
  data.Write("data/textures/walls/brick.tga", SmallTga());
  Start(kHwClassNV30);
  std::vector<std::string> lines;
  // The log keeps a pointer to this local vector, so the capture has to be ended before the vector
  // goes out of scope.
  GEngineLog.SetCapture(&lines);
  Placed("wall", true, "walls/brick");
  // This name and the ceiling's differ in letter case alone and count as one texture. The message
  // keeps the spelling of the first mesh that asked, while the path it reports is in lower case.
  WorldMesh* first = Placed("floor", true, "Walls/Nosuch");
  Placed("ceiling", true, "walls/nosuch");
  first->mapBits = 0x20;
  // Loads the same missing texture again for a mesh that was already reported, which must not add
  // a second line.
  first->ReloadTextures();
  Placed("outside", true, "../../etc/passwd");
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "level: texture Walls/Nosuch of mesh floor not found (looked for " + data.Path() +
                    "/data/textures/walls/nosuch with .dds, .tga or .bmp); "
                    "drawn black",
                "level: texture ../../etc/passwd of mesh outside not looked up (its name "
                "leads out of the textures folder); drawn black"}));
}

TEST_F(WorldMeshRenderTest, SetSpecularWithoutDynamicShadowsReleasesOnlySpecularFiles) {
  data.Write("data/textures/walls/brick.tga", SmallTga());
  data.Write("data/textures/walls/brick_s.tga", SmallTga());
  Start(kHwClassNV30);
  world->dynamicShadows = true;
  WorldMesh* mesh = Placed("wall", false, "walls/brick");
  Texture* specular = mesh->groups[0].gloss;
  ASSERT_EQ(specular, Materials().FindTexture("walls/brick_s"));
  // The count is compared with its own earlier value rather than with a fixed number, because the
  // material system may hold references of its own.
  const int references = specular->references;
  // Switching the setting leaves the mesh as it is. The specular file stays in use until
  // SetSpecular looks at the setting again.
  world->dynamicShadows = false;
  mesh->SetSpecular(16.0f);
  EXPECT_EQ(mesh->specularPower, 16.0f);
  EXPECT_EQ(mesh->groups[0].gloss, mesh->groups[0].texture);
  // Exactly one reference goes, the one this mesh took. Releasing none would keep the file loaded,
  // and releasing two would take away a reference held elsewhere.
  EXPECT_EQ(specular->references, references - 1);
  Texture* diffuse = mesh->groups[0].texture;
  // After the first call gloss and texture are the same pointer. Releasing it as if it were a
  // specular file would drop the diffuse map the group still draws with.
  const int diffuseReferences = diffuse->references;
  mesh->SetSpecular(8.0f);  // the diffuse map is no specular file: kept
  EXPECT_EQ(diffuse->references, diffuseReferences);
}

TEST_F(WorldMeshRenderTest, MeshesDrawInThePassOfTheirKindAndFadeInTheSecond) {
  struct Case {
    const char* what;
    int gunPass;
    float timeToDie;
    bool notReady;
    uint32_t viewFlags;
    int firstDraws;
    int secondDraws;
    uint32_t fadeColour;
  };
  const Case cases[] = {
      {"opaque", 1, -1.0f, false, kViewMeshes, 1, 0, 0xFF000000u},
      {"translucent", 4, -1.0f, false, kViewMeshes, 0, 1, 0xFF000000u},
      {"fading", 1, 0.25f, false, kViewMeshes, 0, 1, 127u << 24},
      {"faded out", 1, -0.5f, false, kViewMeshes, 0, 1, 0u},
      {"dying later", 1, 3.0f, false, kViewMeshes, 1, 0, 0xFF000000u},
      {"without buffers", 1, -1.0f, true, kViewMeshes, 0, 0, 0},
      {"meshes off", 1, -1.0f, false, 0, 0, 0, 0},
  };
  Start(kHwClassNV30);
  for (const Case& c : cases) {
    WorldMesh* mesh = Placed("room");
    mesh->gunPass = c.gunPass;
    mesh->timeToDie = c.timeToDie;
    // auxFloat is the length of the fade. With 0.25 left of 0.5 the alpha is half of 255, cut down
    // to 127, and the mesh moves to the second pass. With 3.0 left the fade has not begun, so it
    // stays opaque in the first. A timeToDie of -1 means that no end is set, which is why -0.5 is
    // used for a mesh whose time has run out.
    mesh->auxFloat = 0.5f;
    if (c.notReady) mesh->flags |= kMeshBuffersNotReady;
    // Wraps the real device after the mesh is ready, so the log holds calls made by drawing and
    // none from the set-up.
    RecordingDevice device(*module.device);
    const auto draws = [&](uint32_t pass) {
      device.log.clear();
      mesh->Draw(&device, int(c.viewFlags | pass));
      int count = 0;
      // rfind with position 0 is a test for the start of the line, so a call whose name merely
      // contains "Draw(" further on is not counted.
      for (const std::string& line : device.log) count += line.rfind("Draw(", 0) == 0;
      // A pass the mesh does not draw in asks nothing of the device.
      if (count == 0) {
        EXPECT_TRUE(device.log.empty()) << c.what << ": " << device.log[0];
      }
      return count;
    };
    EXPECT_EQ(draws(kPassFirst), c.firstDraws) << c.what;
    EXPECT_EQ(draws(kPassSecond), c.secondDraws) << c.what;
    if (c.fadeColour) {
      EXPECT_EQ(mesh->fadeMaterial->passes[0].states.color, c.fadeColour) << c.what;
    }
    mesh->timeToDie = -1.0f;
  }
}

TEST_F(WorldMeshRenderTest, AnUnlitNtuMeshIsDrawnAtFullLightAndALitOneByItsAmbient) {
  Start(kHwClassNV30);
  WorldMesh* mesh = Placed("room_nolight");
  RecordingDevice device(*module.device);
  mesh->Draw(&device, int(uint32_t(kViewMeshes) | kPassFirst));
  const NullDeviceRecord& record = *module.record;
  // Points into the record's live state, not into a stored draw, so the same pointer shows the
  // values of the second Draw further down. The eight floats are registers 10 and 11, which lie
  // next to each other.
  const float* constants = &record.state.vertexConstants[10][0];
  EXPECT_EQ(std::vector<float>(constants, constants + 8),
            (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1}));
  mesh->flags &= ~uint32_t(kMeshUnlit);
  // The ambient bytes arrive as fractions of 255 in register 11: 51 / 255 = 0.2, 102 / 255 = 0.4
  // and 255 / 255 = 1. The unlit mesh above has 1 in these places instead.
  mesh->SetEnvironmentAmbient(true, 51, 102, 255);
  mesh->Draw(&device, int(uint32_t(kViewMeshes) | kPassFirst));
  EXPECT_EQ(std::vector<float>(constants, constants + 8),
            (std::vector<float>{0.5f, 0.5f, 0.5f, 20.0f, 0.2f, 0.4f, 1.0f, 1.0f}));
}

TEST_F(WorldMeshRenderTest, AMeshPastSixteenBitIndicesGetsNoBuffersAndSaysSoOnce) {
  Start(kHwClassNV30);
  WorldMesh* mesh = levelmesh::Make("huge", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)},
                                    {0, 1, 2});
  // Taken as a copy, because a reference into the array would not survive the array growing in the
  // loop below. The index list stays at three entries, so the vertex count alone is what exceeds
  // the limit.
  const MeshVertex corner = mesh->vertices[0];
  while (mesh->vertices.Size() < 65536) mesh->vertices.Add(corner);
  std::vector<std::string> lines;
  GEngineLog.SetCapture(&lines);
  EXPECT_FALSE(mesh->InitializeVBs(module.device));
  GEngineLog.SetCapture(nullptr);
  EXPECT_TRUE(mesh->flags & kMeshBuffersNotReady);
  // A single line for the failed call, naming the mesh, so that a level maker can find it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("huge"), std::string::npos) << lines[0];
  // Drawing a mesh without buffers must be harmless. The flag set above makes Draw leave before it
  // asks anything of the device.
  mesh->Draw(module.device, int(uint32_t(kViewMeshes) | kPassFirst | kPassSecond));
  // This mesh was never added to a world, so no world deletes it and the test has to.
  delete mesh;
}

// --- Mesh groups --------------------------------------------------------------

// Bodies are tokens: the first live (in the physics world), the second not.
class GroupPhysics : public WorldPhysicsLink {
 public:
  // The addresses of two ints serve as bodies. They may be compared and passed around but must
  // never be read as a PhysicsObject.
  static PhysicsObject* Live() { return reinterpret_cast<PhysicsObject*>(&tokens[0]); }
  static PhysicsObject* Asleep() { return reinterpret_cast<PhysicsObject*>(&tokens[1]); }
  // This answer separates the two bodies: time-outs and removal skip a mesh whose body is not
  // enabled, while collision groups are set regardless.
  bool ObjectEnabled(const PhysicsObject* body) override { return body == Live(); }
  void DestroyObject(PhysicsObject*) override { ++destroyed; }
  void ActiveMeshGroupSetTimeToRemove(PhysicsWorld*, uint8_t group, float time,
                                      float spread) override {
    // std::to_string writes a float with six decimals, hence "timeout 3 5.000000 0.000000" in the
    // expected calls.
    calls.push_back("timeout " + std::to_string(group) + " " + std::to_string(time) + " " +
                    std::to_string(spread));
  }
  void SetObjectCollisionGroup(PhysicsObject* body, int group) override {
    calls.push_back(std::string(body == Live() ? "live" : "asleep") + " filter " +
                    std::to_string(group));
  }
  static int tokens[2];
  int destroyed = 0;
  std::vector<std::string> calls;
};
int GroupPhysics::tokens[2];

// Fixture for the mesh groups, which need a world and a physics link but no device. Meshes made by
// Grouped belong to the world and are deleted when it is released.
class MeshGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { previous = SetWorldPhysicsLink(&physics); }
  void TearDown() override {
    // The world is released while the fake link is still installed, because meshes deleted here
    // may still have token bodies that the real link could not handle.
    world.Release();
    SetWorldPhysicsLink(previous);
    World::SetMeshGroupRandom(nullptr);
  }
  WorldMesh* Grouped(const char* name, int group, PhysicsObject* body) {
    WorldMesh* mesh = levelmesh::Make(name, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)},
                                      {0, 1, 2});
    mesh->meshGroup = int8_t(group);
    world.AddToKindTable(mesh);
    world.AddEntity(mesh);
    // The mesh is in the world before it gets its body. A null body is passed over, which leaves a
    // mesh that belongs to a group but has nothing to simulate.
    if (body) mesh->SetPhysicsObject(body);
    return mesh;
  }
  World world;
  GroupPhysics physics;
  WorldPhysicsLink* previous = nullptr;
};

// The scripted draws are globals because SetMeshGroupRandom is handed the plain function NextDraw,
// which cannot carry any state of its own.
int gDraws[64];
int gDrawCount = 0;
int gDrawAt = 0;
// Starts over after the last scripted value. gDrawCount must be above zero before this is called,
// since it is the divisor.
int NextDraw() { return gDraws[gDrawAt++ % gDrawCount]; }

TEST_F(MeshGroupTest, TimeOutsLieWithinTheSpreadAndSkipMeshesOutsideThePhysicsWorld) {
  WorldMesh* door = Grouped("door", 3, GroupPhysics::Live());
  WorldMesh* asleep = Grouped("asleep", 3, GroupPhysics::Asleep());
  WorldMesh* other = Grouped("other", 4, GroupPhysics::Live());
  // Group numbers compare as one byte: 259 is 3.
  world.MeshesActiveGroupSetTimeToRemove(uint8_t(259), 5.0f, 0.0f);
  EXPECT_EQ(door->timeToDie, 5.0f);
  // The flag goes with the time, and marks a mesh that is kept rather than deleted when that time
  // has run out.
  EXPECT_TRUE(door->flags & kEntityKeepWhenExpired);
  EXPECT_EQ(asleep->timeToDie, -1.0f);
  EXPECT_EQ(other->timeToDie, -1.0f);
  EXPECT_EQ(physics.calls, (std::vector<std::string>{"timeout 3 5.000000 0.000000"}));

  // r = first draw / 32767, the sign from the second (even: minus).
  struct Case {
    int first, second;
    float expected;
  };
  // With time 2 and spread 1 the result is 2 plus or minus r. A first draw of 32767 gives r = 1,
  // so an even second draw leads to 1 and an odd one to 3. A first draw of 0 gives exactly 2
  // whatever the sign.
  for (const Case& c : {Case{32767, 0, 1.0f}, Case{32767, 1, 3.0f}, Case{0, 7, 2.0f},
                        Case{16384, 3, 2.0f + 16384.0f / 32767.0f}}) {
    gDraws[0] = c.first;
    gDraws[1] = c.second;
    gDrawCount = 2;
    // Back to the first value, so that every case reads its own pair from the beginning.
    gDrawAt = 0;
    World::SetMeshGroupRandom(NextDraw);
    world.MeshesActiveGroupSetTimeToRemove(3, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(door->timeToDie, c.expected) << c.first << " " << c.second;
  }
  World::SetMeshGroupRandom(nullptr);
  // Null has brought back the world's own random source, whose values are not known here, so just
  // the bounds are checked: 2 - 1 and 2 + 1.
  for (int i = 0; i < 50; ++i) {
    world.MeshesActiveGroupSetTimeToRemove(3, 2.0f, 1.0f);
    EXPECT_GE(door->timeToDie, 1.0f);
    EXPECT_LE(door->timeToDie, 3.0f);
  }
}

TEST_F(MeshGroupTest, RemovedMeshesLeaveTheWorldButKeepTheirSlotsUntilRelease) {
  WorldMesh* wall = Grouped("wall", 7, GroupPhysics::Live());
  WorldMesh* asleep = Grouped("asleep", 7, GroupPhysics::Asleep());
  world.MeshesActiveGroupRemove(7);
  // Removal takes the mesh out of the world, destroys its body and hides it, but the table still
  // holds it. That slot is how Release finds the mesh later, so it must not be cleared here.
  EXPECT_EQ(wall->GetWorld(), nullptr);
  EXPECT_EQ(wall->GetPhysicsObject(), nullptr);
  EXPECT_EQ(physics.destroyed, 1);
  EXPECT_TRUE(wall->flags & kEntityHidden);
  EXPECT_GE(wall->TableSlot(), 0);
  EXPECT_EQ(asleep->GetWorld(), &world) << "not in the physics world: left alone";
  asleep->RemovePhysicsObject();
  // World::Release (TearDown) deletes both through the mesh table; the
  // sanitizer sees any that would leak.
}

TEST_F(MeshGroupTest, CollisionGroupsReachEveryGroupedMeshWithABody) {
  Grouped("live", 2, GroupPhysics::Live());
  WorldMesh* asleep = Grouped("asleep", 2, GroupPhysics::Asleep());
  Grouped("bodiless", 2, nullptr);
  world.MeshesActiveGroupSetCollisionGroup(2, 9);
  // Sorted in a copy, because the order in which the meshes of a group are visited is not part of
  // what is checked.
  std::vector<std::string> filters(physics.calls);
  std::sort(filters.begin(), filters.end());
  // The sleeping body gets its filter as well, unlike with time-outs and removal. The mesh without
  // a body causes no call.
  EXPECT_EQ(filters, (std::vector<std::string>{"asleep filter 9", "live filter 9"}));
  asleep->RemovePhysicsObject();
}

TEST_F(MeshGroupTest, DrawingOfAGroupIsSwitchedTogether) {
  WorldMesh* a = Grouped("a", 1, nullptr);
  WorldMesh* b = Grouped("b", 1, nullptr);
  WorldMesh* c = Grouped("c", 2, nullptr);
  world.MeshesActiveGroupEnableDraw(1, false);
  EXPECT_TRUE(a->flags & kEntityHidden);
  EXPECT_TRUE(b->flags & kEntityHidden);
  // Group 2 is untouched, so the switch compares the group number and does not run over the whole
  // table.
  EXPECT_FALSE(c->flags & kEntityHidden);
  world.MeshesActiveGroupEnableDraw(1, true);
  EXPECT_FALSE(a->flags & kEntityHidden);
}

// Every mesh-table slot holds the mesh whose slot it is, and a mesh is in
// the table once; the table as names ("-" for an empty slot).
std::string TableOf(const World& world) {
  // The tests use names of one letter, so the position of a letter in the result is the slot
  // number: in "a-cd" slot 1 is empty and c is in slot 2.
  const DynamicArray<Entity*>& table = *world.KindTable(kEntityMesh);
  std::string names;
  for (int i = 0; i < table.Size(); ++i) {
    const Entity* entity = table[i];
    names += entity ? std::string(entity->name.AsChar()) : std::string("-");
    if (!entity) continue;
    EXPECT_EQ(entity->TableSlot(), i) << entity->name.AsChar();
    // Compares with the later slots alone, which is enough to find every pair once.
    for (int j = i + 1; j < table.Size(); ++j) EXPECT_NE(table[j], entity) << i << " and " << j;
  }
  return names;
}

TEST_F(MeshGroupTest, AMovedMeshEmptiesItsSlotAndTakesTheFirstEmptyOne) {
  WorldMesh* a = Grouped("a", 0, nullptr);
  WorldMesh* b = Grouped("b", 0, nullptr);
  WorldMesh* c = Grouped("c", 0, nullptr);
  WorldMesh* d = Grouped("d", 0, nullptr);
  // Deleting leaves a hole instead of closing up the table. The other meshes remember their slot
  // numbers, and moving them would make those numbers wrong.
  world.DeleteEntity(b);
  ASSERT_EQ(TableOf(world), "a-cd");

  // d leaves the last slot for the hole b left; its own slot is then the
  // first empty one and the next mesh made takes it.
  world.MeshesTableToSlotAdd(d);
  EXPECT_EQ(TableOf(world), "adc-");
  WorldMesh* e = Grouped("e", 0, nullptr);
  EXPECT_EQ(TableOf(world), "adce");

  // Without a hole a mesh takes back the slot it left.
  world.MeshesTableToSlotAdd(a);
  // The mesh's own slot is emptied before the search, so slot 0 is the first empty one and a
  // returns to it.
  EXPECT_EQ(TableOf(world), "adce");

  // A piece without a slot (-1) empties nothing and is appended; the world
  // now holds it and deletes it on Release.
  WorldMesh* piece =
      levelmesh::Make("p", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2});
  ASSERT_EQ(piece->TableSlot(), -1);
  // Joining the world does not give the mesh a slot. The table is filled by the call that follows.
  world.AddEntity(piece);
  world.MeshesTableToSlotAdd(piece);
  EXPECT_EQ(TableOf(world), "adcep");
  EXPECT_EQ(piece->GetRegistry(), &world);

  // Holes in the middle: each move takes the lowest one.
  world.DeleteEntity(d);
  world.DeleteEntity(a);
  ASSERT_EQ(TableOf(world), "--cep");
  // p leaves slot 4 and takes slot 0, the lower of the two holes, which turns "--cep" into
  // "p-ce-". Then e goes from slot 3 to slot 1.
  world.MeshesTableToSlotAdd(piece);
  EXPECT_EQ(TableOf(world), "p-ce-");
  world.MeshesTableToSlotAdd(e);
  EXPECT_EQ(TableOf(world), "pec--");
  // c is in slot 2 and nothing below it is empty, so it empties slot 2 and takes it again. The
  // table does not change.
  world.MeshesTableToSlotAdd(c);
  EXPECT_EQ(TableOf(world), "pec--");
}

TEST_F(MeshGroupTest, TheSlotMoveLeavesAloneWhatIsNoMeshOfThisWorld) {
  WorldMesh* a = Grouped("a", 0, nullptr);
  Grouped("b", 0, nullptr);
  world.MeshesTableToSlotAdd(nullptr);
  EXPECT_EQ(TableOf(world), "ab");

  // Another world's mesh: its slot 2 there lies past the end of this
  // table, and its own table keeps it.
  World other;
  WorldMesh* foreign[3];
  for (WorldMesh*& mesh : foreign) {
    mesh = levelmesh::Make("f", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2});
    // Three meshes, so that the last one has slot 2, a number the two-slot table of the fixture's
    // world does not have.
    other.AddToKindTable(mesh);
  }
  // Makes a hole in slot 0. If the foreign mesh were accepted by mistake it would land there and
  // show up in the table.
  world.DeleteEntity(a);
  world.MeshesTableToSlotAdd(foreign[2]);
  EXPECT_EQ(TableOf(world), "-b");
  EXPECT_EQ(TableOf(other), "fff");
  EXPECT_EQ(foreign[2]->GetRegistry(), &other);

  // A volume is a mesh of another kind, with a table of its own.
  Volume volume(*foreign[0], Volume::kFogVolume);
  world.MeshesTableToSlotAdd(&volume);
  EXPECT_EQ(TableOf(world), "-b");
  EXPECT_EQ(volume.TableSlot(), -1);
  // TearDown knows nothing of this second world, so its meshes are released here.
  other.Release();
}

}  // namespace

namespace {

TEST_F(WorldMeshRenderTest, ClearingTheEffectTargetsClearsEachThatExists) {
  Start(kHwClassNV30);
  RecordingDevice recorder(*module.device);
  // The recorder is a local that forwards to the module's device. The real device has to be put
  // back before the test ends, because deleting the graphics device shuts down whatever it points
  // to.
  engine.graphics->device = &recorder;
  Texture first(kTextureTarget20), third(kTextureTarget20);
  // Slots 0 and 2 are filled and slot 1 is left empty, so a loop that stopped at the first gap
  // would clear one target instead of two.
  world->renderTargets.effects[0] = &first;
  world->renderTargets.effects[2] = &third;
  world->ClearRenderTargets();
  // The textures are locals of this test, so the world must not keep pointers to them after it.
  world->renderTargets.effects[0] = world->renderTargets.effects[2] = nullptr;
  engine.graphics->device = module.device;
  // One pair of calls per existing target, the selection before the clear. 16777215 is 0xFFFFFF,
  // white.
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"SetRenderTarget(0,0,0)", "ClearColor(16777215)",
                                                    "SetRenderTarget(0,0,0)",
                                                    "ClearColor(16777215)"}));
}

}  // namespace

namespace {

using Passes = std::vector<std::string>;

TEST_F(WorldMeshRenderTest, LightPassesFollowTheLightsKindsAndTheWorldsShadowsAndMode) {
  struct LightCase {
    int type;
    bool dynamic;
    bool important;
  };
  struct Case {
    const char* what;
    int hwClass;
    bool shadows;
    int dynamicMode;
    std::vector<LightCase> lights;
    Passes expected;
  };
  const int point = Light::kPoint, spot = Light::kSpot, sun = Light::kDirectional;
  const Case cases[] = {
      {"static point: vertex-lit", kHwClassNV30, false, 1, {{point, false, false}}, {"base"}},
      {"dynamic point", kHwClassNV30, false, 1, {{point, true, false}}, {"base", "point"}},
      {"dynamic point, mode 0", kHwClassNV30, false, 0, {{point, true, false}}, {"base"}},
      {"important dynamic point, mode 0", kHwClassNV30, false, 0, {{point, true, true}},
       {"base", "point"}},
      {"dynamic spot, mode 0", kHwClassNV30, false, 0, {{spot, true, false}}, {"base", "spot"}},
      {"dynamic sun: no pass", kHwClassNV30, false, 1, {{sun, true, false}}, {"base"}},
      {"shadows: static point", kHwClassNV30, true, 1, {{point, false, false}},
       {"base", "point"}},
      {"shadows: static spot stays vertex-lit", kHwClassNV30, true, 1, {{spot, false, false}},
       {"base"}},
      {"shadows, class 6: points combined, spot alone", kHwClassNV40, true, 1,
       {{point, false, false}, {spot, false, false}, {point, false, false}},
       {"base", "spot", "uber"}},
      {"shadows, class 6, mode 0: dynamic point skipped", kHwClassNV40, true, 0,
       {{point, true, false}, {point, false, false}}, {"base", "uber"}},
      {"class 1: an NTU mesh has no light pass", kHwClassFixedFunction, false, 1,
       {{point, true, false}, {spot, true, false}}, {"base"}},
  };
  Start(kHwClassNV40);
  for (const Case& c : cases) {
    // The class is changed on the running device instead of starting again for every case. It
    // comes before Placed, because the mesh chooses its pass materials for the class it finds.
    module.device->hwClass = c.hwClass;
    world->dynamicShadows = c.shadows;
    world->dynamicLightsMode = c.dynamicMode;
    WorldMesh* mesh = Placed("room");
    // Lights from earlier cases stay in the world. Emptying the mesh's list leaves it with those
    // of the current case alone.
    mesh->ClearLights();
    for (const LightCase& l : c.lights) {
      Light* light = MakeLight(l.type, l.dynamic);
      light->SetImportantDynamic(l.important);
      mesh->InsertLight(light, 1.0f);
    }
    EXPECT_EQ(DrawnPasses(mesh), c.expected) << c.what;
    EXPECT_EQ(DrawnPasses(mesh, kPassFirst), Passes{"base"}) << "no light pass first: " << c.what;
    // Without a light pass the second pass asks nothing of the device.
    DrawnPasses(mesh, kPassSecond);
    // An expected list of one entry is the base alone. The second pass must then leave the log
    // empty, and with any light pass it must not.
    EXPECT_EQ(module.record->log.empty(), c.expected.size() == 1) << c.what;
  }
}

// Copies the four floats of one register into a vector, which gtest can compare and print as a
// whole.
std::vector<float> Register(const float (*registers)[4], int index) {
  return std::vector<float>(registers[index], registers[index] + 4);
}

TEST_F(WorldMeshRenderTest, ALightPassGetsTheLightInTheMeshsSpaceAndLeavesItsVertexSlotDark) {
  Start(kHwClassNV30);
  WorldMesh* mesh = Placed("room");
  Light* lamp = MakeLight(Light::kPoint, true, Vector(2, 3, 4));
  // Red, which arrives in register 12 as (1, 0, 0). The fourth component there is the inverse
  // radius, 1 / 4.
  lamp->colour = 0xFFFF0000;
  lamp->intensity = 2.0f;
  Light* fixed = MakeLight(Light::kPoint, false, Vector(1, 1, 1));
  mesh->ClearLights();
  mesh->InsertLight(lamp, 1.0f);
  mesh->InsertLight(fixed, 0.5f);
  ASSERT_EQ(DrawnPasses(mesh), (Passes{"base", "point"}));
  // These references point into the record and are lost at the next DrawnPasses, so the second
  // half of the test reads the record again.
  const NullDraw& first = module.record->draws[0];
  // The vertex slots: the dynamic lamp's (0) is dark, the static light's lit.
  EXPECT_EQ(Register(first.state.vertexConstants, 12), (std::vector<float>{0, 0, 0, 0}));
  // Slots lie three registers apart: slot 0 begins at 12 and slot 1 at 15. The dynamic lamp is
  // dark in its slot because its own pass adds its light, and lighting the vertices too would
  // count it twice.
  EXPECT_NE(Register(first.state.vertexConstants, 15), (std::vector<float>{0, 0, 0, 0}));
  const NullDraw& pass = module.record->draws[1];
  EXPECT_EQ(Register(pass.state.vertexConstants, 12), (std::vector<float>{1, 0, 0, 0.25f}));
  EXPECT_EQ(Register(pass.state.vertexConstants, 13), (std::vector<float>{2, 3, 4, 1}));

  // A dynamic mesh takes the light into its own space.
  mesh->flags |= kMeshDynamic;
  // The mesh moves by one along x, so the light at (2, 3, 4) is at (1, 3, 4) as seen from the
  // mesh. A mesh that is not dynamic has its vertices in world space and takes the position
  // unchanged.
  mesh->SetPosition(Vector(1, 0, 0));
  mesh->UpdateTransform(true);
  DrawnPasses(mesh);
  EXPECT_EQ(Register(module.record->draws.back().state.vertexConstants, 13),
            (std::vector<float>{1, 3, 4, 1}));
}

TEST_F(WorldMeshRenderTest, ASpotPassProjectsThePlaceholderWithoutAPictureAndCutsAtItsPlane) {
  Start(kHwClassNV30);
  WorldMesh* mesh = Placed("room");
  Light* spot = MakeLight(Light::kSpot, true, Vector(0, 4, 0));
  mesh->ClearLights();
  mesh->InsertLight(spot, 1.0f);
  ASSERT_EQ(DrawnPasses(mesh), (Passes{"base", "spot"}));
  const NullDraw& pass = module.record->draws[1];
  // Direction (0, -1, 0) over radius 4; w = -dot with the light (0, 4, 0).
  EXPECT_EQ(Register(pass.state.vertexConstants, 14), (std::vector<float>{0, -0.25f, 0, 1}));
  // The light has no picture of its own. The pass fills the material's colour map slot with the
  // placeholder, so the slot does not keep a texture from an earlier draw.
  EXPECT_EQ(Named("ntu_spotpass")->passes[0].sources[0].texture,
            Materials().GetBuiltIn(MaterialSystem::kNoTex));
  // Registers 40 to 43 take the mesh's points to the light's picture: the
  // point straight below the light lands in the picture's middle.
  const std::vector<float> row[4] = {Register(pass.state.vertexConstants, 40),
                                     Register(pass.state.vertexConstants, 41),
                                     Register(pass.state.vertexConstants, 42),
                                     Register(pass.state.vertexConstants, 43)};
  // The point (0, 1, 0) lies three units straight below the light at (0, 4, 0), with 1 as its
  // fourth component so that the translation counts.
  const float below[4] = {0, 1, 0, 1};
  float onPicture[4];
  for (int r = 0; r < 4; ++r) {
    onPicture[r] = 0;
    // Each register is one row of the matrix, so every result component is the dot product of a
    // row with the point.
    for (int c = 0; c < 4; ++c) onPicture[r] += row[r][size_t(c)] * below[c];
  }
  // The division below needs a nonzero w, and a positive one means that the point is in front of
  // the light and not behind it.
  ASSERT_GT(onPicture[3], 0.0f);
  EXPECT_NEAR(onPicture[0] / onPicture[3], 0.5f, 1e-5f);
  EXPECT_NEAR(onPicture[1] / onPicture[3], 0.5f, 1e-5f);
  EXPECT_EQ(pass.state.states.color, 0xFF00FF00u);
}

TEST_F(WorldMeshRenderTest, TheCombinedPassEnablesOneSlotPerPointLight) {
  Start(kHwClassNV40);
  world->dynamicShadows = true;
  WorldMesh* mesh = Placed("room");
  mesh->ClearLights();
  // The first light goes in with the higher weight and is found in slot 0, so its position is in
  // register 41 and the second light's in 42.
  mesh->InsertLight(MakeLight(Light::kPoint, false, Vector(1, 2, 3)), 1.0f);
  mesh->InsertLight(MakeLight(Light::kPoint, false, Vector(4, 5, 6)), 0.9f);
  ASSERT_EQ(DrawnPasses(mesh), (Passes{"base", "uber"}));
  const NullState& state = module.record->draws[1].state;
  // Booleans 8 to 11 switch the four slots of the shader. Two lights leave the last two off, so
  // that values left in those slots do not light the mesh.
  EXPECT_EQ(std::vector<int>(state.boolConstants + 8, state.boolConstants + 12),
            (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(Register(state.vertexConstants, 41), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(Register(state.vertexConstants, 42), (std::vector<float>{4, 5, 6, 1}));
  // An NTU mesh takes no pixel factors; 1 / range last.
  EXPECT_EQ(Register(state.pixelConstants, 0), (std::vector<float>{0, 0, 0, 0.25f}));
  EXPECT_EQ(Register(state.vertexConstants, 38), (std::vector<float>{1, 0, 0, 0}));
}

TEST_F(WorldMeshRenderTest, WithDynamicShadowsASpecularLightTurnsTwoUvMeshesToTheGlossPassAlone) {
  struct Case {
    const char* name;
    bool blended;
    bool specular;
    Passes expected;
    int cull;  // the cull state of the gloss draw
  };
  const Case cases[] = {
      {"floor", false, true, {"gloss"}, kCullCounterClockwise},
      // The mesh's own state block follows the gloss material's (its
      // colour word is 0).
      {"floor_2sided", false, true, {"base"}, kCullNone},
      {"terrain", true, true, {"gloss"}, kCullCounterClockwise},
      // Without a specular light: the material, then its light passes.
      {"floor", false, false, {"base", "point"}, -1},
  };
  Start(kHwClassNV30);
  world->dynamicShadows = true;
  for (const Case& c : cases) {
    WorldMesh* mesh = Placed(c.name, false);
    if (c.blended) mesh->flags |= kMeshBlended;
    Light* highlight = MakeLight(Light::kPoint, false);
    Light* other = MakeLight(Light::kPoint, false);
    // The specular light is kept apart from the list that InsertLight fills. In the gloss rows the
    // light in that list gets no pass of its own, as the gloss draw is the whole result.
    if (c.specular) mesh->AddSpecularLight(highlight);
    mesh->ClearLights();
    mesh->InsertLight(other, 1.0f);
    EXPECT_EQ(DrawnPasses(mesh), c.expected) << c.name;
    // -1 marks a row without a gloss draw, where the cull state is not compared.
    if (c.cull >= 0) {
      EXPECT_EQ(module.record->draws[0].state.states.cull, c.cull) << c.name;
      EXPECT_EQ(module.record->draws[0].state.streamCount, 2) << c.name;
    }
  }
  // Without the gloss material the mesh draws as if it had no highlight.
  Named("tu2_fx_gloss")->passCount = 0;
  WorldMesh* mesh = Placed("floor", false);
  // With passCount set to 0 the gloss material counts as unusable, and the mesh goes back to its
  // ordinary drawing instead of showing nothing.
  mesh->AddSpecularLight(MakeLight(Light::kPoint, false));
  mesh->ClearLights();
  EXPECT_EQ(DrawnPasses(mesh), Passes{"base"});
}

// Shadows by model: the fake's models are tokens, their maps the
// placeholder texture, made in the frame the test says.
class RecordingShadows : public ModelShadowLink {
 public:
  bool ShadowOf(const Entity& model, ModelShadow& shadow) override {
    asked.push_back(&model);
    shadow.map = map;
    // A stale model reports a map made one frame before the current one, which the drawing must
    // leave out.
    shadow.frame = &model == stale ? frame - 1 : frame;
    shadow.projection.Identity();
    shadow.box = BoundingBox(Vector(0, 0, 0), Vector(1, 2, 1));
    return true;
  }
  Texture* map = nullptr;
  int frame = 0;
  const Entity* stale = nullptr;
  std::vector<const Entity*> asked;
};

TEST_F(WorldMeshRenderTest, ReceivedShadowsGoBySevenFromClassFiveAndOneByOneBelow) {
  struct Case {
    int hwClass;
    int casters;
    bool oneStale;
    Passes expected;
  };
  // Nine casters on class 5 are drawn as seven and two, for which the scripts define
  // ntu_shadowpass7 and ntu_shadowpass2. Three would need ntu_shadowpass3, which is not defined,
  // so they go one at a time. Eight with one stale leave seven, a single draw.
  const Case cases[] = {
      {kHwClassNV30, 9, false, {"shadows", "shadows"}},
      {kHwClassNV30, 3, false, Passes(3, "shadow")},  // no material for three
      {kHwClassNV30, 8, true, {"shadows"}},           // the stale one left out
      {kHwClassNV25, 9, false, Passes(9, "shadow")},
      {kHwClassNV25, 2, true, {"shadow"}},
  };
  Start(kHwClassNV30);
  RecordingShadows shadows;
  shadows.map = Materials().GetBuiltIn(MaterialSystem::kWhite);
  // Taken from the world, so that a map counts as made in the current frame unless its model is
  // the stale one.
  shadows.frame = world->frameCounter;
  ModelShadowLink* before = SetModelShadowLink(&shadows);
  Entity models[16];
  for (const Case& c : cases) {
    // Set before Placed, because a mesh placed below class 5 holds no multi-shadow materials.
    module.device->hwClass = c.hwClass;
    WorldMesh* mesh = Placed("room");
    for (int i = 0; i < c.casters; ++i) EXPECT_TRUE(mesh->AddShadowCaster(&models[i]));
    shadows.stale = c.oneStale ? &models[0] : nullptr;
    module.record->ClearLog();
    mesh->DrawShadows();
    EXPECT_EQ(PassesOf(module.record->draws), c.expected) << c.hwClass << " " << c.casters;
  }
  // The list holds sixteen; without models nothing is drawn.
  WorldMesh* mesh = Placed("room");
  for (Entity& model : models) EXPECT_TRUE(mesh->AddShadowCaster(&model));
  EXPECT_FALSE(mesh->AddShadowCaster(&models[0]));
  SetModelShadowLink(before);
  module.record->ClearLog();
  mesh->DrawShadows();
  EXPECT_TRUE(module.record->draws.empty());
}

TEST_F(WorldMeshRenderTest, AShadowPassTakesTheMapAndTheFadePlaneOfItsModel) {
  Start(kHwClassNV25);
  RecordingShadows shadows;
  shadows.map = Materials().GetBuiltIn(MaterialSystem::kWhite);
  ModelShadowLink* before = SetModelShadowLink(&shadows);
  Entity model;
  WorldMesh* mesh = Placed("room");
  module.record->ClearLog();
  mesh->DrawShadow(&model);
  SetModelShadowLink(before);
  ASSERT_EQ(PassesOf(module.record->draws), Passes{"shadow"});
  const NullState& state = module.record->draws[0].state;
  // The depth row (0, 0, 1) over eight half heights (2 / 2): w through the
  // box's top corner (1, 2, 1).
  EXPECT_EQ(Register(state.vertexConstants, 14), (std::vector<float>{0, 0, 0.125f, -0.125f}));
  Material* material = Named("ntu_shadowpass");
  // The script names $colormap for the three maps. The drawing replaces them by their place in the
  // pass: the shadow map goes into the first and the placeholder into the second.
  EXPECT_EQ(material->passes[0].sources[0].texture, shadows.map);
  EXPECT_EQ(material->passes[0].sources[1].texture,
            Materials().GetBuiltIn(MaterialSystem::kNoTex));
}

TEST_F(WorldMeshRenderTest, TheDepthPassSkipsWaterAndTeleporters) {
  struct Case {
    const char* name;
    int aux2;
    size_t draws;
  };
  // The first three rows are told apart by their name tags. The lagoon has no such tag and is
  // skipped because aux2 marks it as water with its own material.
  const Case cases[] = {{"room", 0, 1}, {"pool_water", 0, 0}, {"gate_tele", 0, 0}, {"lagoon", 1, 0}};
  Start(kHwClassNV30);
  for (const Case& c : cases) {
    WorldMesh* mesh = Placed(c.name);
    mesh->aux2 = c.aux2;
    module.record->ClearLog();
    mesh->DrawZ(Matrix().Identity());
    // An assertion that ends the test here, since draws[0] below would read past an empty list.
    ASSERT_EQ(module.record->draws.size(), c.draws) << c.name;
    if (c.draws) {
      EXPECT_EQ(module.record->draws[0].primitives, 12) << "the whole box";
    }
  }
}

// A render target of the null device, 64 x 32.
struct Target {
  explicit Target(RenderDevice* device) : device(device), texture(kTextureTarget20) {
    // The size is filled in before CreateDeviceTexture, which makes the device's texture from this
    // description and stores its handle.
    texture.surfaceWidth = 64;
    texture.surfaceHeight = 32;
    device->CreateDeviceTexture(&texture);
  }
  // Each Target gives back its own handle, so a copied one would release the same texture twice.
  // The device has to outlive it, which holds for locals, as they are gone before TearDown.
  ~Target() { device->Release(kReleaseTextures, &texture.handle, 1); }
  RenderDevice* device;
  Texture texture;
};

TEST_F(WorldMeshRenderTest, ComposingBlendsAtMostFourSourcesByWeightAndNoneDrawsNothing) {
  Start(kHwClassNV30);
  ASSERT_TRUE(engine.graphics->sprites.Init(module.device));
  Target target(module.device);
  // The array elements are built in place from these temporaries, so no Target is copied and every
  // handle is released once.
  Target made[6] = {Target(module.device), Target(module.device), Target(module.device),
                    Target(module.device), Target(module.device), Target(module.device)};
  Texture* sources[6];
  for (int i = 0; i < 6; ++i) sources[i] = &made[i].texture;
  // The first four weights differ from one another, so a source paired with the wrong weight would
  // be noticed. The last two belong to sources that are not blended.
  const float weights[6] = {0.5f, 0.25f, 0.125f, 0.0625f, 1.0f, 1.0f};
  module.record->ClearLog();
  world->ComposeTextures(&target.texture, sources, weights, 0);
  EXPECT_TRUE(module.record->log.empty()) << "nothing drawn, the target left as it was";

  // Six sources are offered and the four slots of the compose4 material are filled with the first
  // four. The rest is dropped without a second draw.
  world->ComposeTextures(&target.texture, sources, weights, 6);
  ASSERT_EQ(module.record->draws.size(), 1u);
  const NullDraw& draw = module.record->draws[0];
  EXPECT_EQ(draw.primitives, 2);
  for (int i = 0; i < 4; ++i) {
    // The weight is repeated in the four components of its register, so that red, green, blue and
    // alpha are scaled alike.
    EXPECT_EQ(Register(draw.state.pixelConstants, i), std::vector<float>(4, weights[i])) << i;
    EXPECT_EQ(draw.state.stages[i].texture, sources[i]->handle) << i;
  }
  EXPECT_EQ(Register(draw.state.pixelConstants, 4), std::vector<float>(4, 0.0f))
      << "the fifth source is not blended";
  EXPECT_EQ(draw.state.viewportWidth, 64);
  // The sprites hold resources of the device, so they are given back while it is still there.
  engine.graphics->sprites.RenderCleanup();
}

TEST_F(WorldMeshRenderTest, BlurringGoesAcrossThenDownAndARadiusOfZeroIsOne) {
  Start(kHwClassNV30);
  ASSERT_TRUE(engine.graphics->sprites.Init(module.device));
  Target texture(module.device), temporary(module.device);
  // Runs one blur and collects vertex registers 10 to 13 of every draw, the four sample offsets.
  // Two draws give eight entries: 0 to 3 across and 4 to 7 down.
  const auto shifts = [&](float radius) {
    module.record->ClearLog();
    world->BlurTexture(&texture.texture, &temporary.texture, radius, false);
    std::vector<std::vector<float>> taps;
    for (const NullDraw& draw : module.record->draws)
      for (int r = 10; r < 14; ++r) taps.push_back(Register(draw.state.vertexConstants, r));
    return taps;
  };
  const std::vector<std::vector<float>> one = shifts(1.0f);
  ASSERT_EQ(one.size(), 8u) << "two passes";
  const float step = 1.0f / 64.0f;
  // The first sample is one and a half texels to the left, -1.5 / 64, and has no vertical part.
  // The last entry is from the second pass and has a vertical part alone.
  EXPECT_EQ(one[0], (std::vector<float>{-1.5f * step, 0, 0, 0}));
  EXPECT_EQ(one[7], (std::vector<float>{0, 1.5f * step, 0, 0}));
  // Must be checked before shifts runs again, since that clears the record. The second draw reads
  // the temporary texture, which holds the result of the first, so the two passes cannot be
  // swapped.
  EXPECT_EQ(module.record->draws[0].state.stages[0].texture, texture.texture.handle);
  EXPECT_EQ(module.record->draws[1].state.stages[0].texture, temporary.texture.handle);
  EXPECT_EQ(Register(module.record->draws[0].state.pixelConstants, 1),
            std::vector<float>(4, 0.375f));
  // Without this rule a radius of 0 would put the samples on one point and blur nothing.
  EXPECT_EQ(shifts(0.0f), one);
  EXPECT_NE(shifts(2.0f), one);
  engine.graphics->sprites.RenderCleanup();
}

// Word numbers start at one here, so word 17 is words[16]. The bytes are copied because the array
// holds raw words: assigning the float would convert 0.25 to 0 instead of keeping its bit pattern.
void SetWord(WaterSettings& water, int n, float value) {
  std::memcpy(&water.words[n - 1], &value, sizeof value);
}

TEST_F(WorldMeshRenderTest, WaterHandsItsColoursWavesAndProjectionsToTheShaders) {
  Start(kHwClassNV30);
  WaterSettings& water = world->water;
  SetWord(water, 1, 0.25f);                                   // mix
  SetWord(water, 2, 3.0f);
  for (int n : {3, 4, 5}) SetWord(water, n, 1.0f);            // colour A
  for (int n : {6, 7, 8}) SetWord(water, n, 0.5f);            // colour B
  SetWord(water, 9, 2.0f);                                    // texture scale
  SetWord(water, 12, 2.0f);                                   // wave speed
  SetWord(water, 13, 0.5f);                                   // colour intensity
  SetWord(water, 17, 0.75f);
  SetWord(water, 18, 0.125f);
  SetWord(water, 23, 1.0f);                                   // first layer scroll u
  SetWord(water, 27, 4.0f);                                   // and its scales
  SetWord(water, 28, 4.0f);
  WorldMesh* pool = Placed("pool_water");
  // The time is set by hand, so that the scrolled offsets have known values: one unit a second for
  // 2 seconds gives the 2 in register 24.
  pool->time = 2.0f;
  pool->aux3 = 0;
  DrawnPasses(pool);
  ASSERT_EQ(module.record->draws.size(), 1u) << "drawn once, in its pass, with no light pass";
  // Refers to a draw in the record, which the next DrawnPasses clears. The later blocks therefore
  // take new references.
  const NullState& state = module.record->draws[0].state;
  EXPECT_EQ(Register(state.vertexConstants, 4), (std::vector<float>{3, 1, 1, 0}));
  // Word 14 of a new level's calm water is 1.
  EXPECT_EQ(Register(state.vertexConstants, 11), (std::vector<float>{1, 1, 1, 3}));
  EXPECT_EQ(Register(state.vertexConstants, 12), (std::vector<float>{0.75f, 0.25f, 1, 1}));
  EXPECT_EQ(Register(state.vertexConstants, 15), (std::vector<float>{2, 5.2f, 0, 0}));
  EXPECT_EQ(Register(state.vertexConstants, 21), (std::vector<float>{0.25f, 0.25f, 0.25f, 1}));
  EXPECT_EQ(Register(state.vertexConstants, 22), (std::vector<float>{0.25f, 0.25f, 0.25f, 0}));
  // The first layer: scaled by 4, moved by one unit a second for 2 s.
  EXPECT_EQ(Register(state.vertexConstants, 24), (std::vector<float>{4, 0, 0, 2}));
  EXPECT_EQ(Register(state.pixelConstants, 0), (std::vector<float>{1, 1, 1, 1}));

  // Reflecting: the factors of words 17 and 18 and the view's half size.
  pool->aux3 = 1;
  // The mesh is not set up again after aux3 changes. The constants are worked out from its current
  // value on every draw, while the material stays the same.
  DrawnPasses(pool);
  const NullState& reflecting = module.record->draws[0].state;
  EXPECT_EQ(Register(reflecting.pixelConstants, 1), (std::vector<float>{0.75f, 0.125f, 0, 0}));

  // Its own water on a class-2 device: the ripple factors.
  module.device->hwClass = kHwClassNV20;
  pool->aux2 = 1;
  // Back to no effects, so the factors of the reflecting case do not mix with those of the
  // ripples.
  pool->aux3 = 0;
  DrawnPasses(pool);
  const NullState& own = module.record->draws[0].state;
  EXPECT_EQ(Register(own.pixelConstants, 4), (std::vector<float>{1, 0.2f, 0.2f, 0.6f}));
}

// A surface that reflects or refracts samples the pictures the view took
// of it: the world's reflection texture in its material's environment
// cube-map slot, the refraction texture in its warp-map slot, and vertex
// register 48 holds the part of those textures the active view's pictures
// fill (the whole without a view).
TEST_F(WorldMeshRenderTest, ReflectingWaterSamplesTheViewsPicturesOfIt) {
  // Written before Start like the default script. The numbers in the script are the texture
  // stages, so the test looks for the reflection in stage 2 and for the refraction in stage 3.
  data.Write("data/shaders/scripts/pictures.shader",
             "shader water2_refl { pass { map[0] = $colormap map[2] = $envcubemap "
             "map[3] = $warpmap } }\n");
  for (const char* name : {"walls/brick", "pictures/above", "pictures/below"})
    data.Write(std::string("data/textures/") + name + ".tga", SmallTga());
  Start(kHwClassNV30);
  MaterialSystem& materials = Materials();
  Texture* const reflection = materials.CreateTexture("pictures/above", 0, 0);
  Texture* const refraction = materials.CreateTexture("pictures/below", 0, 0);
  // Zero is what a stage shows when it has no texture, so real handles are needed to tell a bound
  // picture from an empty stage. Different handles let the test notice if the two were exchanged.
  ASSERT_GT(reflection->handle, 0);
  ASSERT_GT(refraction->handle, 0);
  ASSERT_NE(reflection->handle, refraction->handle);
  // This value of the level's effect bits selects water2_refl, the material from the script above,
  // whereas 5 selects water2_refl_refr.
  world->water.words[15] = 1;
  WorldMesh* mesh = Placed("pool_water");
  ASSERT_EQ(mesh->baseMaterial, Named("water2_refl"));
  struct PictureView : DeviceView {};
  PictureView view;
  view.reflectionScaleX = 0.75f;
  view.reflectionScaleY = 0.5f;
  struct Case {
    bool pictures;  // the world has its picture textures
    bool viewed;    // a view is active
    std::vector<float> scale;
  };
  // The scale depends on the view alone, not on whether the pictures exist: the third row has no
  // textures and still expects the view's 0.75 and 0.5.
  const Case cases[] = {
      {true, true, {0.75f, 0.5f, 0, 0}},
      {true, false, {1, 1, 0, 0}},
      {false, true, {0.75f, 0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pictures " << c.pictures << ", viewed " << c.viewed);
    world->renderTargets.reflection = c.pictures ? reflection : nullptr;
    world->renderTargets.refraction = c.pictures ? refraction : nullptr;
    engine.graphics->SetViewAsActive(c.viewed ? &view : nullptr);
    module.record->ClearLog();
    mesh->Draw(module.device, int(uint32_t(kViewMeshes) | kPassFirst));
    // Stops the case here, because back() on an empty list is undefined.
    ASSERT_FALSE(module.record->draws.empty());
    const NullState& state = module.record->draws.back().state;
    EXPECT_EQ(state.stages[2].texture, c.pictures ? reflection->handle : 0);
    EXPECT_EQ(state.stages[3].texture, c.pictures ? refraction->handle : 0);
    EXPECT_NE(state.stages[0].texture, 0) << "the colour map stays the group's";
    EXPECT_EQ(Register(state.vertexConstants, 48), c.scale);
  }
  // The view is a local of this test, so the graphics device must not keep it as the active one.
  engine.graphics->SetViewAsActive(nullptr);
  world->renderTargets.reflection = world->renderTargets.refraction = nullptr;
}

}  // namespace
