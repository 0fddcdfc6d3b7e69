// The network device's receive path and the peer packet layer, each beside
// its baseline in the same run:
//   Receive/ours      datagrams read and dispatched by the device (a peer's
//                     packets: header, sequence, acknowledgement, payload
//                     to the channel layer) from a loopback socket
//   Receive/baseline  the same datagrams read by a bare recvfrom loop on the
//                     same socket
//   PacketSend/ours   one 1,000-byte unreliable message made into a packet
//                     (header, statistics) up to the system call, which is
//                     left out
//   PacketRead/ours   that packet's header read and applied by the peer on
//                     the other side
//   .../baseline      a memcpy of the 1,000 bytes
// Only the receiving is timed in the receive pair (manual time); the batch
// is sent before each timing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/BenchRatio.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/peer/NetworkPeer2.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Receive", 1.3);
// Against a memcpy of the message's bytes: making the packet (header,
// statistics) at most twice that, reading and applying its header at most
// six times.
VEX_BENCH_GOAL("PacketSend", 2);
VEX_BENCH_GOAL("PacketRead", 6);

namespace {

constexpr int kBatch = 64;
constexpr int kPayload = 100;

struct CountingChannels : NetworkChannelLink {
  uint64_t payloads = 0;
  void HandleMessages(NetworkPeer2&, UdpMessage&) override { ++payloads; }
};

struct QuietMenu : NetworkMenuLink {
  void ReportError(int, const char*) override {}
};

// A server with one peer: a plain socket that sends it packets.
struct Loopback {
  QuietMenu menu;
  CountingChannels channels;
  NetworkDevice2 server;
  int sender = -1;
  sockaddr_in to{};
  uint32_t sequence = 1;
  std::vector<uint8_t> datagram = std::vector<uint8_t>(8 + kPayload, 0x5A);

  Loopback() {
    server.SetLinks({&menu, &channels, nullptr, nullptr});
    server.LowLayer_Open(0, true, "127.0.0.1");
    server.LowLayer_StartServer();
    sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sender, reinterpret_cast<sockaddr*>(&own), sizeof(own));
    socklen_t n = sizeof(own);
    getsockname(sender, reinterpret_cast<sockaddr*>(&own), &n);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(server.ownPort);
    // Admitted the short way: the test of the handshake is elsewhere.
    UdpMessage ask(8);
    ask.WriteULong(0xFFFFFFFF);
    ask.WriteByte(2);
    ask.EndWriting();
    const IpAddress from(own.sin_addr.s_addr, ntohs(own.sin_port));
    server.HandleDatagram(from, &ask);
    const PendingConnection* record = server.pending.Find(from);
    UdpMessage connect(256);
    connect.WriteULong(0xFFFFFFFF);
    connect.WriteByte(4);
    connect.WriteString(NetworkDevice2::OwnVersion().AsChar());
    connect.WriteString("");
    connect.WriteString(record->challenge.AsChar());
    connect.WriteByte(0);
    connect.WriteString("");
    connect.WriteByte(0);
    connect.WriteULong(0);
    connect.EndWriting();
    server.HandleDatagram(from, &connect);
    // Drain what the server sent back.
    char scratch[2048];
    while (recv(sender, scratch, sizeof(scratch), MSG_DONTWAIT) > 0) {
    }
  }
  ~Loopback() { close(sender); }

  void SendBatch() {
    for (int i = 0; i < kBatch; ++i) {
      const uint32_t s = sequence++ & 0x7FFFFFFF;
      datagram[0] = uint8_t(s >> 24);
      datagram[1] = uint8_t(s >> 16);
      datagram[2] = uint8_t(s >> 8);
      datagram[3] = uint8_t(s);
      sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
             sizeof(to));
    }
  }
};

template <class Receive>
void RunReceive(benchmark::State& state, Loopback& loop, Receive receive) {
  for (auto _ : state) {
    loop.SendBatch();
    const auto start = std::chrono::steady_clock::now();
    const int got = receive();
    const auto end = std::chrono::steady_clock::now();
    if (got != kBatch) FailBenchmark(state, "datagrams went missing");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void ReceiveOurs(benchmark::State& state) {
  Loopback loop;
  RunReceive(state, loop, [&] { return loop.server.ReceiveDatagrams(); });
  if (loop.channels.payloads == 0) FailBenchmark(state, "no payload reached the channel layer");
}

void ReceiveBaseline(benchmark::State& state) {
  Loopback loop;
  char buffer[MAX_UDP_PACKET_SIZE];
  RunReceive(state, loop, [&] {
    int n = 0;
    sockaddr_in from;
    for (;;) {
      socklen_t length = sizeof(from);
      const ssize_t got = recvfrom(loop.server.socket, buffer, sizeof(buffer), MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      benchmark::DoNotOptimize(buffer);
      ++n;
    }
    return n;
  });
}

// Two peers of one device face each other; the socket is put aside so a
// send stops at the system call.
struct PacketPair {
  QuietMenu menu;
  NetworkDevice2 device;
  NetworkPeer2* sender;
  NetworkPeer2* receiver;
  int socket;
  UdpMessage payload{1000};

  PacketPair() {
    device.SetLinks({&menu, nullptr, nullptr, nullptr});
    device.LowLayer_Open(0, true, "127.0.0.1");
    sender = new NetworkPeer2(&device, IpAddress(htonl(INADDR_LOOPBACK), 9));
    receiver = new NetworkPeer2(&device, IpAddress(htonl(INADDR_LOOPBACK), 9));
    for (int i = 0; i < 1000; ++i) payload.WriteByte(uint8_t(i));
    payload.EndWriting();
    socket = device.socket;
    device.socket = -1;
  }
  ~PacketPair() {
    device.socket = socket;
    delete sender;
    delete receiver;
  }
};

void PacketSendOurs(benchmark::State& state) {
  PacketPair pair;
  for (auto _ : state) {
    pair.sender->SendPacket(&pair.payload);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 1000);
}

void PacketReadOurs(benchmark::State& state) {
  PacketPair pair;
  std::vector<char> bytes(1008, 7);
  uint32_t sequence = 1;
  for (auto _ : state) {
    const uint32_t s = sequence++ & 0x7FFFFFFF;
    bytes[0] = char(s >> 24);
    bytes[1] = char(s >> 16);
    bytes[2] = char(s >> 8);
    bytes[3] = char(s);
    UdpMessage packet(bytes.data(), int(bytes.size()));
    benchmark::DoNotOptimize(pair.receiver->ReadPacketHeader(&packet));
  }
  state.SetBytesProcessed(state.iterations() * 1000);
}

void MemcpyBaseline(benchmark::State& state) {
  std::vector<char> from(1000, 3), to(1400);
  for (auto _ : state) {
    std::memcpy(to.data() + 8, from.data(), 1000);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(ReceiveOurs)->Name("Receive/ours")->UseManualTime();
BENCHMARK(ReceiveBaseline)->Name("Receive/baseline")->UseManualTime();
BENCHMARK(PacketSendOurs)->Name("PacketSend/ours");
BENCHMARK(MemcpyBaseline)->Name("PacketSend/baseline");
BENCHMARK(PacketReadOurs)->Name("PacketRead/ours");
BENCHMARK(MemcpyBaseline)->Name("PacketRead/baseline");

// Ratios by the thread's CPU time (the receive pair keeps the wall time it
// takes of its receiving alone): steadier than wall time on a loaded machine.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
