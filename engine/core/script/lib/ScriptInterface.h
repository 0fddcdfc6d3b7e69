#pragma once
// The engine's Lua interface: every global function and library table the
// scripts can call, registered by Script::Init as its last step (after
// GetCallStackInfo and the panic path, before the host registers its own
// functions and before any script runs).
//
// The order is fixed and kept here, as names: the global functions first,
// then the library tables. The core supplies its own entries (the core
// globals, FS, LANG and VARRAY); every other entry comes from the one link
// that the engine's system layer installs (engine/system), which knows the
// subsystems' tables. The core never includes a subsystem. A name that
// neither supplies (a subsystem not built yet) is simply not registered, so
// the scripts find nil rather than a table that pretends. Every library
// table is registered constant except CONSOLE (ScriptExtensions.h).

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

constexpr ScriptInterfaceEntry ScriptGlobal(const char* name, lua_CFunction function) {
  return {name, function, nullptr, false};
}

constexpr ScriptInterfaceEntry ScriptLibrary(const char* name, const luaL_Reg* functions,
                                             bool constant = true) {
  return {name, nullptr, functions, constant};
}

// Every documented name of the interface, in registration order.
std::span<const char* const> ScriptInterfaceOrder();

// The entries of the layers above the core, each named in the order; the
// link is asked again at every registration.
using ScriptInterfaceLink = std::span<const ScriptInterfaceEntry> (*)();
// Installs the link and returns the previous one (null: the core's entries
// alone).
ScriptInterfaceLink SetScriptInterfaceLink(ScriptInterfaceLink link);

// The entries that will be registered, in registration order. The span stays
// valid until the next call.
std::span<const ScriptInterfaceEntry> ScriptInterfaceEntries();

// Registers the whole list on L in order. A later registration of the same
// global name (by the host, say) replaces the earlier one.
void ScriptRegisterInterface(lua_State* L);
