/*
 * Works out how strongly a light reaches an entity or a box, and saves and loads lights.
 * UpdateTransform derives the local box, the spot projector and worldPosition that the queries
 * read, so a changed direction or cone shows in them only after it has run. Both record readers
 * fill a LightBlock, apply it and end in FinishLoad, which settles the dynamic slot and derives
 * the rest. The World methods at the end keep the slots of dynamic lights and gather the lights
 * that reach an entity.
 */
#include "world/lighting/Light.h"

#include <cmath>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/registry/RenderScriptLink.h"

// The world makes lights only while a graphics device exists: nothing
// else would light anything with them.
Entity* MakeLight(World&, EntityCreateArgs& args) {
  if (!Engine() || !EngineGraphics()) {
    args.missingDevice = true;
    return nullptr;
  }
  auto* light = new Light;
  light->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
  return light;
}

namespace {

// 1/255, so a colour byte of 255 becomes 1 and 128 about 0.502.
constexpr float kByteToUnit = 0.003921569f;

MaterialSystem* LightMaterials() { return GetRenderScriptLink()->GetMaterialSystem(); }

BoundingBox Cube(float half) {
  return BoundingBox(Vector(-half, -half, -half), Vector(half, half, half));
}

// The point where three planes (n . p = d) meet; false when their normals
// are (nearly) dependent.
bool Meet(const Plane& a, const Plane& b, const Plane& c, Vector& out) {
  // Cramer's rule with cross products; det is the volume the three normals span. For the planes x
  // = 2, y = 3 and z = 4 it is 1 and the point comes out as (2, 3, 4).
  const Vector bc = b.normal.Cross(c.normal);
  const float det = a.normal.Dot(bc);
  if (std::fabs(det) < 1e-7f) return false;
  out = (bc * a.d + c.normal.Cross(a.normal) * b.d + a.normal.Cross(b.normal) * c.d) / det;
  return true;
}

// A short write counts as failure, which ends the && chains of the callers.
bool PutBytes(GFile* file, const void* data, int n) { return file->Write(data, n) == n; }

// Takes the size from the type, so an array such as float[3] is read whole, 12 bytes at once.
template <class T>
bool GetField(GFile* file, T& out) {
  return file->Read(&out, int(sizeof(T))) == int(sizeof(T));
}

}  // namespace

Light::Light() : Entity(kEntityLight) {
  flags |= kEntityHidden;
  gunPass = 4;
  localBox = Cube(radius);
  worldBox = localBox;
  projVolume.count = 6;
  projMatrix.Identity();
}

Light::~Light() {
  // The slot has to go first, or the world's list would keep a pointer to a deleted light.
  if (dynamicWorld) dynamicWorld->RemoveDynamicLight(dynamicIndex, this);
  if (projectorTexture)
    if (MaterialSystem* materials = LightMaterials())
      materials->ReleaseTexture(projectorTexture, false);
}

Light::Light(const Light& other) : Entity(other) {
  CopyLightValues(other);
  // A copy is in nobody's list.
  flags &= ~kDynamic;
  environmentCount = 0;
}

Light& Light::operator=(const Light& other) {
  if (this == &other) return *this;
  // CopyLightValues overwrites the count, which must go on matching the environments that list the
  // target.
  const int32_t held = environmentCount;
  Entity::operator=(other);
  CopyLightValues(other);
  // The registrations stay the target's own.
  flags = dynamicWorld ? flags | kDynamic : flags & ~kDynamic;
  environmentCount = held;
  return *this;
}

// Leaves out dynamicWorld and dynamicIndex, since a slot belongs to one light. It does bring over
// environmentCount, which both callers then put right.
void Light::CopyLightValues(const Light& other) {
  colour = other.colour;
  intensity = other.intensity;
  innerConeCos = other.innerConeCos;
  environmentCount = other.environmentCount;
  importantDynamic = other.importantDynamic;
  worldPosition = other.worldPosition;
  projVolume = other.projVolume;
  projMatrix = other.projMatrix;
  direction = other.direction;
  coneAngleCos = other.coneAngleCos;
  type = other.type;
  radius = other.radius;
  falloff = other.falloff;
  radiusSq = other.radiusSq;
  // Each light holds its own reference to the projected texture.
  SetProjectorTexture(other.projectorName);
}

// --- Set-up ------------------------------------------------------------------------

void Light::SetType(int newType) {
  type = newType;
  flags |= kEntityHidden;
}

// Both values are set before the transform, which builds the box or projector from the radius;
// Intersect compares with the square.
void Light::SetRadius(float newRadius) {
  radius = newRadius;
  radiusSq = newRadius * newRadius;
  UpdateTransform(true);
}

