// Shader scripts and effects read into materials: the grammar, the choice
// by hardware class, every pass statement's record bytes, and the limits,
// on the null module over a scratch data folder.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/NullRenderModule.h"
#include "tests/support/TempFolder.h"

namespace {

// Shader text the null device accepts. The first line names the kind, and a pixel text given as a
// vertex shader is refused. The device keeps the text as the shader's code, so a test can compare
// it with this constant.
const char kVertex[] = "vexshader vertex\nvoid main() { vPosition = v0; }\n";
const char kPixel[] = "vexshader pixel\nvoid main() { oColor = vDiffuse; }\n";

// Base for the script tests. A test writes its files with Script and File, calls Start, which
// makes the material system read them, and then looks at the result through Get and Said. Files
// written after Start are not part of that reading.
class MaterialScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(null.Loaded()) << RenderModuleError();
    SetDataFolder((scratch.Path() + "/data/").c_str());
  }
  // The material system goes first, while the null device it was built on still exists, and the
  // data folder is reset so that the next test does not look into this one's scratch folder.
  void TearDown() override {
    materials.reset();
    SetDataFolder(nullptr);
  }

  // Only writes the file. Nothing is parsed, and no error can show, before Start.
  void Script(const std::string& name, const std::string& text) {
    scratch.Write("data/shaders/scripts/" + name, text);
  }
  void File(const std::string& relative, const std::string& text) {
    scratch.Write("data/" + relative, text);
  }
  // A material system on a device of the class, started.
  MaterialSystem& Start(int hwClass = kHwClassFixedFunction) {
    // Starts from the module's current configuration and changes the class alone. Calling Start
    // again replaces the material system, so references and Material pointers from an earlier call
    // are dead afterwards.
    NullDeviceConfig config = null.record->config;
    config.hwClass = hwClass;
    NullConfigure(null.device, null.record, config);
    materials = std::make_unique<MaterialSystem>(null.device);
    materials->Init();
    return *materials;
  }
  // Needs Start first, since materials is empty until then. A null result is how the tests see
  // that a definition was dropped.
  const Material* Get(const char* name) const {
    return materials->GetMaterials().GetValue(String(name));
  }
  // Looks for a part of the text in any message, so a test need not repeat the whole wording.
  bool Said(const char* part) const {
    for (int i = 0; i < materials->Messages().Size(); ++i)
      if (std::strstr(materials->Messages()[i].AsChar(), part)) return true;
    return false;
  }

  // Members are destroyed in reverse order, so the material system would go before the module and
  // the folder even without TearDown.
  TempFolder scratch;
  NullRenderModule null;
  std::unique_ptr<MaterialSystem> materials;
};

TEST_F(MaterialScriptsTest, TheFirstDefinitionOfANameWinsAndDefaultShaderIsReadFirst) {
  // a.shader sorts before default.shader and also defines x, yet x must come out as 2. That can
  // happen only if default.shader is read first and later definitions of the name are ignored.
  Script("a.shader", "shader x { pass { alpharef 1 } }");
  Script("default.shader", "shader x { pass { alpharef 2 } } shader y { pass { alpharef 3 } }");
  Script("b.shader", "shader y { pass { alpharef 4 } } shader z { pass { alpharef 5 } }");
  Script("notes.txt", "shader w { pass { } }");
  Start();
  ASSERT_NE(Get("x"), nullptr);
  EXPECT_EQ(Get("x")->passes[0].states.alphaRef, 2);
  EXPECT_EQ(Get("y")->passes[0].states.alphaRef, 3);
  EXPECT_EQ(Get("z")->passes[0].states.alphaRef, 5);
  EXPECT_EQ(Get("w"), nullptr) << "only .shader files";
  // No script defines this name: the material system adds it itself, without passes.
  EXPECT_NE(Get("null"), nullptr);
  EXPECT_EQ(Get("null")->passCount, 0);
}

TEST_F(MaterialScriptsTest, ADefinitionNeedsTheDevicesClass) {
  Script("classes.shader",
         "shader<nv30> m { pass { alpharef 30 } }\n"
         "shader m { pass { alpharef 1 } }\n"
         "shader <R200> n { pass { alpharef 4 } }\n"
         "shader<nv45> o { pass { alpharef 9 } }\n");
  // m and n are the expected alpha references, with -1 for a material that must not exist. At
  // class 4 the nv30 definition of m is passed over and the plain one gives 1. From class 5 the
  // nv30 one is accepted and, being first, wins with 30.
  const struct {
    int hwClass;
    int m, n;
  } cases[] = {{1, 1, -1}, {3, 1, -1}, {4, 1, 4}, {5, 30, 4}, {6, 30, 4}};
  // The same scripts are read again by a new material system for each class, so no result carries
  // over.
  for (const auto& c : cases) {
    Start(c.hwClass);
    EXPECT_EQ(Get("m")->passes[0].states.alphaRef, c.m) << "class " << c.hwClass;
    EXPECT_EQ(Get("n") ? Get("n")->passes[0].states.alphaRef : -1, c.n) << "class " << c.hwClass;
    EXPECT_NE(Get("o"), nullptr) << "an unknown class word asks for nothing";
  }
}

