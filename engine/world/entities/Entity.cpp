// The entity base: construction, copies, destruction and reset, the
// transform, the object stream form, lights' slots, zone links, the
// physics object and the synchronisation state. The hierarchy is in
// EntityHierarchy.cpp, the records in EntityRecords.cpp, the casts and
// what depends on the classes of each kind in EntityKinds.cpp.
#include "world/entities/Entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/files/GFile.h"
#include "core/math/WorldLimits.h"
#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "net/device/NetworkDevice2.h"
#include "world/World.h"
#include "world/entities/EntityPool.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// The entity a CarryChildren walk is updating now: its own UpdateTransform
// leaves its children to the walk.
Entity* gCarried = nullptr;

// Children that die with a parent being torn down, waiting for the
// outermost TearDown to delete them one after another (a null entry: one
// deleted meanwhile by other means), and whether it is doing so. The list
// is never destroyed: a world held by an object with static storage may
// be torn down at exit after a list with static storage had gone.
std::vector<Entity*>& Dying() {
  static auto* dying = new std::vector<Entity*>;
  return *dying;
}
bool gDeletingDying = false;

}  // namespace

// "%e" arguments of the engine's Lua calls pass the entity's id.
int EntityIdForScripts(const Entity* entity) { return entity->id; }

namespace {

bool ReadBytes(GFile* file, void* out, int n) { return file->Read(out, n) == n; }
bool WriteBytes(GFile* file, const void* data, int n) { return file->Write(data, n) > 0; }

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

NetworkDevice2* NetworkDevice() { return EngineNetwork(); }

}  // namespace

Entity::Entity() : Entity(kEntityBase) {}

void* Entity::operator new(size_t bytes) {
  if constexpr (kEntitiesPooled) return EntityPool::Shared().Allocate(bytes);
  return ::operator new (bytes, std::align_val_t{alignof(Entity)});
}

void Entity::operator delete(void* slot, size_t bytes) {
  if constexpr (kEntitiesPooled)
    EntityPool::Shared().Free(slot, bytes);
  else
    ::operator delete (slot, bytes, std::align_val_t{alignof(Entity)});
}

Entity::Entity(int entityKind) : kind(entityKind) {
  worldBox.Reset();
  localBox.Reset();
  std::memset(shaderLights, 0, sizeof(shaderLights));
  SetIdentity();
}

void Entity::SetFileAndName(const char* file, const char* entityName) {
  SetFileAndName(file, -1, entityName, -1);
}

void Entity::SetFileAndName(const char* file, int fileLength, const char* entityName,
                            int nameLength) {
  const auto within = [](const char* text, const char* from, int bytes) {
    return text && from && text >= from && text < from + bytes;
  };
  const auto own = [&](const char* text) {
    return within(text, textRoom, kTextRoom) ||
           within(text, fileName.AsChar(), fileName.Size()) ||
           within(text, name.AsChar(), name.Size());
  };
  // The entity's own texts are copied before their room or blocks change.
  if (own(file) || own(entityName)) {
    const String fileCopy(file), nameCopy(entityName);
    return SetFileAndName(fileCopy.AsChar(), nameCopy.AsChar());
  }
  int used = 0;
  const auto place = [this, &used](String& to, const char* text, int known) {
    if (!text) {
      to = String();
      return;
    }
    const size_t length = known >= 0 ? size_t(known) : std::strlen(text);
    if (length < size_t(kTextRoom - used)) {
      to.AssignInRoom(text, int(length), textRoom + used);
      used += int(length) + 1;
    } else {
      to = String(text);
    }
  };
  place(fileName, file, fileLength);
  place(name, entityName, nameLength);
}

Entity::Entity(const Entity& other) : Object(other), kind(other.kind) {
  CopyValuesFrom(other);
  // A copy is nobody's yet: no id, no place in a world, list, zone,
  // environment or hierarchy, no body, no own light.
  ambientReady = false;
  syncString = CopyText(other.syncString);
}

Entity& Entity::operator=(const Entity& other) {
  if (this == &other) return *this;
  name = other.name;
  CopyValuesFrom(other);
  char* copy = CopyText(other.syncString);
  delete[] syncString;
  syncString = copy;
  return *this;
}

