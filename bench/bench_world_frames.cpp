// A dedicated server's world frames in the sample level: 16 headless
// clients (each a world and a network device of its own, on loopback) play
// with 200 synchronised bodies, half of them resting just above the hall's
// floor, the other half kept moving to and fro above the store (no
// gravity, the script's steady speed, turning at the ends of their runs).
// Each iteration is one frame period: four 10 ms ticks, the clients at the
// default 25 frames a second. Once every client holds every body, the
// frames carry the moving half only (the program fails otherwise).
//
//   ServerTick/ours      the server's CPU per tick: physics, moving the
//                        bodies, the device's passes and a world frame a
//                        client (deltas against the snapshot it
//                        acknowledged)
//   ServerTick/baseline  the same ticks sending the same frames as full
//                        records (every body's full state, as many
//                        datagrams of at most 1,350 bytes as that takes)
//     counters: bytes per client per second for both and their ratio
//     (goal <= 0.5); they agree when every client's copy of every body
//     stands where the server's body does (ours) and every full record of
//     the last frames reads back to it (baseline).
//   FrameBuild/ours      the world frames of the 16 clients, as the
//                        device's pass writes them (each body's state read
//                        once for them all)
//   FrameBuild/baseline  a plain loop over the same acknowledged snapshots
//                        that compares each record with its body, writes
//                        the same changed fields in the same bytes, keeps
//                        the new records and sends the frame the same way
//                        (goal <= 1.3x); both must send the same bytes and
//                        records. Like ours, it reads each body once for
//                        all the clients' frames.
//
// Times are the benchmark thread's CPU time (ThreadCpuClock); the clients'
// passes between the server's frames are not timed. Each agreement check
// compares the two sides of one run (repetitions apart). Before the frame
// build's sides, whatever else waits for a client goes out, so both sides'
// packets carry their frames alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "core/files/DataPath.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/UdpMessage.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/frames/WorldFrames.h"
#include "netgame/lifecycle/DefaultTweaksGameLink.h"
#include "netgame/sync/EntitySynchronizer.h"
#include "system/wiring/EngineWiring.h"
#include "tests/netgame/sync/SyncSide.h"
#include "tests/support/UdpTestSocket.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("FrameBuild", 1.3);
VEX_BENCH_COUNTER_GOAL("ServerTick/ours", "bytes ratio", 0.5);
VEX_BENCH_GOAL("ServerTick", 1.3);

namespace {

constexpr int kClients = 16;
constexpr int kBodies = 200;
constexpr int kResting = 100;
constexpr uint32_t kTickMs = 10;
constexpr int kTicksPerFrame = 4;
constexpr float kTick = 0.001f * kTickMs;
// The moving bodies' speed (m/s) and the length of their runs (m).
constexpr float kSpeed = 0.25f;
constexpr float kRun = 0.6f;
// Within the position record's quantisation.
constexpr float kNear = 0.01f;
constexpr int kIterations = 250;

constexpr uint8_t kKindFrame = 16;
constexpr uint8_t kUpdatesFlag = 0x02;
constexpr uint8_t kRigidBody = 1;

constexpr char kHooks[] = R"(
function Game:LoadLevel(name) end
function Game:AfterWorldSynchronization(file, level) end
function Game:OnPlay(on) end
function Game:AfterNewClientConnected(n) end
function Game_GetLevelMapSize(name) return 7 end
)";

// The sample level, which the clients are told to load (they "load" it at
// once: their worlds hold only what the frames bring).
struct SampleGame : DefaultTweaksGameLink {
  String WorldFileName() override { return String("../Data/maps/tworooms.mpk"); }
  String WorldLevelName() override { return String("tworooms"); }
  bool EndLevelLoad(const String&, bool) override { return true; }
};

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "bench_world_frames: %s\n", why);
  std::exit(1);
}

// The server: the sample level's world with its physics world.
struct Server {
  TempFolder tree;
  World world;
  PhysicsWorld* physics = nullptr;
  nettest::RecordingMenu menu;
  SyncEntityLink link{&world};
  ChannelMessages channels{&world};
  NetworkDevice2 device;

