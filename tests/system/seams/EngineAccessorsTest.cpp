// The floors' ways to the running engine: the accessors follow whichever
// system object GEngine names (null without one), the engine's seams and the
// frame's ui seam default to the subsystems' own, and a seam left out of an
// installation takes its default.
#include <gtest/gtest.h>

#include "audio/engine/MilesEngine.h"
#include "core/system/engine/EngineContext.h"
#include "input/system/InputSystem.h"
#include "net/device/NetworkDevice2.h"
#include "physics/engine/PhysicsEngine.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameSeams.h"
#include "system/seams/DIInputSeam.h"
#include "system/seams/EngineSeams.h"
#include "system/seams/GameWorldSeam.h"
#include "system/seams/GraphicsRenderSeam.h"
#include "system/seams/MilesSoundSeam.h"
#include "system/seams/NetworkDeviceSeam.h"
#include "system/seams/PhysicsEngineSeam.h"
#include "tests/system/EngineFixture.h"
#include "ui/hud/HudLink.h"
#include "world/World.h"

namespace enginetest {
namespace {

using EngineAccessors = EngineTest;

// Each field gets its own token number, 11 to 16, so two accessors swapped by mistake could not
// both pass. Null is then checked at two levels: first with the fields emptied while the engine
// remains, then with GEngine itself null.
TEST_F(EngineAccessors, EachAnswersWhatTheSystemObjectInGEngineHolds) {
  engine->graphics = Token<GraphicsDevice>(11);
  engine->world = Token<World>(12);
  engine->input = Token<InputSystem>(13);
  engine->sound = Token<MilesEngine>(14);
  engine->network = Token<NetworkDevice2>(15);
  engine->physics = Token<PhysicsEngine>(16);
  // A real object among tokens: it comes from new, so this test owns it and frees it below.
  engine->game = new TestGame;
  EXPECT_EQ(Engine(), engine);
  EXPECT_EQ(EngineGraphics(), engine->graphics);
  EXPECT_EQ(EngineWorld(), engine->world);
  EXPECT_EQ(EngineInput(), engine->input);
  EXPECT_EQ(EngineSound(), engine->sound);
  EXPECT_EQ(EngineNetwork(), engine->network);
  EXPECT_EQ(EnginePhysics(), engine->physics);
  EXPECT_EQ(Engine()->Game(), engine->game);

  // The state and multiplier are set on the fixture's object and read through Engine(), which
  // shows that the accessor hands out that same object and not a copy.
  engine->state = kStateClient;
  engine->timeMultiplier = 0.5;
  EXPECT_EQ(Engine()->GetGameState(), kStateClient);
  EXPECT_EQ(Engine()->timeMultiplier, 0.5) << "one object, seen from below";

  // The fields are emptied while GEngine still names the object, so the nulls checked next come
  // from the fields and not from a missing engine.
  engine->graphics = nullptr;
  engine->world = nullptr;
  engine->input = nullptr;
  engine->sound = nullptr;
  engine->network = nullptr;
  engine->physics = nullptr;
  delete engine->game;
  engine->game = nullptr;
  EXPECT_EQ(EngineGraphics(), nullptr);
  EXPECT_EQ(EngineWorld(), nullptr);
  EXPECT_EQ(Engine()->Game(), nullptr);

  // Keeps the pointer while the global is null, as later code that goes through GEngine needs it
  // back. The object itself is not touched.
  ORVSystem* const running = engine;
  GEngine = nullptr;
  EXPECT_EQ(Engine(), nullptr);
  EXPECT_EQ(EngineGraphics(), nullptr);
  EXPECT_EQ(EnginePhysics(), nullptr);
  GEngine = running;
}

TEST_F(EngineAccessors, SeamsLeftOutTakeTheSubsystemsOwnAndTheFrameDrawsTheHud) {
  // The empty braces leave every member null, and reading the set back shows each replaced by its
  // subsystem's own seam. The set returned here is the one to restore.
  const EngineSeams before = SetEngineSeams({});
  const EngineSeams seams = GetEngineSeams();
  EXPECT_EQ(seams.physics, PhysicsEngineSeam());
  EXPECT_EQ(seams.sound, MilesSoundSeam());
  EXPECT_EQ(seams.input, DIInputSeam());
  EXPECT_EQ(seams.network, NetworkDeviceSeam());
  EXPECT_EQ(seams.world, GameWorldSeam());
  EXPECT_EQ(seams.render, GraphicsRenderSeam());
  EXPECT_EQ(seams.ui, UserInterfaceSeam());

  PhysicsSeam fake;
  // Two things are checked around one exchange: the return value is the earlier, all-default set,
  // while the set now in place has fake for physics and the default for the sound left out.
  EXPECT_EQ(SetEngineSeams({&fake}).sound, MilesSoundSeam()) << "the seams before come back";
  EXPECT_EQ(GetEngineSeams().physics, &fake);
  EXPECT_EQ(GetEngineSeams().sound, MilesSoundSeam()) << "the rest stay the defaults";
  // Takes fake out of the installation while it still exists; left in, the engine's seams would
  // point at a dead local.
  SetEngineSeams(before);

  // The frame's ui seam is installed apart from the engine's seams, so it needs its own save and
  // restore.
  const FrameSeams frames = SetFrameSeams({});
  EXPECT_EQ(GetFrameSeams().ui, HudFrameUiSeam());
  SetFrameSeams(frames);
}

}  // namespace
}  // namespace enginetest
