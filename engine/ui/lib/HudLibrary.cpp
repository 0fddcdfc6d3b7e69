// The HUD library.
#include <cmath>
#include <cstdint>

#include "core/script/Script.h"
#include "render/materials/MaterialSystem.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/lib/InterfaceLibraries.h"

namespace {

// A texture a script hands back, when the material system knows it.
Texture* TextureArgument(lua_State* L, int slot, HUD& hud) {
  void* value = Script(L).GetLightUD(slot, nullptr);
  MaterialSystem* materials = hud.GetMaterials();
  return materials && materials->IsTexture(value) ? static_cast<Texture*>(value) : nullptr;
}

// A packed ARGB number: numbers above 2^31 and negative ones alike.
uint32_t ColourArgument(lua_State* L, int slot, uint32_t fallback) {
  if (lua_isnoneornil(L, slot)) return fallback;
  const double value = double(Script(L).GetFloat(slot, 0.0f));
  if (!std::isfinite(value)) return fallback;
  const double exact = lua_tonumber(L, slot);
  const double clamped = std::fmax(-4294967296.0, std::fmin(4294967295.0, std::trunc(exact)));
  return uint32_t(int64_t(clamped));
}

uint32_t Pack(int alpha, int red, int green, int blue) {
  return uint32_t(alpha & 0xFF) << 24 | uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 |
         uint32_t(blue & 0xFF);
}

int PrintXY(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  int x = script.GetInt(1, 0);
  int y = script.GetInt(2, 0);
  const char* text = script.GetString(3, nullptr);
  const char* font = script.GetString(4, nullptr);
  const int red = script.GetInt(5, 0);
  const int green = script.GetInt(6, 255);
  const int blue = script.GetInt(7, 0);
  const int size = script.GetInt(8, 0);
  hud->SetRenderState();
  if (font)
    hud->SetFont(font, size);
  else
    hud->SetFont(0);
  if (!text) return 0;
  if (x < 0) x = (HUD::ViewWidth() - hud->GetTextWidth(text)) >> 1;
  if (y < 0) y = (HUD::ViewHeight() - hud->GetTextHeight(text)) >> 1;
  hud->Print(x, y, text, Pack(255, red, green, blue), false, 1.0f, 800, 600);
  return 0;
}

int DrawRect(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  hud->DrawRect(script.GetFloat(1, 0), script.GetFloat(2, 0), script.GetFloat(3, 0),
                script.GetFloat(4, 0), ColourArgument(L, 5, 0));
  return 0;
}

int DrawQuad(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  hud->DrawQuad(TextureArgument(L, 1, *hud), script.GetFloat(2, 0), script.GetFloat(3, 0),
                script.GetFloat(4, 0), script.GetFloat(5, 0), ColourArgument(L, 6, 0xFFFFFFFFu),
                script.GetFloat(7, 0), script.GetFloat(8, 0), script.GetFloat(9, 1.0f),
                script.GetFloat(10, 1.0f));
  return 0;
}

int DrawQuadRGBA(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  const uint32_t colour = Pack(script.GetInt(9, 255), script.GetInt(6, 255),
                               script.GetInt(7, 255), script.GetInt(8, 255));
  hud->DrawQuad(TextureArgument(L, 1, *hud), script.GetFloat(2, 0), script.GetFloat(3, 0),
                script.GetFloat(4, 0), script.GetFloat(5, 0), colour, script.GetFloat(10, 0.01f),
                script.GetFloat(11, 0.01f), script.GetFloat(12, 0.99f), script.GetFloat(13, 0.99f));
  return 0;
}

int DrawQuadRotated(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  POINT pivot;
  pivot.x = script.GetInt(7, 0);
  pivot.y = script.GetInt(8, 0);
  const uint32_t colour = Pack(script.GetInt(12, 255), script.GetInt(9, 255),
                               script.GetInt(10, 255), script.GetInt(11, 255));
  hud->DrawQuadRotated(TextureArgument(L, 1, *hud), script.GetFloat(2, 0), script.GetFloat(3, 0),
                       script.GetFloat(4, 0), script.GetFloat(5, 0), script.GetFloat(6, 0), pivot,
                       colour);
  return 0;
}

int SetTransparency(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  // 2.55 as a double: 100 gives 254.99999... and so 254.
  const double value = double(Script(L).GetFloat(1, 100.0f)) * 2.55;
  const double bounded = std::isfinite(value) ? std::fmax(-2e9, std::fmin(2e9, value)) : 0.0;
  hud->SetTransparency(uint8_t(int64_t(bounded) & 0xFF));
  return 0;
}

int GetTransparency(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script(L).PushInt(hud->GetTransparency());
  return 1;
}

int DrawBossHealth(lua_State* L) {
  if (HUD* hud = GetScriptHud()) hud->DrawBossHealth(Script(L).GetInt(1, 0));
  return 0;
}

int DrawBorder(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  hud->DrawBorder(script.GetInt(1, 0), script.GetInt(2, 0), script.GetInt(3, 1024),
                  script.GetInt(4, 768));
  return 0;
}

int GetTextWidth(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  script.PushInt(hud->GetTextWidth(script.GetString(1, "")));
  return 1;
}

int GetTextHeight(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  const char* text = script.GetString(1, nullptr);
  script.PushInt(text ? hud->GetTextHeight(text) : hud->GetTextHeight());
  return 1;
}

int SetFont(lua_State* L) {
  HUD* hud = GetScriptHud();
  if (!hud) return 0;
  Script script(L);
  hud->SetFont(script.GetString(1, ""), script.GetInt(2, 0));
  return 0;
}

int PrepareStringEntry(lua_State* L) {
  if (!GetScriptHud()) return 0;
  Script script(L);
  const String prepared = PrepareString(String(script.GetString(1, "")));
  script.PushString(prepared.AsChar() ? prepared.AsChar() : "");
  return 1;
}

int StripColorInfo(lua_State* L) {
  Script script(L);
  const String stripped = HUD::StripColorInfo(String(script.GetString(1, "")));
  script.PushString(stripped.AsChar() ? stripped.AsChar() : "");
  return 1;
}

int ColorSubstr(lua_State* L) {
  Script script(L);
  const String text(script.GetString(1, ""));
  const String part = HUD::ColorSubstr(text, script.GetInt(2, 100));
  script.PushString(part.AsChar() ? part.AsChar() : "");
  return 1;
}

}  // namespace

