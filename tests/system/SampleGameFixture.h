#pragma once
// The sample game in a running engine: the system object in single player
// on the null renderer from Bin/ (the sample game's data beside it), with
// its own physics, world and user interface, the host's start-up scripts
// and the sample game's on a fresh Lua state (with the settings of a
// configuration file that sets nothing), and an input system over a fake
// keyboard and mouse on the engine's window, which has the focus. No sound.

#include "tests/support/ScopedDirectory.h"
#include "tests/system/DeviceInput.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {

class SampleGameTest : public EngineTest {
 protected:
  // Call from SetUp with ASSERT_NO_FATAL_FAILURE, after anything that must
  // come before the game's Game:Init.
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
    SetEngineSeams({nullptr, &noSound, &input, &network, nullptr, nullptr, nullptr});
    engine->SwitchToState(2);
    ASSERT_NE(engine->graphics, nullptr);
    ASSERT_NE(engine->physics, nullptr);
    ASSERT_NE(engine->input, nullptr);
    const WindowHandle window = engine->graphics->FullScreenHWND();
    input.device.focusWindow = window;
    engine->input->SetWindow(window);
  }

  ScopedDirectory bin{VEX_BIN_DIR};
  SoundSeam noSound;
  DeviceInput input;
};

}  // namespace enginetest
