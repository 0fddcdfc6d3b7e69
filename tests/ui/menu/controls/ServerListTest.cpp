// The server list: rows from the servers' answers (cut to their columns,
// game types abbreviated), sorting by each column both ways, the address
// typed by hand, choosing and double-clicking rows.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/device/NetworkDevice2.h"
#include "net/query/ServerBrowser.h"
#include "platform/net/UdpSocket.h"
#include "tests/support/StatusReplies.h"
#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/menu/controls/MenuServerList.h"
#include "ui/menu/controls/MenuTextEdit.h"

namespace controltest {
namespace {

struct Server {
  const char* address;
  const char* name;
  const char* map;
  const char* players;
  const char* gameType;
  const char* version = "";
  uint16_t port = 3455;
  const char* maxPlayers = "16";
};

NetworkDevice2* gListDevice = nullptr;

class ServerListTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    menu->SetMenuWidth(880);
    // Made before its companions, as the pages do: the list sees a click
    // on Join before Join takes it.
    list = menu->AddServerList("ServerList", "", "", false, false);
    list->SetBigFont("arial", 20);
    list->SetMaxHeight(300);
    list->RefreshServerList();
    MenuItemServerList::SetSortAscending(false);
    for (const char* name : {"Join", "Spectate", "AddToFavorites"}) {
      MenuItem* item = menu->AddTextButton(name, name, "");
      item->SetBigFont("arial", 20);
      item->SetPosition(100 + 200 * int(companions.size()), 700);
      companions.push_back(item);
    }
    companions[0]->SetAction("note('join')");
  }
  // The server answers the browser as if it had been asked.
  BrowsedServer* Answer(const Server& s, int ping = 10) {
    ServerBrowser& browser = *list->GetBrowser();
    EXPECT_TRUE(browser.QueryServer(s.address, s.port));
    statusreply::Server server;
    server.gamePort = std::to_string(s.port);
    server.status = {s.name, s.gameType, s.map, s.version, "0", s.players, s.maxPlayers};
    const statusreply::Bytes bytes = statusreply::Reply(server);
    uint32_t from = 0;
    net::ParseDottedQuad(s.address, from);
    browser.HandleDatagram(bytes.data(), int(bytes.size()), from, uint16_t(s.port + 123), 0);
    BrowsedServer* record = browser.At(browser.Count() - 1);
    record->ping = ping;
    return record;
  }
  std::string Column(int column) const {
    std::string out;
    for (int i = 1; i < list->ServerRowCount(); ++i) {
      const MenuItemServerEntry& row = *list->ServerRow(i);
      const String texts[6] = {row.GetText(),     row.GetMap(),  row.GetPlayers(),
                               row.GetGameType(), row.GetPing(), row.GetAddress()};
      out += std::string(MenuText(texts[column])) + "|";
    }
    return out;
  }
  // The pixel centre of a row (0: the header).
  void PointAtRow(int index) {
    const MenuItemServerEntry& row = *list->ServerRow(index);
    MoveMouse(row.GetPixelX() + 4, row.GetPixelY() + row.GetHeight() / 2);
  }

  std::vector<MenuItem*> companions;
  MenuItemServerList* list = nullptr;
};

