// The peer's senders of the messages that take a connection from open to
// playing (their layout: netgame/channel/ChannelMessages.h).
#include <cstdio>

#include "core/base/String.h"
#include "net/UdpMessage.h"
#include "net/device/GameHooks.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/ChannelKinds.h"
#include "net/peer/NetworkPeer2.h"

namespace {

// Turns a null AsChar into empty text, because the result also goes to a %s format, where null is
// undefined.
const char* PeerText(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

}  // namespace

void NetworkPeer2::SendLoadLevel(const String& level) {
  NetworkGameLink& game = *device->Links().game;
  UdpMessage m(MAX_UDP_PACKET_SIZE);
  m.WriteByte(ChannelKinds::kLoadLevel);
  m.WriteString(PeerText(level));
  game.PackTweaks(m);
  m.WriteLong(gamehooks::LevelMapSize(level));
  m.WriteLong(game.PhysicsRate());
  m.WriteCheckToken(ChannelKinds::kLoadLevel);
  UdpMessage::SetWriterNumber(8);
  // Send copies the bytes into the reliable queue, so the local message may go away on return; a
  // later Tick or SendPacket carries the copy.
  if (m.EndWriting()) Send(&m, true);
  // Tick measures the remote's silence against this, so it may now stay quiet for 120 s instead of
  // 60 s.
  timeout = kLoadingTimeoutMs;
  state = EStateConnecting;
}

void NetworkPeer2::SendLevelLoaded(bool loaded) {
  UdpMessage m(16);
  m.WriteByte(ChannelKinds::kLevelLoaded);
  m.WriteByte(loaded ? 1 : 0);
  m.WriteCheckToken(ChannelKinds::kLevelLoaded);
  m.EndWriting();
  Send(&m, true);
  // The state changes once the message is queued, without waiting for the acknowledgement.
  state = loaded ? EStateSynchronizing : EStateNone;
}

void NetworkPeer2::SendVariable(const char* name, const char* value) {
  UdpMessage m(MAX_UDP_PACKET_SIZE);
  m.WriteByte(ChannelKinds::kVariable);
  m.WriteString(name);
  m.WriteString(value);
  m.WriteCheckToken(ChannelKinds::kVariable);
  UdpMessage::SetWriterNumber(22);
  if (m.EndWriting()) Send(&m, true);
}

void NetworkPeer2::SendNetcodeSettings() {
  // The longest int32_t text, -2147483648, takes 11 characters and the terminator.
  char number[16];
  std::snprintf(number, sizeof(number), "%d", int(frameRate));
  SendVariable("=framerate", number);
  std::snprintf(number, sizeof(number), "%d", int(localPlayerSyncInterval));
  SendVariable("=lpo", number);
  std::snprintf(number, sizeof(number), "%d", int(maxPlayerActions));
  SendVariable("=mpap", number);
}

void NetworkPeer2::SendWorldSync() {
  // No synchroniser writes creation records yet: the synchronisation is
  // the one message that holds none.
  UdpMessage m(16);
  m.WriteByte(ChannelKinds::kWorldSynchronization);
  m.WriteUShort(0);
  m.WriteCheckToken(ChannelKinds::kWorldSynchronization);
  UdpMessage::SetWriterNumber(16);
  m.EndWriting();
  Send(&m, true);
}

void NetworkPeer2::ResetForNewMap() {
  // When a block is in flight this also raises lowestAckRequired, so the new level's first block
  // waits until the remote has acknowledged the old block's packet or a later one.
  ClearReliableQueue();
  if (device->IsServer()) strings.Clear();
  frameState.reset();
  state = EStateOpen;
}

void NetworkPeer2::ReportDropped(uint8_t kind) {
  if (toldDropped || disconnected) return;
  // ResetForNewMap leaves this set, so a new level does not bring a second report.
  toldDropped = true;
  std::fprintf(stderr, "Network: a damaged message (kind %d) from %s dropped\n", int(kind),
               PeerText(address.ToString()));
  // A uint8_t kind is at most 255: three digits and the terminator fit.
  char number[8];
  std::snprintf(number, sizeof(number), "%d", int(kind));
  SendVariable("=dropped", number);
}
