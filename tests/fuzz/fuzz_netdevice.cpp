// Arbitrary datagrams from arbitrary addresses, to arbitrary addresses of
// the machine, into a network device in each of its states: a server, a
// client waiting for its challenge, a client connected to its server, on
// one address or on every address, with reports of refused ports
// (tests/fuzz/FuzzNetProgram.h gives the program's layout). The payloads
// of accepted packets reach the channel messages (open, load level, level
// loaded, world synchronised, new client, variable, world synchronisation)
// in every peer state, on a server running a level: op 10 sends well-formed
// packets holding runs of them, in whichever state it puts the peer; op 11
// sends world frames to a playing client and action frames to a server's
// playing client, numbered so that they reach the records (entities,
// characters, missiles, actions, script messages), both sides with a world
// of their own. Whatever arrives,
// nothing may crash, read outside a datagram or
// grow without bound: the pending-connection table stays within its 1000
// records, a server within its 255 client numbers, a client within its one
// peer.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/device/NetworkLinks.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/channel/ChannelMessages.h"
#include "netgame/frames/WorldFrames.h"
#include "netgame/sync/SyncEntityLink.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/world/PhysicsWorld.h"
#include "tests/fuzz/FuzzNetProgram.h"
#include "tests/support/FakeClock.h"
#include "world/World.h"
#include "world/level/WorldMesh.h"

