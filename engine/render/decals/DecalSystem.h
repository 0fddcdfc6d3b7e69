#pragma once
// DecalSystem: what the graphics device keeps for decals, the marks laid
// on level geometry (the Decal entity of the world is made from it): the
// decal definitions, loaded by name from "../Data/Scripts/Decals/<name>.ini"
// and shared by every decal of that name, the vertex ring every decal is
// drawn through, and the two settings the scripts give the decals' ageing
// (R3D.KeepDecals, the video setting "DecalsStayTime").
//
// Definition file: section "General", keys Texture (under "Decals/" in the
// texture folder), Scale, LifeTime, DecayTime, ZScale, CullBackFaces, FPS
// (numbers), BlendMode (a word of the material scripts' blend table) and
// CutTris (an integer, on when not 0). A key that is absent keeps the value
// the definition had (its default, or the value before a reload); ZScale
// and CullBackFaces fall back to 0 and -1 when absent. A number that is not
// finite or a texture name that leads out of its folder counts as absent.
//
// The ring: 4096 simple vertices (format 262), made by Init after the
// material system and released by RenderCleanup before a render device
// goes. A decal that would need more than the ring holds is not drawn.
//
// Main thread only.
#include <cstdint>

#include "core/base/String.h"
#include "render/sprites/DefinitionKeys.h"
#include "render/sprites/SpriteRing.h"

class MaterialSystem;
class RenderDevice;
class Texture;

struct DecalEffect {
  String textureName;
  int32_t blendMode = 6;
  float size = 1.0f;
  float depthScale = 0.0f;
  float cullBackFaces = -1.0f;
  float lifeTime = 6.0f;
  float decayTime = 1.0f;
  float fps = 0.0f;
  bool cutTris = true;
  String name;
  // The material system's notex texture when the definition names none or
  // without a material system; one reference held otherwise.
  Texture* texture = nullptr;

  // Reads the definition file of that name over the current values (see
  // the header) and takes the texture it names, giving the previous one
  // back.
  void Load(const String& definitionName, MaterialSystem* materials);
};

class DecalSystem {
 public:
  static constexpr int kRingVertices = 4096;
  static constexpr const char* kFolder = "../Data/Scripts/Decals/";

  // The ring on the device; false when the device gives none.
  bool Init(RenderDevice* device) { return ring.Init(device); }
  void RenderCleanup() { ring.RenderCleanup(); }

  // The definition of that name, loaded on first request.
  DecalEffect* GetEffect(const char* name, MaterialSystem* materials) {
    return effects.Get(name, materials);
  }
  // Every loaded definition reads its file again in place.
  void Reload(MaterialSystem* materials) { effects.Reload(materials); }

  DefinitionSet<DecalEffect> effects;
  SpriteRing ring{kRingVertices};
  // Multiplies the ageing of decals without animation.
  float stayFactor = 1.0f;
  // While set, decals without animation do not age.
  bool keepDecals = false;
};
