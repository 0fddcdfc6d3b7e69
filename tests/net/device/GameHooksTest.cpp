// The network device's calls into the game's scripts: an error a hook
// raises is reported through _ALERT, or the engine's log without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/String.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "net/device/GameHooks.h"

namespace {

TEST(GameHooks, AHookThatRaisesAnErrorIsReportedInTheEngineLogWithoutAlert) {
  ASSERT_TRUE(GScript.Init());
  ASSERT_TRUE(GScript.DoBuffer(
      "_ALERT = nil function Game_InterpretVariable(name) error('bad variable ' .. name) end",
      "=test"));
  std::vector<std::string> lines;
  GEngineLog.SetTerminal(false);
  GEngineLog.SetCapture(&lines);
  EXPECT_FALSE(gamehooks::CallGlobal("Game_InterpretVariable", {String("speed")}));
  GEngineLog.SetCapture(nullptr);
  GEngineLog.SetTerminal(true);
  GScript.Release();
  bool reported = false;
  for (const std::string& line : lines)
    reported = reported || line.find("bad variable speed") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
