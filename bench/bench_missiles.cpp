// Multiplayer missiles: 200 missiles flying and bouncing in the sample
// level for 10 simulated seconds (625 fixed steps of 16 ms), flown by their
// controllers (the phantom keeps each missile's cast pairs as its reach
// moves), against the same flights written as a plain loop: the same
// integration, sub-steps, quantisation, bounces (the rest of a step's reach
// looked at afresh after each), free-place test and stuck-missile search
// (the same offsets, drawn from the flight). Where the controller keeps a
// cast pair (a counted reference and a hit record) per body in its
// phantom's region, the plain loop asks the kit world for the bodies in the
// region (KitWorld::QueryAabb) and keeps bare pointers to those the group
// filter lets in, in the order they came in (a hit at the same distance
// from two bodies goes to the later one, on both sides), and casts the box
// against each of them. The missiles are one volley (one system group of
// the filter), so they never meet each other: the baseline leaves out
// placing and turning the kit bodies, the arming rule (the level holds no
// players or ragdolls) and collision messages. Both sides start from the same states, with fresh
// controllers, and are checked to end with the same ones.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "physics/object/MPMissileController.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/KitGroupFilter.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Missiles200x10s", 1.3);

namespace {

constexpr int kMissiles = 200;
constexpr int kSteps = 625;
constexpr int kStepMs = 16;
constexpr float kSize = 0.1f;

class BenchEnvironment final : public MissileEnvironment {
 public:
  uint32_t NowMs() const override { return 0; }
  int32_t FrameCounter() const override { return 0; }
  bool IsClient() const override { return false; }
  bool ReportsCollisions(Entity*) const override { return false; }
  void Collision(Entity*, const Vector&, const Vector&, Entity*, KitBody*, KitBody*) override {}
};

// The same flight as MPMissileController's, without a phantom.
struct PlainFlight {
  MissileState s;
  Vec4 half;
  float damping, bounceFriction, bounciness;
  KitBody* own;
  const KitGroupFilter* filter;
  // The bodies in the region, by id (the world's order), and those the
  // filter lets in, in the order they came in.
  std::vector<KitBody*> inside, reach;

  static bool ById(const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); }

