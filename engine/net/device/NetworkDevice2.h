#pragma once
// NetworkDevice2: the engine's one network object. It owns a single
// non-blocking UDP socket on which everything travels (the connectionless
// handshake commands, the packets of the connected peers, the datagrams of
// the online services) and the table of peers. The engine object makes it
// in the multiplayer states (3, 4, 5) and polls it twice per frame:
// PreTick before the game update (receive, dispatch, timers, keep-alive)
// and PostTick after it (frames, keep-alive). It has no thread and no
// callback from the system; nothing waits.
//
// States:
//   0 closed (no socket)       4 client, connected (one peer: the server)
//   1 idle (socket open)       5 server
//   2 client, GetChallenge sent, waiting for the challenge
//   3 client, Connect sent, waiting for ClientConnect
//   6 client, NAT negotiation (never entered: there is no master server)
//
// Datagrams (at most MAX_UDP_PACKET_SIZE bytes; longer ones are dropped,
// never read cut) are told apart by their first bytes:
//   ';' or FE FD            query and reporting of the online services:
//                           dropped unless reporting runs (it never does)
//   FD FC 1E 66 6A B2       NAT negotiation: to the services
//   FF FF FF FF             a connectionless command (NetworkHandshake.cpp)
//   anything else           a packet of the peer at the sender's address
//                           (dropped when there is none)
//
// Connectionless command: FF FF FF FF, one command byte, then its body
// (integers little-endian, texts zero-terminated):
//
//   cmd  name           from    body
//   0    Error          server  byte code; code 1: text server version,
//                               text client version
//   1    Disconnect     either  -
//   2    GetChallenge   client  -
//   3    Challenge      server  text challenge (10 characters); byte 1 when
//                               the server reports to master servers
//   4    Connect        client  text version; text net version; text
//                               challenge; byte spectator; text password
//                               (enciphered, PasswordCipher.h); byte scripts
//                               secure; uint32 scripts checksum
//   5    ClientConnect  server  byte client number
//
// A device on every address answers each datagram from the address it came
// to, and a peer's packets go from the address its first datagram came to:
// a client accepts answers only from the address it dialled, which may be
// a secondary address or the host name's 127.0.1.1.
//
// A client (from its first GetChallenge on) asks the socket to report a
// refused port: when its server's port refuses a datagram, the connection
// ends at once ("Connection refused by server ( port unreachable )")
// instead of after the challenge retries or the peer's timeout. Reports of
// other addresses are skipped; a server does not ask for them.
//
// A client takes Challenge, ClientConnect, Error and Disconnect only in
// states 2 to 4 and only from its server's address and port, and a
// Disconnect only from a peer; a server admits a client only after its
// Connect answered the challenge it was given, and only then replaces a
// peer at the same address. A challenge admits once: an address that
// holds a peer, or whose challenge admitted one, is given a fresh
// challenge when it asks again, so a Connect replayed from it later is
// refused (Error 4) and the player stays; a client that plays takes no
// error that answers a Connect (it sent none).
//
// Floods: a server does work for a host's connectionless commands only
// within the host's budget (kCommandBurst at once, then one every
// kCommandRefillMs; SourceBudget.h); a command over it is dropped unread
// and counted. Notices of refusals are limited per host and overall and
// the rest summed up once a minute (NoticeLimiter.h): "Net Info: Rejected
// N more from 'a.b.c.d' in the last minute". What a flood sends between two
// passes must fit in the socket's receive buffer, or the kernel drops a
// player's datagrams with the flood's: a server asks for a large buffer
// (kServerReceiveBufferBytes) and each pass reads the socket empty (up to
// kMostDatagramsPerPass).
//
// Errors and notices the player should see go to the menu's error callback
// (NetworkLinks.h) as a code (0 notice, 1 error, 2 password wanted) and a
// text ending with a line break. Nothing here throws.
//
// Clocks: the engine clock in seconds for the handshake's timers, in
// milliseconds for frames and bandwidth, and the system tick count in
// milliseconds for peers and statistics, all read from one SystemClock: the
// engine driver's (or the monotonic clock while no engine exists), or the
// one given to the constructor (tests: a fake clock, never sleeps).
//
// Not copyable: a copy would close the same socket and destroy the same
// peers twice. Main thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/system/engine/EngineLink.h"
#include "net/UdpMessage.h"
#include "net/device/IpAddress.h"
#include "net/device/NetworkLinks.h"
#include "net/device/ServerInfo.h"
#include "net/handshake/PendingConnections.h"
#include "net/limits/NoticeLimiter.h"
#include "net/limits/SourceBudget.h"
#include "net/numbers/EntityNumberMap.h"
#include "net/numbers/NumberPool.h"
#include "net/peer/NetworkPeer2.h"

