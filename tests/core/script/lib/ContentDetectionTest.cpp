/*
 * Checks how the content queries decide, from the files they can find, which maps and artwork are
 * present. Each test sets the script's Cfg table or mounts freshly built packs under ../data/,
 * then asks through Lua, and in places through the C++ function of the same name too. Mounted
 * packs live in the global GFileMan, so a pack left registered would change the next answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/lib/ContentDetection.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/TempFolder.h"

namespace {

// The game's content as packs mounted in GFileMan, so every file counted
// lies inside a pack; the packs are taken down after each test.
class ContentDetection : public LuaTest {
 protected:
  void TearDown() override {
    for (GPack* pack : mounted) GFileMan.UnregisterPack(pack);
    LuaTest::TearDown();
  }

  // Builds a real pack from small files and registers it under folder. The serial number gives
  // each call its own source folder; with a shared one, a later pack would also contain the
  // earlier names. A failed ASSERT leaves this helper but not the calling test.
  void Mount(const std::string& folder, const std::vector<std::string>& names) {
    const std::string source = "pack" + std::to_string(serial++);
    for (const std::string& name : names) temp.Write(source + "/" + name, "content");
    const std::string pak = temp / (source + ".pak");
    ASSERT_GT(GPack::Make(pak.c_str(), (temp / source).c_str(), false), 0);
    GPack* pack = GFileMan.RegisterPack(new GPack, pak.c_str(), folder.c_str(), false);
    ASSERT_NE(pack, nullptr);
    mounted.push_back(pack);
  }

  static std::vector<std::string> Maps(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i) + ".mpk");
    return names;
  }

  TempFolder temp;
  std::vector<GPack*> mounted;
  int serial = 0;
};

TEST_F(ContentDetection, OnlyThePolishLanguageLooksForTheBaseGamesMaps) {
  EXPECT_EQ(Value("IsZJInstalled()"), 1) << "no Cfg at all";
  Run("Cfg = { Language = 'english' }");
  EXPECT_EQ(Value("IsZJInstalled()"), 1);
  Run("Cfg.Language = 'Polish'");
  EXPECT_EQ(Value("IsZJInstalled()"), 1) << "the comparison is exact";
  Run("Cfg.Language = 'polish'");
  EXPECT_EQ(Value("IsZJInstalled()"), 0);
}

// Extra maps of one episode don't make up for another: 3, 9 and 9 fail although they total 21.
TEST_F(ContentDetection, ThePolishBaseGameNeedsFourMapsOfEachEpisode) {
  struct Case {
    int first, second, third;
    bool installed;
  } cases[] = {{4, 4, 4, true}, {4, 4, 3, false}, {3, 9, 9, false}, {9, 9, 9, true}};
  Run("Cfg = { Language = 'polish' }");
  for (const Case& c : cases) {
    Mount("../data/maps/", Maps("1x0", c.first));
    Mount("../data/maps/", Maps("2x0", c.second));
    Mount("../data/maps/", Maps("3x0", c.third));
    EXPECT_EQ(Value("IsZJInstalled()"), c.installed ? 1 : 0)
        << c.first << " " << c.second << " " << c.third;
    // Without this the first case's four maps of each episode would stay mounted and the case 4,
    // 4, 3 would wrongly pass. Clearing the list keeps TearDown from unregistering the same packs
    // again.
    for (GPack* pack : mounted) GFileMan.UnregisterPack(pack);
    mounted.clear();
  }
}

TEST_F(ContentDetection, TheExpansionNeedsFourMapsAndTheEditionItsMenuArt) {
  Mount("../data/maps/", Maps("c6l", 3));
  EXPECT_EQ(Value("IsGrixInstalled()"), 0);
  EXPECT_FALSE(IsGrixInstalled());
  // The three maps c6l0 to c6l2 were one short; c6l_extra.mpk brings the .mpk files with that
  // prefix to four.
  Mount("../data/maps/", {"c6l_extra.mpk", "c6l_notamap.txt"});
  EXPECT_EQ(Value("IsGrixInstalled()"), 1);
  EXPECT_TRUE(IsGrixInstalled());

  EXPECT_EQ(Value("IsOnyxEdition()"), 0);
  Mount("../data/", {"textures/hud/menu_onyx.dds"});
  EXPECT_EQ(Value("IsOnyxEdition()"), 1);
  EXPECT_TRUE(IsOnyxEdition());
}

}  // namespace
