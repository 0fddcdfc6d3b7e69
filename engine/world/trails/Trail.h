#pragma once
// Trail: the entity (kind 10) of a ribbon that a moving thing leaves
// behind: a blade's swing, a missile's smoke. It samples one or more
// attachment points (its parent, one joint of a parent model, or up to
// kMaxBones joints) whenever the first point has moved far enough (half
// the ribbon's width with one point, a quarter with several; meanwhile a
// multi-point trail rewrites its newest node), keeps the samples ("nodes")
// with their times in a ring of kNodeCapacity, cuts the nodes older than
// its definition's life and draws the rest as triangle strips whose
// texture runs along the ribbon by age. Definitions (TrailEffect) are the
// trail system's (render/trails/TrailSystem.h); the world makes trails by
// kind only with a graphics device (World::CreateEntity(10, effect name,
// name, ...)).
//
// Clock. The trail's time runs with the ticks, or, for a definition of
// constant length, by the distance the first point travels (so its life is
// a length). Once it has no parent (detached, or its parent deleted) and
// at most one node is left, the trail queues its own deletion; so does a
// trail that was never attached, at its first tick.
//
// Records (little-endian, strings as int32 count with the terminator, then
// the bytes). Level and save-game record: the head of every saveable
// entity (kind 10, the definition's name, the name, scale, byte 0), tag
// 0x5E85, the base record, then the trail's own part: own texture name,
// position (the offset from the parent), float trailScale, uint32 colour,
// float time, a reserved byte, int32 maxNodes, boneCount, head, tail; with
// k = max(boneCount, 2): k int32 joints, k positions, k last positions;
// then every node from tail to head: float time and k positions. The demo
// creation record is the base creation part and the same own part; the
// per-frame record is the entity's with the count of the bytes that follow
// it (the entity's fields and int32 boneCount). Readers read and check the
// whole record before anything changes: a short record, a wrong tag,
// maxNodes outside 1..kNodeCapacity, boneCount outside 0..kMaxBones, head
// or tail outside the ring, a number that is not finite or a texture name
// that leads out of its folder refuses it.
//
// Main thread only.
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "core/math/WorldLimits.h"
#include "world/entities/Entity.h"
#include "world/entities/OwnPartRecords.h"

struct TrailEffect;
class TrailSystem;
class Texture;

class Trail final : public Entity {
 public:
  static constexpr uint16_t kRecordTag = 0x5E85;
  static constexpr int kMaxBones = 16;
  static constexpr int kNodeCapacity = 2000;
  static constexpr int kMaxTextureName = 256;
  static constexpr uint32_t kDrawSecondPass = 0x40000000;
  static constexpr int32_t kTrailCategory = 4;

  // A trail of the definition (not owned; it outlives its trails).
  explicit Trail(TrailEffect* definition);
  ~Trail() override;
  Trail(const Trail&) = delete;
  Trail& operator=(const Trail&) = delete;

  // A ring of n nodes of k positions each (empty); head and tail kept
  // within it.
  void Init(int n, int k);
  // No node storage.
  void Free();
  // Follows parent: with a model, the joints of those names (at most
  // kMaxBones are taken, the rest are dropped; an unknown name gives the
  // model's own place), else the parent itself. The ring is made anew.
  void AttachToBones(Entity* parent, const DynamicArray<String>& bones);

  // A texture under "Trails/" in place of the definition's; an empty name
  // goes back to the definition's. A name leading out of that folder, or of
  // kMaxTextureName bytes or more, changes nothing (the record refuses it).
  void SetTexture(const String& textureName);

  // Stores a node when the first point has moved far enough (see the
  // header), and drops the nodes too old to keep.
  void AddNode();
  void CutTail();

  // Nodes held (head - tail around the ring).
  int NodeCount() const;
  // Position p (0..k-1) of the node i places from the oldest.
  const Vector& NodePoint(int i, int p) const;
  float NodeTime(int i) const;
  // The node's direction (one attachment point).
  const Vector& NodeDirection(int i) const { return NodePoint(i, 1); }
  int Stride() const { return stride; }
  const TrailEffect* Effect() const { return effect; }

  // --- Entity ---------------------------------------------------------------------------
  void Draw(RenderDevice* device, int flags) override;
  void Tick(float seconds) override;
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SavedRecordStaysInEntity() const override { return true; }
  bool SaveEntity(GFile* file) override;
  bool DemoReadEntity(GFile* file) override;
  bool DemoReadsFieldsOnly() const override { return false; }
  bool DemoWriteEntity(GFile* file) override;
  bool DemoReadFull(GFile* file) override;
  bool DemoWriteFull(GFile* file) override;
  // The trail's own width factor, held as entities' scales are.
  void SetScale(float newScale) override { HoldEntityScale(newScale, trailScale); }
  // Takes the attachment points' places from the parent (nothing without
  // one or while not following it).
  void UpdateTransform(bool updateWorld) override;

  // The trail's own fields (the entity's come first).
  int32_t maxNodes = 1;
  // maxNodes x stride positions; empty until Init.
  DynamicArray<Vector> nodes;
  DynamicArray<float> nodeTimes;
  float trailScale = 1.0f;
  int32_t head = 0;
  int32_t tail = 0;
  int32_t boneJoints[kMaxBones] = {};
  Vector bonePositions[kMaxBones];
  Vector lastPositions[kMaxBones];
  int32_t boneCount = 1;
  uint32_t colour = 0xFFFFFFFF;
  TrailEffect* effect;
  String ownTextureName;
  Texture* ownTexture = nullptr;
  float time = 0.0f;
  uint8_t reserved = 0;

 private:
  friend struct OwnPartRecords<Trail>;
  struct OwnPart;
  // The positions a node holds: max(boneCount, 2) as the ring was made.
  int32_t stride = 2;
  bool WriteOwnPart(GFile* file) const;
  static bool ReadOwnPart(GFile* file, OwnPart& out);
  void ApplyOwnPart(OwnPart& part);
  void TakeBonePositions();
  int TextureHandle() const;
  void DrawStrip(RenderDevice& device, TrailSystem& system, int point, const Vector& eye);
};

// The graphics device's trail system, or null (no graphics device).
TrailSystem* EngineTrails();

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of trails (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeTrail(World& world, EntityCreateArgs& args);
