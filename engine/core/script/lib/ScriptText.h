#pragma once
// Running a text that came from a script or a data file, as it stands.
//
// The text is never a printf format: "%%" stands for one percent sign (the
// old documented spelling, kept for the scripts that use it) and every other
// '%' is an ordinary character. It runs under protection with the text as
// its chunk name, like Script::DoString; errors go to _ALERT and the stack
// top is restored.

#include <lua.hpp>

void ScriptRunText(lua_State* L, const char* text);
