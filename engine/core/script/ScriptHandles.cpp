#include "core/script/ScriptHandles.h"

#include "core/script/ScriptHeap.h"

ScriptHandles::~ScriptHandles() {
  for (auto& [handle, entry] : entries)
    if (entry.deleter) entry.deleter(entry.object);
}

void* ScriptHandles::Add(Kind kind, void* object, Deleter deleter) {
  if (!object) return nullptr;
  const uintptr_t handle = next++;
  entries.emplace(handle, Entry{object, deleter, kind});
  return reinterpret_cast<void*>(handle);
}

void* ScriptHandles::Find(const void* handle, Kind kind) const {
  const auto it = entries.find(reinterpret_cast<uintptr_t>(handle));
  return it != entries.end() && it->second.kind == kind ? it->second.object : nullptr;
}

void* ScriptHandles::Remove(const void* handle, Kind kind) {
  const auto it = entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == entries.end() || it->second.kind != kind) return nullptr;
  void* object = it->second.object;
  entries.erase(it);
  return object;
}

ScriptHandles* ScriptHandles::Of(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? &data->handles : nullptr;
}
