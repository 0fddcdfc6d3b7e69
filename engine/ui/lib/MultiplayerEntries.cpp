// VMENU's entries of the multiplayer pages: the server list, the map
// rotation table, and the two hand-overs from the menu to a network game,
// StartServer (this machine serves, with a local player) and JoinServer
// (it connects as a client). Both end the level, switch the engine's state
// and leave the loading screen up; the network device and the game
// scripts go on from there.
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLink.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "ui/lib/MenuEntries.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuMapTable.h"
#include "ui/menu/controls/MenuServerList.h"

namespace vmenu {

namespace {

// Arguments are read as the Lua stack's own texts (see MenuItemEntries.cpp).
const char* MultiplayerText(Script& script, int slot, const char* def = "") {
  return script.GetString(slot, def);
}

MenuItemServerList* FindServerList(const String& name) {
  return FindMenuItemOf<MenuItemServerList>(name, {kItemServerList});
}

MenuItemMapTable* FindMapTable(const String& name) {
  return FindMenuItemOf<MenuItemMapTable>(name, {kItemMapTable});
}

// The new level is asked for first and the world released after it. Both callers hand this text
// over as the argument of a "%s" format, so a percent sign added here would not be read as a
// format of its own.
constexpr char kEndLevel[] = "Game:NewLevel('NoName','','',0.3); WORLD.Release()";

// Sets one bit in the active view's flags and keeps the others. It does nothing without a graphics
// device or an active view, and no entry here clears the bit again.
void HideTheWorld() {
  if (GraphicsDevice* graphics = EngineGraphics())
    if (DeviceView* view = graphics->GetActiveView()) view->flags |= kViewWorldHidden;
}

void ShowLoading(const char* picture) {
  if (VexMenu* menu = GetMainMenu()) menu->GetLoadingScreen().Activate(true, 0, picture, "");
}

void SwitchTo(int state) {
  if (EngineContext* engine = Engine()) engine->SwitchToState(state);
}

// A port a network game can use (0 stands for the default one). Another
// number would reach the socket cut to 16 bits, a game on a port nobody
// asked for: it is refused before the level is ended.
bool UsablePort(int port, const char* entry) {
  // Both ends are allowed. Without this test 70000 would leave the uint16_t casts below as 4464,
  // and 65536 as 0, which stands for the default port.
  if (port >= 0 && port <= 0xFFFF) return true;
  GEngineLog.Print("VMENU.%s: port %d refused (0 to 65535); the game goes on as it was", entry,
                   port);
  return false;
}

}  // namespace

// Both arguments are read before FindServerList builds its String, so a Lua error over an argument
// leaves nothing allocated behind.
int AddServerToList(lua_State* L) {
  Script script(L);
  const char* address = MultiplayerText(script, 1);
  const int port = script.GetInt(2, 0);
  if (MenuItemServerList* list = FindServerList("ServerList")) list->AddServerToList(address, port);
  return 0;
}

// Answers one text in either case: an empty one when the page has no server list, so a script need
// not test for nil.
int GetSelectedServerIP(lua_State* L) {
  MenuItemServerList* list = FindServerList("ServerList");
  Script(L).PushString(list ? MenuText(list->GetSelectedServerIP()) : "");
  return 1;
}

// Goes with GetSelectedServerIP and answers 0 when there is no list.
int GetSelectedServerPort(lua_State* L) {
  MenuItemServerList* list = FindServerList("ServerList");
  Script(L).PushInt(list ? list->GetSelectedServerPort() : 0);
  return 1;
}

int RefreshServerList(lua_State* L) {
  Script script(L);
  if (MenuItemServerList* list = FindServerList(MultiplayerText(script, 1)))
    list->RefreshServerList();
  return 0;
}

int StopServerList(lua_State* L) {
  Script script(L);
  if (MenuItemServerList* list = FindServerList(MultiplayerText(script, 1)))
    list->StopServerList(true);
  return 0;
}

int FillMapTable(lua_State* L) {
  Script script(L);
  if (MenuItemMapTable* table = FindMapTable(MultiplayerText(script, 1))) table->FillMapList();
  return 0;
}

int UpdateMapTable(lua_State* L) {
  Script script(L);
  MenuItemMapTable* table = FindMapTable(MultiplayerText(script, 1));
  // The mode is read only once the table is found; left out, it counts as "Free For All".
  if (table) table->Update(MultiplayerText(script, 2, "Free For All"));
  return 0;
}

int RemoveMapFromTable(lua_State* L) {
  Script script(L);
  const char* name = MultiplayerText(script, 1);
  const char* map = MultiplayerText(script, 2);
  if (MenuItemMapTable* table = FindMapTable(name)) table->RemoveMap(map);
  return 0;
}

int RemoveAllMapsFromServer(lua_State* L) {
  Script script(L);
  if (MenuItemMapTable* table = FindMapTable(MultiplayerText(script, 1)))
    table->RemoveAllMapsFromServer();
  return 0;
}

int AddMapToServer(lua_State* L) {
  Script script(L);
  const char* name = MultiplayerText(script, 1);
  const char* map = MultiplayerText(script, 2);
  if (MenuItemMapTable* table = FindMapTable(name)) {
    // The row lives on this function's stack, so the pointer passed on is good for the length of
    // the call only.
    const MenuItemList::MenuListItem row{map, nullptr};
    table->AddMapToServer(&row);
  }
  return 0;
}

int GetSelectedMap(lua_State* L) {
  Script script(L);
  MenuItemMapTable* table = FindMapTable(MultiplayerText(script, 1));
  script.PushString(table ? MenuText(table->GetSelectedMap()) : "");
  return 1;
}

int GetMapsOnServer(lua_State* L) {
  // Takes no name from the script: the table is the one called "MapSelect". PushRowTexts leaves
  // out row 0, so a rotation of three rows answers two texts, under keys 1 and 2.
  MenuItemMapTable* table = FindMapTable("MapSelect");
  MenuItemList* rotation = table ? table->GetServerMapList() : nullptr;
  if (!rotation) return 0;
  Script script(L);
  PushRowTexts(script, *rotation);
  return 1;
}

// Reads and checks everything before it changes anything. A refused port answers false with the
// level still running; a false from the end of the function comes after the level was ended and
// the state switched.
int StartServer(lua_State* L) {
  Script script(L);
  // The first argument is read but its text is not used, and slot 4 is not read at all.
  MultiplayerText(script, 1);
  const char* password = MultiplayerText(script, 2);
  const char* map = MultiplayerText(script, 3);
  const int port = script.GetInt(5, 0);
  const char* given = MultiplayerText(script, 6);
  const bool isPublic = script.GetBool(7, false);
  if (!UsablePort(port, "StartServer")) {
    script.PushBool(false);
    return 1;
  }
  // The first String of this entry is made here, after the last argument was read, so no Lua error
  // over an argument can skip its destructor.
  String interfaceText = given;
  // The script's own interface text wins, then the engine's address; if both are empty, the text
  // goes on empty.
  if (interfaceText.Len() == 0 && Engine() && Engine()->interfaceAddress.Len() > 0)
    interfaceText = Engine()->interfaceAddress;

  // The loading screen goes up and the world is hidden before the level ends, so the player does
  // not watch it being taken down.
  ShowLoading("");
  HideTheWorld();
  GScript.DoString("%s", kEndLevel);
  SwitchTo(kStateServer);
  bool started = false;
  if (NetworkDevice2* device = EngineNetwork()) {
    NetworkLink& network = GetNetworkLink();
    network.SetPublicServer(device, isPublic);
    // The map and password still point at this call's argument texts, which Lua keeps while they
    // are on its stack. The cast loses nothing, as UsablePort has held the port to 16 bits.
    started = network.NetworkServer(device, map, password, interfaceText, uint16_t(port));
  }
  script.PushBool(started);
  return 1;
}

int JoinServer(lua_State* L) {
  Script script(L);
  // Read without being used; slot 3 is not read.
  MultiplayerText(script, 1);
  const char* password = MultiplayerText(script, 2);
  const char* host = MultiplayerText(script, 4);
  const int port = script.GetInt(5, 0);
  const bool isPublic = script.GetBool(6, false);
  const bool spectator = script.GetBool(7, false);
  VexMenu* menu = GetMainMenu();
  // The server chosen in the list wins over the host and port given.
  const gamespy::ServerEntry chosen = menu ? menu->GetSelectedServer() : gamespy::ServerEntry();
  // A public ip of 0 counts as no choice, and the script's host and port are used instead.
  const bool selected = chosen.publicAddress.ip != 0;
  // The port is checked only when it will be used: with a server chosen in the list, a port of
  // 70000 is ignored and the join goes on.
  if (!selected && !UsablePort(port, "JoinServer")) {
    script.PushBool(false);
    return 1;
  }

  constexpr char kSketch[] = "HUD/Map/sketch_mp";
  ShowLoading(kSketch);
  GScript.DoString("%s", kEndLevel);
  ShowLoading(kSketch);
  SwitchTo(kStateClient);
  NetworkDevice2* device = EngineNetwork();
  NetworkLink& network = GetNetworkLink();
  if (device) network.SetPublicServer(device, isPublic);
  ShowLoading(kSketch);
  ShowLoading(kSketch);
  // Stays false without a network device. By now the level has ended and the state is the
  // client's, so this false differs from the one for a refused port.
  bool connecting = false;
  if (device)
    connecting = selected ? network.NetworkClientAndConnectTo(device, &chosen, password, spectator)
                          : network.NetworkClientAndConnect(device, host, password,
                                                            uint16_t(port), spectator);
  script.PushBool(connecting);
  ShowLoading(kSketch);
  HideTheWorld();
  return 1;
}

}  // namespace vmenu
