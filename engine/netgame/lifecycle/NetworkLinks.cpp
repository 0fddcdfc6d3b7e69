/*
 * Keeps the one process-wide set of links through which the network device reaches the menu,
 * channels, entities, queries and game. The set starts with built-in objects; SetNetworkLinks
 * exchanges it after CompleteNetworkLinks has filled each null member from the defaults, so users
 * of the installed set meet no null link. The base menu and game links get their behaviour here
 * too.
 */
#include "net/device/NetworkLinks.h"

#include "core/base/String.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/EngineSeams.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSystem.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/lifecycle/EngineGameLink.h"
#include "netgame/sync/SyncEntityLink.h"
#include "net/query/ResponderQueryLink.h"
#include "physics/engine/PhysicsTweaks.h"

void NetworkMenuLink::ReportError(int code, const char* text) {
  lua_State* L = GScript.GetState();
  bool defined = false;
  if (L) {
    lua_getglobal(L, "VexMenu_MultiplayerErrorCallback");
    defined = lua_isfunction(L, -1);
    // The global was pushed only to test its type; popping it keeps the Lua stack balanced.
    lua_pop(L, 1);
  }
  if (defined)
    GScript.Call("VexMenu_MultiplayerErrorCallback", 0, "%d,%s", code, text);
  else
    GEngineLog.Print("%d,%s", code, text ? text : "");
}

bool NetworkMenuLink::LeaveRequested() {
  constexpr int kEscapeKey = 27;
  return EngineInput() && EngineInput()->GetKeyStatus(kEscapeKey) != 0;
}

void NetworkMenuLink::ShowMenuAfterLeaving() {
  if (EngineInput()) GetEngineSeams().input->SetUseDInput(EngineInput(), false);
  if (GameControl* game = Engine() ? Engine()->Game() : nullptr) game->ShowMenu();
}

String NetworkGameLink::WorldFileName() { return String(""); }
String NetworkGameLink::WorldLevelName() { return String(""); }

void NetworkGameLink::PackTweaks(UdpMessage& message) { PhysicsTweaks().PackIntoMessage(message); }

bool NetworkGameLink::ReadTweaks(UdpMessage& message) {
  // The values land in a throwaway object, so the message is still read and judged while the
  // running tweaks stay as they are.
  PhysicsTweaks scratch;
  return scratch.ReadFromMessage(message);
}

namespace {

NetworkLinks DefaultLinks() {
  // Function statics live until the program ends, so each call hands out the same lasting
  // addresses.
  static NetworkMenuLink menu;
  static ChannelMessages channels;
  static SyncEntityLink entities;
  static ResponderQueryLink query;
  static EngineGameLink game;
  return {&menu, &channels, &entities, &query, &game};
}

NetworkLinks& Installed() {
  static NetworkLinks links = DefaultLinks();
  return links;
}

}  // namespace

const NetworkLinks& GetNetworkLinks() { return Installed(); }

NetworkLinks CompleteNetworkLinks(const NetworkLinks& links) {
  const NetworkLinks defaults = DefaultLinks();
  return {links.menu ? links.menu : defaults.menu,
          links.channels ? links.channels : defaults.channels,
          links.entities ? links.entities : defaults.entities,
          links.query ? links.query : defaults.query,
          links.game ? links.game : defaults.game};
}

NetworkLinks SetNetworkLinks(const NetworkLinks& links) {
  // Copied before the set is overwritten, so a caller can pass it back to restore it. Only
  // pointers are kept: an installed link must outlive its installation.
  const NetworkLinks previous = Installed();
  Installed() = CompleteNetworkLinks(links);
  return previous;
}