TEST_F(MaterialScriptsTest, CopiesPassesAndTheGrammarsQuirks) {
  // Each shader tries one quirk: an unknown flag word, a copy with one pass block against a source
  // with two, a copy of a missing source, passes copied from the pass before, and a name touching
  // its brace.
  Script("copies.shader",
         "shader base { setflag trans setflag water setflag shiny pass { alpharef 7 } "
         "pass { alpharef 8 } }\n"
         "shader copied copy base { pass { blend add } }\n"
         "shader orphan copy nowhere { pass { } }\n"
         "shader twice { pass { alpharef 9 blend add } pass copy previous { alpharef 10 } "
         "pass copy other { } }\n"
         "shader braced{ pass { alpharef 11 } } }\n"
         "shader after { pass { } }\n");
  Start();
  const Material* base = Get("base");
  ASSERT_NE(base, nullptr);
  // The word shiny is no known flag and is passed over without failing the definition.
  EXPECT_EQ(base->flags, kMaterialTrans | kMaterialWater);
  EXPECT_EQ(base->passCount, 2);
  const Material* copied = Get("copied");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->flags, base->flags);
  // The single pass block of the copy edits pass 0 rather than adding a third pass. That is why
  // alphaRef 7 stays while blend changes.
  EXPECT_EQ(copied->passCount, 2) << "a copy keeps its source's passes";
  EXPECT_EQ(copied->passes[0].states.alphaRef, 7) << "and changes the copied pass";
  EXPECT_EQ(copied->passes[0].states.blend, kBlendAdd);
  EXPECT_EQ(copied->passes[1].states.alphaRef, 8);
  EXPECT_EQ(Get("orphan"), nullptr) << "the source is missing";
  const Material* twice = Get("twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->passCount, 3);
  EXPECT_EQ(twice->passes[1].states.blend, kBlendAdd) << "copied from the pass before";
  EXPECT_EQ(twice->passes[1].states.alphaRef, 10);
  EXPECT_EQ(twice->passes[2].states.alphaRef, 0) << "copy of something else: as made";
  // A name written against "{" is taken as the brace: the definition is
  // lost (its braces no longer balance: one more closes it).
  EXPECT_EQ(Get("braced"), nullptr);
  // The extra brace in the line of braced restores the balance, so reading finds this definition
  // again.
  EXPECT_NE(Get("after"), nullptr);
}

TEST_F(MaterialScriptsTest, AFailingStatementOrTheEndOfTheTextEndsTheFile) {
  // Each file has a good definition, a failing one and one after it. The failure must drop the
  // definition being read and the rest of that file, while what was read before it and the other
  // files stay. Here the transform name lacks its $.
  Script("a.shader",
         "shader good { pass { } } shader bad { pass { xform[0] = blendxform } } "
         "shader lost { pass { } }");
  Script("b.shader",
         "shader good2 { pass { } } shader bad2 { pass { color = 1 1 1 1 } } "
         "shader lost2 { }");
  // def is followed directly by the closing brace, so it names no vertex format. The next file
  // does the same with an effect.
  Script("c.shader", "shader good3 { } shader bad3 { pass { vshader = x def } } shader lost3 { }");
  Script("d.shader", "shader good4 { } shader bad4 { pass { fx = t def } } shader lost4 { }");
  // The text ends inside a pass, so the open definition is never completed and must not be
  // registered.
  Script("e.shader", "shader good5 { } shader open { pass { alpharef 1 ");
  Script("f.shader",
         "shader good6 { } shader bad6 { pass { color = ( nan , 1 , 1 , 1 ) } } "
         "shader lost6 { }");
  Start();
  for (const char* kept : {"good", "good2", "good3", "good4", "good5", "good6"})
    EXPECT_NE(Get(kept), nullptr) << kept;
  for (const char* gone :
       {"bad", "lost", "bad2", "lost2", "bad3", "lost3", "bad4", "lost4", "open", "bad6", "lost6"})
    EXPECT_EQ(Get(gone), nullptr) << gone;
}

