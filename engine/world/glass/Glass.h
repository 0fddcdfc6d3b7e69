#pragma once
// Glass: one breakable pane of the level. The level loader makes one for
// every NTU mesh named "glass" and keeps it in the world's glass list; the
// pane's fixed body in the physics world carries the glass, and a body
// heavy and fast enough striking it reaches QueueHit (through the physics
// worlds' listener, registry/WorldPhysicsEvents.cpp). Build cuts the pane into shards
// (PolygonalMesh) with ten random planes across its thin direction; the
// shards wait outside the world, each with its physics object, until the
// first hit, which takes the pane and its body away and puts the shards in
// the world: those within the hit's radius fall at once, the others stay
// pinned in the pane and fall one by one as the time since the hit passes
// their activation time (farther shards later), or when a later hit comes
// near them. Released shards vanish after Tweak.Glass.TimeToDelete (plus a
// random share of TimeToDeleteRnd) seconds. A hit on the pane queues the
// scripts' "BROKEN_GLASS" (x, y, z of the point, the world's frame).
//
// Shard names: the pane's name + "phys00", "phys01", ... by piece. The
// cut follows the engine's random generator (EngineRand): the same seed
// cuts a pane the same way.
//
// Save record (little-endian; one per pane, in glass-list order):
//   uint16 0x5E70; int32 n and the pane's name (n bytes, n <= 0: none);
//   uint8 broken, uint8 done, float elapsed; uint8 hit pending, the pending
//   hit's point (3 floats), radius (float), direction (3 floats); int32 N
//   splits; N x (normal, 3 floats; int32 piece cut); then per piece, in
//   order, uint8 present and, when present: the shard's mesh record
//   (WorldMesh::SaveEntity), uint8 in world, int32 index in the unbroken
//   list or -1, int32 index in the pinned list or -1, and with a pinned
//   index its float activation time.
// A pane that was never cut writes N = 0 and one absent piece.
// CheckRecord reads a record whole without changing anything: the head,
// each shard's creation part, mesh record (its physics object's included)
// and list places, every value checked as Load checks it (the split count
// and piece indices against the pieces there are, list indices against the
// shards, at most one record a slot, the numbers finite, the normals of
// unit length). The world's loader checks every pane's record so before it
// loads any (World::LoadGlasses). Load cuts the pane again by the recorded
// splits and reads the shards' records; a split the recorded plane cannot
// make is retried with random planes through the same centre at most
// kMaxRetries times. A record Load refuses all the same (one the live
// objects cannot take) leaves the pane as the level made it, cut again
// when it was cut, and Load false.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"

class GFile;
class KitBody;
class PhysicsObject;
class WorldMesh;
class World;

class Glass {
 public:
  static constexpr uint16_t kSaveTag = 0x5E70;
  static constexpr int kSplitAttempts = 10;
  static constexpr int kMaxRetries = 64;
  // The hit a pane's contact queues.
  static constexpr float kContactRadius = 3.0f;

  // Tweak.Glass, read when a pane is made.
  struct Settings {
    float activationDelay = 0.0f;
    float activationSpeed = 1.0f;
    float timeToDelete = 5.0f;
    float timeToDeleteRnd = 0.0f;
    float explosionRangeModifier = 1.0f;
  };
  // A shard and, once the pane broke, the seconds after the first hit at
  // which it falls.
  struct ShardRecord {
    WorldMesh* shard;
    float activationTime;
  };

  // The pane (a level mesh of the world, not owned); marks it as glass.
  Glass(World& world, WorldMesh* pane);
  // Clear, then the pane and the shards forget the glass.
  ~Glass();
  Glass(const Glass&) = delete;
  Glass& operator=(const Glass&) = delete;

  void Build();
  // Stores the hit for the next Tick (a later call replaces it).
  void QueueHit(const Vector& point, float radius, const Vector& direction);
  void Tick(float dt);
  void ApplyHit(const Vector& point, float radius, const Vector& direction);
  // The pinned shard whose body is the given one falls at once, pushed at
  // point by impulse; false when no pinned shard has that body.
  bool ReleaseShard(const KitBody* body, const Vector& point, const Vector& impulse);
  // The mesh is being deleted: a shard's entry becomes null and its
  // records go; the pane itself leaves the glass without a pane.
  void ForgetShard(WorldMesh* mesh);
  void Clear();
  bool Save(GFile* file);
  bool Load(GFile* file);
  // What CheckRecord found: a record Load can take; one read to its end
  // holding values Load refuses; one that cannot be read to its end.
  enum class Check { kReadable, kDamaged, kUnreadable };
  Check CheckRecord(GFile* file) const;

