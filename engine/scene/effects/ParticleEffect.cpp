/*
 * Carries a set of particle emitters through the world as one entity: places them, ticks them,
 * draws them and stores them in saves and demos. AddEmitter fills the slots, and SetupEmitters
 * derives each emitter's place, rotation and scale from the effect's, so it has to run after any
 * of these change. Tick follows the parent or physics body, then advances the emitters and
 * rebuilds the world box. Draw renews the countdown that lets Tick go on working for an effect
 * nobody sees. Records are read completely into a RecordTail before ApplyTail makes emitters from
 * them.
 */
#include "scene/effects/ParticleEffect.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/math/Degrees.h"
#include "core/math/Finite.h"
#include "core/math/WorldLimits.h"
#include "render/camera/Camera.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/Material.h"
#include "render/materials/MaterialSystem.h"
#include "render/particles/ParticleSystem.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/ScriptEntities.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Start of the visibleTime countdown after a Restart, in the unit of Tick's dt, so a new effect
// runs before it is first drawn.
constexpr float kVisibleAfterCreation = 5.0f;
// The countdown after each draw; it has to outlast the gap between two frames.
constexpr float kVisibleAfterDrawn = 2.0f;
// The effect's alpha test: pixels above this alpha are drawn.
constexpr uint8_t kAlphaReference = 4;
constexpr int kFirstHardwareWithWarp = 5;

}  // namespace

Entity* MakeParticleEffect(World&, EntityCreateArgs& args) {
  auto* effect = new ParticleEffect;
  effect->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return effect;
}

namespace {

// The PARTICLE library finds effects by id in the scripts' world.
class WorldEffects final : public ParticleEffectLink {
 public:
  // The id comes from a script, so its range is checked before the lookup.
  ParticleEffectControl* FindEffect(int id) override {
    World* world = EngineWorld();
    Entity* entity = world && World::IsValidId(id) ? world->GetEntityByIndex(id) : nullptr;
    return entity ? entity->AsParticleFx() : nullptr;
  }
};

// Writes fields in order; after the first failed write nothing more.
class Writer {
 public:
  explicit Writer(GFile* target) : file(target) {}
  template <class T>
  void Put(const T& value) {
    if (ok) ok = file->Write(&value, int(sizeof(T))) == int(sizeof(T));
  }
  void Put(const Vector& v) {
    Put(v.x);
    Put(v.y);
    Put(v.z);
  }
  // x, y, z, then w.
  void Put(const Quaternion& q) {
    Put(q.x);
    Put(q.y);
    Put(q.z);
    Put(q.w);
  }
  void Text(const String& text) {
    if (ok) ok = SaveString(*file, text);
  }
  // Stays false once a write has failed, so a caller can put a whole record and test it once at
  // the end.
  bool ok = true;

 private:
  GFile* file;
};

// All the numbers are read before they are tested; one that is not finite refuses the record.
bool Read(BoundedReader& in, Vector& v) {
  return in.Float(v.x) && in.Float(v.y) && in.Float(v.z) &&
         ((FiniteOrNoted(v.x) && FiniteOrNoted(v.y) && FiniteOrNoted(v.z)) || in.Fail());
}
bool Read(BoundedReader& in, Quaternion& q) {
  return in.Float(q.x) && in.Float(q.y) && in.Float(q.z) && in.Float(q.w) &&
         ((FiniteOrNoted(q.x) && FiniteOrNoted(q.y) && FiniteOrNoted(q.z) && FiniteOrNoted(q.w)) ||
          in.Fail());
}
// Read as a byte and compared, because a bool must not hold anything but 0 or 1: a stored 7
// becomes true.
bool Read(BoundedReader& in, bool& b) {
  uint8_t byte = 0;
  if (!in.Bytes(&byte, 1)) return false;
  b = byte != 0;
  return true;
}

}  // namespace

// Null without a graphics device; ApplyTail then skips every emitter but still takes the other
// values.
ParticleSystem* EffectParticleSystem() {
  GraphicsDevice* graphics = GetRenderScriptLink()->GetGraphicsDevice();
  return graphics ? &graphics->particles : nullptr;
}

// --- Records ---------------------------------------------------------------------------

