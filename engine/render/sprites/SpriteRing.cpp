/*
 * Hands out stretches of one device vertex buffer: Take locks the next stretch and records its
 * start, the caller fills and Unlocks it, then draws from Start.
 */
#include "render/sprites/SpriteRing.h"

#include "render/device/RenderDevice.h"

static_assert(sizeof(SimpleVertex) == SpriteRing::kVertexBytes, "the ring's vertex layout");

bool SpriteRing::Init(RenderDevice* target) {
  // The buffer belongs to the device that made it, so it is released through the old device before
  // the pointer changes.
  if (device != target) RenderCleanup();
  device = target;
  cursor = start = 0;
  if (!device) return false;
  if (buffer == -1)
    buffer = device->CreateBuffer(nullptr, kVertexFormat, capacity, kVertexBytes);
  return buffer != -1;
}

void SpriteRing::RenderCleanup() {
  if (buffer != -1 && device) device->Release(kReleaseBuffers, &buffer, 1);
  buffer = -1;
  device = nullptr;
  cursor = start = 0;
}

SimpleVertex* SpriteRing::Take(int n) {
  if (!device || buffer == -1 || n < 1 || n > capacity) return nullptr;
  int first = cursor;
  if (capacity - first < n) first = 0;
  void* out = device->LockVertexBuffer(buffer, first, n);
  if (!out) return nullptr;
  start = first;
  cursor = first + n;
  return static_cast<SimpleVertex*>(out);
}

void SpriteRing::Unlock() {
  if (device && buffer != -1) device->UnlockVertexBuffer(buffer);
}

void SpriteRing::AlignToQuads() {
  // A cursor of 13 gives 16 / 4 * 4 = 16; 16 itself stays.
  const int aligned = (cursor + 3) / 4 * 4;
  cursor = aligned < capacity ? aligned : capacity;
}
