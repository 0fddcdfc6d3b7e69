// Sixteen clients joined to one server on loopback, with the real channel
// layer, in one process on one clock that moves 22 ms per frame (a server
// at 45 frames per second):
//   ConnectToPlaying/ours  the 16 clients start connecting at once; every
//                          device runs a frame until each of them plays. The
//                          counters give the frames and the clock's
//                          milliseconds that took (connect to playing).
//   IdleTick/ours          one frame of the server at idle (every client
//                          playing); only the server's two passes are timed.
//                          Counters: bytes per client per second each way,
//                          as payload and with the UDP/IPv4 headers, and the
//                          share of a 25,000 bytes per second client budget
//                          the busier way takes with headers (goal: at most
//                          0.1).
//   IdleTick/baseline      the same datagrams (each client's action frame
//                          of 26 bytes every frame, the server's 12-byte
//                          keep-alives, header and stamp, every 300 ms of
//                          the clock) read and
//                          answered by a bare recvfrom/sendto loop on
//                          sixteen plain sockets; only the server's side is
//                          timed. Checked to read as many datagrams and
//                          bytes per second as ours. It leaves out what
//                          ours does with an action frame once read (the
//                          peer's header, the acknowledgements, the frame
//                          history).
// The level is a name: loading it is the world's work, not measured here.
// At idle a playing client still sends its action frame every frame (no
// actions, the last world frame acknowledged); the server's world holds
// nothing to synchronise, so it sends no world frames, only keep-alives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/lifecycle/DefaultTweaksGameLink.h"
#include "tests/support/FakeClock.h"

// Goals (BenchRatio.h).
VEX_BENCH_COUNTER_GOAL("IdleTick/ours", "budget_share", 0.1);
// The server's idle frame against a bare socket loop that only reads and
// answers the same datagrams: a bound on the frame's own work.
VEX_BENCH_GOAL("IdleTick", 100);

namespace {

constexpr int kClients = 16;
constexpr uint64_t kFrameMs = 22;
constexpr int kIdleFrames = 45 * 4;  // the idle counters' warm-up: 4 s
constexpr int kMeasuredFrames = 4000;
constexpr double kBudget = 25000;    // bytes per second
constexpr double kUdpHeaders = 28;   // IPv4 and UDP, per datagram
constexpr char kMap[] = "../Data/maps/tworooms.mpk";

constexpr const char kScripts[] = R"(
ZJ_VERSION = "1.0"
ZJ_NETVERSION = "7"
Cfg = {}
Hud = {}
Game = {}
function Game:LoadLevel(name) end
function Game:AfterWorldSynchronization(file, level) end
function Game:OnPlay(on) end
function Game:AfterNewClientConnected(n) end
function Game:AfterClientDisconnected(n) end
function Game_GetLevelMapSize(name) return 7 end
)";

struct QuietMenu : NetworkMenuLink {
  void ReportError(int, const char*) override {}
};

// A side's world: a level is "loaded" at once.
struct LevelGame : DefaultTweaksGameLink {
  String file = "";
  String WorldFileName() override { return file; }
  String WorldLevelName() override { return String(file.Len() ? "tworooms" : ""); }
  bool BeginLevelLoad() override {
    file = "";
    return false;
  }
  bool EndLevelLoad(const String& map, bool) override {
    file = map;
    return true;
  }
};

struct Session {
  FakeClock clock;
  QuietMenu menu;
  ChannelMessages channels;
  LevelGame serverGame;
  LevelGame clientGames[kClients];
  std::unique_ptr<NetworkDevice2> server;
  std::vector<std::unique_ptr<NetworkDevice2>> clients;
  int frames = 0;

