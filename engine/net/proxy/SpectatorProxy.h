#pragma once
// SpectatorProxy: watching games from a distance. A source node streams
// timed world snapshots over TCP to a relay; the relay finds a source
// through a proxy registry (UDP) or is given one, buffers the snapshots and
// passes them on to its spectators a buffer's length behind; any node can
// record the stream into a feed file, and a node can play a feed back.
// The owner makes one, drives it with Tick once per frame on the engine
// thread and deletes it; the node's links are its own (SpectatorLinks.h).
//
// Modes: 0 source waiting for a relay, 1 source streaming, 2 relay looking
// for a source, 3 relay, 4 feed playback. A source keeps one relay at a
// time (role 1 on its side; the relay's upstream link says role 2) and
// sends each snapshot once it is `delay` ms old; a relay, and a node
// playing a feed, keeps up to mostSpectators spectators (role 3 on its
// side).
//
// A connection counts only once it is through its handshake: until then
// it waits in a pool of its own, of kMostHandshaking links that each have
// kHandshakeDeadlineMs to authenticate: a newcomer to a full pool pushes
// out the one waiting longest, and one from a host that has
// kMostHandshakingPerHost waiting pushes out that host's own oldest, so a
// host that floods the port with connections spends its own places. Idle sockets hold neither a
// spectator's slot nor a source's one link: a source goes on listening
// until a peer has named its secret and said it is a relay.
//
// A node playing a feed serves its spectators as a relay does (when it has
// a secret to ask of them), the feed's snapshots standing for a source's.
//
// A relay that loses its source plays out what it holds: its spectators
// get every snapshot it had, a buffer's length behind as before, and the
// next source's stream follows on (its first snapshot whole). A feed that
// ends is played out the same way.
//
// Texts from spectators are passed on (to the other spectators, the
// source and the recorder) within a budget per host (the peer's address,
// SourceBudget.h), kTextBurst texts and one more every kTextRefillMs; what
// is over is dropped, the link kept, so one spectator's flood costs only
// its own host's texts. The budget belongs to the host, not to the link: a
// spectator that reconnects finds it as it left it, so a host passes on
// at most kTextBurst texts at once and two a second, however many links it
// makes (and the feed being recorded grows by no more).
//
// A relay's source is held to a budget too: its texts and its control
// frames (05 ...), each at most kMostTextBytes, reach the spectators (and
// its texts the recorder) kSourceTextBurst at once and then one every
// kSourceTextRefillMs, together, per source host; the rest is dropped and
// the link kept, with one line in the log for each source link that passes
// the budget. A source is whoever a registry lists: with no budget, one
// that sent texts as fast as it could filled the feed by 40 MB a second.
//
// The snapshots held (the history) are trimmed by their times, as far as
// historyMs lies between the oldest and the newest, and also, whatever the
// times say, to at most historySnapshots snapshots and historyBytes bytes
// (HistoryBytes: messages, items and their records), the oldest going
// first, served to the spectators or not. A source names its snapshots'
// times: one whose time does not advance (a full snapshot's difference is
// 0) or leaps ahead was never trimmed, and the relay's memory grew with
// everything it sent. The first drop for the bound is said in the log, once
// for each source link (once for each feed played or capture), and from
// then on the spectators are served as far behind as the history reaches
// even when that is less than the buffer's length (a world so large that
// the bound holds less would otherwise be served to nobody). A spectator
// that missed snapshots dropped so gets the next one whole, but at most one
// whole snapshot each kWholeSnapshotEveryMs (and nothing it cannot read in
// between): a source whose times leap ahead would otherwise have the relay
// send every spectator a whole snapshot at every tick. A relay
// takes no snapshot whose full encoding would be longer than a message
// (kMostMessageBytes): differences that keep every item and add more would
// otherwise grow one snapshot far past anything it could pass on whole to a
// spectator that joins, and the bound with it.
//
// What a node logs about the links it accepted (a spectator connected,
// dropped and why, a handshake refused, no room) is limited per host and
// overall as a server's notices are (NoticeLimiter.h: 10 lines a minute a
// host, 100 for all), the rest summed up each minute ("RUVE: Left out 40
// more from '192.0.2.7' in the last minute"), so a host that reconnects
// in a loop cannot fill the log.
//
// Looking for a source (mode 2) goes by registry steps: 1 greet the
// registry; 2 wait for its list of candidate sources; 3 probe the
// candidates ten at a time, kProbeRoundMs apart, and take the first that
// answers (an answer counts only from a candidate of the round, from the
// address and port it was probed at: anyone else could name the round
// byte and be taken for the source, and the relay would name its source
// secret to it); 4 connect to the chosen source (its link failing, the next
// responder; with none left, back to probing kRetryMs later, and a
// responder whose link failed counts no more in its round). Once every
// candidate is probed the registry is greeted again, but never sooner than
// kRetryMs after the last greeting. Without these waits a round whose
// every responder refused the connection (or an empty list) went on to the
// next round or greeting at once: the relay looped several times a second,
// or at every tick, for as long as it lasted. ConnectToSource skips the
// registry and keeps trying the one source it is given.
//
// A list names the relay itself (its registry socket, or its listening
// socket while it has one) only by mistake or malice: such entries are left
// out, with a line in the log, or the relay would answer its own probe and
// connect to itself. A list may be as long as a datagram allows (10,917
// sources); the probe round is one byte, so the relay probes the first
// kMostCandidates (256 rounds of ten, each round's byte its own) and says
// in the log how many it left out.
//
// Registry datagrams (first byte; integers little-endian):
//   0  relay -> registry   the node's name, zero-terminated (greeting)
//   3  registry -> relay   uint16 n, n x (IPv4 address, uint16 port)
//   1  anyone -> node      uint8 probe round;  2  answer: the same byte
//   6  relay -> registry   uint16 listening port, uint8 0, source address,
//                          uint16 source port (registered)
//   7  relay -> registry   uint16 listening port (source lost)
//   8  relay -> registry   uint16 listening port (closing)
//
// Safety: a node listens only on loopback or the local network unless
// settings.listenPublic is set, and only with an access secret that every
// peer must name in its handshake. Snapshot messages and feed records are
// outside data (SpectatorSnapshot.h); one that does not decode fails the
// link or ends the feed that brought it. A link that fails is dropped with
// its reason in the log and LastError(); the node serves the others on.
//
// Times: the node's clock is the sum of its ticks in milliseconds (the
// fractions carried), so pacing and timeouts follow Tick.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/limits/NoticeLimiter.h"
#include "net/limits/SourceBudget.h"
#include "net/proxy/SpectatorLinks.h"
#include "net/proxy/SpectatorSnapshot.h"