TEST_F(ServerListTest, RowsSortByEachColumnBothWays) {
  Answer({"192.0.2.4", "Alpha", "DM_Zeta", "10", "Capture The Flag"}, 50);
  Answer({"192.0.2.30", "bravo", "dm_alpha", "9", "Team Deathmatch"}, 80);
  Answer({"192.0.2.200", "Charlie", "DM_Mid", "2", "Free For All"}, 20);
  ASSERT_EQ(list->ServerRowCount(), 4);
  EXPECT_EQ(list->GetPlayersTotal(), 21);
  struct Case {
    int column;
    const char* up;
    const char* down;
  };
  const Case cases[] = {
      {1, "dm_alpha|DM_Mid|DM_Zeta|", "DM_Zeta|DM_Mid|dm_alpha|"},
      {2, "2/16|9/16|10/16|", "10/16|9/16|2/16|"},
      {3, "CTF|FFA|Team DM|", "Team DM|FFA|CTF|"},
      {4, "20|50|80|", "80|50|20|"},
      {5, "192.0.2.200|192.0.2.30|192.0.2.4|", "192.0.2.4|192.0.2.30|192.0.2.200|"},
      {0, "Alpha|bravo|Charlie|", "Charlie|bravo|Alpha|"},
  };
  for (const Case& c : cases) {
    list->SortServerList(c.column, false);
    EXPECT_EQ(Column(c.column), c.up) << "column " << c.column;
    EXPECT_EQ(list->GetSortColumn(), c.column);
    EXPECT_EQ(list->ServerRow(0)->hoverColumn, c.column);
    list->SortServerList(c.column, false);
    EXPECT_EQ(Column(c.column), c.down) << "column " << c.column;
    EXPECT_EQ(list->GetPlayersTotal(), 21);
  }
  // The end of a search sorts again by the column and direction in use.
  list->UpdateFinished();
  EXPECT_EQ(Column(0), "Charlie|bravo|Alpha|");
}

// Hostile servers answer numbers no server holds: each row shows them held
// to the players column's range, and the total counts those.
TEST_F(ServerListTest, PlayerNumbersAreHeldToTheirColumnsRange) {
  struct Case {
    const char* players;
    const char* maxPlayers;
    const char* shown;
  };
  const Case cases[] = {
      {"2147483647", "16", "255/16"},  {"-2147483648", "0", "0/0"},
      {"2147483647", "-1", "255/0"},   {"99999999999999999999", "2147483647", "0/255"},
      {"12", "16", "12/16"},
  };
  int total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.players) + "/" + c.maxPlayers);
    const std::string address = "192.0.2." + std::to_string(list->ServerRowCount());
    Answer({address.c_str(), "Hostile", "dm", c.players, "Free For All", "", 3455, c.maxPlayers});
    const MenuItemServerEntry& row = *list->ServerRow(list->ServerRowCount() - 1);
    EXPECT_EQ(std::string(MenuText(row.GetPlayers())), c.shown);
    total += std::atoi(c.shown);
    EXPECT_EQ(list->GetPlayersTotal(), total);
  }
  list->UpdateFinished();
  EXPECT_EQ(list->GetPlayersTotal(), total);
}

TEST_F(ServerListTest, NamesMapsAndGameTypesAreCutToTheirColumns) {
  struct Case {
    Server server;
    const char* name;
    const char* map;
    const char* gameType;
  };
  const Case cases[] = {
      {{"192.0.2.1", "Twenty-five characters!!", "DM_Sample", "1", "Team Deathmatch", "1.2"},
       "Twenty-five characte (v1.2)", "DM_Sample", "Team DM"},
      {{"192.0.2.2", "Twenty-five characters!!", "DM_Sample", "1", "Duel", "123456789"},
       "Twenty-five characte (v1234567", "DM_Sample", "Duel"},
      {{"192.0.2.3", "Exactly twenty chars", "A map named far too long to fit here", "1",
        "Quillmoor"},
       "Exactly twenty chars", "A map named far too long to fi", "ORV"},
      {{"192.0.2.4", "", "", "1", "A game type that is far too long to show"}, "", "",
       "A game type that is far too lo"},
  };
  for (const Case& c : cases) {
    Answer(c.server);
    const MenuItemServerEntry& row = *list->ServerRow(list->ServerRowCount() - 1);
    EXPECT_EQ(std::string(MenuText(row.GetText())), c.name) << c.server.address;
    EXPECT_EQ(std::string(MenuText(row.GetMap())), c.map) << c.server.address;
    EXPECT_EQ(std::string(MenuText(row.GetGameType())), c.gameType) << c.server.address;
    EXPECT_EQ(std::string(MenuText(row.GetAddress())), c.server.address);
    EXPECT_EQ(row.port, 3455);
  }
  struct Abbreviation {
    const char* type;
    const char* shown;
  };
  for (const Abbreviation& a : std::vector<Abbreviation>{{"Free For All", "FFA"},
                                                        {"Team Deathmatch", "Team DM"},
                                                        {"The Light Bearer", "TLB"},
                                                        {"Capture The Flag", "CTF"},
                                                        {"Quillmoor", "ORV"},
                                                        {"Last Man Standing", "LMS"},
                                                        {"free for all", "free for all"}})
    EXPECT_EQ(std::string(MenuText(MenuItemServerList::ShortGameType(a.type))), a.shown);
  // A server that does not answer is not listed.
  BrowsedServer* silent = list->GetBrowser()->At(0);
  silent->ping = BrowsedServer::kNoPing;
  const int rows = list->ServerRowCount();
  list->SortServerList(0, true);
  EXPECT_EQ(list->ServerRowCount(), rows - 1);
}