  Session() {
    GScript.Init();
    GScript.DoBuffer(kScripts, "=bench");
    server = std::make_unique<NetworkDevice2>(&clock);
    server->SetLinks({&menu, &channels, nullptr, nullptr, &serverGame});
    server->LowLayer_Open(0, true, "127.0.0.1");
    server->LowLayer_StartServer();
    server->LoadNewMap(kMap);
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<NetworkDevice2>(&clock));
      clients.back()->SetLinks({&menu, &channels, nullptr, nullptr, &clientGames[i]});
      clients.back()->LowLayer_Open(0, false, "");
    }
  }
  ~Session() {
    clients.clear();
    server.reset();
    GScript.Release();
  }

  void ClientsFrame() {
    for (auto& c : clients) c->PreTick();
    for (auto& c : clients) c->PostTick();
  }
  void ServerFrame() {
    server->PreTick();
    server->PostTick();
  }
  bool AllPlaying() const {
    if (server->PeerCount() != kClients) return false;
    for (int i = 0; i < kClients; ++i)
      if (server->Peer(i)->state != NetworkPeer2::EStatePlaying) return false;
    for (const auto& c : clients)
      if (!c->ClientPeer() || c->ClientPeer()->state != NetworkPeer2::EStatePlaying) return false;
    return true;
  }
  // Connects every client; the frames it took, -1 when they did not all
  // play within 30 s of the clock.
  int ConnectAll() {
    const IpAddress address(htonl(INADDR_LOOPBACK), server->ownPort);
    for (auto& c : clients) c->LowLayer_ConnectAsClient(address);
    for (int frame = 1; frame <= 30000 / int(kFrameMs); ++frame) {
      clock.AdvanceMs(kFrameMs);
      ClientsFrame();
      ServerFrame();
      if (AllPlaying()) return frame;
    }
    return -1;
  }
  uint64_t ServerBytes(bool sent) const {
    uint64_t sum = 0;
    for (int i = 0; i < server->PeerCount(); ++i) {
      const NetworkPeer2::StatsSlot& t = server->Peer(i)->StatsTotals();
      sum += sent ? t.bytesSent : t.bytesReceived;
    }
    return sum;
  }
  uint64_t ServerPackets(bool sent) const {
    uint64_t sum = 0;
    for (int i = 0; i < server->PeerCount(); ++i) {
      const NetworkPeer2::StatsSlot& t = server->Peer(i)->StatsTotals();
      sum += sent ? t.packetsSent : t.packetsReceived;
    }
    return sum;
  }
};

template <class Clock>
double Seconds(Clock start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ConnectToPlaying(benchmark::State& state) {
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<Session>();
    state.ResumeTiming();
    frames = session->ConnectAll();
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
    if (frames < 0) {
      FailBenchmark(state, "the clients did not all reach playing");
      return;
    }
  }
  state.counters["frames"] = frames;
  state.counters["clock_ms"] = double(frames) * double(kFrameMs);
}

// Datagrams and bytes the server read per second of the clock, ours and
// the baseline's (checked to agree).
double gOursReadPerSecond = 0;
double gOursBytesPerSecond = 0;

void IdleTickOurs(benchmark::State& state) {
  Session session;
  if (session.ConnectAll() < 0) {
    FailBenchmark(state, "the clients did not all reach playing");
    return;
  }
  for (int i = 0; i < kIdleFrames; ++i) {
    session.clock.AdvanceMs(kFrameMs);
    session.ClientsFrame();
    session.ServerFrame();
  }
  const uint64_t sent0 = session.ServerBytes(true), received0 = session.ServerBytes(false);
  const uint64_t packetsSent0 = session.ServerPackets(true);
  const uint64_t packetsReceived0 = session.ServerPackets(false);
  uint64_t frames = 0;
  for (auto _ : state) {
    session.clock.AdvanceMs(kFrameMs);
    session.ClientsFrame();
    const auto start = std::chrono::steady_clock::now();
    session.ServerFrame();
    state.SetIterationTime(Seconds(start));
    ++frames;
  }
  const double seconds = double(frames * kFrameMs) / 1000.0;
  const double down = double(session.ServerBytes(true) - sent0) / kClients / seconds;
  const double up = double(session.ServerBytes(false) - received0) / kClients / seconds;
  const double downPackets = double(session.ServerPackets(true) - packetsSent0) / kClients / seconds;
  const double upPackets =
      double(session.ServerPackets(false) - packetsReceived0) / kClients / seconds;
  const double downWire = down + downPackets * kUdpHeaders;
  const double upWire = up + upPackets * kUdpHeaders;
  gOursReadPerSecond = upPackets * kClients;
  gOursBytesPerSecond = up * kClients;
  state.counters["down_Bps"] = down;
  state.counters["up_Bps"] = up;
  state.counters["down_wire_Bps"] = downWire;
  state.counters["up_wire_Bps"] = upWire;
  state.counters["budget_share"] = std::max(downWire, upWire) / kBudget;
  if (!session.AllPlaying()) FailBenchmark(state, "a client stopped playing");
}

