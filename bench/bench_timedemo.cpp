// The time demo's own cost: engine passes in single player on the null
// renderer (the machine's subsystems as bench_frame's Pass/ours has them)
// with 64 billboards in the level, each pass playing one recorded frame of
// a time demo that moves every billboard and the camera, against the same
// frames drawn with no demo playing.
//   TimeDemo/ours      500 passes of a time demo (of a 600-frame recording)
//   TimeDemo/baseline  500 passes of the same level without playback, each
//                      placing the billboards and the camera where the
//                      recording has them in that frame by a plain loop
//                      (no script)
// Both end with the same scene (the billboards' heights and the camera's
// place summed), or the program fails. Goal: ours <= 1.1x the baseline, in
// the CPU time of the thread that runs the passes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/BenchRatio.h"
#include "core/script/Script.h"
#include "render/camera/Camera.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/registry/RenderScriptLink.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("TimeDemo", 1.1);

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
-- Eight rows of eight in front of the camera, all in its view (a
-- recording updates only what the view has seen), rising as the camera
-- backs away.
function Place(id, i, rise)
  ENTITY.SetPosition(id, (i - 1) % 8 - 3.5, rise, -4 - math.floor((i - 1) / 8))
end
function MakeScene()
  Ids = {}
  for i = 1, 64 do
    local id = ENTITY.Create(8, "flare", "b" .. i)
    WORLD.AddEntity(id)
    Place(id, i, 0)
    Ids[i] = id
  end
end
function Game_Tick(dt)
  if not Moving then return end
  Frame = Frame + 1
  for i, id in ipairs(Ids) do Place(id, i, Frame * 0.002) end
  CAM.SetPos(0, 1, Frame * 0.002)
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
  // The scene's billboards (script ids in Ids) and the active camera.
  std::vector<Entity*> Boards() {
    std::vector<Entity*> boards;
    lua_State* L = GScript.GetState();
    lua_getglobal(L, "Ids");
    for (int i = 1; lua_istable(L, -1); ++i) {
      lua_rawgeti(L, -1, i);
      const int id = int(lua_tointeger(L, -1));
      lua_pop(L, 1);
      Entity* board = engine->world ? engine->world->GetEntityByIndex(id) : nullptr;
      if (!board) break;
      boards.push_back(board);
    }
    lua_pop(L, 1);
    return boards;
  }
  static Camera* TheCamera() {
    RenderScriptLink* link = GetRenderScriptLink();
    return link ? link->GetActiveCamera() : nullptr;
  }
  // What a side's passes ended with: the billboards' heights and the
  // camera's depth, summed.
  double Scene() {
    double sum = 0;
    for (Entity* board : Boards()) sum += board->GetPosition().y;
    if (Camera* camera = TheCamera()) sum += camera->GetPosition().z;
    return sum;
  }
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
  CheckSidesAgree(state, "TimeDemo", true, s.Scene(), 1e-6);
  // The stop releases the level and brings the menu up, as the end of a
  // demo does: the menu goes and the scene is made again for the baseline
  // (a menu left up would draw a second frame in every later pass).
  GScript.DoString("CONSOLE.DemoStop() VMENU.Activate(false) MakeScene()");
  if (!stillPlaying) FailBenchmark(state, "the recording ended before the passes");
}

void TimeDemoBaseline(benchmark::State& state) {
  Setup& s = TheSetup();
  if (!s.ready) return FailBenchmark(state, "the engine or its recording could not start");
  const std::vector<Entity*> boards = s.Boards();
  Camera* camera = Setup::TheCamera();
  if (boards.size() != 64 || !camera) return FailBenchmark(state, "the scene is not there");
  int frame = 0;
  for (auto _ : state) {
    // The recording's frame: what the scene's Game_Tick set as it was made.
    const float rise = float(++frame * 0.002);
    for (size_t i = 0; i < boards.size(); ++i)
      boards[i]->SetPosition(Vector(float(i % 8) - 3.5f, rise, -4.0f - float(i / 8)));
    camera->SetPosition(Vector(0, 1, rise));
    camera->InverseTransform();
    s.clock.AdvanceMs(1);
    s.engine->TickEngine(false);
  }
  CheckSidesAgree(state, "TimeDemo", false, s.Scene(), 1e-6);
}

}  // namespace

BENCHMARK(TimeDemoOurs)->Name("TimeDemo/ours")->Iterations(kPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(TimeDemoBaseline)
    ->Name("TimeDemo/baseline")
    ->Iterations(kPasses)
    ->Unit(benchmark::kMicrosecond);

// The engine's sound output mixes on OpenAL's own thread: the ratio is taken
// from the CPU time of the passes' thread, the wall time beside it.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
