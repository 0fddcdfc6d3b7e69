// Recording a demo of the sample run: the sample game started headless as
// the host starts it (its scripts from Data/LScripts/, its level with the
// player, the walker, the figure and the crate; the null renderer, no
// sound, a fake keyboard and mouse) in a game tree of its own with the
// build's Data/ linked, and played for 120 passes 33 ms apart, each pass the
// demo recorder's turn then the game's tick, as the sample's recorded run
// in the tests plays it. In each pass both sides write the frame that pass
// owes, on the same world, each timed by the thread's CPU clock:
//   ours      DemoRecording2, the console's recorder (its Update: a frame
//             once 40 ms have passed, the map name asked of the scripts'
//             Game_DemoGetMapName, the view record of their
//             Game:RecordPlayers, the entities it lists, the deleted ids);
//   baseline  a plain buffered writer (stdio) of the same bytes: the same
//             header, map records, frame heads, view records taken from
//             the camera, the same entities picked by a plain walk of the
//             world's id table with their creation and update records
//             (the entities' own DemoWriteFull and DemoWriteEntity), each
//             frame built in memory and written with one fwrite; the
//             sound's blocks empty, as a recording without a sound engine
//             has them. A recording asks the game two things every frame,
//             and so does the plain writer, straight through the Lua API:
//             the map's name is the answer of Game_DemoGetMapName (a map
//             record when it changed), and Game:RecordPlayers runs (the
//             scripts' CONSOLE.DemoRecordPlayer reaches the recorder, which
//             takes a view record only inside its own frame; the plain
//             writer takes the camera's itself). Left out: the recorder's
//             links (the menu, the scoreboard, the sound link), its file
//             layer and its checks of every write.
// Opening and closing each file is timed on both sides. An iteration is one
// whole run, the game started anew for it (untimed, the same seed each
// time); the baseline's time goes to the counter "baseline". Both files
// must hold the same bytes. Whichever side works first at a point pays
// more, so the order alternates (the iterations are even).
//   DemoRecord/ours   one recording of the sample run

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/BenchRatio.h"
#include "core/base/EngineRand.h"
#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "input/system/InputSystem.h"
#include "netgame/demo/DemoLinks.h"
#include "netgame/demo/DemoRecording2.h"
#include "render/camera/Camera.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "system/links/NetworkDeviceLink.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "tests/system/DeviceInput.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("DemoRecord", 1.3);

namespace {

constexpr int kPasses = 120;
constexpr uint64_t kPassMs = 33;
constexpr float kTick = 1.0f / 30;
constexpr uint32_t kFramePeriodMs = 40;

// The game tree: Bin/ to run in, the build's Data/ linked beside it, the
// recordings made in its own Recordings/.
struct GameTree {
  TempFolder tree;
  std::string bin = tree.MakeFolders("Bin");
  bool linked = symlink(VEX_BIN_DIR "/../Data", (tree.Path() + "/Data").c_str()) == 0;
  std::string recordings = tree.MakeFolders("Recordings") + "/";
  ScopedDirectory inside{bin};
  std::string config = tree.Write("config.ini", "");
};

// The sample game, started as the host starts it; deleted with this.
struct SampleRun {
  FakeClock clock;
  SoundLink noSound;
  enginetest::DeviceInput input;
  ORVSystem* engine = nullptr;
  EngineLinks before;

  explicit SampleRun(const std::string& config) {
    GScript.Release();
    if (!GScript.Init()) return;
    for (const char* file :
         {"../Data/LScripts/Main/Tweak.lua", "../Data/LScripts/Main/Cfg.lua",
          "../Data/LScripts/Main/Definitions.lua", "../Data/LScripts/Loader.lua"})
      if (!GScript.DoFile(file, true)) return;
    lua_State* L = GScript.GetState();
    lua_pushstring(L, config.c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "CfgFile");
    GScript.DoString("Cfg:Load();Tweak:Load()");
    // The player's floor test casts at random spots: one seed, one run.
    EngineSrand(1);
    OurGame = MakeBenchGame;
    before =
        SetEngineLinks({nullptr, &noSound, &input, NetworkDeviceLink(), nullptr, nullptr, nullptr});
    engine = new ORVSystem(&clock);
    GEngine = engine;
    engine->SwitchToState(2);
    if (!engine->graphics || !engine->input || !engine->world) return;
    const WindowHandle window = engine->graphics->FullScreenHWND();
    input.device.focusWindow = window;
    engine->input->SetWindow(window);
  }
  ~SampleRun() {
    delete engine;
    GEngine = nullptr;
    SetEngineLinks(before);
    GScript.Release();
  }
  bool Ready() const { return engine && engine->world && engine->game && gDemoRec; }
  uint32_t NowMs() const { return engine->driver.GetCurrentTimeMS(); }
  Camera* TheCamera() const {
    DeviceView* view = engine->graphics->GetActiveView();
    return view ? &view->GetCamera() : nullptr;
  }
};

// The file's bytes as a number both sides compare (FNV-1a), -1 without a
// file.
double Digest(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  uint32_t hash = 2166136261u;
  for (int c; (c = std::fgetc(f)) != EOF;) hash = (hash ^ uint32_t(c)) * 16777619u;
  std::fclose(f);
  return double(hash);
}

template <class T>
void Put(GFile& out, T value) {
  out.Write(&value, int(sizeof value));
}

// A global of the scripts as text, "" when it is none.
std::string GlobalText(const char* name) {
  lua_State* L = GScript.GetState();
  lua_getglobal(L, name);
  const char* text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  std::string value = text;
  lua_pop(L, 1);
  return value;
}

// The plain writer: what a recording holds, written with stdio.
class PlainWriter {
 public:
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    frame_.OpenGrowable(nullptr, nullptr, nullptr);
    for (const std::string& text : {GlobalText("ZJ_VERSION"), GlobalText("ZJ_NETVERSION")}) {
      Put(frame_, uint32_t(text.size()));
      frame_.Write(text.data(), int(text.size()));
    }
    Put<int32_t>(frame_, 0);
    Put<uint32_t>(frame_, 0);  // the sound's opening block: no sound engine
    Flush();
    started_ = false;
    return true;
  }

