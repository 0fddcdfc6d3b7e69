// The device's statistics figures for the scripts (ping, packet loss, the
// last frame's latency, the averaging and period switches) and the server
// keys the scripts add for the query answers.
#include <cstdlib>

#include "core/script/Script.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"

namespace {

constexpr double kNoPing = 9999;

NetworkPeer2* FirstPeerNumbered(const NetworkDevice2& device, uint8_t client) {
  for (int i = 0; i < device.PeerCount(); ++i)
    if (device.Peer(i)->clientNumber == client) return device.Peer(i);
  return nullptr;
}

bool HasBlank(const String& name) {
  const char* text = name.AsChar();
  for (; text && *text; ++text)
    if (*text == ' ') return true;
  return false;
}

int32_t DecimalValue(const String& value) {
  return value.AsChar() ? int32_t(std::atoi(value.AsChar())) : 0;
}

}  // namespace

void NetworkDevice2::SetCfgInteger(const char* key, int value) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  lua_getglobal(L, "Cfg");
  if (lua_istable(L, -1)) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
  }
  lua_pop(L, 1);
}

double NetworkDevice2::Ping(uint8_t client) const {
  if (client == 255) {
    if (IsServer()) return 0;
    return peers.Size() > 0 ? peers[0]->PingAverage() : kNoPing;
  }
  const NetworkPeer2* peer = FirstPeerNumbered(*this, client);
  return peer ? peer->PingAverage() : kNoPing;
}

float NetworkDevice2::PacketLoss(uint8_t client) const {
  if (client == 255) return !IsServer() && peers.Size() > 0 ? peers[0]->PacketLoss() : 0.0f;
  const NetworkPeer2* peer = FirstPeerNumbered(*this, client);
  return peer ? peer->PacketLoss() : 0.0f;
}

uint32_t NetworkDevice2::GetLastFrameLatency() const {
  return !IsServer() && peers.Size() > 0 ? peers[0]->lastFrameLatency : 0;
}

void NetworkDevice2::SetStatsNumberToAverage(int count) {
  if (count == statsAverageCount || count <= 0 || count >= 1024) return;
  SetCfgInteger("NetcodeStatsNumberToAverageFrom", count);
  statsAverageCount = uint16_t(count);
  for (int i = 0; i < peers.Size(); ++i) peers[i]->SetStatsSlots(count);
}

bool NetworkDevice2::AddServerKey(const String& name, bool isText, const String& value) {
  if (HasBlank(name) || nextServerKey >= kServerKeyEnd) return false;
  ServerKey key;
  key.number = nextServerKey++;
  key.name = name;
  key.isText = isText ? 1 : 0;
  key.value = value;
  key.integerValue = isText ? 0 : DecimalValue(value);
  serverInfo.serverKeys.Add(key);
  return true;
}

void NetworkDevice2::SetServerKey(const String& name, const String& value) {
  if (HasBlank(name)) return;
  for (int i = 0; i < serverInfo.serverKeys.Size(); ++i) {
    ServerKey& key = serverInfo.serverKeys[i];
    if (!(key.name == name)) continue;
    key.value = value;
    if (!key.isText) key.integerValue = DecimalValue(value);
  }
}