// Each row's texts stay inside their columns, cut to fit where they are
// wider: a name of 20 characters with its version ran over the map beside
// it, and a long map over the players, in the 24-point font the sample's
// page draws its list in.
TEST_F(ServerListTest, EachRowsTextsStayInsideTheirColumns) {
  list->SetBigFont("arial", 24);
  Answer({"192.0.2.1", "Twenty-five characters!!", "A map named far too long to fit here", "12",
          "Team Deathmatch", "1.00"});
  Answer({"192.0.2.2", "Short", "DM_Sample", "3", "Free For All"});
  for (int index = 1; index <= 2; ++index) {
    SCOPED_TRACE(index);
    Frame();
    menu->Render();
    const MenuItemServerEntry& row = *list->ServerRow(index);
    // The row's texts (each drawn as one run of glyphs), left to right.
    std::vector<Quad> texts;
    for (const Quad& q : Quads()) {
      const float middle = q.y + q.h / 2;
      if (q.texture != 0 && middle >= float(row.GetPixelY()) &&
          middle < float(row.GetPixelY() + row.GetHeight()))
        texts.push_back(q);
    }
    std::sort(texts.begin(), texts.end(), [](const Quad& a, const Quad& b) { return a.x < b.x; });
    ASSERT_EQ(texts.size(), 6u);
    for (size_t i = 0; i + 1 < texts.size(); ++i)
      EXPECT_LT(texts[i].x + texts[i].w, texts[i + 1].x) << "column " << i;
  }
}

TEST_F(ServerListTest, TheTypedAddressGivesAddressAndPortAndReachesCfgAsAValue) {
  Frame();  // the first draw makes the address field
  MenuItemTextEdit* typed = list->GetManualAddress();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(std::string(MenuText(typed->GetEditText())), "0.0.0.0") << "Cfg.ManualIP is nil";
  // Clicking the field chooses the typed address.
  Click(typed->GetPixelX() + 2, typed->GetPixelY() + 2);
  ASSERT_EQ(list->GetSelectedIndex(), MenuItemServerList::kManualAddress);
  EXPECT_FALSE(companions[0]->IsDisabled());
  struct Case {
    const char* text;
    const char* address;
    int port;
  };
  const Case cases[] = {{"10.0.0.5:3460", "10.0.0.5", 3460},
                        {"10.0.0.5", "10.0.0.5", 3455},
                        {"host:", "host", 0},
                        {"host:abc", "host", 0}};
  for (const Case& c : cases) {
    typed->SetEditText(c.text);
    EXPECT_EQ(std::string(MenuText(list->GetSelectedServerIP())), c.address) << c.text;
    EXPECT_EQ(list->GetSelectedServerPort(), c.port) << c.text;
  }
  // Join keeps the text in Cfg as it was typed: never as Lua source.
  const char* hostile = "1.2.3.4'; note('injected') --";
  typed->SetEditText(hostile);
  MoveMouse(companions[0]->GetPixelX() + 2, companions[0]->GetPixelY() + 2);
  Frame();
  Calls();
  menu->MenuScreen::SendEvent(kMenuPress, 1, nullptr);
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(Calls(), "save|join");
  EXPECT_STREQ(GScript.Globals()["Cfg"]["ManualIP"].GetString(), hostile);
  EXPECT_EQ(menu->GetSelectedServer().publicAddress.ip, 0u);
}