  // Whether the pass at now writes a frame.
  bool Due(uint32_t now) const { return started_ && now - last_ >= kFramePeriodMs; }

  void Pass(World& world, const Camera& camera, uint32_t now) {
    if (!started_) {
      start_ = last_ = now;
      started_ = true;
    }
    if (!Due(now)) return;
    frame_.Seek(0, 0);
    if (AskMapName()) {
      Put<uint8_t>(frame_, 1);
      Put<int32_t>(frame_, int32_t(map_.size() + 1));
      frame_.Write(map_.c_str(), int(map_.size()) + 1);
      start_ = now;
    }
    last_ = now;
    Put<uint8_t>(frame_, 0);
    Put<uint32_t>(frame_, now - start_);
    Put<uint8_t>(frame_, 0);  // no scoreboard
    RunRecordPlayers();
    Put<int32_t>(frame_, -1);
    Put(frame_, camera.GetRawRotation());
    Put(frame_, camera.GetPosition());
    Put(frame_, camera.GetFOV());
    Put<uint8_t>(frame_, world.ghostEffect);
    Put<uint8_t>(frame_, world.demonEffect);
    Put<uint8_t>(frame_, world.superDemonEffect);
    Put<float>(frame_, world.demonParams[2]);
    WriteEntities(world);
    Put<uint32_t>(frame_, 0);  // the frame's sound block: no calls
    Flush();
  }

  void Close() {
    std::fclose(file_);
    frame_.Close();
    known_.clear();
    order_.clear();
    map_.clear();
  }

 private:
  // The kinds a recording lists; run-time meshes but glass, models but the
  // player's box, decals but shadows and only when new.
  static bool Listed(const Entity& e, bool isNew) {
    switch (e.kind) {
      case kEntityLight:
      case kEntityParticleFx:
      case kEntityBillboard:
      case kEntityTrail:
        return true;
      case kEntityMesh:
        return e.AsMesh() && e.AsMesh()->packIndex == -1 && !e.AsMesh()->glass;
      case kEntityModel:
        return !e.fileName.AsChar() || std::strcmp(e.fileName.AsChar(), "player_box") != 0;
      case kEntityDecal:
        return isNew && (!e.fileName.AsChar() || std::strcmp(e.fileName.AsChar(), "shadow") != 0);
      default:
        return false;
    }
  }

  void WriteEntities(World& world) {
    const int32_t seen = DemoScene().VisCounter();
    const long countAt = frame_.Tell();
    Put<int32_t>(frame_, 0);
    int32_t count = 0;
    if (known_.size() < size_t(world.IdTableSize())) known_.resize(size_t(world.IdTableSize()));
    for (int id = 1; id < world.IdTableSize(); ++id) {
      Entity* e = world.GetEntityByIndex(id);
      if (!e || !e->GetWorld()) continue;
      const bool isNew = !known_[size_t(id)];
      if (!Listed(*e, isNew)) continue;
      const bool update = !(e->flags & kEntityHidden) && e->visibleStamp >= seen;
      Put<uint32_t>(frame_, uint32_t(id));
      Put<uint8_t>(frame_, uint8_t(e->kind));
      Put<uint8_t>(frame_, isNew);
      Put<uint8_t>(frame_, update);
      if (isNew) {
        known_[size_t(id)] = 1;
        order_.push_back(id);
        e->DemoWriteFull(&frame_);
      }
      if (isNew || update) e->DemoWriteEntity(&frame_);
      ++count;
    }
    const long end = frame_.Tell();
    frame_.Seek(countAt, 0);
    Put(frame_, count);
    frame_.Seek(end, 0);
    // Ids recorded before that are gone now, the latest first.
    std::vector<uint32_t> gone;
    for (size_t i = order_.size(); i-- > 0;) {
      Entity* e = world.GetEntityByIndex(order_[i]);
      if (e && e->GetWorld()) continue;
      gone.push_back(uint32_t(order_[i]));
      known_[size_t(order_[i])] = 0;
      order_.erase(order_.begin() + long(i));
    }
    Put(frame_, int32_t(gone.size()));
    for (uint32_t id : gone) Put(frame_, id);
  }