// Definitions of one file start afresh: the stages, sources and pass count
// of one never reach the next, whatever order their units come in, with
// comments, statements that read ahead (pan, tile, texenv) and a copy
// between them.
TEST_F(MaterialScriptsTest, EachDefinitionOfAFileStartsItsPassesAfresh) {
  // The definitions differ in length and in units, so state left by one would show in the next:
  // first uses units 0, 1 and 2, second skips 2, and third uses 3 alone.
  Script("pictures.shader",
         "// two layers, then the pictures\n"
         "shader<nv30> first {\n"
         "  pass {\n"
         "    map[0] = $colormap\n    pan[0] = 0.05 0.02\n"
         "    map[1] = $colormap\n    tile[1] = 2 2\n"
         "    map[2] = $envcubemap\n    texenv[2] = clamp bilinear\n"
         "    blend translucent\n"
         "  }\n"
         "  pass { map[5] = $lightmap }\n"
         "}\n"
         "shader<nv30> second {\n"
         "  pass {\n"
         "    map[0] = $colormap\n    map[1] = $colormap\n"
         "    map[3] = $warpmap\n    texenv[3] = clamp bilinear\n"
         "  }\n"
         "}\n"
         "shader<nv30> copied copy first { pass { map[4] = $glossmap } }\n"
         "shader<nv30> third { pass { map[3] = $warpmap } }\n");
  // The scripts ask for nv30, so a lower class would skip these definitions and nothing would be
  // tested.
  Start(kHwClassNV30);
  struct Case {
    const char* name;
    int passCount;
    // A stage's index is the order in which its unit was first named, not the unit itself. In
    // second, unit 3 sits at index 2.
    std::vector<std::pair<int, int>> unitsAndSources;  // of the first pass, in stage order
  };
  const Case cases[] = {
      {"first", 2, {{0, kSourceColorMap}, {1, kSourceColorMap}, {2, kSourceEnvCubeMap}}},
      {"second", 1, {{0, kSourceColorMap}, {1, kSourceColorMap}, {3, kSourceWarpMap}}},
      {"copied",
       2,
       {{0, kSourceColorMap}, {1, kSourceColorMap}, {2, kSourceEnvCubeMap}, {4, kSourceGlossMap}}},
      {"third", 1, {{3, kSourceWarpMap}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Material* material = Get(c.name);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->passCount, c.passCount);
    const MaterialPass& pass = material->passes[0];
    // Asserted because the loop below indexes unitsAndSources by the pass's own stage count.
    ASSERT_EQ(pass.stageCount, int(c.unitsAndSources.size()));
    for (int i = 0; i < pass.stageCount; ++i) {
      EXPECT_EQ(pass.stages[i].unit, c.unitsAndSources[i].first) << "stage " << i;
      EXPECT_EQ(pass.sources[i].kind, c.unitsAndSources[i].second) << "stage " << i;
    }
    // Stages past the count must look untouched: unit -1 and no source. A leftover from an earlier
    // definition would show here even if the count were right.
    for (int i = pass.stageCount; i < kMaxTextureStages; ++i) {
      EXPECT_EQ(pass.stages[i].unit, -1) << "stage " << i;
      EXPECT_EQ(pass.sources[i].kind, kSourceNone) << "stage " << i;
    }
  }
  // The second pass names only unit 5, so its one stage is at index 0 with unit 5.
  EXPECT_EQ(Get("first")->passes[1].stageCount, 1);
  EXPECT_EQ(Get("first")->passes[1].stages[0].unit, 5);
  EXPECT_EQ(Get("first")->passes[0].stages[2].address, kAddressClamp);
  EXPECT_EQ(Get("second")->passes[0].states.blend, kBlendNone) << "the first's blend stays there";
}

// What "pass {" makes, then each statement's bytes (with the fixed-function
// vertex shader, so that transform kinds stay as the statement wrote them).
class PassStatementTest : public MaterialScriptsTest {
 protected:
  // Builds the record that a bare pass with "vshader = fixedNTU" should give, the same text each
  // case starts with. It asks the material system for the shader handle, so Start must come first.
  MaterialPass Expected() const {
    MaterialPass pass;
    pass.PrepareStages();
    pass.vertexShader = materials->GetFixedShader(MaterialSystem::kFixedNTU);
    return pass;
  }
  // A new stage of a prepared pass: as StageFor makes it.
  static TextureStage& Added(MaterialPass& pass, int unit) {
    // StageFor gives the index of the unit's stage and makes one if there is none. Calling this
    // twice with a unit reaches the same stage, and the order of first calls sets the order of the
    // stages, which must match the script's.
    return pass.stages[pass.StageFor(unit)];
  }
};

TEST_F(PassStatementTest, EveryStatementWritesItsRecordBytes) {
  testimage::Tga brick;
  brick.width = brick.height = 4;
  brick.texels = testimage::Pattern(4, 4);
  File("textures/walls/brick.tga", testimage::TgaFile(brick));
  File("shaders/lit.vso", kVertex);
  File("shaders/lit.pso", kPixel);
  // text is the script under test, and expect makes the same change by hand on a freshly prepared
  // pass.
  struct Case {
    const char* text;
    std::function<void(MaterialPass&, MaterialSystem&)> expect;
  };
  // The numbers are the raw values stored in the record. Colours are written red, green, blue,
  // alpha, clamped to 0..1, cut down to a byte and packed with alpha on top: ( 2 , -1 , 0.5 , 1 )
  // gives 0xFFFF007F, and an alpha of 0.25 gives 0x3F.
  const Case cases[] = {
      {"depthtest false", [](MaterialPass& p, MaterialSystem&) { p.states.testFlags &= ~1; }},
      {"alphatest = true colorwrite 0 depthwrite maybe",
       [](MaterialPass& p, MaterialSystem&) {
         // true sets its bit and 0 clears one, while the word maybe is neither and leaves
         // depthwrite as it was.
         p.states.testFlags = (p.states.testFlags | 32) & ~4;
       }},
      {"lighting 1 stenciltest true alphawrite true",
       [](MaterialPass& p, MaterialSystem&) { p.states.testFlags |= 128 | 16 | 8; }},
      {"specular true", [](MaterialPass& p, MaterialSystem&) { p.states.extraFlags |= 2; }},
      {"depthfunc greater alphafunc = equal stencilfunc never",
       [](MaterialPass& p, MaterialSystem&) {
         p.states.depthFunc = 4, p.states.alphaFunc = 2, p.states.stencilFunc = 0;
       }},
      {"depthfunc sometimes", [](MaterialPass&, MaterialSystem&) {}},
      {"alpharef 300 stencilref 7 stencilmask -1",
       [](MaterialPass& p, MaterialSystem&) {
         // References and masks are kept as bytes, so 300 wraps to 300 - 256 = 44 and -1 becomes
         // 255.
         p.states.alphaRef = 44, p.states.stencilRef = 7, p.states.stencilMask = 255;
       }},
      {"stencilfailop invert stencilzfailop incr stencilpassop decrsat",
       [](MaterialPass& p, MaterialSystem&) {
         p.states.stencilFail = 5, p.states.stencilDepthFail = 6, p.states.stencilPass = 4;
       }},
      {"blend modulate2x cull cw fill lines",
       [](MaterialPass& p, MaterialSystem&) {
         p.states.blend = 11, p.states.cull = 2, p.states.fill = 1;
       }},
      {"color = ( 1 , 0.5 , 0 , 0.25 )",
       [](MaterialPass& p, MaterialSystem&) { p.states.color = 0x3FFF7F00; }},
      {"color = ( 2 , -1 , 0.5 , 1 )",
       [](MaterialPass& p, MaterialSystem&) { p.states.color = 0xFFFF007F; }},
      {"texop[0] = texture modulate diffuse",
       [](MaterialPass& p, MaterialSystem&) {
         TextureStage& s = Added(p, 0);
         s.colorOp = 5, s.colorArg = 2;
         Added(p, 1);  // the closing stage disables colour after it
       }},
      {"texop[0].a = texture",
       [](MaterialPass& p, MaterialSystem&) {
         // The .a form sets the alpha operation alone and leaves the colour side as the new stage
         // had it, but it still brings a closing stage.
         Added(p, 0).alphaOp = 2;
         Added(p, 1);
       }},
      {"texop[2] = diffuse texop[2].alpha = texture add previous_ar",
       [](MaterialPass& p, MaterialSystem&) {
         // Two statements on unit 2 share one stage, at index 0. The closing stage takes unit 3,
         // one past the last unit used, not the next index.
         TextureStage& s = Added(p, 2);
         s.colorOp = 3, s.alphaOp = 7, s.alphaArg = 5;
         Added(p, 3);
       }},
      {"texgen[1] = normal worldspace texenv[1] = clamp point mirror",
       [](MaterialPass& p, MaterialSystem&) {
         // The flags are added with |= because coordinates already holds the unit number from the
         // stage's creation. No texop is present, so no closing stage is expected.
         TextureStage& s = Added(p, 1);
         s.coordinates |= 32 | 8, s.transformKind = 4, s.address = 3, s.filter = 1;
       }},
      {"tile[0] = 2 3 pan[1] = 0.5 rot[2] = 1.5",
       [](MaterialPass& p, MaterialSystem&) {
         TextureStage& t = Added(p, 0);
         t.tileU = 2, t.tileV = 3, t.transformKind = 3, t.transformMode = 2;
         TextureStage& q = Added(p, 1);
         // pan is given one number, so only the U speed is set.
         q.panU = 0.5f, q.transformKind = 3, q.transformMode = 2;
         TextureStage& r = Added(p, 2);
         r.rotationSpeed = 1.5f, r.transformKind = 3, r.transformMode = 2;
       }},
      {"tile[0] = 1 1 rot[1] = 0",
       [](MaterialPass& p, MaterialSystem&) {
         // Tiling by 1 and a rotation speed of 0 change nothing, so the stages are made but no
         // transform is switched on.
         Added(p, 0);
         Added(p, 1);
       }},
      {"mat[3] = 2 0 0 0 0 2",
       [](MaterialPass& p, MaterialSystem&) {
         TextureStage& s = Added(p, 3);
         // The numbers fill the matrix row by row, four to a row: the first lands in m[0][0] and
         // the sixth in m[1][1].
         s.baseMatrix.m[0][0] = 2, s.baseMatrix.m[1][1] = 2, s.stageFlags = 1;
         s.transformKind = 3, s.transformMode = 2;
       }},
      {"xform[0] = $blendxform xform[1] = $proj xform[2] = $identity xform[3] = $none",
       [](MaterialPass& p, MaterialSystem&) {
         Added(p, 0).transformKind = 3, Added(p, 0).transformMode = 3;
         Added(p, 1).transformKind = 32;
         Added(p, 2).transformMode = 1;
         Added(p, 3).transformKind = 1;
       }},
      {"coordIndex[2] = tc 5",
       [](MaterialPass& p, MaterialSystem&) { Added(p, 2).coordinates = 5; }},
      {"map[3] = $lightmap map[0] = $notex map[1] = $fbtex2",
       [](MaterialPass& p, MaterialSystem& m) {
         // The order follows the script: unit 3 is named first and gets stage 0. Sources are
         // stored by stage index, so reordering these lines would break the comparison.
         p.sources[p.StageFor(3)] = {kSourceLightMap, nullptr};
         p.sources[p.StageFor(0)] = {kSourceTexture, m.GetBuiltIn(MaterialSystem::kNoTex)};
         p.sources[p.StageFor(1)] = {kSourceScreen2, nullptr};
       }},
      {"map[0] = Walls/Brick.tga",
       [](MaterialPass& p, MaterialSystem& m) {
         // The script writes capitals and an extension, and must still lead to the same texture as
         // the lower-case name without one.
         p.sources[p.StageFor(0)] = {kSourceTexture, m.FindTexture("walls/brick")};
       }},
      {"vshader = fixedSimple fshader = null",
       [](MaterialPass& p, MaterialSystem& m) {
         // The second vshader replaces the fixedNTU one from the common prefix, while null leaves
         // the pixel shader as a prepared pass has it.
         p.vertexShader = m.GetFixedShader(MaterialSystem::kFixedSimple);
       }},
      {"target = $fbtex1", [](MaterialPass& p, MaterialSystem&) { p.flags = 0x200000; }},
      {"unknown = words ( here )", [](MaterialPass&, MaterialSystem&) {}},
  };
  // Every case becomes one material, m0, m1 and so on, in a single script, so one start covers
  // them all. A case that made the parser fail would also lose those after it.
  std::string text;
  for (size_t i = 0; i < std::size(cases); ++i)
    text +=
        "shader m" + std::to_string(i) + " { pass { vshader = fixedNTU " + cases[i].text + " } }\n";
  Script("default.shader", text);
  MaterialSystem& system = Start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "m" + std::to_string(i);
    const Material* got = Get(name.c_str());
    ASSERT_NE(got, nullptr) << cases[i].text;
    // Made after the start because both Expected and the cases ask the running system for shaders
    // and textures.
    MaterialPass expected = Expected();
    cases[i].expect(expected, system);
    // The filtering of Cfg.TextureFiltering (bilinear without a setting).
    for (int s = 0; s < expected.stageCount; ++s)
      if (expected.stages[s].filter != kFilterBilinearNoMips) expected.stages[s].filter = 3;
    const MaterialPass& pass = got->passes[0];
    EXPECT_EQ(pass.stageCount, expected.stageCount) << cases[i].text;
    // Compares the raw bytes of the whole array, unused stages included, so a statement that
    // writes to a stage it should not touch is caught as well.
    EXPECT_EQ(std::memcmp(pass.stages, expected.stages, sizeof(pass.stages)), 0) << cases[i].text;
    EXPECT_EQ(std::memcmp(&pass.states, &expected.states, sizeof(pass.states)), 0) << cases[i].text;
    for (int s = 0; s < kMaxTextureStages; ++s) {
      EXPECT_EQ(pass.sources[s].kind, expected.sources[s].kind) << cases[i].text << " " << s;
      EXPECT_EQ(pass.sources[s].texture, expected.sources[s].texture) << cases[i].text << " " << s;
    }
    EXPECT_EQ(pass.vertexShader, expected.vertexShader) << cases[i].text;
    EXPECT_EQ(pass.pixelShader, expected.pixelShader) << cases[i].text;
    EXPECT_EQ(pass.flags, expected.flags) << cases[i].text;
  }
}

