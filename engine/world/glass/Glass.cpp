#include "world/glass/Glass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/EngineRand.h"
#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/math/Finite.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/glass/PolygonalMesh.h"
#include "world/level/WorldMesh.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Shards' physics objects: a mesh body of the shard's own geometry.
constexpr uint32_t kShardKind = 13;
constexpr float kShardSize = 0.1f;
constexpr int kShardOption = 26;
constexpr float kShardAngularDamping = 0.3f;
constexpr float kLeast = 0.01f;

std::vector<const Glass*>& LivePanes() {
  static std::vector<const Glass*> live;
  return live;
}

float ReadSetting(const ScriptObject& table, const char* key, float fallback) {
  const ScriptObject value = table[key];
  return value.IsNumber() ? value.GetFloat() : fallback;
}

template <class T>
bool Put(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof(T))) > 0;
}

// The index of the record holding the shard, or -1.
int32_t IndexOf(const DynamicArray<Glass::ShardRecord>& list, const WorldMesh* shard) {
  for (int i = 0; i < list.Size(); ++i)
    if (list[i].shard == shard) return i;
  return -1;
}

void DropRecordsOf(DynamicArray<Glass::ShardRecord>& list, const WorldMesh* shard) {
  for (int i = 0; i < list.Size();)
    if (list[i].shard == shard)
      list.Remove(i);
    else
      ++i;
}

}  // namespace

// The pieces a pane is cut into.
class Glass::Pieces {
 public:
  explicit Pieces(const WorldMesh& pane) { list.emplace_back(pane); }
  int Count() const { return int(list.size()); }
  const PolygonalMesh& operator[](int i) const { return list[size_t(i)]; }
  // Splits piece m by the plane through its box centre: m keeps the back
  // side, the front side is appended. False (nothing changed) when a side
  // would be empty.
  bool Split(int m, const Vector& normal) {
    const Plane plane(normal, normal.Dot(list[size_t(m)].Box().GetCenter()));
    PolygonalMesh back, front;
    if (list[size_t(m)].Split(plane, back, front) != PolygonalMesh::kSplit) return false;
    list[size_t(m)] = back;
    list.push_back(front);
    return true;
  }

 private:
  std::vector<PolygonalMesh> list;
};

Glass::Glass(World& owner, WorldMesh* glassPane) : world(owner), pane(glassPane) {
  if (pane) pane->glass = this;
  LivePanes().push_back(this);
  if (!GScript.GetState()) return;
  const ScriptObject globals = GScript.Globals();
  const ScriptObject tweak = globals["Tweak"];
  const ScriptObject table = tweak["Glass"];
  if (!table.IsTable()) return;
  settings.activationDelay = ReadSetting(table, "ActivationDelay", settings.activationDelay);
  settings.activationSpeed = ReadSetting(table, "ActivationSpeed", settings.activationSpeed);
  settings.timeToDelete = ReadSetting(table, "TimeToDelete", settings.timeToDelete);
  settings.timeToDeleteRnd = ReadSetting(table, "TimeToDeleteRnd", settings.timeToDeleteRnd);
  settings.explosionRangeModifier =
      ReadSetting(table, "ExplosionRangeModifier", settings.explosionRangeModifier);
}