void Light::EnableFakeSpecular(bool on) {
  flags = on ? flags | kFakeSpecular : flags & ~kFakeSpecular;
}

void Light::SetLitParent(bool on) { flags = on ? flags | kLitParent : flags & ~kLitParent; }

void Light::EnableDynamic(bool on) {
  flags = on ? flags | kDynamic : flags & ~kDynamic;
  SyncDynamicSlot();
}

// Does nothing when flag and slot already agree, so repeated calls take no second slot. A flagged
// light without a world stays unlisted until a later call finds one.
void Light::SyncDynamicSlot() {
  if (IsDynamic() && !dynamicWorld) {
    World* owner = GetRegistry() ? GetRegistry() : GetWorld();
    if (!owner) return;
    dynamicWorld = owner;
    dynamicIndex = owner->AddDynamicLight(this);
  } else if (!IsDynamic() && dynamicWorld) {
    dynamicWorld->RemoveDynamicLight(dynamicIndex, this);
    ForgetDynamicSlot();
  }
}

// Clears the light's side only; the entry in the world's list is the caller's to clear.
void Light::ForgetDynamicSlot() {
  dynamicWorld = nullptr;
  dynamicIndex = -1;
}

void Light::SetProjectorTexture(const String& newName) {
  // An unchanged name keeps the texture held, so assigning between lights with the same projector
  // loads nothing.
  if (newName == projectorName) return;
  // The name is kept even when no texture can be made, so a saved record still carries it.
  projectorName = newName;
  MaterialSystem* materials = LightMaterials();
  if (projectorTexture && materials) materials->ReleaseTexture(projectorTexture, false);
  projectorTexture = nullptr;
  if (materials && projectorName.Len() > 0)
    projectorTexture = materials->CreateTexture(projectorName.AsChar(), 0, 0);
}

// The local box has to be ready before the entity's update, and worldPosition is read after it,
// from the translation row of the new world matrix.
void Light::UpdateTransform(bool updateWorld) {
  if (type == kSpot)
    UpdateProj();
  else
    localBox = Cube(radius);
  Entity::UpdateTransform(updateWorld);
  worldPosition = worldMatrix.GetRow(3);
}

// --- Queries -------------------------------------------------------------------------

void Light::GetDirAndAttCol(const Entity* entity, Plane& dir, Plane& col) const {
  if (type < kDirectional || type > kSpot) return;
  const float red = float((colour >> 16) & 0xFF) * kByteToUnit;
  const float green = float((colour >> 8) & 0xFF) * kByteToUnit;
  const float blue = float(colour & 0xFF) * kByteToUnit;
  float strength = intensity;
  if (type == kDirectional) {
    // direction is the way the light shines; the shader wants the way back to the light, hence the
    // sign.
    dir = Plane(-direction, 1.0f);
  } else {
    const Vector toLight = worldMatrix.GetRow(3) - entity->GetCenter();
    const float distance = toLight.Length();
    // An entity centred on the light gets a zero direction instead of a division by zero.
    const float inverse = distance > 0.0f ? 1.0f / distance : 0.0f;
    // With radius 8 and falloff 4, a distance of 6 gives (6 - 8) / (4 - 8) = 0.5.
    float factor = DistanceFactor(distance);
    if (type == kPoint) {
      dir = Plane(toLight * inverse, inverse);
    } else {
      dir = Plane(toLight * inverse, 1.0f);
      // toLight runs from entity to light, so the sign is turned to get the cosine between aim and
      // entity; this takes direction to be of unit length. At distance 0 the entity counts as on
      // the axis, cosine 1.
      factor *= ConeFactor(distance > 0.0f ? -direction.Dot(toLight) * inverse : 1.0f);
    }
    strength = factor * intensity;
  }
  // Colour 0xFF8000 at strength 0.5 gives about (0.5, 0.251, 0) with w 0.5.
  col = Plane(Vector(red, green, blue) * strength, strength);
}

