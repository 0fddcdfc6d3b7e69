#include "net/peer/NetworkPeer2.h"

#include <algorithm>
#include <cstdio>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "net/device/NetworkDevice2.h"

namespace {

constexpr uint32_t kFlag = 0x80000000u;
constexpr uint32_t kSequenceMask = 0x7FFFFFFFu;

void WriteBigEndian(UdpMessage& m, uint32_t v) {
  m.WriteByte(uint8_t(v >> 24));
  m.WriteByte(uint8_t(v >> 16));
  m.WriteByte(uint8_t(v >> 8));
  m.WriteByte(uint8_t(v));
}

uint32_t ReadBigEndian(UdpMessage& m) {
  uint32_t v = uint32_t(m.ReadByte()) << 24;
  v |= uint32_t(m.ReadByte()) << 16;
  v |= uint32_t(m.ReadByte()) << 8;
  return v | m.ReadByte();
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A Cfg setting when the scripts give one, else the value it had.
int32_t CfgInt(const ScriptObject& cfg, const char* key, int32_t otherwise) {
  const ScriptObject value = cfg[key];
  return value.IsNumber() ? value.GetInt() : otherwise;
}

}  // namespace

NetworkPeer2::NetworkPeer2(NetworkDevice2* device, const IpAddress& address)
    : device(device),
      address(address),
      localAddress(device->ReplySource(address)),
      banKey(address.HostText()),
      packet(MAX_UDP_PACKET_SIZE) {
  const uint32_t now = device->TickMs();
  lastReceiveTime = now;
  lastAcceptedTime = now;
  lastSendTime = now - 150;
  SetStatsSlots(device->statsAverageCount);
  const ScriptObject cfg = GScript.Globals()["Cfg"];
  frameRate = CfgInt(cfg, "NetcodeServerFramerate", frameRate);
  localPlayerSyncInterval = CfgInt(cfg, "NetcodeLocalPlayerSynchroEveryNFrames", 0);
  maxPlayerActions =
      Clamp(CfgInt(cfg, "NetcodeMaxPlayerActionsPassed", maxPlayerActions), 1, kMostPlayerActions);
  minUpstreamFrameSize = Clamp(CfgInt(cfg, "NetcodeMinUpstreamFrameSize", 0), 0, 1300);
}

NetworkPeer2::~NetworkPeer2() {
  if (device->IsServer() && clientNumber != 255) {
    device->ReleaseClientNumber(clientNumber);
    // script calls Game:AfterClientDisconnected(client), required: On a server, when a client's
    //   connection goes.
    GScript.DoString("Game:AfterClientDisconnected(%d)", int(clientNumber));
  }
  state = EStateNone;
  Disconnect();
  ReleaseScriptMessages();
  for (int i = 0; i < reliableQueue.Size(); ++i) delete reliableQueue[i];
}

// ---------------------------------------------------------------------------
// Statistics

void NetworkPeer2::StatsSlot::Add(const StatsSlot& s) {
  bytesSent += s.bytesSent;
  bytesReceived += s.bytesReceived;
  packetsSent += s.packetsSent;
  packetsReceived += s.packetsReceived;
  framesSent += s.framesSent;
  framesReceived += s.framesReceived;
  reliableAcked += s.reliableAcked;
  sequenceAdvance += s.sequenceAdvance;
  packetsLost += s.packetsLost;
}

void NetworkPeer2::RotateStats(uint32_t now) {
  StatsSlot sums;
  for (int i = 0; i < statsRing.Size(); ++i) sums.Add(statsRing[i]);
  statsSums = sums;
  statsSlot = (statsSlot + 1) % statsRing.Size();
  statsRing[statsSlot] = StatsSlot();
  statsRing[statsSlot].start = now;
}

void NetworkPeer2::AddPingSample(int32_t value) {
  pingArrival[pingNext] = value;
  pingNext = (pingNext + 1) % kPingWindow;
  if (pingCount < kPingWindow) ++pingCount;
  const int kept = pingCount;
  // The window in arrival order, oldest first, then sorted.
  const int first = kept < kPingWindow ? 0 : pingNext;
  for (int i = 0; i < kept; ++i) pingSorted[i] = pingArrival[(first + i) % kPingWindow];
  std::sort(pingSorted, pingSorted + kept);
}

int32_t NetworkPeer2::PingAverage() const {
  if (pingCount == 0) return 0;
  const int used = std::min(pingCount, 10);
  int64_t sum = 0;
  for (int i = (pingCount - used) / 2, end = i + used; i < end; ++i) sum += pingSorted[i];
  return int32_t(sum / used);
}

float NetworkPeer2::PacketLoss() const {
  if (statsSums.sequenceAdvance == 0) return 0.0f;
  return float(statsSums.packetsLost) / float(statsSums.sequenceAdvance);
}

void NetworkPeer2::SetStatsSlots(int count) {
  if (count < 1) count = 1;
  const uint32_t now = device->TickMs();
  statsRing.Clear(count);
  for (int i = 0; i < count; ++i) {
    StatsSlot slot;
    slot.start = now;
    statsRing.Add(slot);
  }
  statsSlot = 0;
}

// ---------------------------------------------------------------------------
// Sending

bool NetworkPeer2::ReliableBlockDue() const {
  if (reliableQueue.Size() == 0 || highestAck < lowestAckRequired) return false;
  if (!reliableQueue[0]->IsInFlight()) return true;
  // The remote acknowledged a later packet and still has not taken the
  // block: it was lost.
  return highestAck > lastBlockSequence && remoteToggle != toggleS;
}

bool NetworkPeer2::CarriesBlock(const UdpMessage& m, int header) {
  // The flag is the sequence word's top bit: the header's first byte's.
  return m.GetSize() - header >= kHeaderSize &&
         (uint8_t(m.GetBuffer()[header]) & uint8_t(kFlag >> 24)) != 0;
}

bool NetworkPeer2::BeginPacket(int& counted) {
  const bool due = ReliableBlockDue();
  packet.SeekToBegin();
  WriteBigEndian(packet, outgoingSequence | (due ? kFlag : 0));
  WriteBigEndian(packet, lastReceivedSequence | (toggleR ? kFlag : 0));
  counted = kBlockBase;
  bool added = false;
  if (due) {
    for (int i = 0; i < reliableQueue.Size(); ++i) reliableQueue[i]->SetInFlight(false);
    for (int i = 0; i < reliableQueue.Size(); ++i) {
      UdpMessage* m = reliableQueue[i];
      if (counted + m->GetSize() >= MAX_UDP_PACKET_SIZE) break;
      packet.WriteData(m);
      m->SetInFlight(true);
      counted += m->GetSize();
      added = true;
    }
    lastBlockSequence = outgoingSequence;
  }
  outgoingSequence = (outgoingSequence + 1) & kSequenceMask;
  return added;
}

bool NetworkPeer2::SendPacket(UdpMessage* unreliable) {
  if (disconnected) return false;
  // The block's limit leaves room for the stamp (kBlockBase counts 5 bytes
  // beyond the header), a message alone does not: a client's packet without
  // a block goes unstamped.
  const bool server = device->IsServer();
  const int largest = kLargestUnreliable - (server ? kStampSize : 0);
  if (unreliable && unreliable->GetSize() > largest) unreliable = nullptr;
  bool pending = unreliable != nullptr;
  do {
    int counted = 0;
    const bool added = BeginPacket(counted);
    if (pending && (!added || counted + unreliable->GetSize() < MAX_UDP_PACKET_SIZE)) {
      packet.WriteData(unreliable);
      pending = false;
    }
    UdpMessage::SetWriterNumber(1);
    packet.EndWriting();
    if (server || CarriesBlock(packet, 0)) packet.MakeCRCStamp();
    Account(&StatsSlot::packetsSent, 1);
    Account(&StatsSlot::bytesSent, uint32_t(packet.GetSize()));
    if (!device->SendFrom(address, localAddress, &packet)) return false;
  } while (pending);
  lastSendTime = device->TickMs();
  return true;
}

bool NetworkPeer2::Send(UdpMessage* message, bool reliable) {
  if (!reliable) return SendPacket(message);
  const int size = message->GetSize();
  if (size > kLargestReliable) {
    // It could never be placed in a block and would hold the queue for good.
    std::fprintf(stderr, "Reliable message of %d bytes refused: at most %d fit in a packet\n", size,
                 kLargestReliable);
    return false;
  }
  UdpMessage* copy = new UdpMessage(size);
  copy->WriteData(message->GetBuffer(), size);
  copy->EndWriting();
  reliableQueue.Add(copy);
  return true;
}

void NetworkPeer2::ClearReliableQueue() {
  // A block still travelling must be settled before the next one starts, or
  // the remote's toggle could be read against the wrong block.
  if (reliableQueue.Size() > 0 && reliableQueue[0]->IsInFlight())
    lowestAckRequired = lastBlockSequence;
  for (int i = 0; i < reliableQueue.Size(); ++i) delete reliableQueue[i];
  reliableQueue.Clear(0);
}

// ---------------------------------------------------------------------------
// Receiving

uint32_t NetworkPeer2::SequenceWindow(uint32_t now) const {
  // What the remote can have sent since its last packet that was taken,
  // lost on the way or not, with a margin.
  const uint64_t silence = uint32_t(now - lastAcceptedTime);
  const uint64_t window = kSequenceWindow + silence * kMostPacketsPerMs;
  return window < kSequenceMask / 2 ? uint32_t(window) : kSequenceMask / 2;
}

bool NetworkPeer2::ReadPacketHeader(UdpMessage* message) {
  Account(&StatsSlot::packetsReceived, 1);
  Account(&StatsSlot::bytesReceived, uint32_t(message->GetSize()));
  const uint32_t now = device->ReceiveTime();
  // A server's packets are stamped, and so is a client's packet that carries
  // a reliable block: a block is taken once and never sent again, so a
  // damaged one taken as sent was lost for good (a client whose opening
  // message was damaged waited for its level for ever, the server for its
  // open). A client's packets without a block, its action frames, are not:
  // an idle client's stay small, and their own checks catch a damaged one.
  // A packet that fails is dropped as a lost one, and the block comes again.
  if ((!device->IsServer() || CarriesBlock(*message, message->GetPos())) &&
      !message->CheckRemoveCRCStamp())
    return false;  // damaged
  if (message->GetSize() - message->GetPos() < kHeaderSize) return false;
  const uint32_t sequenceWord = ReadBigEndian(*message);
  const uint32_t ackWord = ReadBigEndian(*message);
  const uint32_t sequence = sequenceWord & kSequenceMask;
  uint32_t gap = (sequence - lastReceivedSequence) & kSequenceMask;
  if (gap == 0 || gap > kSequenceMask / 2) {
    // A duplicate or a late packet: dropped, but the peer is alive.
    lastReceiveTime = now;
    if (gap == 0) return false;
    // Late packets one after another, none taken between them, behind a
    // packet taken far ahead of the one before it, are the remote's stream,
    // and that number ran ahead of it (a flipped bit, a forged packet):
    // after a short run of them the stream goes on from the newest of them.
    // (A packet overtaken on the way is one late packet among taken ones.)
    if (lastTakenGap <= kLateRunJump) return false;
    const uint32_t behind = (lastReceivedSequence - sequence) & kSequenceMask;
    if (lateRun == 0 || behind < ((lastReceivedSequence - lastLateSequence) & kSequenceMask))
      lastLateSequence = sequence;
    if (++lateRun < kLateRunToResync) return false;
    lateRun = 0;
    if (sequence != lastLateSequence) {
      lastReceivedSequence = lastLateSequence;
      return false;
    }
    gap = 1;
  } else if (gap > SequenceWindow(now)) {
    return false;
  }
  lateRun = 0;
  lastTakenGap = gap;
  lastReceiveTime = now;
  lastAcceptedTime = now;

  const uint32_t ack = ackWord & kSequenceMask;
  if (ack > highestAck) highestAck = ack;
  Account(&StatsSlot::sequenceAdvance, gap);
  Account(&StatsSlot::packetsLost, gap - 1);

  const bool ackToggle = (ackWord & kFlag) != 0;
  if (ackToggle == toggleS) {
    while (reliableQueue.Size() > 0 && reliableQueue[0]->IsInFlight()) {
      delete reliableQueue[0];
      reliableQueue.Remove(0);
    }
    toggleS = !toggleS;
    Account(&StatsSlot::reliableAcked, 1);
  }
  lastReceivedSequence = sequence;
  remoteToggle = ackToggle;
  if (sequenceWord & kFlag) toggleR = !toggleR;
  return message->GetPos() < message->GetSize();
}

// ---------------------------------------------------------------------------
// Keep-alive, timeout, goodbye

void NetworkPeer2::Tick() {
  if (disconnected) return;
  const uint32_t now = device->TickMs();
  if (ReliableBlockDue() || now - lastSendTime > kKeepAliveMs) SendPacket(nullptr);
  if (now - lastReceiveTime > timeout) {
    Disconnect();
    if (!device->IsServer()) device->Report(1, "Disconnected on timeout: %d ms\n", int(timeout));
  }
}

void NetworkPeer2::Disconnect() {
  if (disconnected) return;
  UdpMessage goodbye(16);
  goodbye.WriteByte(NetworkDevice2::kCommandDisconnect);
  goodbye.EndWriting();
  for (int i = 0; i < 3; ++i) device->SendMaintenanceFrom(address, localAddress, &goodbye);
  disconnected = true;
  state = EStateNone;
}