TEST_F(PassStatementTest, ShadersComeFromFilesEffectsAndTheSystemsOwn) {
  File("shaders/lit.vso", kVertex);
  File("shaders/lit.pso", kPixel);
  // Two techniques: Glow has a vertex and a pixel shader and is used by the script through fx;
  // Based names a base material m.
  File("shaders/effects/fx.fxo",
       std::string("vexeffect\n@technique Glow\n@pass p\n") + kVertex + kPixel +
           "@technique Based\n@annotation Material m\n@pass p\n" + kVertex);
  Script("s.shader",
         "shader m { pass { vshader = lit def 3c2 , 3c fshader = lit } pass { vshader = lit } "
         "pass { fx = glow def tu2 } pass { vshader = missing fshader = 0 } }\n"
         "shader out { pass { vshader = ../../outside } }\n"
         "shader named { pass { vshader = TU2 } pass { vshader = fixedpos } pass { } }\n");
  // This file exists exactly where ../../outside leads from the shaders folder, so the -1 expected
  // for out cannot come from a missing file.
  scratch.Write("outside.vso", kVertex);
  File("shaders/ntu.vso", kVertex);
  File("shaders/tu2.vso", kVertex);
  MaterialSystem& system = Start();
  ASSERT_GT(system.GetShaderNTU(), 0);
  ASSERT_GT(system.GetShaderTU2(), 0);
  const Material* m = Get("m");
  ASSERT_NE(m, nullptr);
  const NullShader* lit = null.record->Shader(m->passes[0].vertexShader);
  ASSERT_NE(lit, nullptr);
  // The comma in the def separates two vertex streams: 3c2 gives 0x253 and 3c gives 0x53.
  EXPECT_EQ(lit->formats, (std::vector<int>{0x253, 0x53}));
  EXPECT_EQ(std::string(lit->code.begin(), lit->code.end()), kVertex);
  ASSERT_NE(null.record->Shader(m->passes[0].pixelShader), nullptr);
  // The same file is used without def here, and must get its own formats instead of those the
  // first pass asked for.
  EXPECT_EQ(null.record->Shader(m->passes[1].vertexShader)->formats, (std::vector<int>{0x233}))
      << "one stream of 563 unless def says otherwise";
  const NullShader* glow = null.record->Shader(m->passes[2].vertexShader);
  ASSERT_NE(glow, nullptr) << "the effect's technique, found by its lower-case name";
  EXPECT_EQ(glow->formats, (std::vector<int>{0x224}));
  EXPECT_NE(null.record->Shader(m->passes[2].pixelShader), nullptr);
  EXPECT_EQ(m->passes[3].vertexShader, -1) << "a missing file";
  EXPECT_EQ(m->passes[3].pixelShader, -1);
  EXPECT_EQ(Get("out")->passes[0].vertexShader, -1) << "never read outside the data folder";
  const Material* named = Get("named");
  // TU2 is written in capitals and still finds the system's own shader.
  EXPECT_EQ(named->passes[0].vertexShader, system.GetShaderTU2());
  EXPECT_EQ(named->passes[1].vertexShader, system.GetFixedShader(MaterialSystem::kFixedPos));
  EXPECT_EQ(named->passes[2].vertexShader, system.GetShaderNTU()) << "a new pass's own";
  // Passes keep the shaders they took from an effect, but the effect cannot be looked up once the
  // start is over.
  EXPECT_EQ(system.FindEffect("glow"), nullptr) << "effects are gone after the start";
}

