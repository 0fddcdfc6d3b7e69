#pragma once
// The game the engine-pass benchmarks run: an EngineGame that handles no
// input, the least script the engine's states call into (every hook does
// nothing) and the surroundings of a headless engine on the null renderer.
// A benchmark adds its own script after kBenchGameScript.

#include <cstdlib>

#include "core/base/MessageSink.h"
#include "render/device/RenderModule.h"
#include "system/EngineGame.h"

class BenchGame : public EngineGame {
 public:
  void HandleInput() override {}
};

// What OurGame points at.
inline EngineGame* MakeBenchGame() { return new BenchGame; }

inline constexpr char kBenchGameScript[] = R"(
Game = { Paused = false }
function Game:OnSwitchToState(n) end
function Game:BeforeChangeGameType(n) end
function Game:AfterChangeGameType() end
function Game:Init() end
function Game_Tick(dt) end
function Game_Tick2(dt) end
function Game_Tick3(dt) end
function Game_GC() end
function Game_Render(dt) end
function Game_PostRender(dt) end
Cfg = { SoundProvider3D = "OpenAL Soft" }
function Cfg:Save() end
VexMenu = {}
Lev = { _Name = "NoName" }
)";

// Before the engine starts: SDL's dummy video driver, OpenAL Soft's null
// output, the registry settings in registryIni, message boxes recorded
// (never shown) and the null renderer module from Bin/.
inline void PrepareBenchEngine(const char* registryIni) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("VEX_REGISTRY_INI", registryIni, 1);
  static RecordingMessageSink boxes;
  SetMessageSink(&boxes);
  SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
}
