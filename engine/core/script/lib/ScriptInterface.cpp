#include "core/script/lib/ScriptInterface.h"

#include "core/script/Script.h"
#include "core/script/lib/ContentDetection.h"
#include "core/script/lib/CoreGlobals.h"
#include "core/script/lib/FSLibrary.h"
#include "core/script/lib/VArrayLibrary.h"
#include "input/lib/InputLibrary.h"
#include "render/lib/CameraLibrary.h"
#include "render/lib/MaterialLibrary.h"

namespace {

constexpr ScriptInterfaceEntry Global(const char* name, lua_CFunction function) {
  return {name, function, nullptr, false};
}

constexpr ScriptInterfaceEntry Library(const char* name, const luaL_Reg* functions) {
  return {name, nullptr, functions, true};
}

// The one list. Entries that join later are named where they go.
const ScriptInterfaceEntry kInterface[] = {
    Global("_ALERT", luaglobal::MsgBox), Global("Log", luaglobal::Nothing),
    Global("ToLightUD", luaglobal::ToLightUD), Global("ToNumber", luaglobal::ToNumber),
    Global("GetGCCount", luaglobal::GetGCCount), Global("AddBitFlag", luaglobal::AddBitFlag),
    Global("RemoveBitFlag", luaglobal::RemoveBitFlag),
    Global("ReplaceBitFlag", luaglobal::ReplaceBitFlag), Global("IsBitFlag", luaglobal::IsBitFlag),
    Global("IsDedicatedServer", luaglobal::IsDedicatedServer),
    Global("IsFinalBuild", luaglobal::True), Global("IsConstPhysicsTick", luaglobal::True),
    Global("IsMPDemo", luaglobal::False), Global("IsNewNetcode", luaglobal::True),
    Global("IsZJInstalled", luaglobal::IsZJInstalled),
    Global("IsGrixInstalled", luaglobal::IsGrixInstalled),
    Global("IsOnyxEdition", luaglobal::IsOnyxEdition), Global("DoFile", luaglobal::DoFile),
    Global("DoString", luaglobal::DoString), Global("MsgBox", luaglobal::MsgBox),
    Global("Exit", luaglobal::Exit), Global("getregistry", luaglobal::GetRegistry),
    Global("EulerToQuat", luaglobal::EulerToQuat),
    Global("NormalXToQuat", luaglobal::NormalXToQuat),
    Global("NormalYToQuat", luaglobal::NormalYToQuat),
    Global("NormalZToQuat", luaglobal::NormalZToQuat),
    Global("QuatToEuler", luaglobal::QuatToEuler),
    Global("RotateQuatByAxisAngle", luaglobal::RotateQuatByAxisAngle),
    Global("VectorRotate", luaglobal::VectorRotate),
    Global("VectorRotateByQuat", luaglobal::VectorRotateByQuat),
    Global("VectorInverseRotateByQuat", luaglobal::VectorInverseRotateByQuat),
    Global("VectorAngle", luaglobal::VectorAngle),
    // GetPlayerSpeed and SetPlayerSpeed join here with physics, CreatePlayer
    // with the game controller.
    Global("GetEngineVersionString", luaglobal::GetEngineVersionString),
    Global("luaProfiler_LOGIC1", luaglobal::Nothing),
    Global("luaProfiler_LOGIC2a", luaglobal::Nothing),
    Global("luaProfiler_LOGIC2b", luaglobal::Nothing),
    Global("luaProfiler_LOGIC2c", luaglobal::Nothing),
    Global("luaProfiler_LOGIC3a", luaglobal::Nothing),
    Global("luaProfiler_LOGIC3b", luaglobal::Nothing),
    Global("luaProfiler_LOGIC3c", luaglobal::Nothing),
    Global("luaProfiler_LOGIC4a", luaglobal::Nothing),
    Global("luaProfiler_LOGIC5", luaglobal::Nothing),

    // Library tables.
    Library("INP", kInputLibrary), Library("MOUSE", kMouseLibrary),
    // MDL (rendering), MESH, ENTITY, ENVIRONMENT, WORLD (world), R3D
    // (rendering), LIGHT and BILLBOARD (world) come before FS.
    Library("FS", kFSLibrary),
    // SOUND, SOUND3D, SOUND2D, SND (audio), PLAYER (physics), NET (network)
    // and HUD (interface) come before CAM.
    Library("CAM", kCameraLibrary),
    // WPT and PATH (pathfinding) come before MATERIAL.
    Library("MATERIAL", kMaterialLibrary),
    // REGION (world), PARTICLE (rendering), PHYSICS, FOGVOL (world) and
    // GAMESPY (network) come between MATERIAL and LANG.
    Library("LANG", kLangLibrary), Library("VARRAY", kVArrayLibrary),
    // The interface's VMENU, MBOARD and MPSTATS follow, then CONSOLE, the one
    // table registered plain ({"CONSOLE", nullptr, functions, false}).
};

}  // namespace

std::span<const ScriptInterfaceEntry> ScriptInterfaceEntries() { return kInterface; }

void ScriptRegisterInterface(lua_State* L) {
  Script script(L);
  for (const ScriptInterfaceEntry& entry : kInterface) {
    if (entry.function)
      script.RegisterFunction(entry.name, entry.function);
    else
      script.RegisterLibrary(entry.name, entry.library, entry.constant);
  }
}