  Server(PhysicsEngine& engine, FakeClock& clock, SampleGame& game) : device(&clock) {
    physics = LoadSampleLevel(tree, engine, world);
    device.SetLinks({&menu, &channels, &link, nullptr, &game});
    if (!device.LowLayer_Open(0, true, "127.0.0.1") || !device.LowLayer_StartServer())
      Fail("the server does not start");
    device.levelName = "../Data/maps/tworooms.mpk";
  }
  ~Server() {
    device.ResetEntityNumbers();
    world.Release();
  }
};

// A body the scripts move: to and fro along z from its start.
struct Mover {
  Entity* entity;
  PhysicsObject* body;
  Vector start;
  float phase;  // seconds into its round
};

struct Game {
  FakeClock clock;
  PhysicsEngine engine;
  SampleGame game;
  std::unique_ptr<Server> server;
  std::vector<std::unique_ptr<synctest::Side>> clients;
  std::vector<Entity*> bodies;  // by network number order of making
  std::vector<uint32_t> numbers;
  std::vector<Mover> movers;
  // By network number: the server's body (the plain loop's array).
  std::vector<PhysicsObject*> byNumber;
  uint32_t ticks = 0;

  Game() {
    GEngineLog.SetTerminal(false);
    if (!GScript.Init() || !GScript.DoBuffer(nettest::kScripts, "=nettest") ||
        !GScript.DoBuffer(kHooks, "=hooks"))
      Fail("the scripts do not load");
    SetScriptEntityIdFn(synctest::ScriptEntityId);
    server = std::make_unique<Server>(engine, clock, game);
    // The bodies are plain meshes of the maker both sides use.
    World::SetEntityMaker(kEntityMesh, synctest::MakeTestMesh);
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<synctest::Side>(engine, clock));
      synctest::Side& c = *clients.back();
      c.device.SetLinks({&c.menu, &c.channels, &c.link, nullptr, &game});
      if (!c.device.LowLayer_Open(0, false, "")) Fail("a client's socket does not open");
      c.device.LowLayer_ConnectAsClient(IpAddress(udptest::Loopback(), server->device.ownPort));
    }
    for (int i = 0; i < 400 && !AllPlaying(); ++i) Tick();
    if (!AllPlaying()) Fail("the clients do not all join");

    // Resting: a 10 x 10 grid just above the hall's floor, clear of the
    // pillar. Moving: a 10 x 10 grid 2.5 m above the store's floor. None
    // falls: a body resting on the floor goes on changing by millionths
    // here (the kit does not put it to sleep), so the resting half rests
    // in the air, where nothing moves it.
    for (int i = 0; i < kBodies; ++i) {
      const bool rests = i < kResting;
      const int k = i % kResting;
      const Vector at = rests ? Vector(0.5f + 0.3f * float(k % 10), 0.5f,
                                       0.5f + 0.3f * float(k / 10))
                              : Vector(8.8f + 0.7f * float(k % 10), 2.5f,
                                       0.5f + 0.7f * float(k / 10));
      Entity* e = server->world.CreateEntity(kEntityMesh, "Items/crates.dat", "Crate", 1.0f, false);
      server->world.AddEntity(e);
      e->SetPositionAndRotation(at, Quaternion(1, 0, 0, 0));
      PhysicsObject* body =
          server->physics->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), 1, e, 0.1f, -1, false);
      if (!body) Fail("a body cannot be made");
      e->SetPhysicsObject(body);
      body->EnableGravity(false);
      if (!rests) movers.push_back({e, body, at, 0.37f * float(k)});
      server->device.SetSynchroState(e, 1);
      e->SetSynchroState(1);
      bodies.push_back(e);
      numbers.push_back(server->device.GetEntityNumber(e));
    }
    const uint32_t most = *std::max_element(numbers.begin(), numbers.end());
    byNumber.assign(size_t(most) + 1, nullptr);
    for (size_t i = 0; i < bodies.size(); ++i) byNumber[numbers[i]] = bodies[i]->GetPhysicsObject();

    // Every client gets every body.
    for (int i = 0; i < 3000 && !(AllSynchronized() && RestingHalfRests()); ++i) Tick();
    if (!AllSynchronized()) Fail("the bodies do not reach every client");
    if (!RestingHalfRests()) Fail("the resting half does not come to rest");
  }
  ~Game() {
    clients.clear();
    server.reset();
    GScript.Release();
  }

  bool AllPlaying() const {
    if (server->device.PeerCount() != kClients) return false;
    for (int i = 0; i < kClients; ++i)
      if (server->device.Peer(i)->state != NetworkPeer2::EStatePlaying) return false;
    for (const auto& c : clients)
      if (!c->device.ClientPeer() || c->device.ClientPeer()->state != NetworkPeer2::EStatePlaying)
        return false;
    return true;
  }
  bool AllSynchronized() const {
    for (const auto& c : clients)
      if (c->device.SynchronizerCount() != kBodies) return false;
    return true;
  }
  // The last frames updated no more records than there are moving bodies.
  bool RestingHalfRests() const {
    for (int i = 0; i < kClients; ++i)
      if (Peer(i).lastDownstream.entitiesUpdated > uint32_t(kBodies - kResting)) return false;
    return true;
  }

  // The scripts' move: a steady speed along z, turning at the run's ends
  // (the entity and its body, as ENTITY.SetPosition does).
  void MoveBodies() {
    const float t = float(ticks) * kTick;
    const float round = 2 * kRun / kSpeed;
    for (const Mover& m : movers) {
      const float into = std::fmod(t + m.phase, round);
      const bool out = into < round / 2;
      const float along = out ? into * kSpeed : (round - into) * kSpeed;
      const Vector at = m.start + Vector(0, 0, along);
      m.entity->SetPositionAndRotation(at, Quaternion(1, 0, 0, 0));
      m.body->SetPosition(at);
      m.body->SetVel(Vector(0, 0, out ? kSpeed : -kSpeed));
    }
  }

  // The server's part of a tick before its frames: the clock, physics, the
  // scripts' moves, the entities' tick, the device's receiving pass.
  void ServerBeforeFrames() {
    clock.AdvanceMs(kTickMs);
    ++ticks;
    server->physics->Tick(kTick);
    MoveBodies();
    server->world.Tick(kTick);
    server->device.PreTick();
  }
  void Clients() {
    for (const auto& c : clients) {
      c->device.PreTick();
      c->device.PostTick();
    }
  }
  void Tick() {
    ServerBeforeFrames();
    server->device.PostTick();
    Clients();
  }
  uint32_t FramesSent() const {
    uint32_t n = 0;
    for (int i = 0; i < kClients; ++i) n += Peer(i).StatsTotals().framesSent;
    return n;
  }
  // Ticks until one that sends the frames: every kTicksPerFrame-th tick
  // from here does.
  void Align() {
    for (int i = 0; i < 2 * kTicksPerFrame; ++i) {
      const uint32_t before = FramesSent();
      Tick();
      if (FramesSent() - before == uint32_t(kClients)) return;
    }
    Fail("the frames do not keep to their rate");
  }
  NetworkPeer2& Peer(int i) const { return *server->device.Peer(i); }
  uint32_t BytesSent(int i) const { return Peer(i).StatsTotals().bytesSent; }
  uint32_t BytesSentToAll() const {
    uint32_t n = 0;
    for (int i = 0; i < kClients; ++i) n += BytesSent(i);
    return n;
  }

  // Client copies that stand where the server's bodies do.
  int CopiesInPlace() const {
    int in = 0;
    for (const auto& c : clients)
      for (size_t i = 0; i < bodies.size(); ++i) {
        Entity* copy = c->device.GetEntityFromNumber(numbers[i]);
        const PhysicsObject* body = copy ? copy->GetPhysicsObject() : nullptr;
        if (body && (body->GetPosition() - bodies[i]->GetPhysicsObject()->GetPosition()).Length() <
                        kNear)
          ++in;
      }
    return in;
  }
};

