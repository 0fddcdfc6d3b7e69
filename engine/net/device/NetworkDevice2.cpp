// The network device: construction, the socket layer, the read loop with
// its dispatch, the two per-frame passes, clocks, statistics periods and
// the bandwidth limiter. The handshake is in handshake/NetworkHandshake.cpp,
// entity and client numbers in numbers/NetworkNumbers.cpp.
#include "net/device/NetworkDevice2.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/driver/SystemClock.h"
#include "core/system/engine/EngineContext.h"
#include "net/peer/NetworkPeer2.h"
#include "net/services/GameSpyServices.h"
#include "platform/net/UdpSocket.h"

EngineLink<NetworkDevice2> GEngineNetwork;

namespace {

// The engine driver's clock while an engine exists, else the monotonic
// clock: the network runs on the engine's time.
class EngineClock : public SystemClock {
 public:
  uint64_t Now() override { return Engine() ? Engine()->driver.Counter() : MonotonicNanoseconds(); }
  void SleepFor(uint64_t ns) override { MonotonicClock().SleepFor(ns); }
};

SystemClock* DefaultClock() {
  static EngineClock clock;
  return &clock;
}

const char* DeviceText(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

}  // namespace

// A server reads the datagrams of many clients each pass: they are taken
// off the socket kCount at a time (one system call instead of one each).
// A client, whose socket reports refused ports, reads one at a time.
struct NetworkDevice2::ReadAhead {
  static constexpr int kCount = 16;
  char bytes[kCount][MAX_UDP_PACKET_SIZE];
  int sizes[kCount] = {};
  net::Received from[kCount];
  int count = 0, next = 0;
};

NetworkDevice2::NetworkDevice2(SystemClock* clock)
    : clock(clock ? clock : DefaultClock()),
      links(GetNetworkLinks()),
      receive(MAX_UDP_PACKET_SIZE),
      entityNumbers(0x7FFFFFFF),
      clientNumbers(255),
      notices([this](const std::string& line) { ReportError(0, line.c_str()); }) {
  const ScriptObject cfg = GScript.Globals()["Cfg"];
  const ScriptObject delay = cfg["NetcodeStatsUpdateDelay"];
  if (delay.IsNumber() && delay.GetInt() >= 0) statsPeriod = uint32_t(delay.GetInt());
  const ScriptObject average = cfg["NetcodeStatsNumberToAverageFrom"];
  if (average.IsNumber() && average.GetInt() > 0 && average.GetInt() < 1024)
    statsAverageCount = uint16_t(average.GetInt());
  lastStatsTime = TickMs();
  bandwidthStart = EngineMs() - 10000;
}

NetworkDevice2::~NetworkDevice2() {
  ClearScriptMessagesList();
  ResetEntityNumbers();
  LowLayer_Close();
}

void NetworkDevice2::SetLinks(const NetworkLinks& given) { links = CompleteNetworkLinks(given); }

// ---------------------------------------------------------------------------
// Clocks

double NetworkDevice2::EngineSeconds() const { return double(clock->Now()) * 1e-9; }

uint32_t NetworkDevice2::EngineMs() const { return uint32_t(clock->Now() / 1000000u); }

uint32_t NetworkDevice2::TickMs() const { return uint32_t(clock->Now() / 1000000u); }

// ---------------------------------------------------------------------------
// Reports

void NetworkDevice2::ReportError(int code, const char* text) {
  links.menu->ReportError(code, text);
}

void NetworkDevice2::Report(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const String text = String::VSprintf(format, args);
  va_end(args);
  ReportError(code, DeviceText(text));
}

void NetworkDevice2::Notice(const IpAddress& about, const char* format, ...) {
  if (!notices.Allow(about.ip, TickMs())) return;
  va_list args;
  va_start(args, format);
  const String text = String::VSprintf(format, args);
  va_end(args);
  ReportError(0, DeviceText(text));
}

String NetworkDevice2::WinsockErrorName() { return net::SocketErrorName(net::LastSocketError()); }

// ---------------------------------------------------------------------------
// Socket layer

bool NetworkDevice2::LowLayer_Open(uint16_t port, bool bindToInterface,
                                   const String& interfaceText) {
  if (state != kDeviceClosed) LowLayer_Close();

  // With no interface named the socket takes every address: the host name
  // resolves to 127.0.1.1 here, which other machines cannot reach.
  uint32_t bindAddress = 0;
  if (bindToInterface && interfaceText.Len() > 0) {
    IpAddress resolved;
    if (!ResolveAddress(interfaceText.AsChar(), resolved)) {
      ReportError(1, "Net Init Error: tried to resolve given interface and failed!\n");
      return false;
    }
    bindAddress = resolved.ip;
  }

  const int s = net::OpenUdp();
  if (s == net::kNoSocket) {
    Report(1, "Net Init Error: Couldn't open listening socket: %s\n",
           DeviceText(WinsockErrorName()));
    return false;
  }
  if (!net::SetNonBlocking(s)) {
    Report(1, "Net Init Error: Couldn't make socket non-blocking: %s\n",
           DeviceText(WinsockErrorName()));
    net::CloseUdp(s);
    return false;
  }
  if (!net::BindUdp(s, bindAddress, port)) {
    Report(1, "Net Init Error: Failed to bind socket on port %d: %s\n", int(port),
           DeviceText(WinsockErrorName()));
    net::CloseUdp(s);
    return false;
  }
  if (!net::LocalAddress(s, ownAddress, ownPort)) {
    Report(1, "Net Init Error: getsockname on bound socket failed!! Returned: %s\n",
           DeviceText(WinsockErrorName()));
    net::CloseUdp(s);
    return false;
  }
  // On every address, answers go from the address each request came to
  // (where the kernel cannot say, it picks as before).
  if (bindAddress == 0) net::KeepLocalAddresses(s);
  socket = s;
  portErrors = false;
  connectionReset = false;
  state = kDeviceIdle;
  return true;
}

void NetworkDevice2::ReportPortErrors(bool on) {
  if (socket < 0 || portErrors == on) return;
  portErrors = net::ReportPortErrors(socket, on) && on;
}

void NetworkDevice2::LowLayer_Close() {
  if (state == kDeviceClosed) return;
  LowLayer_Disconnect();
  if (queryResponder) {
    links.query->Stop(*this);
    queryResponder = false;
  }
  gameSpyReporting = false;
  net::CloseUdp(socket);
  socket = -1;
  receiveBufferBytes = 0;
  if (readAhead) readAhead->count = readAhead->next = 0;
  state = kDeviceClosed;
}

void NetworkDevice2::LowLayer_Disconnect() {
  if (state < kDeviceChallenging) return;
  while (peers.Size() > 0) DestroyPeer(peers.Size() - 1);
  state = kDeviceIdle;
  connectionReset = false;
}

bool NetworkDevice2::LowLayer_Read(IpAddress& from, UdpMessage* message) {
  if (socket < 0) return false;
  // Oversized datagrams are taken off the socket and skipped; the bound
  // keeps a stream of them from holding the frame.
  const int room =
      message->GetCapacity() < MAX_UDP_PACKET_SIZE ? message->GetCapacity() : MAX_UDP_PACKET_SIZE;
  for (int tries = 0; tries < kMostDatagramsPerPass; ++tries) {
    net::Received received;
    // What was read ahead goes first, whatever the socket reports now.
    const bool ahead = !portErrors || (readAhead && readAhead->next < readAhead->count);
    const int n = ahead ? NextReadAhead(message->GetBuffer(), room, received)
                        : net::Receive(socket, message->GetBuffer(), room, received, true);
    if (n == net::kSocketSkipped) continue;
    if (n == net::kSocketWouldBlock) return false;
    if (n == net::kSocketReset) {
      // Noted for PreTick, and the reading goes on: datagrams that came
      // before the refusal (a closing server's goodbye) are read first.
      HandlePortUnreachable(IpAddress(received.address, received.port));
      continue;
    }
    if (n < 0) {
      Report(0, "Net Error: Read: error in recvfrom(): %s\n", DeviceText(WinsockErrorName()));
      return false;
    }
    message->Received(n);
    from = IpAddress(received.address, received.port);
    receivedAt = received.local;
    bytesReceived += uint64_t(n);
    ++packetsReceived;
    return true;
  }
  return false;
}

int NetworkDevice2::NextReadAhead(char* buffer, int room, net::Received& received) {
  if (!readAhead) readAhead = std::make_unique<ReadAhead>();
  ReadAhead& ahead = *readAhead;
  if (ahead.next == ahead.count) {
    ahead.count = ahead.next = 0;
    const int n = net::ReceiveMany(socket, ahead.bytes[0], MAX_UDP_PACKET_SIZE, ReadAhead::kCount,
                                   ahead.sizes, ahead.from);
    if (n <= 0) {
      received = ahead.from[0];
      return n < 0 ? n : net::kSocketWouldBlock;
    }
    ahead.count = n;
  }
  const int at = ahead.next++;
  const int size = ahead.sizes[at];
  if (size < 0) return size;
  if (size > room) return net::kSocketSkipped;
  std::memcpy(buffer, ahead.bytes[at], size_t(size));
  received = ahead.from[at];
  return size;
}

bool NetworkDevice2::HandlePortUnreachable(const IpAddress& refused) {
  // Only a client's own server refusing counts (address 0: the kernel did
  // not say which datagram was refused); a server never ends on it.
  if (IsServer() || state < kDeviceChallenging) return false;
  if (refused.ip != 0 && refused != serverAddress) return false;
  connectionReset = true;
  return true;
}

uint32_t NetworkDevice2::ReplySource(const IpAddress& to) const {
  // A socket bound to one address always sends from it.
  if (ownAddress != 0) return 0;
  if (dispatching && to == dispatchFrom) return dispatchLocal;
  const NetworkPeer2* peer = LowLayer_FindPeerByAddress(to);
  return peer ? peer->localAddress : 0;
}

bool NetworkDevice2::LowLayer_Write(const IpAddress& to, UdpMessage* message) {
  return SendFrom(to, ReplySource(to), message);
}

bool NetworkDevice2::SendFrom(const IpAddress& to, uint32_t source, UdpMessage* message) {
  if (socket < 0) return false;
  const int n =
      net::Send(socket, message->GetBuffer(), message->GetSize(), to.ip, to.port, source);
  if (n == net::kSocketWouldBlock) return true;
  if (n < 0) {
    Report(0, "Net Error: Write: error in sendto(): %s\n", DeviceText(WinsockErrorName()));
    return false;
  }
  // The own address is not read again here: LowLayer_Open read it from the
  // bound socket, and sending never changes a bound socket's address (one
  // bound to every address stays 0.0.0.0), so a read per send would only
  // cost a system call on every packet.
  bytesSent += uint64_t(n);
  ++packetsSent;
  return true;
}

bool NetworkDevice2::LowLayer_SendMaintenanceMessage(const IpAddress& to, UdpMessage* message) {
  return SendMaintenanceFrom(to, ReplySource(to), message);
}

bool NetworkDevice2::SendMaintenanceFrom(const IpAddress& to, uint32_t source,
                                         UdpMessage* message) {
  UdpMessage datagram(MAX_UDP_PACKET_SIZE);
  datagram.WriteULong(0xFFFFFFFF);
  datagram.WriteData(message);
  UdpMessage::SetWriterNumber(2);
  if (!datagram.EndWriting()) return false;
  return SendFrom(to, source, &datagram);
}

NetworkPeer2* NetworkDevice2::LowLayer_FindPeerByAddress(const IpAddress& address) const {
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->address == address) return peers[i];
  return nullptr;
}

