#pragma once
// ServerInfo: a server's public description (name, map, game type, limits,
// password, player and team slots, status text, the scripts' own keys),
// kept at the start of the network device. The scripts fill it; server
// browsers and the device's admission read it. On a client the password is
// the one it presents to the server.
//
// The query key each field answers to is noted beside it.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"

struct PlayerSlot {
  uint8_t present = 0;
  String name = "";
  int32_t score = 0;
  uint16_t ping = 999;
  int32_t team = 0;
  int32_t deaths = 0;
};

struct TeamSlot {
  uint8_t present = 0;
  String name = "Undefined";
  int32_t score = 0;
};

// A key the scripts add, numbered from 103.
struct ServerKey {
  int32_t number = 0;
  String name = "";
  uint8_t isText = 0;
  String value = "";
  // The value read as a decimal integer, for keys that are not text.
  int32_t integerValue = 0;
};

struct ServerInfo {
  static constexpr int kSlots = 16;

  String hostName = "Vexador MP";  // key 1
  String mapName = "None";         // key 5
  String gameType = "Default";     // key 6
  int32_t gameVariantNumber = 1;   // key 7
  String gameState = "Finished";
  String gameVersion = "0.0";  // key 3
  int32_t maxPlayers = 16;     // key 10
  int32_t maxSpectators = 1;   // key 100
  int32_t teamPlay = 0;        // key 12
  int32_t fragLimit = 0;       // key 13
  int32_t teamFragLimit = 0;   // key 14
  int32_t timeLimit = 0;       // key 16
  int32_t timeElapsed = 0;     // key 15
  int32_t numPlayers = 0;
  int32_t numSpectators = 0;
  String password = "";  // key 19 (1 when set)
  PlayerSlot players[kSlots];
  TeamSlot teams[kSlots];
  String statusText = "closedwaiting";  // key 11
  int32_t gameStateIndex = 0;
  DynamicArray<ServerKey> serverKeys;
};
