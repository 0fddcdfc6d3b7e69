#pragma once
// WorldMesh: the level's geometry, one named and textured triangle mesh per
// piece of architecture (and, before the loader gives them their roles, per
// portal, zone and occluder shape). It is an entity of kind 1, so the world
// lists, places, saves and deletes it like any other, and a SimpleMesh, so
// the renderer draws it like any other mesh. The loader (LevelLoading.cpp)
// reads it from a map pack's mesh record or an object package's stream.
//
// Mesh record (map packs; little-endian; a "name" is an int32 count n and
// n bytes, the zero included, nothing when n <= 0):
//
//   #   field          size     content
//   1   magic          4        uint32 0xDEAFBABE
//   2   name           4 + n    the mesh's name; its tags set its flags
//   3   matrix         64       16 floats; read and replaced by the identity
//   4   format         4        int32: 1 NTU vertices (flag 0x400), else
//                               two-UV (written as 2)
//   5   vertex count   4        int32 nv
//   6   vertices       32 nv
//   7   record count   4        int32 nr (nv in exported levels)
//   8   records        12 nr    one Vector a vertex (the second stream)
//   9   box minimum    12
//   10  box maximum    12
//   11  index count    4        int32 ni
//   12  indices        2 ni     uint16, three a triangle
//   13  group count    4        int32 ng
//   14  groups                  per group: uint16 first index, uint16
//                               triangle count, four texture slots
//
// A texture slot is a name and four floats (its pan and tile words). The
// four slots of a group: its base layer (whose name is the group's name),
// the mesh's light map (every group repeats it; the first non-empty one is
// taken), its second layer, the mesh's blend mask (every group repeats it;
// the last group's wins).
//
// Reading is all or nothing (LoadMesh false, the mesh untouched): a wrong
// magic, a count past the bytes left, a name or slot name over
// kMaxRecordName bytes, a short record, an index at or past the vertex
// count, or a group whose triangles pass the end of the index list.
//
// Object-stream form (object packages): the entity's stream form, then the
// SimpleMesh body (render/mesh/SimpleMesh.h); the matrix read is replaced
// by the identity.
//
// Name tags (SetupFlags; case-sensitive, anywhere in the name, only ever
// setting bits): "trans" translucent (0x2, pass kind 4), "phys" dynamic and
// physical (0x4 | 0x1000000), "water" water surface (0x8000000; the world's
// water mesh), "tele" teleporter (0x800000), "noclip" no collision
// (0x400000), "2sided" (0x10000000), "atest" alpha-tested (0x20000000),
// "decal" pass kind 2, "nolight" unlit (0x100000); a two-UV mesh whose
// blend mask names a texture is blended (0x4000000).
//
// Save-game record (little-endian; the world's loader reads fields 1 to 5
// and makes the mesh, LoadEntity reads the rest):
//
//   #   field          size     content
//   1   kind           4        int32 1
//   2   file name      4 + n    string (the object package)
//   3   name           4 + n    string
//   4   scale          4        float
//   5   centred        1        uint8 0x80 when the geometry is centred
//   6   tag            2        uint16 0x5E54
//   7   entity         37/44    the base record (EntityRecords.h)
//   8   position       12       three floats
//   9   rotation       16       x, y, z, then w
//   10  physics        1        uint8 1 when a physics object follows
//   11  detail map     4+n+16   texture slot: its name and four words
//   12  normal map     4 + n    string
//   13  cube map       4 + n    string
//   14  physics object          only with field 10: the object's record
//                               (int32 kind, float size, then its own)
// LoadEntity reads fields 6 to 13 and the physics object's kind and size
// whole before anything changes (a record with a physics object is refused
// so without a physics system); the physics object is then made by its
// kind and size and reads its record, and a record it refuses fails the
// load (the object is dropped again, the mesh keeps the rest).
//
// Render state. RenderInitialize gives the mesh its vertex and index
// buffers (or queues it for ProcessLateVBs) and its flags; RenderCleanup
// frees the buffers. The buffers' formats: NTU 0x10A (0x8000010A on a
// hardware-class-1 device), two-UV 0x206 with the per-vertex records as a
// second stream (format 8, stride 12); indices 16-bit, from the strip list
// when it is not empty. A mesh without vertices, without indices or with
// more than 65535 vertices gets no buffers and keeps flag 0x80000000.
//
// Materials and textures (WorldMeshMaterials.cpp). RenderInitialize also
// gives the mesh its materials: its own (the material named as the mesh,
// lower case) or one whose name is composed from its vertex format and tags:
// "default" + ("ntu" ["emissive"] | "tu2" | "tu2x2") + ["trans"] + ["atest"]
// + ["2sided"], beside the detail, fade and fade-detail variants found under
// "default...detail", "blend..." and "blend...detail"; skies, blended
// terrain, water and warped glass have names of their own. The pass
// materials ("ntu_"/"tu2_" + "shadowpass", "pointpass", "spotpass") come
// from SetupShaders. Textures are found by name: a group's own, its "_add"
// (additive) and "_s" (specular) companions, the light, normal, cube,
// detail and blend-mask maps; mapBits says which of them (re)load. A
// texture name that leads outside the data folders is never looked up (the
// texture cache gives its placeholder).
//
// Drawing (WorldMeshDraw.cpp): Draw in the view's passes (the first pass
// for opaque meshes, the second for the others; the volume pass), with the
// fade alpha written into the fade materials while the mesh times out, the
// detail material near the camera, vertex lighting constants for NTU meshes
// and the fog block around every draw on a class-1 device. Water and
// teleporter surfaces (WorldMeshWater.cpp) hand their water record's
// colours, two wave layers scrolled by the mesh's clock and, while they
// reflect or refract (aux3), the screen projections of those pictures to
// their material's shaders: vertex registers 40 to 43 map a point to the
// reflection picture's coordinates (44 to 47 the refraction's, whose second
// row 45 then holds half the view's size), register 48 the part of the
// textures the pictures fill. Such a surface's material finds the world's
// reflection texture in its input's environment cube-map slot and the
// refraction texture in its warp-map slot.
//
// Light passes (WorldMeshLights.cpp), in the second pass after the mesh's
// own drawing, for every light of its slots but its two specular lights
// (water draws none): one additive pass per light with the point- or
// spot-light material (a spot projects its picture), or, with dynamic
// shadows on a class-6 device, the point lights four at a time in one pass.
// Which lights: with dynamic shadows the point lights; besides, dynamic
// lights (Light::kDynamic) while the world's dynamic-lights mode is not 0,
// dynamic spot lights and lights marked important-dynamic. A light drawn
// by a pass leaves its vertex-light slot of an NTU mesh dark. With dynamic
// shadows, a two-UV mesh with a specular light draws its gloss pass
// ("tu2_fx_gloss", "tu2_fx_gloss_blend" for blended meshes) instead of its
// material and its light passes; without that material it draws as if it
// had no specular light.
//
// Received shadows (WorldMeshShadows.cpp): whoever makes the models'
// shadow maps lists the models that cast onto the mesh each frame
// (AddShadowCaster, at most kMaxShadowCasters) and calls DrawShadows; what
// the mesh reads of a model's shadow comes through ModelShadowLink
// (MeshShadowLink.h), which gives nothing while no model has shadows. Only
// shadow maps made in the world's current frame are drawn: one pass per
// model below class 5, from class 5 up to seven models a pass with the
// multi-shadow materials (one pass per model where those are missing).
//
// Specular lights are kept by id (they may go before the mesh). Main
// thread only.

