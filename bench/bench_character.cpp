// Character movement: one round of commands (25 ms, walking and turning)
// for 32 characters on a code-built level of a floor and blocks, against
// the same box sweeps issued to Bullet bare (btCollisionWorld::
// objectQuerySingle with a box against each body the movement cast
// against, from and to where it did). The ratio is the movement's whole
// cost to the sweeps it makes; the sweeps of the round are recorded once,
// and both sides are checked to agree on which of them hit.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/engine/PhysicsTweaks.h"
#include "platform/physics/BulletKit.h"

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

struct Box {
  Vector centre, half;
};

std::vector<Box> LevelBoxes() {
  std::vector<Box> boxes{{Vector(0, -0.5f, 0), Vector(60, 0.5f, 60)}};
  for (int i = 0; i < 40; ++i)
    boxes.push_back({Vector(float(i % 8) * 6 - 21, 0.25f + 0.1f * float(i % 5),
                            float(i / 8) * 6 - 12),
                     Vector(1, 0.25f + 0.1f * float(i % 5), 1)});
  return boxes;
}

struct Sweep {
  const KitBody* body;
  Vector from, to;
};

struct Scene {
  BenchEnvironment environment;
  KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc());
  std::vector<KitRef<KitBody>> bodies;
  std::vector<KitRef<KitBody>> characterBodies;
  std::vector<std::unique_ptr<MPPlayerController>> characters;
  int round = 0;

  Scene() {
    for (const Box& b : LevelBoxes()) bodies.push_back(Add(b.centre, b.half, KitMotion::Fixed, 1));
    const Vec4 half = MPPlayerController::HalfExtentsForSize(1.0f);
    for (int i = 0; i < kCharacters; ++i) {
      const Vector p(float(i % 8) * 6 - 24, 1.102f, float(i / 8) * 6 - 15);
      characterBodies.push_back(Add(p, half.Xyz(), KitMotion::Keyframed, 23));
      MPPlayerControllerInfo info;
      info.position = Vec4(p);
      info.halfExtents = half;
      characters.push_back(std::make_unique<MPPlayerController>(
          info, *world, characterBodies.back().Get(), environment));
    }
  }
  KitRef<KitBody> Add(const Vector& centre, const Vector& half, KitMotion motion, uint32_t group) {
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform.translation = centre;
    desc.filterWord = group;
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

// The same level for Bullet bare, and the box sweeps of one round.
struct Bare {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  btBoxShape character{btVector3(0.4f, 1.1f, 0.4f)};

  Bare() {
    for (const Box& b : LevelBoxes()) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.half.x, b.half.y, b.half.z)));
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shapes.back().get());
      object->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(b.centre.x, b.centre.y, b.centre.z)));
      world.addCollisionObject(object.get());
      objects.push_back(std::move(object));
    }
  }
  // The object at the body's place (the kit and the bare world list the
  // level alike, in order).
  bool Cast(size_t index, const Vector& from, const Vector& to) {
    btCollisionWorld::ClosestConvexResultCallback result(btVector3(from.x, from.y, from.z),
                                                         btVector3(to.x, to.y, to.z));
    btCollisionObject* object = objects[index].get();
    btCollisionObjectWrapper wrapper(nullptr, object->getCollisionShape(), object,
                                     object->getWorldTransform(), -1, -1);
    btCollisionWorld::objectQuerySingle(
        &character, btTransform(btQuaternion::getIdentity(), result.m_convexFromWorld),
        btTransform(btQuaternion::getIdentity(), result.m_convexToWorld), object,
        object->getCollisionShape(), object->getWorldTransform(), result, 0);
    (void)wrapper;
    return result.hasHit();
  }
};

struct Recorded {
  Scene* scene;
  std::vector<std::pair<size_t, Sweep>> sweeps;
};

std::vector<std::pair<size_t, Sweep>> RecordRound(Scene& scene) {
  Recorded recorded{&scene, {}};
  for (auto& c : scene.characters) {
    c->Phantom().onPairCastContext = &recorded;
    c->Phantom().onPairCast = [](void* context, const KitBody& body, const Vector& from,
                                 const Vector& to) {
      auto* r = static_cast<Recorded*>(context);
      for (size_t i = 0; i < r->scene->bodies.size(); ++i)
        if (r->scene->bodies[i].Get() == &body) r->sweeps.push_back({i, Sweep{&body, from, to}});
    };
  }
  scene.Round();
  for (auto& c : scene.characters) c->Phantom().onPairCast = nullptr;
  return recorded.sweeps;
}

void BM_CharacterRound_ours(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 20; ++i) scene.Round();  // settle on the floor
  for (auto _ : state) scene.Round();
  state.counters["commands"] =
      benchmark::Counter(double(kCharacters), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CharacterRound_ours)->Name("CharacterRound32/ours")->Unit(benchmark::kMicrosecond);

void BM_CharacterRound_baseline(benchmark::State& state) {
  Scene scene;
  for (int i = 0; i < 20; ++i) scene.Round();
  const std::vector<std::pair<size_t, Sweep>> sweeps = RecordRound(scene);
  Bare bare;
  // Both sides agree on which sweeps hit (ours stops 0.002 short, and
  // counts a start inside as a hit, so compare only clear answers).
  int disagree = 0;
  for (const auto& [index, sweep] : sweeps) {
    KitBoxHit hit;
    const bool ours = sweep.body->CastBox(Vector(0.4f, 1.1f, 0.4f), sweep.from, sweep.to, hit);
    const bool theirs = bare.Cast(index, sweep.from, sweep.to);
    if (ours != theirs && !(ours && hit.fraction <= 0.01f)) ++disagree;
  }
  if (disagree * 20 > int(sweeps.size())) {
    FailBenchmark(state, "the bare sweeps disagree with the movement's");
    return;
  }
  for (auto _ : state)
    for (const auto& [index, sweep] : sweeps) benchmark::DoNotOptimize(bare.Cast(index, sweep.from, sweep.to));
  state.counters["sweeps"] = double(sweeps.size());
}
BENCHMARK(BM_CharacterRound_baseline)
    ->Name("CharacterRound32/baseline")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN();