void Entity::CopyValuesFrom(const Entity& other) {
  flags = other.flags;
  lightMode = other.lightMode;
  gunPass = other.gunPass;
  demonic = other.demonic;
  aux1 = other.aux1;
  aux2 = other.aux2;
  aux3 = other.aux3;
  visibleStamp = other.visibleStamp;
  worldBox = other.worldBox;
  localBox = other.localBox;
  worldMatrix = other.worldMatrix;
  timeToDie = other.timeToDie;
  auxFloat = other.auxFloat;
  cameraDepth = other.cameraDepth;
  drawDistance = other.drawDistance;
  fileName = other.fileName;
  ambientReady = other.ambientReady;
  ownAmbient = other.ownAmbient;
  ambientFadeTime = other.ambientFadeTime;
  ambientFadeProgress = other.ambientFadeProgress;
  ambientFadeStep = other.ambientFadeStep;
  std::memcpy(ambientColour, other.ambientColour, sizeof(ambientColour));
  std::memcpy(dirLightColour, other.dirLightColour, sizeof(dirLightColour));
  parentJoint = other.parentJoint;
  followParent = other.followParent;
  killWithParent = other.killWithParent;
  deathZoneTest = other.deathZoneTest;
  std::memcpy(shaderLights, other.shaderLights, sizeof(shaderLights));
  for (int i = 0; i < MaxLights; ++i) {
    lights[i] = other.lights[i];
    lightIntensity[i] = other.lightIntensity[i];
  }
  lightCount = other.lightCount;
  scale = other.scale;
  rotation = other.rotation;
  position = other.position;
  syncState = other.syncState;
}

Entity::~Entity() {
  // Deleted directly rather than through its world: the world forgets it
  // first, so no table, list or zone keeps a freed pointer.
  if (registry) registry->Forget(this);
  if (world) world->Forget(this);
  if (dyingWithParent) {
    std::vector<Entity*>& dying = Dying();
    std::replace(dying.begin(), dying.end(), static_cast<Entity*>(this), static_cast<Entity*>(nullptr));
  }
  TearDown();
  if (zoneLinks != inlineZoneLinks) delete[] zoneLinks;
}

void Entity::TearDown() {
  delete[] syncString;
  syncString = nullptr;
  delete dirLight;
  dirLight = nullptr;
  // Children first: each is told, let go, and deleted when it dies with
  // its parent. A child cannot be this entity's ancestor, so deleting one
  // never reaches this entity again. The children to delete wait on one
  // list, which the outermost teardown empties: a child's own teardown
  // adds its children there instead of deleting them itself, so a deep
  // hierarchy goes without a call per generation on the stack.
  std::vector<Entity*>& dying = Dying();
  for (int i = 0; i < children.Size(); ++i) {
    Entity* child = children[i];
    const bool mayDelete = child->OnUnregister();
    child->parent = nullptr;
    if (mayDelete && child->killWithParent && !child->dyingWithParent) {
      child->dyingWithParent = true;
      dying.push_back(child);
    }
  }
  children.Clear();
  if (!gDeletingDying) {
    gDeletingDying = true;
    while (!dying.empty()) {
      Entity* child = dying.back();
      dying.pop_back();
      if (!child) continue;
      child->dyingWithParent = false;
      DeleteThroughWorld(child);
    }
    gDeletingDying = false;
  }
  if (parent) parent->UnregisterChild(this);
  LeaveEnvironment();
  RemovePhysicsObject();
  if (syncState != kSyncEnded) {
    NetworkDevice2* device = NetworkDevice();
    if (!device) {
      syncState = kSyncEnded;
    } else if (device->IsServer()) {
      device->SetSynchroState(this, kSyncEnded);
      syncState = kSyncEnded;
    }
  }
}

void Entity::DeleteThroughWorld(Entity* entity) {
  World* owner = entity->registry ? entity->registry : entity->world;
  if (owner)
    owner->DeleteEntity(entity);
  else
    delete entity;
}

void Entity::Reset() {
  TearDown();
  environment = nullptr;
  syncState = kSyncOff;
  visibleStamp = 0;
  world = nullptr;
  worldNext = nullptr;
  worldPrevLink = nullptr;
  packedSlot = -1;
  hot = nullptr;
  ClearLights();
  position = Vector(0, 0, 0);
  timeToDie = -1.0f;
  deathZoneTest = false;
  auxFloat = 0.5f;
  cameraDepth = 0.0f;
  demonic = false;
  EnableDraw(true);
  parentJoint = -1;
  for (int i = 0; i < zoneLinkCapacity; ++i) zoneLinks[i] = EntityZoneLink();
  zoneMask = 0;
  followParent = true;
  killWithParent = true;
  id = 0;
  pendingParentId = 0;
  AfterReset();
}

