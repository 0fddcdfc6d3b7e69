#pragma once
// NetworkPeer2: one remote end of a connection of the network device (on a
// server one per client, on a client one for the server) and its packet
// layer: the 8-byte header with sequence number and acknowledgement, a
// reliable channel of one block of messages in flight at a time, keep-alive,
// timeout and the traffic statistics.
//
// Packet (at most MAX_UDP_PACKET_SIZE bytes):
//
//   offset  size  content
//   0       4     big-endian: bit 31 a reliable block follows the header;
//                 bits 0-30 the sequence number (the first packet is 1)
//   4       4     big-endian: bit 31 the sender's received-block toggle R;
//                 bits 0-30 the last sequence number the sender received
//   8       n     the reliable block: whole queued messages, oldest first,
//                 concatenated (each message delimits itself)
//   8 + n   m     the unreliable message, if any
//   end     4     a server's packets only: a CRC stamp over the bytes
//                 before it (UdpMessage::MakeCRCStamp)
//
// A bit flipped on the way would still read: a sequence number run ahead
// held the stream back, a damaged level name or world frame was taken as
// sent. A client drops a packet whose stamp does not match before it reads
// the header, as if it were lost. (A client's own packets, what an idle
// client sends, carry none: the server trusts none of their contents.)
//
// The reliable channel is an alternating bit. A receiver inverts its toggle
// R for every accepted packet that carries a block, and sends R back in
// every header. The sender knows which value R takes once its block is in
// (S); when an acknowledgement shows R == S, the messages of the block are
// done. When the remote acknowledges a later packet while R still differs,
// the block was lost and goes out again (with every queued message that
// fits). There is no resend timer: the traffic of both sides, at least a
// header every 300 ms, drives it. There are no acknowledgement packets:
// every header carries one.
//
// Sequence numbers are accepted only when they lie within the window after
// the last accepted one (counted modulo 2^31): duplicates and late packets
// are dropped, and so is a packet that claims to be further ahead than the
// remote can have come. The window is kSequenceWindow packets plus
// kMostPacketsPerMs for every millisecond since the last accepted packet
// (more than a live peer sends: at most 250 frames a second, a few packets
// each), so packets after an outage still pass, while a forged number can
// run ahead of the genuine ones by a few hundred at most: they are late
// (dropped) only until they catch up with it. A packet beyond the window
// does not count as a sign of life, so a peer whose packets all fall
// outside it times out.
//
// Ownership: the device creates and destroys peers (the destructor says
// goodbye: the connectionless Disconnect three times, and on a server the
// client number goes back and the scripts hear "Game:AfterClientDisconnected
// (n)"). The peer owns copies of its queued messages. A reliable message
// larger than kLargestReliable could never travel in a block: Send refuses
// it. Main thread only, inside the device's passes.

#include <cstdint>
#include <memory>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "net/StringHashSystem2.h"
#include "net/UdpMessage.h"
#include "net/device/IpAddress.h"

class NetworkDevice2;
struct DispatchedScriptMessage;

// What the game's frames keep for a connection (their history and
// tables): made and read by the network game layer, owned by the peer.
struct PeerFrameState {
  virtual ~PeerFrameState() = default;
};

class NetworkPeer2 {
 public:
  enum PeerState : int32_t {
    EStateNone = 0,
    EStateOpen = 1,
    EStateConnecting = 2,
    EStateSynchronizing = 3,
    EStatePlaying = 4,
  };

  static constexpr int kHeaderSize = 8;
  // A block is filled while 13 + its bytes stay below the packet limit.
  static constexpr int kBlockBase = 13;
  static constexpr int kLargestReliable = MAX_UDP_PACKET_SIZE - kBlockBase - 1;
  static constexpr int kLargestUnreliable = MAX_UDP_PACKET_SIZE - kHeaderSize;
  static constexpr int kStampSize = 4;
  static constexpr uint32_t kKeepAliveMs = 300;
  static constexpr uint32_t kTimeoutMs = 60000;
  static constexpr uint32_t kLoadingTimeoutMs = 120000;
  // How far ahead of the last accepted packet a packet may claim to be:
  // this many, plus kMostPacketsPerMs for each millisecond since it came.
  static constexpr uint32_t kSequenceWindow = 256;
  static constexpr uint32_t kMostPacketsPerMs = 1;
  // Late packets in a row, none taken between them, after which the layer
  // takes the stream from the newest of them, when the last packet taken
  // ran more than kLateRunJump numbers ahead of the one before it (a
  // flipped bit, a forged packet).
  static constexpr uint32_t kLateRunToResync = 16;
  static constexpr uint32_t kLateRunJump = 8;

