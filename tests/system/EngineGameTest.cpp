// The game controller: the order of one game tick in each state, and the
// full-screen screens, the console and the scoreboard.
#include <algorithm>
#include <cmath>

#include "tests/system/EngineFixture.h"

namespace enginetest {
namespace {

class Game : public EngineTest {
 protected:
  // One tick of the game in the state, the log of the tick alone.
  Log TickIn(int state, bool inactive = false) {
    // Through the shut-down state, so the game (and its view) is new.
    engine->SwitchToState(0);
    engine->SwitchToState(state);
    // Without this the entry's own calls, such as Game:Init, would stand ahead of the tick in the
    // returned log.
    Take();
    engine->game->Tick(inactive, 0.016f);
    return Take();
  }

  // The state entered without a network device.
  void EnterWithoutNetwork(int state) {
    ::NetworkLink absent;  // the engine's link, not the NetworkLink tests' fixture
    // The engine takes its network from the link while entering the state, so the swap has to
    // surround the switch. The usual links go back before the return because `absent` lives on
    // this function's stack.
    SetEngineLinks({&physics, &sound, &input, &absent, &world, &render, &ui});
    engine->SwitchToState(state);
    SetEngineLinks({&physics, &sound, &input, &network, &world, &render, &ui});
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(engine->network, nullptr);
    Take();
  }

