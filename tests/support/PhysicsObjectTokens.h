#pragma once
// Physics objects standing in as numbered pointers, for links that only
// compare them.

#include <cstdint>

class PhysicsObject;

inline PhysicsObject* ObjectToken(uintptr_t n) { return reinterpret_cast<PhysicsObject*>(n); }