struct ParticleEffect::RecordEmitter {
  String name;
  Quaternion rotation;
  Vector position, previousPosition;
  // One byte each in the record; ApplyTail turns them back into flag bits and the immortal number.
  bool activeBit = false, spareBit = false, evolveBit = false, immortalValue = false,
       dyingBit = false;
  Vector offset, angles;
  float scale = 1.0f;
};

// The effect's own part of a record, held apart until all of it has been read. It has room for the
// full number of emitters, and its readers allocate it on the heap instead of the stack.
struct ParticleEffect::RecordTail {
  Vector parentOffset;
  bool useParentRotation = false;
  Quaternion offsetRotation;
  Vector cameraPull;
  bool active = true, immortal = false, fixedTransform = false;
  int32_t count = 0;
  RecordEmitter emitters[kEmitterLimit];
};

// The fields carry no tags, so their order and widths must match ReadTail exactly. Saved records
// include fixedTransform and demo records do not; writer and reader have to pass the same flag.
bool ParticleEffect::WriteTail(GFile* file, bool withFixedTransform) {
  Writer out(file);
  out.Put(parentOffset);
  out.Put(uint8_t(useParentRotation));
  out.Put(offsetRotation);
  out.Put(cameraPull);
  out.Put(uint8_t(active));
  out.Put(uint8_t(immortal));
  if (withFixedTransform) out.Put(uint8_t(fixedTransform));
  out.Put(emitterCount);
  for (int i = 0; i < emitterCount; ++i) {
    const EmitterDef& def = emitterDefs[i];
    const ParticleEmitter& e = *def.emitter;
    // ApplyTail hands this name to CreateEmitter, so an emitter that has a master is stored under
    // the master's name.
    out.Text(e.master ? e.master->name : e.name);
    out.Put(e.rotation);
    out.Put(e.position);
    out.Put(e.previousPosition);
    const uint8_t bits[5] = {uint8_t((e.flags & kEmitterActive) != 0),
                             uint8_t((e.flags & kEmitterSpare) != 0),
                             uint8_t((e.flags & kEmitterEvolve) != 0), uint8_t(e.immortal != 0),
                             uint8_t((e.flags & kEmitterDying) != 0)};
    for (const uint8_t bit : bits) out.Put(bit);
    out.Put(def.offset);
    out.Put(def.angles);
    out.Put(def.scale);
  }
  return out.ok;
}

// Writes only to out, so a refused record leaves the effect as it was.
bool ParticleEffect::ReadTail(GFile* file, bool withFixedTransform, RecordTail& out) {
  BoundedReader in(*file);
  if (!Read(in, out.parentOffset) || !Read(in, out.useParentRotation) ||
      !Read(in, out.offsetRotation) || !Read(in, out.cameraPull) || !Read(in, out.active) ||
      !Read(in, out.immortal) || (withFixedTransform && !Read(in, out.fixedTransform)) ||
      !in.Int32(out.count))
    return false;
  // An effect holds at most 15 emitters: a larger count is a damaged record.
  if (out.count < 0 || out.count > kEmitterLimit) return false;
  for (int i = 0; i < out.count; ++i) {
    RecordEmitter& e = out.emitters[i];
    int32_t length = 0;
    char name[kMaxEmitterName];
    if (!in.Int32(length)) return false;
    // The length counts the closing zero: "abc" is stored as 4 and an empty name as 1. Testing it
    // before the bytes are read keeps them inside the name buffer.
    if (length < 1 || length > kMaxEmitterName) {
      NoteRefusal("emitter %d's name of %d bytes (at most %d with its zero)", i, int(length),
                  kMaxEmitterName);
      return false;
    }
    // The assignment below reads up to a zero byte, so the last byte must be one.
    if (!in.Bytes(name, length) || name[length - 1] != '\0') return false;
    e.name = name;
    if (!Read(in, e.rotation) || !Read(in, e.position) || !Read(in, e.previousPosition) ||
        !Read(in, e.activeBit) || !Read(in, e.spareBit) || !Read(in, e.evolveBit) ||
        !Read(in, e.immortalValue) || !Read(in, e.dyingBit) || !Read(in, e.offset) ||
        !Read(in, e.angles) || !in.Float(e.scale) || !FiniteOrNoted(e.scale))
      return false;
  }
  return in.Ok();
}