// The world side of the proxy, installed by its owner: what a source
// captures, and how a node that watches turns its snapshots into
// entities. Without a capture a source sends empty snapshots; without a
// watcher a node only passes its snapshots on.
class SpectatorCapture {
 public:
  virtual ~SpectatorCapture() = default;
  // The world's items now (any order; the proxy sorts them by key).
  virtual void Capture(std::vector<SnapshotItem>& items) = 0;
};

class SpectatorWatcher {
 public:
  virtual ~SpectatorWatcher() = default;
  virtual bool Exists(const SnapshotItem& item) = 0;
  virtual void Create(const SnapshotItem& item) = 0;
  virtual void Remove(const SnapshotItem& item) = 0;
  // Places the item's entity between older and newer (same key) by the
  // fraction, 0 at older and 1 at newer.
  virtual void Move(const SnapshotItem& older, const SnapshotItem& newer, float fraction) = 0;
};

struct SpectatorSettings {
  // Snapshots per second a source captures and playback reads; 0 captures
  // and reads none. At most 1000.
  uint16_t snapshotRate = 10;
  // How far the oldest kept snapshot may lie behind the newest; and, the
  // times aside, how many snapshots and how many bytes (HistoryBytes) are
  // held at most (one snapshot at the least). 60,000 is a minute at the
  // highest rate, 1,000 a second.
  uint32_t historyMs = 60'000;
  uint32_t historySnapshots = 60'000;
  uint64_t historyBytes = uint64_t(256) << 20;
  // How far behind the newest snapshot a relay's spectators are served.
  uint32_t spectatorBufferMs = 10'000;
  // The TCP port a node listens on (0: any free port) and the UDP port the
  // registry is reached on when its host text names none.
  uint16_t listenPort = 3459;
  uint16_t registryPort = 3459;
  // What peers connecting to this node must name; a node without one does
  // not listen.
  std::string secret;
  // What this relay names to its source.
  std::string upstreamSecret;
  bool listenPublic = false;
  // The interface every socket binds to until Configure names another
  // (empty: loopback).
  std::string listenInterface;
  int mostSpectators = 32;
};