#include <cstdint>

#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "render/mesh/SimpleMesh.h"
#include "world/entities/Entity.h"

class Glass;
class Light;
class LineRender;
class Material;
struct RenderStateBlock;
struct WaterSettings;

// Bits of Entity::flags with a meaning for level meshes.
enum WorldMeshFlag : uint32_t {
  kMeshTranslucent = 0x2,
  kMeshDynamic = 0x4,
  kMeshNtu = 0x400,
  kMeshUnlit = 0x100000,
  kMeshStreamFromTangents = 0x200000,  // the second stream is the tangent records
  kMeshNoCollision = 0x400000,
  kMeshTeleporter = 0x800000,
  kMeshPhysical = 0x1000000,
  kMeshBlended = 0x4000000,
  kMeshWater = 0x8000000,
  kMeshTwoSided = 0x10000000,
  kMeshAlphaTested = 0x20000000,
  kMeshSky = 0x40000000,
  kMeshBuffersNotReady = 0x80000000,
};

class WorldMesh : public Entity, public SimpleMesh {
 public:
  static const char* const ClassName;  // "WorldMesh"
  static FactoryRegistration registration;
  static constexpr uint32_t kRecordMagic = 0xDEAFBABE;
  static constexpr int32_t kMaxRecordName = 4096;
  // The vertex formats of the device buffers.
  static constexpr int kFormatNtu = 0x10A;
  static constexpr int kFormatNtuFixedFunction = int(0x8000010Au);
  static constexpr int kFormatTwoUv = 0x206;
  static constexpr int kFormatSecondStream = 8;
  static constexpr uint16_t kSaveTag = 0x5E54;

