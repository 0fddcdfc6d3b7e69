// The device's lifecycle: a server or a client started, closed, and a new
// level for a running game.
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/GameHooks.h"
#include "net/device/IpAddress.h"
#include "net/device/NetworkDevice2.h"
#include "net/handshake/PasswordCipher.h"
#include "net/peer/NetworkPeer2.h"
#include "net/services/GameSpyServices.h"

namespace {

constexpr int32_t kLeastServerFrameRate = 30;
constexpr int32_t kMostServerFrameRate = 120;
constexpr int32_t kDefaultServerFrameRate = 45;

}  // namespace

// Ends the previous session first, then sets the rate and server information, and only then opens
// the socket. A failed open returns false with the old session already closed.
bool NetworkDevice2::NetworkServer(const String& map, const String& password,
                                   const String& interfaceText, uint16_t port) {
  if (!password_cipher::Accepts(password)) return false;
  NetworkClose();

  const ScriptObject cfg = GScript.Globals()["Cfg"];
  const ScriptObject fps = cfg["ServerFPS"];
  // A missing or non-numeric Cfg.ServerFPS gives 45. Numbers are then held to 30..120, so 10
  // becomes 30 and 200 becomes 120.
  int32_t rate = fps.IsNumber() ? fps.GetInt() : kDefaultServerFrameRate;
  if (rate < kLeastServerFrameRate) rate = kLeastServerFrameRate;
  if (rate > kMostServerFrameRate) rate = kMostServerFrameRate;
  serverFrameRate = rate;
  // The link takes a period in seconds, not a rate: 50 frames per second becomes 0.02. The clamp
  // above rules out a division by zero.
  links.game->SetDedicatedFramePeriod(1.0 / rate);

  // NetworkClose has just left this index at 3, so it must be set again after that call.
  serverInfo.gameStateIndex = 0;
  UpdateGameState();
  serverInfo.mapName = map;
  serverInfo.password = password;

  if (!LowLayer_Open(port ? port : kDefaultPort, true, interfaceText)) return false;
  LowLayer_StartServer();
  // Where players reach the server: an admin starting one reads it here.
  GEngineLog.Print("server: listening on %s (UDP%s)",
                   IpAddress(ownAddress, ownPort).ToString().AsChar(),
                   ownAddress == 0 ? ", every address of this machine" : "");
  // A buffer the kernel held small overflows under a flood, and players'
  // datagrams are lost with the flood's: the admin can raise the ceiling.
  if (receiveBufferBytes < 0)
    GEngineLog.Print("server: the receive buffer's size could not be set: a flood of datagrams "
                     "can crowd out players'");
  else if (receiveBufferBytes < 2 * kServerReceiveBufferBytes)
    GEngineLog.Print("server: the receive buffer is %d KB (net.core.rmem_max holds it below %d KB): "
                     "a flood of datagrams can crowd out players' (sysctl -w net.core.rmem_max=%d)",
                     receiveBufferBytes / 1024, 2 * kServerReceiveBufferBytes / 1024,
                     kServerReceiveBufferBytes);
  else
    GEngineLog.Print("server: the receive buffer is %d KB", receiveBufferBytes / 1024);

  // Cfg.PureScripts may be a boolean or a number; a number counts as true when its integer value
  // is not 0. Another type, or a missing key, gives false.
  const ScriptObject pureScripts = cfg["PureScripts"];
  pure = pureScripts.IsBool() ? pureScripts.GetBool()
                              : pureScripts.IsNumber() && pureScripts.GetInt() != 0;
  uint32_t checksum = 0;
  // When ScriptsSecure fails, 0 is stored whatever it may have written to checksum.
  serverScriptsChecksum = ScriptsSecure(checksum) ? checksum : 0;
  gamespy::ReportUsage(true);
  return true;
}

// The shared first half of both connect calls: it ends the old session and opens the low layer,
// but contacts no server. The password and spectator flag are stored only once the open has
// succeeded.
bool NetworkDevice2::OpenAsClient(const String& password, bool spectator) {
  if (!password_cipher::Accepts(password)) return false;
  NetworkClose();
  if (!LowLayer_Open(0, false, String(""))) return false;
  const ScriptObject limit = GScript.Globals()["Cfg"]["NetcodeClientMaxBytesPerSecond"];
  const long bytes = limit.IsNumber() ? long(limit.GetInt()) : 0;
  // A missing, zero or negative limit becomes -1, which GetNetstat shows as the limiter being off;
  // 20000 is passed on as it is.
  SetBandwidthControl(bytes > 0 ? bytes : -1);
  serverInfo.password = password;
  ownSpectator = spectator;
  return true;
}

