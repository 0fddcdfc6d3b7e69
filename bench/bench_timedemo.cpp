// The time demo's own cost: engine passes in single player on the null
// renderer (the machine's subsystems as bench_frame's Pass/ours has them)
// with 64 billboards in the level, each pass playing one recorded frame of
// a time demo that moves every billboard and the camera, against the same
// passes drawing the same billboards with no demo playing.
//   TimeDemo/ours      500 passes of a time demo (of a 600-frame recording)
//   TimeDemo/baseline  500 passes of the same level without playback
// Goal: ours <= 1.1x the baseline.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/BenchGame.h"
#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "core/system/engine/EngineSeams.h"
#include "system/ORVSystem.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kPasses = 500;
constexpr int kRecordedFrames = 600;

// The demo's hooks, and a scene of 64 billboards that Game_Tick moves with
// the camera while Moving is set.
constexpr const char kDemoScript[] = R"(
function Game:NewLevel() end
function Game:RecordPlayers() CONSOLE.DemoRecordPlayer(0, 0, 0, 0) end
function Game_DemoGetMapName() return "" end
function GlobalAIDisable() end
Hud = {}
Ids = {}
Frame = 0
function MakeScene()
  Ids = {}
  for i = 1, 64 do
    local id = ENTITY.Create(8, "flare", "b" .. i)
    WORLD.AddEntity(id)
    ENTITY.SetPosition(id, i, 0, -4)
    Ids[i] = id
  end
end
function Game_Tick(dt)
  if not Moving then return end
  Frame = Frame + 1
  for i, id in ipairs(Ids) do ENTITY.SetPosition(id, i, Frame * 0.01, -4) end
  CAM.SetPos(0, 1, Frame * 0.01)
end
Cfg.AmbientVolume = 0
Cfg.MusicVolume = 0
ZJ_VERSION = "1.00"
ZJ_NETVERSION = "n1"
)";

// The engine in state 2 with the scene and its recording, made once.
struct Setup {
  TempFolder folder;
  std::string bin = folder.MakeFolders("Bin");
  ScopedDirectory inside{bin};
  FakeClock clock;
  ORVSystem* engine = nullptr;
  bool ready = false;

  Setup() {
    PrepareBenchEngine((folder.Path() + "/registry.ini").c_str());
    if (!inside.entered || !GScript.Init() || !GScript.DoBuffer(kBenchGameScript, "=bench") ||
        !GScript.DoBuffer(kDemoScript, "=demo"))
      return;
    OurGame = MakeBenchGame;
    SetEngineSeams({});
    engine = new ORVSystem(&clock);
    GEngine = engine;
    engine->SwitchToState(2);
    if (!engine->graphics || !engine->world) return;
    GScript.DoString("MakeScene() Moving = true CONSOLE.DemoRecord('bench')");
    Passes(kRecordedFrames + 2, 40);
    GScript.DoString("CONSOLE.DemoStop() Moving = false");
    ready = true;
  }
  void Passes(int n, uint64_t ms) {
    for (int i = 0; i < n; ++i) {
      clock.AdvanceMs(ms);
      engine->TickEngine(false);
    }
  }
  bool Playing() { return GetEngineSeams().network->IsDemoPlayingBack(); }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void TimeDemoOurs(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ready) return FailBenchmark(state, "the engine or its recording could not start");
  GScript.DoString("CONSOLE.DemoPlay('bench', true)");
  if (!s.Playing()) return FailBenchmark(state, "the recording does not play");
  for (auto _ : state) {
    s.clock.AdvanceMs(1);
    s.engine->TickEngine(false);
  }
  const bool stillPlaying = s.Playing();
  // The stop releases the level and brings the menu up, as the end of a
  // demo does: the menu goes and the scene is made again for the baseline
  // (a menu left up would draw a second frame in every later pass).
  GScript.DoString("CONSOLE.DemoStop() VMENU.Activate(false) MakeScene()");
  if (!stillPlaying) FailBenchmark(state, "the recording ended before the passes");
}

void TimeDemoBaseline(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ready) return FailBenchmark(state, "the engine or its recording could not start");
  for (auto _ : state) {
    s.clock.AdvanceMs(1);
    s.engine->TickEngine(false);
  }
}

}  // namespace

BENCHMARK(TimeDemoOurs)->Name("TimeDemo/ours")->Iterations(kPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeDemoBaseline)
    ->Name("TimeDemo/baseline")
    ->Iterations(kPasses)
    ->Unit(benchmark::kMicrosecond);

VEX_BENCH_MAIN();