void Entity::Tick(float seconds) {
  if (ambientFadeTime > 0) {
    ambientFadeStep = seconds / ambientFadeTime;
    ambientFadeProgress += ambientFadeStep;
  }
}

void Entity::EnableDraw(bool enable) {
  if (enable)
    flags &= ~uint32_t(kEntityHidden);
  else
    flags |= kEntityHidden;
}

// --- Transform ---------------------------------------------------------------

void Entity::SetIdentity() {
  scale = 1.0f;
  rotation = Quaternion(1, 0, 0, 0);
  position = Vector(0, 0, 0);
  worldMatrix = GIdentityMatrix;
  if (world) world->UpdateEntity(this);
}

// The transform's setters keep what a save game can hold: a place,
// rotation or scale that is not a finite number changes nothing, and the
// others are held to the world's ranges (core/math/WorldLimits.h).
void Entity::SetPosition(const Vector& newPosition) {
  Vector place;
  if (!HoldPlace(newPosition, place)) return;
  if (place.x == position.x && place.y == position.y && place.z == position.z) return;
  position = place;
  UpdateTransform(true);
}

void Entity::SetOrientation(float yaw) {
  SetRotation(Quaternion(std::cos(yaw * 0.5f), 0.0f, -std::sin(yaw * 0.5f), 0.0f));
}

void Entity::SetRotation(const Quaternion& newRotation) {
  if (!Finite(newRotation) || newRotation.SameRotation(rotation)) return;
  rotation = newRotation;
  UpdateTransform(true);
}

void Entity::SetPositionAndRotation(const Vector& newPosition, const Quaternion& newRotation) {
  Vector place;
  if (!HoldPlace(newPosition, place) || !Finite(newRotation)) return;
  if (place == position && newRotation.SameRotation(rotation)) return;
  position = place;
  rotation = newRotation;
  UpdateTransform(true);
}

void Entity::SetScale(float newScale) {
  if (!HoldEntityScale(newScale, scale)) return;
  UpdateTransform(true);
}

void Entity::SetObjectTransform(const Matrix& m) {
  Vector place;
  const float extent = m.GetRow(0).Length();
  float newScale = scale;
  // A matrix without extent carries no rotation (nor scale) to read.
  if (!HoldPlace(m.GetRow(3), place) || !std::isfinite(extent) ||
      (extent > 0.0f && !HoldEntityScale(extent, newScale)))
    return;
  Quaternion turned = rotation;
  if (extent > 0.0f) {
    Matrix turn = GIdentityMatrix;
    const float inverse = 1.0f / extent;
    for (int r = 0; r < 3; ++r) turn.SetRow(r, m.GetRow(r) * inverse, 0.0f);
    turned = Quaternion::FromMatrix(turn);
    if (!Finite(turned)) return;
  }
  position = place;
  scale = newScale;
  rotation = turned;
  UpdateTransform(true);
}

void Entity::UpdateTransform(bool updateWorld) {
  // The joint first: posing the parent for it may carry this entity along
  // (its children's transforms) before the matrix below is built.
  Matrix joint;
  const bool onJoint = parent && followParent && parentJoint >= 0 &&
                       parent->GetJointWorldMatrix(parentJoint, joint);
  // Uniform scale times rotation is the rotation's rows scaled; the
  // position is the fourth row.
  const Matrix turn = rotation.ToMatrix();
  for (int r = 0; r < 3; ++r) {
    worldMatrix.m[r][0] = turn.m[r][0] * scale;
    worldMatrix.m[r][1] = turn.m[r][1] * scale;
    worldMatrix.m[r][2] = turn.m[r][2] * scale;
    worldMatrix.m[r][3] = 0.0f;
  }
  worldMatrix.SetRow(3, position, 1.0f);
  if (parent && followParent) worldMatrix = worldMatrix * (onJoint ? joint : parent->worldMatrix);
  // An entity without a box keeps an empty world box (it would otherwise
  // span the whole level).
  if (localBox.min.x > localBox.max.x)
    worldBox.Reset();
  else
    worldBox = localBox.Transform(worldMatrix);
  if (updateWorld && world && world->MayPlace(*this)) world->UpdateEntity(this);
  // A child updated by a walk has its own children carried by that walk.
  if (gCarried != this) CarryChildren();
}