TEST_F(PassStatementTest, ClosingStagesAndTransformKindsAfterADefinition) {
  Script("s.shader",
         "shader two { pass { vshader = fixedNTU texop[0] = texture modulate diffuse "
         "texop[0].a = texture tile[0] = 2 2 } }\n"
         "shader eight { pass { vshader = fixedNTU texop[0] = diffuse texop[1] = diffuse "
         "texop[2] = diffuse texop[3] = diffuse texop[4] = diffuse texop[5] = diffuse "
         "texop[6] = diffuse texop[7] = diffuse } }\n"
         "shader shaded { pass { texgen[0] = position xform[1] = $proj tile[2] = 2 2 } }\n");
  Start();
  // Three statements on unit 0 make one stage. The closing stage comes on top, so the count is 2.
  const MaterialPass& two = Get("two")->passes[0];
  ASSERT_EQ(two.stageCount, 2);
  EXPECT_EQ(two.stages[1].unit, 1);
  EXPECT_EQ(two.stages[1].colorOp, kStageOpDisable);
  EXPECT_EQ(two.stages[1].alphaOp, kStageOpDisable);
  EXPECT_EQ(two.stages[0].transformKind, kTransformMatrix) << "kept for fixed-function shaders";
  EXPECT_EQ(Get("eight")->passes[0].stageCount, 8) << "no room for a closing stage";
  // Names no vertex shader and so gets the default one, which is not fixed-function. The plain
  // transform kinds are cleared at the end of the definition, the projected kind stays, and so
  // does the transform mode.
  const MaterialPass& shaded = Get("shaded")->passes[0];
  EXPECT_EQ(shaded.stages[0].transformKind, 0) << "a vertex shader makes its own coordinates";
  EXPECT_EQ(shaded.stages[1].transformKind, kTransformProjected);
  EXPECT_EQ(shaded.stages[2].transformKind, 0);
  EXPECT_EQ(shaded.stages[2].transformMode, kTransformModeAnimated);
}

