// The engine states: which subsystems exist in each, and the order in which
// a switch makes and frees them (ORVSystem.h has the table). The order
// matters to the subsystems: the game is initialised after graphics,
// physics, sound and input exist, so its view, its sound provider and
// "Game:Init()" find them; the state is stored before the game is made, so
// the game sees the new state; the shut-down state frees the game before the
// world and the world before what its entities use.
#include <string>

#include "core/base/FatalExit.h"
#include "core/base/MessageSink.h"
#include "core/objects/ObjectPackageCache.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/lib/RenderLibrary.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "system/StartupReport.h"
#include "system/links/EngineLinks.h"

void ORVSystem::SwitchToState(int n) {
  // A script error on the way (a hook, Game:Init) is said where the state
  // is reported: such a start is no plain "started".
  const unsigned scriptErrors = ScriptErrorsReported();
  // script calls Game:OnSwitchToState(state), required: On every switch of the engine's state asked
  //   for, even to the state it is in: 0 shut down, 1 no change, 2 single player, 3 dedicated
  //   server, 4 network server, 5 network client.
  GScript.DoString("Game:OnSwitchToState( %d )", n);
  if (n == state) return;
  // script calls Game:BeforeChangeGameType(state), required: Before a switch to another state,
  //   while the old one still stands.
  GScript.DoString("Game:BeforeChangeGameType( %d )", n);
  framePeriod = 0.0;
  // Read as unsigned, a negative state is unknown too.
  switch (unsigned(n)) {
    case kStateShutDown:
      // script calls Cfg:Save(), required: When the engine shuts down (state 0): the game writes
      //   its configuration (the file CfgFile names).
      GScript.DoString("Cfg:Save()");
      serverFlag = false;
      state = kStateShutDown;
      ShutDownSubsystems();
      break;
    case kStateNoChange:
      serverFlag = false;
      break;
    case kStateSinglePlayer:
      serverFlag = false;
      FreeNetwork();
      RequireVideo();
      PhysicsStep();
      SoundStep();
      ApplyObstruction(kStateSinglePlayer);
      InputStep();
      state = kStateSinglePlayer;
      GameStep();
      driver.ResetTimer();
      break;
    case kStateDedicatedServer:
      serverFlag = true;
      FreeGraphics();
      FreeSound();
      PhysicsStep();
      CreateNetworkIfMissing();
      FreeInput();
      state = kStateDedicatedServer;
      GameStep();
      driver.ResetTimer();
      break;
    case kStateServer:
    case kStateClient:
      serverFlag = false;
      RequireVideo();
      PhysicsStep();
      SoundStep();
      ApplyObstruction(n);
      InputStep();
      state = n;
      GameStep();
      CreateNetworkIfMissing();
      if (n == kStateClient) SetClientFramePeriod();
      driver.ResetTimer();
      break;
    default:
      serverFlag = false;
      ShowMessageBox("ORV System Error: Tried to switch to a unknown system state!\n", "ERROR",
                     kMsgOk);
      break;
  }
  if (state == n && n != kStateNoChange)
    startup::ReportState(n, ScriptErrorsReported() != scriptErrors);
  // script calls Game:AfterChangeGameType(), required: After every switch of state, once the new
  //   state's devices are made.
  GScript.DoString("Game:AfterChangeGameType()");
}

namespace {

// The module that made no device and why, "<path>: <the loader's reason>",
// for the line below the box's text; empty when the module is not to blame.
std::string FailedModuleLine() {
  const char* error = RenderModuleError();
  if (!error || !*error) return std::string();
  const String module = RenderModulePath();
  const std::string path = module.AsChar() ? module.AsChar() : "";
  std::string reason = error;
  // The loader's text mostly starts with the path already.
  if (!path.empty() && reason.rfind(path, 0) == 0) {
    reason.erase(0, path.size());
    reason.erase(0, reason.find_first_not_of(": "));
  }
  return PrintableText(path) + ": " + PrintableText(reason);
}

}  // namespace