bool NetworkDevice2::LowLayer_StartServer() {
  if (state == kDeviceClosed) return false;
  if (state == kDeviceServer) return true;
  if (state >= kDeviceChallenging) LowLayer_Disconnect();
  state = kDeviceServer;
  // A server never acts on a refused port: reports would only cost reads.
  ReportPortErrors(false);
  receiveBufferBytes = net::SetReceiveBuffer(socket, kServerReceiveBufferBytes);
  // Reporting to master servers needs the online services, which are never
  // available (GameSpyServices.h): only the query responder starts.
  if (!queryResponder) {
    const IpAddress own(ownAddress, ownPort);
    queryResponder = links.query->Start(*this, ownPort, isPublic, own.HostText());
  }
  return true;
}

void NetworkDevice2::DestroyPeer(int index) {
  // Out of the table before the destructor runs the scripts' hook, so the
  // scripts never see a peer that is half gone.
  NetworkPeer2* peer = peers[index];
  peers.FastRemove(index);
  delete peer;
}

void NetworkDevice2::DestroyPeerAt(const IpAddress& address) {
  for (int i = 0; i < peers.Size(); ++i)
    if (peers[i]->address == address) {
      DestroyPeer(i);
      return;
    }
}

void NetworkDevice2::DestroyDisconnectedPeers() {
  for (int i = peers.Size() - 1; i >= 0; --i)
    if (peers[i]->disconnected) DestroyPeer(i);
}