// A unit no device could have (past 255, or below 0) addresses no stage,
// whatever its size: the closing stage after it is never counted past the
// integers.
TEST_F(PassStatementTest, UnitsOutsideTheDevicesRangeAddressNoStage) {
  // The largest int would overflow when the closing stage adds one, and 99999999999 does not fit
  // 32 bits at all. 256 and -1 are the first values outside on each side.
  const char* const units[] = {"2147483647", "-2147483647", "99999999999", "256", "-1"};
  std::string text;
  for (size_t i = 0; i < std::size(units); ++i)
    text += "shader far" + std::to_string(i) + " { pass { vshader = fixedNTU texop[" + units[i] +
            "] = texture modulate diffuse map[" + units[i] + "] = $lightmap } }\n";
  text += "shader edge { pass { vshader = fixedNTU texop[255] = texture modulate diffuse } }\n";
  Script("s.shader", text);
  Start();
  for (size_t i = 0; i < std::size(units); ++i) {
    const Material* far = Get(("far" + std::to_string(i)).c_str());
    // A bad unit only makes its statements void. The material itself must still be made, and later
    // definitions still read.
    ASSERT_NE(far, nullptr) << units[i];
    // Zero also shows that no closing stage was added after a unit that was refused.
    EXPECT_EQ(far->passes[0].stageCount, 0) << units[i];
  }
  // 255 is the last unit accepted, and its closing stage may take 256 although a script could not
  // name that unit.
  const MaterialPass& edge = Get("edge")->passes[0];
  ASSERT_EQ(edge.stageCount, 2);
  EXPECT_EQ(edge.stages[0].unit, 255);
  EXPECT_EQ(edge.stages[1].unit, 256) << "the closing stage follows the last unit";
  EXPECT_EQ(edge.stages[1].colorOp, kStageOpDisable);
}

