#pragma once
// ModelSyncLink: what the model synchroniser (EntitySynchronizer.h) needs
// of a model, whose class lives beside the network game (the scene's
// models): the scale its mesh was loaded at, and its animation state (the
// mesh's clip slots and the model's playing layers) to describe on a
// server and rebuild on a client. The engine's wiring installs the model's
// own; until then (and for an entity that is no model) the scale
// is the entity's and no model has an animation to send or take.
//
// Animation block on the wire (after a model creation record's sync text):
//
//   size   field
//   1      N, the mesh's clip slot count (at most 255)
//   ..     for each slot 1 to N - 1: the clip's name through the string
//          table, an empty text for an empty slot; after a name a loop byte
//          and a movement-curve byte (0 or 1 each)
//   1      M, the playing layers (channels), the top one first
//   18 M   each: slot byte (255 when its clip has no slot), time and weight
//          (floats), a flags byte (bit 0 loops, bit 1 waits for full
//          weight), speed and fade length (floats)
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/base/String.h"

class Entity;
class StringHashSystem2;
class UdpMessage;

struct ModelAnimation {
  struct Slot {
    String name;  // empty: no clip in the slot
    bool loop = false;
    bool curve = false;  // its root movement is taken out as a curve
  };
  struct Channel {
    uint8_t slot = 255;
    float time = 0.0f, weight = 0.0f;
    bool loop = false, waitForFullWeight = false;
    float speed = 1.0f, fadeLength = 0.0f;
  };
  static constexpr uint8_t kNoSlot = 255;
  static constexpr int kChannelBytes = 18;

  // Slots 1 to N - 1 (slot 0, the ragdoll's, never travels): slots[i - 1].
  uint8_t slotCount = 0;
  std::vector<Slot> slots;
  std::vector<Channel> channels;

  void Write(UdpMessage& m, StringHashSystem2& strings) const;
  // False for a block that runs short, holds a flag other than 0 or 1 or a
  // value that is not finite; nothing is kept then.
  bool Read(UdpMessage& m, StringHashSystem2& strings);
};

class ModelSyncLink {
 public:
  virtual ~ModelSyncLink() = default;
  // The scale of the model's mesh (the entity's scale when it is no model).
  virtual float MeshScale(const Entity& entity);
  // The model's animation state; false when it has none to describe.
  virtual bool CaptureAnimation(Entity&, ModelAnimation&) { return false; }
  // The state onto a model just made: each named slot's clip loaded at its
  // slot (its curve taken out of "ROOOT" when flagged), the layers rebuilt;
  // a channel whose slot holds no clip plays nothing.
  virtual void ApplyAnimation(Entity&, const ModelAnimation&) {}
};

// The installed link (never null); SetModelSyncLink returns the previous
// one, null puts the do-nothing link back.
ModelSyncLink& GetModelSyncLink();
ModelSyncLink* SetModelSyncLink(ModelSyncLink* link);
