/*
 * Runs one node of a snapshot network: a source that captures snapshots and streams them to one
 * relay, a relay that finds a source and serves its spectators, or a player of a recorded feed.
 * Tick picks the work by mode, and most mode changes happen inside it. All modes share one history
 * of snapshots with consecutive indexes, against which the streaming, serving and watching
 * positions are kept. Within a tick new snapshots come in first, then they are sent and watched,
 * and Trim goes last because it must know what is still needed.
 */
#include "net/proxy/SpectatorProxy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "platform/net/LocalAddresses.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"

using spectator::AddressText;
using spectator::Format;

namespace {

constexpr int kListenBacklog = 10;
constexpr uint64_t kListenRetryMs = 5'000;

// Appends the value in the machine's own byte order; GetU16 reads it back the same way.
void PutU16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }

uint16_t GetU16(const char* at) {
  uint16_t v;
  std::memcpy(&v, at, 2);
  return v;
}

// "host" or "host:port".
bool ResolveHost(const std::string& text, uint16_t defaultPort, uint32_t& address, uint16_t& port) {
  std::string host = text;
  port = defaultPort;
  // The last colon splits host from port. At most five digits pass, so stoul cannot overflow, and
  // the range test then refuses 0 and, for example, 65536. A text ending in a colon is refused
  // rather than given the default port.
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const unsigned long value = std::stoul(digits);
    if (value == 0 || value > 65535) return false;
    port = uint16_t(value);
  }
  return !host.empty() && (net::ParseDottedQuad(host.c_str(), address) ||
                           net::LookupIPv4(host.c_str(), address));
}

// Going through c_str() cuts the text at its first zero, so the message holds exactly one, at its
// end: "hi" becomes 3 bytes.
std::string TextMessage(const std::string& text) { return std::string(text.c_str()) + '\0'; }

}  // namespace

SpectatorProxy::SpectatorProxy(bool source, uint32_t delayMs, SpectatorSettings s)
    : mode(source ? kSourceWaiting : kRelayLooking),
      settings(std::move(s)),
      delay(delayMs),
      linkLines([](const std::string& line) { GEngineLog.Write(line); }, 0, "RUVE: Left out") {
  interfaceText = settings.listenInterface;
  // The clock counts whole milliseconds, so 1000 a second, one per millisecond, is the fastest
  // pace it can tell apart. A negative spectator limit becomes 0, which admits none.
  if (settings.snapshotRate > 1000) settings.snapshotRate = 1000;
  if (settings.mostSpectators < 0) settings.mostSpectators = 0;
}

SpectatorProxy::~SpectatorProxy() {
  // A node that is relaying tells the registry that it closes while the registry socket still
  // exists: an 8 and its listening port, three bytes. No answer is awaited, as nobody would be
  // left to read it.
  if (mode == kRelay) {
    std::string closing(1, char(8));
    PutU16(closing, listenBoundPort);
    SendRegistry(closing, false);
  }
  CloseListening();
  // What the log was spared of its links is said before the node goes.
  linkLines.Reset();
}

void SpectatorProxy::SetError(const std::string& text) {
  lastError = text;
  if (!text.empty()) GEngineLog.Write(text.back() == '\n' ? text.substr(0, text.size() - 1) : text);
}

// For lines a remote host can cause: each passes that host's allowance in linkLines and is not
// written when the allowance refuses it. SetError writes without such a limit.
void SpectatorProxy::LinkLine(uint32_t host, const std::string& text) {
  if (!text.empty() && linkLines.Allow(host, uint32_t(clock))) GEngineLog.Write(text);
}

// ---- listening and accepting ----

bool SpectatorProxy::Listen() {
  // Callers may ask at every tick: a node already listening returns at once, and a failed attempt
  // is not repeated for kListenRetryMs. A failure at clock 12,000 is tried again from 17,000 on.
  if (listenSocket >= 0) return true;
  if (clock < listenRetryAt) return false;
  // Set again below once listening works.
  listenRetryAt = clock + kListenRetryMs;
  // Without a secret the handshake would have nothing to ask of a client, so the node does not
  // listen at all.
  if (settings.secret.empty()) {
    SetError("RUVE Init Error: no access secret is set; not listening\n");
    return false;
  }
  uint32_t address = 0;
  if (!spectator::ResolveInterface(interfaceText, address)) {
    SetError("RUVE Init Error: tried to resolve given interface and failed!\n");
    return false;
  }
  if (!settings.listenPublic && !spectator::IsLocalNetworkAddress(address)) {
    SetError(Format("RUVE Init Error: %s is no local network address; not listening there\n",
                    AddressText(address, settings.listenPort).c_str()));
    return false;
  }
  const int s = net::OpenTcp();
  if (s == net::kNoSocket) {
    SetError(Format("RUVE Init Error: Couldn't open listening socket: %s\n",
                    net::SocketErrorName(net::LastSocketError())));
    return false;
  }
  // Names the step that failed, as a format taking the socket error. It stays null for a failed
  // bind, whose text needs the port as well and is built below.
  const char* failure = nullptr;
  if (!net::SetNonBlocking(s)) failure = "RUVE Init Error: Couldn't make socket non-blocking: %s\n";
  // A node given any port keeps the one it got when it listens again.
  else if (!net::BindTcp(s, address, settings.listenPort ? settings.listenPort : listenBoundPort, true))
    failure = nullptr;
  else if (!net::LocalAddress(s, listenAddress, listenBoundPort))
    failure = "RUVE Init Error: getsockname on bound socket failed!! Returned: %s\n";
  else if (!net::ListenTcp(s, kListenBacklog))
    failure = "RUVE Init Error: couldn't place socket in listening state!! Returned: %s\n";
  else {
    listenSocket = s;
    // Cleared so that a node which stops listening later can start again without waiting out the
    // retry time.
    listenRetryAt = 0;
    GEngineLog.Print("RUVE Socket bound & listening: %s", AddressText(listenAddress, listenBoundPort).c_str());
    return true;
  }
  if (failure)
    SetError(Format(failure, net::SocketErrorName(net::LastSocketError())));
  else
    SetError(Format("RUVE Init Error: Failed to bind server socket on port %d: %s\n", settings.listenPort,
                    net::SocketErrorName(net::LastSocketError())));
  // Closed only after the error text is made, since closing can replace the last socket error.
  net::CloseTcp(s);
  return false;
}