// lua library: The 2D layer over the game's view: text in the HUD's fonts
//   with colour codes ('#' and 0-9 or a-f), quads, outlines and the boss
//   gauge, in pixels of the view; a colour code's colour lasts to the next
//   space. Without a graphics device every function but StripColorInfo and
//   ColorSubstr does nothing and answers nothing.
const luaL_Reg kHudLibrary[] = {
    // lua (x = 0, y = 0, text, font, red = 0, green = 255, blue = 0, size = 0) -> nothing:
    //   Prints text in the font (the default font without one) at its
    //   screen-scaled size, which stays current; x or y below 0 centres it on
    //   the view.
    {"PrintXY", PrintXY},
    // lua (x0 = 0, y0 = 0, x1 = 0, y1 = 0, colour = 0) -> nothing: Draws a
    //   rectangle's outline in the ARGB colour.
    {"DrawRect", DrawRect},
    // lua (texture, x, y, w, h, colour = 0xFFFFFFFF, u0, v0, u1 = 1, v1 = 1) -> nothing:
    //   Draws the texture (untextured without one) in the ARGB colour; the
    //   other numbers default to 0.
    {"DrawQuad", DrawQuad},
    // lua (texture, x, y, w, h, red, green, blue, alpha, u0, v0, u1, v1) -> nothing:
    //   Draws the texture in the colour of four parts (each 255 by default),
    //   sampled from 0.01 to 0.99 unless told otherwise.
    {"DrawQuadRGBA", DrawQuadRGBA},
    // lua (texture, x, y, w, h, angle, pivotX, pivotY, red, green, blue, alpha) -> nothing:
    //   Draws a w x h quad centred on (pivotX, y), turned by angle radians
    //   about the pivot; positions 0 and colour parts 255 by default.
    {"DrawQuadRotated", DrawQuadRotated},
    // lua (percent = 100) -> nothing: Sets the HUD's transparency byte to
    //   the low byte of trunc(percent * 2.55) (100 gives 254).
    {"SetTransparency", SetTransparency},
    // lua () -> value: The transparency byte, 0 to 255.
    {"GetTransparency", GetTransparency},
    // lua (health = 0) -> nothing: Draws the boss's health gauge at the top
    //   of the view, cleared clockwise as health falls from 100; 0 draws
    //   nothing.
    {"DrawBossHealth", DrawBossHealth},
    // lua (x = 0, y = 0, w = 1024, h = 768) -> nothing: Draws a framed panel
    //   (the menus' border item, made on first use; nothing without a device).
    {"DrawBorder", DrawBorder},
    // lua (text = "") -> width: The widest line of text in the current font,
    //   in pixels; colour codes have no width.
    {"GetTextWidth", GetTextWidth},
    // lua ([text]) -> height: The height of text's lines, or of one line
    //   without a text.
    {"GetTextHeight", GetTextHeight},
    // lua (name = "", size = 0) -> nothing: Makes the font of that name at
    //   the screen-scaled size current, loading it on first use; size 0
    //   takes the first loaded one of that name (none loaded: the current
    //   font stays); a font that cannot load, or a name leaving the fonts
    //   folder, leaves the default font current.
    {"SetFont", SetFont},
    // lua (text = "") -> text: Each backslash-n becomes a space and a line
    //   break.
    {"PrepareString", PrepareStringEntry},
    // lua (text = "") -> text: The text without its colour codes (a final
    //   '#' is dropped).
    {"StripColorInfo", StripColorInfo},
    // lua (text = "", count = 100) -> text: The first count + 1 visible
    //   characters with the colour codes before them.
    {"ColorSubstr", ColorSubstr},
    {nullptr, nullptr}};
