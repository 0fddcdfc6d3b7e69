#pragma once
// The game-script hooks: docs/script-hooks.md lists every name the engine
// calls, writes or reads in the game's scripts (the other direction of the
// Lua reference), from an annotation written above the place that uses it:
//
//   // script calls Game_Tick(seconds), required: Each game tick, ...
//   CallScript("Game_Tick", seconds);
//
//   // script writes Game.SwitchFire[n]: true while the weapon key n is down.
//   script->DoString("Game.SwitchFire[%d] = true", n);
//
//   // script reads Lev._Name: the level the host plays next.
//   // script message EXPLOSION(entity, x, y, z, ...): a blast went off.
//
// The form is "// script KIND NAME[(ARGUMENTS)][, required]: WHAT"; the
// comment lines that follow, up to the next annotation or code line,
// continue the text. "required" says the game's scripts must define the
// name: the engine's call fails (a script error) without it.
//
// The uses are found in the code itself, so the list cannot drift: a name
// in a string handed to the script host (Call, CallScript, CallGame,
// CallGlobal, CallMenuHook, CallMenuMethod, QueueMessage, and the Lua text
// of DoString and Run), or a global looked up by name (lua_getglobal,
// Globals()["..."]), that is not one of the engine's own registrations is a
// script name; each one needs an annotation. An annotation whose name is
// neither found so nor in a string of its own file is reported as stale.

#include <map>
#include <string>
#include <vector>

#include "tools/luaref/LuaReference.h"

namespace luaref {

struct Hook {
  std::string kind;  // "calls", "writes", "reads" or "message"
  std::string name;
  std::string arguments;  // as written, without the parentheses
  bool hasArguments = false;
  bool required = false;
  std::string text;
  std::string file;
  int line = 0;
};

struct HookScan {
  std::vector<Hook> hooks;  // in path and line order
  // Every script name the code uses, with the first place ("file:line").
  // A call is "Game:Init" or "Game_Tick", a write "Game.SwitchFire", a read
  // the global's name, a message "message EXPLOSION".
  std::map<std::string, std::string> uses;
  // The text of every string literal, by file (for names put together
  // before they are handed over).
  std::map<std::string, std::string> literals;
  std::vector<std::string> problems;
};

// Reads one source text; `registered` holds the engine's own global names
// (a use under one of them is the engine's, not the scripts').
void ScanHookText(const std::string& file, const std::string& text,
                  const std::vector<std::string>& registered, HookScan& scan);
// Every *.cpp under root/engine and root/editor, in path order.
HookScan ScanHookSources(const std::string& root, const std::vector<std::string>& registered);

// The global names of the engine's registrations, with Lua's own.
std::vector<std::string> RegisteredRoots(const std::vector<Registered>& registered);

struct HookReference {
  std::string markdown;
  // A use without an annotation (with its place), an annotation of a name
  // nothing uses, a name annotated twice, a malformed annotation.
  std::vector<std::string> problems;
};
HookReference GenerateHooks(const HookScan& scan);

inline constexpr const char kHooksPath[] = "docs/script-hooks.md";

}  // namespace luaref