void SpectatorProxy::CloseListening() {
  net::CloseTcp(listenSocket);
  listenSocket = -1;
}

void SpectatorProxy::Accept() {
  if (listenSocket < 0) return;
  const bool source = mode == kSourceWaiting || mode == kSourceStreaming;
  for (;;) {
    uint32_t address = 0;
    uint16_t port = 0;
    const int s = net::AcceptTcp(listenSocket, address, port);
    if (s < 0) return;
    // Said nothing of itself yet: no line in the log, no slot. A host with
    // its share of the pool waiting makes room from its own links.
    auto pushedOut = handshaking.begin();
    // Links are appended on arrival, so the first match is this host's oldest. pushedOut therefore
    // points at that one, or at the oldest of the whole pool when the host has none waiting.
    int fromHost = 0;
    for (auto it = handshaking.begin(); it != handshaking.end(); ++it)
      if (it->link->PeerAddress() == address && fromHost++ == 0) pushedOut = it;
    if (fromHost >= kMostHandshakingPerHost || int(handshaking.size()) >= kMostHandshaking) {
      // The pool is full but this host is below its share, so the oldest link of all gives way
      // instead of the host's own. Either way one place is freed, which the new link then takes.
      if (fromHost < kMostHandshakingPerHost) pushedOut = handshaking.begin();
      const SpectatorTransport& out = *pushedOut->link;
      lastError = Format("RUVE %s dropped: still in its handshake when the pool was full\n",
                         AddressText(out.PeerAddress(), out.PeerPort()).c_str());
      // Erasing destroys the link and closes its socket. The reference out ends here too, which is
      // why the text is made first.
      handshaking.erase(pushedOut);
    }
    // The role is what the client learns from the handshake answer: whether a source or a relay
    // took its connection.
    auto link = std::make_unique<SpectatorTransport>(source ? kRoleSourceSide : kRoleRelaySide, s, address,
                                                     port, settings.secret);
    // Its failures are said through LinkLine, within its host's lines.
    link->SetQuiet(true);
    handshaking.push_back({std::move(link), clock});
  }
}

void SpectatorProxy::PumpHandshakes() {
  // Links that got through are collected and admitted after the loop, because Admit can clear
  // handshaking, which would pull the list away from under the loop.
  std::vector<std::unique_ptr<SpectatorTransport>> through;
  for (size_t i = 0; i < handshaking.size();) {
    SpectatorTransport& link = *handshaking[i].link;
    link.Update(clock);
    if (link.IsEstablished()) {
      through.push_back(std::move(handshaking[i].link));
    } else if (link.GetState() == SpectatorTransport::kFailed) {
      lastError = link.LastError();
      LinkLine(link.PeerAddress(), lastError);
    } else if (clock - handshaking[i].since > kHandshakeDeadlineMs) {
      lastError = Format("RUVE %s dropped: no handshake within %u ms\n",
                         AddressText(link.PeerAddress(), link.PeerPort()).c_str(),
                         unsigned(kHandshakeDeadlineMs));
    } else {
      ++i;
      continue;
    }
    // Erased in place, not swapped with the last: Accept takes the front of the list for the
    // oldest. The index stays, as the next link has moved into this position.
    handshaking.erase(handshaking.begin() + std::ptrdiff_t(i));
  }
  for (auto& link : through) Admit(std::move(link));
}

void SpectatorProxy::Admit(std::unique_ptr<SpectatorTransport> link) {
  const std::string peer = AddressText(link->PeerAddress(), link->PeerPort());
  const uint32_t host = link->PeerAddress();
  if (mode != kSourceWaiting && mode != kSourceStreaming) {
    // A refused link is destroyed when this returns, which closes its connection. The same holds
    // for the refusals below.
    if (int(spectators.size()) >= settings.mostSpectators) {
      LinkLine(host, Format("RUVE refused %s: no room", peer.c_str()));
      return;
    }
    LinkLine(host, Format("RUVE spectator %s connected", peer.c_str()));
    spectators.push_back({std::move(link)});
    return;
  }
  // When two relays finish their handshake in one tick, the first one admitted becomes upstream
  // and the second is turned away here.
  if (upstream) {
    LinkLine(host, Format("RUVE refused %s: no room", peer.c_str()));
    return;
  }
  if (link->PeerRole() != kRoleRelay) {
    lastError = Format("RUVE refused %s: it did not say it is a relay\n", peer.c_str());
    LinkLine(host, lastError);
    return;
  }
  // The one link a source keeps: nobody else needs to wait for it. Its
  // failures are the source's own news.
  upstream = std::move(link);
  upstream->SetQuiet(false);
  // A streaming source serves one relay, so it stops listening and drops the others still in their
  // handshake. Once the relay is lost, TickSourceWaiting listens again.
  CloseListening();
  handshaking.clear();
  GEngineLog.Print("RUVE relay %s connected", peer.c_str());
  // One zero byte rather than none, as SendRaw drops an empty message. It goes before the first
  // snapshot.
  upstream->SendBytes(spectator::kStreamStart, std::string(1, '\0'));
  upstream->needsFullSnapshot = true;
  // A new relay starts with the oldest snapshot held, or with the next one captured when there is
  // none.
  nextToStream = snapshots.empty() ? nextIndex : snapshots.front().index;
  mode = kSourceStreaming;
  GEngineLog.Print("RUVE source: streaming to relay %s", peer.c_str());
}

// ---- the tick ----