Glass::~Glass() {
  Clear();
  if (pane) pane->glass = nullptr;
  std::vector<const Glass*>& live = LivePanes();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

bool Glass::IsLive(const void* glass) {
  const std::vector<const Glass*>& live = LivePanes();
  return glass && std::find(live.begin(), live.end(), glass) != live.end();
}

// --- Cutting ---------------------------------------------------------------------------

void Glass::Build() {
  if (!pane || shards.Size() > 0) return;
  pane->RecomputeBox();
  Pieces pieces(*pane);
  const Vector thin = pieces[0].Box().GetHalfSize().GetMinorAxis();
  for (int attempt = 0; attempt < kSplitAttempts; ++attempt) {
    Vector direction;
    direction.SetRandomDirection();
    Vector normal = direction.Cross(thin);
    if (normal.Length() > 1e-7f) normal.Normalize();
    const int m = EngineRand() % pieces.Count();
    if (!pieces.Split(m, normal)) continue;
    splitNormals.Add(normal);
    splitPieces.Add(m);
  }
  String texture, folder;
  BrokenTexture(texture, folder);
  MakeShards(pieces, texture);

  WorldPhysicsLink& link = GetWorldPhysicsLink();
  for (int i = 0; i < shards.Size(); ++i) {
    WorldMesh* shard = shards[i];
    world.AddToKindTable(shard);
    shard->CreatePhysicsObject(kShardKind, kShardSize, kShardOption, true);
    if (!shard->GetPhysicsObject()) {
      // Its entry becomes null as it goes.
      world.DeleteEntity(shard);
      continue;
    }
    link.MarkGlassShard(shard->GetPhysicsObject(), this);
    unbroken.Add({shard, 0.0f});
  }
  for (int i = 0; i < shards.Size(); ++i)
    if (shards[i]) RenderShard(*shards[i], folder);
}

void Glass::BrokenTexture(String& texture, String& folder) const {
  texture = "";
  folder = world.mapTitle.Len() > 0 ? String("Levels/") + world.mapTitle + "/" : String("");
  if (!pane || pane->groups.Size() == 0) return;
  const String candidate = pane->groups[0].name + "_broken";
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && graphics->materials && WorldMesh::IsSafeTextureName(candidate) &&
      graphics->materials->IsTextureOnDisk(folder + candidate))
    texture = candidate;
}

void Glass::MakeShards(const Pieces& pieces, const String& texture) {
  for (int p = 0; p < pieces.Count(); ++p) {
    WorldMesh* shard = new WorldMesh(*pane);
    shards.Add(shard);
    shard->glass = this;
    shard->name = pane->name + String::Sprintf("phys%.2d", p);
    pieces[p].CreateMesh(*shard);
    if (texture.Len() > 0 && shard->groups.Size() > 0) shard->groups[0].name = texture;
    shard->RecomputeBox();
    const Vector centre = shard->CenterGeometry();
    shard->SetPosition(shard->position + centre);
    shard->UpdateTransform(true);
    shard->flags &= ~uint32_t(kEntityKeepWhenExpired);
  }
}

void Glass::RenderShard(WorldMesh& shard, const String& folder) {
  shard.Init();
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !graphics->device) return;
  // Render set-up recomputes the entity's box; the shard keeps its own.
  const BoundingBox keptLocal = shard.localBox, keptWorld = shard.worldBox;
  shard.RenderInitialize(graphics->device, graphics->materials, folder.AsChar());
  shard.localBox = keptLocal;
  shard.worldBox = keptWorld;
}

// --- Hits -----------------------------------------------------------------------------------

float Glass::NearestDistance(const WorldMesh& shard, const Vector& point) {
  // Everything in world space: the box centre and the vertices carried by
  // the shard's transform.
  Vector best = shard.worldMatrix.TransformPoint(shard.localBox.GetCenter());
  float bestSquared = (best - point).LengthSq();
  const int n = shard.vertices.Size();
  std::vector<Vector> corners(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    corners[size_t(i)] = shard.worldMatrix.TransformPoint(shard.vertices[i].position);
    const float squared = (corners[size_t(i)] - point).LengthSq();
    if (squared < bestSquared) bestSquared = squared;
  }
  if (bestSquared > 0.0001f)
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const Vector& a = corners[size_t(i)];
        const Vector& b = corners[size_t(j)];
        const Vector edge = a - b;
        if (edge.Dot(point - b) > 0 && edge.Dot(point - a) < 0) {
          const float squared = (Vector::ClosestPointOnLine(point, a, b) - point).LengthSq();
          if (squared < bestSquared) bestSquared = squared;
        }
      }
  return std::sqrt(bestSquared);
}

float Glass::ActivationTime(float distance, float radius) const {
  // A speed of 0 or less would divide by nothing: shards then wait as
  // long as the numbers allow.
  const float speed = settings.activationSpeed > 1e-6f ? settings.activationSpeed : 1e-6f;
  if (radius > 0) return (distance - radius) / speed;
  return distance / speed + settings.activationDelay;
}

float Glass::TimeToDie() const {
  return settings.timeToDelete + float(EngineRand()) * settings.timeToDeleteRnd / 32767.0f;
}