// Expects a tail that ReadTail accepted: the count is used here without another check.
void ParticleEffect::ApplyTail(const RecordTail& tail, bool withFixedTransform) {
  parentOffset = tail.parentOffset;
  useParentRotation = tail.useParentRotation;
  offsetRotation = tail.offsetRotation;
  cameraPull = tail.cameraPull;
  active = tail.active;
  immortal = tail.immortal;
  if (withFixedTransform) fixedTransform = tail.fixedTransform;
  ParticleSystem* system = EffectParticleSystem();
  for (int i = 0; i < tail.count; ++i) {
    const RecordEmitter& e = tail.emitters[i];
    // An emitter that cannot be made, or finds no room, is skipped whole.
    ParticleEmitter* emitter = system ? system->CreateEmitter(e.name.AsChar(), false) : nullptr;
    if (!emitter) continue;
    // The slot can differ from i: when the record's first emitter cannot be made, its second one
    // takes the first free slot.
    const int slot = AddEmitter(emitter);
    if (slot < 0) {
      Release(emitter);
      continue;
    }
    emitter->rotation = e.rotation;
    emitter->position = e.position;
    emitter->previousPosition = e.previousPosition;
    const auto set = [emitter](uint32_t bit, bool on) {
      emitter->flags = on ? emitter->flags | bit : emitter->flags & ~bit;
    };
    set(kEmitterActive, e.activeBit);
    set(kEmitterSpare, e.spareBit);
    set(kEmitterEvolve, e.evolveBit);
    emitter->immortal = e.immortalValue ? 1 : 0;
    set(kEmitterDying, e.dyingBit);
    emitterDefs[slot].offset = e.offset;
    emitterDefs[slot].angles = e.angles;
    // Replaces the scale AddEmitter gave the slot, which was the effect's own.
    emitterDefs[slot].scale = e.scale;
  }
  SetupEmitters(false);
}

// Order of the record: the head with its tag, the flags, position and rotation, then the tail.
// ReadSavedRecord reads them back in the same order.
bool ParticleEffect::SaveEntity(GFile* file) {
  if (!WriteEntityRecordHead(file, *this, scale, 0, kRecordTag)) return false;
  Writer out(file);
  out.Put(flags);
  out.Put(position);
  out.Put(rotation);
  return out.ok && WriteTail(file, true);
}

// Reads and tests the whole record before anything is applied, so a short or damaged one changes
// nothing. The check pass stops there and reports only whether the record could be taken; the
// other pass goes on to apply it.
bool ParticleEffect::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  uint16_t tag = 0;
  EntityRecord base;
  if (file->Read(&tag, 2) != 2 || tag != kRecordTag || !ReadEntityRecord(file, base)) return false;
  BoundedReader in(*file);
  uint32_t newFlags = 0;
  Vector newPosition;
  Quaternion newRotation;
  if (!in.UInt32(newFlags) || !Read(in, newPosition) || !Read(in, newRotation)) return false;
  auto tail = std::make_unique<RecordTail>();
  if (!ReadTail(file, true, *tail)) return false;
  if (pass == RecordPass::kCheck) return CanTakeEntityRecord(base);
  if (!ApplyEntityRecord(base)) return false;
  // Set before ApplyTail, which places the emitters from the effect's position and rotation.
  flags = newFlags;
  position = newPosition;
  rotation = newRotation;
  ApplyTail(*tail, true);
  UpdateTransform(true);
  return true;
}

bool ParticleEffect::DemoWriteFull(GFile* file) {
  return file && Entity::DemoWriteFull(file) && WriteTail(file, false);
}

bool ParticleEffect::DemoReadFull(GFile* file) {
  if (!file || !Entity::DemoReadFull(file)) return false;
  auto tail = std::make_unique<RecordTail>();
  if (!ReadTail(file, false, *tail)) return false;
  ApplyTail(*tail, false);
  return true;
}

// --- Emitters --------------------------------------------------------------------------