  EngineGame* game() { return engine->game; }
};

// State 3 has no input, sound or drawing. An inactive 4 or 5 drops input, materials and drawing
// but keeps simulating, since other players depend on it. The two also differ when active: 4 ticks
// the materials after Game_Tick3, 5 before Game_Tick2, and just 5 passes "update" to the physics
// and moves the physics entities.
TEST_F(Game, EachStateTicksInItsOwnOrder) {
  struct Case {
    int state;
    bool inactive;
    Log expected;
  } cases[] = {
      {2,
       false,
       {"input.Tick", "game.HandleInput", "lua Game_Tick", "physics.Tick", "sound.Tick",
        "render.TickMaterials", "lua Game_Tick2", "world.Tick", "render.RenderView",
        "ui.console Tick"}},
      // Single player has nothing to sleep through here: the engine pass
      // sleeps instead of ticking.
      {2,
       true,
       {"input.Tick", "game.HandleInput", "lua Game_Tick", "physics.Tick", "sound.Tick",
        "render.TickMaterials", "lua Game_Tick2", "world.Tick", "render.RenderView",
        "ui.console Tick"}},
      {3, false, {"lua Game_Tick", "physics.Tick", "lua Game_Tick2", "world.Tick"}},
      {4,
       false,
       {"input.Tick", "game.HandleInput", "lua Game_Tick", "physics.Tick", "sound.Tick",
        "lua Game_Tick2", "world.Tick", "lua Game_Tick3", "render.TickMaterials",
        "render.RenderView", "ui.console Tick"}},
      {4,
       true,
       {"lua Game_Tick", "physics.Tick", "sound.Tick", "lua Game_Tick2", "world.Tick",
        "lua Game_Tick3", "ui.console Tick"}},
      {5,
       false,
       {"input.Tick", "game.HandleInput", "lua Game_Tick", "physics.Tick update", "sound.Tick",
        "render.TickMaterials", "lua Game_Tick2", "world.Tick", "world.UpdatePhysicsEntities",
        "lua Game_Tick3", "render.RenderView", "ui.console Tick"}},
      {5,
       true,
       {"lua Game_Tick", "physics.Tick update", "sound.Tick", "lua Game_Tick2", "world.Tick",
        "world.UpdatePhysicsEntities", "lua Game_Tick3", "ui.console Tick"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TickIn(c.state, c.inactive), c.expected)
        << "state " << c.state << (c.inactive ? " inactive" : "");
}

TEST_F(Game, ASinglePlayerGameStartedWithAMapLoadsItBeforeTheScriptsStart) {
  engine->map = "maps/tworooms.mpk";
  for (int state : {3, 2}) {
    engine->SwitchToState(0);
    Take();
    engine->SwitchToState(state);
    const Log log = Take();
    const auto load = std::find(log.begin(), log.end(), "world.LoadLevel maps/tworooms.mpk");
    // rfind with position 0 can match only at the start of the entry, so this is a prefix test.
    const auto init = std::find_if(log.begin(), log.end(), [](const std::string& event) {
      return event.rfind("Game:Init", 0) == 0;
    });
    ASSERT_NE(init, log.end()) << "state " << state;
    // Both iterators point into the same log, so "less" means "earlier". A load that never
    // happened fails too: `load` would be end(), which is not below `init`.
    if (state == 2)
      EXPECT_LT(load, init);
    else
      EXPECT_EQ(load, log.end()) << "a server loads its levels through its scripts";
  }
}

// A "+map" level that does not load is not played: the scripts are not
// started (they played a level of their own) and the engine goes back to
// the shut-down state, as a server does.
TEST_F(Game, ASinglePlayerGameWhoseMapDoesNotLoadIsNotStarted) {
  world.levelLoads = false;
  engine->SwitchToState(0);
  Take();
  engine->Initialize(nullptr, "+map maps/nosuch.mpk");
  const Log log = Take();
  // Proves that the load was tried, so the missing Game:Init below comes from its failure and not
  // from an ignored command line.
  EXPECT_NE(std::find(log.begin(), log.end(), "world.LoadLevel maps/nosuch.mpk"), log.end());
  EXPECT_EQ(std::find_if(log.begin(), log.end(),
                         [](const std::string& event) { return event.rfind("Game:Init", 0) == 0; }),
            log.end());
  EXPECT_TRUE(engine->mapNotLoaded);
  EXPECT_EQ(engine->GetGameState(), 0);
}

TEST_F(Game, TheScriptsHearTheStepInSeconds) {
  TickIn(2);
  // Seventeen significant digits carry a double through text unchanged, which allows an exact
  // comparison. The expected value is the widened float, about 0.01600000076, and not the double
  // 0.016.
  EXPECT_EQ(std::stod(LuaText("string.format('%.17g', lastTick)")), double(0.016f));
}

TEST_F(Game, AServerWithoutANetworkStopsAfterGameTickAndAClientGoesOn) {
  EnterWithoutNetwork(4);
  game()->Tick(false, 0.016f);
  EXPECT_EQ(Take(), (Log{"input.Tick", "game.HandleInput", "lua Game_Tick"}));

  engine->SwitchToState(0);
  EnterWithoutNetwork(5);
  // With a player and a body both present, the missing network is what keeps the client's player
  // from moving.
  network.localPlayer = Token<Entity>(7);
  world.playerBody = Token<PhysicsObject>(8);
  game()->Tick(false, 0.016f);
  const Log log = Take();
  EXPECT_EQ(Only(log, {"physics.MultiPlayerAction"}), Log{});
  EXPECT_EQ(log.back(), "ui.console Tick");
}

TEST_F(Game, PausedSinglePlayerOnlyReadsInputAndDraws) {
  engine->SwitchToState(2);
  // Set after the switch and directly on the game, so the scripts' Game.Paused plays no part here.
  game()->paused = true;
  Take();
  game()->Tick(false, 0.016f);
  EXPECT_EQ(Take(),
            (Log{"input.Tick", "game.HandleInput", "render.RenderView", "ui.console Tick"}));
}

TEST_F(Game, DemoPlaybackHoldsTheSinglePlayerPhysics) {
  // The hold belongs to state 2 alone: state 3 ticks its physics with the same flag set.
  network.demoPlaying = true;
  EXPECT_EQ(Only(TickIn(2), {"physics."}), Log{});
  EXPECT_EQ(Only(TickIn(3), {"physics."}), Log{"physics.Tick"});
}

TEST_F(Game, BeforeGameInitTheScriptsAreNotCalledButTheWorldMoves) {
  engine->SwitchToState(2);
  game()->scriptsActive = false;
  Take();
  game()->Tick(false, 0.016f);
  const Log log = Take();
  EXPECT_EQ(Only(log, {"lua "}), Log{});
  EXPECT_EQ(Only(log, {"physics.", "world."}), (Log{"physics.Tick", "world.Tick"}));
}

TEST_F(Game, TheLocalPlayerMovesByTheCamerasAngles) {
  network.localPlayer = Token<Entity>(7);
  world.playerBody = Token<PhysicsObject>(8);
  // The yaw is 180 minus x, so 90 gives 90 degrees or 1.5708; the pitch is y negated, so 30 gives
  // -0.5236.
  render.camera = Vector(90, 30, 0);
  for (int state : {4, 5}) {
    const Log log = TickIn(state);
    // Guards the indexing below. Entries 0 and 1 are the input calls, and the move must come
    // straight after Game_Tick, ahead of the physics tick that would carry it out.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], "lua Game_Tick") << state;
    EXPECT_EQ(log[3], "physics.MultiPlayerAction") << state;
    EXPECT_NEAR(physics.lastYaw, 1.5708, 1e-4);
    EXPECT_NEAR(physics.lastPitch, -0.5236, 1e-4);
  }
  // A player without a body does not move.
  world.playerBody = nullptr;
  EXPECT_EQ(Only(TickIn(4), {"physics.MultiPlayerAction"}), Log{});
}

// A headless client (no view, no camera) moves its player the way the
// scripts turned it, looking level; the body's facing is the command's yaw.
TEST_F(Game, WithoutAViewTheLocalPlayerMovesTheWayItFaces) {
  network.localPlayer = Token<Entity>(7);
  world.playerBody = Token<PhysicsObject>(8);
  // The camera keeps angles that differ from the body's facing, so a move that still read it would
  // show a yaw of 1.5708 instead of -2.5.
  render.camera = Vector(90, 30, 0);
  physics.facing = -2.5f;
  for (int state : {4, 5}) {
    engine->SwitchToState(0);
    engine->SwitchToState(state);
    if (engine->graphics) engine->graphics->SetViewAsActive(nullptr);
    // 99 is no angle the code yields, so a value left from the previous state cannot pass for a
    // new one.
    physics.lastYaw = physics.lastPitch = 99.0f;
    Take();
    engine->game->Tick(false, 0.016f);
    EXPECT_EQ(Only(Take(), {"physics.MultiPlayerAction"}), Log{"physics.MultiPlayerAction"})
        << state;
    EXPECT_FLOAT_EQ(physics.lastYaw, -2.5f) << state;
    EXPECT_FLOAT_EQ(physics.lastPitch, 0.0f) << state;
  }
}

TEST(GameAngles, TheCamerasYawFoldsIntoAHalfTurnEitherWay) {
  struct Case {
    float x, y;
    float yaw, pitch;
  } cases[] = {
      {0, 0, 3.1415927f, 0}, {90, 0, 1.5707964f, 0},   {-90, 0, -1.5707964f, 0},
      {180, 0, 0, 0},        {270, 0, -1.5707964f, 0}, {0, 45, 3.1415927f, -0.7853982f},
  };
  // Each yaw is 180 - x brought into the range above -180 up to and including 180: x = -90 gives
  // 270, which folds to -90, and x = 270 gives -90 directly.
  for (const Case& c : cases) {
    float yaw = 9, pitch = 9;
    MultiplayerViewAngles(Vector(c.x, c.y, 0), yaw, pitch);
    EXPECT_NEAR(yaw, c.yaw, 2e-6) << c.x;
    EXPECT_NEAR(pitch, c.pitch, 2e-6) << c.y;
    EXPECT_GT(yaw, -3.1415927f) << c.x;
    EXPECT_LE(yaw, 3.1415927f) << c.x;
  }
  float yaw, pitch;
  MultiplayerViewAngles(Vector(0, 0, 0), yaw, pitch);
  // Exact on purpose: x = 0 lands on the closed end of the range, where a rounding slip would flip
  // the yaw to the negative half turn.
  EXPECT_EQ(yaw, 3.1415927f);
}

TEST_F(Game, TheMenuHidesTheGameAndPausesIt) {
  engine->SwitchToState(2);
  // A true Game.Paused makes the screen calls do nothing, so it is cleared first.
  GScript.DoString("Game.Paused = false");
  Take();
  game()->ShowMenu();
  EXPECT_EQ(Take(), (Log{"render.ScreenFlag on", "ui.menu on"}));
  EXPECT_TRUE(game()->paused);
  game()->ShowMenu();
  EXPECT_EQ(Take(), Log{}) << "already open";

  // Nil does not block the call as true does, and HideMenu must write a real false over it.
  GScript.DoString("Game.Paused = nil");
  game()->HideMenu();
  EXPECT_EQ(Take(), (Log{"render.ScreenFlag off", "ui.menu off"}));
  EXPECT_FALSE(game()->paused);
  EXPECT_EQ(LuaText("Game.Paused"), "false");
  game()->HideMenu();
  EXPECT_EQ(Take(), Log{}) << "already closed";
}

TEST_F(Game, WithoutAMenuToShowTheGameGoesOnInSight) {
  engine->SwitchToState(2);
  InterfaceLink noInterface;
  SetEngineLinks({&physics, &sound, &input, &network, &world, &render, &noInterface});
  Take();
  // The host opens the menu at start-up: with no menu the game would stay
  // hidden and paused for good.
  game()->SwitchMenu(false);
  // The flag goes up before it is known whether a menu opens, and comes down again when none did.
  EXPECT_EQ(Take(), (Log{"render.ScreenFlag on", "render.ScreenFlag off"}));
  EXPECT_FALSE(game()->paused);
  game()->Tick(false, 0.016f);
  const Log tick = Take();
  EXPECT_NE(std::find(tick.begin(), tick.end(), "lua Game_Tick"), tick.end());
}

TEST_F(Game, AScreenCannotBeLeftUnforcedWithoutALevel) {
  engine->SwitchToState(2);
  game()->SwitchMenu(false);
  // The slots of ui.active are 0 for the menu, 1 for the board and 2 for the map.
  EXPECT_TRUE(ui.active[0]);
  game()->SwitchMenu(false);
  EXPECT_TRUE(ui.active[0]) << "Lev._Name is NoName";
  game()->SwitchMenu(true);
  EXPECT_FALSE(ui.active[0]);

  GScript.DoString("Lev._Name = 'Level1'");
  game()->SwitchMenu(false);
  game()->SwitchMenu(false);
  EXPECT_FALSE(ui.active[0]);
}

TEST_F(Game, AnotherScreenUpBlocksASwitchUnlessForced) {
  engine->SwitchToState(2);
  game()->SwitchMapSelect(false);
  ASSERT_TRUE(ui.active[2]);
  EXPECT_TRUE(game()->paused);
  Take();
  game()->SwitchMagicBoard(false);
  EXPECT_EQ(Take(), Log{});
  // A forced switch closes the open screen completely, flag included, before it opens its own,
  // hence the off and on in the log. The game still ends up paused.
  game()->SwitchMagicBoard(true);
  EXPECT_EQ(Take(),
            (Log{"ui.map off", "render.ScreenFlag off", "render.ScreenFlag on", "ui.board on"}));
  EXPECT_FALSE(ui.active[2]);
  EXPECT_TRUE(ui.active[1]);
  EXPECT_TRUE(game()->paused);

  // The menu closes the board first, then opens.
  game()->SwitchMenu(true);
  EXPECT_TRUE(ui.active[0]);
  EXPECT_FALSE(ui.active[1]);
}

TEST_F(Game, NoScreenOperationRunsWhileTheScriptsPauseTheGame) {
  engine->SwitchToState(2);
  GScript.DoString("Game.Paused = true");
  Take();
  game()->ShowMenu();
  game()->SwitchMenu(true);
  game()->SwitchMagicBoard(true);
  game()->SwitchMapSelect(true);
  game()->SwitchConsole();
  // Marks the menu as open behind the game's back. Otherwise HideMenu would stay silent just
  // because there was nothing to close, and the script pause would go untested.
  ui.active[0] = true;
  game()->HideMenu();
  EXPECT_EQ(Take(), Log{});
}

TEST_F(Game, TheConsoleAndScoreboardOpenAndClose) {
  engine->SwitchToState(4);
  Take();
  game()->SwitchConsole();
  game()->SwitchConsole();
  game()->ShowMPStats();
  game()->HideMPStats();
  // No render.ScreenFlag entry appears: unlike the menu, board and map, these two lie over a game
  // that stays in sight.
  EXPECT_EQ(Take(), (Log{"ui.console open 0", "ui.console close 0", "ui.scoreboard on",
                         "ui.scoreboard off"}));
}

TEST_F(Game, ClosingTheGameReleasesTheWorldsLevel) {
  engine->SwitchToState(2);
  Take();
  game()->Close();
  // The whole log is compared, so a second release or any other logged call during Close fails
  // here.
  EXPECT_EQ(Take(), Log{"world.Release"});
}

}  // namespace
}  // namespace enginetest