TEST_F(MaterialScriptsTest, MoreThanAMaterialHoldsChangesNothingAndSaysSoOnce) {
  std::string stages;
  for (int unit = 0; unit < 8; ++unit) stages += "texop[" + std::to_string(unit) + "] = diffuse ";
  // nine fills its stages in this order: map[3] makes stage 0, units 0 to 2 make stages 1 to 3,
  // texop[3] returns to stage 0, and units 4 to 7 make stages 4 to 7. Units 8 and 9 find no room.
  Script("s.shader",
         "shader five { pass { alpharef 1 } pass { } pass { } pass { } pass { alpharef 5 } "
         "pass { alpharef 6 } }\n"
         "shader nine { pass { vshader = fixedNTU map[3] = $lightmap " +
             stages + "texop[8] = diffuse map[9] = walls texop[-1] = diffuse } }\n" +
             "shader wide { pass { texop[0] = diffuse } }\n");
  Start();
  ASSERT_NE(Get("five"), nullptr);
  // Passes five and six are read but not stored, so their alpha references must not land in one of
  // the four kept passes.
  EXPECT_EQ(Get("five")->passCount, 4);
  EXPECT_EQ(Get("five")->passes[0].states.alphaRef, 1);
  EXPECT_TRUE(Said("material five has more than 4 passes"));
  const MaterialPass& nine = Get("nine")->passes[0];
  EXPECT_EQ(nine.stageCount, 8);
  EXPECT_EQ(nine.stages[0].unit, 3) << "the first stage made, at index 0";
  EXPECT_EQ(nine.stages[0].coordinates, 3) << "reading its own unit's coordinates";
  EXPECT_EQ(nine.sources[0].kind, kSourceLightMap);
  EXPECT_EQ(nine.stages[7].unit, 7);
  EXPECT_EQ(nine.sources[7].kind, kSourceNone) << "map[9] found no room";
  EXPECT_TRUE(Said("more than eight stages"));
  EXPECT_NE(Get("wide"), nullptr) << "the file reads on";
  // Both texop[8] and map[9] overflow, yet the text may appear only once among the messages.
  int mentions = 0;
  for (int i = 0; i < materials->Messages().Size(); ++i)
    mentions += std::strstr(materials->Messages()[i].AsChar(), "more than eight") != nullptr;
  EXPECT_EQ(mentions, 1);
}

TEST_F(MaterialScriptsTest, LimitsOfFilesAndTokensAreMessagesNotCuts) {
  // The name is 304 characters, over the token limit. Reading stops there, so before stays and
  // after is lost.
  Script("a.shader",
         "shader before { } shader long" + std::string(300, 'x') + " { } shader after { }");
  // The first line comes on top of the limit in spaces, so the file is too large by just that
  // line.
  File("shaders/huge.vso",
       std::string("vexshader vertex\n") + std::string(MaterialSystem::kMaxShaderFileBytes, ' '));
  Script("b.shader", "shader big { pass { vshader = huge } } shader later { }");
  Start();
  EXPECT_NE(Get("before"), nullptr);
  EXPECT_EQ(Get("after"), nullptr) << "the file ends at the long token";
  EXPECT_TRUE(Said("a.shader:1: a token longer than 257 characters"));
  ASSERT_NE(Get("big"), nullptr);
  // An oversized shader file costs the pass its shader, not the material, and the script reads on
  // to later.
  EXPECT_EQ(Get("big")->passes[0].vertexShader, -1);
  EXPECT_TRUE(Said("huge.vso is larger than"));
  EXPECT_NE(Get("later"), nullptr);
}