void ParticleEffect::EmitterDef::SetupTransform() {
  // The angles are kept in degrees: 90 becomes about 1.5708 radians.
  const Matrix turn = EulerToMatrix(angles.x * kRadiansPerDegree, angles.y * kRadiansPerDegree,
                                    angles.z * kRadiansPerDegree);
  const Quaternion q = Quaternion::FromMatrix(turn);
  // AddEmitter makes the effect the owner and Release clears it, so the cast is to the type that
  // was stored.
  auto* effect = static_cast<ParticleEffect*>(emitter->owner);
  if (effect) {
    emitter->rotation = effect->rotation * q;
    // With fixedTransform the emitter stays at its bare offset and Tick moves the box by the
    // effect's position instead. Otherwise an effect at (10, 0, 0) with scale 2 and an offset of
    // (1, 0, 0) puts the emitter at (12, 0, 0).
    emitter->position =
        effect->fixedTransform ? offset : effect->position + offset * effect->scale;
  } else {
    emitter->rotation = q;
    emitter->position = offset;
  }
  transform = render_detail::kIdentity;
  emitter->SetScale(effect ? scale * effect->scale : scale);
}

ParticleEffect::ParticleEffect() : Entity(kEntityParticleFx) {
  gunPass = kTranslucentCategory;
  // No joint: FollowParent then uses the parent's world matrix.
  parentJoint = -1;
  worldMatrix = render_detail::kIdentity;
}

ParticleEffect::~ParticleEffect() {
  Restart();
  for (int i = 0; i < emitterCount; ++i) Release(emitterDefs[i].emitter);
  emitterCount = 0;
}

// Lets go of an emitter without deleting it. Clearing the owner matters in the destructor, since
// the emitter would otherwise point at an effect that is gone.
void ParticleEffect::Release(ParticleEmitter* emitter) {
  if (!emitter) return;
  emitter->flags &= ~kEmitterActive;
  emitter->owner = nullptr;
}

// Gives the slot, or -1 for a null emitter or a full effect. On -1 the emitter has not been
// touched and is still the caller's to release.
int ParticleEffect::AddEmitter(ParticleEmitter* emitter) {
  if (!emitter || emitterCount >= kEmitterLimit) return -1;
  const int slot = emitterCount++;
  EmitterDef& def = emitterDefs[slot];
  def = EmitterDef();
  def.emitter = emitter;
  def.scale = scale;
  emitter->owner = this;
  if (emitter->material && (emitter->material->flags & kMaterialWarp)) {
    aux1 = 1;
    gunPass = kWarpCategory;
    GraphicsDevice* graphics = GetRenderScriptLink()->GetGraphicsDevice();
    // A warp effect on a device of a lower hardware class is kept, but its drawing is switched
    // off.
    if (graphics && graphics->device && graphics->device->hwClass < kFirstHardwareWithWarp)
      EnableDraw(false);
  }
  // The emitter's kill distance (kept squared) limits how far the effect
  // is drawn from.
  if (emitter->killDistanceSquared > 0) drawDistance = emitter->killDistanceSquared;
  return slot;
}

// Closes the gap so that the used slots stay 0 to emitterCount - 1. Removing slot 1 of 4 moves
// slots 2 and 3 down to 1 and 2, so slot numbers held elsewhere have to be looked up again.
void ParticleEffect::RemoveEmitter(int slot) {
  if (slot < 0 || slot >= emitterCount) return;
  Release(emitterDefs[slot].emitter);
  for (int i = slot; i + 1 < emitterCount; ++i) emitterDefs[i] = emitterDefs[i + 1];
  // Empties the freed last entry, which still holds a copy of the emitter pointer.
  emitterDefs[--emitterCount] = EmitterDef();
}

ParticleEmitter* ParticleEffect::Emitter(int slot) {
  return slot >= 0 && slot < emitterCount ? emitterDefs[slot].emitter : nullptr;
}

// An effect without emitters counts as active, so Tick does not delete it before its first emitter
// is added.
int ParticleEffect::IsActive() const {
  if (emitterCount == 0) return 1;
  for (int i = 0; i < emitterCount; ++i)
    if (emitterDefs[i].emitter->IsActive()) return 1;
  return 0;
}

