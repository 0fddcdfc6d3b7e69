#include "system/EngineGame.h"

#include <cmath>
#include <cstring>

#include "core/math/Degrees.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/View.h"
#include "system/ORVSystem.h"
#include "system/StartupReport.h"
#include "system/links/EngineLinks.h"

namespace {

// The scripts hold every screen operation while Game.Paused is true.
// script reads Game.Paused: While true, Escape does not open the menu.
bool ScriptsPaused() { return GScript.Globals()["Game"]["Paused"].GetBool(); }

// No level is loaded while the level's name is "NoName".
bool NoLevelLoaded() {
  const char* name = GScript.Globals()["Lev"]["_Name"].GetString();
  return name && std::strcmp(name, "NoName") == 0;
}

bool ScreenActive(GraphicsDevice* graphics, GameScreen screen) {
  return GetEngineLinks().ui->IsScreenActive(graphics, screen);
}

// The other two screens, in the order a switch looks at them: the menu
// looks at the card board first, the other two at the menu.
void OtherScreens(GameScreen screen, GameScreen others[2]) {
  switch (screen) {
    case GameScreen::Menu:
      others[0] = GameScreen::MagicBoard;
      others[1] = GameScreen::MapSelect;
      break;
    case GameScreen::MagicBoard:
      others[0] = GameScreen::Menu;
      others[1] = GameScreen::MapSelect;
      break;
    case GameScreen::MapSelect:
      others[0] = GameScreen::Menu;
      others[1] = GameScreen::MagicBoard;
      break;
  }
}

}  // namespace

void MultiplayerViewAngles(const Vector& cameraDegrees, float& yaw, float& pitch) {
  // The player's code folds with these float values of pi, in double.
  constexpr double kPi = 3.1415927f;
  constexpr double kTwoPi = 6.2831855f;
  pitch = -(cameraDegrees.y * kRadiansPerDegree);
  double folded =
      std::fmod(std::fmod(-double(cameraDegrees.x * kRadiansPerDegree), kTwoPi) + kPi, kTwoPi);
  if (folded > kPi) folded -= kTwoPi;
  yaw = float(folded);
}

void EngineGame::Initialize() {
  ORVSystem* engine = GEngine;
  const EngineLinks links = GetEngineLinks();
  if (engine->graphics) {
    // A host without a view class of its own gets the engine's.
    if (View* view = OurView ? OurView() : new View) {
      links.render->InitView(view);
      links.render->SetViewWorld(view, engine->world);
      engine->graphics->AddView(view);
      engine->graphics->SetViewAsActive(view);
      if (engine->world) links.world->SetPathfinderViewport(engine->world, view);
    }
  }
  if (engine->sound) {
    SoundLink* sound = links.sound;
    const ScriptObject provider = GScript.Globals()["Cfg"]["SoundProvider3D"];
    if (!provider.IsNil()) {
      const char* name = provider.GetString();
      if (!sound->Set3DSoundProvider(engine->sound, name ? name : ""))
        sound->SetMostSuitableProvider(engine->sound);
    }
    if (sound->HasSoundProvider(engine->sound)) {
      sound->SetPlayerOrientation(engine->sound, Vector(0, 0, 1), Vector(0, 1, 0));
    } else {
      // No 3D provider: the game runs without sound.
      startup::ReportSound(false, "", provider.IsNil()
                                          ? "Cfg.SoundProvider3D names no 3D sound provider"
                                          : "no 3D sound provider opened");
      sound->Destroy(engine->sound);
      engine->sound = nullptr;
    }
  }
  // A single-player game started with "+map" begins on that level. One
  // whose level did not load is not started at all (the scripts would play
  // a level of their own): the engine ends it (ORVSystem::EnterFirstState).
  if (engine->state == kStateSinglePlayer && engine->world && engine->map.Len() > 0 &&
      !links.world->LoadLevel(engine->world, engine->map)) {
    engine->mapNotLoaded = true;
    return;
  }
  // script calls Game:Init(), required: In the switch to single player, server or client, once
  //   the game object exists (with +map, after that level loaded), before
  //   Game:AfterChangeGameType and the first tick: the game makes its level, player and things.
  GScript.DoString("Game:Init()");
  scriptsActive = true;
}

void EngineGame::Close() {
  if (GEngine->world) GetEngineLinks().world->Release(GEngine->world);
}

void EngineGame::CallScript(const char* function, float seconds) {
  if (scriptsActive) GScript.Call(function, 0, "%f", double(seconds));
}

void EngineGame::MultiplayerAction(float seconds) {
  ORVSystem* engine = GEngine;
  const EngineLinks links = GetEngineLinks();
  Entity* player = links.network->GetLocalPlayer(engine->network);
  PhysicsObject* body = player ? links.world->PhysicsObjectOf(player) : nullptr;
  DeviceView* view = engine->graphics ? engine->graphics->GetActiveView() : nullptr;
  if (!body) return;
  // Without a camera (a headless client) the player moves the way the
  // scripts turned it (PLAYER.ExecMultiPlayerAction), looking level.
  float yaw = links.physics->Facing(body), pitch = 0.0f;
  if (view) MultiplayerViewAngles(links.render->CameraRotation(view), yaw, pitch);
  links.physics->MultiPlayerAction(body, yaw, pitch, seconds);
}