// ---------------------------------------------------------------------------
// Addresses

bool NetworkDevice2::ResolveAddress(const char* text, IpAddress& address) {
  address.port = 0;
  if (!text) return false;
  const size_t length = std::strlen(text);
  if (length > size_t(kLongestAddressText)) return false;
  char work[kLongestAddressText + 1];
  std::memcpy(work, text, length + 1);
  char* start = work;
  if (*start == '"' || *start == '\'') {
    // The first and the last character go, whatever the last one is.
    const size_t n = std::strlen(start);
    if (n >= 1) start[n - 1] = 0;
    ++start;
  }
  if (char* colon = std::strchr(start, ':')) {
    *colon = 0;
    unsigned long port = 0;
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p) {
      port = port * 10 + unsigned(*p - '0');
      if (port > 0xFFFFFF) break;
    }
    address.port = uint16_t(port);
  }
  // Dotted addresses need no resolver; a name that begins with a digit but
  // is no address ("3dhost") goes to it.
  if (*start >= '0' && *start <= '9' && net::ParseDottedQuad(start, address.ip)) return true;
  return *start != 0 && net::LookupIPv4(start, address.ip);
}

// ---------------------------------------------------------------------------
// Receiving

int NetworkDevice2::ReceiveDatagrams() {
  // One clock reading serves the whole pass.
  receiveTime = TickMs();
  int read = 0;
  IpAddress from;
  // Datagrams already read ahead are dispatched past the bound: nothing
  // else would wake a server waiting on its socket for them.
  while ((read < kMostDatagramsPerPass || (readAhead && readAhead->next < readAhead->count)) &&
         LowLayer_Read(from, &receive)) {
    ++read;
    Dispatch(from, receivedAt, &receive);
    if (socket < 0) break;
  }
  return read;
}