// Sixteen plain client sockets sending an idle action frame's bytes every
// frame, and a plain server socket sending each client a 12-byte
// keep-alive (the header and its stamp) every 300 ms of the clock. An idle
// client's action frame, as the engine writes it: the packet's 8-byte
// header, the frame's 15-byte head, the first unanswered command as a
// 2-byte delta on no command and one byte repeating it for the others.
constexpr int kActionFrameBytes = 8 + 15 + 2 + 1;
struct BareLoopback {
  int server = -1;
  int clients[kClients];
  sockaddr_in clientAddress[kClients];
  sockaddr_in serverAddress{};
  uint64_t serverDue[kClients];
  uint64_t read = 0;
  uint64_t readBytes = 0;

  static int Open(sockaddr_in& address) {
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t n = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &n);
    return s;
  }
  BareLoopback() {
    server = Open(serverAddress);
    for (int i = 0; i < kClients; ++i) {
      clients[i] = Open(clientAddress[i]);
      serverDue[i] = uint64_t(i) * 7;
    }
  }
  ~BareLoopback() {
    close(server);
    for (int c : clients) close(c);
  }
  void ClientsFrame() {
    char scratch[64];
    const uint8_t frame[kActionFrameBytes] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < kClients; ++i) {
      while (recv(clients[i], scratch, sizeof scratch, 0) > 0) {
      }
      sendto(clients[i], frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&serverAddress),
             sizeof serverAddress);
    }
  }
  void ServerFrame(uint64_t now) {
    char buffer[MAX_UDP_PACKET_SIZE];
    for (;;) {
      sockaddr_in from;
      socklen_t length = sizeof from;
      const ssize_t got = recvfrom(server, buffer, sizeof buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      benchmark::DoNotOptimize(buffer);
      ++read;
      readBytes += uint64_t(got);
    }
    for (int i = 0; i < kClients; ++i) {
      if (now < serverDue[i]) continue;
      serverDue[i] = now + 300;
      const uint8_t header[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
      sendto(server, header, sizeof header, 0, reinterpret_cast<sockaddr*>(&clientAddress[i]),
             sizeof clientAddress[i]);
    }
  }
};

void IdleTickBaseline(benchmark::State& state) {
  BareLoopback loop;
  uint64_t now = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    now += kFrameMs;
    loop.ClientsFrame();
    const auto start = std::chrono::steady_clock::now();
    loop.ServerFrame(now);
    state.SetIterationTime(Seconds(start));
    ++frames;
  }
  const double seconds = double(frames * kFrameMs) / 1000.0;
  const double perSecond = double(loop.read) / seconds;
  const double bytesPerSecond = double(loop.readBytes) / seconds;
  state.counters["read_per_s"] = perSecond;
  // The same traffic as ours: within 2 % (the two schedules start apart).
  const auto apart = [](double a, double b) { return a < b * 0.98 || a > b * 1.02; };
  if (gOursReadPerSecond > 0 && (apart(perSecond, gOursReadPerSecond) ||
                                 apart(bytesPerSecond, gOursBytesPerSecond)))
    FailBenchmark(state, "the baseline read another number of datagrams or bytes than ours");
}

}  // namespace

BENCHMARK(ConnectToPlaying)
    ->Name("ConnectToPlaying/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
// 4,000 frames: 88 s of the clock, so the per-second counters of both sides
// cover the same stretch.
BENCHMARK(IdleTickOurs)->Name("IdleTick/ours")->UseManualTime()->Iterations(kMeasuredFrames);
BENCHMARK(IdleTickBaseline)
    ->Name("IdleTick/baseline")
    ->UseManualTime()
    ->Iterations(kMeasuredFrames);

VEX_BENCH_MAIN()
