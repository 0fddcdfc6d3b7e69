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

constexpr uint64_t kMicrosecond = 1000;

// A pass early for the period sleeps until the tick is nearly due: the
// remaining 15 ms less the learnt lateness of a wake-up (none yet) and 20 us
// to spare, which pass in passes that return at once. It runs nothing else.
TEST_F(FrameTick, APassEarlyForThePeriodSleepsUntilTheTickIsNearlyDue) {
  for (int state : {2, 4}) {
    Enter(state);
    engine->framePeriod = 0.02;
    EXPECT_EQ(Pass(5), Log{}) << state;
    EXPECT_EQ(clock.sleeps, std::vector<uint64_t>{15 * FakeClock::kMillisecond - 20 * kMicrosecond})
        << state;
    clock.sleeps.clear();
    // The last 20 us: no sleep, no tick.
    EXPECT_EQ(Pass(0), Log{}) << state;
    EXPECT_TRUE(clock.sleeps.empty()) << state;
    clock.Advance(21 * kMicrosecond);
    engine->TickEngine(false);
    EXPECT_EQ(Count(Take(), "lua Game_Tick"), 1) << state;
    EXPECT_NEAR(LastTick(), 0.02, 1e-7) << state;
    EXPECT_NEAR(engine->AccumulatedTime(), 1e-6, 1e-12) << state;
    engine->SwitchToState(0);
  }
}

// A dedicated server never spins: it sleeps the whole remaining time.
TEST_F(FrameTick, ADedicatedServerEarlyForItsPeriodSleepsUntilTheTickIsDueAndNothingElse) {
  Enter(3);
  engine->framePeriod = 0.02;
  EXPECT_EQ(Pass(5), Log{});
  EXPECT_EQ(clock.sleeps, std::vector<uint64_t>{15 * FakeClock::kMillisecond});
}

// Sleeps that wake late end earlier by as much (a running mean of the
// lateness), never more than half a millisecond early.
TEST_F(FrameTick, TheSleepEndsEarlierByTheLatenessOfTheWakeUpsAtMostHalfAMillisecond) {
  Enter(2);
  engine->framePeriod = 0.02;
  GScript.DoString("ticks = 0 function Game_Tick(dt) ticks = ticks + 1 end");
  gLog = nullptr;
  // A host calling in a loop, each pass costing it 1 us, for n more ticks.
  const auto runTicks = [this](int n) {
    const int until = std::stoi(LuaText("ticks")) + n;
    while (std::stoi(LuaText("ticks")) < until) {
      clock.Advance(kMicrosecond);
      engine->TickEngine(false);
    }
  };
  // Without lateness a tick comes at most a pass after it is due.
  runTicks(3);
  EXPECT_LT(engine->AccumulatedTime(), 2e-6);
  // Woken 100 us late: at first the ticks are late by about as much, then
  // the sleeps end early enough for them to be on time again.
  clock.oversleep = 100 * kMicrosecond;
  runTicks(1);
  EXPECT_GT(engine->AccumulatedTime(), 50e-6);
  runTicks(40);
  EXPECT_LT(engine->AccumulatedTime(), 2e-6);
  // Woken 30 ms late: the sleep ends no more than half a millisecond early.
  clock.oversleep = 30 * FakeClock::kMillisecond;
  runTicks(40);
  clock.oversleep = 0;
  clock.sleeps.clear();
  const double remaining = 0.02 - engine->AccumulatedTime();
  engine->TickEngine(false);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  EXPECT_NEAR(double(clock.sleeps[0]) * 1e-9, remaining - 0.0005, 1e-9);
}

// The host calls the pass again at once, each pass costing it 10 us: over a
// second at 60 ticks a second the game ticks 60 times, its steps add up to
// the time that passed, and the passes are a few per tick, not thousands. A
// client (state 5) takes its period from MaxFpsMP.
TEST_F(FrameTick, AHostCallingInALoopTicksAtThePeriodWithoutSpinning) {
  GScript.DoString("Cfg.MaxFpsMP = 60");
  for (int state : {2, 4, 5}) {
    Enter(state);
    engine->framePeriod = 1.0 / 60;
    GScript.DoString(
        "ticks = 0 total = 0 function Game_Tick(dt) ticks = ticks + 1 total = total + dt end");
    Log* log = gLog;
    gLog = nullptr;
    const double start = engine->AccumulatedTime();
    const uint64_t end = clock.now + 1000 * FakeClock::kMillisecond;
    int passes = 0;
    while (clock.now < end) {
      clock.Advance(10 * kMicrosecond);
      engine->TickEngine(false);
      ++passes;
    }
    gLog = log;
    EXPECT_NEAR(std::stod(LuaText("ticks")), 60, 1) << state;
    const double gathered = double(clock.now - (end - 1000 * FakeClock::kMillisecond)) * 1e-9;
    EXPECT_NEAR(std::stod(LuaText("total")) + engine->AccumulatedTime() - start, gathered, 0.02)
        << state;
    EXPECT_LE(passes, 60 * 5) << state;
    engine->SwitchToState(0);
  }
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