void SpectatorProxy::Tick(float seconds) {
  // Written as a negated comparison so that NaN fails it too, along with zero and negative values.
  // The cap of an hour keeps tickMs far inside 32 bits.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  if (seconds > 3600) seconds = 3600;
  // Fractions are carried in the double, so none are lost between ticks: two ticks of 12.5 ms give
  // 12 and then 13, where cutting each would give 24 in all.
  elapsedMs += double(seconds) * 1000.0;
  const uint64_t whole = uint64_t(elapsedMs);
  tickMs = uint32_t(whole - clock);
  clock = whole;
  linkLines.Flush(uint32_t(clock));
  // The case is chosen by the mode at the start of the tick. A step may change the mode, and the
  // rest of its case still runs; the new mode's own case starts with the next tick.
  switch (mode) {
    case kSourceWaiting:
      TickSourceWaiting();
      Capture();
      Trim();
      break;
    case kSourceStreaming:
      TickSourceStreaming();
      break;
    case kRelayLooking:
      TickLooking();
      PumpHandshakes();
      // Spectators of a lost source or an ended feed stay connected and are served from the
      // history while the node looks for another source.
      PumpSpectators();
      SendToSpectators();
      Trim();
      break;
    case kRelay:
      TickRelay();
      break;
    case kPlayback:
      TickPlayback();
      break;
  }
}

void SpectatorProxy::TickSourceWaiting() {
  if (Listen()) Accept();
  PumpHandshakes();
}

void SpectatorProxy::TickSourceStreaming() {
  upstream->Update(clock);
  // Without an established relay there is nobody to stream to. The history is kept, so the next
  // relay starts from what is still held.
  if (!upstream->IsEstablished()) {
    lastError = upstream->LastError();
    GEngineLog.Print("RUVE source: relay lost; waiting for another");
    upstream.reset();
    mode = kSourceWaiting;
    return;
  }
  Capture();
  uint8_t kind;
  std::unique_ptr<UdpMessage> message;
  // What the relay sends is taken and thrown away, so that it does not pile up in the link.
  while (upstream->Receive(kind, message)) {
  }
  StreamToRelay();
  Trim();
}

void SpectatorProxy::StreamToRelay() {
  for (const SpectatorSnapshot& s : snapshots) {
    // Indexes, unlike times, are consecutive, so they tell exactly which snapshots have gone out.
    if (s.index < nextToStream) continue;
    // A snapshot leaves only when it is older than the delay. With a delay of 30,000 ms, one taken
    // at 5,000 goes once currentTime passes 35,000. The sum is made in 64 bits, so a large delay
    // cannot wrap it, and later snapshots are not due either, hence the break.
    if (uint64_t(s.time) + delay >= currentTime) break;
    // The first on a link, or one whose predecessor the relay never got
    // (trimmed before it was due), goes whole.
    if (upstream->needsFullSnapshot || s.index != nextToStream) {
      upstream->SendBytes(spectator::kSnapshot, EncodeFull(s));
      upstream->needsFullSnapshot = false;
    } else {
      upstream->SendBytes(spectator::kSnapshot, s.message);
    }
    nextToStream = s.index + 1;
    // Queueing can fail the link when the relay reads too slowly. The next tick then notices the
    // failure and goes back to waiting.
    if (upstream->GetState() == SpectatorTransport::kFailed) return;
  }
}

void SpectatorProxy::Capture() {
  if (!capture || settings.snapshotRate == 0) return;
  accumulatorMs += tickMs;
  const uint32_t tailTime = snapshots.empty() ? 0 : snapshots.back().time;
  // Between captures only currentTime moves on, so that StreamToRelay can release delayed
  // snapshots at ticks that capture none.
  if (!SnapshotDue()) {
    currentTime = tailTime + accumulatorMs;
    return;
  }
  SpectatorSnapshot s;
  // The first snapshot in an empty history is time 0. Each later one is stamped with the time
  // really passed: at 20 a second and 16 ms ticks it is due at 64 ms, not 50, and gets tail + 64.
  s.time = snapshots.empty() ? 0 : tailTime + accumulatorMs;
  if (captureSource) captureSource->Capture(s.items);
  s.Normalise();
  // Encoded against the last snapshot held, so this must come before Append makes the new one the
  // last. The first of a history, and the first after capture was switched, goes whole.
  s.message = full || snapshots.empty() ? EncodeFull(s) : EncodeOn(s, &snapshots.back());
  full = false;
  // The recorder gets the same bytes that are kept for streaming, so the feed stays a chain in
  // which each difference follows its base.
  if (recorder) recorder->SendBytes(spectator::kSnapshot, s.message);
  currentTime = s.time;
  accumulatorMs = 0;
  Append(std::move(s));
}

// At 30 a second, 33 ms give 990 and are not enough, while 34 ms give 1020 and are. The product is
// made in 64 bits so a long pause cannot overflow it.
bool SpectatorProxy::SnapshotDue() const {
  // Whole milliseconds against the rate, so no rounding stretches the pace.
  return uint64_t(accumulatorMs) * settings.snapshotRate >= 1000;
}

void SpectatorProxy::Append(SpectatorSnapshot snapshot) {
  // Numbers are given out only here and go on after the history is cleared, so an index never
  // names two snapshots.
  snapshot.index = nextIndex++;
  // Counted before the move empties the snapshot. DropOldest takes off the same figure, so a
  // snapshot must not change its size while it is held.
  heldBytes += snapshot.HeldBytes();
  snapshots.push_back(std::move(snapshot));
}

void SpectatorProxy::DropOldest() {
  heldBytes -= snapshots.front().HeldBytes();
  snapshots.pop_front();
}

void SpectatorProxy::ClearHistory() {
  // nextIndex is left alone, and the byte count has to go back to 0 together with the list, or
  // Trim would drop snapshots for bytes no longer held.
  snapshots.clear();
  heldBytes = 0;
  historyBounded = false;
}

void SpectatorProxy::NewStream() {
  // Both flags keep a warning to one per stream; clearing them lets the next source cause its own.
  sourceBudgetSaid = false;
  historyBounded = false;
}

// ---- relay: looking for a source ----

void SpectatorProxy::SendRegistry(const std::string& datagram, bool expectAnswer) {
  // With no working registry socket or no resolved address the datagram is skipped silently, so
  // callers, such as the destructor, need not check.
  if (!registry || registry->Failed() || !registryAddress) return;
  UdpMessage m(const_cast<char*>(datagram.data()), int(datagram.size()));
  registry->Write(m, registryAddress, registryPort, clock, expectAnswer);
}

