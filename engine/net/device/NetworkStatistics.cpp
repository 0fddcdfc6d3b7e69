// The device's statistics text for the view, its figures for the scripts
// (ping, packet loss, the last frame's latency, the averaging and period
// switches) and the server keys the scripts add for the query answers.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"
#include "platform/net/LocalAddresses.h"

namespace {

// Ping's answer when no peer matches; 0 is already its answer for the server itself.
constexpr double kNoPing = 9999;

// Searches in peer order and returns the first match, or null when no peer has the number.
NetworkPeer2* FirstPeerNumbered(const NetworkDevice2& device, uint8_t client) {
  for (int i = 0; i < device.PeerCount(); ++i)
    if (device.Peer(i)->clientNumber == client) return device.Peer(i);
  return nullptr;
}

// Only the space character counts: a tab passes, and so does a null or empty text.
bool HasBlank(const String& name) {
  const char* text = name.AsChar();
  for (; text && *text; ++text)
    if (*text == ' ') return true;
  return false;
}

// atoi reads leading digits and stops at the first other character: "12abc" gives 12, "abc" gives
// 0. Null text is caught first, since atoi must not receive it.
int32_t DecimalValue(const String& value) {
  return value.AsChar() ? int32_t(std::atoi(value.AsChar())) : 0;
}

// Appends printf-style text (one line of the statistics at most).
__attribute__((format(printf, 2, 3))) void Append(String& text, const char* format, ...) {
  // vsnprintf cuts the text to fit, so one call appends at most 255 characters. Longer output must
  // be split over several calls.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

const char* PeerStateText(int32_t state) {
  switch (state) {
    case NetworkPeer2::EStateNone: return ", disconnected";
    case NetworkPeer2::EStateOpen: return " ,connecting";
    case NetworkPeer2::EStateConnecting: return ", connected";
    case NetworkPeer2::EStateSynchronizing: return ", synchronizing entities";
    case NetworkPeer2::EStatePlaying: return ", playing";
    default: return "";
  }
}

void AppendLastFrames(String& text, const NetworkPeer2& peer) {
  const NetworkPeer2::DownstreamFrameFigures& down = peer.lastDownstream;
  const NetworkPeer2::UpstreamFrameFigures& up = peer.lastUpstream;
  text += "\n        Last downstream frame stats";
  Append(text, "\n            Entity creation: %u, update: %u, deletion: %u", down.entitiesCreated,
         down.entitiesUpdated, down.entitiesDeleted);
  Append(text, "\n            script reliables: %u, unreliables: %u", down.scriptReliables,
         down.scriptUnreliables);
  text += "\n        Last upstream frame stats";
  Append(text, "\n            player deltas: %u, script reliables: %u, unreliables: %u",
         up.playerDeltas, up.scriptReliables, up.scriptUnreliables);
}

void AppendPing(String& text, const NetworkPeer2& peer) {
  // An average of 0 leaves the whole ping line out.
  const int32_t average = peer.PingAverage();
  if (average != 0) Append(text, "\n        Ping: %d ms (averaged %d ms)", peer.ping, average);
}

}  // namespace

// Builds the text in stages and returns as soon as the next stage lacks data: a stats period of 0
// stops before the rates, and an empty peer list stops before peers[0] is read. One peer gets a
// short ending, several get a section each.
String NetworkDevice2::GetNetstat() const {
  String text = "NETWORK PROTOCOL STATISTICS\n\n";
  const EngineContext* engine = Engine();
  Append(text, "    FPS: %d", engine ? int(engine->framesPerSecond) : 0);
  // A period of 0 means no limit and would divide by zero, so the line is left out.
  if (engine && engine->framePeriod != 0)
    Append(text, "        Max FPS: %.3f", std::floor(1.0 / engine->framePeriod));
  Append(text, "\n    Stats update period: %u ms", statsPeriod);
  if (IsServer()) {
    text += "\n    Server";
  } else {
    text += "\n    Client";
    if (peers.Size() > 0) text += PeerStateText(peers[0]->state);
  }
  if (statsPeriod == 0) return text;

  // Scales counts of one stats period to a second: with 500 ms the factor is 2, so 3000 bytes show
  // as 6000 Bps.
  const double perSecond = 1000.0 / statsPeriod;
  text += "\n\n    SPEEDS\n";
  Append(text, "        Sent: %.0f Bps, %.0f packets per sec\n", double(lastBytesSent) * perSecond,
         double(lastPacketsSent) * perSecond);
  Append(text, "        Received: %.0f Bps, %.0f packets per sec",
         double(lastBytesReceived) * perSecond, double(lastPacketsReceived) * perSecond);
  if (peers.Size() == 0) {
    text += "\n\n    No peers.";
    return text;
  }

  const int n = statsAverageCount;
  // These are sums over the averaging window, hence the divisions by n below.
  const NetworkPeer2::StatsSlot& t = peerTotals;
  Append(text, "\n\n    THROUGH CHANNELS - avg of last %d updates\n", n);
  Append(text, "        Sent: %.0f bytes, %.0f packets, %.0f frames", double(t.bytesSent) / n,
         double(t.packetsSent) / n, double(t.framesSent) / n);
  // Both figures are sums over the same window, so n cancels out: 12000 bytes in 40 frames give
  // 300 per frame.
  if (t.framesSent)
    Append(text, ", %.0f bytes per frame\n", double(t.bytesSent) / double(t.framesSent));
  else
    text += "\n";
  Append(text, "        Received: %.0f bytes, %.0f packets, %.0f frames",
         double(t.bytesReceived) / n, double(t.packetsReceived) / n, double(t.framesReceived) / n);
  if (t.framesReceived)
    Append(text, ", %.0f bytes per frame", double(t.bytesReceived) / double(t.framesReceived));
  if (t.reliableAcked != 0)
    Append(text, "\n        Reliable packets acknowledged: %.0f", double(t.reliableAcked) / n);
  Append(text, "\n        Packets lost ( in last %d updates ): %d", n, int(t.packetsLost));
  // Widened to 64 bits so that the multiplication by 100 cannot overflow. The division drops the
  // fraction: 3 lost in an advance of 200 shows as 1%.
  if (t.sequenceAdvance)
    Append(text, " ( %d%% packet loss )", int(uint64_t(t.packetsLost) * 100 / t.sequenceAdvance));
  AppendLastFrames(text, *peers[0]);

  if (peers.Size() == 1) {
    const NetworkPeer2& peer = *peers[0];
    AppendPing(text, peer);
    Append(text, "\n        Server framerate: %d frames per second", peer.frameRate);
    if (state == kDeviceConnected) {
      if (bandwidthLimit < 0)
        text += "\n        Client bandwidth limiter off.";
      else
        Append(text, "\n        Client bandwidth limiter set to: %ld bytes per second (%.2f kBps)",
               bandwidthLimit, double(bandwidthLimit) / 1024);
    }
    return text;
  }
  for (int i = 0; i < peers.Size(); ++i) {
    const NetworkPeer2& peer = *peers[i];
    const NetworkPeer2::StatsSlot& sums = peer.StatsSums();
    Append(text, "\n\n    PEER %d - average of last %d updates", i, n);
    Append(text, "\n        Sent: %.0f bytes, %.0f packets, %.0f frames", double(sums.bytesSent) / n,
           double(sums.packetsSent) / n, double(sums.framesSent) / n);
    Append(text, "\n        Received: %.0f bytes, %.0f packets, %.0f frames",
           double(sums.bytesReceived) / n, double(sums.packetsReceived) / n,
           double(sums.framesReceived) / n);
    if (t.reliableAcked != 0)
      Append(text, "\n        Reliable packets acknowledged: %.0f", double(sums.reliableAcked) / n);
    AppendPing(text, peer);
    Append(text, "\n        Server framerate: %d frames per second", peer.frameRate);
    AppendLastFrames(text, peer);
  }
  return text;
}

// Writes the value to the scripts' Cfg table, or does nothing when there is no Lua state or Cfg is
// not a table.
void NetworkDevice2::SetCfgInteger(const char* key, int value) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  lua_getglobal(L, "Cfg");
  if (lua_istable(L, -1)) {
    lua_pushnumber(L, value);
    // The table is at -2 because the value lies above it. lua_setfield pops the value, so the
    // single pop at the end balances the stack on both paths.
    lua_setfield(L, -2, key);
  }
  lua_pop(L, 1);
}

