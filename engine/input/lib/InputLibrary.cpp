#include "input/lib/InputLibrary.h"

#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "core/script/lib/CoreGlobals.h"
#include "core/system/driver/SystemDriver.h"
#include "input/system/InputLinks.h"
#include "input/system/InputSystem.h"

namespace {

InputSystem* Input() {
  InputEngineLink* link = GetInputEngineLink();
  return link ? link->GetInputSystem() : nullptr;
}

SystemDriver* Driver() {
  InputEngineLink* link = GetInputEngineLink();
  return link ? link->GetDriver() : nullptr;
}

unsigned long Mask(Script& script, int slot) {
  return uint32_t(ScriptNumberToFlags(script.GetNumber(slot, 0)));
}

String Text(Script& script, int slot) { return String(script.GetString(slot, "")); }

int PushText(Script& script, const String& text) {
  script.PushString(text.AsChar() ? text.AsChar() : "");
  return 1;
}

int PushNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}

int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}

int PushPair(lua_State* L, double a, double b) {
  lua_pushnumber(L, a);
  lua_pushnumber(L, b);
  return 2;
}

int KeyStatus(lua_State* L, int code) {
  InputSystem* input = Input();
  return PushNumber(L, input ? double(input->GetKeyStatus(code)) : 0);
}

// --- INP ---------------------------------------------------------------------

int Key(lua_State* L) { return KeyStatus(L, Script(L).GetInt(1, 0)); }

int Action(lua_State* L) {
  Script script(L);
  InputSystem* input = Input();
  return PushBool(L, input && (input->GetActionStatus() & Mask(script, 1)) != 0);
}

int UIAction(lua_State* L) {
  Script script(L);
  InputSystem* input = Input();
  return PushBool(L, input && (input->GetUIActionStatus() & Mask(script, 1)) != 0);
}

int GetTime(lua_State* L) {
  SystemDriver* driver = Driver();
  return PushNumber(L, driver ? driver->GetTickCount() : 0);
}

int GetTimeFromTimerReset(lua_State* L) {
  SystemDriver* driver = Driver();
  return PushNumber(L, driver ? driver->GetTimeFromTimerReset() * 1000.0 : 0);
}

int ResetTimer(lua_State*) {
  if (SystemDriver* driver = Driver()) driver->ResetTimer();
  return 0;
}

int SetTimeMultiplier(lua_State* L) {
  const double factor = Script(L).GetNumber(1, 0);
  if (InputEngineLink* link = GetInputEngineLink()) link->SetTimeMultiplier(factor);
  return 0;
}

int GetTimeMultiplier(lua_State* L) {
  InputEngineLink* link = GetInputEngineLink();
  return PushNumber(L, link ? link->GetTimeMultiplier() : 0);
}

int TakeScreenshot(lua_State*) {
  if (InputEngineLink* link = GetInputEngineLink()) link->TakeScreenshot();
  return 0;
}

int LoadBindings(lua_State*) {
  if (InputSystem* input = Input()) input->LoadBindings();
  return 0;
}

int GetActionStatus(lua_State* L) {
  InputSystem* input = Input();
  return PushNumber(L, input ? double(int32_t(uint32_t(input->GetActionStatus()))) : 0);
}

int RemoveAction(lua_State* L) {
  Script script(L);
  const unsigned long mask = Mask(script, 1);
  if (InputSystem* input = Input()) input->SetActionStatus(input->GetActionStatus() & ~mask);
  return 0;
}

int RemoveUIAction(lua_State* L) {
  Script script(L);
  const unsigned long mask = Mask(script, 1);
  if (InputSystem* input = Input()) input->SetUIActionStatus(input->GetUIActionStatus() & ~mask);
  return 0;
}

int Reset(lua_State*) {
  if (InputSystem* input = Input()) input->Reset();
  return 0;
}

int IsFireSwitched(lua_State* L) {
  InputSystem* input = Input();
  return PushBool(L, input && input->IsFireSwitched());
}

int GetTimeDelta(lua_State* L) {
  InputEngineLink* link = GetInputEngineLink();
  return PushNumber(L, link ? link->GetTimeDelta() : 0);
}

int GetAsyncKeyState(lua_State* L) {
  const int key = Script(L).GetInt(1, 0);
  InputSystem* input = Input();
  return PushNumber(L, input ? input->GetAsyncKeyState(key) : 0);
}

int GetUseDInput(lua_State* L) {
  InputSystem* input = Input();
  return PushBool(L, input && input->GetUseDInput());
}

int SetUseDInput(lua_State* L) {
  const bool use = Script(L).GetBool(1, true);
  if (InputSystem* input = Input()) input->SetUseDInput(use);
  return 0;
}

int GetDIDeltaScale(lua_State* L) {
  InputSystem* input = Input();
  return PushNumber(L, input ? input->GetDIDeltaScale() : 0);
}

int SetDIDeltaScale(lua_State* L) {
  const float scale = Script(L).GetFloat(1, 3.0f);
  if (InputSystem* input = Input()) input->SetDIDeltaScale(scale);
  return 0;
}

int GetKeyNameByEngName(lua_State* L) {
  Script script(L);
  InputSystem* input = Input();
  return PushText(script, input ? input->GetKeyNameByEngName(Text(script, 1)) : String());
}

int GetShortNameByEngName(lua_State* L) {
  Script script(L);
  InputSystem* input = Input();
  return PushText(script, input ? input->GetShortNameByEngName(Text(script, 1)) : String());
}

