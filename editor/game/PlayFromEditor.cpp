#include "editor/game/PlayFromEditor.h"

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineSeams.h"
#include "editor/game/HostLuaFunctions.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/DeviceView.h"
#include "system/ORVSystem.h"
#include "ui/menu/LoadingScreen.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "world/World.h"

namespace {

constexpr float kStartStep = 0.001f;

// Calls Game:<method>(argument) under the script host's protection; a
// missing method is the scripts' error, reported as any other.
void CallGame(const char* method, const char* text, bool flag) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "Game");
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return;
  }
  lua_getfield(L, -1, method);
  lua_pushvalue(L, -2);
  if (text)
    lua_pushstring(L, text);
  else
    lua_pushboolean(L, flag);
  GScript.Call(2, 0);
  lua_settop(L, top);
}

// Lua Lev._Name as text; "NoName" when the scripts named none.
String LevelName() {
  const ScriptObject name = GScript.Globals()["Lev"]["_Name"];
  const char* text = name.IsNil() ? nullptr : name.GetString();
  return String(text ? text : "NoName");
}

void PlayLevel() {
  ORVSystem* engine = GEngine;
  if (!engine || !GScript.GetState()) return;
  if (engine->graphics)
    if (DeviceView* view = engine->graphics->GetActiveView()) view->flags |= kViewWorldHidden;
  engine->SwitchToState(kStateSinglePlayer);
  if (!engine->game) return;
  if (engine->world) engine->world->mapFileName = String();
  // The level again, behind the loading screen.
  const String name = LevelName();
  if (engine->graphics)
    if (VexMenu* menu = GetMainMenu())
      menu->GetLoadingScreen().Activate(true, 0, String(), String());
  CallGame("LoadLevel", name.AsChar() ? name.AsChar() : "", false);
  engine->ResetTimer();
  // The level's start.
  if (engine->physics) GetEngineSeams().physics->Tick(engine->physics, kStartStep, false);
  CallGame("OnPlay", nullptr, true);
  CallGame("SwitchPlayerToPhysics", nullptr, true);
  engine->ResetTimer();
}

}  // namespace

void HandleMainWindowMessage(unsigned message, intptr_t w, intptr_t) {
  if (message == kEditorPlayMessage && w == 1) PlayLevel();
}