int Light::Intersect(const BoundingBox& box) const {
  // A directional light has no position or reach to test.
  if (type == kDirectional) return 1;
  // The squared distance from the light to the nearest point of the box.
  float distanceSq = 0.0f;
  const float p[3] = {worldPosition.x, worldPosition.y, worldPosition.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int i = 0; i < 3; ++i) {
    // The gap along one axis, 0 when the light is within the box's span: a light at 10 and a box
    // from 2 to 7 give 3, which adds 9.
    const float outside = p[i] < lo[i] ? lo[i] - p[i] : p[i] > hi[i] ? p[i] - hi[i] : 0.0f;
    distanceSq += outside * outside;
  }
  if (distanceSq > radiusSq) return 0;
  if (type != kSpot) return 1;
  // The volume test takes the box as centre and half size. It runs last, for spot lights whose
  // radius reaches the box.
  return projVolume.BoxTest((box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f);
}

void Light::UpdateProj() {
  // The picture's up is the world's up, unless the light shines along it
  // (a lamp aimed straight down): then the up axis and the aim make no
  // plane, and the picture's up is +z.
  Matrix look, lens;
  const float along = direction.Length();
  // True when the aim is within about 2.6 degrees of the y axis (cosine 0.999), and also for a
  // zero direction, as 0 < 0 is false.
  const bool upright = !(std::fabs(direction.y) < 0.999f * along);
  look.LookAt(position, position + direction, upright ? Vector(0, 0, 1) : Vector(0, 1, 0));
  // The clamp keeps a cosine rounded just past 1 or -1 from making acos return NaN.
  const float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, coneAngleCos)));
  lens.SetPerspectiveFov(angle, 1.0f, 1.0f, 0.1f, radius);
  const Matrix view = look * lens;
  projVolume = ConvexVolume::FromClipMatrix(view);

  // The cone's corners: one plane of each opposite pair (left or right,
  // top or bottom, near or far).
  BoundingBox box;
  box.Reset();
  bool any = false;
  // Each bit of corner picks one plane of a pair: corner 5 (binary 101) takes planes 1, 2 and 5.
  for (int corner = 0; corner < 8; ++corner) {
    Vector point;
    if (!Meet(projVolume.planes[corner & 1], projVolume.planes[2 + ((corner >> 1) & 1)],
              projVolume.planes[4 + ((corner >> 2) & 1)], point))
      continue;
    // Taken relative to the position, since localBox is in the light's own space.
    box.AddPoint(point - position);
    any = true;
  }
  // When no three planes meet, the former box stays.
  if (any) localBox = box;

  Matrix scale, shift;
  // Maps clip space from -1..1 to texture space 0..1 with y turned over: x = -1 goes to 0, y = 1
  // goes to 0. Depth is scaled away and replaced by w, so it is 1 after the divide.
  scale.Scaling(Vector(0.5f, -0.5f, 0.0f));
  shift.Translation(Vector(0.5f, 0.5f, 1.0f));
  projMatrix = view * scale * shift;
}

// --- Records ---------------------------------------------------------------------------

bool Light::WriteLightBlock(GFile* file) const {
  // The order is part of the format: ApplyLightBlock takes these four back by index. The fixed
  // part is 40 bytes, then comes the name.
  const float values[4] = {coneAngleCos, innerConeCos, radius, falloff};
  return PutBytes(file, &type, 4) && PutBytes(file, &colour, 4) && PutBytes(file, &intensity, 4) &&
         PutBytes(file, &direction, 12) && PutBytes(file, values, 16) &&
         SaveString(*file, projectorName);
}

struct Light::LightBlock {
  int32_t type = kNoLight;
  uint32_t colour = 0;
  float intensity = 0;
  float direction[3] = {};
  // coneAngleCos, innerConeCos, radius, falloff.
  float values[4] = {};
  String projector;
};

bool Light::ReadLightBlock(GFile* file, LightBlock& out) {
  LightBlock block;
  if (!GetField(file, block.type) || !GetField(file, block.colour) ||
      !GetField(file, block.intensity) || !GetField(file, block.direction) ||
      !GetField(file, block.values) || !ReadSizedString(*file, block.projector))
    return false;
  if (block.type < kNoLight || block.type > kSpot || !std::isfinite(block.intensity)) return false;
  // A NaN or infinity let through here would spread into the boxes and matrices UpdateTransform
  // builds.
  for (const float value : block.direction)
    if (!std::isfinite(value)) return false;
  for (const float value : block.values)
    if (!std::isfinite(value)) return false;
  // Written only once the checks have passed, so a refused block leaves the caller's as it was.
  out = block;
  return true;
}

// Sets radius but not its square, and leaves box and projector as they were; FinishLoad has to
// follow.
void Light::ApplyLightBlock(const LightBlock& block) {
  type = block.type;
  colour = block.colour;
  intensity = block.intensity;
  direction = Vector(block.direction[0], block.direction[1], block.direction[2]);
  coneAngleCos = block.values[0];
  innerConeCos = block.values[1];
  radius = block.values[2];
  falloff = block.values[3];
  SetProjectorTexture(block.projector);
}

// Call it after flags, position and light block are in place, as slot, box and projector are
// derived from them.
void Light::FinishLoad() {
  // The flags came from the record: the slot follows them, once.
  SyncDynamicSlot();
  radiusSq = radius * radius;
  UpdateTransform(true);
}

