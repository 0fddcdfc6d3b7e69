// The engine's globals as the library's load leaves them, and a process
// that ends with them still in use. Each test body runs in a fresh process
// (the "threadsafe" death-test style starts the program again), so what it
// reads is what the load made, not what earlier tests changed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/files/GFileManager.h"
#include "core/math/Matrix.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/StackTracer.h"
#include "core/system/window/MessageHandler.h"
#include "system/ORVSystem.h"
#include "world/World.h"

namespace {

class EngineGlobalsTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

bool IsIdentity(const Matrix& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

int LoadState() {
  int wrong = 0;
  wrong += GEngine != nullptr;
  wrong += OurGame != nullptr;
  wrong += OurView != nullptr;
  wrong += GScript.Initialized();
  wrong += GFileMan.PackCount() != 0;
  wrong += GFileManAudio.PackCount() != 0;
  wrong += !IsIdentity(GIdentityMatrix);
  wrong += StackTracer::Count != 0;
  for (MessageHandler* handler : MessageHandler::GHandlerList) wrong += handler != nullptr;
  // The world's part is ready at load: kind 0 has its maker, and the
  // scripts see entities by id.
  wrong += World::GetEntityMaker(kEntityBase) == nullptr;
  if (!GScript.Init()) return 100;
  GScript.DoString("function Seen(e) seen = e end");
  World world;
  world.CreateEntity(0, nullptr, nullptr);
  GScript.Call("Seen", 0, "%e", world.CreateEntity(0, nullptr, nullptr));
  wrong += GScript.Globals()["seen"].GetInt() != 2;
  GScript.Release();
  return wrong;
}

TEST_F(EngineGlobalsTest, TheLoadLeavesEveryGlobalInItsFirstState) {
  EXPECT_EXIT(std::exit(LoadState()), testing::ExitedWithCode(0), "");
}

// A host that ends without releasing the Lua state, with a world and its
// entities alive in a static object: the static objects are destroyed in
// reverse order and the process still ends cleanly.
TEST_F(EngineGlobalsTest, AProcessEndsCleanlyWithTheGlobalsStillInUse) {
  EXPECT_EXIT(
      {
        if (!GScript.Init()) std::exit(3);
        static World world;
        world.AddEntity(world.CreateEntity(0, nullptr, "left"));
        GScript.DoString("left = 1");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
