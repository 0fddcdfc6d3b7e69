// The floors' ways to the running engine: the accessors follow whichever
// system object GEngine names (null without one), the engine's links and the
// frame's ui link default to the subsystems' own, and a link left out of an
// installation takes its default.
#include <gtest/gtest.h>

#include "audio/engine/MilesEngine.h"
#include "core/system/engine/EngineContext.h"
#include "input/system/InputSystem.h"
#include "net/device/NetworkDevice2.h"
#include "physics/engine/PhysicsEngine.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameLinks.h"
#include "system/links/DIInputLink.h"
#include "system/links/EngineLinks.h"
#include "system/links/GameWorldLink.h"
#include "system/links/GraphicsRenderLink.h"
#include "system/links/MilesSoundLink.h"
#include "system/links/NetworkDeviceLink.h"
#include "system/links/PhysicsEngineLink.h"
#include "tests/system/EngineFixture.h"
#include "ui/hud/HudLink.h"
#include "world/World.h"

namespace enginetest {
namespace {

using EngineAccessors = EngineTest;

// Distinct tokens go into the system object's fields, so an accessor that read the wrong field
// would return a different pointer and fail its check. The test then empties the fields and
// finally takes GEngine itself away, which covers both ways of getting null: an engine without the
// subsystem, and no engine.
TEST_F(EngineAccessors, EachAnswersWhatTheSystemObjectInGEngineHolds) {
  engine->graphics = Token<GraphicsDevice>(11);
  engine->world = Token<World>(12);
  engine->input = Token<InputSystem>(13);
  engine->sound = Token<MilesEngine>(14);
  engine->network = Token<NetworkDevice2>(15);
  engine->physics = Token<PhysicsEngine>(16);
  // Unlike the tokens, which are only compared here, the game is a real object that the test
  // allocates and must delete itself.
  engine->game = new TestGame;
  EXPECT_EQ(Engine(), engine);
  EXPECT_EQ(EngineGraphics(), engine->graphics);
  EXPECT_EQ(EngineWorld(), engine->world);
  EXPECT_EQ(EngineInput(), engine->input);
  EXPECT_EQ(EngineSound(), engine->sound);
  EXPECT_EQ(EngineNetwork(), engine->network);
  EXPECT_EQ(EnginePhysics(), engine->physics);
  EXPECT_EQ(Engine()->Game(), engine->game);

  // Written through the fixture's pointer and read back through Engine(). 0.5 has an exact binary
  // form, so comparing for equality is sound.
  engine->state = kStateClient;
  engine->timeMultiplier = 0.5;
  EXPECT_EQ(Engine()->GetGameState(), kStateClient);
  EXPECT_EQ(Engine()->timeMultiplier, 0.5) << "one object, seen from below";

  engine->graphics = nullptr;
  engine->world = nullptr;
  engine->input = nullptr;
  engine->sound = nullptr;
  engine->network = nullptr;
  engine->physics = nullptr;
  // The delete comes before the field is cleared, since the field holds the only pointer to the
  // game.
  delete engine->game;
  engine->game = nullptr;
  EXPECT_EQ(EngineGraphics(), nullptr);
  EXPECT_EQ(EngineWorld(), nullptr);
  EXPECT_EQ(Engine()->Game(), nullptr);

  // The system object stays alive while GEngine is null; only the global lets go of it. EXPECT
  // checks don't leave the test when they fail, so the last line still puts the pointer back.
  ORVSystem* const running = engine;
  GEngine = nullptr;
  EXPECT_EQ(Engine(), nullptr);
  EXPECT_EQ(EngineGraphics(), nullptr);
  EXPECT_EQ(EnginePhysics(), nullptr);
  GEngine = running;
}

TEST_F(EngineAccessors, LinksLeftOutTakeTheSubsystemsOwnAndTheFrameDrawsTheHud) {
  // Installing an empty set returns the set that was in place, kept here so that it can be put
  // back below.
  const EngineLinks before = SetEngineLinks({});
  const EngineLinks links = GetEngineLinks();
  EXPECT_EQ(links.physics, PhysicsEngineLink());
  EXPECT_EQ(links.sound, MilesSoundLink());
  EXPECT_EQ(links.input, DIInputLink());
  EXPECT_EQ(links.network, NetworkDeviceLink());
  EXPECT_EQ(links.world, GameWorldLink());
  EXPECT_EQ(links.render, GraphicsRenderLink());
  EXPECT_EQ(links.ui, UserInterfaceLink());

  PhysicsLink fake;
  // The braces fill only the first member, physics. The call returns the set installed before it,
  // the all-default one, so its sound is already the Miles link; the next two checks read the new
  // set.
  EXPECT_EQ(SetEngineLinks({&fake}).sound, MilesSoundLink()) << "the links before come back";
  EXPECT_EQ(GetEngineLinks().physics, &fake);
  EXPECT_EQ(GetEngineLinks().sound, MilesSoundLink()) << "the rest stay the defaults";
  // This has to run before the test ends, because the installed set points at fake, a local.
  SetEngineLinks(before);

  // The frame's links are a separate installation with the same exchange: set, keep what was
  // there, restore.
  const FrameLinks frames = SetFrameLinks({});
  EXPECT_EQ(GetFrameLinks().ui, HudFrameUiLink());
  SetFrameLinks(frames);
}

}  // namespace
}  // namespace enginetest
