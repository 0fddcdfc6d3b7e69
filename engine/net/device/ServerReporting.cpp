/*
 * Answers each query straight from the ServerInfo passed in and keeps no state of its own. Counts
 * and index lookups test the same present flag, so indexes from 0 to the count minus one each find
 * a slot, as long as the info stays unchanged between the calls.
 */
#include "net/device/ServerReporting.h"

#include <initializer_list>

namespace server_reporting {

namespace {

// The result points into the caller's slots, so it must not outlive them.
template <typename Slot>
const Slot* NthPresent(const Slot (&slots)[ServerInfo::kSlots], int index) {
  if (index < 0) return nullptr;
  // The index drops on present slots only, since && skips the decrement for an absent one. With
  // slots 0, 2 and 5 present, index 1 falls to 0 at slot 0 and returns slot 2.
  for (const Slot& slot : slots)
    if (slot.present && index-- == 0) return &slot;
  return nullptr;
}

template <typename Slot>
int CountPresent(const Slot (&slots)[ServerInfo::kSlots]) {
  int n = 0;
  for (const Slot& slot : slots) n += slot.present ? 1 : 0;
  return n;
}

DynamicArray<int> ListOf(std::initializer_list<int> keys) {
  DynamicArray<int> list;
  for (int key : keys) list.Add(key);
  return list;
}

}  // namespace

const PlayerSlot* PresentPlayer(const ServerInfo& info, int index) {
  return NthPresent(info.players, index);
}

const TeamSlot* PresentTeam(const ServerInfo& info, int index) {
  return NthPresent(info.teams, index);
}

int PresentPlayers(const ServerInfo& info) { return CountPresent(info.players); }

int PresentTeams(const ServerInfo& info) { return CountPresent(info.teams); }

KeyValue ServerKeyValue(const ServerInfo& info, int key) {
  // The answer tells whether a password is set, not its text.
  const int32_t passworded = info.password.Len() > 0 ? 1 : 0;
  switch (key) {
    case 1: return KeyValue::Text(info.hostName);
    case 3: return KeyValue::Text(info.gameVersion);
    case 5: return KeyValue::Text(info.mapName);
    case 6: return KeyValue::Text(info.gameType);
    case 11: return KeyValue::Text(info.statusText);
    case 102: return KeyValue::Text("");
    case 7: return KeyValue::Integer(info.gameVariantNumber);
    case 8: return KeyValue::Integer(PresentPlayers(info));
    case 9: return KeyValue::Integer(PresentTeams(info));
    case 10: return KeyValue::Integer(info.maxPlayers);
    case 12: return KeyValue::Integer(info.teamPlay);
    case 13: return KeyValue::Integer(info.fragLimit);
    case 14: return KeyValue::Integer(info.teamFragLimit);
    case 15: return KeyValue::Integer(info.timeElapsed);
    case 16: return KeyValue::Integer(info.timeLimit);
    case 100: return KeyValue::Integer(info.maxSpectators);
    case 19:
    case 101: return KeyValue::Integer(passworded);
    default: break;
  }
  // Only numbers the switch does not handle get here, so a built-in key hides a script key of the
  // same number. Among duplicates the first wins.
  for (int i = 0; i < info.serverKeys.Size(); ++i) {
    const ServerKey& k = info.serverKeys[i];
    if (k.number == key) return k.isText ? KeyValue::Text(k.value) : KeyValue::Integer(k.integerValue);
  }
  return KeyValue::Text("");
}

KeyValue PlayerKeyValue(const ServerInfo& info, int key, int index) {
  const PlayerSlot* p = PresentPlayer(info, index);
  // Null covers a negative index too.
  if (!p) return KeyValue::Text("");
  switch (key) {
    case 21: return KeyValue::Text(p->name);
    case 22: return KeyValue::Integer(p->score);
    case 24: return KeyValue::Integer(p->ping);
    case 25: return KeyValue::Integer(p->team);
    case 26: return KeyValue::Integer(p->deaths);
    default: return KeyValue::Text("");
  }
}

KeyValue TeamKeyValue(const ServerInfo& info, int key, int index) {
  const TeamSlot* t = PresentTeam(info, index);
  if (!t) return KeyValue::Text("");
  switch (key) {
    case 28: return KeyValue::Text(t->name);
    case 29: return KeyValue::Integer(t->score);
    default: return KeyValue::Text("");
  }
}

// Keys 7, 14 and 15 are not listed, though ServerKeyValue answers them. Script numbers are
// appended as they stand, duplicates included.
DynamicArray<int> ServerKeyList(const ServerInfo& info) {
  DynamicArray<int> list = ListOf({1, 3, 5, 6, 8, 9, 10, 11, 12, 13, 16, 19, 100, 101, 102});
  for (int i = 0; i < info.serverKeys.Size(); ++i) list.Add(info.serverKeys[i].number);
  return list;
}

DynamicArray<int> PlayerKeyList() { return ListOf({21, 22, 26, 24, 25}); }

DynamicArray<int> TeamKeyList() { return ListOf({28, 29}); }

}  // namespace server_reporting
