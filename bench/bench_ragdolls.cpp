// Limp figures falling in the sample level, stepped by the physics world
// against the same bodies and constraints stepped by Bullet directly:
//   RagdollStep16/ours      16 sample figures (Data/models/biped, 11 bodies
//                           and their constraints and dashpots each) in
//                           ragdoll mode in the hall of the sample level,
//                           thrown by a blast, stepped for one second as a
//                           frame steps them: 60 ticks of the physics
//                           world's Tick (the kit step with its event
//                           drain, the objects' ticks, the ragdolls' joint
//                           matrices written for their models, the parking
//                           pass, the hard deactivator and the removal
//                           timer)
//   RagdollStep16/baseline  a second, identical scene whose Bullet world is
//                           stepped by btDiscreteDynamicsWorld::stepSimulation
//                           alone, 60 times the same step (goal: at most
//                           1.15x)
// The baseline leaves out everything but Bullet's step: no events, no joint
// matrices, no engine bookkeeping. Both scenes start every iteration from
// the same saved state (each ragdoll's RagdollData, set outside the
// timing) and so go through the same Bullet work; the program fails unless
// the bodies' heights summed at the end of each run agree to rounding.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/SampleLevelPhysics.h"
#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "physics/ragdoll/RagdollData.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/BulletInternal.h"
#include "scene/model/Model.h"
#include "system/ORVSystem.h"
#include "system/wiring/EngineWiring.h"
#include "worldlib/model/ModelRagdolls.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("RagdollStep16", 1.15);

namespace {

constexpr int kFigures = 16;
constexpr int kTicks = 60;
constexpr float kStep = 1.0f / 60;

// Where the figures stand: a 4 x 4 grid in the hall, clear of the pillar
// (x and z 3.5 .. 4.5) and of the walls.
Vector PlaceOf(int figure) {
  static const float kLines[4] = {1.2f, 2.6f, 5.6f, 7.0f};
  return Vector(kLines[figure % 4], 0, kLines[figure / 4]);
}

// The sample level with 16 limp figures, each thrown by a blast beside it,
// and the state they started from.
struct Scene {
  TempFolder tree;
  World world;
  PhysicsWorld* physics = nullptr;
  std::vector<Ragdoll*> ragdolls;
  std::vector<RagdollData> start;

  Scene(ORVSystem& system, PhysicsEngine& engine) {
    physics = LoadSampleLevel(tree, engine, world);
    // The figure's ragdoll description lies beside the build's models; a
    // model makes its ragdoll in the running engine's world.
    ScopedDirectory bin(VEX_BIN_DIR);
    system.world = &world;
    for (int f = 0; f < kFigures; ++f) {
      Entity* entity = world.CreateEntity(kEntityModel, "biped", "figure");
      Model* model = entity ? entity->AsModel() : nullptr;
      if (!model) Fail("the sample figure (Data/models/biped) does not load");
      model->SetPositionAndRotation(PlaceOf(f), Quaternion(std::cos(0.2f * f), 0, std::sin(0.2f * f), 0));
      world.AddEntity(model);
      model->SetRagdoll(true, 15);
      Ragdoll* ragdoll = ModelRagdollOf(*model);
      if (!ragdoll || !ragdoll->IsSimulating()) Fail("the sample figure has no ragdoll");
      ragdoll->SelfExplosion(PlaceOf(f) + Vector(0.3f, 0.2f, 0.1f * float(f % 3)), 400, 3);
      ragdolls.push_back(ragdoll);
    }
    for (Ragdoll* ragdoll : ragdolls) {
      start.emplace_back();
      ragdoll->FillRagdollData(start.back());
    }
    // The step the frames have settled on.
    physics->Impl().stepLength = kStep;
    system.world = nullptr;
  }
  static void Fail(const char* why) {
    std::fprintf(stderr, "bench_ragdolls: %s\n", why);
    std::exit(1);
  }

  void Reset() {
    for (size_t i = 0; i < ragdolls.size(); ++i) ragdolls[i]->SetFromRagdollData(start[i]);
  }
  double Heights() const {
    double sum = 0;
    for (const Ragdoll* ragdoll : ragdolls)
      for (const RagdollBody& body : ragdoll->Physics()->bodies) sum += body.body->GetPosition().y;
    return sum;
  }
  btDiscreteDynamicsWorld& Bullet() const {
    return static_cast<BulletWorld&>(physics->Impl().GetKitWorld()).Dynamics();
  }
};

struct Bench {
  ORVSystem system;
  PhysicsEngine engine;
  std::unique_ptr<Scene> ours, baseline;

  Bench() {
    GEngine = &system;
    system.state = kStateSinglePlayer;
    GEngineLog.SetTerminal(false);
    SetDataFolder(VEX_BIN_DIR "/../Data/");
    ours = std::make_unique<Scene>(system, engine);
    baseline = std::make_unique<Scene>(system, engine);
  }

  void StepOurs() {
    for (int t = 0; t < kTicks; ++t) ours->physics->Tick(kStep);
  }
  void StepBaseline() {
    btDiscreteDynamicsWorld& bullet = baseline->Bullet();
    for (int t = 0; t < kTicks; ++t) bullet.stepSimulation(kStep, 0, kStep);
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void RagdollStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Bench& bench = TheBench();
  Clock::duration baselineTime{};
  for (auto _ : state) {
    bench.baseline->Reset();
    const Clock::time_point start = Clock::now();
    bench.StepBaseline();
    const Clock::time_point middle = Clock::now();
    bench.ours->Reset();
    const Clock::time_point ourStart = Clock::now();
    bench.StepOurs();
    const Clock::time_point end = Clock::now();
    baselineTime += middle - start;
    state.SetIterationTime(std::chrono::duration<double>(end - ourStart).count());
  }
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / double(state.iterations());
  // Compared within the run: the contacts Bullet keeps from one run to the
  // next carry on alike on both sides, so each run ends elsewhere.
  const double ours = bench.ours->Heights(), baseline = bench.baseline->Heights();
  if (!(std::fabs(ours - baseline) <= 1e-5 * std::fabs(baseline))) {
    char why[160];
    std::snprintf(why, sizeof why, "RagdollStep16: the two sides disagree (ours %.9g, baseline %.9g)",
                  ours, baseline);
    FailBenchmark(state, why);
  }
}

}  // namespace

int main(int argc, char** argv) {
  WireEngine();
  benchmark::RegisterBenchmark("RagdollStep16/ours", RagdollStep)->UseManualTime()->Iterations(40);
  return RunBenchmarks(argc, argv,
                       {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                        "--benchmark_report_aggregates_only=true"});
}
