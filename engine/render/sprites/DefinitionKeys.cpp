/*
 * Reads typed values from one section of a definition file and swaps the textures those
 * definitions name. Open loads the file, and the readers then return false and leave the output
 * alone when a key is missing, so a caller can set defaults beforehand. ExchangeTexture turns a
 * name that was read into a texture reference.
 */
#include "render/sprites/DefinitionKeys.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/files/DataPath.h"
#include "render/materials/MaterialSystem.h"
#include "render/materials/ScriptTokenizer.h"

namespace definition_keys {

bool Open(ConfigFile& file, const char* folder, const String& name) {
  return PathStaysInside(name.AsChar()) && file.Load(String(folder) + name + ".ini") != 0;
}

bool ReadFloat(const ConfigFile& file, const char* key, float& out) {
  const char* text = file.GetString(kSection, key);
  if (!text) return false;
  const double value = std::atof(text);
  // The check is made on the double, because narrowing a value beyond float's range is undefined.
  // Text that isn't a number reads as 0 and still counts as read.
  if (!std::isfinite(value) || std::fabs(value) > 3.4e38) return false;
  out = float(value);
  return true;
}

bool ReadInt(const ConfigFile& file, const char* key, int& out) {
  const char* text = file.GetString(kSection, key);
  if (!text) return false;
  out = std::atoi(text);
  return true;
}

bool ReadTextureName(const ConfigFile& file, const char* key, String& out) {
  const char* text = file.GetString(kSection, key);
  if (!text) return false;
  // An empty value passes and clears the name; ExchangeTexture then picks the built-in texture.
  if (*text && !PathStaysInside(text)) return false;
  out = String(text);
  return true;
}

bool ReadBlendMode(const ConfigFile& file, const char* key, int& out) {
  const char* text = file.GetString(kSection, key);
  if (!text) return false;
  // The first word only: what follows a blank is a comment of the author's.
  char word[ScriptTokenizer::kMaxToken + 1] = {};
  size_t length = 0;
  while (text[length] == ' ' || text[length] == '\t') ++text;
  // Stopping at kMaxToken leaves the zeroed last byte of word as its terminator, so a longer word
  // is cut.
  while (text[length] && text[length] != ' ' && text[length] != '\t' &&
         length < ScriptTokenizer::kMaxToken)
    ++length;
  std::memcpy(word, text, length);
  WordTokenizer tokenizer;
  tokenizer.SetWord(word);
  out = tokenizer.ParseBlendMode();
  return true;
}

void ExchangeTexture(MaterialSystem* materials, const char* folder, const String& name,
                     Texture*& texture) {
  if (!materials) return;
  Texture* const notex = materials->GetBuiltIn(MaterialSystem::kNoTex);
  Texture* previous = texture;
  // The new texture is obtained before the previous one is released, so exchanging a texture for
  // itself doesn't drop it in between. The built-in one is not released here.
  texture = name.Len() == 0 ? notex : materials->CreateTexture((String(folder) + name).AsChar(), 0, 0);
  if (previous && previous != notex) materials->ReleaseTexture(previous, false);
}

}  // namespace definition_keys