namespace {

using fuzznet::Op;

// Reports go nowhere: the fuzzer makes thousands.
struct SilentMenu : NetworkMenuLink {
  void ReportError(int, const char*) override {}
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | Byte();
    return w;
  }
  std::string Bytes(size_t n) {
    const size_t take = n < size - at ? n : size - at;
    std::string s(reinterpret_cast<const char*>(data + at), take);
    at += take;
    return s;
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

const IpAddress kServer(htonl(0x7F4E0001), 3);

IpAddress From(Reader& in) {
  const uint16_t v = uint16_t(in.Byte() << 8 | in.Byte());
  if (v == fuzznet::kFromServer) return kServer;
  return IpAddress(htonl(0x7F4D0001 + uint32_t(v >> 5)), uint16_t(1 + (v & 31)));
}

uint32_t gLocal = 0;  // the machine's address the next datagrams come to

void Deliver(NetworkDevice2& device, const IpAddress& from, const std::string& bytes) {
  // An exact-size copy, so the address sanitizer sees a read past its end.
  char* copy = static_cast<char*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  UdpMessage m(copy, int(bytes.size()));
  device.HandleDatagram(from, &m, gLocal);
  std::free(copy);
}

std::string Prefixed(uint8_t command) { return std::string("\xFF\xFF\xFF\xFF", 4) + char(command); }

// A packet to a client with the stamp its server puts on (raw bytes, op 0,
// send one without, or damaged).
std::string Stamped(const NetworkDevice2& device, const std::string& packet) {
  if (device.IsServer() || packet.size() + 4 > size_t(MAX_UDP_PACKET_SIZE)) return packet;
  UdpMessage m;
  m.WriteData(packet.data(), int(packet.size()));
  m.EndWriting();
  m.MakeCRCStamp();
  return std::string(m.GetBuffer(), size_t(m.GetSize()));
}

// The payload as the packet the peer at that address takes next.
void DeliverToPeer(NetworkDevice2& device, const IpAddress& from, NetworkPeer2* peer,
                   const std::string& payload) {
  const uint32_t sequence = peer ? (peer->LastReceivedSequence() + 1) & 0x7FFFFFFFu : 1;
  std::string packet;
  for (uint32_t word : {sequence, 0u})
    for (int shift = 24; shift >= 0; shift -= 8) packet += char(word >> shift);
  Deliver(device, from, Stamped(device, packet + payload));
}

// Level meshes without packages: a plain mesh that keeps its names (a name
// "Missing" is refused, as a missing package is).
Entity* MakeMesh(World&, EntityCreateArgs& args) {
  if (!args.fileName || !args.name || std::string(args.name) == "Missing") return nullptr;
  auto* mesh = new WorldMesh;
  mesh->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return mesh;
}

// The device's level: a world with physics, its entity link and channel
// layer.
struct Level {
  Level() : link(&world), channels(&world) {
    static PhysicsEngine* engine = [] {
      auto* e = new PhysicsEngine;
      e->Init();
      return e;
    }();
    World::SetEntityMaker(kEntityMesh, MakeMesh);
    world.SetPhysicsWorld(engine->MakePhysicsWorld(&world, 5.0f, 0.3f));
  }
  ~Level() { world.Release(); }
  World world;
  SyncEntityLink link;
  ChannelMessages channels;
};

// A frame numbered to reach past the history checks (op 11).
void DeliverFrame(NetworkDevice2& device, const IpAddress& from, uint8_t back, std::string body,
                  uint32_t now) {
  NetworkPeer2* peer = device.LowLayer_FindPeerByAddress(from);
  if (!peer) return;
  if (peer->state != NetworkPeer2::EStatePlaying) {
    worldframes::ResetHistory(*peer, 0, now);
    peer->state = NetworkPeer2::EStatePlaying;
  }
  worldframes::PeerFrames& frames = worldframes::FramesOf(*peer);
  const int32_t newest = frames.history.empty() ? 0 : frames.history.back().number;
  const bool server = device.IsServer();
  const int32_t number = server ? newest + 1 + back % 4 : newest - back % 4;
  const size_t at = server ? 1 : 5;
  if (body.size() >= at + 4)
    for (int i = 0; i < 4; ++i) body[at + size_t(i)] = char(uint32_t(number) >> (8 * i));
  DeliverToPeer(device, from, peer, std::string(1, char(ChannelMessages::kWorldFrame)) + body);
}

void Check(const NetworkDevice2& device, int mode) {
  if (device.pending.Count() > PendingConnections::kCapacity) std::abort();
  if (device.PeerCount() > 255) std::abort();
  if (mode != 0 && device.PeerCount() > 1) std::abort();
  if (device.GetState() < 0 || device.GetState() > 6) std::abort();
  // A server never takes a refused port; a client only from its server.
  if (device.IsServer() && (device.connectionReset || device.ReportsPortErrors())) std::abort();
  // A socket on one address always sends from it.
  if (device.ownAddress != 0 && device.ReplySource(kServer) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) return 0;
  Reader in(data, size);
  const uint8_t modeByte = in.Byte();
  const int mode = modeByte % 3;
  const bool everyAddress = (modeByte / fuzznet::kEveryAddress) & 1;
  const bool kernelReports = (modeByte / fuzznet::kKernelReports) & 1;
  gLocal = 0;

  FakeClock clock;
  SilentMenu menu;
  Level level;
  NetworkDevice2 device(&clock);
  device.SetLinks({&menu, &level.channels, &level.link, nullptr});
  if (!device.LowLayer_Open(0, !everyAddress, everyAddress ? "" : "127.0.0.1")) return 0;
  if (mode == 0) {
    device.serverInfo.maxPlayers = 300;
    device.LowLayer_StartServer();
    device.LoadNewMap("fuzz.mpk");
  } else {
    device.LowLayer_ConnectAsClient(kServer);
    // Nothing listens at the server's address: the kernel's reports would
    // end every client at its first tick.
    if (!kernelReports) device.ReportPortErrors(false);
    if (mode == 2) {
      Deliver(device, kServer, Prefixed(3) + std::string("0123456789\0\0", 12));
      Deliver(device, kServer, Prefixed(5) + std::string(1, '\0'));
    }
  }

  for (int ops = 0; ops < 4000 && in.More(); ++ops) {
    const uint8_t op = in.Byte() % Op::kOpCount;
    switch (op) {
      case Op::kRaw: {
        const IpAddress from = From(in);
        const size_t n = (in.Byte() | size_t(in.Byte()) << 8) % (MAX_UDP_PACKET_SIZE + 1);
        Deliver(device, from, in.Bytes(n));
        break;
      }
      case Op::kCommand: {
        const IpAddress from = From(in);
        const uint8_t command = in.Byte();
        Deliver(device, from, Prefixed(command) + in.Bytes(in.Byte()));
        break;
      }
      case Op::kAsk:
        Deliver(device, From(in), Prefixed(2));
        break;
      case Op::kConnect: {
        const IpAddress from = From(in);
        const uint8_t spectator = in.Byte();
        const uint8_t flags = in.Byte();
        const std::string password = in.Bytes(in.Byte());
        const PendingConnection* record = device.pending.Find(from);
        std::string challenge = "AAAAAAAAAA";
        if ((flags & 1) && record && record->challenge.AsChar())
          challenge = record->challenge.AsChar();
        std::string body = Prefixed(4);
        body += std::string((flags & 2) ? NetworkDevice2::OwnVersion().AsChar() : "x") + '\0';
        const String net = NetworkDevice2::OwnNetVersion();
        body += std::string((flags & 4) ? (net.AsChar() ? net.AsChar() : "") : "y") + '\0';
        body += challenge + '\0';
        body += char(spectator);
        body += password + '\0';
        body += std::string(5, '\0');
        Deliver(device, from, body);
        break;
      }
      case Op::kPacket: {
        const IpAddress from = From(in);
        std::string packet;
        for (int w = 0; w < 2; ++w) {
          const uint32_t word = in.Word();
          for (int shift = 24; shift >= 0; shift -= 8) packet += char(word >> shift);
        }
        packet += in.Bytes(in.Byte());
        Deliver(device, from, Stamped(device, packet));
        break;
      }
      case Op::kTick:
        clock.AdvanceMs(uint64_t(in.Byte()) * 50);
        device.PreTick();
        device.PostTick();
        break;
      case Op::kChallenge:
        Deliver(device, kServer, Prefixed(3) + in.Bytes(10) + '\0' + char(in.Byte()));
        break;
      case Op::kWelcome:
        Deliver(device, kServer, Prefixed(5) + char(in.Byte()));
        break;
      case Op::kAt: {
        const uint8_t v = in.Byte();
        gLocal = v ? htonl(0x7F4F0000 + v) : 0;
        break;
      }
      case Op::kChannel: {
        const IpAddress from = From(in);
        const uint8_t state = in.Byte() % 6;
        const int count = in.Byte() % 8 + 1;
        std::string payload;
        for (int i = 0; i < count; ++i) {
          payload += char(10 + in.Byte() % 9);
          payload += in.Bytes(in.Byte());
        }
        NetworkPeer2* peer = device.LowLayer_FindPeerByAddress(from);
        if (peer && state < 5) peer->state = state;
        DeliverToPeer(device, from, peer, payload);
        break;
      }
      case Op::kFrame: {
        const IpAddress from = From(in);
        const uint8_t back = in.Byte();
        const size_t n = (in.Byte() | size_t(in.Byte()) << 8) % (MAX_UDP_PACKET_SIZE + 1);
        DeliverFrame(device, from, back, in.Bytes(n), device.EngineMs());
        break;
      }
      case Op::kRefused: {
        const IpAddress to = From(in);
        const bool wasServer = device.IsServer();
        const int state = device.GetState();
        const bool taken = device.HandlePortUnreachable(to);
        if (taken && (wasServer || state < NetworkDevice2::kDeviceChallenging || to != kServer))
          std::abort();
        break;
      }
    }
    Check(device, mode);
  }
  // The synchronisers go before the world they point into.
  device.ResetEntityNumbers();
  return 0;
}
