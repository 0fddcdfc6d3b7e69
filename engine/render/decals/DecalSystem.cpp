/*
 * Reads a decal definition's settings over its current values, then exchanges its texture for the
 * one now named.
 */
#include "render/decals/DecalSystem.h"

void DecalEffect::Load(const String& definitionName, MaterialSystem* materials) {
  using namespace definition_keys;
  name = definitionName;
  ConfigFile file;
  if (Open(file, DecalSystem::kFolder, definitionName)) {
    ReadTextureName(file, "Texture", textureName);
    ReadFloat(file, "Scale", size);
    ReadFloat(file, "LifeTime", lifeTime);
    ReadFloat(file, "DecayTime", decayTime);
    if (!ReadFloat(file, "ZScale", depthScale)) depthScale = 0.0f;
    if (!ReadFloat(file, "CullBackFaces", cullBackFaces)) cullBackFaces = -1.0f;
    ReadFloat(file, "FPS", fps);
    // Read into a local, so blendMode changes only when the read reports success.
    int mode = 0;
    if (ReadBlendMode(file, "BlendMode", mode)) blendMode = mode;
    int cut = 0;
    if (ReadInt(file, "CutTris", cut)) cutTris = cut != 0;
  }
  // Outside the if: with no file opened, the exchange still runs, using the textureName already
  // held.
  ExchangeTexture(materials, "Decals/", textureName, texture);
}