class SpectatorProxy {
 public:
  enum Mode : int {
    kSourceWaiting = 0,
    kSourceStreaming = 1,
    kRelayLooking = 2,
    kRelay = 3,
    kPlayback = 4,
  };
  enum Step : int { kIdle = 0, kGreet = 1, kWaitList = 2, kProbe = 3, kConnectSource = 4 };
  enum Role : uint8_t { kRoleSourceSide = 1, kRoleRelay = 2, kRoleRelaySide = 3 };

  static constexpr uint64_t kProbeRoundMs = 10'000;
  static constexpr int kProbesPerRound = 10;
  static constexpr uint64_t kRetryMs = 2'000;
  static constexpr size_t kMostTextBytes = 1024;
  static constexpr int kMostHandshaking = 8;
  static constexpr int kMostHandshakingPerHost = 4;
  static constexpr uint64_t kHandshakeDeadlineMs = 3'000;
  static constexpr uint32_t kTextBurst = 8;
  static constexpr uint32_t kTextRefillMs = 500;
  static constexpr uint32_t kSourceTextBurst = 16;
  static constexpr uint32_t kSourceTextRefillMs = 250;
  static constexpr size_t kMostCandidates = 256 * size_t(kProbesPerRound);
  static constexpr uint64_t kWholeSnapshotEveryMs = 1'000;

  using Endpoint = std::pair<uint32_t, uint16_t>;  // address (network order), port

  SpectatorProxy(bool source, uint32_t delayMs, SpectatorSettings settings = {});
  ~SpectatorProxy();
  SpectatorProxy(const SpectatorProxy&) = delete;
  SpectatorProxy& operator=(const SpectatorProxy&) = delete;

  void Tick(float seconds);

  // Relay: the registry ("host" or "host:port"), the name the greeting
  // carries, the interface every socket binds to. Ignored by a source.
  void Configure(const std::string& registryHost, const std::string& name,
                 const std::string& interfaceText);
  // Relay: streams from this source, without a registry.
  void ConnectToSource(uint32_t address, uint16_t port);
  // Relay: plays the feed file (mode 4) when its first record starts a
  // stream; false (mode 2) otherwise. Ignored by a source.
  bool StartPlayback(const std::string& fileName);
  bool StartRecording(const std::string& fileName);
  void StopRecording();
  void SendText(const std::string& text);
  void SetCapture(bool on);
  void SetPaused(bool on) { paused = on; }
  // Not owned; each must outlive the node or be unset first.
  void SetCaptureSource(SpectatorCapture* c) { captureSource = c; }
  void SetWatcher(SpectatorWatcher* w) { watcher = w; }

  int GetMode() const { return mode; }
  int GetStep() const { return step; }
  const std::string& LastError() const { return lastError; }
  uint64_t Now() const { return clock; }
  uint32_t CurrentTime() const { return currentTime; }
  bool IsListening() const { return listenSocket >= 0; }
  uint32_t ListeningAddress() const { return listenAddress; }
  uint16_t ListeningPort() const { return listenBoundPort; }
  const std::deque<SpectatorSnapshot>& Snapshots() const { return snapshots; }
  // What the history holds: the sum of its snapshots' HeldBytes.
  uint64_t HistoryBytes() const { return heldBytes; }
  const std::vector<Endpoint>& Candidates() const { return candidates; }
  const std::vector<Endpoint>& Responders() const { return responders; }
  Endpoint Source() const { return {sourceAddress, sourcePort}; }
  int SpectatorCount() const { return int(spectators.size()); }
  // Links accepted and not yet through their handshake.
  int HandshakingCount() const { return int(handshaking.size()); }
  const SpectatorTransport* Upstream() const { return upstream.get(); }
  const ProxyRegistrySocket* Registry() const { return registry.get(); }
  uint32_t SendTime() const { return sendTime; }
  uint32_t PlaybackTime() const { return playbackTime; }