// Clears only the effect's own flag; IsActive still asks the emitters, and Tick deletes the effect
// once none of them is active.
void ParticleEffect::Deactivate(int now) {
  for (int i = 0; i < emitterCount; ++i) emitterDefs[i].emitter->Deactivate(now);
  active = false;
}

// Keeps each emitter's old place as its previous position, then computes the new one. With reseed,
// or when the old place was exactly the origin, both become the new place: an emitter first placed
// at (100, 0, 0) gets no step of 100 from the origin.
void ParticleEffect::SetupEmitters(bool reseed) {
  for (int i = 0; i < emitterCount; ++i) {
    ParticleEmitter& e = *emitterDefs[i].emitter;
    e.previousPosition = e.position;
    emitterDefs[i].SetupTransform();
    if (reseed || (e.previousPosition.x == 0 && e.previousPosition.y == 0 &&
                   e.previousPosition.z == 0))
      e.previousPosition = e.position;
  }
}

// What the record holds is kept finite and within the world's ranges
// (core/math/WorldLimits.h): an emitter's place is the effect's plus its
// offset times the scales, and the record's reader refuses numbers that
// are not finite.
void ParticleEffect::SetupEmitter(int slot, float newScale, const Vector& offset,
                                  const Vector& angles) {
  Vector place;
  // Everything is tested before the slot changes, so a refused call leaves it whole.
  if (slot < 0 || slot >= emitterCount || !std::isfinite(newScale) || !Finite(angles) ||
      !HoldPlace(offset, place))
    return;
  EmitterDef& def = emitterDefs[slot];
  // A scale out of range is clamped, with either sign allowed. NaN had to be refused above,
  // because a clamp lets it through.
  def.scale = std::clamp(newScale, -kEntityScaleMax, kEntityScaleMax);
  def.offset = place;
  def.angles = angles;
  def.SetupTransform();
}

void ParticleEffect::DetachFromParent() {
  if (Entity* parentEntity = GetParent()) parentEntity->UnregisterChild(this);
}

// Only a model parent is asked for joints; -1 is also what FollowParent takes as no joint.
int ParticleEffect::ParentJointIndex(const char* jointName) {
  Entity* parentEntity = GetParent();
  return parentEntity && parentEntity->kind == kEntityModel
             ? parentEntity->GetJointIndex(jointName)
             : -1;
}

void ParticleEffect::SetParentOffset(const Vector& offset, int joint, const Vector& pull) {
  Vector heldOffset, heldPull;
  if (!HoldPlace(offset, heldOffset) || !HoldPlace(pull, heldPull)) return;
  parentOffset = heldOffset;
  cameraPull = heldPull;
  // The joint is stored in a signed byte, whose largest value is 127. A joint out of range, or a
  // parent that is no model, leaves the old joint while the offset and pull are still taken.
  if (GetParent() && GetParent()->kind == kEntityModel && joint >= -1 && joint <= 127)
    parentJoint = int8_t(joint);
}

// Also switches on useParentRotation, without which FollowParent would not use offsetRotation.
void ParticleEffect::SetOwnRotation(const Quaternion& newRotation) {
  if (!Finite(newRotation)) return;
  useParentRotation = true;
  offsetRotation = newRotation;
}

void ParticleEffect::Restart() {
  SetupEmitters(false);
  for (int i = 0; i < emitterCount; ++i) emitterDefs[i].emitter->Restart();
  active = true;
  // Leaves a cube from -1 to 1 on each axis, so the effect has an extent until Tick resets the
  // box.
  localBox.Reset();
  localBox.AddPoint(Vector(1, 1, 1));
  localBox.AddPoint(Vector(-1, -1, -1));
  visibleTime = kVisibleAfterCreation;
}

// A lone immortal emitter is left running; in every other case all the emitters are deactivated.
bool ParticleEffect::OnUnregister() {
  if (emitterCount == 1 && emitterDefs[0].emitter->immortal != 0) return true;
  Deactivate(0);
  return false;
}

// The draw category follows the emitter updated last, whatever material the others have.
void ParticleEffect::OnEmitterUpdated(ParticleEmitter&, bool warpMaterial) {
  aux1 = warpMaterial ? 1 : 0;
  gunPass = warpMaterial ? kWarpCategory : kTranslucentCategory;
  SetupEmitters(false);
}

