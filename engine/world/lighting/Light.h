#pragma once
// Light: the entity of kind 2, a directional, point or spot light that the
// lighting of entities, environments and level meshes asks how strongly it
// reaches something. Lights draw nothing (they stay hidden); they are
// saved, loaded and recorded in demos like every entity.
//
// Strength at a distance d (point and spot lights): full up to falloff,
// falling linearly to 0 at radius, 0 beyond; a falloff at or past the
// radius gives full strength up to the radius. A spot light also takes the
// cone factor of the cosine c between its direction and the lit point: 0
// outside the outer cone, 1 inside the inner one, linear between. A cone
// whose inner and outer cosines are equal has no soft edge: 1 at or inside
// it, 0 outside (no division by zero).
//
// Dynamic lights. A light with the dynamic flag sits in one slot of its
// world's list of dynamic lights (World::DynamicLights): the first empty
// slot, else a new one. It remembers the world whose list holds it, leaves
// the slot when the flag is cleared or the light is deleted, and is never
// listed twice (loading a dynamic light registers it once). A light outside
// every world keeps the flag but has no slot. Copies are never listed: a
// copy starts without the dynamic flag's slot (its flag cleared); an
// assignment keeps the target's registration.
//
// Spot projector: a view volume of six planes along the cone (Intersect
// tests boxes against it), a local box around the cone, and a matrix from
// world points to projective texture coordinates; rebuilt by UpdateProj
// whenever the light moves or is set up.
//
// Level and save record (little-endian; counted strings are int32 count
// with the terminator, then the bytes):
//   int32 kind 2, counted file name, counted name, float scale, uint8 0,
//   uint16 tag 0x5EA0, the entity record (EntityRecords.h), uint32 flags,
//   position (3 floats), int32 type, uint32 colour (0xAARRGGBB), float
//   intensity, direction (3 floats), floats coneAngleCos, innerConeCos,
//   radius, falloff, counted projector texture name.
// LoadEntity reads from the tag on, the whole record before it changes
// anything, and refuses (the entity left as it was) a wrong tag, a short record, a type other than 0 to 3 or
// a value that is not finite. Demo creation record: the entity's creation
// part, then type to the projector name as above.
//
// Main thread only.

#include <cmath>
#include <cstdint>

#include "core/base/String.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"
#include "world/entities/Entity.h"

class Texture;
class World;

class Light : public Entity {
 public:
  enum Type : int32_t {
    kNoLight = 0,
    kDirectional = 1,
    kPoint = 2,
    kSpot = 3,
  };
  // Light bits of the entity's flags.
  static constexpr uint32_t kDynamic = 0x400000;
  static constexpr uint32_t kLitParent = 0x800000;
  static constexpr uint32_t kFakeSpecular = 0x1000000;
  static constexpr uint16_t kRecordTag = 0x5EA0;

  Light();
  ~Light() override;
  Light(const Light& other);
  Light& operator=(const Light& other);

  // --- Entity operations ---------------------------------------------------
  void Draw(RenderDevice*, int) override {}
  // Lights stay hidden.
  void EnableDraw(bool) override {}
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SaveEntity(GFile* file) override;
  bool DemoReadEntity(GFile* file) override { return Entity::DemoReadEntity(file); }
  bool DemoWriteEntity(GFile* file) override { return Entity::DemoWriteEntity(file); }
  bool DemoReadFull(GFile* file) override;
  bool DemoWriteFull(GFile* file) override;
  // Spot lights rebuild their projector, the others take the cube of
  // their radius as local box; then the entity's update and worldPosition.
  void UpdateTransform(bool updateWorld) override;

  // --- Set-up --------------------------------------------------------------
  int GetType() const { return type; }
  // Stores the type and keeps the light hidden.
  void SetType(int newType);
  float GetRadius() const { return radius; }
  float GetFalloff() const { return falloff; }
  // The square of a distance clearly beyond the radius (past any rounding
  // of the square): the light reaches no point farther than its root.
  float ReachSq() const { return radiusSq * 1.0001f; }
  // The radius and its square, then the transform again.
  void SetRadius(float newRadius);
  const Vector& GetDirection() const { return direction; }
  void SetDirection(const Vector& newDirection) { direction = newDirection; }
  float GetConeAngleCos() const { return coneAngleCos; }
  void SetConeAngleCos(float value) { coneAngleCos = value; }
  void SetFalloff(float value) { falloff = value; }
  void SetImportantDynamic(bool on) { importantDynamic = on; }
  const Matrix& GetProjMatrix() const { return projMatrix; }
  const ConvexVolume& GetProjVolume() const { return projVolume; }
  void EnableFakeSpecular(bool on);
  void SetLitParent(bool on);
  // Joins or leaves the dynamic list of its world (see the header comment).
  void EnableDynamic(bool on);
  bool IsDynamic() const { return (flags & kDynamic) != 0; }
  int DynamicIndex() const { return dynamicIndex; }
  // A new name releases the texture held and loads the named one through
  // the material system (none for an empty name or without one).
  void SetProjectorTexture(const String& name);
  Texture* GetProjectorTexture() const { return projectorTexture; }
  const String& GetProjectorName() const { return projectorName; }