bool Light::SaveEntity(GFile* file) {
  if (!WriteEntityRecordHead(file, *this, scale, 0, kRecordTag)) return false;
  const uint32_t savedFlags = flags;
  // ReadSavedRecord takes flags, position and light block back in this same order, so the two
  // change together.
  return PutBytes(file, &savedFlags, 4) && PutBytes(file, &position, 12) && WriteLightBlock(file);
}

bool Light::ReadSavedRecord(GFile* file, RecordPass pass) {
  if (!file) return false;
  // The whole record is read and checked before anything changes.
  uint16_t tag = 0;
  EntityRecord base;
  uint32_t readFlags = 0;
  float p[3];
  LightBlock block;
  if (!GetField(file, tag) || tag != kRecordTag || !ReadEntityRecord(file, base) ||
      !GetField(file, readFlags) || !GetField(file, p) || !ReadLightBlock(file, block))
    return false;
  for (const float value : p)
    if (!std::isfinite(value)) {
      NoteRefusal("its position holds %g", double(value));
      return false;
    }
  // A check pass ends here: the file has been read through, but the light is unchanged.
  if (pass == RecordPass::kCheck) return CanTakeEntityRecord(base);
  // The last step that can refuse, so it comes before the light's own values are touched.
  if (!ApplyEntityRecord(base)) return false;
  // The hidden bit is set whatever the record says, as lights are not drawn.
  flags = readFlags | kEntityHidden;
  ApplyLightBlock(block);
  // The position goes in before FinishLoad because the spot projector is built from it.
  SetPosition(Vector(p[0], p[1], p[2]));
  FinishLoad();
  return true;
}

bool Light::DemoWriteFull(GFile* file) {
  return Entity::DemoWriteFull(file) && WriteLightBlock(file);
}

// The light block follows the entity's part, as DemoWriteFull lays it down, and is applied only
// when read whole.
bool Light::DemoReadFull(GFile* file) {
  LightBlock block;
  if (!file || !Entity::DemoReadFull(file) || !ReadLightBlock(file, block)) return false;
  ApplyLightBlock(block);
  FinishLoad();
  return true;
}

// --- The world's list --------------------------------------------------------------------

int World::AddDynamicLight(Light* light) {
  // An empty slot is reused and the others never shift, because each light remembers its index: a,
  // null, c gives slot 1.
  for (int i = 0; i < dynamicLights.Size(); ++i)
    if (!dynamicLights[i]) {
      dynamicLights[i] = light;
      return i;
    }
  return dynamicLights.Add(light);
}

void World::RemoveDynamicLight(int slot, const Light* light) {
  // The pointer is compared as well, so a stale index cannot empty a slot that now holds another
  // light. The slot is set to null, not removed, to keep the other indexes valid.
  if (slot >= 0 && slot < dynamicLights.Size() && dynamicLights[slot] == light)
    dynamicLights[slot] = nullptr;
}

void World::DropDynamicLights() {
  // Each light must forget its slot before the list goes, or its destructor would later call into
  // a world that is no longer there.
  for (int i = 0; i < dynamicLights.Size(); ++i)
    if (Light* light = dynamicLights[i]) light->ForgetDynamicSlot();
  dynamicLights.Clear();
}

void World::LightForFrame(Entity& entity) const {
  // With other light modes the entity keeps the lights it has.
  if (entity.lightMode != 1 && entity.lightMode != 2) return;
  entity.ResetLights();
  // The lights that reach the box are offered in batches, the entity's
  // centre taken once per batch.
  constexpr int kBatch = 64;
  Light* batch[kBatch];
  int count = 0;
  // A model in gunPass 7 is offered no spot lights.
  const bool viewModel = entity.kind == kEntityModel && entity.gunPass == 7;
  const auto consider = [&](Light* light) {
    // Emptied dynamic slots arrive here as null.
    if (!light || light->GetType() == Light::kNoLight) return;
    if (viewModel && light->GetType() == Light::kSpot) return;
    if (light->Intersect(entity.worldBox) == 0) return;
    batch[count++] = light;
    // Handing over at 64 keeps the array from overrunning: 130 lights go as 64, 64 and a last 2.
    if (count == kBatch) {
      entity.AddLights(batch, count);
      count = 0;
    }
  };
  // Mode 1 goes through the world's whole light list, mode 2 through its dynamic lights alone.
  if (entity.lightMode == 1) {
    for (int i = 0; i < lights.Size(); ++i)
      consider(lights[i] ? lights[i]->AsLight() : nullptr);
  } else {
    for (int i = 0; i < dynamicLights.Size(); ++i) consider(dynamicLights[i]);
  }
  // Hands over what is left in the batch, which may be nothing.
  entity.AddLights(batch, count);
}
