#pragma once
// Decal: the entity (kind 6) of a mark laid on one level mesh: a bullet
// hole, a scorch, the shadow under a model. Spawning clips the mesh's
// triangles against the decal's box and keeps what is inside as a short
// list of vertices in the mesh's own coordinates, with texture coordinates
// from the place on the box; the decal becomes the mesh's child, so it
// follows the mesh. It ages (the graphics device's decal system's stay
// factor and keep flag), fades during its definition's last DecayTime
// seconds and then queues its own deletion. Definitions (DecalEffect) are
// the decal system's (render/decals/DecalSystem.h); the world makes decals
// by kind only with a graphics device (World::CreateEntity(6, effect name,
// name, ...)).
//
// Spawning. The box is the decal's matrix (rows right, up, forward,
// position): a point of the box lies within -0.5..0.5 of the right and up
// rows and, when the definition's ZScale is above 0, of the forward row
// too (without it the box is unbounded in depth). A triangle whose normal
// points away from the decal's forward axis by more than CullBackFaces
// allows is skipped (-1 or below: none is); a triangle wholly outside one
// plane is skipped; with CutTris the rest are cut to the box and fanned
// into triangles, without it they are kept whole. u and v are the place
// across the right and up rows, 0 to 1 inside the box. At most
// kMaxVertices vertices: spawning stops after the triangle that passes
// kVertexStop. Spawning a decal that lies on a mesh again (ENTITY.
// UpdateDecal) clips again at the new place.
//
// Records (little-endian, strings as int32 count with the terminator, then
// the bytes). Level and save-game record: the head of every saveable
// entity (kind 6, the definition's name, the name, scale, byte 0), tag
// 0x5E80, the base record, then the decal's own part: own texture name,
// float decalScale, uint32 alpha, float timeLeft, uint8 permanent, the
// spawn matrix (16 floats), int32 vertex count, and per vertex position,
// uint32 colour, u, v. Demo creation record: the base creation part, then
// the own part. Readers read and check the whole record before anything
// changes: a short record, a wrong tag, a vertex count above kMaxVertices
// or not a multiple of 3, a number that is not finite or a texture name
// that leads out of its folder refuses it.
//
// Main thread only.
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Matrix.h"
#include "core/math/VertexTypes.h"
#include "core/math/WorldLimits.h"
#include "world/entities/Entity.h"
#include "world/entities/OwnPartRecords.h"

struct DecalEffect;
class DecalSystem;
class Texture;

class Decal final : public Entity {
 public:
  static constexpr uint16_t kRecordTag = 0x5E80;
  static constexpr int kMaxVertices = 2048;
  // Spawning stops once more vertices than this are kept.
  static constexpr int kVertexStop = kMaxVertices - 4;
  static constexpr int kMaxTextureName = 256;
  // The draw-flag bit of the view's second pass.
  static constexpr uint32_t kDrawSecondPass = 0x40000000;
  // The draw category (Entity::gunPass) of decals.
  static constexpr int32_t kDecalCategory = 3;

  // A decal of the definition (not owned; it outlives its decals).
  explicit Decal(DecalEffect* definition);
  ~Decal() override;
  Decal(const Decal&) = delete;
  Decal& operator=(const Decal&) = delete;

  // --- Spawning -------------------------------------------------------------------------
  // Clips target's triangles to the box of m (see the header). False,
  // nothing changed, when target is not a level mesh (kind 1) or is a
  // decal mesh (gunPass 2), when m holds a number that is not finite or a
  // place beyond the world's range (core/math/WorldLimits.h), or when the
  // clipped triangles would (a box without extent); else the decal is
  // target's child and the result says whether any triangle was kept.
  bool Spawn(Entity* target, const Matrix& m);
  // The box at position facing along -direction (times ZScale when above
  // 0), size Scale x decalScale, turned by a random roll unless permanent.
  bool Spawn(Entity* target, const Vector& position, const Vector& direction);
  // The same with the given right and up axes, no roll.
  bool Spawn(Entity* target, const Vector& position, const Vector& direction, const Vector& right,
             const Vector& up);
  // The box matrices of the two vector forms.
  Matrix SpawnMatrix(const Vector& position, const Vector& direction) const;
  Matrix SpawnMatrix(const Vector& position, const Vector& direction, const Vector& right,
                     const Vector& up) const;

  // A texture under "Decals/" in place of the definition's; an empty name
  // goes back to the definition's. A name leading out of that folder, or of
  // kMaxTextureName bytes or more, changes nothing (the record refuses it).
  void SetTexture(const String& textureName);
  void SetAlpha(uint32_t colour) { alpha = colour; }
  const Matrix& GetSpawnMatrix() const { return spawnMatrix; }
  const DecalEffect* Effect() const { return effect; }
  int VertexCount() const { return vertices.Size(); }
  const SimpleVertex& VertexAt(int i) const { return vertices[i]; }

  // --- Entity ---------------------------------------------------------------------------
  void Draw(RenderDevice* device, int flags) override;
  // Ages the decal (see the header); the entity's own tick does not run.
  void Tick(float seconds) override;
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  bool SavedRecordStaysInEntity() const override { return true; }
  bool SaveEntity(GFile* file) override;
  bool DemoReadEntity(GFile* file) override { return Entity::DemoReadEntity(file); }
  bool DemoWriteEntity(GFile* file) override { return Entity::DemoWriteEntity(file); }
  bool DemoReadFull(GFile* file) override;
  bool DemoWriteFull(GFile* file) override;
  // The decal's own size factor; the entity's scale is not touched.
  // Held as entities' scales are (core/math/WorldLimits.h).
  void SetScale(float newScale) override { HoldEntityScale(newScale, decalScale); }

  // The frame of the texture to draw with (an animated definition's frame
  // by age, at most the last one), or its handle.
  int TextureHandle() const;

  // The decal's own fields (the entity's come first).
  DynamicArray<SimpleVertex> vertices;
  float decalScale = 1.0f;
  uint32_t alpha = 0xFFFFFFFF;
  DecalEffect* effect;
  float timeLeft;
  bool permanent;
  String ownTextureName;
  Texture* ownTexture = nullptr;
  Matrix spawnMatrix;

 private:
  friend struct OwnPartRecords<Decal>;
  struct OwnPart;
  bool WriteOwnPart(GFile* file) const;
  static bool ReadOwnPart(GFile* file, OwnPart& out);
  void ApplyOwnPart(OwnPart& part);
  // box becomes the box of list's positions (the origin without any);
  // false when a position or place on the box is not finite.
  static bool FiniteBox(const DynamicArray<SimpleVertex>& list, BoundingBox& box);
  // Appends the triangles of target's mesh that lie in the box.
  void Clip(const WorldMesh& mesh, const Matrix& m, DynamicArray<SimpleVertex>& out);
};

// The graphics device's decal system, or null (no graphics device).
DecalSystem* EngineDecals();

class Entity;
class World;
struct EntityCreateArgs;

// The world's maker of decals (World::SetEntityMaker). The engine's wiring installs it
// (system/wiring/EngineWiring.cpp).
Entity* MakeDecal(World& world, EntityCreateArgs& args);
