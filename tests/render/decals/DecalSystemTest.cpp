// The decal definitions: their defaults and keys, sharing by name, reloads
// in place, and the file's numbers and names taken only when sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "render/decals/DecalSystem.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

// A definition's text (an empty one whether or not it was ever set).
std::string Text(const String& text) { return text.AsChar() ? text.AsChar() : ""; }

// The system reads ../Data/Scripts/Decals/<name>.ini from the program's
// folder: a scratch tree with bin/ and data/scripts/decals/.
class DecalDefinitions : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bin.entered); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder.Path() + "/data/scripts/decals/" + name + ".ini", std::ios::binary)
        << "[General]\r\n"
        << text;
  }

  // bin/ and the definitions' folder, made before the test enters bin/.
  static bool MakeTree(const TempFolder& root) {
    return std::system(("mkdir -p " + root.Path() + "/bin " + root.Path() +
                        "/data/scripts/decals")
                           .c_str()) == 0;
  }

  TempFolder folder;
  bool made = MakeTree(folder);
  ScopedDirectory bin{folder.Path() + "/bin"};
};

TEST_F(DecalDefinitions, KeysOverTheDefaultsAndSharingByName) {
  Write("hole",
        "Texture = bullet\r\nScale = 0.25\r\nLifeTime = 10\r\nDecayTime = 2\r\nZScale = 0.5\r\n"
        "CullBackFaces = 0\r\nFPS = 8\r\nBlendMode = ADD\r\nCutTris = 0\r\n");
  Write("bare", "Texture = mark\r\n");
  DecalSystem decals;
  DecalEffect* hole = decals.GetEffect("hole", nullptr);
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->name, String("hole"));
  EXPECT_EQ(Text(hole->textureName), "bullet");
  EXPECT_EQ(hole->size, 0.25f);
  EXPECT_EQ(hole->lifeTime, 10.0f);
  EXPECT_EQ(hole->decayTime, 2.0f);
  EXPECT_EQ(hole->depthScale, 0.5f);
  EXPECT_EQ(hole->cullBackFaces, 0.0f);
  EXPECT_EQ(hole->fps, 8.0f);
  EXPECT_EQ(hole->blendMode, 2);
  EXPECT_FALSE(hole->cutTris);
  // One definition a name, loaded once.
  EXPECT_EQ(decals.GetEffect("hole", nullptr), hole);
  EXPECT_EQ(decals.effects.Count(), 1);

  // Absent keys keep the defaults; a missing file gives them all.
  for (const char* name : {"bare", "missing"}) {
    const DecalEffect* e = decals.GetEffect(name, nullptr);
    EXPECT_EQ(e->blendMode, 6) << name;
    EXPECT_EQ(e->size, 1.0f) << name;
    EXPECT_EQ(e->depthScale, 0.0f) << name;
    EXPECT_EQ(e->cullBackFaces, -1.0f) << name;
    EXPECT_EQ(e->lifeTime, 6.0f) << name;
    EXPECT_EQ(e->decayTime, 1.0f) << name;
    EXPECT_EQ(e->fps, 0.0f) << name;
    EXPECT_TRUE(e->cutTris) << name;
  }
  EXPECT_EQ(Text(decals.effects.Find("bare")->textureName), "mark");
  EXPECT_EQ(decals.effects.Count(), 3);
}

TEST_F(DecalDefinitions, AReloadRewritesInPlaceAndKeepsWhatTheFileNoLongerSays) {
  Write("scorch", "Scale = 2\r\nLifeTime = 4\r\nZScale = 1\r\nCullBackFaces = 0.5\r\n");
  DecalSystem decals;
  DecalEffect* scorch = decals.GetEffect("scorch", nullptr);
  Write("scorch", "Scale = 3\r\n");
  decals.Reload(nullptr);
  EXPECT_EQ(decals.effects.Find("scorch"), scorch);
  EXPECT_EQ(scorch->size, 3.0f);
  EXPECT_EQ(scorch->lifeTime, 4.0f);  // kept
  // These two fall back to their defaults when absent.
  EXPECT_EQ(scorch->depthScale, 0.0f);
  EXPECT_EQ(scorch->cullBackFaces, -1.0f);
}

TEST_F(DecalDefinitions, UnsoundValuesAndNamesAreTakenAsAbsent) {
  const struct {
    const char* text;
    float size;
    int blend;
    const char* texture;
  } cases[] = {
      {"Scale = nan\r\n", 1.0f, 6, ""},
      {"Scale = 1e39\r\n", 1.0f, 6, ""},
      {"Scale = -inf\r\n", 1.0f, 6, ""},
      {"BlendMode = glow\r\n", 1.0f, -1, ""},
      {"BlendMode =   subtract  extra words\r\n", 1.0f, 7, ""},
      {"Texture = ../../secret\r\n", 1.0f, 6, ""},
      {"Texture = /etc/passwd\r\n", 1.0f, 6, ""},
      {"Texture = sub/mark\r\nScale = 0.5\r\n", 0.5f, 6, "sub/mark"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string name = "case" + std::to_string(i++);
    Write(name, c.text);
    DecalSystem decals;
    const DecalEffect* e = decals.GetEffect(name.c_str(), nullptr);
    EXPECT_EQ(e->size, c.size) << c.text;
    EXPECT_EQ(e->blendMode, c.blend) << c.text;
    EXPECT_EQ(Text(e->textureName), c.texture) << c.text;
  }
  // A definition name that leads out of the folder reads no file.
  Write("inside", "Scale = 5\r\n");
  DecalSystem decals;
  EXPECT_EQ(decals.GetEffect("../decals/inside", nullptr)->size, 1.0f);
  EXPECT_EQ(decals.GetEffect("inside", nullptr)->size, 5.0f);
}

}  // namespace
