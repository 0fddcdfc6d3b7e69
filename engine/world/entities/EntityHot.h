#pragma once
// EntityHot: what the view's walk reads of every placed entity before it
// decides to draw it (the world box, the flags, the draw distance), kept a
// second time in an array of the world's beside its packed entity array
// (World::PackedHot), slot for slot. The walk reads 32 bytes an entity in
// order there instead of a cache line an entity scattered over the entity
// pool, and touches only the entities it lists.
//
// The entity's own fields stay the ones every reader and writer uses: they
// are wrappers (EntityFlags, EntityDrawDistance, EntityBox) of the size of
// their value, whose assignments also write the entity's record, so that
// the copy is current after every writer without the writers knowing of
// it. The world points the entity at its record when it places it, moves
// it when the array moves, and points it at none when the entity leaves
// (the slot's record is then marked hidden). A copy of an entity starts
// outside every world, without a record.
//
// The wrappers hand their values out read-only (conversions, Get): a write
// through a pointer or a reference into the value would miss the record,
// so there is none to take. A wrapper's bytes are its value's (records
// written field by field copy them as they are).

#include <cstdint>

#include "core/math/BoundingBox.h"

struct EntityHot {
  BoundingBox box;
  uint32_t flags;
  float drawDistance;
};
static_assert(sizeof(EntityHot) == 32, "two entities' records to a cache line");

// A number of the entity's that its record copies: T the type, Field where.
template <class T, T EntityHot::*Field>
class EntityHotValue {
 public:
  EntityHotValue() = default;
  EntityHotValue(const EntityHotValue& other) = default;
  EntityHotValue& operator=(const EntityHotValue& other) { return *this = other.value; }
  EntityHotValue& operator=(T newValue) {
    value = newValue;
    Mirror();
    return *this;
  }
  // Bit operations (the flags).
  EntityHotValue& operator|=(T bits) { return *this = T(value | bits); }
  EntityHotValue& operator&=(T bits) { return *this = T(value & bits); }
  EntityHotValue& operator^=(T bits) { return *this = T(value ^ bits); }
  operator T() const { return value; }
  T Get() const { return value; }

 private:
  // Writes the value into the entity's record, when it has one (Entity.h).
  void Mirror();
  T value = T();
};

using EntityFlags = EntityHotValue<uint32_t, &EntityHot::flags>;
using EntityDrawDistance = EntityHotValue<float, &EntityHot::drawDistance>;
static_assert(sizeof(EntityFlags) == 4 && sizeof(EntityDrawDistance) == 4);

class EntityBox {
 public:
  EntityBox() = default;
  EntityBox(const EntityBox& other) = default;
  EntityBox& operator=(const EntityBox& other) { return *this = other.box; }
  EntityBox& operator=(const BoundingBox& newBox) {
    box = newBox;
    Mirror();
    return *this;
  }
  void Reset() {
    box.Reset();
    Mirror();
  }
  void AddPoint(const Vector& p) {
    box.AddPoint(p);
    Mirror();
  }

  operator const BoundingBox&() const { return box; }
  const BoundingBox& Get() const { return box; }
  const Vector& Min() const { return box.min; }
  const Vector& Max() const { return box.max; }
  Vector GetCenter() const { return box.GetCenter(); }
  Vector GetHalfSize() const { return box.GetHalfSize(); }
  bool Contains(const Vector& p) const { return box.Contains(p); }
  bool Intersects(const BoundingBox& b) const { return box.Intersects(b); }
  int Classify(const BoundingBox& b) const { return box.Classify(b); }
  BoundingBox Transform(const Matrix& m) const { return box.Transform(m); }

 private:
  void Mirror();
  BoundingBox box;
};
static_assert(sizeof(EntityBox) == sizeof(BoundingBox));