  // One period of traffic.
  struct StatsSlot {
    uint32_t start = 0;
    uint32_t bytesSent = 0;
    uint32_t bytesReceived = 0;
    uint32_t packetsSent = 0;
    uint32_t packetsReceived = 0;
    uint32_t framesSent = 0;
    uint32_t framesReceived = 0;
    uint32_t reliableAcked = 0;
    // The sum of the gaps between consecutive accepted sequence numbers.
    uint32_t sequenceAdvance = 0;
    // The same gaps, each less one.
    uint32_t packetsLost = 0;
    // Adds every counter but the start.
    void Add(const StatsSlot& other);
  };

  // Timers start now (the device's system clock); the first keep-alive is
  // due 150 ms after creation. Reads the netcode settings from Cfg.
  NetworkPeer2(NetworkDevice2* device, const IpAddress& address);
  ~NetworkPeer2();
  NetworkPeer2(const NetworkPeer2&) = delete;
  NetworkPeer2& operator=(const NetworkPeer2&) = delete;

  // Reads and applies the header of a received datagram (positioned at its
  // start); true when payload follows, positioned after the header.
  bool ReadPacketHeader(UdpMessage* message);
  // Sends a packet carrying the unreliable message (null: the reliable
  // block when due, else a bare header). A message that does not fit beside
  // a due block goes in a second packet; one larger than kLargestUnreliable
  // is dropped. False when the device failed to send or the peer is
  // disconnected.
  bool SendPacket(UdpMessage* unreliable);
  // Reliable: a copy of the message's bytes (its size) joins the queue;
  // false, and an error on stderr, when it is larger than kLargestReliable.
  // Unreliable: sent at once through SendPacket.
  bool Send(UdpMessage* message, bool reliable);
  void ClearReliableQueue();
  // Keep-alive and timeout; nothing once disconnected.
  void Tick();
  // Says goodbye (three Disconnects), once; the peer then sends nothing.
  void Disconnect();
  void RotateStats(uint32_t now);
  void SetStatsSlots(int count);
  bool ReliableBlockDue() const;
  // How far ahead of the last accepted sequence number a packet received
  // at `now` may be.
  uint32_t SequenceWindow(uint32_t now) const;

  // --- Channel messages (PeerSenders.cpp; their reader: netgame/channel/) ---
  // Server: the load-level message for the level, reliably; the loading
  // timeout and state EStateConnecting.
  void SendLoadLevel(const String& level);
  // Client: the level-loaded message; EStateSynchronizing when loaded,
  // else EStateNone.
  void SendLevelLoaded(bool loaded);
  // A variable message, reliably.
  void SendVariable(const char* name, const char* value);
  // Client: its netcode settings as the variables "=framerate", "=lpo"
  // and "=mpap".
  void SendNetcodeSettings();
  // Server: the world synchronisation (the level's synchronised entities)
  // as one or more messages, reliably.
  void SendWorldSync();
  // A new level: the reliable queue emptied, on a server the string table
  // cleared, state EStateOpen.
  void ResetForNewMap();
  // Tells the remote, once per connection, that a damaged message of its
  // was dropped (the variable "=dropped" with the message's first byte).
  void ReportDropped(uint8_t kind);

  // The ping window: the last kPingWindow round-trip estimates (ms) in
  // arrival order and the same values sorted. The frames add them.
  static constexpr int kPingWindow = 10;
  void AddPingSample(int32_t ping);
  // The mean (integer division) of the middle values of the sorted window
  // (with n kept and c = min(n, 10): the c values from (n - c) / 2 on); 0
  // while the window is empty.
  int32_t PingAverage() const;
  int PingSamples() const { return pingCount; }
  // Packets lost over packets expected in the averaged periods; 0 when none
  // were expected.
  float PacketLoss() const;

  // A game frame sent or received, for the statistics.
  void CountFrame(bool sent) {
    Account(sent ? &StatsSlot::framesSent : &StatsSlot::framesReceived, 1);
  }
  StatsSlot& CurrentStats() { return statsRing[statsSlot]; }
  const StatsSlot& StatsSums() const { return statsSums; }
  const StatsSlot& StatsTotals() const { return statsTotals; }
  int StatsSlots() const { return statsRing.Size(); }
  int QueuedReliable() const { return reliableQueue.Size(); }
  // The sequence number of the last packet taken (the next one is one more).
  uint32_t LastReceivedSequence() const { return lastReceivedSequence; }

