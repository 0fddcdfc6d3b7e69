#pragma once
// ScriptHandles: the engine objects a Lua state's scripts hold as light user
// values (FS files and packs, VARRAY point lists, R3D ribbon sprites), and the only way back from
// such a value to its object.
//
// A script can make any light user value it likes (ToLightUD), so a value is
// never taken for an address: each object gets a handle of its own, a slot
// number with the slot's generation, and a lookup answers only for a handle
// that is live and of the kind asked for. A forged number, a handle of
// another kind and a handle already released all find nothing, which the
// library functions treat as they treat a null handle. A released slot is
// used again under its next generation, so an old handle never names a new
// object; handles stay below 2^53, so they survive a trip through a Lua
// number (ToNumber, ToLightUD).
//
// Each state opened by the script host has one table (ScriptStateData).
// Objects added with a deleter are owned by the table: releasing the handle
// hands them back to the caller, and the objects still held when the state
// closes are freed then. Objects without one (files and packs, which the
// file manager owns) are only looked up.

#include <cstdint>
#include <lua.hpp>
#include <vector>

class ScriptHandles {
 public:
  enum Kind : uint8_t { kFile = 1, kPack, kPointList, kSprite };
  using Deleter = void (*)(void* object);

  ScriptHandles() = default;
  ScriptHandles(const ScriptHandles&) = delete;
  ScriptHandles& operator=(const ScriptHandles&) = delete;
  ~ScriptHandles();

  // The value scripts get for a new object. Null for a null object, and
  // when all 2^24 - 1 slots are taken; an object with a deleter is then
  // freed.
  void* Add(Kind kind, void* object, Deleter deleter = nullptr);
  // The object behind a live handle of this kind, else null. Allocates
  // nothing.
  void* Find(const void* handle, Kind kind) const;
  // Ends a live handle of this kind and returns its object, which the caller
  // now owns; null (and nothing ended) for anything else.
  void* Remove(const void* handle, Kind kind);
  int Count() const { return live; }
  // What one live handle costs the table: its slot and its place on the
  // free list, for libraries that count what the scripts hold.
  static size_t HandleBytes();

  // The table of a state opened by the script host (a coroutine finds its
  // state's); null for any other state.
  static ScriptHandles* Of(lua_State* L);

 private:
  struct Slot {
    void* object = nullptr;
    Deleter deleter = nullptr;
    uint32_t generation = 1;
    Kind kind = kFile;
    bool live = false;
  };
  const Slot* LiveSlot(const void* handle, Kind kind) const;

  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  int live = 0;
};
