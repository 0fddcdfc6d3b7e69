#include "core/script/lib/VArrayLibrary.h"

#include "core/base/DynamicArray.h"
#include "core/math/Bezier.h"
#include "core/math/Vector.h"
#include "core/script/Script.h"
#include "core/script/ScriptHeap.h"
#include "core/script/ScriptHandles.h"

namespace {

using PointList = DynamicArray<Vector>;

void FreeList(void* list) { delete static_cast<PointList*>(list); }

// What a list costs against the state's memory limit: the list, its handle
// and the points its buffer has room for.
size_t ListBytes(int capacity) {
  return sizeof(PointList) + ScriptHandles::HandleBytes() + size_t(capacity) * sizeof(Vector);
}

PointList* LiveList(lua_State* L, int slot) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (!handles) return nullptr;
  return static_cast<PointList*>(
      handles->Find(Script(L).GetLightUD(slot, nullptr), ScriptHandles::kPointList));
}

int Create(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  if (handles && !ScriptHeapCharge(L, ListBytes(0))) return ScriptMemoryError(L);
  void* handle = handles ? handles->Add(ScriptHandles::kPointList, new PointList, FreeList) : nullptr;
  if (handles && !handle) ScriptHeapRefund(L, ListBytes(0));
  lua_pushlightuserdata(L, handle);
  return 1;
}

int Delete(lua_State* L) {
  ScriptHandles* handles = ScriptHandles::Of(L);
  auto* list = handles ? static_cast<PointList*>(handles->Remove(Script(L).GetLightUD(1, nullptr),
                                                                 ScriptHandles::kPointList))
                       : nullptr;
  if (list) ScriptHeapRefund(L, ListBytes(list->Capacity()));
  FreeList(list);
  return 0;
}

int AddPoint(lua_State* L) {
  bool refused = false;
  {
    Script script(L);
    const Vector point(script.GetFloat(2, 0), script.GetFloat(3, 0), script.GetFloat(4, 0));
    if (PointList* list = LiveList(L, 1)) {
      // A growth is charged before the buffer grows.
      const int capacity = list->CapacityFor(int64_t(list->Size()) + 1);
      refused = capacity > list->Capacity() &&
                !ScriptHeapCharge(L, size_t(capacity - list->Capacity()) * sizeof(Vector));
      if (!refused) list->Add(point);
    }
  }
  return refused ? ScriptMemoryError(L) : 0;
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
// of the Lua state, and a deleted or forged one counts as nil. Lists count against the scripts'
// memory limit: Create or AddPoint past it raises Lua's "not enough memory" error.
const luaL_Reg kVArrayLibrary[] = {
    // lua () -> list: A new empty list.
    {"Create", Create},
    // lua (list) -> nothing: Frees the list; nil is ignored.
    {"Delete", Delete},
    // lua (list, x = 0, y = 0, z = 0) -> nothing: Appends the point; a dead list takes none.
    {"AddPoint", AddPoint},
    // lua (list, t = 0) -> x, y, z: The point at t (0 to 1) on the Bezier curve of the list's
    //   points (t of 1 or more: the last point; below 0 the curve goes on); zeros for an empty or
    //   dead list.
    {"GetBezierPoint", GetBezierPoint},
    {nullptr, nullptr},
};