  NetworkDevice2* device;
  IpAddress address;
  // The machine's address this peer's packets go from (0: the kernel
  // chooses): the one its first datagram came to.
  uint32_t localAddress = 0;
  int32_t state = EStateNone;
  // The number the server gave this client (or, on a server, the client's);
  // 255 until given.
  uint8_t clientNumber = 255;
  uint8_t spectator = 0;
  // How a client is known to the ban list: its host address as text.
  String banKey;

  // The netcode settings, from Cfg at creation; a client sends its own to
  // the server, which puts them here. Without a setting an action frame
  // carries every action the server has not answered (up to 50), so a
  // frame lost or overtaken on the way costs the server none of them.
  static constexpr int32_t kMostPlayerActions = 50;
  int32_t frameRate = 25;
  int32_t localPlayerSyncInterval = 0;
  int32_t maxPlayerActions = kMostPlayerActions;
  int32_t minUpstreamFrameSize = 0;
  uint32_t nextFrameTime = 0;
  StringHashSystem2 strings;

  // The round-trip estimate (ms) and the latency of the last frame (ms), as
  // the frames measure them.
  int32_t ping = 0;
  uint32_t lastFrameLatency = 0;
  // What the sections of the last frame each way carried, as the frames
  // count them (the statistics text shows them).
  struct DownstreamFrameFigures {
    uint32_t entitiesCreated = 0, entitiesUpdated = 0, entitiesDeleted = 0;
    uint32_t scriptReliables = 0, scriptUnreliables = 0;
  };
  struct UpstreamFrameFigures {
    uint32_t playerDeltas = 0, scriptReliables = 0, scriptUnreliables = 0;
  };
  DownstreamFrameFigures lastDownstream;
  UpstreamFrameFigures lastUpstream;

  // System clock, milliseconds.
  uint32_t lastSendTime = 0;
  uint32_t lastReceiveTime = 0;
  // When the last packet within the window came.
  uint32_t lastAcceptedTime = 0;
  uint32_t timeout = kTimeoutMs;
  bool disconnected = false;
  // Script messages this peer holds for its frames (the frames send them
  // and let go of them); at most kMostHeldScriptMessages, the oldest let go
  // first beyond that.
  struct HeldScriptMessage {
    DispatchedScriptMessage* message = nullptr;
    bool reliable = false;
    int32_t number = -1;  // the reliable ones' running number
  };
  static constexpr int kMostHeldScriptMessages = 1024;
  void HoldScriptMessage(DispatchedScriptMessage* message, bool reliable);
  void ReleaseScriptMessages();
  DynamicArray<HeldScriptMessage> scriptMessages;
  int32_t nextScriptMessageNumber = 0;

  // Whether this side told the remote of a dropped message, and whether the
  // remote told this side (each said once).
  bool toldDropped = false;
  bool heardDropped = false;

  // The game frames' state of this connection; null until they start.
  std::unique_ptr<PeerFrameState> frameState;

 private:
  void Account(uint32_t StatsSlot::*field, uint32_t amount) {
    statsRing[statsSlot].*field += amount;
    statsTotals.*field += amount;
  }
  // Writes the header and, when due, the block; returns whether a queued
  // message went in, and the bytes the block counted from kBlockBase.
  bool BeginPacket(int& counted);
  // Whether the packet whose header starts at that byte carries a reliable
  // block (such a packet is stamped, whoever sends it).
  static bool CarriesBlock(const UdpMessage& m, int header);

  DynamicArray<UdpMessage*> reliableQueue;
  uint32_t outgoingSequence = 1;
  uint32_t lastReceivedSequence = 0;
  // The late packets in a row (kLateRunToResync), the newest one's number,
  // and how far the last packet taken was ahead of the one before.
  uint32_t lateRun = 0;
  uint32_t lastLateSequence = 0;
  uint32_t lastTakenGap = 0;
  uint32_t highestAck = 0;
  uint32_t lastBlockSequence = 0;
  uint32_t lowestAckRequired = 0;
  bool toggleS = true;
  bool toggleR = false;
  bool remoteToggle = false;

  int32_t pingArrival[kPingWindow] = {};
  int32_t pingSorted[kPingWindow] = {};
  int pingCount = 0;
  int pingNext = 0;

  DynamicArray<StatsSlot> statsRing;
  int statsSlot = 0;
  StatsSlot statsSums;
  StatsSlot statsTotals;

  // The packet being built; reused for every send.
  UdpMessage packet;
};
