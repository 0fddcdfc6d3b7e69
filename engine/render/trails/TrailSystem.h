#pragma once
// TrailSystem: what the graphics device keeps for trails, the ribbons that
// moving things leave behind (the Trail entity of the world is made from
// it): the trail definitions, loaded by name from
// "../Data/Scripts/Trails/<name>.ini" and shared by every trail of that
// name, and the vertex ring every trail is drawn through.
//
// Definition file: section "General", keys Texture (under "Particles/" in
// the texture folder), LifeTime, Width, FPS (numbers), BlendMode (a word of
// the material scripts' blend table; an unknown word gives -1) and
// ConstLen (an integer, on when not 0). A key that is absent keeps the
// value the definition had (its default, or the value before a reload); a
// number that is not finite or a texture name that leads out of its folder
// counts as absent.
//
// The ring: 4096 simple vertices (format 262), made by Init after the
// material system and released by RenderCleanup before a render device
// goes. A strip that would need more than the ring holds is not drawn.
//
// Main thread only.
#include <cstdint>

#include "core/base/String.h"
#include "render/sprites/DefinitionKeys.h"
#include "render/sprites/SpriteRing.h"

class MaterialSystem;
class RenderDevice;
class Texture;

struct TrailEffect {
  String name;
  String textureName;
  int32_t blendMode = 5;
  // Ribbon width in world units (times the trail's own scale).
  float width = 0.1f;
  // How long a node lasts: seconds, or travelled distance with constLength.
  float lifeTime = 1.0f;
  float fps = 0.0f;
  bool constLength = false;
  // The material system's notex texture when the definition names none;
  // one reference held otherwise.
  Texture* texture = nullptr;

  // Reads the definition file of that name over the current values and
  // takes the texture it names, giving the previous one back.
  void Load(const String& definitionName, MaterialSystem* materials);
};

class TrailSystem {
 public:
  static constexpr int kRingVertices = 4096;
  static constexpr const char* kFolder = "../Data/Scripts/Trails/";

  bool Init(RenderDevice* device) { return ring.Init(device); }
  void RenderCleanup() { ring.RenderCleanup(); }

  // The definition of that name, loaded on first request.
  TrailEffect* GetEffect(const char* name, MaterialSystem* materials) {
    return effects.Get(name, materials);
  }
  // Every loaded definition reads its file again in place.
  void Reload(MaterialSystem* materials) { effects.Reload(materials); }

  DefinitionSet<TrailEffect> effects;
  SpriteRing ring{kRingVertices};
};