// A shader file the device refuses is named, and the material system's
// messages reach the engine's log (its file), not the terminal alone.
TEST_F(MaterialScriptsTest, AShaderTheDeviceRefusesIsNamedInTheEnginesLog) {
  File("shaders/wrong.vso", kPixel);  // a pixel shader where a vertex shader is asked for
  Script("s.shader", "shader m { pass { vshader = wrong } }");
  std::vector<std::string> lines;
  // The log keeps a pointer to this local vector. It is cleared right after the start, before an
  // assertion can leave the test and end the vector's life.
  GEngineLog.SetCapture(&lines);
  Start();
  GEngineLog.SetCapture(nullptr);
  ASSERT_NE(Get("m"), nullptr);
  EXPECT_EQ(Get("m")->passes[0].vertexShader, -1);
  EXPECT_TRUE(Said("shaders/wrong.vso: the render device refused this shader"));
  // Both conditions must hold for the same line: the prefix at its very start and the refused
  // file's name further on.
  bool logged = false;
  for (const std::string& line : lines)
    logged = logged || (line.find("Materials: ") == 0 &&
                        line.find("wrong.vso: the render device refused") != std::string::npos);
  EXPECT_TRUE(logged);
}

TEST_F(MaterialScriptsTest, EffectTechniquesNamingABaseMaterialBecomeMaterials) {
  Script("s.shader", "shader base { setflag warp pass { alpharef 3 } pass { alpharef 4 } }");
  // Writes one technique with a single pass holding both shaders. Annotations go between the name
  // and the pass, as the null device's effect text expects.
  auto technique = [](const std::string& name, const std::string& annotations) {
    return "@technique " + name + "\n" + annotations + "@pass p\n" + kVertex + kPixel;
  };
  File("shaders/effects/a.fxo",
       "vexeffect 1\n" +
           technique("Always", "@annotation Material \"Base\"\n@annotation StreamDef 3c2\n") +
           technique("ranged", "@annotation Material base\n@annotation HWClass NV25-r200\n") +
           technique("lowest", "@annotation Material base\n@annotation HWClass \"nv30\"\n") +
           technique("orphan", "@annotation Material nothing\n") +
           technique("base", "@annotation Material base\n@annotation HWClass tnl\n"));
  File("shaders/effects/broken.fxo", "vexeffect 1\nnot an effect\n");
  // A range such as NV25-r200 accepts classes 3 and 4 and nothing outside it. The single word nv30
  // is refused at 4 and accepted at 5, so it acts as a lower bound here.
  const struct {
    int hwClass;
    bool ranged, lowest;
  } cases[] = {{1, false, false}, {3, true, false}, {4, true, false}, {5, false, true}};
  for (const auto& c : cases) {
    Start(c.hwClass);
    const Material* always = Get("always");
    ASSERT_NE(always, nullptr);
    const Material* base = Get("base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->passes[0].states.alphaRef, 3);
    // The technique called base names base as its own source. The alpha reference 3 comes from the
    // script's material and the pixel shader from the technique, so the lookup must return the
    // later entry, unlike two script definitions of a name, where the first wins.
    EXPECT_NE(base->passes[0].pixelShader, -1) << "the newest entry of a name is found";
    EXPECT_EQ(always->flags, kMaterialWarp);
    // Both passes are copied from the base; the second, which the one-pass technique does not
    // cover, keeps its alpha reference.
    EXPECT_EQ(always->passCount, 2);
    EXPECT_EQ(always->passes[1].states.alphaRef, 4);
    EXPECT_EQ(always->references, 1) << "a copy starts with the base's count, raised by one";
    const NullShader* vertex = null.record->Shader(always->passes[0].vertexShader);
    ASSERT_NE(vertex, nullptr);
    // The StreamDef annotation sets the vertex format just as def does in a script: 3c2 again
    // gives 0x253.
    EXPECT_EQ(vertex->formats, (std::vector<int>{0x253}));
    EXPECT_NE(null.record->Shader(always->passes[0].pixelShader), nullptr);
    EXPECT_EQ(Get("ranged") != nullptr, c.ranged) << c.hwClass;
    EXPECT_EQ(Get("lowest") != nullptr, c.lowest) << c.hwClass;
    EXPECT_EQ(Get("orphan"), nullptr);
    EXPECT_TRUE(Said("broken.fxo is no effect the render device reads"));
  }
}

}  // namespace
