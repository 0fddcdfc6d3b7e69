/*
 * Turns engine object pointers into numbers a script can carry, and those numbers back into
 * pointers. Add fills a slot and encodes its index and generation; Find and Remove both go through
 * LiveSlot, which decodes the number and checks it against the slot. Remove clears the slot and
 * advances its generation, and the slot freed last is the first to be used again.
 */
#include "core/script/ScriptHandles.h"

#include "core/script/ScriptHeap.h"

namespace {

// handle = generation * 2^24 + slot + 1: at most 2^24 slots, and a slot is
// retired before its generation reaches 2^29, so every handle is below 2^53.
constexpr uint64_t kSlotSpan = uint64_t(1) << 24;
constexpr uint32_t kLastGeneration = (uint32_t(1) << 29) - 1;

}  // namespace

ScriptHandles::~ScriptHandles() {
  for (Slot& slot : slots)
    if (slot.live && slot.deleter) slot.deleter(slot.object);
}

void* ScriptHandles::Add(Kind kind, void* object, Deleter deleter) {
  if (!object) return nullptr;
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    if (slots.size() == kSlotSpan - 1) {
      if (deleter) deleter(object);
      return nullptr;
    }
    index = uint32_t(slots.size());
    slots.emplace_back();
  }
  Slot& slot = slots[index];
  slot.object = object;
  slot.deleter = deleter;
  slot.kind = kind;
  slot.live = true;
  ++live;
  // The + 1 leaves remainder 0 unused. Slot 0 in generation 1 gives 16777216 + 0 + 1 = 16777217,
  // which LiveSlot splits back into remainder 1 and generation 1.
  return reinterpret_cast<void*>(uintptr_t(slot.generation * kSlotSpan + index + 1));
}

const ScriptHandles::Slot* ScriptHandles::LiveSlot(const void* handle, Kind kind) const {
  const uint64_t value = reinterpret_cast<uintptr_t>(handle);
  const uint64_t index = value % kSlotSpan;
  if (index == 0 || index > slots.size()) return nullptr;
  const Slot& slot = slots[index - 1];
  const bool match = slot.live && slot.kind == kind && value / kSlotSpan == slot.generation;
  return match ? &slot : nullptr;
}

void* ScriptHandles::Find(const void* handle, Kind kind) const {
  const Slot* slot = LiveSlot(handle, kind);
  return slot ? slot->object : nullptr;
}

void* ScriptHandles::Remove(const void* handle, Kind kind) {
  const Slot* found = LiveSlot(handle, kind);
  if (!found) return nullptr;
  Slot& slot = slots[size_t(found - slots.data())];
  void* object = slot.object;
  // The new generation makes every copy of the old handle fail LiveSlot, even once the slot is
  // live again. One past kLastGeneration stays off the free list for good.
  slot = Slot{nullptr, nullptr, slot.generation + 1, kFile, false};
  --live;
  if (slot.generation <= kLastGeneration) freeSlots.push_back(uint32_t(found - slots.data()));
  return object;
}

size_t ScriptHandles::HandleBytes() { return sizeof(Slot) + sizeof(uint32_t); }

ScriptHandles* ScriptHandles::Of(lua_State* L) {
  ScriptStateData* data = ScriptStateDataOf(L);
  return data ? &data->handles : nullptr;
}
