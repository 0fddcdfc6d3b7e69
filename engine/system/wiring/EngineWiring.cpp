#include "system/wiring/EngineWiring.h"

#include "net/device/NetworkLinks.h"
#include "net/query/ResponderQueryLink.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/lifecycle/EngineGameLink.h"
#include "netgame/lifecycle/ScriptMenuLink.h"
#include "netgame/sync/SyncEntityLink.h"
#include "platform/sdl/SdlVideo.h"
#include "platform/sdlinput/SdlInput.h"

namespace {

// The platform: the window layer's event pump hands keyboard and mouse
// events to the input device over SDL.
void WirePlatform() { sdlvideo::SetInputEventLink(sdlinput::Capture); }

// The network transport: the menu, the channel messages and frames, the
// world's entities, the query responder and the game around a connection.
void WireNetwork() {
  static ScriptMenuLink menu;
  static ChannelMessages channels;
  static SyncEntityLink entities;
  static ResponderQueryLink query;
  static EngineGameLink game;
  SetDefaultNetworkLinks({&menu, &channels, &entities, &query, &game});
}

}  // namespace

void WireEngine() {
  static bool wired = false;
  if (wired) return;
  wired = true;
  WirePlatform();
  WireNetwork();
}