  // Kind 1, made at run time (0x200) until a loader says otherwise.
  WorldMesh();
  // A copy of the other's name, matrix, flags, vertices and per-vertex
  // records, box, light-map name, blend mask, groups (no textures),
  // specular lights and power; not its triangles, pack index, sequence
  // number or group (a copy starts without triangles).
  WorldMesh(const WorldMesh& other);
  ~WorldMesh() override;
  // The entity part (Entity's assignment: the target keeps its id, world
  // and links), the mesh part (no buffer handles), then the pack index,
  // sequence number, group, time, specular lights and power, mesh flag bits
  // 0 and 1 and the material name.
  WorldMesh& operator=(const WorldMesh& other);

  // --- Object -------------------------------------------------------------
  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  const char* GetClassName() const override { return ClassName; }

  // --- Entity ---------------------------------------------------------------
  void RenderInitialize(RenderDevice* device, MaterialSystem* materials,
                        const char* folder) override;
  void RenderCleanup(RenderDevice* device, MaterialSystem* materials) override;
  void Tick(float seconds) override;
  void UpdateVolEntity() override;
  // The save-game record (see the header); LoadEntity reads from the tag
  // on, the world's loader having read the creation part.
  bool SaveEntity(GFile* file) override;
  bool ReadSavedRecord(GFile* file, RecordPass pass) override;
  // Reads a save-game record from the tag on as LoadEntity would (the
  // physics object's record included) and drops it: true when a mesh just
  // made could take it.
  static bool CheckSavedRecord(GFile* file);

  // --- Records ----------------------------------------------------------------
  // Writes the mesh record, then Init; 1, or 0 when the file took less.
  int SaveMesh(GFile* file);
  // 1 when a whole record was read (see the header), else 0.
  int LoadMesh(GFile* file);

