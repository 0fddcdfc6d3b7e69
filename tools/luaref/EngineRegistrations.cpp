// The engine's side of the reference: what Script::Init registers, read
// from the same list it registers from.
#include "core/script/lib/ScriptInterface.h"
#include "tools/luaref/LuaReference.h"

namespace luaref {

std::vector<Registered> EngineRegistrations() {
  std::vector<Registered> out;
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries()) {
    Registered registered;
    registered.name = entry.name;
    registered.library = entry.function == nullptr;
    if (entry.library)
      for (const luaL_Reg* function = entry.library; function->name; ++function)
        registered.functions.push_back(function->name);
    out.push_back(registered);
  }
  return out;
}

std::vector<std::string> EngineOrder() {
  std::vector<std::string> out;
  for (const char* name : ScriptInterfaceOrder()) out.push_back(name);
  return out;
}

}  // namespace luaref
