// What the entity base and the world know of the class of each kind: the
// casts by kind, leaving an environment, a kind's own work after Reset,
// and which entities a pick without trace may find. A class that is built
// joins here: its cast returns the entity when the kind matches, and its
// maker is installed with World::SetEntityMaker. Until then no entity of
// that kind can exist (only its class makes that kind), so its cast
// answers null.
#include <bit>

#include "render/camera/Camera.h"
#include "world/registry/RenderScriptLink.h"
#include "world/World.h"
#include "world/decals/Decal.h"
#include "world/entities/Entity.h"
#include "world/level/WorldMesh.h"
#include "world/lighting/Billboard.h"
#include "world/lighting/Environment.h"
#include "world/lighting/Light.h"
#include "world/lighting/PackedLights.h"
#include "world/lighting/Volume.h"
#include "world/regions/WorldRegion.h"
#include "world/trails/Trail.h"

WorldMesh* Entity::AsMesh() {
  return kind == kEntityMesh ? static_cast<WorldMesh*>(this) : nullptr;
}
Light* Entity::AsLight() { return kind == kEntityLight ? static_cast<Light*>(this) : nullptr; }
ParticleEffect* Entity::AsParticleFx() {
  return kind == kEntityParticleFx ? ParticleFxSelf() : nullptr;
}
Model* Entity::AsModel() { return kind == kEntityModel ? ModelSelf() : nullptr; }
WorldRegion* Entity::AsRegion() {
  return kind == kEntityRegion ? static_cast<WorldRegion*>(this) : nullptr;
}
Decal* Entity::AsDecal() {
  return kind == kEntityDecal ? static_cast<Decal*>(this) : nullptr;
}
Volume* Entity::AsVolume() {
  return kind == kEntityVolume ? static_cast<Volume*>(this) : nullptr;
}
Billboard* Entity::AsBillboard() {
  return kind == kEntityBillboard ? static_cast<Billboard*>(this) : nullptr;
}
Environment* Entity::AsEnvironment() {
  return kind == kEntityEnvironment ? static_cast<Environment*>(this) : nullptr;
}
Trail* Entity::AsTrail() {
  return kind == kEntityTrail ? static_cast<Trail*>(this) : nullptr;
}

// A mesh of the loaded level has its sequence number in its map pack or
// object package; copies made at run time have none.
bool Entity::IsLevelMesh() const {
  const WorldMesh* mesh = AsMesh();
  return mesh && mesh->sequence != -1;
}

// Only an environment lists entities, and only it sets the pointer.
void Entity::LeaveEnvironment() {
  if (environment) environment->RemoveEntity(this);
  environment = nullptr;
}

// A kept level mesh takes its name's flags again.
void Entity::AfterReset() {
  if (WorldMesh* mesh = AsMesh()) mesh->SetupFlags();
}

// The light's filters before it takes a slot: its lit-parent rule, the
// entity's light mode and the environments that hold the light.
// Inline: AddLights runs it for every light of the frame's list.
inline void Entity::OfferLight(Light* light, const Vector& centre) {
  if (!(light->intensity > 0.0f)) return;
  if (light->flags & Light::kLitParent) {
    // A lit-parent light lights its parent only, ahead of every other light.
    if (light->GetParent() != this) return;
    for (int slot = 0; slot < MaxLights; ++slot) {
      if (slot < lightCount && lights[slot] && (lights[slot]->flags & Light::kLitParent)) continue;
      lights[slot] = light;
      lightIntensity[slot] = light->AttIntensityAt(centre);
      for (int later = slot + 1; later < MaxLights; ++later) {
        lights[later] = nullptr;
        lightIntensity[later] = -1.0f;
      }
      lightCount = slot + 1;
      return;
    }
  } else if (lightCount > 0 && lights[0] && (lights[0]->flags & Light::kLitParent)) {
    return;
  }
  float strength = light->AttIntensityAt(centre);
  if (light->IsDynamic() && (lightMode == 1 || lightMode == 2)) {
    // Dynamic lights count at full strength where only they may light.
    strength = 1.0f;
  } else {
    if (lightMode == 2) return;
    if (lightMode == 1) {
      const WorldMesh* mesh = AsMesh();
      if (mesh && !(mesh->flags & kMeshNtu)) {
        if (light->id == 0 ||
            (mesh->specularLights[0] != light->id && mesh->specularLights[1] != light->id))
          return;
      } else if (light->flags & Light::kFakeSpecular) {
        return;
      }
    }
    if (!(strength > 0.0f)) return;
  }
  // A light that environments hold lights only their entities.
  if (light->environmentCount != 0 && !(environment && environment->ListsLight(light))) return;
  // The slots are sorted: when the last is not weaker, none is.
  if (lightIntensity[MaxLights - 1] < strength) InsertLight(light, strength);
}

void Entity::ResetLights() {
  ClearLights();
  if (Light* light = GetEnvironmentDirLight()) AddLight(light);
}

