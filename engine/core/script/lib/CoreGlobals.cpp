/*
 * Implements global functions that scripts call for messages, flag words, running text and
 * rotations. They read arguments by stack position, push their results and return how many they
 * pushed. Vectors and quaternions cross the stack as separate numbers through shared helpers. The
 * engine itself is reached through one link pointer that the host sets, and the functions using it
 * also work while it is null.
 */
#include "core/script/lib/CoreGlobals.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/base/MessageSink.h"
#include "core/base/Version.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "core/script/lib/ScriptSystemLink.h"
#include "core/script/lib/ScriptText.h"

namespace {

// Not owned here: SetScriptSystemLink only swaps the pointer, so whoever sets a link must keep it
// alive until it is replaced.
ScriptSystemLink* gLink = nullptr;

int32_t FlagWord(lua_State* L, int slot) {
  return ScriptNumberToFlags(Script(L).GetNumber(slot, 0));
}

Vector VectorArguments(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

Quaternion QuaternionArguments(Script& script, int first) {
  return Quaternion(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                    script.GetFloat(first + 2, 0), script.GetFloat(first + 3, 0));
}

int PushVector(Script& script, const Vector& v) {
  script.PushFloat(v.x);
  script.PushFloat(v.y);
  script.PushFloat(v.z);
  return 3;
}

int PushQuaternion(Script& script, const Quaternion& q) {
  // The first value pushed is the first result in Lua, so w leads. QuaternionArguments reads the
  // same order, which lets a script pass one function's results straight to another.
  script.PushFloat(q.w);
  script.PushFloat(q.x);
  script.PushFloat(q.y);
  script.PushFloat(q.z);
  return 4;
}

// The basis method comes in as a member pointer, so the three normal functions share this body. It
// fills m in place, and the reference it returns is not needed.
int PushBasisRotation(lua_State* L, Matrix& (Matrix::*basis)(const Vector&)) {
  Script script(L);
  Matrix m;
  (m.*basis)(VectorArguments(script, 1));
  return PushQuaternion(script, Quaternion::FromMatrix(m));
}

}  // namespace

// Returns the link that was set before, so a caller can put it back later.
ScriptSystemLink* SetScriptSystemLink(ScriptSystemLink* link) {
  ScriptSystemLink* previous = gLink;
  gLink = link;
  return previous;
}

ScriptSystemLink* GetScriptSystemLink() { return gLink; }

namespace luaglobal {

int MsgBox(lua_State* L) {
  const char* text = Script(L).GetString(1, "");
  if (gLink && gLink->IsDedicatedServer()) {
    std::fprintf(stderr, "Script Message: %s\n", text);
    std::fflush(stderr);
    return 0;
  }
  ShowMessageBox(text, "Script Message", kMsgTopMost);
  if (gLink) gLink->ResetTimer();
  return 0;
}

int Nothing(lua_State*) { return 0; }

int IsDedicatedServer(lua_State* L) {
  lua_pushboolean(L, gLink && gLink->IsDedicatedServer());
  return 1;
}

int Exit(lua_State*) {
  if (gLink) gLink->Close();
  return 0;
}

int ToLightUD(lua_State* L) {
  const double value = std::trunc(Script(L).GetNumber(1, 0));
  uint64_t address = 0;
  // The ranges are tested first because converting a double that does not fit the integer type is
  // undefined in C++. NaN fails both tests and leaves address 0, as 2^64 does. A negative number
  // goes through int64_t to keep its bit pattern: -1 becomes the address with all 64 bits set.
  if (value >= 0 && value < 18446744073709551616.0)
    address = uint64_t(value);
  else if (value < 0 && value >= -9223372036854775808.0)
    address = uint64_t(int64_t(value));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(uintptr_t(address)));
  return 1;
}

int ToNumber(lua_State* L) {
  lua_pushnumber(L, double(reinterpret_cast<uintptr_t>(Script(L).GetLightUD(1, nullptr))));
  return 1;
}

int GetGCCount(lua_State* L) {
  lua_pushnumber(L, Script(L).GetGCCount());
  return 1;
}

int AddBitFlag(lua_State* L) {
  lua_pushnumber(L, FlagWord(L, 1) | FlagWord(L, 2));
  return 1;
}

int RemoveBitFlag(lua_State* L) {
  lua_pushnumber(L, FlagWord(L, 1) & ~FlagWord(L, 2));
  return 1;
}

int ReplaceBitFlag(lua_State* L) {
  // Clearing comes before setting, so a bit named in both words ends up set: flags 7, clear 3, set
  // 1 gives 4, then 5.
  lua_pushnumber(L, (FlagWord(L, 1) & ~FlagWord(L, 2)) | FlagWord(L, 3));
  return 1;
}

int IsBitFlag(lua_State* L) {
  // One shared bit is enough: flags 4 and bits 6 give true.
  lua_pushboolean(L, (FlagWord(L, 1) & FlagWord(L, 2)) != 0);
  return 1;
}

int True(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

int False(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int DoFile(lua_State* L) {
  Script script(L);
  const char* name = script.GetString(1, nullptr);
  script.DoFile(name, script.GetBool(2, true));
  return 0;
}

int DoString(lua_State* L) {
  ScriptRunText(L, Script(L).GetString(1, nullptr));
  return 0;
}

int GetRegistry(lua_State* L) {
  // Pushes the registry table itself, not a copy, so what a script changes in it changes the
  // state's registry.
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  return 1;
}

int EulerToQuat(lua_State* L) {
  Script script(L);
  const Vector angles = VectorArguments(script, 1);
  return PushQuaternion(script, Quaternion::FromEuler(angles.x, angles.y, angles.z));
}

int NormalXToQuat(lua_State* L) { return PushBasisRotation(L, &Matrix::BasisFromNormalX); }

int NormalYToQuat(lua_State* L) { return PushBasisRotation(L, &Matrix::BasisFromNormalY); }

int NormalZToQuat(lua_State* L) { return PushBasisRotation(L, &Matrix::BasisFromNormal); }

int QuatToEuler(lua_State* L) {
  Script script(L);
  return PushVector(script, QuaternionArguments(script, 1).GetEuler());
}

int RotateQuatByAxisAngle(lua_State* L) {
  Script script(L);
  Quaternion q = QuaternionArguments(script, 1);
  // Slots 1 to 4 hold the quaternion, 5 the angle and 6 to 8 the axis.
  q.RotateByAxisAngle(script.GetFloat(5, 0), VectorArguments(script, 6));
  return PushQuaternion(script, q);
}

int VectorRotate(lua_State* L) {
  Script script(L);
  const Vector point = VectorArguments(script, 1);
  const Vector angles = VectorArguments(script, 4);
  return PushVector(script, EulerToMatrix(angles.x, angles.y, angles.z).TransformCoord(point));
}

int VectorRotateByQuat(lua_State* L) {
  Script script(L);
  const Vector v = VectorArguments(script, 1);
  return PushVector(script, QuaternionArguments(script, 4).Rotate(v));
}

int VectorInverseRotateByQuat(lua_State* L) {
  Script script(L);
  const Vector v = VectorArguments(script, 1);
  Quaternion q = QuaternionArguments(script, 4);
  // Negating x, y and z gives the inverse only for a quaternion of length 1, so normalising comes
  // first: (0, 0, 0, 2) becomes (0, 0, 0, 1), then (0, 0, 0, -1).
  q.Normalize();
  q.x = -q.x;
  q.y = -q.y;
  q.z = -q.z;
  return PushVector(script, q.Rotate(v));
}

int VectorAngle(lua_State* L) {
  Script script(L);
  Vector a = VectorArguments(script, 1);
  Vector b = VectorArguments(script, 4);
  // With both lengths brought to 1 the dot product is the cosine of the angle: (1, 0, 0) and (0,
  // 2, 0) give 0, so the result is about 1.5708 radians.
  a.Normalize();
  b.Normalize();
  script.PushFloat(std::acos(a.Dot(b)));
  return 1;
}

int GetEngineVersionString(lua_State* L) {
  lua_pushstring(L, kEngineVersion);
  return 1;
}

}  // namespace luaglobal