namespace net {
struct Received;
}

class Entity;
class EntitySynchronizer;
namespace gamespy {
struct ServerEntry;
}
class SystemClock;
struct ConnectRequest;

// A script message offered to the peers: it lives while a peer holds it.
struct DispatchedScriptMessage {
  UdpMessage* message = nullptr;  // owned
  int holders = 0;
};

// A script message waiting for the next distribution.
struct ScriptMessageRecord {
  UdpMessage* message = nullptr;  // owned
  bool reliable = true;
  bool targetOnly = false;
  uint8_t client = 255;
};

class NetworkDevice2 {
 public:
  enum DeviceState : int32_t {
    kDeviceClosed = 0,
    kDeviceIdle = 1,
    kDeviceChallenging = 2,
    kDeviceConnecting = 3,
    kDeviceConnected = 4,
    kDeviceServer = 5,
    kDeviceNatNegotiating = 6,
  };

  enum Command : uint8_t {
    kCommandError = 0,
    kCommandDisconnect = 1,
    kCommandGetChallenge = 2,
    kCommandChallenge = 3,
    kCommandConnect = 4,
    kCommandClientConnect = 5,
  };

  enum ErrorCode : uint8_t {
    kErrorNotVexador = 0,
    kErrorVersion = 1,
    kErrorScripts = 2,
    kErrorPasswordWanted = 3,
    kErrorChallengeFailed = 4,
    kErrorChallengeTimeout = 5,
    kErrorServerFull = 6,
    kErrorNoChallenge = 8,
    kErrorNoConnect = 9,
    kErrorBanned = 10,
    kErrorPasswordTooLong = 11,
    kErrorFrameSize = 12,
    // The client named no world frame the server sent for seconds (damaged
    // or lost frames): it cannot be brought back.
    kErrorFramesLost = 13,
    kErrorPureScripts = 14,
  };

  static constexpr uint16_t kDefaultPort = 3455;
  static constexpr int kChallengeLength = 10;
  static constexpr int kLongestPassword = 253;
  static constexpr double kChallengeRetrySeconds = 5.0;
  static constexpr double kChallengeRepeatSeconds = 3.0;
  static constexpr int kLongestAddressText = 255;
  // Datagrams one PreTick reads at most: it reads the socket empty unless a
  // flood comes faster than it reads, and then it cannot hold the frame.
  // As many as the server's receive buffer holds of small datagrams.
  static constexpr int kMostDatagramsPerPass = 16384;
  // The receive buffer a server asks for (the kernel doubles it where
  // net.core.rmem_max allows): what comes in between two passes, a flood's
  // datagrams among them, must fit, or a player's are dropped with the
  // flood's. The default (208 KB) held some 320 small datagrams: 14,000 a
  // second at 45 passes.
  static constexpr int kServerReceiveBufferBytes = 4 << 20;
  static constexpr uint32_t kPacketLossMs = 1000;
  static constexpr uint32_t kCommandBurst = 32;
  static constexpr uint32_t kCommandRefillMs = 100;

  // The public description, first as it always was.
  ServerInfo serverInfo;

