#pragma once
// What a server tells the online services' query-and-reporting service
// about itself: the value of each key it is asked for, the key lists and
// the player and team counts, all read from its ServerInfo. (The service
// needs master servers, which this engine cannot reach, so it never asks
// in a running game; the answers are the server's all the same.)
//
// Server keys and their values ('t' text, 'i' integer):
//
//   1 t hostName        8 i players          14 i teamFragLimit
//   3 t gameVersion     9 i teams            15 i timeElapsed
//   5 t mapName        10 i maxPlayers       16 i timeLimit
//   6 t gameType       11 t statusText       19 i 1 when passworded
//   7 i variant        12 i teamPlay        100 i maxSpectators
//                      13 i fragLimit       101 i 1 when passworded
//                                           102 t "" (the proxy)
//   103 and up: the scripts' keys, as text or integer by their kind;
//   any other number: the empty text.
//
// Player keys (by the index-th present slot, counting present slots only,
// in slot order): 21 t name, 22 i score, 24 i ping, 25 i team, 26 i
// deaths. Team keys likewise: 28 t name, 29 i score. Other keys, or an
// index past the present slots: the empty text.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "net/device/ServerInfo.h"

namespace server_reporting {

struct KeyValue {
  bool isText = true;
  String text = "";
  int32_t integer = 0;

  static KeyValue Text(const String& t) { return {true, t, 0}; }
  static KeyValue Integer(int32_t i) { return {false, String(""), i}; }
};

KeyValue ServerKeyValue(const ServerInfo& info, int key);
KeyValue PlayerKeyValue(const ServerInfo& info, int key, int index);
KeyValue TeamKeyValue(const ServerInfo& info, int key, int index);

// 1, 3, 5, 6, 8, 9, 10, 11, 12, 13, 16, 19, 100, 101, 102, then the
// scripts' keys in order.
DynamicArray<int> ServerKeyList(const ServerInfo& info);
// 21, 22, 26, 24, 25.
DynamicArray<int> PlayerKeyList();
// 28, 29.
DynamicArray<int> TeamKeyList();

int PresentPlayers(const ServerInfo& info);
int PresentTeams(const ServerInfo& info);
// The index-th present player slot (counting present ones), or null.
const PlayerSlot* PresentPlayer(const ServerInfo& info, int index);
const TeamSlot* PresentTeam(const ServerInfo& info, int index);

}  // namespace server_reporting