bool NetworkDevice2::NetworkClientAndConnect(const char* address, const String& password,
                                             uint16_t port, bool spectator) {
  if (!OpenAsClient(password, spectator)) return false;
  IpAddress server;
  if (!ResolveAddress(address ? address : "", server)) {
    Report(1, "Net Error: Couldn't resolve address: %s\n", address ? address : "");
    return false;
  }
  // The port argument wins over the one ResolveAddress left in server, and kDefaultPort is used
  // only when both are 0.
  if (port != 0) server.port = port;
  if (server.port == 0) server.port = kDefaultPort;
  if (Engine()) Engine()->serverSource = 2;
  LowLayer_ConnectAsClient(server);
  gamespy::ReportUsage(false);
  return true;
}

bool NetworkDevice2::NetworkClientAndConnect(const gamespy::ServerEntry* entry,
                                             const String& password, bool spectator) {
  // The null test comes first, so a null entry returns before OpenAsClient can close a running
  // session.
  if (!entry || !OpenAsClient(password, spectator)) return false;
  LowLayer_ConnectAsClient(*entry);
  gamespy::ReportUsage(false);
  return true;
}

// NetworkServer and OpenAsClient call this before opening, so it also runs when no session is
// active. The low layer closes last, after the messages, entity numbers and game state have been
// reset.
void NetworkDevice2::NetworkClose() {
  SetBandwidthControl(-1);
  ClearScriptMessagesList();
  ResetEntityNumbers();
  serverInfo.gameStateIndex = 3;
  UpdateGameState();
  LowLayer_Close();
}

bool NetworkDevice2::LoadLevelThroughScripts(const String& map) {
  // The flag returned here must reach EndLevelLoad, which restores it, so nothing between the two
  // calls may return early.
  const bool paused = links.game->BeginLevelLoad();
  // script calls Game:LoadLevel(map): When a network game (server or client) loads its level, when
  //   the host starts the level Lev._Name names, and from the editor's reload: the game loads the
  //   level (WORLD.LoadMap ...) and sets it up.
  gamehooks::CallGame("LoadLevel", {map});
  return links.game->EndLevelLoad(map, paused);
}

void NetworkDevice2::ReportLevelNotLoaded(const String& map) {
  // The name came from the server or the scripts: shown, never obeyed.
  const std::string name = PrintableText(map.AsChar() ? map.AsChar() : "");
  // The name goes in as a %s argument, so a percent sign in it is not read as a format.
  Report(1,
         IsServer() ? "Net Error: the level %s could not be loaded!\n"
                    : "Net Error: the server's level %s is missing here or could not be loaded!\n",
         name.c_str());
}

// Serves both sides. Peers, script messages and entity numbers are reset before the load, so the
// new level does not start with the old one's.
bool NetworkDevice2::LoadNewMap(const String& map) {
  for (int i = 0; i < peers.Size(); ++i) peers[i]->ResetForNewMap();
  ClearScriptMessagesList();
  ResetEntityNumbers();
  const bool server = IsServer();
  if (server) {
    levelName = map;
    serverInfo.mapName = map;
    for (int i = 0; i < peers.Size(); ++i)
      if (!peers[i]->disconnected) peers[i]->SendLoadLevel(map);
  }
  // Runs the sending pass now, because the script load below holds this thread and the level
  // messages queued above would otherwise wait for it to end.
  PostTick();

  const bool loaded = LoadLevelThroughScripts(map);
  if (!loaded) ReportLevelNotLoaded(map);
  if (server && !loaded) {
    // Nothing to play: the game is not told the world stands.
  } else if (server) {
    // Both names are read from the world after the load, not taken from map.
    const String file = links.game->WorldFileName();
    const String level = links.game->WorldLevelName();
    gamehooks::CallGame("AfterWorldSynchronization", {file, level});
    gamehooks::CallGame("OnPlay", {true});
  } else if (NetworkPeer2* peer = ClientPeer()) {
    peer->SendNetcodeSettings();
    // The server gets the result of the load, including a failure.
    peer->SendLevelLoaded(loaded);
    peer->state = NetworkPeer2::EStateSynchronizing;
  }
  links.game->ResetInput();
  return loaded;
}