  // On the engine's clock, or on the given one (not owned).
  explicit NetworkDevice2(SystemClock* clock = nullptr);
  // NetworkClose's part that exists: entity numbers and the socket.
  ~NetworkDevice2();
  NetworkDevice2(const NetworkDevice2&) = delete;
  NetworkDevice2& operator=(const NetworkDevice2&) = delete;

  // Links of this device's own (null members: the defaults).
  void SetLinks(const NetworkLinks& links);
  const NetworkLinks& Links() const { return links; }

  // --- Socket layer (NetworkDevice2.cpp) ---
  // Opens the socket on the port (0: any free port) on every address, or,
  // with bindToInterface and a non-empty interface text, on that address.
  // State 1 on success; on failure the text goes to the error callback with
  // code 1 and the state is 0.
  bool LowLayer_Open(uint16_t port, bool bindToInterface, const String& interfaceText);
  void LowLayer_Close();
  // Drops every peer (each says goodbye) and returns to state 1; nothing in
  // states 0 and 1.
  void LowLayer_Disconnect();
  // Server: the connectionless Error with the code, three times, to a
  // peer, then its Disconnect.
  void DisconnectWithError(NetworkPeer2& peer, uint8_t code);
  // One waiting datagram into the message (its size, position 0) and its
  // sender; false when none waits or there is no socket.
  bool LowLayer_Read(IpAddress& from, UdpMessage* message);
  // The message's bytes (its size) as one datagram. A full send buffer
  // counts as sent. False without a socket or on an error (reported, 0).
  // From the address the datagram being answered came to, or the one of
  // the peer at `to` (ReplySource).
  bool LowLayer_Write(const IpAddress& to, UdpMessage* message);
  // FF FF FF FF and the message's bytes, as one datagram.
  bool LowLayer_SendMaintenanceMessage(const IpAddress& to, UdpMessage* message);
  // As the two above, from the machine's address `source` (0: the kernel
  // chooses).
  bool SendFrom(const IpAddress& to, uint32_t source, UdpMessage* message);
  bool SendMaintenanceFrom(const IpAddress& to, uint32_t source, UdpMessage* message);
  // The machine's address a datagram to `to` goes from: 0 (the kernel
  // chooses) on a socket bound to one address; else the address the
  // datagram being dispatched came to when it came from `to`, else the
  // address of the peer at `to`, else 0.
  uint32_t ReplySource(const IpAddress& to) const;
  // A report that a datagram to `refused` met a closed port (address 0:
  // unknown). True when it ends this client's connection (the flag is set
  // for PreTick), false when it is skipped.
  bool HandlePortUnreachable(const IpAddress& refused);
  // Switches the socket's reports of refused ports on (a client) or off.
  void ReportPortErrors(bool on);
  bool ReportsPortErrors() const { return portErrors; }
  NetworkPeer2* LowLayer_FindPeerByAddress(const IpAddress& address) const;
  // State 5 (dropping peers first in states 2 to 4) and the query
  // responder; false without a socket.
  bool LowLayer_StartServer();

  void PreTick(float unused = 0);
  void PostTick();
  // Server: every playing peer's world frame when one is due (PostTick's
  // sending step). The frames of one call describe the same moment, so the
  // synchronisers read each entity's state once for all of them.
  void WriteServerFrames(uint32_t now);
  // The number of the WriteServerFrames call under way; 0 outside one.
  uint32_t FramePass() const { return framePass; }
  // Reads and dispatches every waiting datagram (PreTick's receive step);
  // returns how many it read.
  int ReceiveDatagrams();
  // Dispatches one datagram by its first bytes, as the receive step does;
  // `local` is the machine's address it came to (0: unknown).
  void HandleDatagram(const IpAddress& from, UdpMessage* message, uint32_t local = 0);
  // The system clock (ms) when the datagrams being dispatched were read.
  uint32_t ReceiveTime() const { return receiveTime; }