  // Asks the scripts' Game_DemoGetMapName() for the map; true when it
  // changed (map_ then holds the new name).
  bool AskMapName() {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    size_t length = 0;
    const char* name = nullptr;
    lua_getglobal(L, "Game_DemoGetMapName");
    if (lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
      name = lua_tolstring(L, -1, &length);
    const bool changed = map_.size() != length || (length && std::memcmp(map_.data(), name, length));
    if (changed) map_.assign(name ? name : "", length);
    lua_settop(L, top);
    return changed;
  }

  // Game:RecordPlayers(), as a recorded frame runs it.
  static void RunRecordPlayers() {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "Game");
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "RecordPlayers");
      lua_pushvalue(L, -2);
      lua_pcall(L, 1, 0, 0);
    }
    lua_settop(L, top);
  }

  void Flush() { std::fwrite(frame_.GetPtr(), 1, size_t(frame_.Tell()), file_); }

  FILE* file_ = nullptr;
  GMemFile frame_;
  std::vector<uint8_t> known_;
  std::vector<int> order_;
  std::string map_;
  uint32_t start_ = 0, last_ = 0;
  bool started_ = false;
};

void DemoRecord(benchmark::State& state) {
  GameTree tree;
  if (!tree.inside.entered || !tree.linked)
    return FailBenchmark(state, "the game tree could not be made");
  PrepareBenchEngine((tree.tree.Path() + "/registry.ini").c_str());
  GEngineLog.SetTerminal(false);
  ThreadCpuClock::duration baselineTotal{};
  double oursDigest = -1, baselineDigest = -1;
  int frames = 0;
  int runs = 0;
  for (auto _ : state) {
    SampleRun run(tree.config);
    GetEngineLinks().network->DemoRecorder(true);
    Camera* camera = run.Ready() ? run.TheCamera() : nullptr;
    if (!camera) return FailBenchmark(state, "the sample game could not start");
    World& world = *run.engine->world;
    PlainWriter plain;
    ThreadCpuClock::duration ours{}, baseline{};
    // Both sides' work at one point of the run, timed apart. The side that
    // goes first pays more (it meets the world's data cold; the first file
    // closed costs about 0.1 ms more): the order changes with every
    // recorded frame, and the opening's and the closing's with every run.
    const auto both = [&](bool oursFirst, auto&& baselineWork, auto&& oursWork) {
      const auto start = ThreadCpuClock::now();
      oursFirst ? oursWork() : baselineWork();
      const auto middle = ThreadCpuClock::now();
      oursFirst ? baselineWork() : oursWork();
      const auto end = ThreadCpuClock::now();
      (oursFirst ? ours : baseline) += middle - start;
      (oursFirst ? baseline : ours) += end - middle;
    };
    const bool oursOpenFirst = runs++ % 2 == 1;
    bool opened = false;
    both(
        oursOpenFirst, [&] { opened = plain.Open(tree.recordings + "baseline.zjd"); },
        [&] { gDemoRec->StartRecording("ours"); });
    if (!opened || !gDemoRec->IsRecording())
      return FailBenchmark(state, "a side's file could not be made");
    bool oursFirst = false;
    for (int pass = 0; pass < kPasses; ++pass) {
      run.clock.AdvanceMs(kPassMs);
      const uint32_t now = run.NowMs();
      if (plain.Due(now)) oursFirst = !oursFirst;
      both(
          oursFirst, [&] { plain.Pass(world, *camera, now); }, [&] { gDemoRec->Update(); });
      run.engine->game->Tick(false, kTick);
    }
    frames = gDemoRec->FrameCount();
    both(
        !oursOpenFirst, [&] { plain.Close(); }, [&] { gDemoRec->Stop(); });
    state.SetIterationTime(std::chrono::duration<double>(ours).count());
    baselineTotal += baseline;
    oursDigest = Digest(tree.recordings + "ours.zjd");
    baselineDigest = Digest(tree.recordings + "baseline.zjd");
  }
  // In the benchmark's unit, as the reporter pairs it.
  state.counters["baseline"] =
      std::chrono::duration<double, std::milli>(baselineTotal).count() / double(state.iterations());
  state.counters["frames"] = frames;
  CheckSidesAgree(state, "DemoRecord", true, oursDigest);
  CheckSidesAgree(state, "DemoRecord", false, baselineDigest);
  if (frames < kPasses / 3) FailBenchmark(state, "the run recorded too few frames");
}

}  // namespace

BENCHMARK(DemoRecord)
    ->Name("DemoRecord/ours")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

// Each side is timed by the CPU clock of the recording thread (the machine
// is shared: a wall clock charges each side for other programs' slices).
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}); }