// 255 means this device's own connection: 0 on a server, the first peer's average on a client.
// Other numbers are looked up among the peers.
double NetworkDevice2::Ping(uint8_t client) const {
  if (client == 255) {
    if (IsServer()) return 0;
    return peers.Size() > 0 ? peers[0]->PingAverage() : kNoPing;
  }
  const NetworkPeer2* peer = FirstPeerNumbered(*this, client);
  return peer ? peer->PingAverage() : kNoPing;
}

// Follows Ping's numbering, but an unmatched client gives 0, which cannot be told apart from no
// loss.
float NetworkDevice2::PacketLoss(uint8_t client) const {
  if (client == 255) return !IsServer() && peers.Size() > 0 ? peers[0]->PacketLoss() : 0.0f;
  const NetworkPeer2* peer = FirstPeerNumbered(*this, client);
  return peer ? peer->PacketLoss() : 0.0f;
}

uint32_t NetworkDevice2::GetLastFrameLatency() const {
  return !IsServer() && peers.Size() > 0 ? peers[0]->lastFrameLatency : 0;
}

void NetworkDevice2::SetStatsNumberToAverage(int count) {
  // Accepts 1 to 1023. An unchanged count returns here too, leaving Cfg and the peers' slots
  // untouched.
  if (count == statsAverageCount || count <= 0 || count >= 1024) return;
  SetCfgInteger("NetcodeStatsNumberToAverageFrom", count);
  statsAverageCount = uint16_t(count);
  // The peers must change together with statsAverageCount, because GetNetstat divides each peer's
  // sums by that one count.
  for (int i = 0; i < peers.Size(); ++i) peers[i]->SetStatsSlots(count);
}