void Glass::Push(WorldMesh& shard, const Vector& point, const Vector& direction, float d,
                 bool unpin) {
  shard.timeToDie = TimeToDie();
  PhysicsObject* object = shard.GetPhysicsObject();
  if (!object) return;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  const float s = std::max(direction.Length(), kLeast);
  d = std::max(d, kLeast);
  const Vector r = link.ObjectCenterOfMass(object) - point;
  const float length = std::max(r.Length(), kLeast);
  link.EnableObject(object, true);
  link.ActivateObject(object);
  if (unpin) link.SetObjectPinned(object, false);
  link.SetObjectVelocity(object, direction + r * (s / d) / length);
  link.HitObject(object, point, direction / d);
}

void Glass::QueueHit(const Vector& point, float radius, const Vector& direction) {
  if (!Finite(point) || !Finite(direction) || !std::isfinite(radius)) return;
  hitPoint = point;
  hitRadius = radius;
  hitDirection = direction;
  hitPending = true;
}

void Glass::TakePaneAway() {
  if (!pane) return;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  link.RemoveStaticBodies(world.GetPhysicsWorld(), pane);
  if (PhysicsObject* object = pane->GetPhysicsObject()) link.EnableObject(object, false);
  pane->KillAllChildren(-1);
  world.RemoveEntity(pane);
}

void Glass::ApplyHit(const Vector& point, float radius, const Vector& direction) {
  if (!broken) {
    TakePaneAway();
    FirstHit(point, radius, direction);
    broken = true;
  } else if (!LaterHit(point, radius, direction)) {
    return;
  }
  // script message BROKEN_GLASS(x, y, z, frame): A glass pane broke at the point.
  GScript.QueueMessage("BROKEN_GLASS", "%f,%f,%f,%d", double(point.x), double(point.y),
                       double(point.z), int(world.frameCounter));
}

void Glass::FirstHit(const Vector& point, float radius, const Vector& direction) {
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  for (int i = 0; i < unbroken.Size(); ++i) world.AddEntity(unbroken[i].shard);
  while (unbroken.Size() > 0) {
    const ShardRecord record = unbroken[0];
    unbroken.FastRemove(0);
    WorldMesh& shard = *record.shard;
    const float d = NearestDistance(shard, point);
    const float t = ActivationTime(d, radius);
    PhysicsObject* object = shard.GetPhysicsObject();
    if (object) link.SetObjectAngularDamping(object, kShardAngularDamping);
    if (t < 0) {
      Push(shard, point, direction, d, false);
    } else {
      if (object) {
        link.EnableObject(object, true);
        link.SetObjectPinned(object, true);
      }
      pinned.Add({record.shard, t});
    }
  }
  SortPinned();
}

bool Glass::LaterHit(const Vector& point, float radius, const Vector& direction) {
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  bool released = false;
  for (int i = 0; i < pinned.Size();) {
    ShardRecord& record = pinned[i];
    const float d = NearestDistance(*record.shard, point);
    const float t = ActivationTime(d, radius);
    if (t < record.activationTime) record.activationTime = t;
    if (record.activationTime < 0) {
      Push(*record.shard, point, direction, d, true);
      pinned.FastRemove(i);
      released = true;
      continue;
    }
    if (PhysicsObject* object = record.shard->GetPhysicsObject()) {
      link.EnableObject(object, true);
      link.SetObjectPinned(object, true);
    }
    ++i;
  }
  SortPinned();
  return released;
}

void Glass::SortPinned() {
  // Largest time first; the first of equal times stays first.
  for (int i = 0; i < pinned.Size(); ++i) {
    int largest = i;
    for (int j = i + 1; j < pinned.Size(); ++j)
      if (pinned[j].activationTime > pinned[largest].activationTime) largest = j;
    pinned.Swap(i, largest);
  }
}

void Glass::Tick(float dt) {
  if (hitPending) {
    hitPending = false;
    ApplyHit(hitPoint, hitRadius, hitDirection);
  }
  if (!broken || done) return;
  elapsed += dt;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  while (pinned.Size() > 0 && pinned[pinned.Size() - 1].activationTime < elapsed) {
    WorldMesh& shard = *pinned[pinned.Size() - 1].shard;
    shard.timeToDie = TimeToDie();
    if (PhysicsObject* object = shard.GetPhysicsObject()) {
      link.SetObjectPinned(object, false);
      link.ActivateObject(object);
    }
    pinned.RemoveLast();
  }
  if (pinned.Size() == 0) done = true;
}