TEST_F(ServerListTest, ChoosingARowEnablesJoinAndTwoQuickClicksJoin) {
  Answer({"192.0.2.9", "Nine", "DM_Sample", "1", "Free For All"});
  // The first frame ends the search (the internet list finds nothing at
  // once), which lays the rows out anew in their order.
  Frame();
  Frame();
  ASSERT_EQ(list->ServerRowCount(), 2);
  EXPECT_EQ(list->GetSelectedServerPort(), 0);
  EXPECT_EQ(std::string(MenuText(list->GetSelectedServerIP())), "");
  PointAtRow(1);
  Frame();
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  EXPECT_FALSE(companions[0]->IsDisabled());
  EXPECT_FALSE(companions[1]->IsDisabled());
  EXPECT_TRUE(companions[2]->IsVisible());
  EXPECT_EQ(std::string(MenuText(list->GetSelectedServerIP())), "192.0.2.9");
  EXPECT_EQ(list->GetSelectedServerPort(), 3455);
  uint32_t nine = 0;
  net::ParseDottedQuad("192.0.2.9", nine);
  EXPECT_EQ(menu->GetSelectedServer().publicAddress.ip, nine);
  EXPECT_EQ(menu->GetSelectedServer().publicAddress.port, 3455);
  // After more than a second a second click only times the click again;
  // within one it runs Join's action.
  Calls();
  Advance(1.5);
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(Calls(), "");
  Advance(0.5);
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(Calls(), "join");
  // A click on empty space lets the server go.
  MoveMouse(2, 2);
  Frame();
  menu->MenuScreen::SendEvent(kMenuRelease, 1, nullptr);
  EXPECT_EQ(list->GetSelectedIndex(), -1);
  EXPECT_TRUE(companions[0]->IsDisabled());
  EXPECT_FALSE(companions[2]->IsVisible());
  EXPECT_EQ(menu->GetSelectedServer().publicAddress.ip, 0u);
}

TEST_F(ServerListTest, ASearchThatFindsNothingSaysSo) {
  GScript.DoString("TXT = { Menu = { CouldntFindAnyServer = 'none found', "
                   "UpdateFinished = 'done', Refresh = 'Refresh' } }");
  menu->AddTextButton("RefreshStop", "Stop", "");
  list->RefreshServerList();
  EXPECT_EQ(list->ServerRowCount(), 1) << "the header alone";
  EXPECT_EQ(list->GetPlayersTotal(), 0);
  EXPECT_EQ(std::string(MenuText(list->GetStatusText())), "none found");
  list->GetBrowser()->Think();  // the internet list ends at once
  EXPECT_FALSE(list->GetBrowser()->Busy());
  EXPECT_EQ(std::string(MenuText(list->GetStatusText())), "none found");
  MenuItem* refresh = menu->FindItem("RefreshStop");
  EXPECT_EQ(std::string(MenuText(refresh->GetText())), "Refresh");
  EXPECT_EQ(std::string(MenuText(refresh->GetAction())), "VexMenu:RefreshServerList()");
  // A list not refreshed yet has no header and room for 28 rows.
  MenuItemServerList* fresh = menu->AddServerList("Other", "", "", true, false);
  fresh->UpdateScale();
  fresh->CalcSize();
  EXPECT_EQ(fresh->ServerRowCount(), 0);
  EXPECT_EQ(fresh->GetVisibleRows(), 28);
}