 private:
  void SetError(const std::string& text);
  // A line about a peer at the host (a link accepted, the source), within
  // the host's share of the log (the text may end with a line break).
  void LinkLine(uint32_t host, const std::string& text);
  bool Listen();
  void CloseListening();
  void Accept();
  // Moves the pool's links on: authenticated ones are admitted, failed and
  // late ones dropped.
  void PumpHandshakes();
  void Admit(std::unique_ptr<SpectatorTransport> link);
  void TickSourceWaiting();
  void TickSourceStreaming();
  void TickLooking();
  void TickRelay();
  void TickPlayback();
  void Capture();
  bool SnapshotDue() const;
  void StreamToRelay();
  // Reads the registry socket: probes answered, answers of the current
  // round collected, a candidate list taken in step 2. False when the
  // socket failed (and was dropped).
  bool ReadRegistry();
  void SendGreeting();
  void ProbeRound();
  // Whether the address and port are a candidate the current round probed:
  // only those answer for a source.
  bool ProbedThisRound(const Endpoint& from) const;
  // The relay's own registry socket or listening socket (machine: this
  // machine's addresses, at which a socket bound to every address is
  // reached too).
  bool IsOwnEndpoint(const Endpoint& at, const std::vector<uint32_t>& machine) const;
  // Takes a candidate list (from its byte 1 on: count and entries).
  void TakeCandidates(const char* list, int size);
  void SendRegistry(const std::string& datagram, bool expectAnswer);
  void ConnectUpstream();
  void PumpSpectators();
  void SendToSpectators();
  void RunPlaybackClock();
  void Trim();
  void Append(SpectatorSnapshot snapshot);
  void DropOldest();
  void ClearHistory();
  // A new stream (a source link, a feed) gets its own lines in the log.
  void NewStream();
  void DropRelayActivity(bool keepRecorder);
  // A relay leaves what it does for mode 2; false for a source.
  bool StartLooking();
  void BroadcastToSpectators(uint8_t kind, const std::string& bytes, const SpectatorTransport* except);

  int mode;
  int step = kIdle;
  SpectatorSettings settings;
  uint32_t delay;
  SpectatorCapture* captureSource = nullptr;
  SpectatorWatcher* watcher = nullptr;

  std::string registryHost;
  uint32_t registryAddress = 0;
  uint16_t registryPort = 0;
  std::string name;
  std::string interfaceText;

  int listenSocket = -1;
  uint32_t listenAddress = 0;
  uint16_t listenBoundPort = 0;
  uint64_t listenRetryAt = 0;

  uint32_t sourceAddress = 0;
  uint16_t sourcePort = 0;
  bool directSource = false;
  uint64_t connectRetryAt = 0;
  std::vector<Endpoint> candidates;
  std::vector<Endpoint> responders;
  // Responders of the current round whose link failed.
  std::vector<Endpoint> failedResponders;
  uint64_t greetAgainAt = 0;
  uint16_t probeRound = 0;
  uint64_t lastProbe = 0;
  bool probeNow = false;  // the next round is due at once

  double elapsedMs = 0;  // the clock with its fraction
  uint64_t clock = 0;
  uint32_t tickMs = 0;
  uint32_t accumulatorMs = 0;  // since the last snapshot taken or read
  uint32_t currentTime = 0;

  std::unique_ptr<SpectatorFeedFile> feed;
  std::unique_ptr<SpectatorFeedFile> recorder;
  std::unique_ptr<SpectatorTransport> upstream;
  struct Handshaking {
    std::unique_ptr<SpectatorTransport> link;
    uint64_t since = 0;
  };
  struct Spectator {
    std::unique_ptr<SpectatorTransport> link;
    bool wholeSent = false;  // and when, last
    uint64_t wholeAt = 0;
  };
  std::vector<Handshaking> handshaking;  // oldest first
  std::vector<Spectator> spectators;
  std::unique_ptr<ProxyRegistrySocket> registry;
  // Spectators' texts, per host; a source's texts and control frames.
  SourceBudget texts{kTextBurst, kTextRefillMs};
  SourceBudget sourceTexts{kSourceTextBurst, kSourceTextRefillMs};
  bool sourceBudgetSaid = false;
  // The history of this stream was held to its bound (and said so).
  bool historyBounded = false;
  // Lines about accepted links, per host.
  NoticeLimiter linkLines;

  std::deque<SpectatorSnapshot> snapshots;
  uint64_t heldBytes = 0;
  uint32_t nextIndex = 0;
  // Source: the index after the last snapshot streamed to the relay.
  uint32_t nextToStream = 0;
  // Relay: the spectators' clock and the index of the next snapshot to
  // serve them.
  bool caughtUp = true;
  bool sendStarted = false;
  uint32_t sendTime = 0;
  uint32_t nextToServe = 0;
  bool playbackStarted = false;
  uint32_t playbackTime = 0;
  bool paused = true;
  bool capture = false;
  bool full = true;

  std::string lastError;
};