bool Glass::ReleaseShard(const KitBody* body, const Vector& point, const Vector& impulse) {
  if (!body) return false;
  WorldPhysicsLink& link = GetWorldPhysicsLink();
  for (int i = pinned.Size() - 1; i >= 0; --i) {
    PhysicsObject* object = pinned[i].shard->GetPhysicsObject();
    if (!object || link.ObjectBody(object) != body) continue;
    pinned[i].shard->timeToDie = TimeToDie();
    link.SetObjectPinned(object, false);
    link.ActivateObject(object);
    link.HitObject(object, point, impulse);
    pinned.Remove(i);
    if (pinned.Size() == 0) done = true;
    return true;
  }
  return false;
}

void Glass::ForgetShard(WorldMesh* mesh) {
  if (!mesh) return;
  if (mesh == pane) {
    pane = nullptr;
    return;
  }
  const int at = shards.Find(mesh);
  if (at < 0) return;
  shards[at] = nullptr;
  DropRecordsOf(unbroken, mesh);
  DropRecordsOf(pinned, mesh);
}

void Glass::Clear() {
  unbroken.Clear();
  pinned.Clear();
  splitNormals.Clear();
  splitPieces.Clear();
  // Every shard still held goes, in the world or not: a pane cleared to
  // load its saved state makes its shards again.
  const DynamicArray<WorldMesh*> held = shards;
  for (int i = 0; i < held.Size(); ++i) {
    WorldMesh* shard = held[i];
    if (!shard) continue;
    if (shard->GetWorld()) world.RemoveEntity(shard);
    world.DeleteEntity(shard);
    // A shard whose deletion waits in the world's queue keeps no link.
    if (shards[i] == shard) {
      shard->glass = nullptr;
      shards[i] = nullptr;
    }
  }
  shards.Clear();
  broken = false;
  done = false;
  elapsed = 0.0f;
  hitPending = false;
}

// --- Save games ----------------------------------------------------------------------------

bool Glass::Save(GFile* file) {
  if (!file || !file->PutToken(kSaveTag)) return false;
  const String& paneName = pane ? pane->name : String("");
  bool ok = SaveString(*file, paneName) && Put(file, uint8_t(broken)) &&
            Put(file, uint8_t(done)) && Put(file, elapsed) && Put(file, uint8_t(hitPending)) &&
            Put(file, hitPoint) && Put(file, hitRadius) && Put(file, hitDirection) &&
            Put(file, int32_t(splitNormals.Size()));
  for (int i = 0; ok && i < splitNormals.Size(); ++i)
    ok = Put(file, splitNormals[i]) && Put(file, splitPieces[i]);
  // A pane never cut has one piece, absent.
  const int pieces = splitNormals.Size() + 1;
  for (int p = 0; ok && p < pieces; ++p) {
    WorldMesh* shard = p < shards.Size() ? shards[p] : nullptr;
    ok = Put(file, uint8_t(shard ? 1 : 0));
    if (!ok || !shard) continue;
    const int32_t inUnbroken = IndexOf(unbroken, shard);
    const int32_t inPinned = IndexOf(pinned, shard);
    ok = shard->SaveEntity(file) && Put(file, uint8_t(shard->GetWorld() ? 1 : 0)) &&
         Put(file, inUnbroken) && Put(file, inPinned);
    if (ok && inPinned >= 0) ok = Put(file, pinned[inPinned].activationTime);
  }
  return ok;
}

