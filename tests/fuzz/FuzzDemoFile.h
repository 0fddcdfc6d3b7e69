#pragma once
// Playing one demo file the way the engine does, on a world and a camera of
// its own and a clock that moves 40 ms per engine frame: shared by the demo
// fuzz target and the seed writer. The Lua state gets the version the
// files carry and empty hooks, so the recorder's scripts run quietly.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "core/script/Script.h"
#include "netgame/demo/DemoRecording2.h"
#include "render/camera/Camera.h"
#include "world/World.h"

namespace fuzzdemo {

inline uint32_t gNow = 1000;
inline uint32_t Clock() { return gNow; }

constexpr const char* kScripts = R"(
ZJ_VERSION = "1.00"
ZJ_NETVERSION = "n1"
Game = {}
function Game:NewLevel() end
function Game:RecordPlayers() end
function GlobalAIDisable() end
function Game_DemoLoadLevel(name) end
function Game_DemoGetMapName() return SeedMap or "" end
Hud = {}
Cfg = {}
CONSOLE.AddMessage = function() end
)";

// The folders a demo is played from below root, a new folder of the
// caller's own: "Bin" to work in, and "Recordings" beside it, where the
// recorder's files are ("../Recordings/<name>.zjd").
inline bool MakeTree(const std::string& root) {
  return mkdir((root + "/Bin").c_str(), 0700) == 0 &&
         mkdir((root + "/Recordings").c_str(), 0700) == 0;
}

inline bool StartScripts() {
  return GScript.Init() && GScript.DoBuffer(kScripts, "=fuzzdemo");
}

// Plays "../Recordings/<name>.zjd" to its end (at most maxFrames engine
// frames); the frames it played.
inline int Play(const char* name, bool timeDemo, int maxFrames) {
  World world;
  Camera camera;
  DemoRecording2 recorder;
  recorder.sources = {&world, &camera, Clock};
  if (!recorder.StartPlaying(name, nullptr, timeDemo, false)) return 0;
  int frames = 0;
  while (recorder.IsPlaying() && frames < maxFrames) {
    gNow += 40;
    recorder.Update();
    ++frames;
  }
  recorder.Stop();
  world.Release();
  return frames;
}

}  // namespace fuzzdemo
