// VMENU's multiplayer entries through Lua: the server list and map table
// made and driven by name, and StartServer and JoinServer switching the
// engine's state and asking the network device (a recording link) with
// the arguments they were given.
#include <memory>
#include <string>
#include <vector>

#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/query/ServerBrowser.h"
#include "net/services/GameSpyServices.h"
#include "platform/net/UdpSocket.h"
#include "system/links/EngineLinks.h"
#include "tests/ui/menu/MenuFixture.h"
#include "ui/menu/controls/MenuMapTable.h"
#include "ui/menu/controls/MenuServerList.h"

namespace {

using menutest::MenuTest;

// Stands in for the engine and keeps the state numbers in the order they were asked for. It has no
// game to offer and refuses to save or load.
class RecordingEngine : public EngineContext {
 public:
  GameControl* Game() const override { return nullptr; }
  void SwitchToState(int n) override { states.push_back(n); }
  bool SaveGameFile(const char*) override { return false; }
  bool LoadGameFile(const char*) override { return false; }
  std::vector<int> states;
};

// Turns each request to the network into one line of text and returns the answer the test has set,
// so that success and failure can both be played without a connection.
class RecordingNetwork : public NetworkLink {
 public:
  void SetPublicServer(NetworkDevice2*, bool on) override {
    calls.push_back(std::string("public ") + (on ? "on" : "off"));
  }
  bool NetworkServer(NetworkDevice2*, const String& map, const String& password,
                     const String& interfaceAddress, uint16_t port) override {
    // The password and the interface address are put in quotes so that empty ones remain visible:
    // a call with neither gives "serve DM_Sample '' '' 0".
    calls.push_back("serve " + std::string(MenuText(map)) + " '" + MenuText(password) + "' '" +
                    MenuText(interfaceAddress) + "' " + std::to_string(port));
    return answer;
  }
  bool NetworkClientAndConnect(NetworkDevice2*, const char* host, const String& password,
                               uint16_t port, bool spectator) override {
    calls.push_back("join " + std::string(host) + ":" + std::to_string(port) + " '" +
                    MenuText(password) + "'" + (spectator ? " spectator" : ""));
    return answer;
  }
  bool NetworkClientAndConnectTo(NetworkDevice2*, const gamespy::ServerEntry* server,
                                 const String& password, bool spectator) override {
    // The address is read from the server entry itself, and the words "join listed" tell this path
    // apart from a join by host and port.
    calls.push_back("join listed " + std::string(server->publicAddress.ToString().AsChar()) +
                    " '" + MenuText(password) + "'" + (spectator ? " spectator" : ""));
    return answer;
  }
  std::vector<std::string> calls;
  bool answer = true;
};

// The sources installed in SetUp are lambdas that capture nothing, so they reach the current
// test's engine and device through these two globals.
RecordingEngine* gEngine = nullptr;
NetworkDevice2* gDevice = nullptr;

class MultiplayerLibraryTest : public MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    // Starting or joining a game calls into these scripts. The level and world functions leave
    // notes, so a test can see that the old level was ended and in what order; Cfg:Save does
    // nothing.
    GScript.DoString(
        "function Game:NewLevel(name) note('new level ' .. name) end "
        "WORLD = { Release = function() note('released') end } "
        "Cfg = {} function Cfg:Save() end");
    device = std::make_unique<NetworkDevice2>();
    gEngine = &engine;
    gDevice = device.get();
    // Install returns the source that was there before. It is kept so that TearDown can put it
    // back and other tests do not find a pointer into this fixture.
    previousEngine = GEngineContext.Install([]() -> EngineContext* { return gEngine; });
    previousDevice = GEngineNetwork.Install([]() { return gDevice; });
    EngineLinks links;
    links.network = &network;
    previousEngineLinks = SetEngineLinks(links);
  }
  void TearDown() override {
    // The links are put back in the reverse order of SetUp and before the device is destroyed, so
    // that none of them leads to a dead object while the base fixture shuts down.
    SetEngineLinks(previousEngineLinks);
    GEngineNetwork.Install(previousDevice);
    GEngineContext.Install(previousEngine);
    device.reset();
    MenuTest::TearDown();
  }
  // Evaluates a Lua expression and returns its value as text, so false reads "false" and nil reads
  // "nil". The expression really runs, with all its effects, which is how the tests make their
  // StartServer and JoinServer calls. "?" means that no string came back.
  std::string Answer(const std::string& expression) {
    GScript.DoString("answer = tostring(%s)", expression.c_str());
    const char* text = GScript.Globals()["answer"].GetString();
    return text ? text : "?";
  }

  RecordingEngine engine;
  std::unique_ptr<NetworkDevice2> device;
  RecordingNetwork network;
  EngineLink<EngineContext>::Source previousEngine = nullptr;
  EngineLink<NetworkDevice2>::Source previousDevice = nullptr;
  EngineLinks previousEngineLinks;
};