// The record's head after its tag: the pane's name and state, the pending
// hit and the splits. Structure refused (ends the read): a short head, a
// name or a split count past its limit. Values refused (damaged, the head
// read to its end all the same): numbers that are not finite, a normal not
// of unit length, a split of a piece not made yet.
bool Glass::ReadHead(GFile* file, SavedHead& head, bool& damaged) {
  BoundedReader in(*file);
  if (!in.CountedName(head.paneName, WorldMesh::kMaxRecordName) || !in.Bytes(&head.flags[0], 1) ||
      !in.Bytes(&head.flags[1], 1) || !in.Float(head.elapsed) || !in.Bytes(&head.flags[2], 1) ||
      !in.Bytes(&head.point, 12) || !in.Float(head.radius) || !in.Bytes(&head.direction, 12) ||
      !in.Int32(head.splitCount) || head.splitCount < 0 || head.splitCount > kSplitAttempts)
    return false;
  damaged = !std::isfinite(head.elapsed) || !std::isfinite(head.radius) || !Finite(head.point) ||
            !Finite(head.direction);
  for (int32_t s = 0; s < head.splitCount; ++s) {
    Vector normal;
    int32_t m = 0;
    if (!in.Bytes(&normal, 12) || !in.Int32(m)) return false;
    const float length = normal.Length();
    // A split cuts one of the pieces made so far (s + 1 of them).
    if (!Finite(normal) || !(std::fabs(length - 1.0f) < 1e-3f) || m < 0 || m > s) damaged = true;
    head.normals.Add(normal);
    head.pieces.Add(m);
  }
  return true;
}

// A shard's part after its mesh record: in world, its places in the lists
// and, when pinned, its activation time; places are checked against the
// shards there are (count) and the places taken so far (one shard a place).
bool Glass::ReadShardTail(GFile* file, int count, DynamicArray<bool>& taken, SavedTail& tail,
                          bool& damaged) {
  BoundedReader in(*file);
  if (!in.Bytes(&tail.inWorld, 1) || !in.Int32(tail.inUnbroken) || !in.Int32(tail.inPinned))
    return false;
  if (tail.inPinned != -1 && !in.Float(tail.time)) return false;
  damaged = (tail.inPinned != -1 && !std::isfinite(tail.time)) || tail.inUnbroken < -1 ||
            tail.inUnbroken >= count || tail.inPinned < -1 || tail.inPinned >= count ||
            (tail.inUnbroken >= 0 && taken[tail.inUnbroken]) ||
            (tail.inPinned >= 0 && taken[count + tail.inPinned]);
  if (damaged) return true;
  if (tail.inUnbroken >= 0) taken[tail.inUnbroken] = true;
  if (tail.inPinned >= 0) taken[count + tail.inPinned] = true;
  return true;
}

// The places of the unbroken list, then of the pinned list, none taken.
DynamicArray<bool> Glass::NoPlaceTaken(int count) {
  DynamicArray<bool> taken;
  taken.Resize(2 * count);
  for (int i = 0; i < taken.Size(); ++i) taken[i] = false;
  return taken;
}

// The creation part a shard's mesh record begins with, which names the
// shard as its pane made it: read and dropped.
bool Glass::SkipShardCreation(GFile* file) {
  BoundedReader in(*file);
  int32_t kind = 0;
  String text;
  float scale = 0.0f;
  uint8_t centred = 0;
  return in.Int32(kind) && in.CountedName(text, WorldMesh::kMaxRecordName) &&
         in.CountedName(text, WorldMesh::kMaxRecordName) && in.Float(scale) &&
         in.Bytes(&centred, 1);
}

Glass::Check Glass::CheckRecord(GFile* file) const {
  uint16_t tag = 0;
  SavedHead head;
  bool damaged = false;
  if (!file || file->Read(&tag, 2) != 2 || tag != kSaveTag || !ReadHead(file, head, damaged))
    return Check::kUnreadable;
  // A pane whose mesh went cannot be cut again.
  if (!pane) damaged = true;
  // One piece a split and one more; each place in the lists is marked
  // taken by a placeholder.
  const int count = head.splitCount + 1;
  DynamicArray<bool> taken = NoPlaceTaken(count);
  for (int p = 0; p < count; ++p) {
    uint8_t present = 0;
    if (file->Read(&present, 1) != 1) return Check::kUnreadable;
    if (!present) continue;
    if (!SkipShardCreation(file) || !WorldMesh::CheckSavedRecord(file)) return Check::kUnreadable;
    SavedTail tail;
    bool tailDamaged = false;
    if (!ReadShardTail(file, count, taken, tail, tailDamaged)) return Check::kUnreadable;
    damaged = damaged || tailDamaged;
  }
  return damaged ? Check::kDamaged : Check::kReadable;
}

bool Glass::Load(GFile* file) {
  if (!file) return false;
  uint16_t tag = 0;
  if (file->Read(&tag, 2) != 2 || tag != kSaveTag) return false;
  // A pane that fails its record stands as the level made it: whole, cut
  // again when it was cut.
  const bool wasCut = shards.Size() > 0;
  Clear();
  if (LoadRecord(file)) return true;
  Clear();
  if (wasCut) Build();
  return false;
}

