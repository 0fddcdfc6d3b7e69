// The sample game's menus (data/lscripts/menu.lua and its configuration
// main/cfg.lua) on the main menu over the null module: the pages are built
// by the scripts through VMENU, the options page shows the configuration,
// Back (or Escape) keeps what the player set in the configuration file, and
// the next start shows it again.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"
#include "net/query/ServerBrowser.h"
#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuCheckbox.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuMapTable.h"
#include "ui/menu/controls/MenuServerList.h"
#include "ui/menu/controls/MenuSlider.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace {

class SampleMenusTest : public menutest::MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    Start();
  }
  // The game's scripts as a start loads them, on the configuration file.
  void Start() {
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/main/cfg.lua"));
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/menu.lua"));
    lua_State* L = GScript.GetState();
    lua_pushstring(L, (folder.Path() + "/config.ini").c_str());
    lua_setglobal(L, "CfgFile");
    GScript.DoString("Cfg:Load()");
  }
  // A new run: a fresh Lua state and main menu over the same files.
  void Restart() {
    menu.reset();
    GScript.Release();
    ASSERT_TRUE(GScript.Init());
    GScript.DoString("%s", menutest::kMenuScripts);
    menu = std::make_unique<VexMenu>();
    menu->EnableSplash(false);
    SetMainMenu(menu.get());
    Start();
  }
  std::string Answer(const std::string& expression) {
    GScript.DoString("answer = tostring(%s)", expression.c_str());
    const char* text = GScript.Globals()["answer"].GetString();
    return text ? text : "?";
  }
  std::string ConfigFile() {
    std::ifstream in(folder.Path() + "/config.ini");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  template <class Item>
  Item* Find(const char* name) {
    return dynamic_cast<Item*>(menu->FindItem(name));
  }
  TempFolder folder;
};

TEST_F(SampleMenusTest, TheMainPageIsBuiltByTheScripts) {
  menu->Activate(true);
  for (const char* name : {"Title", "BackButton", "Options", "Quit"})
    EXPECT_NE(menu->FindItem(name), nullptr) << name;
  EXPECT_EQ(menu->FindItem("Options")->GetAction(), String("VexMenu:ActivateScreen(OptionsMenu)"));
  GScript.DoString("%s", MenuText(menu->FindItem("Options")->GetAction()));
  EXPECT_EQ(menu->FindItem("Quit"), nullptr) << "the options page replaced it";
  EXPECT_NE(menu->FindItem("SoundVolume"), nullptr);
}

TEST_F(SampleMenusTest, TheOptionsAreSavedAndShownAgainOnTheNextStart) {
  menu->Activate(true);
  GScript.DoString("VexMenu:ActivateScreen(OptionsMenu)");
  // The defaults of the configuration.
  EXPECT_EQ(Answer("VMENU.GetSliderValue('SoundVolume')"), "80");
  EXPECT_EQ(Answer("VMENU.IsItemChecked('InvertMouse')"), "false");
  EXPECT_EQ(Answer("VMENU.GetPrimaryKey('KeyJump')"), "Space");
  EXPECT_EQ(Answer("VMENU.GetTextEditValue('PlayerName')"), "Player");

  // The player's changes, then Escape: the page's Back.
  Find<MenuItemSlider>("SoundVolume")->SetValue(35);
  Find<MenuItemCheckbox>("InvertMouse")->SetChecked(true);
  Find<MenuItemKeyControl>("KeyJump")->SetPrimary("J", "J");
  Find<MenuItemTextEdit>("PlayerName")->SetEditText("A \"quoted\" name");
  Advance(1.0);
  menu->SendEvent(kMenuRelease, 27, nullptr);
  EXPECT_NE(menu->FindItem("Quit"), nullptr) << "back on the main page";
  const std::string saved = ConfigFile();
  EXPECT_NE(saved.find("SoundVolume = 35"), std::string::npos) << saved;
  EXPECT_NE(saved.find("InvertMouse = true"), std::string::npos) << saved;
  EXPECT_NE(saved.find("KeyPrimaryJump = \"J\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("PlayerName = \"A \\\"quoted\\\" name\""), std::string::npos) << saved;

  Restart();
  menu->Activate(true);
  GScript.DoString("VexMenu:ActivateScreen(OptionsMenu)");
  EXPECT_EQ(Answer("VMENU.GetSliderValue('SoundVolume')"), "35");
  EXPECT_EQ(Answer("VMENU.IsItemChecked('InvertMouse')"), "true");
  EXPECT_EQ(Answer("VMENU.GetPrimaryKey('KeyJump')"), "J");
  EXPECT_EQ(Answer("VMENU.GetTextEditValue('PlayerName')"), "A \"quoted\" name");
}

TEST_F(SampleMenusTest, AKeyGivenToJumpIsTakenFromTheActionThatHadIt) {
  GScript.DoString("Cfg_ClearKeyBinding('W')");
  EXPECT_EQ(Answer("Cfg.KeyPrimaryMoveForward"), "None");
  EXPECT_EQ(Answer("Cfg.KeyPrimaryMoveBackward"), "S");
}

// The multiplayer pages (data/lscripts/multiplayer.lua): the server page
// searches at once and keeps Join off until a server is chosen; the host
// page's rotation is kept in the configuration when Start serves it.
class SampleMultiplayerTest : public SampleMenusTest {
 public:
  void SetUp() override {
    SampleMenusTest::SetUp();
    ASSERT_TRUE(GScript.DoFile(VEX_SOURCE_DIR "/data/lscripts/multiplayer.lua"));
  }
};

TEST_F(SampleMultiplayerTest, TheServerPageSearchesAndTheHostPageKeepsTheRotation) {
  menu->Activate(true);
  ASSERT_NE(menu->FindItem("Multiplayer"), nullptr) << "the main page leads there";
  GScript.DoString("%s", MenuText(menu->FindItem("Multiplayer")->GetAction()));
  auto* list = Find<MenuItemServerList>("ServerList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsLan());
  ASSERT_NE(list->GetBrowser(), nullptr);
  EXPECT_TRUE(list->GetBrowser()->Busy()) << "the local network is searched";
  EXPECT_EQ(menu->FindItem("RefreshStop")->GetText(), String("Stop"));
  EXPECT_TRUE(menu->FindItem("Join")->IsDisabled());
  EXPECT_FALSE(menu->FindItem("AddToFavorites")->IsVisible());

  GScript.DoString("VexMenu:ActivateScreen(HostMenu)");
  ASSERT_NE(Find<MenuItemMapTable>("MapSelect"), nullptr);
  // The rotation the player chose is what Start keeps and serves first.
  GScript.DoString(
      "VMENU.AddMapToServer('MapSelect', 'DM_Sample') VMENU.AddMapToServer('MapSelect', 'DM_Two') "
      "VMENU.StartServer = function(_, password, map, _, port) "
      "  started = map .. ' ' .. port return true end "
      "NET = { LoadMapOnServer = function(map) loaded = map end } "
      "VMENU.ReturnToGame = function() playing = started end "
      "VexMenu:StartServer()");
  EXPECT_EQ(Answer("started"), "DM_Sample 3455");
  EXPECT_EQ(Answer("loaded"), "DM_Sample") << "the server plays the rotation's first map";
  EXPECT_EQ(Answer("playing"), "DM_Sample 3455") << "the menu closes once the server runs";
  EXPECT_NE(ConfigFile().find("ServerMapsFFA = { \"DM_Sample\", \"DM_Two\" }"), std::string::npos)
      << ConfigFile();
}

}  // namespace
