// Character movement: one round of commands (25 ms, walking and turning)
// for 32 characters in the sample level (its two rooms, as the game loads
// them), against the kit's own box sweeps (KitBody::CastBox) that the
// movement made in such a round, replayed from where to where it cast them
// against the same bodies. The ratio is the movement's whole cost to the
// sweeps it makes. The baseline replays one recorded round (the first after
// the characters settle) while ours walks on, so the sweeps of a round are
// printed on both sides ("sweeps"); before timing, ours records its own
// first round after settling and it must be the baseline's (the same
// sweeps, from and to the same places); ours's "sweeps" is the average of
// rounds recorded untimed between its timed ones. What the baseline leaves out is the
// movement's own work around the sweeps: the pair lists, the steps up and
// down, the ground check and the command's bookkeeping.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletKit.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("CharacterRound32", 1.3);

namespace {

constexpr int kCharacters = 32;

class BenchEnvironment final : public CharacterEnvironment {
 public:
  const PhysicsTweaks& Tweaks() const override { return tweaks; }
  bool NearLadder(const Vector&) const override { return false; }
  uint32_t NowMs() const override { return 0; }
  void HitGround(Entity*, float) override {}
  PhysicsTweaks tweaks;
};

struct Sweep {
  const KitBody* body;
  Vector from, to;
};

struct Scene {
  BenchEnvironment environment;
  TempFolder tree;
  PhysicsEngine engine;
  World level;
  PhysicsWorld* physics = LoadSampleLevel(tree, engine, level);
  KitWorld* world = &physics->Impl().GetKitWorld();
  std::vector<KitRef<KitBody>> characterBodies;
  std::vector<std::unique_ptr<MPPlayerController>> characters;
  int round = 0;

  // Four rows of eight across both rooms, clear of the walls, the pillar
  // and the crates.
  Scene() {
    const Vec4 half = MPPlayerController::HalfExtentsForSize(1.0f);
    for (int i = 0; i < kCharacters; ++i) {
      const Vector p(1.0f + 2.0f * float(i % 8), 1.102f, 2.6f + 1.3f * float(i / 8));
      characterBodies.push_back(Add(p, half.Xyz()));
      MPPlayerControllerInfo info;
      info.position = Vec4(p);
      info.halfExtents = half;
      characters.push_back(std::make_unique<MPPlayerController>(
          info, *world, characterBodies.back().Get(), environment));
    }
    for (int i = 0; i < 20; ++i) Round();  // settle on the floor
  }
  ~Scene() {
    characters.clear();
    for (KitRef<KitBody>& body : characterBodies) world->RemoveBody(*body);
  }
  KitRef<KitBody> Add(const Vector& centre, const Vector& half) {
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = KitMotion::Keyframed;
    desc.transform.translation = centre;
    desc.filterWord = 23;
    KitRef<KitBody> body = GetBulletKit().CreateBody(desc);
    world->AddBody(*body);
    return body;
  }
  // One command for every character: forward, turning slowly.
  void Round() {
    ++round;
    for (int i = 0; i < kCharacters; ++i) {
      MPPlayerController& c = *characters[size_t(i)];
      c.SetBody(characterBodies[size_t(i)].Get());
      c.input.msec = 25;
      c.input.buttons = PlayerInput::kForward | (round % 40 == i % 40 ? PlayerInput::kJump : 0);
      c.input.yaw = int16_t(i * 2000 + round * 150);
      c.ExecuteCommand(false);
    }
  }
};

struct Recorded {
  std::vector<Sweep> sweeps;
};

// The sweeps of the scene's next round, in the order the movement made
// them.
std::vector<Sweep> RecordRound(Scene& scene) {
  Recorded recorded;
  for (auto& c : scene.characters) {
    c->Phantom().onPairCastContext = &recorded;
    c->Phantom().onPairCast = [](void* context, const KitBody& body, const Vector& from,
                                 const Vector& to) {
      static_cast<Recorded*>(context)->sweeps.push_back(Sweep{&body, from, to});
    };
  }
  scene.Round();
  for (auto& c : scene.characters) c->Phantom().onPairCast = nullptr;
  return recorded.sweeps;
}

// What a round's sweeps come to: their number, and their ends summed.
double SweepsDigest(const std::vector<Sweep>& sweeps) {
  double sum = double(sweeps.size()) * 1e6;
  for (const Sweep& s : sweeps) sum += s.from.x + s.from.y + s.from.z + s.to.x + s.to.y + s.to.z;
  return sum;
}

const Vector kCharacterHalf(0.4f, 1.1f, 0.4f);

void BM_CharacterRound_ours(benchmark::State& state) {
  Scene scene;
  const std::vector<Sweep> first = RecordRound(scene);
  CheckSidesAgree(state, "CharacterRound32", true, SweepsDigest(first));
  size_t sweeps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Sweep> round = RecordRound(scene);  // counted, untimed
    sweeps += round.size();
    state.ResumeTiming();
    scene.Round();
  }
  state.counters["commands"] =
      benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["sweeps"] = double(sweeps) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_CharacterRound_ours)->Name("CharacterRound32/ours")->Unit(benchmark::kMicrosecond);

void BM_CharacterRound_baseline(benchmark::State& state) {
  Scene scene;
  const std::vector<Sweep> sweeps = RecordRound(scene);
  CheckSidesAgree(state, "CharacterRound32", false, SweepsDigest(sweeps));
  for (auto _ : state)
    for (const Sweep& sweep : sweeps) {
      KitBoxHit hit;
      benchmark::DoNotOptimize(sweep.body->CastBox(kCharacterHalf, sweep.from, sweep.to, hit));
    }
  state.counters["sweeps"] = double(sweeps.size());
}
BENCHMARK(BM_CharacterRound_baseline)
    ->Name("CharacterRound32/baseline")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN();
