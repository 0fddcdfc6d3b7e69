#pragma once
// The engine's global Lua functions that belong to no library table. Each is
// registered under the global named in its comment, in the order of the
// registration list (ScriptInterface.h). Arguments are read by position,
// each with the default given; integers are truncated toward zero and floats
// read in single precision; an argument of the wrong type raises the
// language's argument error.

#include <lua.hpp>

namespace luaglobal {

// MsgBox and _ALERT (text = ""): the box "Script Message", top-most, through
// the message sink; a dedicated server writes the line to stderr instead.
// After a box the engine's timer is reset (ScriptSystemLink.h).
int MsgBox(lua_State* L);
// Log and the luaProfiler_* globals: take anything, do nothing.
int Nothing(lua_State* L);

// ToLightUD (number = 0) -> the light user value at that address, all 64
// bits of it; ToNumber (value = null) -> its address as a number.
int ToLightUD(lua_State* L);
int ToNumber(lua_State* L);
// GetGCCount -> the language's memory in use, in kilobytes.
int GetGCCount(lua_State* L);

// Flag words are 32 bits: a number from -2^31 to 2^32 - 1 is taken as its
// bit pattern (so 2^31 is bit 31), results are signed.
// AddBitFlag (flags, bits) -> flags | bits
int AddBitFlag(lua_State* L);
// RemoveBitFlag (flags, bits) -> flags & ~bits
int RemoveBitFlag(lua_State* L);
// ReplaceBitFlag (flags, clear, set) -> (flags & ~clear) | set
int ReplaceBitFlag(lua_State* L);
// IsBitFlag (flags, bits) -> (flags & bits) != 0
int IsBitFlag(lua_State* L);

// IsDedicatedServer -> true while the engine runs as a dedicated server.
int IsDedicatedServer(lua_State* L);
// IsFinalBuild, IsConstPhysicsTick, IsNewNetcode -> true; IsMPDemo -> false.
int True(lua_State* L);
int False(lua_State* L);

// DoFile (name, report = true): Script::DoFile.
int DoFile(lua_State* L);
// DoString (text): runs the text as it stands (ScriptText.h).
int DoString(lua_State* L);
// Exit: asks the engine to close (ScriptSystemLink.h); nothing without one.
int Exit(lua_State* L);
// getregistry -> the language's registry table.
int GetRegistry(lua_State* L);

// Rotations, angles in radians, quaternions as w, x, y, z; every argument
// defaults to 0.
// EulerToQuat (x, y, z) -> w, x, y, z
int EulerToQuat(lua_State* L);
// NormalXToQuat, NormalYToQuat, NormalZToQuat (x, y, z) -> w, x, y, z: the
// rotation of the basis whose first, second or third row is the normal.
int NormalXToQuat(lua_State* L);
int NormalYToQuat(lua_State* L);
int NormalZToQuat(lua_State* L);
// QuatToEuler (w, x, y, z) -> x, y, z
int QuatToEuler(lua_State* L);
// RotateQuatByAxisAngle (w, x, y, z, angle, ax, ay, az) -> q * (cos(a/2),
// sin(a/2) axis), the axis used as given.
int RotateQuatByAxisAngle(lua_State* L);
// VectorRotate (x, y, z, ax, ay, az) -> the point times EulerToMatrix.
int VectorRotate(lua_State* L);
// VectorRotateByQuat (x, y, z, w, qx, qy, qz) -> the vector rotated by the
// quaternion as given.
int VectorRotateByQuat(lua_State* L);
// VectorInverseRotateByQuat (x, y, z, w, qx, qy, qz) -> rotated by the
// inverse of the normalised quaternion.
int VectorInverseRotateByQuat(lua_State* L);
// VectorAngle (x1, y1, z1, x2, y2, z2) -> the arc cosine of the normalised
// vectors' dot product (not clamped: rounding past 1 gives NaN).
int VectorAngle(lua_State* L);

// GetEngineVersionString -> "1.4"
int GetEngineVersionString(lua_State* L);

}  // namespace luaglobal
