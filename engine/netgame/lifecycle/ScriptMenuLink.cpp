#include "netgame/lifecycle/ScriptMenuLink.h"

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSeam.h"
#include "input/system/InputSystem.h"

void ScriptMenuLink::ReportError(int code, const char* text) {
  lua_State* L = GScript.GetState();
  bool defined = false;
  if (L) {
    // script calls VexMenu_MultiplayerErrorCallback(code, text): When a network game fails (a
    //   refused connection, a lost server ...), where the game defines it; else the text goes to
    //   the console.
    lua_getglobal(L, "VexMenu_MultiplayerErrorCallback");
    defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
  }
  if (defined)
    GScript.Call("VexMenu_MultiplayerErrorCallback", 0, "%d,%s", code, text);
  else
    GEngineLog.Print("%d,%s", code, text ? text : "");
}

bool ScriptMenuLink::LeaveRequested() {
  constexpr int kEscapeKey = 27;
  return EngineInput() && EngineInput()->GetKeyStatus(kEscapeKey) != 0;
}

void ScriptMenuLink::ShowMenuAfterLeaving() {
  if (EngineInput()) GetInputSeam().SetUseDInput(EngineInput(), false);
  if (GameControl* game = Engine() ? Engine()->Game() : nullptr) game->ShowMenu();
}
