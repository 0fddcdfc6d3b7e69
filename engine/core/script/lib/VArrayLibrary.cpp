#include "core/script/lib/VArrayLibrary.h"

#include "core/base/DynamicArray.h"
#include "core/math/Bezier.h"
#include "core/math/Vector.h"
#include "core/script/Script.h"
#include "core/script/ScriptHandles.h"

namespace {

using PointList = DynamicArray<Vector>;

void FreeList(void* list) { delete static_cast<PointList*>(list); }

PointList* LiveList(lua_State* L, int slot) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (!handles) return nullptr;
  return static_cast<PointList*>(
      handles->Find(Script(L).GetLightUD(slot, nullptr), ScriptHandles::kPointList));
}

int Create(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  lua_pushlightuserdata(
      L, handles ? handles->Add(ScriptHandles::kPointList, new PointList, FreeList) : nullptr);
  return 1;
}

int Delete(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (handles)
    FreeList(handles->Remove(Script(L).GetLightUD(1, nullptr), ScriptHandles::kPointList));
  return 0;
}

int AddPoint(lua_State* L) {
  Script script(L);
  const Vector point(script.GetFloat(2, 0), script.GetFloat(3, 0), script.GetFloat(4, 0));
  if (PointList* list = LiveList(L, 1)) list->Add(point);
  return 0;
}

int GetBezierPoint(lua_State* L) {
  const float t = Script(L).GetFloat(2, 0);
  const PointList* list = LiveList(L, 1);
  const Vector point = list ? BezierPoint(list->Elements(), list->Size(), t) : Vector(0, 0, 0);
  lua_pushnumber(L, point.x);
  lua_pushnumber(L, point.y);
  lua_pushnumber(L, point.z);
  return 3;
}

}  // namespace

// lua library: Lists of 3D points kept outside the Lua heap, and the Bezier curve they span (camera
// flights and other scripted paths). A list is a light user value; it lives until Delete or the end
// of the Lua state, and a deleted or forged one counts as nil.
const luaL_Reg kVArrayLibrary[] = {
    // lua () -> list: A new empty list.
    {"Create", Create},
    // lua (list) -> nothing: Frees the list; nil is ignored.
    {"Delete", Delete},
    // lua (list, x = 0, y = 0, z = 0) -> nothing: Appends the point.
    {"AddPoint", AddPoint},
    // lua (list, t = 0) -> x, y, z: The point at t (0 to 1) on the Bezier curve of the list's
    //   points; zeros for an empty or dead list.
    {"GetBezierPoint", GetBezierPoint},
    {nullptr, nullptr},
};