Game& TheGame() {
  static Game game;
  return game;
}

// The acknowledged snapshot the peer's next frame is a delta against, and
// the number of the action frame it answers; null when no frame is due.
const NetSnapshot* BaseOf(NetworkPeer2& peer, int32_t& answering) {
  worldframes::PeerFrames& f = worldframes::FramesOf(peer);
  if (f.history.empty() || f.history.back().snapshot) return nullptr;
  const worldframes::HistoryEntry& answered = f.history.back();
  const worldframes::HistoryEntry* base = f.Find(answered.number - answered.distance);
  answering = answered.number;
  return base && base->snapshot ? base->snapshot.get() : nullptr;
}

// ---------------------------------------------------------------------------
// The plain loop: one client's frame of changed fields.

struct PlainRecord {
  uint32_t number;
  Vector position, velocity, angularVelocity;
  Quaternion rotation;
  uint8_t group, gravity;
};

struct PlainFrames {
  UdpMessage frame{MAX_UDP_PACKET_SIZE};
  std::vector<PlainRecord> kept[kClients];
  uint64_t bytes = 0, records = 0;

  // Every body's state, read once for all the clients' frames (by number).
  std::vector<PlainRecord> current;

  bool Differ(const Vector& a, const Vector& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

  void ReadBodies(const Game& game) {
    current.resize(game.byNumber.size());
    for (size_t n = 0; n < game.byNumber.size(); ++n) {
      const PhysicsObject* o = game.byNumber[n];
      if (!o) continue;
      PlainRecord& r = current[n];
      r = PlainRecord{uint32_t(n), o->GetPosition(), o->GetVel(), o->GetAngularVel(),
                      o->GetRotQuaternion(), uint8_t(std::clamp(o->GetCollisionGroup(), 0, 63)), 0};
      const Vector g = o->GetGravity();
      r.gravity = (g.x != 0 || g.y != 0 || g.z != 0) ? 1 : 0;
    }
  }

  void Write(Game& game, int client, const NetSnapshot& base, int32_t answering) {
    NetworkPeer2& peer = game.Peer(client);
    std::vector<PlainRecord>& out = kept[client];
    out.clear();
    UdpMessage& m = frame;
    m.Received(0);
    m.WriteByte(kKindFrame);
    m.WriteByte(0);
    m.WriteUShort(base.stringBoundary);
    m.WriteUShort(base.paramBoundary);
    m.WriteLong(answering);
    m.WriteByte(0);
    const int headerEnd = m.GetPos();
    int count = 0;
    for (const NetEntityRecord& b : base.records) {
      PlainRecord now = current[b.number];
      out.push_back(now);
      uint8_t flags = 0;
      if (Differ(now.position, b.position)) flags |= 0x01;
      if (!syncrecords::SameRotation(now.rotation, b.rotation)) flags |= 0x02;
      if (Differ(now.velocity, b.velocity)) flags |= 0x04;
      if (Differ(now.angularVelocity, b.angularVelocity)) flags |= 0x08;
      if (now.group != b.group) flags |= 0x10;
      if (now.gravity != b.gravity) flags |= 0x20;
      if (!flags) continue;
      const int start = m.GetPos();
      m.WriteULongOptimized((b.number + 1) * 4);
      m.WriteByte(EntitySynchronizer::kStateDelta);
      m.WriteByte(flags);
      if (flags & 0x01) m.WritePositionOptimized(now.position);
      if (flags & 0x02) m.WriteQuaternionOptimized2(now.rotation);
      if (flags & 0x04) m.WriteLinearVelocityOptimized(now.velocity);
      if (flags & 0x08) m.WriteAngularVelocityOptimized(now.angularVelocity);
      if (flags & 0x10) m.WriteByte(now.group);
      if (count == worldframes::kMostCount || m.GetPos() > worldframes::kFrameBytes) {
        m.Seek(start);  // a later frame carries it
        continue;
      }
      ++count;
    }
    if (count) {
      const int end = m.GetPos();
      m.Seek(1);
      m.WriteByte(kUpdatesFlag);
      m.Seek(headerEnd - 1);
      m.WriteByte(uint8_t(count));
      m.Seek(end);
    } else {
      m.Seek(headerEnd - 1);
    }
    m.EndWriting();
    const uint32_t before = game.BytesSent(client);
    peer.SendPacket(&m);
    bytes += game.BytesSent(client) - before;
    records += uint64_t(count);
  }
};

// ---------------------------------------------------------------------------
// Full records: every body's whole state, in as many datagrams as it takes.

struct FullFrames {
  UdpMessage datagram{MAX_UDP_PACKET_SIZE};
  UdpMessage record{MAX_UDP_PACKET_SIZE};
  PhysicsParamTable tables[kClients];
  // What the last frames read back to (the agreement check), and the
  // reader's copies of the tables.
  PhysicsParamTable readTables[kClients];
  std::vector<Vector> readBack[kClients];
  uint64_t bytes = 0;

