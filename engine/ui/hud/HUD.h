#pragma once
// HUD: the engine's one 2D layer. Everything drawn over the 3D view goes
// through it: the menus, the console, screen effects and the scripts' own
// HUD (the HUD library). The graphics device makes one, Inits it once its
// render device and material system exist, and destroys it with itself.
//
// Drawing is immediate: each primitive writes its vertices into one ring
// vertex buffer (8192 vertices of 24 bytes, format 262: x, y, z, ARGB
// colour, u, v), sets its own texture stages and render states and draws
// before it returns. A primitive of n vertices starts at the ring's next
// vertex, or at 0 when it would pass the end; it never straddles the end.
//
// Positions are pixels of the active view, y down, mapped to clip space
// with the view's size (ViewWidth, ViewHeight): cx = 2(x - 0.5)/W - 1,
// cy = -(2(y - 0.5)/H - 1); DrawRect alone has no half-pixel shift.
//
// Text (HudText.cpp) is drawn in the current font (GFont.h), 128 glyphs a
// draw, with colour markup: '#' and one character. '#0'..'#9' and
// '#a'..'#f' pick an entry of TextColorTable, any other character is
// swallowed; the pair is never drawn. A code's colour lasts to the next
// space. Codes only colour text whose own colour is not black (shadows
// stay black) and only while multi-colour is on. Every text operation reads
// its text up to its terminating zero and never past it, holds no fixed
// buffer and takes texts of any length.
//
// Fonts (HudFonts.cpp) are loaded on demand by name and screen-scaled
// size and kept until the HUD goes; the first, "arial" at 10 pixels, is the
// default font that text falls back to.
//
// Failures are values: Init 0, LoadFont -1; a failed vertex lock draws
// nothing. Main thread only.

#include <cstdint>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/base/String.h"
#include "core/math/VertexTypes.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "ui/console/GameConsole.h"
#include "ui/hud/GFont.h"

class Material;
class MaterialSystem;
struct MaterialInput;

namespace fontraster {
struct Library;
}

// A rectangle in units of the 1024 x 768 layout screen.
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The colours of the markup codes '#0'..'#9', '#a'..'#f'.
extern const uint32_t TextColorTable[16];

// The framed panel HUD::DrawBorder and the console draw (the menu items'
// border); made through the factory the menu code installs. Until it
// does, no panel is drawn.
class HudPanel {
 public:
  virtual ~HudPanel() = default;
  virtual void SetSize(int width, int height) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual void CalcPosition() = 0;
  virtual void Render() = 0;
};
using HudPanelFactory = HudPanel* (*)();
// Installs the factory (null: no panels) and returns the previous one.
HudPanelFactory SetHudPanelFactory(HudPanelFactory factory);
// A new panel, or null while no factory is installed.
HudPanel* MakeHudPanel();

class HUD {
 public:
  // The default material's quad, in whole pixels.
  struct QuadDef {
    Material* material = nullptr;  // null: "hud_trans"
    Texture* texture = nullptr;
    uint32_t color = 0xFFFFFFFFu;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    int x = 0, y = 0, w = 0, h = 0;
  };

  static constexpr int kRingVertices = 8192;
  static constexpr int kVertexFormat = 262;
  static constexpr int kVertexStride = 24;
  static constexpr int kChunkGlyphs = 128;

  HUD();
  ~HUD();
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;

  // The ring buffer on the device, FreeType, the default font "arial" 10,
  // the material "hud_trans", the console and the boss-health texture. 1,
  // or 0 when the buffer, FreeType or the default font cannot be made
  // (what was made stays until Destroy).
  int Init(RenderDevice* device, MaterialSystem* materials);
  // Frees the ring buffer and lets go of the device; drawing needs a new
  // Init.
  void RenderCleanup();
  // Frees the buffer, FreeType, the boss-health texture and the panel.
  void Destroy();

  // The ring buffer as the only stream, the material system's shader for
  // format 262, no pixel shader, identity world, view and projection.
  void SetRenderState();
  void SetTransparency(uint8_t value) { transparency = value; }
  uint8_t GetTransparency() const { return transparency; }
  void UseMultiColor(bool on) { multiColor = on; }
  bool IsMultiColor() const { return multiColor; }