  // --- Render state -----------------------------------------------------------
  // Makes the buffers (see the header); true when they are ready.
  bool InitializeVBs(RenderDevice* device);
  // Loads the textures of the kinds in mapBits (path: the level's folder,
  // "" or null for none), then clears mapBits.
  void InitializeTextures(RenderDevice* device, MaterialSystem* materials, const char* path);
  // Releases the textures of the kinds in mapBits.
  void CleanupTextures(RenderDevice* device, MaterialSystem* materials);
  // CleanupTextures, then InitializeTextures from the level's folder; only
  // with a graphics device.
  void ReloadTextures();
  // The pass materials (shadow, point light, spot light, gloss, the seven
  // multi-shadow ones), then glass and water choices.
  void SetupShaders();
  // The world's water choice for a water mesh without a water material of
  // its own.
  void SetupWaterShader();
  // Warped glass: "ntu_trans_warp" (pass kind 8) with the warp feature,
  // else "defaultntutrans" (pass kind 4).
  void SetupGlassShader();
  // The mesh's own base material by name (lower case); its flags decide
  // the pass kind, translucency, water and reflection. Nothing without a
  // graphics device or when no such material exists.
  void SetDefaultMaterial(const char* materialName);
  // The specular power and the specular textures of the groups.
  void SetSpecular(float power);
  // The light (an entity of the light kind) takes the first free specular
  // slot; ignored for an unlit mesh, a null or non-light entity, or when
  // both slots are taken.
  void AddSpecularLight(Entity* light);
  // The composed material name (without the mesh's own material), e.g.
  // "defaulttu2atest2sided"; exposed for the MESH library and tests.
  String ComposedMaterialName() const;

  // A texture name the cache may look up: not empty, no step out of the
  // data folders (no "..", no root, no drive).
  static bool IsSafeTextureName(const String& name);

  // --- Drawing ------------------------------------------------------------------
  static constexpr int kMaxShadowCasters = 16;
  void Draw(RenderDevice* device, int passFlags) override;
  void PrefetchDrawData(bool outside) const override;
  // The edges of the triangles through the line renderer (the view's
  // wireframe pass), added to the picture in the colour and placed by the
  // world matrix when the mesh has its own transform (kMeshDynamic); a
  // triangle naming a vertex the mesh lacks is passed over. The world
  // matrix is the identity afterwards; nothing while the renderer has no
  // ring.
  void DrawEdges(LineRender& lines, uint32_t colour) const;
  // Depth only.
  void DrawZ(const Matrix& viewProjection);
  // The shadows of the listed casters; DrawShadow one model's alone.
  void DrawShadows();
  void DrawShadow(Entity* model);
  // False when the list is full or the model is null.
  bool AddShadowCaster(Entity* model);
  void ClearShadowCasters() { shadowCasterCount = 0; }
  int ShadowCasterCount() const { return shadowCasterCount; }
  // Every group with every pass of the material (the mesh's streams bound);
  // states, when given, follow each pass's own.
  void RenderMaterial(RenderDevice* device, Material* material,
                      const RenderStateBlock* states = nullptr);
  // The light of a specular slot (0 or 1) while it lives, else null.
  Light* SpecularLight(int slot) const;
  // The fade alpha (0 to 255) Draw writes into the fade materials.
  int FadeAlpha() const;

  // --- Geometry -----------------------------------------------------------------
  void SetupFlags();
  // worldBox (and localBox) from the vertex positions.
  void RecomputeBox();
  // Every vertex position carried by the inverse of the world matrix.
  void TransformToObjectSpace();
  // Positions times factor (nothing for exactly 1.0), then the box.
  void PreScale(float factor);
  // Moves the geometry's centre to the origin; returns the centre moved.
  Vector CenterGeometry();
  // The vertex closest to point (in the mesh's space) carried to the world,
  // and its distance. False for a mesh without vertices.
  bool GetClosestPoint(const Vector& point, float& distance, Vector& closest) const;
  // A vertex position times the scale; the origin without vertices.
  Vector GetRandomPoint() const;
  // The plane of the first triangle (indices 2, 1, 0); a zero plane
  // without triangles.
  Plane GetReflectionPlane() const;

  bool IsNtu() const { return (flags & kMeshNtu) != 0; }

