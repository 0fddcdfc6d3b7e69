/*
 * Fills a trail definition from its file over the values already held, then exchanges its texture.
 */
#include "render/trails/TrailSystem.h"

void TrailEffect::Load(const String& definitionName, MaterialSystem* materials) {
  using namespace definition_keys;
  name = definitionName;
  ConfigFile file;
  if (Open(file, TrailSystem::kFolder, definitionName)) {
    ReadTextureName(file, "Texture", textureName);
    ReadFloat(file, "LifeTime", lifeTime);
    ReadFloat(file, "Width", width);
    ReadFloat(file, "FPS", fps);
    int mode = 0;
    if (ReadBlendMode(file, "BlendMode", mode)) blendMode = mode;
    int constant = 0;
    if (ReadInt(file, "ConstLen", constant)) constLength = constant != 0;
  }
  // Runs even when no file was opened, using the texture name the definition already has.
  ExchangeTexture(materials, "Particles/", textureName, texture);
}