  void Start(int32_t answering, uint16_t paramBoundary) {
    datagram.Received(0);
    datagram.WriteByte(kKindFrame);
    datagram.WriteByte(kUpdatesFlag);
    datagram.WriteUShort(0);
    datagram.WriteUShort(paramBoundary);
    datagram.WriteLong(answering);
    datagram.WriteByte(0);
  }
  // Sends the datagram; or, for the agreement check, reads it back.
  void Send(Game& game, int client, int count, bool check) {
    const int end = datagram.GetPos();
    datagram.Seek(10);
    datagram.WriteByte(uint8_t(count));
    datagram.Seek(end);
    datagram.EndWriting();
    if (check) {
      ReadBack(client, count);
      return;
    }
    const uint32_t before = game.BytesSent(client);
    game.Peer(client).SendPacket(&datagram);
    bytes += game.BytesSent(client) - before;
  }

  void Write(Game& game, int client, int32_t answering, bool check = false) {
    PhysicsParamTable& table = tables[client];
    if (check) {
      readTables[client] = table;
      readBack[client].clear();
    }
    const uint16_t boundary = table.Count();
    table.sendBoundary = boundary;
    Start(answering, boundary);
    int count = 0;
    for (Entity* e : game.bodies) {
      UdpMessage& r = record;
      r.Received(0);
      EntitySynchronizer::WriteHeader(r, game.server->device.GetEntityNumber(e),
                                      EntitySynchronizer::kMesh);
      r.WriteByte(EntitySynchronizer::kGainedPhysics);
      r.WriteByte(kRigidBody);
      syncrecords::WriteRigidBody(r, table, *e->GetPhysicsObject(), *e, true);
      if (count == worldframes::kMostCount ||
          datagram.GetPos() + r.GetPos() > worldframes::kFrameBytes) {
        Send(game, client, count, check);
        Start(answering, boundary);
        count = 0;
      }
      datagram.WriteData(r.GetBuffer(), r.GetPos());
      ++count;
    }
    Send(game, client, count, check);
  }