  // The nearest distance from point to the shard (its box centre, its
  // vertices carried to the world, the edges between them).
  static float NearestDistance(const WorldMesh& shard, const Vector& point);

  // Whether the pointer names a live pane (the listener's check: a body's
  // glass property is never followed blindly).
  static bool IsLive(const void* glass);

  WorldMesh* Pane() const { return pane; }
  bool IsBroken() const { return broken; }
  bool IsDone() const { return done; }
  float Elapsed() const { return elapsed; }
  bool HitPending() const { return hitPending; }
  const Settings& GetSettings() const { return settings; }
  Settings& MutableSettings() { return settings; }
  const DynamicArray<WorldMesh*>& Shards() const { return shards; }
  const DynamicArray<ShardRecord>& Pinned() const { return pinned; }
  const DynamicArray<ShardRecord>& Unbroken() const { return unbroken; }
  const DynamicArray<Vector>& SplitNormals() const { return splitNormals; }
  const DynamicArray<int32_t>& SplitPieces() const { return splitPieces; }

 private:
  class Pieces;
  // The texture of the shards when "<group>_broken" exists in the level's
  // folder (else empty) and that folder.
  void BrokenTexture(String& texture, String& folder) const;
  // The shards of the pieces (names, geometry, texture, place).
  void MakeShards(const Pieces& pieces, const String& texture);
  void RenderShard(WorldMesh& shard, const String& folder);
  float ActivationTime(float distance, float radius) const;
  float TimeToDie() const;
  // Falls now: time to die, the push away from the point (distance d),
  // the hit.
  void Push(WorldMesh& shard, const Vector& point, const Vector& direction, float d, bool unpin);
  void FirstHit(const Vector& point, float radius, const Vector& direction);
  bool LaterHit(const Vector& point, float radius, const Vector& direction);
  void SortPinned();
  void TakePaneAway();
  // A record's head, read; and a shard's part after its mesh record.
  struct SavedHead {
    String paneName;
    uint8_t flags[3] = {};
    float elapsed = 0.0f, radius = 0.0f;
    Vector point{0, 0, 0}, direction{0, 0, 0};
    int32_t splitCount = 0;
    DynamicArray<Vector> normals;
    DynamicArray<int32_t> pieces;
  };
  struct SavedTail {
    uint8_t inWorld = 0;
    int32_t inUnbroken = -1, inPinned = -1;
    float time = 0.0f;
  };
  // Each false when the part cannot be read to its end; damaged when it was
  // but holds values Load refuses.
  static bool ReadHead(GFile* file, SavedHead& head, bool& damaged);
  static bool ReadShardTail(GFile* file, int count, DynamicArray<bool>& taken, SavedTail& tail,
                            bool& damaged);
  static DynamicArray<bool> NoPlaceTaken(int count);
  static bool SkipShardCreation(GFile* file);
  bool LoadRecord(GFile* file);
  // One shard's part of the record: present, its mesh record, in world,
  // its list places (checked against the shards and the places taken).
  bool ReadShard(GFile* file, WorldMesh& shard, const String& folder, DynamicArray<bool>& taken,
                 DynamicArray<ShardRecord>& readUnbroken, DynamicArray<ShardRecord>& readPinned);

  World& world;
  WorldMesh* pane;
  Settings settings;
  bool broken = false;
  bool done = false;
  float elapsed = 0.0f;
  bool hitPending = false;
  Vector hitPoint{0, 0, 0};
  float hitRadius = 0.0f;
  Vector hitDirection{0, 0, 0};
  DynamicArray<ShardRecord> pinned;
  DynamicArray<ShardRecord> unbroken;
  DynamicArray<Vector> splitNormals;
  DynamicArray<int32_t> splitPieces;
  DynamicArray<WorldMesh*> shards;
};