// Numbers are handed out in sequence until kServerKeyEnd is reached; a refused key uses none up.
// Duplicate names are accepted.
bool NetworkDevice2::AddServerKey(const String& name, bool isText, const String& value) {
  if (HasBlank(name) || nextServerKey >= kServerKeyEnd) return false;
  ServerKey key;
  key.number = nextServerKey++;
  key.name = name;
  key.isText = isText ? 1 : 0;
  key.value = value;
  // A text key holding "42" gets 0 here, a number key gets 42.
  key.integerValue = isText ? 0 : DecimalValue(value);
  serverInfo.serverKeys.Add(key);
  return true;
}

void NetworkDevice2::SetServerKey(const String& name, const String& value) {
  if (HasBlank(name)) return;
  // Runs through the whole list, since AddServerKey lets several keys share a name and each of
  // them must be updated. An unknown name changes nothing.
  for (int i = 0; i < serverInfo.serverKeys.Size(); ++i) {
    ServerKey& key = serverInfo.serverKeys[i];
    if (!(key.name == name)) continue;
    key.value = value;
    // Keeps a number key's integer in step with its new text.
    if (!key.isText) key.integerValue = DecimalValue(value);
  }
}

// A closed device has no address of its own, so the host name is looked up and the port given as
// 0; a failed lookup returns an empty text. The port pointer may be null.
String NetworkDevice2::GetMyIP(int* port) const {
  if (state == kDeviceClosed) {
    if (port) *port = 0;
    uint32_t address = 0;
    if (!net::HostNameIPv4(address)) return "";
    return IpAddress(address, 0).HostText();
  }
  if (port) *port = ownPort;
  // An ownAddress of 0 means listening on every address, which names no single one, so the
  // loopback address is returned.
  return ownAddress ? IpAddress(ownAddress, 0).HostText() : String("127.0.0.1");
}