void NetworkDevice2::HandleDatagram(const IpAddress& from, UdpMessage* message, uint32_t local) {
  receiveTime = TickMs();
  Dispatch(from, local, message);
}

void NetworkDevice2::Dispatch(const IpAddress& from, uint32_t local, UdpMessage* message) {
  // Whatever answers this datagram goes from the address it came to.
  struct Scope {
    NetworkDevice2& device;
    Scope(NetworkDevice2& d, const IpAddress& from, uint32_t local) : device(d) {
      device.dispatching = true;
      device.dispatchFrom = from;
      device.dispatchLocal = local;
    }
    ~Scope() { device.dispatching = false; }
  } scope(*this, from, local);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(message->GetBuffer());
  const int size = message->GetSize();
  if (size <= 0) return;
  if (gamespy::IsQueryDatagram(bytes, size)) return;  // reporting never runs
  if (gamespy::IsNatDatagram(bytes, size)) {
    gamespy::NatHandleDatagram(message->GetBuffer(), size, from);
    return;
  }
  if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0xFF && bytes[3] == 0xFF) {
    // A host past its budget is dropped before anything is read or
    // answered, only counted for the notices' sum.
    if (IsServer() && !commandBudget.Take(from.ip, receiveTime)) {
      notices.Count(from.ip, receiveTime);
      return;
    }
    LowLayer_HandleNetworkDevicePackage(message, from);
    return;
  }
  NetworkPeer2* peer = LowLayer_FindPeerByAddress(from);
  if (!peer) return;
  message->SeekToBegin();
  if (peer->ReadPacketHeader(message)) links.channels->HandleMessages(*peer, *message);
}

// ---------------------------------------------------------------------------
// The passes

void NetworkDevice2::PreTick(float) {
  if (Engine()) Engine()->SetTimeMultiplier(1.0);
  if (state == kDeviceClosed) return;
  UpdateStatsPeriod();
  gamespy::NatThink();
  ReceiveDatagrams();
  if (state == kDeviceClosed) return;

  if (IsServer()) {
    DestroyDisconnectedPeers();
    notices.Flush(TickMs());
  } else if (state >= kDeviceChallenging && connectionReset) {
    ReportError(1, "Net Error: Connection refused by server ( port unreachable )\n");
    LowLayer_Disconnect();
  }
  if (state == kDeviceChallenging || state == kDeviceConnecting) RetryChallenge();
  for (int i = 0; i < peers.Size(); ++i) peers[i]->Tick();
  if (queryResponder && !links.query->Poll(*this)) {
    links.query->Stop(*this);
    queryResponder = false;
  }
  UpdatePacketLossIndicator();
}