  // The map pack (its index in the world's pack names) or, for a mesh of
  // an object package, its sequence number; -1 for a mesh made at run time.
  int32_t packIndex = -1;
  // The world's running number of the level's meshes; -1 at run time.
  int16_t sequence = -1;
  // The activity group ("actgrp%d", 99 for barriers).
  int8_t meshGroup = 0;
  // Seconds, modulo 256 (the water's clock).
  float time = 0.0f;
  // The ids of the two lights of its specular highlight (0: none).
  int32_t specularLights[2] = {0, 0};
  float specularPower = 8.0f;
  // The squared distance from the eye to the box centre, written by the
  // visibility pass when it lists the mesh as a reflecting surface (aux3,
  // the reflection kind, not 0); the view reflects the nearest.
  float eyeDistanceSquared = 0.0f;
  // Bit 0 warped glass, bit 1 water parameters from its environment.
  uint8_t meshFlags = 0;
  String materialName;
  // The glass pane this mesh is a shard of (it tells the pane when it
  // goes); null for every other mesh. Not copied.
  Glass* glass = nullptr;

  // The materials by role and the pass materials; null until
  // RenderInitialize (held with one reference each).
  Material* baseMaterial = nullptr;
  Material* detailMaterial = nullptr;
  Material* fadeMaterial = nullptr;
  Material* fadeDetailMaterial = nullptr;
  Material* volumeMaterial = nullptr;
  Material* shadowPassMaterial = nullptr;
  Material* pointPassMaterial = nullptr;
  Material* spotPassMaterial = nullptr;
  Material* glossPassMaterial = nullptr;
  Material* multiShadowMaterials[7] = {};

 protected:
  // An empty mesh of another entity kind (the volumes, kind 7).
  explicit WorldMesh(int entityKind);

 private:
  void SetupMaterials(const char* path);
  void ReleaseMaterials(MaterialSystem* materials);
  void ReleasePassMaterials(MaterialSystem* materials);
  void RenderNTU(RenderDevice* device, Material* material);
  // World matrix and vertex registers 0 to 3 of Draw.
  void SetDrawTransform(RenderDevice& device);
  // The light passes of step 9 of Draw (streams bound inside).
  void RenderLightPasses(RenderDevice& device);
  // Whether a light of the slots draws in a pass of RenderLightPasses (the
  // combined pass of a class-6 device with dynamic shadows, or one of its
  // own): Draw asks nothing of the device in the second pass for a mesh
  // whose lights have none.
  bool HasLightPasses(const RenderDevice& device) const;
  bool LightHasPass(const World& world, const Light& light, bool combined) const;
  // The gloss material of the mesh's kind; null when missing or empty.
  Material* GlossMaterial() const;
  void RenderTU2Specular(RenderDevice& device);
  void RenderUberLightPass(RenderDevice& device, const Light* const* lights, int count);
  void RenderLightPass(RenderDevice& device, const Light& light);
  void BindLightStreams(RenderDevice& device);
  // True when the light's vertex slot is left to a light pass.
  bool LightDrawnByPass(const Light& light) const;
  // The water record a mesh with its own water draws with: its
  // environment's (with the environment-water bit or at water quality 1),
  // else the world's; the world's for the others; all zero outside a world.
  const WaterSettings& WaterToDraw() const;
  void RenderWater(RenderDevice& device, const WaterSettings& water);
  void RenderShadowPass(RenderDevice& device, Entity* model);
  void RenderShadows(RenderDevice& device, Entity* const* models, int count);

  Entity* shadowCasters[kMaxShadowCasters] = {};
  int shadowCasterCount = 0;
  void LoadSpecularTexture(MaterialSystem& materials, MeshMaterialGroup& group, bool lookForFile);
};

struct EntityCreateArgs;

// The world's maker of level meshes made at run time (kind 1 of
// World::CreateEntity): a copy of the mesh of that name in the object
// package the file names, a dynamic, physical mesh in its own space. The
// engine's wiring installs it (system/wiring/EngineWiring.cpp).
Entity* MakeWorldMesh(World& world, EntityCreateArgs& args);