// The entity's setter comes first, here and in the two setters below, because the emitters are
// placed from the values it leaves.
void ParticleEffect::SetPosition(const Vector& newPosition) {
  Entity::SetPosition(newPosition);
  SetupEmitters(false);
}

void ParticleEffect::SetRotation(const Quaternion& newRotation) {
  Entity::SetRotation(newRotation);
  SetupEmitters(false);
}

void ParticleEffect::SetScale(float newScale) {
  Entity::SetScale(newScale);
  SetupEmitters(false);
}

bool ParticleEffect::DemoReadEntity(GFile* file) {
  const float before = scale;
  if (!Entity::DemoReadEntity(file)) return false;
  // A changed scale went through SetScale, which set the emitters up.
  if (scale == before) SetupEmitters(false);
  return true;
}

void ParticleEffect::RenderInitialize(RenderDevice*, MaterialSystem* materials, const char*) {
  if (!materials) return;
  for (int i = 0; i < emitterCount; ++i) {
    ParticleEmitter& e = *emitterDefs[i].emitter;
    e.texture = materials->CreateTexture((String("Particles/") + e.textureName).AsChar(), 0, 0);
  }
}

// --- Tick ------------------------------------------------------------------------------

void ParticleEffect::FollowParent() {
  // Needs a parent; Tick tests for one before the call.
  Entity& parentEntity = *GetParent();
  Matrix joint;
  Vector place;
  // Remains the effect's own rotation when no joint is used and useParentRotation is off.
  Quaternion turn = rotation;
  if (parentJoint >= 0 && parentEntity.GetJointWorldMatrix(parentJoint, joint)) {
    place = joint.TransformCoord(parentOffset);
    turn = useParentRotation ? offsetRotation * Quaternion::FromMatrix(joint.GetRotationPart())
                             : parentEntity.rotation;
  } else {
    const Matrix& m = parentEntity.worldMatrix;
    if (useParentRotation) turn = offsetRotation * Quaternion::FromMatrix(m.GetRotationPart());
    // Row 3 is the parent's place and the offset is turned with the parent: an unturned parent at
    // (10, 0, 0) and an offset of (0, 2, 0) give (10, 2, 0).
    place = m.GetRow(3) + m.GetRotationPart().TransformCoord(parentOffset);
  }
  if (cameraPull.x != 0 || cameraPull.y != 0 || cameraPull.z != 0) {
    if (const Camera* camera = GetRenderScriptLink()->GetActiveCamera()) {
      // Points from the camera to the effect, so subtracting it draws the effect nearer. With the
      // camera at the origin, a place of (0, 0, 10) and a pull of (1, 1, 1), the result is (0, 0,
      // 9).
      Vector d = place - camera->GetPosition();
      d.Normalize();
      place.x -= d.x * cameraPull.x;
      place.y -= d.y * cameraPull.y;
      place.z -= d.z * cameraPull.z;
    }
  }
  // A parent whose matrix gives no finite place (a joint posed nowhere)
  // leaves the effect where it was, as the entity's setters would.
  if (!Finite(turn) || !HoldPlace(place, place)) return;
  position = place;
  rotation = turn;
}