void SpectatorProxy::SendGreeting() {
  // A zero byte, then the node's name with its terminating zero. An answer is expected, so the
  // socket repeats the greeting by itself during silence.
  std::string greeting(1, char(0));
  greeting += TextMessage(name);
  SendRegistry(greeting, true);
  greetAgainAt = clock + kRetryMs;
}

bool SpectatorProxy::ReadRegistry() {
  // Probing and waiting for the list cannot go on without the socket, so they get false. A node
  // connecting to a named source may have no registry and gets true.
  if (!registry) return step != kProbe && step != kWaitList;
  for (;;) {
    std::unique_ptr<UdpMessage> m;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!registry->Read(m, address, port, clock)) {
      lastError = registry->LastError();
      registry.reset();
      return false;
    }
    // Reading goes on until no datagram waits, so answers that arrive together are handled in one
    // tick.
    if (!m) return true;
    const char* b = m->GetBuffer();
    const int n = m->GetSize();
    // Any node's probe is answered by returning its round byte, which lets the sender tell which
    // round the answer belongs to.
    if (n == 2 && b[0] == 1) {
      const char answer[2] = {2, b[1]};
      UdpMessage reply(const_cast<char*>(answer), 2);
      registry->Write(reply, address, port, clock, false);
    } else if (n == 2 && b[0] == 2 && uint16_t(uint8_t(b[1]) + 1) == probeRound &&
               (step == kProbe || step == kConnectSource) && ProbedThisRound({address, port})) {
      // ProbeRound raises probeRound after sending, so the current round's byte is one below it:
      // the first round sends 0 and leaves 1, and an answer carrying 0 matches. A late answer to
      // an earlier round fails that test, as does one from an address not probed in this round.
      const Endpoint from{address, port};
      // One whose link failed has had its turn in this round.
      if (std::find(responders.begin(), responders.end(), from) == responders.end() &&
          std::find(failedResponders.begin(), failedResponders.end(), from) ==
              failedResponders.end())
        responders.push_back(from);
    } else if (n >= 3 && b[0] == 3 && step == kWaitList && address == registryAddress &&
               port == registryPort) {
      // Only the registry's own address and port may supply the list, and only while one is
      // awaited. The kind byte is stepped over, and n >= 3 makes sure the two-byte count is there.
      TakeCandidates(b + 1, n - 1);
    }
  }
}

void SpectatorProxy::TakeCandidates(const char* list, int size) {
  // The count must match the datagram's length exactly.
  const uint16_t count = GetU16(list);
  // After the count come 6 bytes an entry, 4 of address and 2 of port. Two entries make 14 bytes
  // here, 15 with the kind byte that the error text counts. A refused list leaves the candidates
  // and the step as they were.
  if (size != 2 + 6 * int(count)) {
    lastError = Format("RUVE registry list refused: %d entries in %d bytes\n", count, size + 1);
    LinkLine(registryAddress, lastError);
    return;
  }
  candidates.clear();
  std::vector<uint32_t> machine;
  net::LocalIPv4Addresses(machine);
  int own = 0;
  for (int i = 0; i < count; ++i) {
    Endpoint at;
    // Entry 0 has its address at offset 2 and its port at 6; entry 1 follows at 8 and 12.
    std::memcpy(&at.first, list + 2 + 6 * i, 4);
    at.second = GetU16(list + 6 + 6 * i);
    if (IsOwnEndpoint(at, machine)) {
      if (own++ == 0)
        GEngineLog.Print("RUVE relay: the registry lists this relay itself (%s); left out",
                         AddressText(at.first, at.second).c_str());
    } else if (candidates.size() < kMostCandidates) {
      candidates.push_back(at);
    }
  }
  responders.clear();
  failedResponders.clear();
  probeRound = 0;
  // The first round goes out at the next tick without waiting for the round time. An empty list
  // sends no probes and leads back to the registry when the next greeting is due.
  probeNow = true;
  step = kProbe;
  GEngineLog.Print("RUVE relay: the registry lists %d sources", count);
  // What is neither this node nor kept as a candidate was cut off by the limit.
  const int beyond = count - own - int(candidates.size());
  if (beyond > 0)
    GEngineLog.Print(
        "RUVE relay: only the first %d of them are probed (a probe round is one byte); %d left out",
        int(kMostCandidates), beyond);
}

// Keeps the relay from choosing itself: it would answer its own probe through ReadRegistry like
// any other node. Both its UDP socket and its listening socket are compared.
bool SpectatorProxy::IsOwnEndpoint(const Endpoint& at, const std::vector<uint32_t>& machine) const {
  auto mine = [&](uint32_t address, uint16_t port) {
    if (port == 0 || at.second != port) return false;
    // 0.0.0.0 is this machine to whoever sends to it.
    if (at.first == address || at.first == 0) return true;
    if (address != 0) return false;
    // A socket bound to every address is reached at any of them.
    const uint8_t first = reinterpret_cast<const uint8_t*>(&at.first)[0];
    return first == 127 || std::find(machine.begin(), machine.end(), at.first) != machine.end();
  };
  return (registry && mine(registry->BoundAddress(), registry->BoundPort())) ||
         (listenSocket >= 0 && mine(listenAddress, listenBoundPort));
}

bool SpectatorProxy::ProbedThisRound(const Endpoint& from) const {
  if (probeRound == 0) return false;
  // probeRound counts the rounds already sent, so the current one is probeRound - 1; after the
  // first round the slice starts at candidate 0.
  const size_t first = size_t(probeRound - 1) * kProbesPerRound;
  for (size_t i = first; i < candidates.size() && i < first + kProbesPerRound; ++i)
    if (candidates[i] == from) return true;
  return false;
}