namespace {

// The world whose default environment lights the entity.
World* LightingWorld(const Entity& entity) {
  return entity.GetWorld() ? entity.GetWorld() : entity.GetRegistry();
}

// The share of the way to the target that the last Tick's step covers, of
// what was left before that step, so that a fade ends at its transition
// time; 1 when no fade is under way.
float FadeShare(const Entity& entity) {
  if (!(entity.ambientFadeProgress < 1.0f)) return 1.0f;
  const float before = entity.ambientFadeProgress - entity.ambientFadeStep;
  return before < 1.0f ? entity.ambientFadeStep / (1.0f - before) : 1.0f;
}

void ColourToUnits(uint32_t colour, float out[3]) {
  out[0] = float((colour >> 16) & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float(colour & 0xFF) / 255.0f;
}

uint32_t UnitsToColour(const float c[3], uint32_t alpha) {
  auto byte = [](float v) { return uint32_t(v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f)); };
  return (alpha & 0xFF000000u) | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

}  // namespace

void Entity::GetEnvironmentAmbient(float rgba[4]) {
  rgba[3] = 1.0f;
  if (ownAmbient) {
    for (int i = 0; i < 3; ++i) rgba[i] = float(int(ambientColour[i] * 255.0f)) / 255.0f;
    return;
  }
  float target[3] = {0, 0, 0};
  if (environment && (environment->switches & Environment::kAmbientOn))
    ColourToUnits(environment->ambientColour, target);
  else if (World* owner = LightingWorld(*this))
    ColourToUnits(owner->DefaultEnvironment().ambientColour, target);
  const float t = FadeShare(*this);
  for (int i = 0; i < 3; ++i) {
    ambientColour[i] = t < 1.0f ? t * target[i] + (1.0f - t) * ambientColour[i] : target[i];
    rgba[i] = ambientColour[i];
  }
}

Light* Entity::GetEnvironmentDirLight() {
  Light* source = nullptr;
  if (environment && (environment->switches & Environment::kDirLightOn))
    source = &environment->dirLight;
  else if (World* owner = LightingWorld(*this))
    source = &owner->DefaultEnvironment().dirLight;
  if (!source) return nullptr;
  if (!dirLight) {
    auto* own = new Light;
    own->SetType(Light::kDirectional);
    dirLight = own;
  }
  Light* own = static_cast<Light*>(dirLight);
  float colour[3];
  ColourToUnits(source->colour, colour);
  const float t = FadeShare(*this);
  if (t < 1.0f) {
    for (int i = 0; i < 3; ++i) dirLightColour[i] = t * colour[i] + (1.0f - t) * dirLightColour[i];
    own->colour = UnitsToColour(dirLightColour, source->colour);
    own->intensity = t * source->intensity + (1.0f - t) * own->intensity;
    own->SetDirection(source->GetDirection() * t + own->GetDirection() * (1.0f - t));
    return own;
  }
  for (int i = 0; i < 3; ++i) dirLightColour[i] = colour[i];
  own->colour = source->colour;
  own->intensity = source->intensity;
  own->SetDirection(source->GetDirection());
  return source;
}

// --- Lighting environments ---------------------------------------------------------

void World::PlaceInEnvironment(Entity* entity) {
  const Vector centre = entity->GetCenter();
  Environment* found = nullptr;
  for (int i = 0; i < environments.Size() && !found; ++i)
    if (Entity* candidate = environments[i])
      if (Environment* placed = candidate->AsEnvironment())
        if (placed->PointTest(centre)) found = placed;
  if (found != entity->environment) {
    if (entity->environment) entity->environment->RemoveEntity(entity);
    if (found) found->AddEntity(entity);
  }
  if (entity->ambientReady) return;
  // The first placement takes the colours at once.
  entity->ambientReady = true;
  entity->ambientFadeProgress = 1.0f;
  const Environment* here = entity->environment;
  const Environment& fallback = *defaultEnvironment;
  if (!entity->ownAmbient)
    ColourToUnits(here && (here->switches & Environment::kAmbientOn) ? here->ambientColour
                                                                     : fallback.ambientColour,
                  entity->ambientColour);
  const Light& source =
      here && (here->switches & Environment::kDirLightOn) ? here->dirLight : fallback.dirLight;
  if (!entity->dirLight) {
    auto* own = new Light;
    own->SetType(Light::kDirectional);
    entity->dirLight = own;
  }
  Light* own = static_cast<Light*>(entity->dirLight);
  own->colour = source.colour;
  own->intensity = source.intensity;
  own->SetDirection(source.GetDirection());
}

void Entity::AddLight(Light* light) {
  if (light) OfferLight(light, GetCenter());
}

// An entity of the plain light mode without a lit-parent light in front
// applies none of OfferLight's filters to a plain light (no lit-parent
// flag, listed by no environment): such a light takes a slot by its
// strength alone, which is positive only for a positive intensity.
void Entity::AddLights(Light* const* list, int count) {
  const Vector centre = GetCenter();
  const auto plainEntity = [this] {
    return lightMode != 1 && lightMode != 2 &&
           !(lightCount > 0 && lights[0] && (lights[0]->flags & Light::kLitParent));
  };
  bool plain = plainEntity();
  for (int i = 0; i < count; ++i) {
    Light* light = list[i];
    if (!light) continue;
    if (plain && !(light->flags & Light::kLitParent) && light->environmentCount == 0) {
      const float strength = light->AttIntensityAt(centre);
      if (strength > 0.0f && lightIntensity[MaxLights - 1] < strength) InsertLight(light, strength);
    } else {
      OfferLight(light, centre);
      plain = plainEntity();
    }
  }
}

// Only plain point lights are packed by their values, and without a
// positive strength such a light takes no slot of an entity of the plain
// light mode whatever the slots hold (OfferLight finds no strength); with
// one, it takes a slot by its strength alone unless a lit-parent light
// holds slot 0. The other modes may take a dynamic light out of reach:
// every light is offered.
void Entity::AddLights(const PackedLights& pack) {
  if (lightMode == 1 || lightMode == 2) {
    AddLights(pack.Lights(), pack.Count());
    return;
  }
  const Vector centre = GetCenter();
  const auto litParentFirst = [this] {
    return lightCount > 0 && lights[0] && (lights[0]->flags & Light::kLitParent);
  };
  bool litParent = litParentFirst();
  float strength[PackedLights::kMaskBits];
  for (int block = 0; block * PackedLights::kMaskBits < pack.Count(); ++block) {
    const uint64_t others = pack.Others(block);
    for (uint64_t offered = pack.Strengths(block, centre, strength) | others; offered != 0;
         offered &= offered - 1) {
      const int bit = std::countr_zero(offered);
      Light* light = pack.LightAt(block * PackedLights::kMaskBits + bit);
      if (litParent || (others >> bit & 1)) {
        OfferLight(light, centre);
        litParent = litParentFirst();
      } else if (lightIntensity[MaxLights - 1] < strength[bit]) {
        InsertLight(light, strength[bit]);
      }
    }
  }
}

int Entity::ComputeVSLights(int n) {
  // A slot without a light: no colour, the direction (1, 0, 0) as its half
  // vector too, and a half vector weight of 0.
  static constexpr EntityShaderLight kUnlit = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  // The direction to the camera only bends the half vectors of lit slots:
  // an entity without lights never looks the camera up.
  Vector toCamera(0, 0, 0);
  bool cameraFound = false;
  for (int slot = 0; slot < MaxLights; ++slot) {
    EntityShaderLight& out = shaderLights[slot];
    if (slot >= lightCount || !lights[slot]) {
      out = kUnlit;
      continue;
    }
    if (!cameraFound) {
      cameraFound = true;
      if (Camera* camera = GetRenderScriptLink()->GetActiveCamera()) {
        toCamera = camera->GetPosition() - GetWorldPosition();
        toCamera.Normalize();
      }
    }
    Plane direction(1, 0, 0, 0), colour(0, 0, 0, 0);
    lights[slot]->GetDirAndAttCol(this, direction, colour);
    // Normalize leaves a vector of length 1e-7 or less as it is.
    Vector half = toCamera + direction.normal;
    half.Normalize();
    // Written a field at a time: a record of them copied whole would be
    // read back before its parts' stores are done.
    out.colour[0] = colour.normal.x;
    out.colour[1] = colour.normal.y;
    out.colour[2] = colour.normal.z;
    out.colour[3] = colour.d;
    out.direction[0] = direction.normal.x;
    out.direction[1] = direction.normal.y;
    out.direction[2] = direction.normal.z;
    out.direction[3] = direction.d;
    out.halfVector[0] = half.x;
    out.halfVector[1] = half.y;
    out.halfVector[2] = half.z;
    out.halfVector[3] = 1.0f;
  }
  if (n >= 1 && n < lightCount) {
    // The last light used fades out as the next one gains on it.
    float* last = shaderLights[n - 1].colour;
    const float a = shaderLights[n - 1].direction[3] - shaderLights[n].colour[3];
    const float b = last[3] - shaderLights[n].colour[3];
    if (a > 1e-7f && a > b)
      for (int i = 0; i < 4; ++i) last[i] *= b / a;
  }
  return n < lightCount ? n : lightCount;
}

// Only a particle effect has particles to scatter anew; until its class is
// built no child is one.
void Entity::ReseedChildEffects() {
  for (int i = 0; i < children.Size(); ++i)
    if (children[i]->kind == kEntityParticleFx) children[i]->RequestReseed();
}

bool World::IsPickable(const Entity& entity) {
  switch (entity.kind) {
    case kEntityBase:
      return true;
    case kEntityModel:
      return !(entity.name == "player_box");
    case kEntityMesh:
      // A level mesh has a sequence number; only the copies made at run
      // time are picked.
      return entity.AsMesh()->sequence == -1;
    default:
      // Lights, effects, regions and the kinds after them are never picked.
      return false;
  }
}