TEST_F(ServerListTest, OnlyAServingEnginesOwnServerIsLeftOut) {
  NetworkDevice2 device;
  gListDevice = &device;
  const auto previous = GEngineNetwork.Install([]() { return gListDevice; });
  ASSERT_TRUE(device.LowLayer_Open(0, false, ""));  // every address: 127.0.0.1
  const uint16_t own = device.ownPort;
  struct Case {
    int32_t state;
    const char* address;
    uint16_t port;
    bool listed;
  };
  const Case cases[] = {
      // An engine that serves nothing has no server of its own: every
      // server on this machine is listed (a closed device's address is the
      // host name's, on many machines 127.0.0.1 itself).
      {NetworkDevice2::kDeviceClosed, "127.0.0.1", own, true},
      {NetworkDevice2::kDeviceIdle, "127.0.0.1", own, true},
      {NetworkDevice2::kDeviceConnected, "127.0.0.1", own, true},
      // Serving: its own port on this machine is its own server; another
      // port is another server, another address another machine.
      {NetworkDevice2::kDeviceServer, "127.0.0.1", own, false},
      {NetworkDevice2::kDeviceServer, "127.0.0.1", uint16_t(own + 1), true},
      {NetworkDevice2::kDeviceServer, "192.0.2.5", own, true},
  };
  for (const Case& c : cases) {
    list->RefreshServerList();
    device.state = c.state;
    Answer({c.address, "Here", "DM_Sample", "1", "Free For All", "", c.port});
    EXPECT_EQ(list->ServerRowCount(), c.listed ? 2 : 1)
        << "state " << c.state << " " << c.address << ":" << c.port << " (own port " << own
        << ")";
  }
  device.state = NetworkDevice2::kDeviceIdle;
  GEngineNetwork.Install(previous);
}

TEST_F(ServerListTest, RowsPastTheWindowScrollIntoItAndTheHeaderStays) {
  Frame();
  const int window = list->GetVisibleRows();
  ASSERT_GT(window, 2);
  EXPECT_EQ(menu->GetScroller(), nullptr) << "rows that fit need no scroller";
  // Three servers more than the window holds.
  for (int i = 0; i < window + 3; ++i) {
    const std::string address = "192.0.2." + std::to_string(i + 1);
    Answer({address.c_str(), "Server", "DM_Sample", "1", "Free For All"});
  }
  const int rows = list->ServerRowCount();
  ASSERT_EQ(rows, window + 4);
  MenuItemScroller* scroller = menu->GetScroller();
  ASSERT_NE(scroller, nullptr);
  EXPECT_EQ(std::string(MenuText(scroller->GetName())), "ServerListScroller");
  EXPECT_EQ(scroller->GetMin(), 0);
  EXPECT_EQ(scroller->GetMax(), rows - window - 1);

  const float sy = list->GetScaleY();
  const int top = menu->GetTopPos();
  const int headerY = int(float(top - 14) * sy) + int(12.0f * sy);
  // The rows shown for each scroller value: the window's first row sits
  // below the scroller's arrow, every row outside it is hidden (-1).
  for (int value : {0, 1, rows - window - 1}) {
    scroller->SetValue(value);
    Frame();
    const int first = value + 1;
    EXPECT_EQ(list->ServerRow(0)->GetPixelY(), headerY) << "value " << value;
    for (int i = 1; i < rows; ++i) {
      const MenuItemServerEntry& row = *list->ServerRow(i);
      const bool shown = first <= i && i < first + window;
      const int y = shown ? int(float((i - first) * row.GetHeight()) + float(top) * sy) +
                                int(16.0f * sy) + int(12.0f * sy)
                          : -1;
      EXPECT_EQ(row.GetPixelY(), y) << "row " << i << " at value " << value;
    }
  }
  // The last value shows the last server.
  EXPECT_NE(list->ServerRow(rows - 1)->GetPixelY(), -1);
  // A click where the first row stood before the list scrolled by one
  // chooses the row that took its place, never the hidden one.
  scroller->SetValue(0);
  Frame();
  const int firstPlace = list->ServerRow(1)->GetPixelY() + list->ServerRow(1)->GetHeight() / 2;
  scroller->SetValue(1);
  Release(list->ServerRow(1)->GetPixelX() + 4, firstPlace);
  EXPECT_EQ(list->GetSelectedIndex(), 2);
  EXPECT_FALSE(list->ServerRow(1)->selected);
  // A new search lets the scroller go.
  list->RefreshServerList();
  EXPECT_EQ(menu->GetScroller(), nullptr);
}

}  // namespace
}  // namespace controltest