void Entity::CarryChildren() {
  if (children.Size() == 0) return;
  // The followers are walked depth first with a stack of their own, each
  // before its children (which read its matrix), siblings in their order.
  // Recursing once per generation would overflow the thread's stack on a
  // deep hierarchy. A walk started meanwhile (an override moving another
  // entity) works above this walk's part of the shared stack.
  static std::vector<Entity*> stack;
  Entity* const outer = gCarried;
  const size_t base = stack.size();
  auto pushFollowers = [](Entity* of) {
    for (int i = of->children.Size() - 1; i >= 0; --i)
      if (of->children[i]->followParent) stack.push_back(of->children[i]);
  };
  pushFollowers(this);
  while (stack.size() > base) {
    Entity* child = stack.back();
    stack.pop_back();
    gCarried = child;
    child->UpdateTransform(true);
    pushFollowers(child);
  }
  gCarried = outer;
}

float Entity::GetWorldScale() const {
  // Up the chain in a loop: a hierarchy may be deeper than the stack.
  float worldScale = scale;
  for (const Entity* e = this; e->parent && e->followParent; e = e->parent)
    worldScale *= e->parent->scale;
  return worldScale;
}

Vector Entity::GetCenter() const { return (worldBox.Min() + worldBox.Max()) * 0.5f; }

Quaternion Entity::GetWorldRotation() const {
  return Quaternion::FromMatrix(worldMatrix.GetRotationPart());
}

float Entity::GetOrientation() const {
  const Vector forward = rotation.Rotate(Vector(0, 0, 1));
  return std::atan2(forward.x, forward.z);
}

// --- Object stream form ------------------------------------------------------

bool Entity::Load(GFile* file) {
  if (!file) return false;
  const String oldName = name;
  if (!Object::Load(file)) {
    name = oldName;
    return false;
  }
  uint32_t newFlags;
  BoundingBox box;
  Matrix matrix;
  if (!ReadBytes(file, &newFlags, 4) || !ReadBytes(file, &box, sizeof(box)) ||
      !ReadBytes(file, &matrix, sizeof(matrix))) {
    name = oldName;
    return false;
  }
  flags = newFlags;
  worldBox = box;
  worldMatrix = matrix;
  return true;
}

bool Entity::Save(GFile* file) {
  if (!file || !Object::Save(file)) return false;
  const uint32_t savedFlags = flags;
  const BoundingBox& box = worldBox;
  return WriteBytes(file, &savedFlags, 4) && WriteBytes(file, &box, sizeof(box)) &&
         WriteBytes(file, &worldMatrix, sizeof(worldMatrix));
}

// --- Light slots -------------------------------------------------------------

bool Entity::InsertLight(Light* light, float intensity) {
  if (!(intensity > 0.0f)) return false;
  for (int slot = 0; slot < MaxLights; ++slot) {
    if (!(lightIntensity[slot] < intensity)) continue;
    // Each slot from here on takes the light before it; the fourth's
    // drops out. (Carried by swaps: as a loop of copies the compiler calls
    // memmove twice for these few bytes.)
    for (int later = slot; later < MaxLights; ++later) {
      std::swap(lights[later], light);
      std::swap(lightIntensity[later], intensity);
    }
    if (lightCount < MaxLights) ++lightCount;
    return true;
  }
  return false;
}

void Entity::ClearLights() {
  lightCount = 0;
  for (int slot = 0; slot < MaxLights; ++slot) {
    lights[slot] = nullptr;
    lightIntensity[slot] = -1.0f;
  }
}

// --- Ambient colour ------------------------------------------------------------

void Entity::SetEnvironmentAmbient(bool own, uint8_t red, uint8_t green, uint8_t blue) {
  ownAmbient = own;
  ambientColour[0] = float(red) / 255.0f;
  ambientColour[1] = float(green) / 255.0f;
  ambientColour[2] = float(blue) / 255.0f;
}

// --- Zone links --------------------------------------------------------------

// The entity after a moved link points back at the link's new place.
void Entity::RelinkZoneLinksFrom(int first) {
  int rank = 0;
  for (uint64_t used = zoneMask; used; used &= used - 1, ++rank) {
    if (rank < first) continue;
    EntityZoneLink& link = zoneLinks[rank];
    if (link.next) {
      const int index = __builtin_ctzll(used);
      link.next->zoneLinks[link.next->ZoneLinkRank(index)].prevLink = &link.next;
    }
  }
}