  // The datagram's records read back with the engine's readers.
  void ReadBack(int client, int count) {
    UdpMessage& m = datagram;
    m.Seek(4);
    PhysicsParamTable& table = readTables[client];
    table.receiveBoundary = m.ReadUShort();
    m.Seek(11);
    for (int i = 0; i < count; ++i) {
      uint32_t number = 0;
      uint8_t kind = 0;
      RigidBodyState state;
      if (!EntitySynchronizer::ReadHeader(m, number, kind) ||
          m.ReadByte() != EntitySynchronizer::kGainedPhysics || m.ReadByte() != kRigidBody ||
          !syncrecords::ReadRigidBody(m, table, true, state))
        return;
      readBack[client].push_back(state.position);
    }
  }
  int RecordsInPlace(const Game& game) const {
    int in = 0;
    for (int c = 0; c < kClients; ++c)
      for (size_t i = 0; i < readBack[c].size() && i < game.bodies.size(); ++i)
        if ((readBack[c][i] - game.bodies[i]->GetPhysicsObject()->GetPosition()).Length() < kNear)
          ++in;
    return in;
  }
};

// Both sides' ends of one run compared (each run of a repetition apart).
void Agree(benchmark::State& state, const char* what, double ours, double baseline) {
  static int runs = 0;
  const std::string pair = std::string(what) + " (run " + std::to_string(++runs) + ")";
  CheckSidesAgree(state, pair, true, ours);
  CheckSidesAgree(state, pair, false, baseline);
}

using Clock = ThreadCpuClock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bytes per client per second of the last ServerTick run.
double gOursBytes = 0, gFullBytes = 0;

void ServerTick(benchmark::State& state) {
  Game& game = TheGame();
  FullFrames full;
  Clock::duration ours{}, baseline{};
  uint64_t oursBytes = 0;
  game.Align();
  const uint32_t framesBefore = game.FramesSent();
  for (auto _ : state) {
    Clock::duration shared{}, oursFrames{}, fullFrames{};
    for (int t = 0; t < kTicksPerFrame; ++t) {
      const bool frames = t == kTicksPerFrame - 1;
      Clock::time_point at = Clock::now();
      game.ServerBeforeFrames();
      shared += Clock::now() - at;
      if (frames) {
        int32_t answering[kClients];
        for (int i = 0; i < kClients; ++i) {
          if (!BaseOf(game.Peer(i), answering[i])) {
            FailBenchmark(state, "a client's frame was not due");
            return;
          }
        }
        const uint32_t before = game.BytesSentToAll();
        at = Clock::now();
        game.server->device.WriteServerFrames(game.server->device.EngineMs());
        oursFrames += Clock::now() - at;
        oursBytes += game.BytesSentToAll() - before;
        at = Clock::now();
        for (int i = 0; i < kClients; ++i) full.Write(game, i, answering[i]);
        fullFrames += Clock::now() - at;
      }
      // The rest of the device's pass: what either server sends besides
      // its frames.
      uint32_t before[kClients];
      for (int i = 0; i < kClients; ++i) before[i] = game.BytesSent(i);
      at = Clock::now();
      game.server->device.PostTick();
      shared += Clock::now() - at;
      for (int i = 0; i < kClients; ++i) {
        oursBytes += game.BytesSent(i) - before[i];
        full.bytes += game.BytesSent(i) - before[i];
      }
      game.Clients();
    }
    ours += shared + oursFrames;
    baseline += shared + fullFrames;
    state.SetIterationTime(Seconds(shared + oursFrames) / kTicksPerFrame);
  }
  if (game.FramesSent() - framesBefore != uint32_t(state.iterations()) * kClients)
    FailBenchmark(state, "ServerTick: a client missed a frame");
  const double seconds = double(state.iterations()) * kTicksPerFrame * kTick;
  gOursBytes = double(oursBytes) / kClients / seconds;
  gFullBytes = double(full.bytes) / kClients / seconds;
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baseline).count() / kTicksPerFrame /
      double(state.iterations());
  state.counters["B/client/s"] = gOursBytes;
  state.counters["full B/client/s"] = gFullBytes;
  state.counters["bytes ratio"] = gOursBytes / gFullBytes;
  for (int i = 0; i < kClients; ++i) full.Write(game, i, 0, true);
  Agree(state, "ServerTick: bodies in place", game.CopiesInPlace(), full.RecordsInPlace(game));
}

