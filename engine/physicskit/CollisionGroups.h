#pragma once
// Collision groups and body properties: the two conventions that tie the
// engine's objects to the kit's bodies.
//
// Filter word (one 32-bit word per kit body, written whole): bits 0-4 the
// collision group 0..31, bits 16-31 the system group (0 = none). The engine's
// setters write the group number as the whole word, so engine bodies have
// system group 0 unless a caller passes more. Every physics world filters
// pairs through the group table made by MakeWorldGroupFilter; two bodies
// with the same non-zero system group never collide.
//
// Property list (kept by the kit on every body, in insertion order): the
// keys below; an absent key reads as 0, so a body without Entity has no
// owning entity. Values are pointer-sized: Entity and Glass hold pointers.

#include <cstdint>

#include "platform/physics/KitGroupFilter.h"

enum class BodyPropertyKey : int32_t {
  Entity = 1,                 // the owning Entity
  NoLineTrace = 2,            // present: ordinary line traces skip the body
  Glass = 3,                  // the Glass pane
  NotPredictionAffected = 4,  // 1: left alone by multiplayer prediction
  SynchronizedProp = 5,       // 1: a prop kept in step over the network
  RagdollMember = 6,          // 1: a bone of a ragdoll
  // The engine's own bookkeeping (never saved):
  Reporter = 100,    // the body's CollisionReporter
  AutoDelete = 101,  // 1: waking up schedules its entity's removal
  // A fixed body whose level mesh play deleted: the mesh's flag word then
  // (the body's save entry says the mesh went, on the level it came from).
  DeletedOwnerFlags = 102,
};

// Collision groups are 0 to kCollisionGroupCount - 1.
constexpr int kCollisionGroupCount = 32;

// A body's collision group: the low five bits of its filter word.
inline int CollisionGroupOf(const KitBody& body) { return int(body.GetFilterWord() & 0x1F); }

// Groups the engine's own code gives a meaning; the scripts assign the rest.
constexpr int kRagdollGroup = 6;
constexpr int kParkedRagdollGroup = 7;  // ragdoll bodies while the ragdoll rests

// The filter of every physics world: all groups collide except the engine's
// table of disabled pairs. The table is fixed; nothing changes it later.
KitRef<KitGroupFilter> MakeWorldGroupFilter();

// Writes a body's filter word; when the body is in a world, the world then
// drops the pairs the word now refuses and admits those it now allows. A
// body outside any world is only written (the filter applies when it enters).
void SetCollisionWord(KitBody& body, uint32_t word);

inline void SetBodyProperty(KitBody& body, BodyPropertyKey key, uintptr_t value) {
  body.SetProperty(static_cast<int32_t>(key), value);
}
inline uintptr_t GetBodyProperty(const KitBody& body, BodyPropertyKey key) {
  return body.GetProperty(static_cast<int32_t>(key));
}
inline bool HasBodyProperty(const KitBody& body, BodyPropertyKey key) {
  return body.HasProperty(static_cast<int32_t>(key));
}
inline uintptr_t RemoveBodyProperty(KitBody& body, BodyPropertyKey key) {
  return body.RemoveProperty(static_cast<int32_t>(key));
}