int GetEngNameByShortName(lua_State* L) {
  Script script(L);
  InputSystem* input = Input();
  return PushText(script,
                  input ? input->GetKeyName(input->GetKeyByShortName(Text(script, 1))) : String());
}

int GetKBType(lua_State* L) {
  InputSystem* input = Input();
  return PushNumber(L, input ? input->GetKBType() : 0);
}

int BindKeyCommand(lua_State* L) {
  Script script(L);
  const String shortName = Text(script, 1);
  const String command = Text(script, 2);
  InputSystem* input = Input();
  if (!input) return 0;
  const int code = input->GetKeyByShortName(shortName);
  if (code > 0) input->BindKey(kActionNone, code, command);
  return 0;
}

int GetLastTimeStep(lua_State* L) {
  SystemDriver* driver = Driver();
  return PushNumber(L, driver ? driver->GetLastTimeStep() : 0);
}

// --- MOUSE -------------------------------------------------------------------

int GetPos(lua_State* L) {
  InputSystem* input = Input();
  const POINT position = input ? input->GetMousePosition() : POINT{};
  return PushPair(L, position.x, position.y);
}

int SetPos(lua_State* L) {
  Script script(L);
  const int x = script.GetInt(1, 0), y = script.GetInt(2, 0);
  if (InputSystem* input = Input()) input->SetMousePosition(x, y);
  return 0;
}

int X(lua_State* L) {
  InputSystem* input = Input();
  return PushNumber(L, input ? input->GetMousePosition().x : 0);
}

int Y(lua_State* L) {
  InputSystem* input = Input();
  return PushNumber(L, input ? input->GetMousePosition().y : 0);
}

int LB(lua_State* L) { return KeyStatus(L, kKeyMouseLeft); }
int RB(lua_State* L) { return KeyStatus(L, kKeyMouseRight); }
int MB(lua_State* L) { return KeyStatus(L, kKeyMouseMiddle); }

int SetSensitivity(lua_State* L) {
  const float value = Script(L).GetFloat(1, 0.11f);
  if (InputSystem* input = Input()) input->SetMouseSensitivity(value);
  return 0;
}

int SetWheelSensitivity(lua_State* L) {
  const float value = Script(L).GetFloat(1, 1.0f);
  if (InputSystem* input = Input()) input->SetWheelSensitivity(value);
  return 0;
}

int Show(lua_State* L) {
  const bool show = Script(L).GetBool(1, true);
  if (InputSystem* input = Input()) input->ShowMouse(show);
  return 0;
}

int SetInverse(lua_State* L) {
  const bool invert = Script(L).GetBool(1, false);
  if (InputSystem* input = Input()) input->invertMouse = invert;
  return 0;
}

int SetSmooth(lua_State* L) {
  const bool smooth = Script(L).GetBool(1, false);
  if (InputSystem* input = Input()) input->SetMouseSmooth(smooth);
  return 0;
}

int Lock(lua_State* L) {
  const bool lock = Script(L).GetBool(1, true);
  if (InputSystem* input = Input()) input->LockMouse(lock);
  return 0;
}

int IsLocked(lua_State* L) {
  InputSystem* input = Input();
  return PushBool(L, !input || input->IsMouseLocked() != 0);
}

int GetDelta(lua_State* L) {
  InputSystem* input = Input();
  const Vector delta = input ? input->GetMouseDelta() : Vector(0, 0, 0);
  return PushPair(L, delta.x, delta.y);
}

}  // namespace

const luaL_Reg kInputLibrary[] = {
    {"Key", Key},
    {"Action", Action},
    {"UIAction", UIAction},
    {"GetTime", GetTime},
    {"GetTimeFromTimerReset", GetTimeFromTimerReset},
    {"ResetTimer", ResetTimer},
    {"SetTimeMultiplier", SetTimeMultiplier},
    {"GetTimeMultiplier", GetTimeMultiplier},
    {"TakeScreenshot", TakeScreenshot},
    {"LoadBindings", LoadBindings},
    {"GetActionStatus", GetActionStatus},
    {"RemoveAction", RemoveAction},
    {"RemoveUIAction", RemoveUIAction},
    {"Reset", Reset},
    {"Reinit", luaglobal::Nothing},  // nothing to reinitialise
    {"IsFireSwitched", IsFireSwitched},
    {"GetTimeDelta", GetTimeDelta},
    {"GetAsyncKeyState", GetAsyncKeyState},
    {"GetUseDInput", GetUseDInput},
    {"SetUseDInput", SetUseDInput},
    {"GetDIDeltaScale", GetDIDeltaScale},
    {"SetDIDeltaScale", SetDIDeltaScale},
    {"GetKeyNameByEngName", GetKeyNameByEngName},
    {"GetShortNameByEngName", GetShortNameByEngName},
    {"GetEngNameByShortName", GetEngNameByShortName},
    {"GetKBType", GetKBType},
    {"BindKeyCommand", BindKeyCommand},
    {"GetLastTimeStep", GetLastTimeStep},
    {nullptr, nullptr},
};

const luaL_Reg kMouseLibrary[] = {
    {"GetPos", GetPos},
    {"SetPos", SetPos},
    {"X", X},
    {"Y", Y},
    {"LB", LB},
    {"RB", RB},
    {"MB", MB},
    {"SetSensitivity", SetSensitivity},
    {"SetWheelSensitivity", SetWheelSensitivity},
    {"Show", Show},
    {"SetInverse", SetInverse},
    {"SetSmooth", SetSmooth},
    {"Lock", Lock},
    {"IsLocked", IsLocked},
    {"GetDelta", GetDelta},
    {nullptr, nullptr},
};