bool Glass::LoadRecord(GFile* file) {
  String texture, folder;
  {
  SavedHead head;
  bool damaged = false;
  if (!ReadHead(file, head, damaged) || damaged) return false;
  // A pane whose mesh went cannot be cut again.
  if (!pane) return false;
  broken = head.flags[0] != 0;
  done = head.flags[1] != 0;
  elapsed = head.elapsed;
  hitPending = head.flags[2] != 0;
  hitPoint = head.point;
  hitRadius = head.radius;
  hitDirection = head.direction;

  pane->RecomputeBox();
  Pieces pieces(*pane);
  const Vector thin = pieces[0].Box().GetHalfSize().GetMinorAxis();
  for (int32_t s = 0; s < head.splitCount; ++s) {
    const Vector normal = head.normals[s];
    const int32_t m = head.pieces[s];
    if (m >= pieces.Count()) return false;
    splitNormals.Add(normal);
    splitPieces.Add(m);
    // The recorded plane cuts the piece as it did; planes through the same
    // centre are tried when it does not (a pane whose level changed).
    bool cut = pieces.Split(m, normal);
    for (int retry = 0; !cut && retry < kMaxRetries; ++retry) {
      Vector random;
      random.SetRandomDirection();
      Vector tried = random.Cross(thin);
      if (tried.Length() > 1e-7f) tried.Normalize();
      cut = pieces.Split(m, tried);
    }
    if (!cut) return false;
  }
  BrokenTexture(texture, folder);
  MakeShards(pieces, texture);
  }

  const int count = shards.Size();
  DynamicArray<ShardRecord> readUnbroken, readPinned;
  readUnbroken.Resize(count);
  readPinned.Resize(count);
  for (int i = 0; i < count; ++i) readUnbroken[i] = readPinned[i] = {nullptr, 0.0f};
  DynamicArray<bool> taken = NoPlaceTaken(count);
  for (int p = 0; p < count; ++p) {
    // A record before this one may have taken this shard's place (its id):
    // the shard went with it.
    WorldMesh* shard = shards[p];
    if (!shard || !ReadShard(file, *shard, folder, taken, readUnbroken, readPinned)) return false;
  }
  // The lists keep their saved order; slots no shard claimed are dropped.
  for (int i = 0; i < count; ++i) {
    if (readUnbroken[i].shard && shards.Find(readUnbroken[i].shard) >= 0)
      unbroken.Add(readUnbroken[i]);
    if (readPinned[i].shard && shards.Find(readPinned[i].shard) >= 0) pinned.Add(readPinned[i]);
  }
  if (broken || done) TakePaneAway();
  return true;
}

bool Glass::ReadShard(GFile* file, WorldMesh& shard, const String& folder,
                      DynamicArray<bool>& taken, DynamicArray<ShardRecord>& readUnbroken,
                      DynamicArray<ShardRecord>& readPinned) {
  const int count = shards.Size();
  {
    BoundedReader in(*file);
    uint8_t present = 0;
    if (!in.Bytes(&present, 1)) return false;
    if (!present) {
      world.DeleteEntity(&shard);
      return true;
    }
    RenderShard(shard, folder);
    shard.RecomputeBox();
    shard.UpdateTransform(true);
  }
  if (!SkipShardCreation(file)) return false;
  world.AddToKindTable(&shard);
  if (!shard.LoadEntity(file)) return false;
  SavedTail tail;
  bool damaged = false;
  if (!ReadShardTail(file, count, taken, tail, damaged) || damaged) return false;
  const int32_t inUnbroken = tail.inUnbroken, inPinned = tail.inPinned;
  const float time = tail.time;
  if (tail.inWorld) world.AddEntity(&shard);
  if (PhysicsObject* object = shard.GetPhysicsObject())
    GetWorldPhysicsLink().MarkGlassShard(object, this);
  else
    shard.timeToDie = 0.0f;
  if (inUnbroken >= 0) readUnbroken[inUnbroken] = {&shard, 0.0f};
  if (inPinned >= 0) readPinned[inPinned] = {&shard, time};
  return true;
}