void EngineGame::Tick(bool inactive, float seconds) {
  ORVSystem* engine = GEngine;
  const EngineLinks links = GetEngineLinks();
  GraphicsDevice* graphics = engine->graphics;
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  const int state = engine->state;

  // script calls Game_Tick(seconds), required: Each game tick (seconds: the tick's length), first:
  //   before the physics step (single player: only while the game is not paused).
  // script calls Game_Tick2(seconds), required: Each game tick after the physics, sound and
  //   material step, before the world's entities move.
  // script calls Game_Tick3(seconds), required: In a network game (server with a window, or
  //   client), each tick after the world's step. Single player and the dedicated server do not call
  //   it.
  if (state == kStateDedicatedServer) {
    CallScript("Game_Tick", seconds);
    if (engine->physics) links.physics->Tick(engine->physics, seconds, false);
    CallScript("Game_Tick2", seconds);
    if (engine->world) links.world->Tick(engine->world, seconds);
    return;
  }

  const bool multiplayer = state == kStateServer || state == kStateClient;
  if (!multiplayer || !inactive) {
    if (engine->input) links.input->Tick(engine->input);
    HandleInput();
  }

  if (!multiplayer) {
    if (!paused) {
      CallScript("Game_Tick", seconds);
      if (engine->physics && !links.network->IsDemoPlayingBack())
        links.physics->Tick(engine->physics, seconds, false);
      if (engine->sound) links.sound->Tick(engine->sound, seconds);
      if (graphics) links.render->TickMaterials(graphics, seconds);
      CallScript("Game_Tick2", seconds);
      if (engine->world) links.world->Tick(engine->world, seconds);
    }
  } else {
    const bool client = state == kStateClient;
    CallScript("Game_Tick", seconds);
    if (engine->network)
      MultiplayerAction(seconds);
    else if (!client)
      return;
    if (engine->physics) links.physics->Tick(engine->physics, seconds, client);
    if (engine->sound) links.sound->Tick(engine->sound, seconds);
    if (client && !inactive && graphics) links.render->TickMaterials(graphics, seconds);
    CallScript("Game_Tick2", seconds);
    if (engine->world) links.world->Tick(engine->world, seconds);
    if (client && engine->world) links.world->UpdatePhysicsEntities(engine->world);
    CallScript("Game_Tick3", seconds);
    if (!client && !inactive && graphics) links.render->TickMaterials(graphics, seconds);
  }

  if (view && (!multiplayer || !inactive)) links.render->RenderView(view, seconds);
  if (graphics) links.ui->TickConsole(graphics);
}

void EngineGame::ShowMenu() {
  if (ScriptsPaused()) return;
  GraphicsDevice* graphics = GEngine->graphics;
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view || ScreenActive(graphics, GameScreen::Menu)) return;
  const EngineLinks links = GetEngineLinks();
  links.render->SetScreenFlag(view, true);
  paused = true;
  links.ui->ActivateScreen(graphics, GameScreen::Menu, true);
  // Without a menu to show (no user interface yet) the game goes on and
  // stays in sight rather than waiting for a menu that never comes.
  if (!ScreenActive(graphics, GameScreen::Menu)) {
    links.render->SetScreenFlag(view, false);
    paused = false;
  }
}

void EngineGame::HideMenu() {
  if (ScriptsPaused()) return;
  GraphicsDevice* graphics = GEngine->graphics;
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view || !ScreenActive(graphics, GameScreen::Menu)) return;
  const EngineLinks links = GetEngineLinks();
  links.render->SetScreenFlag(view, false);
  paused = false;
  // script writes Game.Paused: false whenever the menu or the card board closes and the game goes
  //   on.
  links.ui->ActivateScreen(graphics, GameScreen::Menu, false);
  GScript.DoString("Game.Paused = false");
}

void EngineGame::SwitchMenu(bool force) { SwitchScreen(int(GameScreen::Menu), force); }

void EngineGame::SwitchMagicBoard(bool force) { SwitchScreen(int(GameScreen::MagicBoard), force); }

void EngineGame::SwitchMapSelect(bool force) { SwitchScreen(int(GameScreen::MapSelect), force); }

void EngineGame::SwitchScreen(int which, bool force) {
  if (ScriptsPaused()) return;
  GraphicsDevice* graphics = GEngine->graphics;
  if (!graphics) return;
  const GameScreen screen = GameScreen(which);
  GameScreen others[2];
  OtherScreens(screen, others);
  for (GameScreen other : others) {
    if (!ScreenActive(graphics, other)) continue;
    if (!force) return;
    SwitchScreen(int(other), true);
  }
  const bool active = ScreenActive(graphics, screen);
  if (active && !force && NoLevelLoaded()) return;

  if (screen == GameScreen::Menu) {
    if (active)
      HideMenu();
    else
      ShowMenu();
    return;
  }
  DeviceView* view = graphics->GetActiveView();
  if (!view) return;
  const EngineLinks links = GetEngineLinks();
  if (!active) {
    links.render->SetScreenFlag(view, true);
    paused = true;
  }
  links.ui->ActivateScreen(graphics, screen, !active);
  if (!ScreenActive(graphics, screen)) {
    links.render->SetScreenFlag(view, false);
    paused = false;
    GScript.DoString("Game.Paused = false");
  }
}

void EngineGame::SwitchConsole() {
  if (ScriptsPaused()) return;
  GraphicsDevice* graphics = GEngine->graphics;
  if (!graphics) return;
  InterfaceLink* ui = GetEngineLinks().ui;
  ui->ActivateConsole(graphics, !ui->IsConsoleOpen(graphics), 0);
}

void EngineGame::ShowMPStats() {
  if (GEngine->graphics) GetEngineLinks().ui->ActivateScoreboard(GEngine->graphics, true);
}

void EngineGame::HideMPStats() {
  if (GEngine->graphics) GetEngineLinks().ui->ActivateScoreboard(GEngine->graphics, false);
}