bool Entity::LinkIntoZone(int index, Zone* zone, Entity** head) {
  if (index < 0 || index >= MaxZoneLinks || !zone || !head) return false;
  const uint64_t bit = uint64_t(1) << index;
  if (zoneMask & bit) return false;
  const int count = __builtin_popcountll(zoneMask);
  if (count == zoneLinkCapacity) {
    const int capacity = std::min(zoneLinkCapacity * 2, int(MaxZoneLinks));
    auto* grown = new EntityZoneLink[capacity];
    std::copy(zoneLinks, zoneLinks + count, grown);
    if (zoneLinks != inlineZoneLinks) delete[] zoneLinks;
    zoneLinks = grown;
    zoneLinkCapacity = capacity;
    RelinkZoneLinksFrom(0);
  }
  const int rank = ZoneLinkRank(index);
  std::copy_backward(zoneLinks + rank, zoneLinks + count, zoneLinks + count + 1);
  EntityZoneLink& link = zoneLinks[rank];
  link.zone = zone;
  link.next = *head;
  link.prevLink = head;
  zoneMask |= bit;
  RelinkZoneLinksFrom(rank);
  *head = this;
  return true;
}

void Entity::UnlinkFromZone(int index) {
  if (index < 0 || index >= MaxZoneLinks) return;
  const uint64_t bit = uint64_t(1) << index;
  if (!(zoneMask & bit)) return;
  const int rank = ZoneLinkRank(index);
  const int count = __builtin_popcountll(zoneMask);
  const EntityZoneLink link = zoneLinks[rank];
  *link.prevLink = link.next;
  if (link.next) link.next->zoneLinks[link.next->ZoneLinkRank(index)].prevLink = link.prevLink;
  std::copy(zoneLinks + rank + 1, zoneLinks + count, zoneLinks + rank);
  zoneLinks[count - 1] = EntityZoneLink();
  zoneMask &= ~bit;
  RelinkZoneLinksFrom(rank);
}

void Entity::UnlinkFromAllZones() {
  int rank = 0;
  for (uint64_t used = zoneMask; used; used &= used - 1, ++rank) {
    EntityZoneLink& link = zoneLinks[rank];
    *link.prevLink = link.next;
    if (link.next) {
      const int index = __builtin_ctzll(used);
      link.next->zoneLinks[link.next->ZoneLinkRank(index)].prevLink = link.prevLink;
    }
    link = EntityZoneLink();
  }
  zoneMask = 0;
}

Zone* Entity::ZoneAt(int index) const {
  if (index < 0 || index >= MaxZoneLinks || !(zoneMask & (uint64_t(1) << index))) return nullptr;
  return zoneLinks[ZoneLinkRank(index)].zone;
}

Entity* Entity::NextInZone(int index) const {
  if (index < 0 || index >= MaxZoneLinks || !(zoneMask & (uint64_t(1) << index))) return nullptr;
  return zoneLinks[ZoneLinkRank(index)].next;
}

// --- Physics object ----------------------------------------------------------

void Entity::CreatePhysicsObject(uint32_t physicsKind, float size, int option, bool flag) {
  if (!Engine() || !EnginePhysics()) return;
  RemovePhysicsObject();
  physicsObject = GetWorldPhysicsLink().CreateObject(world ? world : registry, *this, physicsKind,
                                                     size, option, flag);
}

void Entity::RemovePhysicsObject() {
  PhysicsObject* body = physicsObject;
  physicsObject = nullptr;
  if (body) GetWorldPhysicsLink().DestroyObject(body);
}

void Entity::SetPhysicsObject(PhysicsObject* body) {
  if (body == physicsObject) return;
  RemovePhysicsObject();
  physicsObject = body;
}

bool Entity::SeesPoint(const Vector& point) {
  if (!physicsObject || !Engine() || !Engine()->Game()) return false;
  return GetWorldPhysicsLink().SeesPoint(world ? world : registry, *this, point);
}

bool Entity::SeesEntity(Entity& other) {
  if (!physicsObject || !other.physicsObject || !Engine() || !Engine()->Game()) return false;
  return GetWorldPhysicsLink().SeesEntity(world ? world : registry, *this, other);
}

// --- Synchronisation ---------------------------------------------------------

void Entity::SetSynchroState(uint8_t state, uint8_t, uint16_t, uint8_t) {
  if (state == syncState) return;
  NetworkDevice2* device = NetworkDevice();
  if (!device) {
    syncState = state;
    return;
  }
  if (!device->IsServer()) return;
  device->SetSynchroState(this, state);
  syncState = state;
}

void Entity::SetSynchroString(const char* text) {
  char* copy = CopyText(text);
  delete[] syncString;
  syncString = copy;
}
