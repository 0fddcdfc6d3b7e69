// The sample game's server page when a Join fails, as a player meets it:
// the engine's own network device, the address typed into the page's
// field, Join clicked, and the passes run on the engine's clock until the
// device gives up. The page says why, under the server list.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/game/HostedSampleGame.h"
#include "tests/support/UdpTestSocket.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuServerList.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace enginetest {
namespace {

class SampleJoin : public HostedSampleGame {
 protected:
  SampleJoin() { realNetwork = true; }

  // A whole engine pass (the network device's with the game's), 16 ms on.
  void EnginePass() {
    clock.AdvanceMs(16);
    engine->TickEngine(false);
    for (const PostedMessage& posted : shell.TakePosted())
      HandleMainWindowMessage(posted.message, posted.w, posted.l);
  }
};

TEST_F(SampleJoin, AFailedJoinSaysWhyOnTheServerPage) {
  struct Case {
    const char* name;
    bool listening;  // a socket takes the datagrams and never answers
    const char* said;
  } const cases[] = {
      {"no reply", true, "Net Error: Given address does not reply"},
      {"refused", false, "Net Error: Connection refused by server ( port unreachable )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    udptest::TestSocket silent;
    bool taken = false;
    const uint16_t port = c.listening ? silent.Port() : udptest::ProbeUdpPort(0, taken);
    ASSERT_TRUE(Run("Cfg.ManualIP = '127.0.0.1:" + std::to_string(port) + "'"));
    engine->game->ShowMenu();
    ASSERT_TRUE(Run("VexMenu:ActivateScreen(MultiplayerMenu)"));
    Frames(2);
    VexMenu* menu = MenuOf(engine->graphics);
    ASSERT_NE(menu, nullptr);
    auto* list = dynamic_cast<MenuItemServerList*>(menu->FindItem("ServerList"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetManualAddress(), nullptr) << "drawn with the list";
    ASSERT_NO_FATAL_FAILURE(Click(list->GetManualAddress()));
    ASSERT_EQ(list->GetSelectedIndex(), MenuItemServerList::kManualAddress);
    ASSERT_NO_FATAL_FAILURE(Click(menu->FindItem("Join")));
    ASSERT_NE(menu->FindItem("Status"), nullptr);
    EXPECT_EQ(MenuText(menu->FindItem("Status")->GetText()),
              "Joining 127.0.0.1:" + std::to_string(port) + " ...");
    // Three challenges 5 s apart, then the device gives up.
    EXPECT_EQ(engine->state, kStateClient);
    for (int i = 0; i < 1200 && LuaText("VexMenu.joinStatus").rfind("Joining", 0) == 0; ++i)
      EnginePass();
    EXPECT_TRUE(menu->Active()) << "the page stays up";
    ASSERT_NE(menu->FindItem("Status"), nullptr);
    EXPECT_EQ(MenuText(menu->FindItem("Status")->GetText()), std::string(c.said));
    EXPECT_FALSE(menu->GetLoadingScreen().Active());
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    engine->SwitchToState(kStateSinglePlayer);
  }
}

}  // namespace
}  // namespace enginetest