void SpectatorProxy::ProbeRound() {
  // Answers count for one round only, so both lists start empty. The registry socket must exist
  // here, which TickLooking has made sure of through ReadRegistry.
  responders.clear();
  failedResponders.clear();
  const size_t first = size_t(probeRound) * kProbesPerRound;
  for (size_t i = first; i < candidates.size() && i < first + kProbesPerRound; ++i) {
    const char probe[2] = {1, char(probeRound)};
    UdpMessage m(const_cast<char*>(probe), 2);
    // Sent without waiting for an answer: silence just means that the candidate does not respond,
    // and the next round replaces the resend.
    registry->Write(m, candidates[i].first, candidates[i].second, clock, false);
  }
  ++probeRound;
  lastProbe = clock;
}

void SpectatorProxy::ConnectUpstream() {
  // If the link cannot be made or fails to connect at once, it stays here in its failed state, and
  // TickLooking deals with it on the next tick like any other failed connection.
  upstream = std::make_unique<SpectatorTransport>(kRoleRelay, interfaceText, settings.upstreamSecret);
  if (upstream->GetState() == SpectatorTransport::kCreated)
    upstream->Connect(sourceAddress, sourcePort);
  GEngineLog.Print("RUVE relay: connecting to source %s", AddressText(sourceAddress, sourcePort).c_str());
}

void SpectatorProxy::TickLooking() {
  // The usual path is greet, wait for the list, probe in rounds, connect to the first that
  // answers. A named source starts at kConnectSource and uses none of the steps before it.
  switch (step) {
    case kIdle:
      return;
    case kGreet:
      if (!registry) {
        // Port 0 takes any free port. The socket is kept from step to step, since the registry and
        // the candidates answer to it.
        registry = std::make_unique<ProxyRegistrySocket>(interfaceText, 0);
        if (registry->Failed()) {
          lastError = registry->LastError();
          registry.reset();
          // Idle lasts until Configure or ConnectToSource sets a step again; nothing is retried
          // from here.
          step = kIdle;
          return;
        }
      }
      // Limits greetings when probing or a lost source brings the search back here early.
      if (clock < greetAgainAt) return;
      SendGreeting();
      step = kWaitList;
      return;
    case kWaitList:
      if (!ReadRegistry()) step = kIdle;
      return;
    case kProbe:
      if (!ReadRegistry()) {
        // A socket lost while probing is replaced: the greet step makes a new one, as ReadRegistry
        // has let go of the old.
        step = kGreet;
        return;
      }
      if (!responders.empty()) {
        // The first to answer is taken: it answered soonest.
        const Endpoint chosen = responders.front();
        responders.erase(responders.begin());
        sourceAddress = chosen.first;
        sourcePort = chosen.second;
        step = kConnectSource;
        return;
      }
      // Each round gets kProbeRoundMs for answers before the next slice is probed.
      if (!probeNow && clock - lastProbe <= kProbeRoundMs) return;
      if (size_t(probeRound) * kProbesPerRound < candidates.size()) {
        probeNow = false;
        ProbeRound();
        return;
      }
      // Every candidate probed: the registry once more, when its turn is
      // due (a round whose responders all failed comes here at once).
      if (clock < greetAgainAt) return;
      probeNow = false;
      SendGreeting();
      step = kWaitList;
      return;
    case kConnectSource:
      if (upstream && upstream->GetState() != SpectatorTransport::kFailed) {
        upstream->Update(clock);
        if (upstream->IsEstablished()) {
          mode = kRelay;
          NewStream();
          // Called before the registration is built, so that listenBoundPort is already known when
          // it is written into it.
          Listen();
          // The registration is 10 bytes: a 6, the listening port in 2, a zero, the source's
          // address in 4 and its port in 2.
          std::string registered(1, char(6));
          PutU16(registered, listenBoundPort);
          registered += '\0';
          registered.append(reinterpret_cast<const char*>(&sourceAddress), 4);
          PutU16(registered, sourcePort);
          SendRegistry(registered, false);
          GEngineLog.Print("RUVE relay: streaming from source %s",
                           AddressText(sourceAddress, sourcePort).c_str());
          return;
        }
        if (upstream->GetState() != SpectatorTransport::kFailed) {
          // The registry socket is still read while connecting, so this node answers probes and
          // gathers further responders to fall back on.
          ReadRegistry();
          return;
        }
      }
      if (upstream) {
        lastError = upstream->LastError();
        upstream.reset();
        // Remembered so that ReadRegistry does not add it again within this round. A named source
        // is the only choice and is tried again, so it is not marked.
        if (!directSource) failedResponders.push_back({sourceAddress, sourcePort});
        if (!responders.empty()) {
          sourceAddress = responders.front().first;
          sourcePort = responders.front().second;
          responders.erase(responders.begin());
        } else if (directSource) {
          connectRetryAt = clock + kRetryMs;
          return;
        } else {
          // Every responder of the round failed: the next round (or the
          // registry) after kRetryMs, as a named source is tried again, so
          // a list of sources that answer and refuse costs a connection
          // every so often rather than one at every tick.
          step = kProbe;
          probeNow = false;
          lastProbe = clock + kRetryMs - kProbeRoundMs;  // differences only: wraps safely
          return;
        }
      }
      if (clock < connectRetryAt) return;
      ConnectUpstream();
      return;
  }
}

// ---- relay ----