  bool IsServer() const { return state == kDeviceServer; }
  bool IsClient() const { return state == kDeviceConnected; }
  NetworkPeer2* ClientPeer() const { return peers.Size() > 0 ? peers[0] : nullptr; }
  int32_t GetState() const { return state; }
  int PeerCount() const { return peers.Size(); }
  NetworkPeer2* Peer(int i) const { return peers[i]; }

  // An address text: "a.b.c.d" or a host name, with ":port" or without
  // (port 0), optionally in single or double quotes. Texts of 256 bytes or
  // more are refused.
  static bool ResolveAddress(const char* text, IpAddress& address);
  // The name of this thread's last socket error.
  static String WinsockErrorName();

  // To the menu's error callback.
  void ReportError(int code, const char* text);
  void Report(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // --- Handshake (NetworkHandshake.cpp) ---
  void LowLayer_HandleNetworkDevicePackage(UdpMessage* message, const IpAddress& from);
  void HandleCommand_Error(const IpAddress& from, UdpMessage* message);
  void HandleCommand_Disconnect(const IpAddress& from);
  void HandleCommand_GetChallenge(const IpAddress& from);
  void HandleCommand_Challenge(const IpAddress& from, UdpMessage* message);
  void HandleCommand_Connect(const IpAddress& from, UdpMessage* message);
  void HandleCommand_ClientConnect(const IpAddress& from, UdpMessage* message);
  // Starts a client's handshake with the server: state 2, GetChallenge.
  // Nothing in states 2, 3, 5 and 6; state 4 is dropped first.
  void LowLayer_ConnectAsClient(const IpAddress& address);
  // The same for a server of the server list: a server behind the same NAT
  // as this machine (the same public address) at its private address,
  // any other at its public one. (A server only NAT negotiation could
  // reach is tried at its public address: nothing negotiates here.)
  void LowLayer_ConnectAsClient(const gamespy::ServerEntry& entry);
  // The server's channel handler asks when a client opens its channel;
  // false (Error 9 sent): the caller destroys that peer.
  bool ReadyForNetOpen(const IpAddress* address);
  bool CanConnectNewClient(bool spectator);
  // The client's challenge retry (PreTick in state 2).
  void RetryChallenge();
  // The version this build sends and expects: ZJ_VERSION .. "nv4", and
  // ZJ_NETVERSION, from the scripts.
  static String OwnVersion();
  static String OwnNetVersion();
  // The scripts' pack checksum, when the scripts come from the pack and not
  // from loose files.
  static bool ScriptsSecure(uint32_t& checksum);

  // --- Lifecycle (NetworkLifecycle.cpp) ---
  // Starts a server on the port (0: kDefaultPort) and the interface (empty:
  // every address): what ran before is closed, the scripts' ServerFPS
  // (30 to 120, 45 without it) becomes a dedicated server's frame rate.
  // False for a password the cipher cannot carry (nothing closed) or a
  // socket that cannot open. The level is loaded afterwards (LoadNewMap).
  bool NetworkServer(const String& map, const String& password, const String& interfaceText,
                     uint16_t port);
  // Starts a client connecting to the address text ("host", "host:port");
  // the port argument, else the text's, else kDefaultPort. False for a
  // password the cipher cannot carry, a socket that cannot open, or an
  // address that does not resolve (reported).
  bool NetworkClientAndConnect(const char* address, const String& password, uint16_t port,
                               bool spectator);
  // Starts a client connecting to a server of the server list. False for
  // no entry, a password the cipher cannot carry or a socket that cannot
  // open.
  bool NetworkClientAndConnect(const gamespy::ServerEntry* entry, const String& password,
                               bool spectator);
  // A client's start: the password checked, what ran before closed, a
  // socket on any port, the scripts' bandwidth limit, the password and the
  // spectator flag kept.
  bool OpenAsClient(const String& password, bool spectator);
  // Ends the server or client: limiter reset, script messages dropped,
  // entity numbers reset, the socket closed with every peer.
  void NetworkClose();
  // A new level for a running server (every client is told first) or a
  // client (ordered by its server): peers reset, the level loaded through
  // the scripts, then the server plays and the client reports to it. A
  // level that does not load is reported (ReportLevelNotLoaded): a server
  // then does not play it, a client tells its server it did not load.
  // True when the level loaded.
  bool LoadNewMap(const String& map);
  // The level named by map stands on nothing: reported with code 1, naming
  // it (a client: the server's level it lacks).
  void ReportLevelNotLoaded(const String& map);
  // The scripts' Game:LoadLevel(map) with the game paused; true when the
  // world holds a level afterwards.
  bool LoadLevelThroughScripts(const String& map);
  // The level the server runs (what a new client is told to load).
  String levelName = "";
  // The server's frame rate (ServerFPS, 30 to 120).
  int32_t serverFrameRate = 45;

  // --- Clients, variables and script messages (NetworkClients.cpp) ---
  // Client 255 is this side: on a server the server, on a client its
  // connection to the server. Numbers no peer has: false / nothing.
  bool IsSpectator(uint8_t client) const;
  void SetSpectator(uint8_t client, bool on);
  uint8_t GetClientID() const;
  void DisconnectClient(uint8_t client);
  void BanClient(uint8_t client);
  // "GetPlayerEntityByClient"(index): the entity at the id it answers.
  Entity* GetPlayerByIndex(int index);
  Entity* GetLocalPlayer();
  void TransferVariable(uint8_t client, const String& name, const String& value);
  void InterpretVariable(uint8_t client, const String& name, const String& value);
  void SetServerFramerate(int framerate);
  // The device owns the message from here on.
  void SendScriptMessage(UdpMessage* message, bool reliable, bool targetOnly, uint8_t client);
  // Offers every queued script message to the peers by the distribution
  // rules and empties the queue; a message no peer takes is freed.
  void DistributeScriptMessages();
  // Frees the dispatched messages no peer holds any more.
  void ClearDispatchedMessages();
  // Drops every script message, queued, dispatched or held by a peer.
  void ClearScriptMessagesList();
  int QueuedScriptMessages() const { return scriptMessages.Size(); }
  int DispatchedScriptMessages() const { return dispatched.Size(); }
  bool HasPeer(const NetworkPeer2* peer) const;

  // --- Entity and client numbers (NetworkNumbers.cpp) ---
  uint32_t GetEntityNumber(Entity* entity) const;
  Entity* GetEntityFromNumber(uint32_t number) const;
  void SetSynchroState(Entity* entity, unsigned char on);
  // A number for an entity, without a synchroniser (a starting server
  // numbers the entities already flagged).
  uint32_t NumberEntity(Entity* entity);
  // Empties the number map, destroys every synchroniser and resets the
  // entity-number pool.
  void ResetEntityNumbers();
  void RegisterSynchronizer(uint32_t number, EntitySynchronizer* synchronizer);
  void UnregisterSynchronizer(EntitySynchronizer* synchronizer);
  int SynchronizerCount() const { return synchronizers.Size(); }
  EntitySynchronizer* SynchronizerAt(int i) const { return synchronizers[i]; }
  // The synchroniser of the number; null when none. A world frame asks once
  // per record: the table's numbers are answered inline.
  EntitySynchronizer* FindSynchronizer(uint32_t number) const {
    if (number < kDirectNumbers)
      return number < synchronizerAt.size() ? synchronizerAt[number] : nullptr;
    return FindSynchronizerInMap(number);
  }
  // A client's entity takes the number the server gave it, or gives it up.
  void MapEntityNumber(Entity* entity, uint32_t number);
  void UnmapEntity(Entity* entity);
  // -1 when every client number is in use.
  int32_t TakeClientNumber() { return clientNumbers.Take(); }
  void ReleaseClientNumber(uint8_t number) { clientNumbers.Release(number); }

  // --- Statistics and server keys (NetworkStatistics.cpp) ---
  // Milliseconds. 255: 0 on a server, else the server peer's ping average
  // (9999 without one); another number: the ping average of the first peer
  // with that client number, 9999 when there is none.
  double Ping(uint8_t client) const;
  // Packets lost over packets expected: 255 the server peer of a device that
  // is no server (0 otherwise); another number the first peer with it (0
  // when there is none).
  float PacketLoss(uint8_t client) const;
  // A device that is no server and has a peer: that peer's latency of the
  // last frame; else 0.
  uint32_t GetLastFrameLatency() const;
  // Ignored for the current count, 0 or less, or 1024 or more; otherwise
  // Cfg.NetcodeStatsNumberToAverageFrom takes it and every peer's ring
  // holds that many periods.
  void SetStatsNumberToAverage(int count);
  void SetStatsUpdateDelay(uint32_t ms) { statsPeriod = ms; }
  // The statistics text the view shows when the scripts switch it on: the
  // frame rate, the role, the last period's speeds, the peers' averaged
  // traffic, losses and last frames.
  String GetNetstat() const;
  // The bytes sent and received in the last whole period.
  void GetLastUpdateStats(unsigned long& sent, unsigned long& received) const {
    sent = (unsigned long)lastBytesSent;
    received = (unsigned long)lastBytesReceived;
  }
  // This machine's address as dotted text. An open device: its own address
  // ("127.0.0.1" while it does not know it yet) and its bound port. A closed
  // one: the first address of the machine's host name and port 0, or the
  // empty text and port 0 when the name does not resolve.
  String GetMyIP(int* port = nullptr) const;
  // Cfg[key] = value through the Lua API (nothing without a Cfg table).
  static void SetCfgInteger(const char* key, int value);
  // A key of the scripts' own for the query answers, numbered from 103;
  // false for a name with a blank or once number 252 would be reached. A
  // key that is not text also keeps its value read as a decimal integer.
  static constexpr int32_t kFirstServerKey = 103;
  static constexpr int32_t kServerKeyEnd = 252;
  bool AddServerKey(const String& name, bool isText, const String& value);
  // Every key of that name takes the value; names with a blank are ignored.
  void SetServerKey(const String& name, const String& value);

  // --- Bandwidth limiter of a client's frames ---
  // Negative: off. Otherwise bytes per second, the window starting full.
  void SetBandwidthControl(long bytesPerSecond);
  long GetBandwidthControl() const { return bandwidthLimit; }
  bool TestBandwidthControl();
  void UpdateBandwidthControl(unsigned long bytes) { bandwidthBytes += bytes; }

  // --- Server information (ServerInformation.cpp) ---
  // The status text from serverInfo.gameStateIndex: 0 "closedwaiting";
  // 1 "openwaiting", or "closedwaiting" when no player fits any more;
  // 2 "openplaying", or "closedplaying" when full; 3 "exiting"; any other
  // index leaves it as it is. Run by NetworkServer, NetworkClose, every
  // kGameStateRefreshTicks-th PostTick and the scripts' GAMESPY.SetGameMode.
  void UpdateGameState();
  static constexpr uint32_t kGameStateRefreshTicks = 300;

  // --- Clocks ---
  SystemClock* Clock() const { return clock; }
  double EngineSeconds() const;
  uint32_t EngineMs() const;
  uint32_t TickMs() const;

  // State, socket and addresses.
  int32_t state = kDeviceClosed;
  int socket = -1;
  uint32_t ownAddress = 0;  // network order; 0 while unknown
  uint16_t ownPort = 0;
  // A server's receive buffer as the kernel granted it (bytes; 0 until a
  // server starts on the socket).
  int receiveBufferBytes = 0;
  IpAddress serverAddress;
  bool connectionReset = false;
  bool gameSpyReporting = false;
  bool queryResponder = false;
  bool isPublic = false;
  bool ownSpectator = false;

  // Client side of the handshake.
  double challengeTime = 0;
  int32_t challengeRetries = 0;
  // Server side.
  PendingConnections pending;
  bool pure = false;
  uint32_t serverScriptsChecksum = 0;
  // Ban keys (a client's host address as text); only grows.
  DynamicArray<String> banList;

  // Traffic counters of this period and the last one.
  uint64_t bytesSent = 0, bytesReceived = 0, packetsSent = 0, packetsReceived = 0;
  uint64_t lastBytesSent = 0, lastBytesReceived = 0, lastPacketsSent = 0, lastPacketsReceived = 0;
  // The peers' averaged figures summed over the peers, at the last period's
  // end.
  NetworkPeer2::StatsSlot peerTotals;
  // The statistics period (ms) and how many periods the peers average over.
  uint32_t statsPeriod = 1000;
  uint16_t statsAverageCount = 1;
  uint32_t lastStatsTime = 0;
  // The number the next server key takes.
  int32_t nextServerKey = kFirstServerKey;
  // PostTick passes, for the status text's refresh.
  uint32_t postTicks = 0;

 private:
  void Dispatch(const IpAddress& from, uint32_t local, UdpMessage* message);
  // The frame pass under way (FramePass) and the last one's number.
  uint32_t framePass = 0;
  uint32_t lastFramePass = 0;
  void UpdateStatsPeriod();
  void DestroyPeer(int index);
  void DestroyPeerAt(const IpAddress& address);
  void DestroyDisconnectedPeers();
  void UpdatePacketLossIndicator();
  void SendCommand(const IpAddress& to, uint8_t command);
  void SendError(const IpAddress& to, uint8_t code);
  void SendChallengeRequest();
  bool ReadConnect(UdpMessage* message, ConnectRequest& request);
  // Whether one more client of the kind fits, not counting a peer at the
  // address being replaced.
  bool CanConnectNewClient(bool spectator, const IpAddress* replacing);
  void Reject(const IpAddress& from, PendingConnection* record, uint8_t code, const char* notice,
              const char* detail = nullptr);
  // A notice (code 0) of a refusal of `about`, within the notice limits.
  void Notice(const IpAddress& about, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void AbandonSynchronizing();

  SystemClock* clock;
  uint32_t receiveTime = 0;
  // The machine's address the last datagram read came to.
  uint32_t receivedAt = 0;
  // The datagram being dispatched: its sender and the address it came to.
  bool dispatching = false;
  IpAddress dispatchFrom;
  uint32_t dispatchLocal = 0;
  bool portErrors = false;
  // Datagrams a server read ahead in one system call, handed out by
  // LowLayer_Read in order; dropped with the socket.
  struct ReadAhead;
  std::unique_ptr<ReadAhead> readAhead;
  // The next datagram read ahead into buffer (reading the next ones when
  // none is left), as net::Receive gives it.
  int NextReadAhead(char* buffer, int room, net::Received& received);
  NetworkLinks links;
  DynamicArray<NetworkPeer2*> peers;
  UdpMessage receive;

  NumberPool entityNumbers;
  NumberPool clientNumbers;
  EntityNumberMap entityNumberMap;
  DynamicArray<EntitySynchronizer*> synchronizers;
  // The synchronisers by number: those below kDirectNumbers (the numbers
  // the pool hands out first, so nearly all) in a table indexed by number,
  // which a world frame looks up once per record; the rest in the map.
  static constexpr uint32_t kDirectNumbers = 1u << 16;
  std::vector<EntitySynchronizer*> synchronizerAt;
  std::unordered_map<uint32_t, EntitySynchronizer*> synchronizerByNumber;
  EntitySynchronizer* FindSynchronizerInMap(uint32_t number) const;

  long bandwidthLimit = -1;
  uint32_t bandwidthStart = 0;
  uint64_t bandwidthBytes = 0;

  DynamicArray<ScriptMessageRecord> scriptMessages;
  DynamicArray<DispatchedScriptMessage*> dispatched;

  SourceBudget commandBudget{kCommandBurst, kCommandRefillMs};
  NoticeLimiter notices;
};

// The running engine's network device; null outside a multiplayer state.
extern EngineLink<NetworkDevice2> GEngineNetwork;
inline NetworkDevice2* EngineNetwork() { return GEngineNetwork.Get(); }
