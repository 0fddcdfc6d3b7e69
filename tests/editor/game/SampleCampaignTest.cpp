// The sample game's campaign on the level map, played as a person plays it:
// the engine in single player on the null renderer from Bin/ with the
// sample game's data, the host's start-up scripts and Lua functions, an
// input system over a fake keyboard and mouse, and the host's windowless
// shell, whose posted messages the test hands to the host's handler after
// each pass, as the program's loop does. The main page's Levels button
// opens the map, which lists the campaign's levels; a level button and the
// crystal start the level, which the host then loads.
#include <gtest/gtest.h>

#include <string>

#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "tests/editor/game/HostedSampleGame.h"
#include "ui/hud/HudLink.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/controls/MenuImageButton.h"
#include "ui/menu/LoadingScreen.h"
#include "ui/menu/VexMenu.h"

namespace enginetest {
namespace {

class SampleCampaign : public HostedSampleGame {
 protected:
  void SetUp() override {
    HostedSampleGame::SetUp();
    if (HasFatalFailure()) return;
    menu = MenuOf(engine->graphics);
    map = MapOf(engine->graphics);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(LuaText("WORLD.GetFileName()"), "tworooms.mpk");
  }

  // From the main page's Levels button onto the map.
  void OpenMap() {
    engine->game->ShowMenu();
    ASSERT_TRUE(menu->Active());
    Frames(2);
    Click(menu->FindItem("Levels"));
    ASSERT_TRUE(map->Active());
    EXPECT_FALSE(menu->Active());
    Frames(2);
  }

  VexMenu* menu = nullptr;
  MapSelectScreen* map = nullptr;
};

TEST_F(SampleCampaign, TheMapListsTheCampaignsLevelsWithTheirPictures) {
  OpenMap();
  ASSERT_EQ(map->GetLevelCount(0), 2);
  for (int chapter = 1; chapter < MapSelectScreen::kChapters; ++chapter)
    EXPECT_EQ(map->GetLevelCount(chapter), 0) << chapter;
  struct Expected {
    const char* name;
    const char* title;
  } const levels[] = {{"tworooms", "The Two Rooms"}, {"cellar", "The Cellar"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(levels[i].name);
    const MapLevel* level = map->GetLevel(0, i);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->name, String(levels[i].name));
    EXPECT_EQ(level->title, String(levels[i].title));
    EXPECT_EQ(level->state, MapSelectScreen::kOpen);
    EXPECT_NE(level->picture, nullptr);
  }
  // The build wrote the map's pictures: the background (a missing one is
  // held as none) and the wheel.
  EXPECT_NE(map->GetBackground(), nullptr);
  EXPECT_NE(map->GetWheel(), nullptr);
  EXPECT_EQ(LuaText("VMENU.MapGetCurrLevelName()"), "tworooms");
  // The card button leads to the board on the sample's difficulty.
  ASSERT_NE(map->GetCardButton(), nullptr);
  EXPECT_EQ(map->GetCardButton()->GetAction(), String("VMENU.SwitchToBoard()"));
}

// Each level, chosen on the map and started by the crystal, is loaded by
// the host: the map closes, the world holds the level's pack and the player
// stands in it again; the sample level gets its walker back.
TEST_F(SampleCampaign, ChoosingALevelAndSigningLoadsIt) {
  struct Case {
    int button;
    const char* name;
    const char* pack;
    bool walker;
  } const cases[] = {{1, "cellar", "cellar.mpk", false}, {0, "tworooms", "tworooms.mpk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pack);
    OpenMap();
    ASSERT_LT(size_t(c.button), map->LevelButtons().size());
    Click(map->LevelButtons()[size_t(c.button)]);
    Frames(40);  // the wheel turns (about 0.42 s a step) and commits
    EXPECT_EQ(map->GetCurrLevel(), c.button);
    const std::string before = LuaText("WORLD.GetFileName()");
    Click(map->GetCrystal());
    EXPECT_TRUE(map->Starting());
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), before) << "not before the fade";
    Frames(75);  // the second of the fade, then the deferred start
    EXPECT_FALSE(map->Active());
    EXPECT_EQ(LuaText("Lev._Name"), c.name);
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), c.pack);
    EXPECT_EQ(LuaText("Player:Exists()"), "true");
    EXPECT_EQ(LuaText("Game.Walker ~= nil"), c.walker ? "true" : "false");
    EXPECT_FALSE(menu->GetLoadingScreen().Active()) << "the scripts hid it once the level stood";
    ASSERT_NE(engine->graphics->GetActiveView(), nullptr);
    EXPECT_EQ(engine->graphics->GetActiveView()->flags & kViewWorldHidden, 0u)
        << "the world is drawn again";
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    Frames(5);
    EXPECT_EQ(LuaText("WORLD.GetFileName()"), c.pack) << "loaded once";
  }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The host's message: only wParam 1 plays, and the level's name reaches
// Game:LoadLevel as the string it is, quotes and brackets too (it is never
// pasted into Lua text).
TEST_F(SampleCampaign, OnlyWParamOnePlaysAndTheNameArrivesAsItIs) {
  ASSERT_TRUE(GScript.DoBuffer(
      "asked = {} function Game:LoadLevel(name) table.insert(asked, name) end", "=test"));
  const char* name = "it's ]] a \"level\"') Exit() --";
  lua_State* L = GScript.GetState();
  lua_getfield(L, LUA_GLOBALSINDEX, "Lev");
  lua_pushstring(L, name);
  lua_setfield(L, -2, "_Name");
  lua_pop(L, 1);
  HandleMainWindowMessage(kEditorPlayMessage, 0, 0);
  HandleMainWindowMessage(kEditorPlayMessage, 2, 0);
  HandleMainWindowMessage(kEditorPlayMessage + 1, 1, 0);
  EXPECT_EQ(LuaText("table.getn(asked)"), "0");
  HandleMainWindowMessage(kEditorPlayMessage, 1, 0);
  EXPECT_EQ(LuaText("table.getn(asked)"), "1");
  EXPECT_EQ(LuaText("asked[1]"), name);
  EXPECT_FALSE(shell.closeRequested) << "no Exit() ran";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

}  // namespace
}  // namespace enginetest
