// The engine pass on a fake clock: when a game tick runs and with what step,
// what a pass runs around it, the single-player game in the background, the
// frame counter, and the run loop.
#include <cmath>

#include "core/script/ScriptHeap.h"
#include "tests/system/EngineFixture.h"

namespace enginetest {
namespace {

class FrameTick : public EngineTest {
 protected:
  // A state and its first counted pass behind it, the log empty.
  void Enter(int state) {
    engine->SwitchToState(state);
    clock.AdvanceMs(1);
    engine->TickEngine(false);
    Take();
    clock.sleeps.clear();
  }

  // One pass after ms milliseconds.
  Log Pass(uint64_t ms, bool inactive = false) {
    clock.AdvanceMs(ms);
    engine->TickEngine(inactive);
    return Take();
  }

  double LastTick() { return std::stod(LuaText("string.format('%.17g', lastTick)")); }

  // The window events of the start-up (the render window shown, ...).
  static void DrainMessages() {
    WindowMessage message;
    while (PeekWindowMessage(message)) DispatchWindowMessage(message);
  }
};

int Count(const Log& log, const std::string& event) {
  int n = 0;
  for (const std::string& e : log) n += e == event;
  return n;
}

TEST_F(FrameTick, WholePeriodsTickAndTheRestIsKept) {
  struct Case {
    int state;
    double multiplier;
    double step;
  } cases[] = {{2, 1.0, 0.03}, {4, 2.0, 0.06}, {2, 2.0, 1.0 / 29}, {4, 0.5, 0.015}};
  for (const Case& c : cases) {
    Enter(c.state);
    engine->framePeriod = 0.01;
    engine->SetTimeMultiplier(c.multiplier);
    const Log log = Pass(35);
    EXPECT_EQ(Count(log, "lua Game_Tick"), 1) << c.state;
    EXPECT_NEAR(LastTick(), c.step, 1e-7) << c.state << " x" << c.multiplier;
    EXPECT_NEAR(engine->lastStep, c.step, 1e-7);
    EXPECT_NEAR(engine->AccumulatedTime(), 0.005, 1e-12);
    engine->SwitchToState(0);
  }
}

TEST_F(FrameTick, ExactlyOnePeriodGatheredRunsNoTickButCountsThePass) {
  Enter(2);
  engine->framePeriod = 0.01;
  const Log log = Pass(10);
  EXPECT_EQ(Count(log, "lua Game_Tick"), 0);
  EXPECT_EQ(log, (Log{"lua Game_GC", "http.Think"}));
  EXPECT_DOUBLE_EQ(engine->AccumulatedTime(), 0.01);
}

TEST_F(FrameTick, WithoutAPeriodEveryPassThatSawTimeTicksOnce) {
  Enter(2);
  EXPECT_EQ(Count(Pass(0), "lua Game_Tick"), 0) << "no time passed";
  EXPECT_EQ(Count(Pass(16), "lua Game_Tick"), 1);
  EXPECT_NEAR(LastTick(), 0.016, 1e-9);
  EXPECT_EQ(engine->AccumulatedTime(), 0.0);
}

TEST_F(FrameTick, AStallReachesTheGameAsOneSecondAndSinglePlayerAsOne29th) {
  struct Case {
    int state;
    double step;
  } cases[] = {{4, 1.0}, {5, 1.0}, {3, 1.0}, {2, 1.0 / 29}};
  for (const Case& c : cases) {
    Enter(c.state);
    engine->framePeriod = 0.0;
    Pass(2500);
    EXPECT_NEAR(LastTick(), c.step, 1e-7) << c.state;
    engine->SwitchToState(0);
  }
  // The step the input library reports is the float of the clamp.
  Enter(2);
  Pass(2500);
  EXPECT_EQ(engine->lastStep, 0.03448276f);
}

TEST_F(FrameTick, AMultiplierThatIsNotANumberStepsOneSecond) {
  Enter(4);
  engine->SetTimeMultiplier(NAN);
  Pass(10);
  EXPECT_EQ(LastTick(), 1.0);
  engine->SetTimeMultiplier(0.0);
  EXPECT_EQ(Count(Pass(10), "lua Game_Tick"), 0) << "a step of 0 runs no tick";
}

TEST_F(FrameTick, APassRunsItsServicesAroundTheGameTick) {
  Enter(4);
  const Log expected = {
      "demo.Update",          "network.PreTick",
      "input.Tick",           "game.HandleInput",
      "lua Game_Tick",        "physics.Tick",
      "sound.Tick",           "lua Game_Tick2",
      "world.Tick",           "lua Game_Tick3",
      "render.TickMaterials", "render.RenderView",
      "ui.console Tick",      "sound.StopFinishedSounds",
      "network.PostTick",     "world.DeleteDelayedEntities",
      "lua Game_GC",          "http.Think",
  };
  EXPECT_EQ(Pass(16), expected);
}

TEST_F(FrameTick, SinglePlayerInTheBackgroundSleepsPausesOnceAndResumes) {
  Enter(2);
  input.mouseLocked = true;
  Log background;
  for (int i = 0; i < 3; ++i) {
    const Log pass = Pass(50, true);
    background.insert(background.end(), pass.begin(), pass.end());
  }
  EXPECT_EQ(background, (Log{"input.Reset", "sound.Pause", "lua Game_GC", "http.Think",  //
                             "lua Game_GC", "http.Think",                                //
                             "lua Game_GC", "http.Think"}));
  EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{FakeClock::kMillisecond, FakeClock::kMillisecond,
                                                 FakeClock::kMillisecond}));
  EXPECT_EQ(engine->AccumulatedTime(), 0.0) << "time in the background is dropped";

