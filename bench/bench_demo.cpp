// Recording a demo: DemoRecording2 recording 100 frames 40 ms apart of a
// world of 64 billboards that all move every frame and are all seen (the
// view record taken from the camera, the map name asked of the scripts
// each frame), beside a plain buffered writer of the same bytes: the same
// header, frame heads, view records and entity records (DemoWriteFull and
// DemoWriteEntity, each frame built in a memory buffer and written to the
// file with one fwrite; the sound's blocks empty, as a recording without a
// sound engine has them). Both files must hold the same bytes.
//   DemoRecord/ours, DemoRecord/baseline   one whole recording

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "netgame/demo/DemoRecording2.h"
#include "render/camera/Camera.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "world/World.h"

namespace {

constexpr int kEntities = 64;
constexpr int kFrames = 100;

uint32_t gNow = 1000;
uint32_t Clock() { return gNow; }

constexpr const char* kScripts = R"(
ZJ_VERSION = "1.00"
ZJ_NETVERSION = "n1"
Game = {}
function Game:RecordPlayers() CONSOLE.DemoRecordPlayer(0, 0, 0, 0) end
function Game_DemoGetMapName() return "" end
Cfg = {AmbientVolume = 0, MusicVolume = 0}
)";

struct Scene {
  TempFolder folder;
  std::string bin = folder.MakeFolders("Bin");
  std::string recordings = folder.MakeFolders("Recordings");
  ScopedDirectory inside{bin};
  World world;
  Camera camera;
  std::vector<Entity*> entities;
  bool ready = false;

  Scene() {
    if (!inside.entered || !GScript.Init() || !GScript.DoBuffer(kScripts, "=bench")) return;
    for (int i = 0; i < kEntities; ++i) {
      Entity* e = world.CreateEntity(kEntityBillboard, "flare", "b", 1.0f, false);
      world.AddEntity(e);
      entities.push_back(e);
    }
    ready = true;
  }
  ~Scene() { GScript.Release(); }
  void Move(int frame) {
    for (size_t i = 0; i < entities.size(); ++i)
      entities[i]->SetPosition(Vector(float(i), float(frame) * 0.1f, 0));
    camera.SetPosition(Vector(0, 1, float(frame)));
  }
  // The file's bytes as a number both sides compare (FNV-1a), -1 without
  // a file.
  double Digest(const std::string& name) {
    FILE* f = std::fopen(("../Recordings/" + name).c_str(), "rb");
    if (!f) return -1;
    uint32_t hash = 2166136261u;
    for (int c; (c = std::fgetc(f)) != EOF;) hash = (hash ^ uint32_t(c)) * 16777619u;
    std::fclose(f);
    return double(hash);
  }
};

void DemoRecordOurs(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) return FailBenchmark(state, "the scene could not start");
  DemoRecording2 recorder;
  recorder.sources = {&scene.world, &scene.camera, Clock};
  // The scripts' view record goes to the console's recorder.
  DemoRecording2* before = gDemoRec;
  gDemoRec = &recorder;
  for (auto _ : state) {
    recorder.StartRecording("ours");
    recorder.Update();
    for (int f = 0; f < kFrames; ++f) {
      scene.Move(f);
      gNow += 40;
      recorder.Update();
    }
    recorder.Stop();
  }
  gDemoRec = before;
  CheckSidesAgree(state, "DemoRecord", true, scene.Digest("ours.zjd"));
}

template <class T>
void Put(GFile& out, T value) {
  out.Write(&value, int(sizeof value));
}

void DemoRecordBaseline(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) return FailBenchmark(state, "the scene could not start");
  for (auto _ : state) {
    FILE* file = std::fopen("../Recordings/baseline.zjd", "wb");
    if (!file) return FailBenchmark(state, "the baseline's file could not be made");
    GMemFile frame;
    frame.OpenGrowable(nullptr, nullptr, nullptr);
    Put<uint32_t>(frame, 4);
    frame.Write("1.00", 4);
    Put<uint32_t>(frame, 2);
    frame.Write("n1", 2);
    Put<int32_t>(frame, 0);
    Put<uint32_t>(frame, 0);  // the sound's opening block: no sound engine
    std::fwrite(frame.GetPtr(), 1, size_t(frame.Tell()), file);
    for (int f = 0; f < kFrames; ++f) {
      scene.Move(f);
      frame.Seek(0, 0);
      Put<uint8_t>(frame, 0);
      Put<uint32_t>(frame, uint32_t(40 * (f + 1)));
      Put<uint8_t>(frame, 0);
      Put<int32_t>(frame, -1);
      Put(frame, scene.camera.GetRawRotation());
      Put(frame, scene.camera.GetPosition());
      Put(frame, scene.camera.GetFOV());
      Put<uint8_t>(frame, 0);
      Put<uint8_t>(frame, 0);
      Put<uint8_t>(frame, 0);
      Put<float>(frame, 0.0f);
      Put<int32_t>(frame, kEntities);
      for (Entity* e : scene.entities) {
        Put<uint32_t>(frame, uint32_t(e->id));
        Put<uint8_t>(frame, uint8_t(e->kind));
        Put<uint8_t>(frame, f == 0);
        Put<uint8_t>(frame, 1);
        if (f == 0) e->DemoWriteFull(&frame);
        e->DemoWriteEntity(&frame);
      }
      Put<int32_t>(frame, 0);   // nothing deleted
      Put<uint32_t>(frame, 0);  // the frame's sound block: no calls
      std::fwrite(frame.GetPtr(), 1, size_t(frame.Tell()), file);
    }
    std::fclose(file);
  }
  CheckSidesAgree(state, "DemoRecord", false, scene.Digest("baseline.zjd"));
}

}  // namespace

BENCHMARK(DemoRecordOurs)->Name("DemoRecord/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DemoRecordBaseline)->Name("DemoRecord/baseline")->Unit(benchmark::kMillisecond);

// The ratio is taken from the CPU time of the recording thread (the machine
// is shared: a wall clock charges each side for other programs' slices),
// the wall time beside it.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