void NetworkDevice2::UpdatePacketLossIndicator() {
  NetworkPeer2* peer = ClientPeer();
  const bool lossy = !IsServer() && peer && TickMs() - peer->lastReceiveTime > kPacketLossMs;
  // Set through the Lua API rather than a chunk of source: nothing to
  // compile every frame, and no error every frame where the scripts have
  // no Hud table.
  lua_State* L = GScript.GetState();
  if (!L) return;
  // script reads Hud: The HUD's table: the engine sets its packet-loss flag each frame of a network
  //   game where the table exists.
  lua_getglobal(L, "Hud");
  if (lua_istable(L, -1)) {
    lua_pushboolean(L, lossy ? 1 : 0);
    lua_setfield(L, -2, "_showPacketLoss");
  }
  lua_pop(L, 1);
}

void NetworkDevice2::DisconnectWithError(NetworkPeer2& peer, uint8_t code) {
  for (int k = 0; k < 3; ++k) SendError(peer.address, code);
  peer.Disconnect();
}

void NetworkDevice2::PostTick() {
  if (state == kDeviceClosed) return;
  DistributeScriptMessages();
  ClearDispatchedMessages();
  const uint32_t now = EngineMs();
  if (IsServer()) {
    WriteServerFrames(now);
  } else if (state == kDeviceConnected && ClientPeer()) {
    NetworkPeer2* peer = ClientPeer();
    if (peer->state == NetworkPeer2::EStatePlaying) {
      links.channels->WriteClientFrame(*peer, now);
    } else if (peer->state == NetworkPeer2::EStateSynchronizing && links.menu->LeaveRequested()) {
      AbandonSynchronizing();
      return;  // the scripts may have closed or freed this device
    }
  }
  for (int i = 0; i < peers.Size(); ++i) peers[i]->Tick();
  if (++postTicks % kGameStateRefreshTicks == 0) UpdateGameState();
}

void NetworkDevice2::WriteServerFrames(uint32_t now) {
  // Never 0, which means no pass.
  framePass = ++lastFramePass ? lastFramePass : ++lastFramePass;
  for (int i = 0; i < peers.Size(); ++i) {
    NetworkPeer2* peer = peers[i];
    if (peer->state != NetworkPeer2::EStatePlaying || peer->disconnected) continue;
    if (links.channels->WriteServerFrame(*peer, now)) continue;
    DisconnectWithError(*peer, kErrorFrameSize);
  }
  framePass = 0;
}

void NetworkDevice2::AbandonSynchronizing() {
  // Nothing of this object is touched once the scripts ran: NET.Disconnect
  // may close it, and a state switch may free it.
  NetworkMenuLink* menu = links.menu;
  const EngineContext* engine = Engine();
  GScript.DoString("NET.Disconnect()");
  GScript.DoString("Game.GameInProgress = false");
  GScript.DoString("Game.LevelStarted = false");
  if (!engine || Engine() != engine) return;
  menu->ShowMenuAfterLeaving();
}

// ---------------------------------------------------------------------------
// Statistics periods

void NetworkDevice2::UpdateStatsPeriod() {
  const uint32_t now = TickMs();
  if (now - lastStatsTime <= statsPeriod) return;
  lastBytesSent = bytesSent;
  lastBytesReceived = bytesReceived;
  lastPacketsSent = packetsSent;
  lastPacketsReceived = packetsReceived;
  bytesSent = bytesReceived = packetsSent = packetsReceived = 0;
  lastStatsTime = now;
  NetworkPeer2::StatsSlot totals;
  for (int i = 0; i < peers.Size(); ++i) {
    peers[i]->RotateStats(now);
    totals.Add(peers[i]->StatsSums());
  }
  peerTotals = totals;
}

// ---------------------------------------------------------------------------
// Bandwidth limiter

void NetworkDevice2::SetBandwidthControl(long bytesPerSecond) {
  bandwidthStart = EngineMs() - 10000;
  if (bytesPerSecond < 0) {
    bandwidthLimit = -1;
    bandwidthBytes = 0;
  } else {
    bandwidthLimit = bytesPerSecond;
    bandwidthBytes = 10 * uint64_t(bytesPerSecond);
  }
}

bool NetworkDevice2::TestBandwidthControl() {
  if (bandwidthLimit < 0) return true;
  const int32_t behind = int32_t(EngineMs() - bandwidthStart);
  uint64_t elapsed = behind > 0 ? uint64_t(behind) : 0;
  const uint64_t limit = uint64_t(bandwidthLimit);
  if (elapsed > 20000) {
    bandwidthBytes = bandwidthBytes > 10 * limit ? bandwidthBytes - 10 * limit : 0;
    bandwidthStart += 10000;
    elapsed -= 10000;
  }
  return bandwidthBytes * 1000 < elapsed * limit;
}