  const Log back = Pass(16);
  const Log expectedStart = {"input.Reset", "input.SetUseDInput on", "sound.Resume 7"};
  ASSERT_GE(back.size(), 3u);
  EXPECT_EQ(Log(back.begin(), back.begin() + 3), expectedStart);
  EXPECT_EQ(Count(back, "lua Game_Tick"), 1);
  // The time since the last background pass measured its time: its 1 ms
  // sleep and the 16 ms since.
  EXPECT_NEAR(LastTick(), 0.017, 1e-9);
  // Active again: no second resume.
  EXPECT_EQ(Count(Pass(16), "sound.Resume 7"), 0);
}

TEST_F(FrameTick, WithTheMouseFreeWakingLeavesTheInputAsItWas) {
  Enter(2);
  Pass(16, true);
  EXPECT_EQ(Count(Pass(16), "input.SetUseDInput on"), 0);
}

TEST_F(FrameTick, OnlySinglePlayerSleeps) {
  for (int state : {3, 4, 5}) {
    Enter(state);
    engine->framePeriod = 0.0;
    const Log log = Pass(16, true);
    EXPECT_EQ(Count(log, "lua Game_Tick"), 1) << state;
    EXPECT_EQ(Count(log, "sound.Pause"), 0) << state;
    EXPECT_TRUE(clock.sleeps.empty()) << state;
    engine->SwitchToState(0);
  }
}

// A sleeping pass runs no tick, so the frame period does not hold it back:
// it sleeps and pauses the sounds as without a period (it once returned at
// once, spinning a core in the background with the sounds playing).
TEST_F(FrameTick, ABackgroundPassBelowTheFramePeriodSleepsToo) {
  Enter(2);
  engine->framePeriod = 0.05;
  const Log log = Pass(10, true);
  EXPECT_EQ(Count(log, "sound.Pause"), 1);
  EXPECT_EQ(Count(log, "lua Game_GC"), 1);
  EXPECT_EQ(clock.sleeps, std::vector<uint64_t>{FakeClock::kMillisecond});
}

TEST_F(FrameTick, ADedicatedServerEarlyForItsPeriodSleepsAMillisecondAndNothingElse) {
  Enter(3);
  engine->framePeriod = 0.02;
  EXPECT_EQ(Pass(5), Log{});
  EXPECT_EQ(clock.sleeps, std::vector<uint64_t>{FakeClock::kMillisecond});
  // Other states return at once.
  Enter(4);
  engine->framePeriod = 0.02;
  EXPECT_EQ(Pass(5), Log{});
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FrameTick, TheFirstCountedPassRestartsTheTimerAndResetsInputEvenWhenActive) {
  engine->SwitchToState(2);
  Take();
  clock.AdvanceMs(20);
  engine->TickEngine(false);
  const Log first = Take();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], "input.Reset");
  EXPECT_EQ(engine->driver.GetTimeFromTimerReset(), 0.0);
  EXPECT_EQ(Count(Pass(16), "input.Reset"), 0);
}

TEST_F(FrameTick, FramesPerSecondHoldsUntilASecondHasPassed) {
  Enter(2);  // its pass starts the counter
  engine->framesPerSecond = 42;
  for (int pass = 2; pass <= 100; ++pass) Pass(10);
  EXPECT_EQ(engine->framesPerSecond, 42) << "990 ms since the counter started";
  Pass(10);
  EXPECT_EQ(engine->framesPerSecond, 101);
  // Sleeping passes count too.
  for (int pass = 0; pass < 50; ++pass) Pass(19, true);
  EXPECT_EQ(engine->framesPerSecond, 101);
  Pass(19, true);
  EXPECT_EQ(engine->framesPerSecond, 51);
}

TEST_F(FrameTick, RunLoopEndsAtTheFirstCheckAfterCloseWithMessagesWaiting) {
  engine->SwitchToState(2);
  GScript.DoString(
      "passes = 0 function Game_GC() passes = passes + 1 if passes == 3 then Exit() end end");
  DrainMessages();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(PostWindowMessage(1, WM_USER + i));
  engine->RunLoop();
  EXPECT_EQ(LuaText("passes"), "3");
  EXPECT_TRUE(engine->QuitRequested());
  int waiting = 0;
  WindowMessage message;
  while (PeekWindowMessage(message)) waiting += message.message >= WM_USER;
  EXPECT_EQ(waiting, 7);
}

TEST_F(FrameTick, RunLoopEndsWithTheQuitMessage) {
  engine->SwitchToState(2);
  GScript.DoString("passes = 0 function Game_GC() passes = passes + 1 end");
  DrainMessages();
  PostWindowMessage(1, WM_USER);
  PostQuitMessage(0);
  engine->RunLoop();
  EXPECT_EQ(LuaText("passes"), "2");
  EXPECT_FALSE(engine->QuitRequested());
}

TEST_F(FrameTick, ClosingTheRenderWindowEndsTheRunLoop) {
  engine->SwitchToState(2);
  GScript.DoString("passes = 0 function Game_GC() passes = passes + 1 end");
  DrainMessages();
  PostWindowMessage(engine->graphics->FullScreenHWND(), WM_CLOSE);
  engine->RunLoop();
  EXPECT_EQ(LuaText("passes"), "1");
  EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(FrameTick, ASteadyPassAllocatesNothingInLua) {
  Enter(2);
  GScript.DoString("function Game_Tick() end function Game_Tick2() end function Game_GC() end");
  gLog = nullptr;
  lua_State* L = GScript.GetState();
  for (int i = 0; i < 10; ++i) Pass(16);
  const uint64_t before = ScriptHeapAllocations(L);
  for (int i = 0; i < 1000; ++i) Pass(16);
  EXPECT_EQ(ScriptHeapAllocations(L), before);
}

}  // namespace
}  // namespace enginetest