bool ORVSystem::InitVideo() {
  if (graphics) return true;
  graphics = new GraphicsDevice;
  if (graphics->Init(1, 0, 0, 0)) {
    if (lua_State* L = GScript.GetState()) ReadCoronaSetting(L, *graphics);
    startup::ReportRenderer(*graphics);
    return true;
  }
  startup::ReportRendererFailure();
  std::string text = "ERROR: could not Initialize DirectX 9 Renderer\n";
  const std::string failed = graphics->device ? std::string() : FailedModuleLine();
  if (!failed.empty()) text += failed + "\n";
  text += startup::InstalledRenderModules();
  ShowMessageBox(text.c_str(), "ERROR", kMsgOk);
  return false;
}

void ORVSystem::RequireVideo() {
  if (!InitVideo()) FatalExit(ExitFailure, "the graphics device could not start");
}

void ORVSystem::ShutDownSubsystems() {
  const EngineLinks links = GetEngineLinks();
  if (game) {
    game->Close();
    delete game;
    game = nullptr;
  }
  if (world) {
    links.world->Destroy(world);
    world = nullptr;
  }
  FreeInput();
  FreeNetwork();
  FreeSound();
  if (physics) {
    links.physics->Destroy(physics);
    physics = nullptr;
  }
  FreeGraphics();
  delete packageCache;
  packageCache = nullptr;
}

void ORVSystem::PhysicsStep() {
  const EngineLinks links = GetEngineLinks();
  if (physics)
    links.physics->ResetStepRate(physics);
  else
    physics = links.physics->Create();
}

void ORVSystem::SoundStep() {
  if (sound) return;
  SoundLink* link = GetEngineLinks().sound;
  sound = link->Create();
  if (sound && !link->StartedOk(sound)) {
    startup::ReportSound(false, "", link->StartError(sound).c_str());
    link->Destroy(sound);
    sound = nullptr;
  } else if (sound) {
    startup::ReportSound(true, link->OutputName(sound).c_str(), "");
  } else {
    startup::ReportSound(false, "", "");
  }
}

// Obstruction by the state entered: off in single player, on with other
// players about, where sounds also fade sooner.
void ORVSystem::ApplyObstruction(int target) {
  if (!sound) return;
  SoundLink* link = GetEngineLinks().sound;
  if (target == kStateSinglePlayer) {
    link->SetDefaultObstruction(sound, false);
    link->SetObstructionProperties(sound, 4.0f, 0.2f, 0.0f, 1.0f, 1.0f, 1000.0f, 1000.0f);
  } else {
    link->SetDefaultObstruction(sound, true);
    link->SetObstructionProperties(sound, 3.0f, 0.2f, 0.0f, 0.4f, 0.8f, 10.0f, 30.0f);
  }
}

void ORVSystem::InputStep() {
  if (!input) input = GetEngineLinks().input->Create();
}

void ORVSystem::GameStep() {
  // The shut-down state frees the package cache; a later game gets a new
  // one, so its world never finds it missing.
  if (!packageCache) packageCache = new ObjectPackageCache;
  if (game || !OurGame) return;
  const EngineLinks links = GetEngineLinks();
  game = OurGame();
  if (!game) return;
  // The world comes and goes with the game, so none is left here; were one
  // left, it would be freed rather than lost.
  if (world) links.world->Destroy(world);
  world = links.world->Create();
  game->Initialize();
}

void ORVSystem::CreateNetworkIfMissing() {
  if (!network) network = GetEngineLinks().network->Create();
}

void ORVSystem::FreeNetwork() {
  if (!network) return;
  GetEngineLinks().network->Destroy(network);
  network = nullptr;
}

void ORVSystem::FreeSound() {
  if (!sound) return;
  GetEngineLinks().sound->Destroy(sound);
  sound = nullptr;
}

void ORVSystem::FreeInput() {
  if (!input) return;
  GetEngineLinks().input->Destroy(input);
  input = nullptr;
}

void ORVSystem::FreeGraphics() {
  delete graphics;
  graphics = nullptr;
}

void ORVSystem::SetClientFramePeriod() {
  const int fps = ClientFramesPerSecond(GScript.Globals()["Cfg"]["MaxFpsMP"].GetInt());
  framePeriod = 1.0 / fps;
}