// A hidden effect stands still, its countdown included. Otherwise the order matters: the effect is
// moved first, then the emitters are placed from it, then they tick, and the box is built from the
// bounds they end with.
void ParticleEffect::Tick(float dt) {
  if (flags & kEntityHidden) return;
  World* home = GetWorld();
  if (visibleTime > 0) {
    visibleTime -= dt;
  } else if (!GetParent() || !followParent) {
    // Stays true only if every emitter has the evolve flag, or there are none. An effect with any
    // other emitter goes on ticking unseen, so that it can run out and reach the deletion below.
    bool endless = true;
    for (int i = 0; i < emitterCount && endless; ++i)
      endless = (emitterDefs[i].emitter->flags & kEmitterEvolve) != 0;
    if (endless) {
      // Unseen and endless: keep the box of what is there, tick nothing.
      worldBox.Reset();
      for (int i = 0; i < emitterCount; ++i) {
        const ParticleEmitter& e = *emitterDefs[i].emitter;
        if (!e.IsActive()) continue;
        worldBox.AddPoint(e.bounds.min);
        worldBox.AddPoint(e.bounds.max);
      }
      // The bounds of a fixedTransform effect lie around its own origin; adding its position
      // brings them into the world.
      if (fixedTransform) worldBox = worldBox.Transform(Matrix().Translation(position));
      return;
    }
  }
  if (!IsActive()) {
    // An immortal effect stays in its world and does nothing until one of its emitters is active
    // again.
    if (home && !immortal) home->DeleteEntityDelayed(this);
    return;
  }
  const Vector old = position;
  if (GetParent() && followParent) FollowParent();
  // Comes after the parent, so a physics body has the last word on the position.
  if (PhysicsObject* body = GetPhysicsObject()) {
    Vector place;
    if (HoldPlace(GetWorldPhysicsLink().ObjectPosition(body), place)) position = place;
  }
  if (position.x != old.x || position.y != old.y || position.z != old.z) {
    // The reseed request is used up by one move: the emitters start at the new place that time,
    // and later moves record a real step.
    SetupEmitters(reseedOnMove);
    reseedOnMove = false;
    UpdateTransform(false);
  }
  localBox.Reset();
  worldBox.Reset();
  for (int i = 0; i < emitterCount; ++i) {
    ParticleEmitter& e = *emitterDefs[i].emitter;
    if (!e.IsActive()) continue;
    e.Tick(dt);
    // An emitter without live particles must not widen the box.
    if (e.liveCount > 0) {
      worldBox.AddPoint(e.bounds.min);
      worldBox.AddPoint(e.bounds.max);
    }
  }
  if (fixedTransform) worldBox = worldBox.Transform(Matrix().Translation(position));
  // Last, when the position and the world box are those of this tick.
  if (home) home->UpdateEntity(this);
}

// --- Drawing ---------------------------------------------------------------------------

RenderStateBlock ParticleEffect::States(int drawFlags) {
  RenderStateBlock states;
  // Alpha is written only in the demon pass.
  states.testFlags = uint8_t((kStateDepthTest | kStateColorWrite | kStateAlphaTest) |
                             ((uint32_t(drawFlags) & kDrawDemon) ? kStateAlphaWrite : 0));
  states.alphaFunc = kCompareGreater;
  states.alphaRef = kAlphaReference;
  states.cull = kCullNone;
  return states;
}

void ParticleEffect::Draw(RenderDevice*, int drawFlags) {
  const uint32_t bits = uint32_t(drawFlags);
  // Draws in the second pass only, and a demonic effect only in the demon pass, any other only
  // outside it.
  if (!(bits & kDrawSecondPass) || ((bits & kDrawDemon) != 0) != demonic) return;
  // Set before the tests below, so Tick keeps working for an effect that was asked to draw even if
  // nothing comes of it.
  visibleTime = kVisibleAfterDrawn;
  if (!IsActive()) return;
  RenderScriptLink& link = *GetRenderScriptLink();
  GraphicsDevice* graphics = link.GetGraphicsDevice();
  if (!graphics) return;
  // An effect that is in no world takes fog and bloom from the registry's.
  World* home = GetWorld() ? GetWorld() : GetRegistry();
  ParticleFrame frame;
  frame.camera = link.GetActiveCamera();
  if (const Viewport* viewport = link.GetActiveViewport())
    frame.viewProjection = viewport->worldToScreen;
  if (home) {
    frame.fog = home->fog;
    // A parameter of 0.5 gives a colour scale of 127.5; without bloom the frame keeps its default
    // scale.
    if (graphics->bloom && home->bloomParams[1] > 0)
      frame.colourScale = home->bloomParams[3] * 255.0f;
  }
  // Paired with ResetState below, which is given the same fog.
  graphics->particles.SetState(frame.fog);
  DrawParticleSlots(graphics->particles, *this, frame, States(drawFlags));
  graphics->particles.ResetState(frame.fog);
}

// One shared object without state of its own: it asks for the scripts' world on each lookup, so it
// stays valid when that world changes.
ParticleEffectLink* WorldParticleEffects() {
  static WorldEffects effects;
  return &effects;
}