void SpectatorProxy::TickRelay() {
  if (Listen()) Accept();
  PumpHandshakes();
  upstream->Update(clock);
  bool lost = !upstream->IsEstablished();
  uint8_t kind;
  std::unique_ptr<UdpMessage> m;
  while (!lost && upstream->Receive(kind, m)) {
    const std::string bytes(m->GetBuffer(), size_t(m->GetSize()));
    if (kind == spectator::kSnapshot) {
      SpectatorSnapshot s;
      // A difference is decoded on the last snapshot held, which is the one received before it.
      const SpectatorSnapshot* tail = snapshots.empty() ? nullptr : &snapshots.back();
      if (!DecodeSnapshot(bytes.data(), bytes.size(), tail, s)) {
        SetError(Format("RUVE relay: a damaged snapshot from source %s; dropping it\n",
                        AddressText(sourceAddress, sourcePort).c_str()));
        lost = true;
        break;
      }
      // A small difference can build up a snapshot too large to send whole. A new spectator needs
      // it whole in one message, and SendRaw would drop anything over 1,000,000 bytes without a
      // word.
      if (s.FullBytes() > spectator::kMostMessageBytes) {
        SetError(
            Format("RUVE relay: a snapshot from source %s would take %llu bytes whole, more than a "
                   "message holds; dropping it\n",
                   AddressText(sourceAddress, sourcePort).c_str(),
                   static_cast<unsigned long long>(s.FullBytes())));
        lost = true;
        break;
      }
      if (recorder) recorder->SendBytes(kind, bytes);
      Append(std::move(s));
      continue;
    }
    // Only texts and control frames starting with 5 reach the spectators; other kinds are skipped
    // before they cost anything of the source's budget.
    const bool passed = kind == spectator::kText ||
                        (kind == spectator::kControl && !bytes.empty() && bytes[0] == 5);
    if (!passed || bytes.size() > kMostTextBytes) continue;
    if (!sourceTexts.Take(sourceAddress, uint32_t(clock))) {
      if (!sourceBudgetSaid)
        LinkLine(sourceAddress,
                 Format("RUVE relay: source %s sends texts and control frames faster than %u at "
                        "once and %u a second; the rest dropped",
                        AddressText(sourceAddress, sourcePort).c_str(), unsigned(kSourceTextBurst),
                        unsigned(1000 / kSourceTextRefillMs)));
      sourceBudgetSaid = true;
      continue;
    }
    BroadcastToSpectators(kind, bytes, nullptr);
    if (kind == spectator::kText && recorder) recorder->SendBytes(kind, bytes);
  }
  if (lost) {
    // When a bad snapshot ended the stream the link itself still works, and SetError has already
    // recorded the reason, which must not be overwritten.
    if (upstream->GetState() == SpectatorTransport::kFailed) lastError = upstream->LastError();
    // The registry hears that the source is gone: a 7 and the listening port.
    std::string sourceLost(1, char(7));
    PutU16(sourceLost, listenBoundPort);
    SendRegistry(sourceLost, false);
    GEngineLog.Print("RUVE relay: source %s lost", AddressText(sourceAddress, sourcePort).c_str());
    upstream.reset();
    mode = kRelayLooking;
    step = directSource ? kConnectSource : kGreet;
    connectRetryAt = clock + kRetryMs;
    // What the spectators have not seen yet is played out (mode 2 goes on
    // serving them); the next source's first snapshot comes whole and
    // follows the last one held.
    return;
  }
  PumpSpectators();
  SendToSpectators();
  RunPlaybackClock();
  Trim();
}

void SpectatorProxy::BroadcastToSpectators(uint8_t kind, const std::string& bytes,
                                           const SpectatorTransport* except) {
  // The link named by except is left out, so that a spectator does not get its own text back.
  for (auto& s : spectators)
    if (s.link.get() != except && s.link->IsEstablished()) s.link->SendBytes(kind, bytes);
}

void SpectatorProxy::PumpSpectators() {
  for (size_t i = 0; i < spectators.size();) {
    SpectatorTransport& link = *spectators[i].link;
    link.Update(clock);
    if (link.GetState() == SpectatorTransport::kFailed) {
      lastError = link.LastError();
      // Read before the entry is replaced, because replacing it destroys the link. The last
      // spectator fills the gap, as the order of spectators does not matter, and is then looked at
      // under the same index.
      LinkLine(link.PeerAddress(), lastError);
      LinkLine(link.PeerAddress(),
               Format("RUVE spectator %s dropped", AddressText(link.PeerAddress(), link.PeerPort()).c_str()));
      spectators[i] = std::move(spectators.back());
      spectators.pop_back();
      continue;
    }
    uint8_t kind;
    std::unique_ptr<UdpMessage> m;
    while (link.Receive(kind, m)) {
      if (kind != spectator::kText || m->GetSize() > int(kMostTextBytes)) continue;
      // The budget is kept by address, so several links from one host share it. A text beyond it
      // is dropped without a line in the log.
      if (!texts.Take(link.PeerAddress(), uint32_t(clock))) continue;
      const std::string bytes(m->GetBuffer(), size_t(m->GetSize()));
      BroadcastToSpectators(kind, bytes, &link);
      if (upstream && upstream->IsEstablished()) upstream->SendBytes(kind, bytes);
      if (recorder) recorder->SendBytes(kind, bytes);
    }
    ++i;
  }
}

void SpectatorProxy::SendToSpectators() {
  if (snapshots.empty()) return;
  const SpectatorSnapshot& head = snapshots.front();
  const SpectatorSnapshot& tail = snapshots.back();
  // sendTime is the serving position on the snapshots' own time line. Before the first serving it
  // is not set yet, and the oldest snapshot stands in.
  const uint32_t from = sendStarted ? sendTime : head.time;
  // After catching up, serving pauses until the buffer has filled again. With a buffer of 2,000 ms
  // and the position at 10,000, it resumes once the newest snapshot is past 12,000. The first test
  // also keeps the unsigned difference from wrapping.
  if (caughtUp) {
    // A history held to its bound may never span the buffer's length (a
    // large world): it is served as far behind as it reaches.
    if (tail.time <= from || (tail.time - from <= settings.spectatorBufferMs && !historyBounded))
      return;
    caughtUp = false;
    // The very first serving only sets the position to the oldest snapshot; sending begins with
    // the next tick.
    if (!sendStarted) {
      sendStarted = true;
      sendTime = head.time;
      nextToServe = head.index;
      return;
    }
  } else {
    sendTime += tickMs;
  }
  // Trim may have dropped snapshots beyond the position, which then moves up to the oldest one
  // still held.
  sendTime = std::max(sendTime, head.time);
  std::string fullEncoding;
  for (const SpectatorSnapshot& s : snapshots) {
    if (s.index < nextToServe) continue;
    // Later than the serving position: it and those behind it wait for a later tick.
    if (s.time > sendTime) break;
    // The ones before it went unserved (dropped for the history's bound):
    // every link needs this one whole.
    if (s.index != nextToServe)
      for (auto& spectator : spectators) spectator.link->needsFullSnapshot = true;
    for (auto& spectator : spectators) {
      SpectatorTransport* link = spectator.link.get();
      if (!link->IsEstablished()) continue;
      if (link->needsFullSnapshot) {
        // One whole snapshot a link each kWholeSnapshotEveryMs at the
        // most, and nothing it could not read until then: a source whose
        // snapshots leap past the bound as fast as they come would
        // otherwise have every spectator sent one whole (up to a megabyte)
        // at every tick, for differences of a few bytes.
        if (spectator.wholeSent && clock - spectator.wholeAt < kWholeSnapshotEveryMs) continue;
        // Encoded at most once per snapshot and shared by all links that need it whole.
        if (fullEncoding.empty()) fullEncoding = EncodeFull(s);
        link->SendBytes(spectator::kSnapshot, fullEncoding);
        link->needsFullSnapshot = false;
        spectator.wholeSent = true;
        spectator.wholeAt = clock;
      } else {
        // This link already holds the snapshot before, so the difference is enough.
        link->SendBytes(spectator::kSnapshot, s.message);
      }
    }
    // The text belongs to this snapshot only; keeping it would send an old state under the next
    // one's turn.
    fullEncoding.clear();
    nextToServe = s.index + 1;
  }
  if (sendTime >= tail.time) caughtUp = true;
}

