#include "core/script/lib/ScriptInterface.h"

#include <cstring>
#include <vector>

#include "core/script/Script.h"
#include "core/script/lib/ContentDetection.h"
#include "core/script/lib/CoreGlobals.h"
#include "core/script/lib/FSLibrary.h"
#include "core/script/lib/VArrayLibrary.h"

namespace {

const char* const kOrder[] = {
    // Global functions.
    "_ALERT", "Log", "ToLightUD", "ToNumber", "GetGCCount", "AddBitFlag", "RemoveBitFlag",
    "ReplaceBitFlag", "IsBitFlag", "IsDedicatedServer", "IsFinalBuild", "IsConstPhysicsTick",
    "IsMPDemo", "IsNewNetcode", "IsZJInstalled", "IsGrixInstalled", "IsOnyxEdition", "DoFile",
    "DoString", "MsgBox", "Exit", "getregistry", "EulerToQuat", "NormalXToQuat", "NormalYToQuat",
    "NormalZToQuat", "QuatToEuler", "RotateQuatByAxisAngle", "VectorRotate", "VectorRotateByQuat",
    "VectorInverseRotateByQuat", "VectorAngle", "GetPlayerSpeed", "SetPlayerSpeed", "CreatePlayer",
    "GetEngineVersionString", "luaProfiler_LOGIC1", "luaProfiler_LOGIC2a", "luaProfiler_LOGIC2b",
    "luaProfiler_LOGIC2c", "luaProfiler_LOGIC3a", "luaProfiler_LOGIC3b", "luaProfiler_LOGIC3c",
    "luaProfiler_LOGIC4a", "luaProfiler_LOGIC5",
    // Library tables.
    "INP", "MOUSE", "MDL", "MESH", "ENTITY", "ENVIRONMENT", "WORLD", "R3D", "LIGHT", "BILLBOARD",
    "FS", "SOUND", "SOUND3D", "SOUND2D", "SND", "PLAYER", "NET", "HUD", "CAM", "WPT", "PATH",
    "MATERIAL", "REGION", "PARTICLE", "PHYSICS", "FOGVOL", "GAMESPY", "LANG", "VARRAY", "VMENU",
    "MBOARD", "MPSTATS", "CONSOLE"};

// The core's own entries; their place is the order's.
const ScriptInterfaceEntry kCore[] = {
    ScriptGlobal("_ALERT", luaglobal::MsgBox),
    ScriptGlobal("Log", luaglobal::Nothing),
    ScriptGlobal("ToLightUD", luaglobal::ToLightUD),
    ScriptGlobal("ToNumber", luaglobal::ToNumber),
    ScriptGlobal("GetGCCount", luaglobal::GetGCCount),
    ScriptGlobal("AddBitFlag", luaglobal::AddBitFlag),
    ScriptGlobal("RemoveBitFlag", luaglobal::RemoveBitFlag),
    ScriptGlobal("ReplaceBitFlag", luaglobal::ReplaceBitFlag),
    ScriptGlobal("IsBitFlag", luaglobal::IsBitFlag),
    ScriptGlobal("IsDedicatedServer", luaglobal::IsDedicatedServer),
    ScriptGlobal("IsFinalBuild", luaglobal::True),
    ScriptGlobal("IsConstPhysicsTick", luaglobal::True),
    ScriptGlobal("IsMPDemo", luaglobal::False),
    ScriptGlobal("IsNewNetcode", luaglobal::True),
    ScriptGlobal("IsZJInstalled", luaglobal::IsZJInstalled),
    ScriptGlobal("IsGrixInstalled", luaglobal::IsGrixInstalled),
    ScriptGlobal("IsOnyxEdition", luaglobal::IsOnyxEdition),
    ScriptGlobal("DoFile", luaglobal::DoFile),
    ScriptGlobal("DoString", luaglobal::DoString),
    ScriptGlobal("MsgBox", luaglobal::MsgBox),
    ScriptGlobal("Exit", luaglobal::Exit),
    ScriptGlobal("getregistry", luaglobal::GetRegistry),
    ScriptGlobal("EulerToQuat", luaglobal::EulerToQuat),
    ScriptGlobal("NormalXToQuat", luaglobal::NormalXToQuat),
    ScriptGlobal("NormalYToQuat", luaglobal::NormalYToQuat),
    ScriptGlobal("NormalZToQuat", luaglobal::NormalZToQuat),
    ScriptGlobal("QuatToEuler", luaglobal::QuatToEuler),
    ScriptGlobal("RotateQuatByAxisAngle", luaglobal::RotateQuatByAxisAngle),
    ScriptGlobal("VectorRotate", luaglobal::VectorRotate),
    ScriptGlobal("VectorRotateByQuat", luaglobal::VectorRotateByQuat),
    ScriptGlobal("VectorInverseRotateByQuat", luaglobal::VectorInverseRotateByQuat),
    ScriptGlobal("VectorAngle", luaglobal::VectorAngle),
    ScriptGlobal("GetEngineVersionString", luaglobal::GetEngineVersionString),
    ScriptGlobal("luaProfiler_LOGIC1", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC2a", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC2b", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC2c", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC3a", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC3b", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC3c", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC4a", luaglobal::Nothing),
    ScriptGlobal("luaProfiler_LOGIC5", luaglobal::Nothing),
    ScriptLibrary("FS", kFSLibrary),
    ScriptLibrary("LANG", kLangLibrary),
    ScriptLibrary("VARRAY", kVArrayLibrary),
};

ScriptInterfaceHook gHook = nullptr;
std::vector<ScriptInterfaceEntry> gResolved;

const ScriptInterfaceEntry* Find(std::span<const ScriptInterfaceEntry> entries, const char* name) {
  for (const ScriptInterfaceEntry& entry : entries)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

}  // namespace

std::span<const char* const> ScriptInterfaceOrder() { return kOrder; }

ScriptInterfaceHook SetScriptInterfaceHook(ScriptInterfaceHook hook) {
  const ScriptInterfaceHook previous = gHook;
  gHook = hook;
  return previous;
}

std::span<const ScriptInterfaceEntry> ScriptInterfaceEntries() {
  const std::span<const ScriptInterfaceEntry> above =
      gHook ? gHook() : std::span<const ScriptInterfaceEntry>();
  gResolved.clear();
  for (const char* name : kOrder) {
    const ScriptInterfaceEntry* entry = Find(kCore, name);
    if (!entry) entry = Find(above, name);
    if (entry) gResolved.push_back(*entry);
  }
  return gResolved;
}

void ScriptRegisterInterface(lua_State* L) {
  Script script(L);
  for (const ScriptInterfaceEntry& entry : ScriptInterfaceEntries()) {
    if (entry.function)
      script.RegisterFunction(entry.name, entry.function);
    else
      script.RegisterLibrary(entry.name, entry.library, entry.constant);
  }
}