  // --- Queries ---------------------------------------------------------------
  // The strength of the light at the entity's centre (0 for no light).
  float GetAttIntensity(const Entity* entity) const { return AttIntensityAt(entity->GetCenter()); }
  // The same at a point; inline, as the entities' light lists ask it for
  // every light they are offered.
  float AttIntensityAt(const Vector& point) const;
  // The vertex-shader constants for the entity: dir is the direction to the
  // light (w = 1/distance for point lights, 1 otherwise), colour the colour
  // times the strength (w = the strength). No light: both untouched.
  void GetDirAndAttCol(const Entity* entity, Plane& dir, Plane& colour) const;
  // 0 the box is out of reach, 1 it may be lit (crossing the spot's
  // cone), 2 wholly inside the spot's cone.
  int Intersect(const BoundingBox& box) const;
  // The spot projector from the position, direction, cone and radius.
  void UpdateProj();

  // The factors of the header comment, for a distance and a cone cosine.
  float DistanceFactor(float distance) const {
    return FactorAtDistance(distance, radius, falloff);
  }
  // The distance factor of a light of that radius and falloff.
  static float FactorAtDistance(float distance, float radius, float falloff) {
    if (distance > radius) return 0.0f;
    if (falloff < distance) return (distance - radius) / (falloff - radius);
    return 1.0f;
  }
  float ConeFactor(float cosine) const {
    if (cosine < coneAngleCos) return 0.0f;
    if (cosine > innerConeCos || coneAngleCos == innerConeCos) return 1.0f;
    return (coneAngleCos - cosine) / (coneAngleCos - innerConeCos);
  }

  // --- Fields ------------------------------------------------------------------
  // What the entities' light lists read of every light they are offered
  // lies together first (with the private type, radius and cone below);
  // the projector's larger records come last.
  float intensity = 1.0f;
  Vector worldPosition{0, 0, 0};
  float innerConeCos = 0.0f;
  // How many environments list the light (Environment::AddLight, RemoveLight).
  int32_t environmentCount = 0;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  bool importantDynamic = false;

 private:
  friend class World;
  // The world's list dropped the light (the world is going).
  void ForgetDynamicSlot();
  void CopyLightValues(const Light& other);
  // Items 10 to 13 of the record; the reader fills the block only when
  // the whole of it is there and sound, and ApplyLightBlock applies it.
  struct LightBlock;
  bool WriteLightBlock(GFile* file) const;
  static bool ReadLightBlock(GFile* file, LightBlock& out);
  void ApplyLightBlock(const LightBlock& block);
  // What a read record leads to: the dynamic slot, the texture, the radius'
  // square and the transform.
  void FinishLoad();
  // Takes or leaves the slot in the world's list as the dynamic flag says.
  void SyncDynamicSlot();

  int32_t type = kNoLight;
  float radius = 8.0f;
  float falloff = 4.0f;
  float radiusSq = 64.0f;
  Vector direction{0, -1, 0};
  float coneAngleCos = 0.0f;
  int32_t dynamicIndex = -1;
  World* dynamicWorld = nullptr;
  Texture* projectorTexture = nullptr;
  String projectorName;
  Matrix projMatrix;
  ConvexVolume projVolume;
};

inline float Light::AttIntensityAt(const Vector& point) const {
  if (type == kDirectional) return intensity;
  if (type != kPoint && type != kSpot) return 0.0f;
  const Vector toPoint = point - worldPosition;
  const float distanceSq = toPoint.LengthSq();
  // Clearly beyond the radius: 0 without the square root.
  if (distanceSq > ReachSq()) return 0.0f;
  const float distance = std::sqrt(distanceSq);
  if (type == kPoint) return DistanceFactor(distance) * intensity;
  const float cosine = distance > 0.0f ? direction.Dot(toPoint) / distance : 1.0f;
  const float cone = ConeFactor(cosine);
  return cone == 0.0f ? 0.0f : cone * DistanceFactor(distance) * intensity;
}

class Entity;
struct EntityCreateArgs;

// The world's maker of lights (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeLight(World& world, EntityCreateArgs& args);
