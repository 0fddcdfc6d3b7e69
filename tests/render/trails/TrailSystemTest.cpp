// The trail definitions: their defaults and keys, sharing by name and
// reloads in place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "render/trails/TrailSystem.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

// A definition's text (an empty one whether or not it was ever set).
std::string TrailText(const String& text) { return text.AsChar() ? text.AsChar() : ""; }

// The system reads ../Data/Scripts/Trails/<name>.ini from the program's
// folder: a scratch tree with bin/ and data/scripts/trails/.
class TrailDefinitions : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bin.entered); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder.Path() + "/data/scripts/trails/" + name + ".ini", std::ios::binary)
        << "[General]\r\n"
        << text;
  }

  // bin/ and the definitions' folder, made before the test enters bin/.
  static bool MakeTree(const TempFolder& root) {
    return std::system(("mkdir -p " + root.Path() + "/bin " + root.Path() +
                        "/data/scripts/trails")
                           .c_str()) == 0;
  }

  TempFolder folder;
  bool made = MakeTree(folder);
  ScopedDirectory bin{folder.Path() + "/bin"};
};

TEST_F(TrailDefinitions, KeysDefaultsSharingAndReload) {
  Write("swish", "Texture = streak\r\nLifeTime = 0.5\r\nWidth = 0.1\r\nFPS = 4\r\n"
                 "BlendMode = ADD\r\nConstLen = 3\r\n");
  Write("glow", "BlendMode = glow\r\nTexture =\r\n");
  TrailSystem trails;
  TrailEffect* swish = trails.GetEffect("swish", nullptr);
  EXPECT_EQ(swish->name, String("swish"));
  EXPECT_EQ(TrailText(swish->textureName), "streak");
  EXPECT_EQ(swish->lifeTime, 0.5f);
  EXPECT_EQ(swish->fps, 4.0f);
  EXPECT_EQ(swish->blendMode, 2);
  EXPECT_TRUE(swish->constLength);
  EXPECT_EQ(trails.GetEffect("swish", nullptr), swish);

  const TrailEffect* glow = trails.GetEffect("glow", nullptr);
  EXPECT_EQ(glow->blendMode, -1);
  EXPECT_EQ(TrailText(glow->textureName), "");
  const TrailEffect* missing = trails.GetEffect("missing", nullptr);
  EXPECT_EQ(missing->blendMode, 5);
  EXPECT_EQ(missing->width, 0.1f);
  EXPECT_EQ(missing->lifeTime, 1.0f);
  EXPECT_FALSE(missing->constLength);

  // The width edited from 0.1 to 0.5: every holder of the definition sees
  // it; what the file no longer names stays.
  Write("swish", "Width = 0.5\r\nConstLen = 0\r\n");
  trails.Reload(nullptr);
  EXPECT_EQ(trails.effects.Find("swish"), swish);
  EXPECT_EQ(swish->width, 0.5f);
  EXPECT_EQ(swish->lifeTime, 0.5f);
  EXPECT_FALSE(swish->constLength);
  EXPECT_EQ(trails.effects.Count(), 3);
}

}  // namespace
