#include "input/lib/InputLibrary.h"

#include <cmath>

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
  if (InputEngineLink* link = GetInputEngineLink(); link && std::isfinite(factor))
    link->SetTimeMultiplier(factor);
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
  if (InputSystem* input = Input(); input && std::isfinite(scale)) input->SetDIDeltaScale(scale);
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
  if (InputSystem* input = Input(); input && std::isfinite(value)) input->SetMouseSensitivity(value);
  return 0;
}

int SetWheelSensitivity(lua_State* L) {
  const float value = Script(L).GetFloat(1, 1.0f);
  if (InputSystem* input = Input(); input && std::isfinite(value)) input->SetWheelSensitivity(value);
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

// lua library: The keyboard, the game's actions and a few timing services. Without an input system
// (a dedicated server, a -script run) the key, action, mouse-mode and key-name functions do nothing
// and answer 0, false or an empty text; the timing functions and TakeScreenshot need only the
// engine. Key codes are the Windows virtual-key numbers (0-255); a key's status is 0 up, 1 pressed
// this frame, 2 held, 3 released this frame. Action masks are 32-bit words: a number from -2^31 to
// 2^32 - 1 is taken as its bit pattern, so mask 2^31 is action 31.
const luaL_Reg kInputLibrary[] = {
    // lua (code = 0) -> status: The key's status 0-3; 0 for a code outside 0-255.
    {"Key", Key},
    // lua (mask = 0) -> boolean: Whether any game action of the mask is active this frame.
    {"Action", Action},
    // lua (mask = 0) -> boolean: Whether any menu action of the mask is active this frame.
    {"UIAction", UIAction},
    // lua () -> seconds: The engine clock, in seconds.
    {"GetTime", GetTime},
    // lua () -> milliseconds: The time since the engine's timer was last reset.
    {"GetTimeFromTimerReset", GetTimeFromTimerReset},
    // lua () -> nothing: Resets the engine's timer.
    {"ResetTimer", ResetTimer},
    // lua (factor = 0) -> nothing: Game time runs at factor times real time (1 is normal; 0 or
    //   less stops it; one that is not finite changes nothing). Whatever the factor, one frame's step
    //   is at most a second.
    {"SetTimeMultiplier", SetTimeMultiplier},
    // lua () -> factor: The game time's factor; 0 without an engine (a -script run).
    {"GetTimeMultiplier", GetTimeMultiplier},
    // lua () -> nothing: Saves the last frame drawn (in a tick, the frame before it) as the
    //   next free "../Data/Screenshots/ShotNNNN.bmp" (Shot10000.bmp follows Shot9999.bmp; nothing
    //   without a graphics device; the null renderer module, which draws nothing, saves a black
    //   picture; a picture that cannot be saved is said in the log).
    {"TakeScreenshot", TakeScreenshot},
    // lua () -> nothing: Binds the keys named in Cfg (KeyPrimary..., KeyAlternative...) to the
    //   game's actions, then calls Cfg_BindKeyCommands().
    {"LoadBindings", LoadBindings},
    // lua () -> bits: The active game actions as a signed 32-bit number.
    {"GetActionStatus", GetActionStatus},
    // lua (mask = 0) -> nothing: Clears the game actions of the mask for this frame.
    {"RemoveAction", RemoveAction},
    // lua (mask = 0) -> nothing: Clears the menu actions of the mask for this frame.
    {"RemoveUIAction", RemoveUIAction},
    // lua () -> nothing: Forgets every key and action held.
    {"Reset", Reset},
    // lua () -> nothing: Does nothing (nothing to start again).
    {"Reinit", luaglobal::Nothing},  // nothing to reinitialise
    // lua () -> boolean: Whether the fire buttons are switched (the fire-switch keys the
    //   bindings name exchange primary and alternative fire).
    {"IsFireSwitched", IsFireSwitched},
    // lua () -> seconds: The current game step.
    {"GetTimeDelta", GetTimeDelta},
    // lua (code = 0) -> number: -32768 while the key is down at this moment (not this frame), else
    //   0.
    {"GetAsyncKeyState", GetAsyncKeyState},
    // lua () -> boolean: Whether the mouse is read as raw relative motion.
    {"GetUseDInput", GetUseDInput},
    // lua (flag = true) -> nothing: Reads a locked mouse as raw relative motion (true) or as the
    //   cursor (false).
    {"SetUseDInput", SetUseDInput},
    // lua () -> scale: The factor applied to raw mouse motion.
    {"GetDIDeltaScale", GetDIDeltaScale},
    // lua (scale = 3.0) -> nothing: Sets the factor applied to raw mouse motion.
    {"SetDIDeltaScale", SetDIDeltaScale},
    // lua (name) -> text: The localized name of the key with that English name (compared without
    //   case; an unknown name gives TXT.None's text).
    {"GetKeyNameByEngName", GetKeyNameByEngName},
    // lua (name) -> text: The short name of the key with that English name; "None" for an unknown
    //   name.
    {"GetShortNameByEngName", GetShortNameByEngName},
    // lua (short) -> text: The localized name of the key with that short name (the function's name
    //   is historical).
    {"GetEngNameByShortName", GetEngNameByShortName},
    // lua () -> number: Shows the keyboard layout (language and device) in the box "Keyboard
    //   layout" and answers 1.
    {"GetKBType", GetKBType},
    // lua (short, command) -> nothing: Binds the Lua text command to the key with that short name:
    //   it runs when the key goes down (the key's game action is unbound); an unknown name binds
    //   nothing.
    {"BindKeyCommand", BindKeyCommand},
    // lua () -> seconds: The engine driver's last frame step.
    {"GetLastTimeStep", GetLastTimeStep},
    {nullptr, nullptr},
};

// lua library: The mouse. Without an input system every function does nothing and answers 0
// (IsLocked answers true). Button status: 0 up, 1 pressed this frame, 2 held, 3 released this
// frame.
const luaL_Reg kMouseLibrary[] = {
    // lua () -> x, y: The cursor's position in the window.
    {"GetPos", GetPos},
    // lua (x = 0, y = 0) -> nothing: Moves the cursor; nothing while a locked mouse is read as
    //   raw motion.
    {"SetPos", SetPos},
    // lua () -> x: The cursor's x.
    {"X", X},
    // lua () -> y: The cursor's y.
    {"Y", Y},
    // lua () -> status: The left button's status 0-3.
    {"LB", LB},
    // lua () -> status: The right button's status 0-3.
    {"RB", RB},
    // lua () -> status: The middle button's status 0-3.
    {"MB", MB},
    // lua (value = 0.11) -> nothing: The view's turn per mouse count (a value that is not finite
    //   changes nothing, as in every MOUSE and INP setting of a number).
    {"SetSensitivity", SetSensitivity},
    // lua (value = 1.0) -> nothing: The wheel's sensitivity, stored as given (0 or less counts as
    //   0.1 at the next turn).
    {"SetWheelSensitivity", SetWheelSensitivity},
    // lua (flag = true) -> nothing: Shows or hides the cursor.
    {"Show", Show},
    // lua (flag = false) -> nothing: Stores the wish for an inverted vertical motion (as
    //   Cfg.InvertMouse does at LoadBindings); the engine does not apply it: a game's look code
    //   turns MOUSE.GetDelta's dy round itself.
    {"SetInverse", SetInverse},
    // lua (flag = false) -> nothing: Smooths the motion over frames (a raw mouse's only: each
    //   frame's averaged with the last).
    {"SetSmooth", SetSmooth},
    // lua (flag = true) -> nothing: Locks the mouse to the window (relative motion) or frees it;
    //   a lock is ignored while the menu, level selection or card board is up, and waits while
    //   the window sits inside another program's (the editor's view).
    {"Lock", Lock},
    // lua () -> boolean: Whether the mouse is locked; true without an input system.
    {"IsLocked", IsLocked},
    // lua () -> dx, dy: The motion of this frame, scaled for turning the view (times the
    //   sensitivity and 0.0025, and the raw factor when read raw).
    {"GetDelta", GetDelta},
    {nullptr, nullptr},
};
