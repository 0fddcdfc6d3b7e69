#include "netgame/lib/GameSpyLibrary.h"

#include <cstdint>

#include "core/script/Script.h"
#include "net/device/NetworkDevice2.h"
#include "netgame/lib/NetLibrary.h"

namespace {

// A text argument (numbers as their text); null when absent or neither.
const char* Text(lua_State* L, int slot) {
  return lua_type(L, slot) == LUA_TSTRING || lua_type(L, slot) == LUA_TNUMBER
             ? lua_tostring(L, slot)
             : nullptr;
}

void Store(String& field, const char* text) {
  if (text) field = text;
}

int SetServerInfo(lua_State* L) {
  Script script(L);
  const char* texts[] = {Text(L, 1), Text(L, 2), Text(L, 3), Text(L, 4), Text(L, 5)};
  const int32_t maxPlayers = script.GetInt(6, 0);
  const int32_t maxSpectators = script.GetInt(7, 0);
  const int32_t fragLimit = script.GetInt(8, 0);
  const int32_t timeLimit = script.GetInt(9, 0);
  const int32_t timeElapsed = script.GetInt(10, 0);
  const char* gameState = Text(L, 11);
  const int32_t numPlayers = script.GetInt(12, 0);
  const int32_t numSpectators = script.GetInt(13, 0);
  NetworkDevice2* device = NetLibraryDevice();
  if (!device) return 0;
  ServerInfo& info = device->serverInfo;
  Store(info.gameVersion, texts[0]);
  Store(info.hostName, texts[1]);
  Store(info.password, texts[2]);
  Store(info.mapName, texts[3]);
  Store(info.gameType, texts[4]);
  info.maxPlayers = maxPlayers;
  info.maxSpectators = maxSpectators;
  info.fragLimit = fragLimit;
  info.timeLimit = timeLimit;
  info.timeElapsed = timeElapsed;
  Store(info.gameState, gameState);
  info.numPlayers = numPlayers;
  info.numSpectators = numSpectators;
  return 0;
}

int SetPlayerInfo(lua_State* L) {
  Script script(L);
  const int slot = script.GetInt(1, 0);
  const char* name = Text(L, 2);
  const int32_t score = script.GetInt(3, 0);
  const int32_t ping = script.GetInt(4, 0);
  const int32_t deaths = script.GetInt(5, 0);
  const int32_t team = script.GetInt(6, 0);
  NetworkDevice2* device = NetLibraryDevice();
  if (!device || slot < 0 || slot >= ServerInfo::kSlots) return 0;
  PlayerSlot& player = device->serverInfo.players[slot];
  player.present = 1;
  Store(player.name, name);
  player.score = score;
  // The slot keeps 16 bits, as the query answers carry it.
  player.ping = uint16_t(uint32_t(ping));
  player.deaths = deaths;
  player.team = team;
  return 0;
}

int SetGameMode(lua_State* L) {
  Script script(L);
  const int index = script.GetInt(1, 0);
  NetworkDevice2* device = NetLibraryDevice();
  if (!device || index < 1 || index > 3) return 0;
  device->serverInfo.gameStateIndex = index;
  device->UpdateGameState();
  return 0;
}

int RemoveAllPlayers(lua_State*) {
  NetworkDevice2* device = NetLibraryDevice();
  if (!device) return 0;
  for (PlayerSlot& player : device->serverInfo.players) player.present = 0;
  return 0;
}

}  // namespace

// lua library: The server's description for server browsers (name, map,
//   limits, players, state). Without a network device the functions do
//   nothing; none answers a value.
const luaL_Reg kGameSpyLibrary[] = {
    // lua (version, host, password, map, type, maxPlayers, maxSpectators, fragLimit, timeLimit, elapsed, state, players, spectators) -> nothing:
    //   Stores the server's description (numbers not given are 0; a text not
    //   given leaves its field as it was).
    {"SetServerInfo", SetServerInfo},
    // lua (slot = 0, name, score = 0, ping = 0, deaths = 0, team = 0) -> nothing: Slot 0 to 15
    //   holds a player (other slots change nothing; a name not given keeps the slot's); the
    //   ping is kept in 16 bits.
    {"SetPlayerInfo", SetPlayerInfo},
    // lua (index) -> nothing: 1 waiting, 2 playing, 3 exiting: sets the server's state
    //   and its status text; other values change nothing.
    {"SetGameMode", SetGameMode},
    // lua () -> nothing: No slot holds a player any more (their values stay).
    {"RemoveAllPlayers", RemoveAllPlayers},
    {nullptr, nullptr}};
