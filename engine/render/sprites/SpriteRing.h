#pragma once
// SpriteRing: a ring of device vertices that camera-facing sprites
// (billboards and coronas, decals, trails; the particle system has one of
// its own) write their corners into and draw from at once. It is a single
// vertex buffer of simple vertices (format 0x106: x, y, z, colour
// 0xAARRGGBB, u, v; 24 bytes), kRingVertices of them unless the maker asks
// for another count.
//
// Taking n vertices starts at the ring's current end, or at vertex 0 when
// fewer than n are left behind it (what was written there has been
// drawn); a request for none, or for more than the ring holds, fails and
// moves nothing. The vertices taken are locked on the device; the caller
// writes them, Unlocks, binds the ring (Buffer) as stream 0 and draws from
// Start(). Nothing is ever written past the ring.
//
// The graphics device holds one by value: made after the material system,
// released before the device goes and made again with a replaced device.
// Without a device or a buffer every Take fails. Main thread only.

#include <cstdint>

#include "core/math/VertexTypes.h"

class RenderDevice;

class SpriteRing {
 public:
  static constexpr int kRingVertices = 4096;
  static constexpr int kVertexBytes = 24;
  static constexpr int kVertexFormat = 0x106;

  explicit SpriteRing(int vertices = kRingVertices) : capacity(vertices) {}

  // A new ring on the device (kept); false when the device gives none.
  bool Init(RenderDevice* target);
  // Releases the ring; the device is forgotten.
  void RenderCleanup();
  // Locks n vertices (see the header) and returns where to write them, or
  // null when n is not 1 to Capacity() or the lock fails.
  SimpleVertex* Take(int n);
  void Unlock();
  // Moves the ring's end up to the next multiple of four (at most to the
  // ring's end), for a writer of an even number of vertices that shares the
  // ring with quad batches.
  void AlignToQuads();

  int Buffer() const { return buffer; }
  // The first vertex of the last Take.
  int Start() const { return start; }
  RenderDevice* Device() const { return device; }
  int Capacity() const { return capacity; }

 private:
  RenderDevice* device = nullptr;
  int32_t capacity;
  int32_t buffer = -1;
  int32_t cursor = 0;
  int32_t start = 0;
};
