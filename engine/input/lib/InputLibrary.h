#pragma once
// The INP and MOUSE libraries: the scripts' view of the input system and of
// a few engine timing services. Every function reaches the engine through
// the input engine link (InputLinks.h); without a link, or without an input
// system, it does nothing and answers its neutral value: 0, false, an empty
// text, or 0, 0 for pairs (MOUSE.IsLocked answers true). Arguments are read
// by position with the defaults given; a wrong type raises the argument
// error. Masks are 32-bit words: a number from -2^31 to 2^32 - 1 is taken
// as its bit pattern, so mask 2^31 is action 31.
//
// INP, in registration order:
//   Key(code = 0) -> status 0-3; 0 for a code outside 0-255
//   Action(mask = 0), UIAction(mask = 0) -> whether a bit of the mask is set
//   GetTime() -> the engine clock in seconds
//   GetTimeFromTimerReset() -> milliseconds since the timer's reset
//   ResetTimer()
//   SetTimeMultiplier(factor = 0), GetTimeMultiplier() -> factor
//   TakeScreenshot()
//   LoadBindings()                         the bindings from Cfg
//   GetActionStatus() -> the action bits (a signed 32-bit number)
//   RemoveAction(mask = 0), RemoveUIAction(mask = 0)
//   Reset()
//   Reinit()                               nothing
//   IsFireSwitched() -> bool
//   GetTimeDelta() -> the current step in seconds
//   GetAsyncKeyState(code = 0) -> negative while the key is down now
//   GetUseDInput() -> bool; SetUseDInput(flag = true)
//   GetDIDeltaScale() -> scale; SetDIDeltaScale(scale = 3.0)
//   GetKeyNameByEngName(name) -> the localized name of that key
//   GetShortNameByEngName(name) -> its short name
//   GetEngNameByShortName(short name) -> the localized name of that key (the
//                                        name is historical)
//   GetKBType() -> 1, after the keyboard-layout box
//   BindKeyCommand(short name, command)    binds the command (Lua text run
//                                          when the key goes down) to the key
//   GetLastTimeStep() -> the driver's last step in seconds
//
// MOUSE, in registration order:
//   GetPos() -> x, y;  SetPos(x = 0, y = 0);  X() -> x;  Y() -> y
//   LB(), RB(), MB() -> status 0-3 of the left, right, middle button
//   SetSensitivity(value = 0.11)
//   SetWheelSensitivity(value = 1.0)        stored as given
//   Show(flag = true);  SetInverse(flag = false);  SetSmooth(flag = false)
//   Lock(flag = true);  IsLocked() -> bool
//   GetDelta() -> dx, dy

#include <lua.hpp>

extern const luaL_Reg kInputLibrary[];
extern const luaL_Reg kMouseLibrary[];
