// The HUD's font table: loading on demand and choosing the current font.
#include <cstring>

#include "core/files/DataPath.h"
#include "core/system/diagnostics/EngineLog.h"
#include "ui/hud/HUD.h"

namespace {

bool Same(const String& a, const char* b) {
  return std::strcmp(a.AsChar() ? a.AsChar() : "", b ? b : "") == 0;
}

}  // namespace

int HUD::LoadFont(const char* name, int size, const char* pattern) {
  if (!name || size <= 0 || !freeType) return -1;
  // Names come from scripts: a font file lies in the fonts folder.
  if (!PathStaysInside(name) || std::strchr(name, '\\')) {
    GEngineLog.Print("Font %s refused: not a name in the fonts folder",
                     PrintableText(name).c_str());
    return -1;
  }
  auto font = std::make_unique<GFont>();
  if (!font->Load(device, materials, freeType, name, size, pattern)) return -1;
  fonts.push_back(std::move(font));
  return int(fonts.size()) - 1;
}

void HUD::SetFont(int index) {
  if (index >= 0 && index < int(fonts.size())) currentFont = fonts[size_t(index)].get();
}

int HUD::FindFont(const char* name, const char* pattern, int size, bool anySize) const {
  for (size_t i = 0; i < fonts.size(); ++i) {
    const GFont& font = *fonts[i];
    if (!Same(font.name, name)) continue;
    if (anySize) return int(i);
    if (font.size == size && Same(font.pattern, pattern)) return int(i);
  }
  return -1;
}

void HUD::SetFont(const char* name) {
  if (!name) return;
  SetFont(FindFont(name, nullptr, 0, true));
}

void HUD::SetFont(const char* name, int size) { SetFont(name, nullptr, size); }

void HUD::SetFont(const char* name, const char* pattern, int size) {
  if (!name) return;
  if (size == 0) {
    SetFont(name);
    return;
  }
  const float mean = (float(ViewWidth()) / 1024.0f + float(ViewHeight()) / 768.0f) / 2.0f;
  const int scaled = int(float(size) * mean);
  int index = FindFont(name, pattern ? pattern : "", scaled, false);
  if (index < 0) {
    // A font that failed once is not read again on every call.
    std::string key = std::string(name) + '\n' + (pattern ? pattern : "") + '\n' +
                      std::to_string(scaled);
    if (failedFonts.count(key) == 0) {
      index = LoadFont(name, scaled, pattern);
      if (index < 0) {
        failedFonts.insert(key);
        GEngineLog.Print("Font %s at %d pixels could not be loaded; text uses the default font",
                         PrintableText(name).c_str(), scaled);
      }
    }
  }
  // Text falls back to the default font when the one asked for is missing.
  SetFont(index >= 0 ? index : 0);
}