void FrameBuild(benchmark::State& state) {
  Game& game = TheGame();
  PlainFrames plain;
  Clock::duration baselineTime{};
  uint64_t oursBytes = 0, oursRecords = 0;
  game.Align();
  for (auto _ : state) {
    for (int t = 0; t < kTicksPerFrame - 1; ++t) game.Tick();
    game.ServerBeforeFrames();
    const NetSnapshot* bases[kClients];
    int32_t answering[kClients];
    for (int i = 0; i < kClients; ++i) {
      bases[i] = BaseOf(game.Peer(i), answering[i]);
      if (!bases[i]) {
        FailBenchmark(state, "a client's frame was not due");
        return;
      }
    }
    // Whatever else waits to go to a client (a reliable block, the game's
    // state) goes first, so both sides' packets carry their frames alone.
    for (int i = 0; i < kClients; ++i) game.Peer(i).SendPacket(nullptr);
    const Clock::time_point start = Clock::now();
    plain.ReadBodies(game);
    for (int i = 0; i < kClients; ++i) plain.Write(game, i, *bases[i], answering[i]);
    const Clock::time_point middle = Clock::now();
    const uint32_t before = game.BytesSentToAll();
    game.server->device.WriteServerFrames(game.server->device.EngineMs());
    const Clock::time_point end = Clock::now();
    oursBytes += game.BytesSentToAll() - before;
    for (int i = 0; i < kClients; ++i) oursRecords += game.Peer(i).lastDownstream.entitiesUpdated;
    baselineTime += middle - start;
    state.SetIterationTime(Seconds(end - middle));
    game.server->device.PostTick();
    game.Clients();
  }
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
  state.counters["records/frame"] =
      double(oursRecords) / double(state.iterations()) / kClients;
  Agree(state, "FrameBuild: bytes sent", double(oursBytes), double(plain.bytes));
  Agree(state, "FrameBuild: records", double(oursRecords), double(plain.records));
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  SetDataFolder(VEX_BIN_DIR "/../Data/");
  benchmark::RegisterBenchmark("ServerTick/ours", ServerTick)
      ->UseManualTime()
      ->Iterations(kIterations);
  benchmark::RegisterBenchmark("FrameBuild/ours", FrameBuild)
      ->UseManualTime()
      ->Iterations(kIterations);
  const int status = RunBenchmarks(argc, argv, {"--benchmark_repetitions=3"});
  std::printf("\nbytes per client per second (last run): ours %.0f, full records %.0f: %.2fx "
              "(goal <= 0.5)\n",
              gOursBytes, gFullBytes, gFullBytes > 0 ? gOursBytes / gFullBytes : 0.0);
  return status;
}
