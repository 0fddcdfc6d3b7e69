#pragma once
// The sample game running headless: the engine in single player on the null
// renderer from Bin/, with its own physics engine and world, the sample
// game's scripts as the host loads them (Data/LScripts/, with a
// configuration file that sets nothing) and an input system over a fake
// keyboard and mouse; no sound unless a test gives it a sound link
// (gameSound). Game:Init has run once SetUp returns: the sample level stands
// with its player, walker and figure.
#include <cstdio>
#include <string>

#include "core/base/EngineRand.h"
#include "input/system/InputSystem.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/system/DeviceInput.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {

// A file in the data folder (a saved game), removed when this goes.
struct SaveFile {
  explicit SaveFile(const std::string& name) : path(VEX_BIN_DIR "/../Data/" + name) {}
  ~SaveFile() { std::remove(path.c_str()); }
  const std::string path;
};

struct Point {
  double x = 0, y = 0, z = 0;
};

class SampleGameTest : public EngineTest {
 protected:
  // The seed of the engine's generators before the game starts (the
  // player's floor test casts its ray at a random spot each tick).
  explicit SampleGameTest(unsigned seed = 1) : seed_(seed) {}

  void SetUp() override {
    EngineTest::SetUp();
    DeleteEngine();
    EngineSrand(seed_);
    ASSERT_NO_FATAL_FAILURE(StartSampleGame());
  }

  // The game's start on an engine-less fixture; a SetUp of its own calls it
  // (with ASSERT_NO_FATAL_FAILURE) after anything that must come before the
  // game's Game:Init.
  void StartSampleGame() {
    ASSERT_TRUE(bin.entered);
    GScript.Release();
    ASSERT_TRUE(GScript.Init());
    for (const char* file :
         {"../Data/LScripts/Main/Tweak.lua", "../Data/LScripts/Main/Cfg.lua",
          "../Data/LScripts/Main/Definitions.lua", "../Data/LScripts/Loader.lua"})
      ASSERT_TRUE(GScript.DoFile(file, true)) << file;
    const std::string config = settings.Write("config.ini", "");
    lua_State* L = GScript.GetState();
    lua_pushstring(L, config.c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "CfgFile");
    GScript.DoString("Cfg:Load();Tweak:Load()");

    engine = new ORVSystem(&clock);
    GEngine = engine;
    // As "+map" gives it: the engine loads that level before Game:Init.
    if (!startMap.empty()) engine->map = startMap.c_str();
    SetEngineLinks({nullptr, gameSound ? gameSound : &noSound, &input,
                    realNetwork ? nullptr : &network, nullptr, nullptr, nullptr});
    engine->SwitchToState(2);
    ASSERT_NE(engine->graphics, nullptr);
    ASSERT_NE(engine->physics, nullptr);
    ASSERT_NE(engine->input, nullptr);
    const WindowHandle window = engine->graphics->FullScreenHWND();
    input.device.focusWindow = window;
    engine->input->SetWindow(window);
  }

  // One game tick of `seconds` on a clock moved by as much.
  void GameTick(float seconds) {
    clock.AdvanceMs(uint64_t(seconds * 1000.0f));
    engine->game->Tick(false, seconds);
  }

  // Runs a Lua chunk; false (with the error in the test's output) when it
  // fails.
  bool Run(const std::string& chunk) { return GScript.DoBuffer(chunk.c_str(), "=test"); }

  // The first three numbers an expression gives (zeros when it fails or
  // gives fewer).
  Point Numbers(const std::string& expression) {
    lua_State* L = GScript.GetState();
    const int top = lua_gettop(L);
    Point p;
    if (GScript.DoBuffer(("return " + expression).c_str(), "=test") && lua_gettop(L) - top >= 3)
      p = {lua_tonumber(L, top + 1), lua_tonumber(L, top + 2), lua_tonumber(L, top + 3)};
    lua_settop(L, top);
    return p;
  }

  ScopedDirectory bin{VEX_BIN_DIR};
  // The engine's "+map" (none when empty).
  std::string startMap;
  // The engine's own network device in the multiplayer states, in place of
  // the recording fake.
  bool realNetwork = false;
  SoundLink noSound;
  // The sound the game starts with (null: none, noSound).
  SoundLink* gameSound = nullptr;
  DeviceInput input;

 private:
  unsigned seed_;
};

}  // namespace enginetest
