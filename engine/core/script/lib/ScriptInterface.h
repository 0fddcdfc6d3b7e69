#pragma once
// The engine's Lua interface: one ordered list of every global function and
// library table the scripts can call, registered by Script::Init as its last
// step (after GetCallStackInfo and the panic path, before the host registers
// its own functions and before any script runs).
//
// The order is fixed: the global functions first, then the library tables.
// Each subsystem adds its entries to the list (ScriptInterface.cpp) in their
// place when it lands; a library or global whose subsystem does not exist yet
// is simply not in the list, so the scripts find nil rather than a table
// that pretends. Every library table is registered constant except CONSOLE
// (ScriptExtensions.h).

#include <lua.hpp>
#include <span>

struct ScriptInterfaceEntry {
  const char* name;
  // A global function ...
  lua_CFunction function;
  // ... or a library table of these functions (zero-terminated).
  const luaL_Reg* library;
  bool constant;
};

// The list, in registration order.
std::span<const ScriptInterfaceEntry> ScriptInterfaceEntries();

// Registers the whole list on L in order. A later registration of the same
// global name (by the host, say) replaces the earlier one.
void ScriptRegisterInterface(lua_State* L);
