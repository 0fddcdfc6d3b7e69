// Single-player movement: one frame of movement steps (PhysicsObject::
// PlayerAction) for 32 players walking, turning and now and then jumping
// through the sample level (loaded as the engine loads it), against the kit
// queries those steps make issued bare: each floor ray cast through the
// kit world with a collector that only skips the player's own body, each
// stair-probe volume's candidates (the kit's bounding-box query and its
// yes/no overlap of each candidate with the box) and each stair probe cast
// against its body. The queries of one frame are recorded through the
// object's query hook and both sides are checked to agree on which of them
// hit. Only the steps are timed on our side (the physics world's step
// between frames is not), so the ratio is the movement's whole cost to the
// queries it makes.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/collide/StepCheckPhantom.h"
#include "physics/engine/PhysicsEngine.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "system/links/EngineLinks.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("PlayerSteps32", 1.3);

namespace {

constexpr int kPlayers = 32;
constexpr float kFrame = 1.0f / 30;
constexpr float kSize = 0.85f;

class LevelEnvironment final : public CharacterEnvironment {
 public:
  explicit LevelEnvironment(const World& w) : world(w) {}
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector& p) const override { return world.NearLadder(p); }
  bool OnIce(const Vector& p) const override { return world.OnIce(p); }
  int32_t FrameCounter() const override { return frame; }
  uint32_t NowMs() const override { return 0; }
  void HitGround(Entity*, float) override {}
  const World& world;
  PhysicsTweaks tweaks;
  int32_t frame = 0;
};

using Query = PhysicsObject::MovementQuery;

struct Recorded {
  const KitBody* own = nullptr;
  Query query;
};

struct Level {
  TempFolder tree;
  PhysicsEngine engine;
  World world;
  std::unique_ptr<LevelEnvironment> environment;
  CharacterEnvironment* previous = nullptr;
  PhysicsWorld* physics = nullptr;
  std::vector<std::unique_ptr<Entity>> owners;
  std::vector<PhysicsObject*> players;
  int frame = 0;

  Level() {
    physics = LoadSampleLevel(tree, engine, world);
    environment = std::make_unique<LevelEnvironment>(world);
    previous = SetCharacterEnvironment(environment.get());
    // Four rows of eight across both rooms, clear of the pillar and crates.
    for (int i = 0; i < kPlayers; ++i) {
      owners.push_back(std::make_unique<Entity>());
      const Vector at(1.0f + 1.9f * float(i % 8), 1.2f, 5.2f + 0.8f * float(i / 8));
      PhysicsObject* object =
          physics->CreatePhysicsObject(at, Quaternion(1, 0, 0, 0), PhysicsObject::kPlayerKind,
                                       owners.back().get(), kSize, -1, false);
      if (!object) std::abort();
      owners.back()->SetPhysicsObject(object);
      players.push_back(object);
    }
    for (int i = 0; i < 20; ++i) Frame(false);  // on the floor
  }
  ~Level() {
    for (auto& owner : owners) owner->SetPhysicsObject(nullptr);
    SetCharacterEnvironment(previous);
  }

  // The steps of one frame: forward, each player turning its own way, one
  // in eight jumping.
  void Steps() {
    for (int i = 0; i < kPlayers; ++i) {
      const float yaw = float(i) * 0.7f + float(frame) * (i % 2 ? 0.05f : -0.05f);
      const Vector look(std::sin(yaw), 0, -std::cos(yaw));
      const Vector side(std::cos(yaw), 0, std::sin(yaw));
      PhysicsObject& p = *players[size_t(i)];
      p.actions = PhysicsObject::kActionForward |
                  ((frame + i) % 8 == 0 ? PhysicsObject::kActionJump : 0);
      p.PlayerAction(look, side);
    }
  }
  // The world between frames.
  void Advance() {
    physics->Tick(kFrame);
    for (PhysicsObject* p : players) p->UpdateEntity(0);
    ++frame;
    ++environment->frame;
  }
  void Frame(bool) {
    Steps();
    Advance();
  }