// ---- feed playback and recording ----

void SpectatorProxy::TickPlayback() {
  // A missing feed means that a damaged snapshot ended it on an earlier tick. In both cases the
  // history is left to be served on.
  if (!feed || feed->Ended()) {
    if (feed && !feed->LastError().empty()) lastError = feed->LastError();
    GEngineLog.Print("RUVE playback ended");
    feed.reset();
    CloseListening();
    // The spectators get what is held yet: mode 2 serves them on.
    mode = kRelayLooking;
    return;
  }
  // A node playing a feed serves it to spectators as a relay serves its
  // source's stream, when it has a secret to ask of them.
  if (!settings.secret.empty() && Listen()) Accept();
  PumpHandshakes();
  if (!paused && settings.snapshotRate > 0) {
    accumulatorMs += tickMs;
    const uint32_t tailTime = snapshots.empty() ? 0 : snapshots.back().time;
    const uint32_t since = accumulatorMs;
    currentTime = tailTime + since;
    if (SnapshotDue()) {
      uint8_t kind = 0;
      std::unique_ptr<UdpMessage> m;
      bool got = false;
      // Texts and other records are skipped without using up time, so each due moment brings one
      // snapshot as long as the feed has any.
      while ((got = feed->Receive(kind, m)) && kind != spectator::kSnapshot) {
      }
      if (got) {
        SpectatorSnapshot s;
        const SpectatorSnapshot* tail = snapshots.empty() ? nullptr : &snapshots.back();
        if (!DecodeSnapshot(m->GetBuffer(), size_t(m->GetSize()), tail, s)) {
          SetError("RUVE playback: a damaged snapshot ends the feed\n");
          feed.reset();
          return;
        }
        // Snapshots are stamped at the pace of the playback, not with the feed's times. The stored
        // message has to carry the new time, so it is encoded again before it is kept and
        // recorded.
        s.time = snapshots.empty() ? 0 : tailTime + since;
        s.message = EncodeOn(s, tail);
        if (recorder) recorder->SendBytes(spectator::kSnapshot, s.message);
        accumulatorMs = 0;
        currentTime = s.time;
        Append(std::move(s));
      }
    }
  }
  PumpSpectators();
  SendToSpectators();
  RunPlaybackClock();
  Trim();
}

bool SpectatorProxy::StartPlayback(const std::string& fileName) {
  if (mode == kSourceWaiting || mode == kSourceStreaming) return false;
  DropRelayActivity(false);
  feed = std::make_unique<SpectatorFeedFile>(fileName, true);
  uint8_t kind = 0;
  std::unique_ptr<UdpMessage> m;
  // A feed must open with a stream start record; a file that opens but begins otherwise leaves no
  // error of its own, and the text below supplies one.
  if (feed->IsOpen() && feed->Receive(kind, m) && kind == spectator::kStreamStart) {
    mode = kPlayback;
    accumulatorMs = 0;
    GEngineLog.Print("RUVE playing feed %s", PrintableText(fileName).c_str());
    return true;
  }
  SetError(feed->LastError().empty()
               ? Format("RUVE playback: %s does not start a stream\n", PrintableText(fileName).c_str())
               : feed->LastError());
  feed.reset();
  mode = kRelayLooking;
  return false;
}

bool SpectatorProxy::StartRecording(const std::string& fileName) {
  recorder = std::make_unique<SpectatorFeedFile>(fileName, false);
  if (!recorder->IsOpen()) {
    lastError = recorder->LastError();
    recorder.reset();
    return false;
  }
  recorder->SendBytes(spectator::kStreamStart, std::string(1, '\0'));
  bool first = true;
  for (const SpectatorSnapshot& s : snapshots) {
    // The oldest snapshot held may be a difference on one already dropped, so the recording starts
    // with it whole; the rest are differences on their predecessor in the file.
    recorder->SendBytes(spectator::kSnapshot, first ? EncodeFull(s) : s.message);
    first = false;
  }
  GEngineLog.Print("RUVE recording to %s", PrintableText(fileName).c_str());
  return true;
}

void SpectatorProxy::StopRecording() { recorder.reset(); }

void SpectatorProxy::DropRelayActivity(bool keepRecorder) {
  // The registry is told first, as its socket is released just below.
  if (mode == kRelay) {
    std::string closing(1, char(8));
    PutU16(closing, listenBoundPort);
    SendRegistry(closing, false);
  }
  handshaking.clear();
  spectators.clear();
  upstream.reset();
  registry.reset();
  feed.reset();
  if (!keepRecorder) recorder.reset();
  ClearHistory();
  CloseListening();
  // Serving and watching start over with the next history: without these resets the old positions
  // would be applied to its new times.
  caughtUp = true;
  sendStarted = false;
  playbackStarted = false;
  directSource = false;
}

