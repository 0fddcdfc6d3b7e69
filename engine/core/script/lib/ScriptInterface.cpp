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
    // lua (text = "") -> nothing: Where script errors go: VexEditor appends the text to
    //   Bin/script_error.log and shows it in the box "Script Error" (Abort ends the run with
    //   status 1; on a dedicated server or without a display the box goes to the engine's log
    //   alone), then resets the engine's timer; VexEditor's takes any value, shown as tostring
    //   shows it. Scripts may replace it.
    ScriptGlobal("_ALERT", luaglobal::MsgBox),
    // lua (...) -> nothing: Takes anything and does nothing (kept for old scripts).
    ScriptGlobal("Log", luaglobal::Nothing),
    // lua (number = 0) -> pointer: The light user value at that address, all 64 bits of it.
    ScriptGlobal("ToLightUD", luaglobal::ToLightUD),
    // lua (pointer = nil) -> number: The address of a light user value (or of a full userdata,
    //   such as an io file handle) as a number; 0 for anything else.
    ScriptGlobal("ToNumber", luaglobal::ToNumber),
    // lua () -> kilobytes: The Lua state's memory in use, in kilobytes.
    ScriptGlobal("GetGCCount", luaglobal::GetGCCount),
    // lua (flags, bits) -> flags: flags with the bits set. Flag words are 32 bits: a number from
    //   -2^31 to 2^32 - 1 is taken as its bit pattern; results are signed.
    ScriptGlobal("AddBitFlag", luaglobal::AddBitFlag),
    // lua (flags, bits) -> flags: flags with the bits cleared.
    ScriptGlobal("RemoveBitFlag", luaglobal::RemoveBitFlag),
    // lua (flags, clear, set) -> flags: flags with the bits of clear cleared, then those of set
    //   set.
    ScriptGlobal("ReplaceBitFlag", luaglobal::ReplaceBitFlag),
    // lua (flags, bits) -> boolean: true when flags and bits share a bit.
    ScriptGlobal("IsBitFlag", luaglobal::IsBitFlag),
    // lua () -> boolean: true while the engine runs as a dedicated server (state 3).
    ScriptGlobal("IsDedicatedServer", luaglobal::IsDedicatedServer),
    // lua () -> true: Always true.
    ScriptGlobal("IsFinalBuild", luaglobal::True),
    // lua () -> true: Always true.
    ScriptGlobal("IsConstPhysicsTick", luaglobal::True),
    // lua () -> false: Always false.
    ScriptGlobal("IsMPDemo", luaglobal::False),
    // lua () -> true: Always true.
    ScriptGlobal("IsNewNetcode", luaglobal::True),
    // lua () -> boolean: true unless Cfg.Language is "polish" and the data folder lacks the maps
    //   1x0*, 2x0* or 3x0* (four of each).
    ScriptGlobal("IsZJInstalled", luaglobal::IsZJInstalled),
    // lua () -> boolean: true when ../Data/Maps/ holds at least four C6L*.mpk maps.
    ScriptGlobal("IsGrixInstalled", luaglobal::IsGrixInstalled),
    // lua () -> boolean: true when ../Data/Textures/HUD/Menu_onyx.dds exists.
    ScriptGlobal("IsOnyxEdition", luaglobal::IsOnyxEdition),
    // lua (name, report = true) -> nothing: Runs the Lua source file (a path from Bin/, through the
    //   file manager's packs and folders); its errors go to _ALERT, and with report a file that is
    //   not there shows the box "File not found: <name> (asked for at <file>:<line>)".
    //   Precompiled chunks are refused.
    ScriptGlobal("DoFile", luaglobal::DoFile),
    // lua (text) -> nothing: Runs the text as Lua source, each "%%" in it read first as "%" (as
    //   the engine's own formatted runs read it); errors go to _ALERT.
    ScriptGlobal("DoString", luaglobal::DoString),
    // lua (text = "") -> nothing: Shows the text in the top-most box "Script Message" and the
    //   engine's log (the log alone on a dedicated server or without a display), then resets the
    //   engine's timer.
    ScriptGlobal("MsgBox", luaglobal::MsgBox),
    // lua (status = 0) -> nothing: Asks the engine to close after the current frame; the host
    //   program then ends with the status (1 for a number that is no status), so a game can end
    //   a run as a failure.
    ScriptGlobal("Exit", luaglobal::Exit),
    // lua () -> table: Lua's registry table.
    ScriptGlobal("getregistry", luaglobal::GetRegistry),
    // lua (x = 0, y = 0, z = 0) -> w, x, y, z: The quaternion of the Euler angles (radians).
    ScriptGlobal("EulerToQuat", luaglobal::EulerToQuat),
    // lua (x = 0, y = 0, z = 0) -> w, x, y, z: The rotation of the basis whose first row is the
    //   normal.
    ScriptGlobal("NormalXToQuat", luaglobal::NormalXToQuat),
    // lua (x = 0, y = 0, z = 0) -> w, x, y, z: The rotation of the basis whose second row is the
    //   normal.
    ScriptGlobal("NormalYToQuat", luaglobal::NormalYToQuat),
    // lua (x = 0, y = 0, z = 0) -> w, x, y, z: The rotation of the basis whose third row is the
    //   normal.
    ScriptGlobal("NormalZToQuat", luaglobal::NormalZToQuat),
    // lua (w = 0, x = 0, y = 0, z = 0) -> x, y, z: The Euler angles (radians) of the quaternion.
    ScriptGlobal("QuatToEuler", luaglobal::QuatToEuler),
    // lua (w, x, y, z, angle, ax, ay, az) -> w, x, y, z: The quaternion turned by angle (radians)
    //   about the axis (used as given, not normalised); every argument defaults to 0.
    ScriptGlobal("RotateQuatByAxisAngle", luaglobal::RotateQuatByAxisAngle),
    // lua (x, y, z, ax, ay, az) -> x, y, z: The point rotated by the Euler angles (radians); every
    //   argument defaults to 0.
    ScriptGlobal("VectorRotate", luaglobal::VectorRotate),
    // lua (x, y, z, w, qx, qy, qz) -> x, y, z: The vector rotated by the quaternion as given; every
    //   argument defaults to 0.
    ScriptGlobal("VectorRotateByQuat", luaglobal::VectorRotateByQuat),
    // lua (x, y, z, w, qx, qy, qz) -> x, y, z: The vector rotated by the inverse of the normalised
    //   quaternion; every argument defaults to 0.
    ScriptGlobal("VectorInverseRotateByQuat", luaglobal::VectorInverseRotateByQuat),
    // lua (x1, y1, z1, x2, y2, z2) -> radians: The angle between the two vectors (normalised
    //   first); rounding past 1 gives NaN. Every argument defaults to 0.
    ScriptGlobal("VectorAngle", luaglobal::VectorAngle),
    // lua () -> text: The engine's version, "1.4".
    ScriptGlobal("GetEngineVersionString", luaglobal::GetEngineVersionString),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC1", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC2a", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC2b", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC2c", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC3a", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC3b", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC3c", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC4a", luaglobal::Nothing),
    // lua (...) -> nothing: Takes anything and does nothing (the profiler's marks).
    ScriptGlobal("luaProfiler_LOGIC5", luaglobal::Nothing),
    ScriptLibrary("FS", kFSLibrary),
    ScriptLibrary("LANG", kLangLibrary),
    ScriptLibrary("VARRAY", kVArrayLibrary),
};

ScriptInterfaceLink gInterfaceLink = nullptr;
std::vector<ScriptInterfaceEntry> gResolved;

const ScriptInterfaceEntry* Find(std::span<const ScriptInterfaceEntry> entries, const char* name) {
  for (const ScriptInterfaceEntry& entry : entries)
    if (std::strcmp(entry.name, name) == 0) return &entry;
  return nullptr;
}

}  // namespace

std::span<const char* const> ScriptInterfaceOrder() { return kOrder; }

ScriptInterfaceLink SetScriptInterfaceLink(ScriptInterfaceLink link) {
  const ScriptInterfaceLink previous = gInterfaceLink;
  gInterfaceLink = link;
  return previous;
}

std::span<const ScriptInterfaceEntry> ScriptInterfaceEntries() {
  const std::span<const ScriptInterfaceEntry> above =
      gInterfaceLink ? gInterfaceLink() : std::span<const ScriptInterfaceEntry>();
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