  // The region moves: bodies that left it are dropped (the last one takes
  // the place), those that came in are added, walking both lists by id.
  void Region(const KitWorld& world, std::vector<KitBody*>& query, const KitAabb& box) {
    world.QueryAabb(box, query);
    size_t i = 0, j = 0;
    while (i < inside.size() || j < query.size()) {
      if (j == query.size() || (i < inside.size() && ById(inside[i], query[j]))) {
        for (size_t k = reach.size(); k-- > 0;) {
          if (reach[k] != inside[i]) continue;
          reach[k] = reach.back();
          reach.pop_back();
          break;
        }
        ++i;
      } else if (i == inside.size() || ById(query[j], inside[i])) {
        KitBody* body = query[j];
        if (body != own && filter->IsCollisionEnabled(own->GetFilterWord(), body->GetFilterWord()))
          reach.push_back(body);
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
    inside.swap(query);
  }

  KitAabb Around(const Vec4& p) const { return KitAabb{(p - half).Xyz(), (p + half).Xyz()}; }

  // The nearest hit among the bodies in reach (the last one wins ties).
  int Closest(const Vec4& from, const Vec4& to, KitBoxHit& best) const {
    int found = -1;
    for (int i = int(reach.size()); i-- > 0;) {
      const KitBody* body = reach[size_t(i)];
      KitBoxHit hit;
      if (!body->CastBox(half.Xyz(), from.Xyz(), to.Xyz(), hit)) continue;
      if (found < 0 || hit.fraction < best.fraction) {
        best = hit;
        found = i;
      }
    }
    return found;
  }

  void Step(KitWorld& world, std::vector<KitBody*>& query) {
    using namespace MissileFlags;
    constexpr uint8_t kDone = kStopsOnHit | kStopped;
    if ((s.flags & kDone) == kDone) return;
    float t = float(s.stepMs);
    Vec4 v(MPMissileController::ReadBack(s.velocity[0]),
           MPMissileController::ReadBack(s.velocity[1]),
           MPMissileController::ReadBack(s.velocity[2]), 0);
    if (damping > 0) v *= 1.0f - t * damping * 0.001f;
    Region(world, query, MPMissileController::StepReach(s.position, v * t * 0.001f, half));
    Vec4 end;
    bool hitEveryPass = true;
    for (int pass = 0; pass < 5; ++pass) {
      if ((s.flags & kDone) == kDone) return;
      end = s.position + v * t * 0.001f;
      KitBoxHit hit;
      if (Closest(s.position, end, hit) < 0) {
        hitEveryPass = false;
        break;
      }
      const float f = hit.fraction > 0 ? hit.fraction : 0.0f;
      Vec4 n(-hit.normal.x, -hit.normal.y, -hit.normal.z, 0);
      const float length = n.Length3();
      n = length > 0 ? n * (1.0f / length) : Vec4();
      const float hitTime = t * f;
      s.stepMs = uint8_t(t - std::floor(hitTime));
      t = float(s.stepMs);
      s.position = Lerp(s.position, end, f);
      if (s.flags & kStopsOnHit) {
        s.flags |= kStopped;
      } else {
        if (s.flags & kGravity) v.y -= MPMissileController::kGravity * (hitTime * 0.001f);
        const float k = v.Dot3(n) * (bounciness + 1.01f);
        v = (v - n * k) * (1.0f - bounceFriction);
        // The rest of the step goes another way: its reach afresh.
        Region(world, query, MPMissileController::StepReach(s.position, v * t * 0.001f, half));
      }
    }
    if (hitEveryPass) return;
    s.position = end;
    if (s.flags & kGravity) {
      v.y -= MPMissileController::kGravity * t * 0.001f;
      s.stepMs = 0;
    }
    s.velocity[0] = MPMissileController::Quantize(v.x);
    s.velocity[1] = MPMissileController::Quantize(v.y);
    s.velocity[2] = MPMissileController::Quantize(v.z);
  }

  void Advance(KitWorld& world, std::vector<KitBody*>& query, uint32_t ms) {
    if (ms > 25) {
      Advance(world, query, ms / 2);
      Advance(world, query, ms - ms / 2);
      return;
    }
    if ((s.flags & MissileFlags::kFacesVelocity) && s.ageMs > 200)
      s.flags |= MissileFlags::kGravity;
    s.stepMs = uint8_t(ms);
    Step(world, query);
    s.ageMs = uint16_t(s.ageMs + ms);
  }

  bool Free(KitWorld& world, std::vector<KitBody*>& query, const Vec4& p) {
    Region(world, query, Around(p));
    KitBoxHit hit;
    return Closest(p, p, hit) < 0;
  }

  // A stuck missile goes back to its last free place, else tries three
  // places beside it.
  void Correct(KitWorld& world, std::vector<KitBody*>& query) {
    if (Free(world, query, s.position)) {
      s.lastFreePosition = s.position;
      return;
    }
    const Vec4 d = s.position - s.lastFreePosition;
    if (std::fabs(d.x) > 0.001f || std::fabs(d.y) > 0.001f || std::fabs(d.z) > 0.001f) {
      s.position = s.lastFreePosition;
      if (Free(world, query, s.position)) return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      Vec4 p = s.lastFreePosition;
      p.x += MPMissileController::Jitter(s, attempt, 0);
      p.y += MPMissileController::Jitter(s, attempt, 1);
      p.z += MPMissileController::Jitter(s, attempt, 2);
      s.position = p;
      if (Free(world, query, s.position)) return;
    }
    s.position = s.lastFreePosition;
  }

  void Simulate(KitWorld& world, std::vector<KitBody*>& query, uint32_t ms) {
    MovementFloatScope floats;
    Correct(world, query);
    Advance(world, query, ms);
  }
};

struct Scene {
  TempFolder tree;
  PhysicsEngine engine;
  World world;
  PhysicsWorld* physics = LoadSampleLevel(tree, engine, world);
  BenchEnvironment environment;
  std::vector<KitRef<KitBody>> bodies;
  std::vector<std::unique_ptr<MPMissileController>> missiles;
  std::vector<MissileState> start;
  std::vector<uint32_t> kinds;

  Scene() {
    KitWorld& kitWorld = physics->Impl().GetKitWorld();
    PhysicsKit& kit = physics->Impl().Kit();
    KitRef<KitBoxShape> shape = kit.CreateBox(Vector(kSize, kSize, kSize));
    const uint32_t mix[] = {2, 4, 5, 2, 4, 7, 0};
    for (int i = 0; i < kMissiles; ++i) {
      // Spread over both rooms, clear of the pillar and the crates.
      const bool hall = i % 2 == 0;
      const Vector at(hall ? 0.6f + float(i % 5) * 0.5f : 9.0f + float(i % 7) * 0.4f,
                      0.8f + float(i % 6) * 0.5f, 0.6f + float((i / 7) % 12) * 0.6f);
      KitBodyDesc desc;
      desc.shape = shape.Get();
      desc.mass = KitBoxMass(Vector(kSize, kSize, kSize), 1.0f);
      desc.transform.translation = at;
      desc.linearVelocity =
          Vector(std::sin(float(i)) * 12, 3 + float(i % 4), std::cos(float(i)) * 12);
      desc.friction = 0.2f + 0.1f * float(i % 3);
      desc.filterWord = (1u << 16) | 10;
      KitRef<KitBody> body = kit.CreateBody(desc);
      kitWorld.AddBody(*body);
      bodies.push_back(body);
      kinds.push_back(mix[i % 7]);
      missiles.push_back(
          std::make_unique<MPMissileController>(kitWorld, *body, kSize, kinds.back(), environment));
      start.push_back(missiles.back()->state);
    }
  }

  // Fresh controllers at the start (a phantom's pairs keep the order their
  // bodies came in, which the last flight left behind).
  void Launch() {
    KitWorld& kitWorld = physics->Impl().GetKitWorld();
    for (size_t i = 0; i < missiles.size(); ++i) {
      missiles[i].reset();
      bodies[i]->SetPosition(start[i].position.Xyz());
      missiles[i] =
          std::make_unique<MPMissileController>(kitWorld, *bodies[i], kSize, kinds[i], environment);
      missiles[i]->state = start[i];
    }
  }

  void FlyOurs() {
    for (int step = 0; step < kSteps; ++step)
      for (auto& m : missiles) m->Simulate(kStepMs);
  }

  // The plain flights at the start, each with the region a controller
  // starts with (the box around it).
  std::vector<PlainFlight> Plain(std::vector<KitBody*>& query) const {
    const KitWorld& kitWorld = physics->Impl().GetKitWorld();
    const auto* filter = dynamic_cast<const KitGroupFilter*>(kitWorld.GetCollisionFilter());
    std::vector<PlainFlight> plain;
    for (size_t i = 0; i < missiles.size(); ++i) {
      plain.push_back({start[i], missiles[i]->halfExtents, missiles[i]->linearDamping,
                       missiles[i]->bounceFriction, missiles[i]->bounciness, bodies[i].Get(),
                       filter, {}, {}});
      plain.back().Region(kitWorld, query, plain.back().Around(start[i].position));
    }
    return plain;
  }
};

bool Same(const MissileState& a, const MissileState& b) {
  return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
         std::memcmp(a.velocity, b.velocity, sizeof a.velocity) == 0 && a.flags == b.flags &&
         a.ageMs == b.ageMs;
}

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_Missiles_ours(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    state.PauseTiming();
    scene.Launch();
    state.ResumeTiming();
    scene.FlyOurs();
  }
  int bounced = 0;
  for (auto& m : scene.missiles)
    if (m->state.position.y < 3.5f) ++bounced;
  state.counters["missiles"] = double(kMissiles);
  state.counters["below_start"] = double(bounced);
}
BENCHMARK(BM_Missiles_ours)->Name("Missiles200x10s/ours")->Unit(benchmark::kMillisecond);

void BM_Missiles_baseline(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.Launch();
  scene.FlyOurs();
  KitWorld& world = scene.physics->Impl().GetKitWorld();
  std::vector<KitBody*> query;
  std::vector<PlainFlight> plain;
  for (auto _ : state) {
    plain = scene.Plain(query);
    for (int step = 0; step < kSteps; ++step)
      for (PlainFlight& f : plain) f.Simulate(world, query, kStepMs);
  }
  int agree = 0;
  for (size_t i = 0; i < plain.size(); ++i) agree += Same(plain[i].s, scene.missiles[i]->state);
  state.counters["agree"] = double(agree);
  if (agree != kMissiles) state.SkipWithError("the plain flights end elsewhere");
}
BENCHMARK(BM_Missiles_baseline)->Name("Missiles200x10s/baseline")->Unit(benchmark::kMillisecond);

}  // namespace

VEX_BENCH_MAIN();
