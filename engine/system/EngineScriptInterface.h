#pragma once
// The engine's Lua interface: every subsystem's library, in the order the
// scripts' state registers them (SetScriptInterfaceHook). The engine's
// wiring installs it (system/wiring/EngineWiring.cpp), before any host can
// start a script state.

#include <span>

struct ScriptInterfaceEntry;

std::span<const ScriptInterfaceEntry> SubsystemEntries();