  // Primitives.
  void DrawQuad(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
  void DrawQuadOverlay(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                       float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
  void DrawQuadAlphaTest(Texture* texture, float x, float y, float w, float h, uint8_t reference,
                         float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
  // A w x h quad centred on (pivot.x, y) turned by angle radians about the
  // pivot; x has no effect.
  void DrawQuadRotated(Texture* texture, float x, float y, float w, float h, float angle,
                       const POINT& pivot, uint32_t colour);
  void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour);
  void DrawQuadShader(Material* material, float x, float y, float w, float h,
                      MaterialInput* input, uint32_t colour, float u0 = 0.0f, float v0 = 0.0f,
                      float u1 = 1.0f, float v1 = 1.0f);
  void DrawQuad(const QuadDef& quad);
  void DrawTiles(Texture* texture, float x, float y, float w, float h, bool scaleToScreen);
  void DrawBorder(int x, int y, int w, int h);
  void DrawBossHealth(int health);
  // Shows the texture over the whole view, frame after frame, for the
  // milliseconds (the engine's clock), then lets the texture go. Nothing
  // else runs meanwhile: no window messages, no game. Nothing happens
  // without a device or when the texture cannot be made.
  void DrawImageAndWait(const char* texture, long milliseconds);

  // Text (HudText.cpp).
  void Print(int x, int y, const char* text, uint32_t colour, bool scaleToScreen = false,
             float scale = 1.0f, int screenWidth = 800, int screenHeight = 600);
  void Print(const RECT& rect, const char* text, uint32_t colour, bool scaleToScreen = false,
             float scale = 1.0f, int screenWidth = 800, int screenHeight = 600);
  int GetTextWidth(const char* text) const;
  int GetTextHeight() const;
  int GetTextHeight(const char* text) const;
  static String StripColorInfo(const String& text);
  static String ColorSubstr(const String& text, int count);

  // Fonts (HudFonts.cpp).
  int LoadFont(const char* name, int size, const char* pattern = nullptr);
  void SetFont(int index);
  void SetFont(const char* name);
  void SetFont(const char* name, int size);
  void SetFont(const char* name, const char* pattern, int size);
  const GFont* GetCurrentFont() const { return currentFont; }
  int GetFontCount() const { return int(fonts.size()); }
  const GFont& GetFont(int index) const { return *fonts[index]; }

  GameConsole& Console() { return console; }
  RenderDevice* GetDevice() const { return device; }
  MaterialSystem* GetMaterials() const { return materials; }

  // The active view's size in pixels: the viewport drawn last
  // (ScreenVertex::FX, FY), 1024 x 768 before any.
  static int ViewWidth();
  static int ViewHeight();

  // Ring state, for tests.
  int NextVertex() const { return nextVertex; }
  int CurrentFirstVertex() const { return firstVertex; }

 private:
  friend class GameConsole;
  // Takes n ring vertices and locks them; null (nothing to draw) when the
  // lock fails. The first vertex is in firstVertex.
  ScreenVertex* TakeVertices(int n);
  void WriteQuad(ScreenVertex* out, float x, float y, float w, float h, uint32_t colour, float u0,
                 float v0, float u1, float v1) const;
  void DrawPlainQuad(Texture* texture, float x, float y, float w, float h, uint32_t colour,
                     float u0, float v0, float u1, float v1, bool overlay);
  void SetStates(uint8_t blend, uint32_t colour);
  void BindTexture(Texture* texture);
  void PrintPlain(int x, int y, const char* text, size_t length, uint32_t colour, float sx,
                  float sy);
  void PrintMarked(int x, int y, const char* text, size_t length, uint32_t colour, float sx,
                   float sy);
  int LineWidth(const char* text, size_t length) const;
  int FindFont(const char* name, const char* pattern, int size, bool anySize) const;

  RenderDevice* device = nullptr;
  int vertexBuffer = -1;
  int nextVertex = 0;
  int firstVertex = 0;
  GameConsole console;
  MaterialSystem* materials = nullptr;
  // Fonts are kept by pointer so that the current font stays put while the
  // table grows.
  std::vector<std::unique_ptr<GFont>> fonts;
  GFont* currentFont = nullptr;
  Material* material = nullptr;
  uint8_t transparency = 255;
  bool multiColor = true;
  Texture* bossHealth = nullptr;
  HudPanel* border = nullptr;
  fontraster::Library* freeType = nullptr;
  std::set<std::string> failedFonts;
};

// The text with each backslash-'n' pair turned into a space and a line
// break (the length stays).
String PrepareString(const String& text);
