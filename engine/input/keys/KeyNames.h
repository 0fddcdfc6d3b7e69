#pragma once
// Key names: the three tables of every key code, localized for display,
// English for the configuration, short for the scripts' command bindings.
//
// The localized names are the texts of the scripts' TXT.Keys entries, and
// TXT.None for a code without a name; a missing entry gives an empty name,
// a missing TXT table empty names throughout. Keys that have no TXT entry
// (F1-F12, the punctuation keys) show their English name in every language.
// The English and short names are the engine's own ("None" for a code
// without a name). Digits and letters are named by their character in all
// three tables.

#include "core/base/String.h"
#include "input/keys/KeyCodes.h"

class ScriptObject;

// Overwrites every entry of the three tables from the scripts' TXT table.
void FillKeyNames(const ScriptObject& txt, String (&localized)[kKeyCodeCount],
                  String (&english)[kKeyCodeCount], String (&shortNames)[kKeyCodeCount]);
