#pragma once
// A call into the scripts that an error must not end the game for (the
// menu's callbacks): protected at any depth, its error goes to the
// script-error report (_ALERT, as a failing run of text does) and the run
// goes on. No error ever unwinds through the caller's C++ frames.

class Script;

// Calls the function lying below the top `arguments` values. True when it
// ran; after an error the function and its arguments are gone and no
// results are left.
bool CallScriptReported(Script& script, int arguments, int results);
