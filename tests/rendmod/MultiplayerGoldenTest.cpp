// The multiplayer page through the OpenGL module: the server list with two
// servers found (one chosen), its counts and status line, the address
// field and the page's buttons, against a golden image (rendered once,
// looked at, checked in; VEX_WRITE_GOLDENS=1 writes it again).
#include "input/device/DIInputSystem.h"
#include "net/query/ServerBrowser.h"
#include "platform/net/UdpSocket.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "tests/support/StatusReplies.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuServerList.h"

namespace {

constexpr int kMultiplayerTolerance = 8;
constexpr double kMultiplayerAllowedOff = 0.005;

using goldenpictures::Framed;

// The servers' answers are handed to the browser directly, a click is played to choose one row,
// and only the last frame is compared.
TEST_F(GlDeviceTest, TheMultiplayerPageWithTwoServersMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  folder.Write("data/fonts/arial.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  // Names are relative to data/textures and have no extension; the loop below adds both.
  std::vector<goldenpictures::NamedPicture> textures = goldenpictures::PanelFrame(0xFFB0A080u);
  textures.push_back({"HUD/back", Framed(8, 8, 0xFF101820u, 0xFF101820u)});
  for (const auto& t : textures)
    folder.Write(std::string("data/textures/") + t.name + ".tga", t.picture);
  {
    // The labels are given here as fixed strings, so the picture does not change with the game's
    // own text scripts.
    UiGoldenRig rig(
        device, folder.Path() + "/data/",
        "Game = {} function Game:ApplySettings() end VexMenu = {} "
        "function VexMenu:ActivateScreen() end function VexMenu:OpenMenu() end "
        "Cfg = {} function Cfg:Save() end "
        "TXT = { Menu = { ServerName = 'Server', Map = 'Map', Players = 'Players', "
        "Game = 'Game', Ping = 'Ping', Servers = 'Servers', EnterIP = 'Address', "
        "UpdateFinished = 'Search finished', CouldntFindAnyServer = 'No server found', "
        "Refresh = 'Refresh' }, MenuDesc = {} }");
    ASSERT_TRUE(rig.Ready());
    VexMenu& menu = *rig.menu;
    DIInputSystem& input = *rig.input;
    menu.Activate(true);
    // Hidden in the picture only: the mouse position still picks the row further down.
    menu.ShowMouse(false);
    menu.SetMenuWidth(880);
    menu.SetTopPos(170);
    menu.SetBackground("HUD/back", kMenuBGTexture);
    // Despite its name, grey holds an orange here, the list's second colour; the buttons pass
    // 0xFF606060 in that place.
    const uint32_t normal = 0xFFE0E0E0u, grey = 0xFFFFBA7Au, lit = 0xFFFFFFFFu,
                   help = 0xFFB0D0FFu;
    MenuItemServerList* list = menu.AddServerList("ServerList", "", "", false, false);
    list->SetBigFont("arial", 22);
    list->SetSmallFont("arial", 16);
    list->SetColors(normal, grey, lit, help);
    list->SetMaxHeight(300);
    int x = 100;
    for (const char* name : {"RefreshStop", "Join", "Spectate", "AddToFavorites"}) {
      // The item's name is also its label, so the buttons read exactly as these strings. Their x
      // runs 100, 320, 540, 760.
      MenuItem* button = menu.AddTextButton(name, name, "");
      button->SetBigFont("arial", 26);
      button->SetColors(normal, 0xFF606060u, lit, help);
      button->SetPosition(x, 640);
      x += 220;
    }
    // A static setting, shared by the class and not held by this list; it is set before the rows
    // are sorted.
    MenuItemServerList::SetSortAscending(false);
    list->RefreshServerList();
    // The internet list finds nothing: its search ends at the first frame.
    // Two servers answer, with pings of their own.
    struct Found {
      const char* address;
      const char* name;
      const char* map;
      const char* players;
      const char* type;
      int ping;
    };
    // These addresses come from a range reserved for documentation, so they name no real host.
    const Found found[] = {
        {"192.0.2.10", "Sample on the LAN", "DM_Sample", "3", "Team Deathmatch", 24},
        {"192.0.2.11", "Vexador Server", "DM_Sample", "1", "Free For All", 2},
    };
    for (const Found& f : found) {
      ServerBrowser& browser = *list->GetBrowser();
      // The query comes first, then its answer is passed in as if it had arrived from the same
      // address, on port 3578 (3455 + 123).
      ASSERT_TRUE(browser.QueryServer(f.address, 3455));
      statusreply::Server server;
      // The order here is name, type, map and, later, players, which differs from the order of the
      // fields in Found.
      server.status = {f.name, f.type, f.map, "", "0", f.players, "8"};
      const statusreply::Bytes bytes = statusreply::Reply(server);
      uint32_t from = 0;
      net::ParseDottedQuad(f.address, from);
      browser.HandleDatagram(bytes.data(), int(bytes.size()), from, 3455 + 123, 0);
      // A fixed ping replaces the browser's own value, so the column is the same on every run.
      // This relies on the server just answered being the last entry.
      browser.At(browser.Count() - 1)->ping = f.ping;
    }
    Viewport viewport;
    viewport.Resize(640, 480);
    viewport.clearColor = 0xFF000000u;
    menu.Render();  // the search ends: the rows are sorted and laid out
    menu.Render();
    // One row more than the two servers found; the server added first ends up in row 2.
    ASSERT_EQ(list->ServerRowCount(), 3);
    // The LAN server is chosen.
    const MenuItemServerEntry& row = *list->ServerRow(2);
    input.SetMousePosition(row.GetPixelX() + 3, row.GetPixelY() + row.GetHeight() / 2);
    // This frame lets the row notice the mouse before the button's release is sent.
    menu.Render();
    // The qualified name calls MenuScreen's own SendEvent, even where VexMenu overrides it.
    menu.MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
    ASSERT_EQ(std::string(list->GetSelectedServerIP().AsChar()), "192.0.2.10");
    // The mouse leaves the row, so the captured frame shows it as chosen and not as hovered.
    input.SetMousePosition(0, 0);
    ASSERT_TRUE(device->BeginFrame(&viewport));
    menu.Render();
    device->EndFrame();
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "multiplayer_page", kMultiplayerTolerance, kMultiplayerAllowedOff);
}

}  // namespace