  // Every query of the steps goes into out (null: none).
  void Record(std::vector<Recorded>* out) {
    contexts.resize(players.size());
    for (size_t i = 0; i < players.size(); ++i) {
      contexts[i] = {out, players[i]->GetHavokBody()};
      players[i]->onMovementQueryContext = &contexts[i];
      players[i]->onMovementQuery = nullptr;
      if (out)
        players[i]->onMovementQuery = [](void* c, const Query& q) {
          auto* context = static_cast<Context*>(c);
          context->out->push_back({context->own, q});
        };
    }
  }
  struct Context {
    std::vector<Recorded>* out;
    const KitBody* own;
  };
  std::vector<Context> contexts;
};

Level& TheLevel() {
  static Level level;
  return level;
}

// The bare ray: the closest body but the player's own.
struct SkipOwn final : KitRayCollector {
  explicit SkipOwn(const KitBody* body) : own(body) {}
  bool Admit(const KitBody& body) override { return &body != own; }
  const KitBody* own;
};

struct Bare {
  const KitWorld& world;
  std::vector<KitBody*> near;
  // The bodies that can hold a step (the same test as the movement's).
  StepCheckPhantom admits;

  explicit Bare(PhysicsWorldImpl& impl)
      : world(impl.GetKitWorld()), admits(impl.Tweaks().playerMove.maximalItemPushMass) {}
  bool Issue(const Recorded& r) {
    const Query& q = r.query;
    switch (q.kind) {
      case Query::kRay: {
        SkipOwn collector(r.own);
        world.CastRay(q.from, q.to, collector);
        return collector.hit.body != nullptr;
      }
      case Query::kVolume: {
        KitAabb volume;
        volume.min = q.from - q.to;
        volume.max = q.from + q.to;
        world.QueryAabb(volume, near);
        bool any = false;
        for (KitBody* body : near)
          if (body != r.own && admits.Admits(*body) && world.OverlapsBox(*body, volume)) any = true;
        return any;
      }
      case Query::kProbe: {
        KitRayHit hit;
        return q.body->CastRay(q.from, q.to, hit);
      }
    }
    return false;
  }
};

// Each iteration runs a frame's steps (timed as ours) with their queries
// recorded, issues the same queries bare at once (timed as the baseline,
// reported in the counter "baseline"), then steps the world (untimed): both
// sides see the same frames under the same load. Both are timed by the CPU
// time of the benchmark's thread, so the frame's figure holds on a busy
// machine too.
void BM_PlayerSteps(benchmark::State& state) {
  Level& level = TheLevel();
  Bare bare(level.physics->Impl());
  std::vector<Recorded> queries;
  queries.reserve(4096);
  level.Record(&queries);
  double baseline = 0;
  long issued = 0, disagree = 0;
  for (auto _ : state) {
    queries.clear();
    const auto start = ThreadCpuClock::now();
    level.Steps();
    const auto middle = ThreadCpuClock::now();
    int hits = 0;
    for (const Recorded& r : queries) hits += bare.Issue(r);
    const auto end = ThreadCpuClock::now();
    benchmark::DoNotOptimize(hits);
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    baseline += std::chrono::duration<double, std::micro>(end - middle).count();
    // The answers compared outside the timing: the floor collector's
    // filters (glass, some groups, hidden bodies) may cut a ray the bare
    // one does not, so a few may differ.
    for (const Recorded& r : queries) disagree += bare.Issue(r) != r.query.hit;
    issued += long(queries.size());
    level.Advance();
  }
  level.Record(nullptr);
  if (issued == 0 || disagree * 20 > issued) {
    FailBenchmark(state, "the bare queries disagree with the movement's");
    return;
  }
  state.counters["baseline"] = baseline / double(state.iterations());
  state.counters["queries"] = double(issued) / double(state.iterations());
  state.counters["steps"] =
      benchmark::Counter(double(kPlayers), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlayerSteps)
    ->Name("PlayerSteps32/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN()