bool SpectatorProxy::StartLooking() {
  if (mode == kSourceWaiting || mode == kSourceStreaming) return false;
  // Recording goes on through a change of source. A node already looking keeps its spectators and
  // history.
  if (mode == kRelay || mode == kPlayback) DropRelayActivity(true);
  upstream.reset();  // a source being connected to is given up too
  mode = kRelayLooking;
  return true;
}

void SpectatorProxy::Configure(const std::string& host, const std::string& nodeName,
                               const std::string& interfaceName) {
  if (!StartLooking()) return;
  directSource = false;
  registryHost = host;
  name = nodeName;
  interfaceText = interfaceName;
  // A zero address makes SendRegistry do nothing, so a failed lookup or an empty host leaves no
  // earlier registry in use.
  registryAddress = 0;
  // The greeting goes at the next tick instead of waiting for the time left from an earlier one.
  greetAgainAt = 0;
  step = kIdle;
  if (host.empty()) return;
  if (!ResolveHost(host, settings.registryPort, registryAddress, registryPort)) {
    registryAddress = 0;
    SetError(Format("Name Resolution Error: tried to resolve host '%s' and failed!\n",
                    PrintableText(host).c_str()));
    return;
  }
  step = kGreet;
}

void SpectatorProxy::ConnectToSource(uint32_t address, uint16_t port) {
  if (!StartLooking()) return;
  directSource = true;
  sourceAddress = address;
  sourcePort = port;
  // Responders of an earlier search must go, or a failed connection would move on to one of them
  // instead of trying the named source again.
  responders.clear();
  connectRetryAt = 0;
  step = kConnectSource;
}

void SpectatorProxy::SendText(const std::string& text) {
  const std::string bytes = TextMessage(text);
  // Relies on the order of the mode values, with the source modes below kRelayLooking. In those, a
  // text goes to the recorder only.
  if (mode >= kRelayLooking) {
    if (upstream && upstream->IsEstablished()) upstream->SendBytes(spectator::kText, bytes);
    BroadcastToSpectators(spectator::kText, bytes, nullptr);
  }
  if (recorder) recorder->SendBytes(spectator::kText, bytes);
}

void SpectatorProxy::SetCapture(bool on) {
  if (on == capture) return;
  capture = on;
  // The next snapshot goes whole after either switch, so it does not lean on a state from before
  // the gap.
  full = true;
}

// ---- watching and trimming ----

void SpectatorProxy::RunPlaybackClock() {
  if (paused || snapshots.empty()) return;
  const SpectatorSnapshot& head = snapshots.front();
  const SpectatorSnapshot& tail = snapshots.back();
  // The first call only places the clock at the oldest snapshot; it advances from the second on.
  // Clamping makes it wait at the newest one when no more arrive.
  if (playbackStarted) playbackTime += tickMs;
  playbackStarted = true;
  playbackTime = std::clamp(playbackTime, head.time, tail.time);
  if (!watcher) return;
  size_t older = 0;
  while (older + 1 < snapshots.size() && snapshots[older + 1].time <= playbackTime) ++older;
  size_t newer = older + 1;
  float fraction = 0;
  if (newer == snapshots.size()) {
    // At the last snapshot: the one before it, carried all the way.
    newer = older;
    older = older > 0 ? older - 1 : older;
    fraction = 1;
  } else {
    // With snapshots at 1,000 and 1,050 and the clock at 1,020 the fraction is 20 / 50, so 0.4 of
    // the way.
    const uint32_t span = snapshots[newer].time - snapshots[older].time;
    fraction = span ? float(playbackTime - snapshots[older].time) / float(span) : 1.0f;
  }
  const std::vector<SnapshotItem>& a = snapshots[older].items;
  const std::vector<SnapshotItem>& b = snapshots[newer].items;
  // Both lists are walked once side by side, which works only while their items are in rising key
  // order. An item found only in the newer one shows up once the clock passes that snapshot.
  size_t i = 0, j = 0;
  while (i < a.size()) {
    while (j < b.size() && b[j].key < a[i].key) ++j;
    if (j < b.size() && b[j].key == a[i].key && b[j].kind == a[i].kind) {
      if (!watcher->Exists(a[i])) watcher->Create(a[i]);
      watcher->Move(a[i], b[j], fraction);
    } else if (watcher->Exists(a[i])) {
      // Gone from the newer snapshot, or there under the same key with another kind. The latter is
      // created anew when the clock reaches it.
      watcher->Remove(a[i]);
    }
    ++i;
  }
}

void SpectatorProxy::Trim() {
  while (snapshots.size() > 1 && snapshots.back().time - snapshots.front().time > settings.historyMs) {
    const SpectatorSnapshot& next = snapshots[1];
    // The oldest snapshot is still one end of the movement shown to the watcher until the clock
    // has passed the next one.
    if (playbackStarted && !paused && playbackTime <= next.time) break;
    // Not yet served to the spectators, so it stays even though it is older than the history
    // should be.
    if (sendStarted && snapshots.front().index >= nextToServe) break;
    DropOldest();
  }
  // The times are the source's word: whatever they say, the history is
  // held to its bound, the oldest going first, served or not (a spectator
  // that missed some gets the next one whole).
  bool dropped = false;
  // One snapshot stays whatever its size, because the next difference is encoded or decoded on it.
  while (snapshots.size() > 1 &&
         (snapshots.size() > settings.historySnapshots || heldBytes > settings.historyBytes)) {
    DropOldest();
    dropped = true;
  }
  if (!dropped || historyBounded) return;
  // Limits the line below to one per stream, and lets SendToSpectators start before the buffer is
  // full, which a bounded history may never reach.
  historyBounded = true;
  const bool relaying = mode == kRelay;
  const std::string from = relaying ? " with source " + AddressText(sourceAddress, sourcePort) : "";
  const std::string line =
      Format("RUVE: the history is at its bound (%u snapshots, %llu bytes)%s; dropping the oldest",
             unsigned(settings.historySnapshots),
             static_cast<unsigned long long>(settings.historyBytes), from.c_str());
  if (relaying)
    LinkLine(sourceAddress, line);
  else
    GEngineLog.Write(line);
}