TEST_F(MultiplayerLibraryTest, WithoutTheItemsTheQuestionsAnswerTheirNeutralValues) {
  EXPECT_EQ(Answer("VMENU.GetSelectedServerPort()"), "0");
  EXPECT_EQ(Answer("VMENU.GetSelectedServerIP()"), "");
  EXPECT_EQ(Answer("VMENU.GetSelectedMap('MapSelect')"), "");
  // The inner parentheses cut the call to exactly one value. If the function returns nothing,
  // tostring would otherwise be called without an argument and raise an error instead of answering
  // "nil".
  EXPECT_EQ(Answer("(VMENU.GetMapsOnServer())"), "nil");
  // An item of another kind under the name is no server list.
  GScript.DoString("VMENU.AddTextButton('ServerList', 'x', '') VMENU.RefreshServerList('ServerList')");
  EXPECT_EQ(Answer("VMENU.GetSelectedServerPort()"), "0");
}

// DM_One is added twice but the server's table holds two maps, so a repeated name is not added
// again. The selected map is DM_One at first and DM_Two once DM_One is removed; removing all
// leaves an empty table rather than nil.
TEST_F(MultiplayerLibraryTest, TheMapTableIsDrivenByName) {
  GScript.DoString(
      "VMENU.AddMapTable('MapSelect') VMENU.SetListMaxHeight('MapSelect', 180) "
      "VMENU.UpdateMapTable('MapSelect') "
      "VMENU.AddMapToServer('MapSelect', 'DM_One') VMENU.AddMapToServer('MapSelect', 'DM_Two') "
      "VMENU.AddMapToServer('MapSelect', 'DM_One') "
      "maps = VMENU.GetMapsOnServer()");
  auto* table = dynamic_cast<MenuItemMapTable*>(menu->FindItem("MapSelect"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::string(MenuText(table->GetMode())), "Free For All");
  EXPECT_EQ(table->GetServerMapList()->GetMaxHeight(), 180);
  EXPECT_EQ(Answer("table.getn(maps)"), "2");
  EXPECT_EQ(Answer("maps[1] .. ',' .. maps[2]"), "DM_One,DM_Two");
  EXPECT_EQ(Answer("VMENU.GetSelectedMap('MapSelect')"), "DM_One");
  GScript.DoString("VMENU.RemoveMapFromTable('MapSelect', 'DM_One')");
  EXPECT_EQ(Answer("VMENU.GetSelectedMap('MapSelect')"), "DM_Two");
  GScript.DoString("VMENU.RemoveAllMapsFromServer('MapSelect')");
  EXPECT_EQ(Answer("table.getn(VMENU.GetMapsOnServer())"), "0");
}

TEST_F(MultiplayerLibraryTest, StartServerEndsTheLevelSwitchesStateAndServes) {
  struct Case {
    const char* call;
    const char* commandLineInterface;
    const char* serve;
    const char* isPublic;
  };
  const Case cases[] = {
      {"VMENU.StartServer('', '', 'DM_Sample')", "", "serve DM_Sample '' '' 0", "off"},
      {"VMENU.StartServer('', '', 'DM_Sample')", "10.1.2.3", "serve DM_Sample '' '10.1.2.3' 0",
       "off"},
      {"VMENU.StartServer('x', 'pw', 'DM_Two', nil, 3460, '10.9.9.9', true)", "10.1.2.3",
       "serve DM_Two 'pw' '10.9.9.9' 3460", "on"},
  };
  for (const Case& c : cases) {
    // The engine and network records run on from case to case, so they are emptied here; the
    // comparisons below are for the whole list and would fail on leftovers.
    engine.states.clear();
    network.calls.clear();
    engine.interfaceAddress = c.commandLineInterface;
    EXPECT_EQ(Answer(c.call), "true") << c.call;
    EXPECT_EQ(engine.states, std::vector<int>{kStateServer}) << c.call;
    // Comparing the whole list also fixes the order: the public flag is set before the server is
    // started, and nothing else is asked.
    EXPECT_EQ(network.calls,
              (std::vector<std::string>{std::string("public ") + c.isPublic, c.serve}))
        << c.call;
    EXPECT_NE(Calls().find("new level NoName|released"), std::string::npos) << c.call;
    EXPECT_TRUE(menu->GetLoadingScreen().Active()) << c.call;
  }
  // When the network refuses, the script gets false instead of an error.
  network.answer = false;
  EXPECT_EQ(Answer("VMENU.StartServer('', '', 'DM_Sample')"), "false");
}

// A port no socket has is refused before anything changes: the level goes on,
// nothing is asked of the network, and the game does not serve or join on
// the number cut to 16 bits.
TEST_F(MultiplayerLibraryTest, APortOutsideTheSixteenBitsIsRefusedBeforeTheLevelEnds) {
  // Cut to 16 bits these would pass for real ports: 70000 would become 4464, -1 would become 65535
  // and 65536 would become 0. The check therefore has to be made on the full number, before it is
  // narrowed to uint16_t.
  const char* calls[] = {
      "VMENU.StartServer('', '', 'DM_Sample', nil, 70000)",
      "VMENU.StartServer('', '', 'DM_Sample', nil, -1)",
      "VMENU.JoinServer('', '', nil, '192.0.2.5', 65536)",
  };
  for (const char* call : calls) {
    engine.states.clear();
    network.calls.clear();
    // Empties the notes of earlier calls, so that the empty string expected below shows that
    // neither the new level nor the release was reached.
    Calls();
    EXPECT_EQ(Answer(call), "false") << call;
    EXPECT_TRUE(engine.states.empty()) << call;
    EXPECT_TRUE(network.calls.empty()) << call;
    EXPECT_EQ(Calls(), "") << call;
    EXPECT_FALSE(menu->GetLoadingScreen().Active()) << call;
  }
  // The highest port is one.
  EXPECT_EQ(Answer("VMENU.JoinServer('', '', nil, '192.0.2.5', 65535)"), "true");
  EXPECT_EQ(network.calls.back(), "join 192.0.2.5:65535 ''");
}

TEST_F(MultiplayerLibraryTest, JoinServerPrefersTheServerChosenInTheList) {
  // The arguments used here are the password second, the host fourth and the port fifth, then the
  // public flag and the spectator flag. With false and true the network is told "public off" and
  // the join carries "spectator".
  EXPECT_EQ(Answer("VMENU.JoinServer('', 'pw', nil, '192.0.2.5', 3455, false, true)"), "true");
  EXPECT_EQ(engine.states, std::vector<int>{kStateClient});
  EXPECT_EQ(network.calls,
            (std::vector<std::string>{"public off", "join 192.0.2.5:3455 'pw' spectator"}));
  EXPECT_NE(Calls().find("new level NoName|released"), std::string::npos);

  // A server chosen in the list: its address and port, whatever is given.
  BrowsedServer chosen;
  net::ParseDottedQuad("192.0.2.77", chosen.address);
  chosen.port = 3461;
  menu->SetSelectedServer(&chosen);
  network.calls.clear();
  EXPECT_EQ(Answer("VMENU.JoinServer('', '', nil, '10.0.0.1', 4000, true)"), "true");
  EXPECT_EQ(network.calls,
            (std::vector<std::string>{"public on", "join listed 192.0.2.77:3461 ''"}));
  // The selected server is a local variable of this test, so the selection is taken back before it
  // goes out of scope. The join after it goes by the given address again and reports the network's
  // refusal.
  menu->SetSelectedServer(nullptr);
  network.answer = false;
  EXPECT_EQ(Answer("VMENU.JoinServer('', '', nil, '10.0.0.1')"), "false");
}

// The fourth argument of AddServerList makes a local network list and the fifth a favourites list.
// They differ on refresh: the first makes its browser busy, the second calls VexMenu:AddFavorites
// and leaves its browser idle.
TEST_F(MultiplayerLibraryTest, TheServerListIsMadeAndSearchesByName) {
  GScript.DoString(
      "VMENU.AddServerList('Servers', 'Servers', 'desc', true) "
      "VMENU.SetListMaxHeight('Servers', 240) VMENU.RefreshServerList('Servers')");
  auto* list = dynamic_cast<MenuItemServerList*>(menu->FindItem("Servers"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsLan());
  EXPECT_FALSE(list->IsFavourites());
  EXPECT_EQ(list->GetMaxHeight(), 240);
  ASSERT_NE(list->GetBrowser(), nullptr);
  EXPECT_TRUE(list->GetBrowser()->Busy()) << "the local network is searched";
  EXPECT_EQ(engine.serverSource, 1);
  GScript.DoString("VMENU.StopServerList('Servers')");
  // The browser is given a Think after the stop, before it is expected to be idle.
  list->GetBrowser()->Think();
  EXPECT_FALSE(list->GetBrowser()->Busy());

  // A favourites list asks the scripts for its servers and starts no search.
  GScript.DoString(
      "function VexMenu:AddFavorites() note('favourites') end "
      "VMENU.AddServerList('ServerList', 'Favourites', '', false, true) "
      "VMENU.RefreshServerList('ServerList')");
  auto* favourites = dynamic_cast<MenuItemServerList*>(menu->FindItem("ServerList"));
  ASSERT_NE(favourites, nullptr);
  EXPECT_EQ(Calls(), "favourites");
  EXPECT_FALSE(favourites->GetBrowser()->Busy());
  // The call names no list, only an address and a port; the page holds a list called ServerList at
  // this point.
  GScript.DoString("VMENU.AddServerToList('192.0.2.1', 3460)");
}

}  // namespace
