#pragma once
// The menu fixture (tests/ui/menu/MenuFixture.h) with what the control
// tests read back: the quads the HUD drew (rectangle in view pixels,
// colour, texture handle), the texture handle of a file, and clicks.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/menu/MenuFixture.h"

namespace controltest {

struct Quad {
  int texture = 0;  // handle; 0 for none
  float x = 0, y = 0, w = 0, h = 0;
  uint32_t colour = 0;
  int primitives = 0;  // 2 for a quad, more for a line of text
};

// The scripts' side of the controls: every call lands in `calls`.
inline const char kControlScripts[] =
    "function VexMenu:AfterControlChange(name) note('change:' .. name) end "
    "function VexMenu:SwapTextButtonEx(name, forward) note('swap:' .. name .. ':' .. forward) end "
    "function VexMenu:RenderPlayerModel(name) note('render:' .. name) end "
    "function VexMenu:ReleasePlayerModel(name) note('release:' .. name) end "
    "Cfg = {} function Cfg:Save() note('save') end "
    "function Cfg_ClearKeyBinding(key) note('unbind:' .. key) end ";

class ControlTest : public menutest::MenuTest {
 public:
  void SetUp() override {
    MenuTest::SetUp();
    GScript.DoString("%s", kControlScripts);
    // The keyboard types a-z, 1-9 and 0, and the space.
    for (int letter = 0; letter < 26; ++letter) device.characters[4 + letter] = 'a' + letter;
    for (int digit = 1; digit <= 9; ++digit) device.characters[29 + digit] = '0' + digit;
    device.characters[39] = '0';
    device.characters[44] = ' ';
  }
  // A key going down (and, with `up`, coming back up) on the page.
  bool Key(int code, MenuEvent kind = kMenuPress) {
    return menu->MenuScreen::SendEvent(kind, code, nullptr);
  }
  // Every draw since the log was last cleared, as its bounding box in whole
  // pixels (the HUD's half-pixel shift undone).
  std::vector<Quad> Quads() const {
    std::vector<Quad> quads;
    for (const NullDraw& draw : Draws()) {
      const hudtest::Vertex* v = Vertices(draw.first);
      Quad q;
      float right = -1e9f, bottom = -1e9f;
      q.x = q.y = 1e9f;
      for (int i = 0; i < draw.primitives * 3; ++i) {
        q.x = std::min(q.x, PixelX(v[i].x));
        q.y = std::min(q.y, PixelY(v[i].y));
        right = std::max(right, PixelX(v[i].x));
        bottom = std::max(bottom, PixelY(v[i].y));
      }
      // Whole pixels (the clip coordinates round a little off).
      q.w = std::round(right - q.x);
      q.h = std::round(bottom - q.y);
      q.x = std::round(q.x + 0.5f);
      q.y = std::round(q.y + 0.5f);
      q.colour = draw.state.states.color;
      q.primitives = draw.primitives;
      q.texture =
          draw.state.stages[0].colorOp == kStageOpSelectColor ? 0 : draw.state.stages[0].texture;
      quads.push_back(q);
    }
    return quads;
  }
  // The quads of one texture.
  std::vector<Quad> QuadsOf(int texture) const {
    std::vector<Quad> out;
    for (const Quad& q : Quads())
      if (q.texture == texture && q.primitives == 2) out.push_back(q);
    return out;
  }
  // The x spans a texture covers, joined where they touch.
  std::vector<std::pair<int, int>> SpansX(int texture) const {
    std::vector<std::pair<int, int>> spans;
    std::vector<Quad> quads = QuadsOf(texture);
    std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.x < b.x; });
    for (const Quad& q : quads) {
      const int left = int(q.x + 0.5f), right = int(q.x + q.w + 0.5f);
      if (!spans.empty() && left <= spans.back().second)
        spans.back().second = std::max(spans.back().second, right);
      else
        spans.emplace_back(left, right);
    }
    return spans;
  }
  // The handle of the texture the material system gives for the name (held
  // until the test ends, so that the items get the same one).
  int Handle(const char* name) {
    Texture* texture = materials.CreateTexture(name, 10, 0);
    if (!texture) return 0;
    held.push_back(texture);
    return texture->handle;
  }
  void TearDown() override {
    menu.reset();
    for (Texture* texture : held) materials.ReleaseTexture(texture, false);
    held.clear();
    MenuTest::TearDown();
  }
  std::vector<Texture*> held;
  // A frame of the page (layout and hover), then the log emptied.
  void Frame() {
    menu->Render();
    null.record->ClearLog();
  }
  // Moves the mouse there, lays the page out, presses and releases `code`.
  void Click(int x, int y, int code = 1) {
    MoveMouse(x, y);
    Frame();
    menu->MenuScreen::SendEvent(kMenuPress, code, nullptr);
    menu->MenuScreen::SendEvent(kMenuRelease, code, nullptr);
  }
  void Release(int x, int y, int code = 1) {
    MoveMouse(x, y);
    Frame();
    menu->MenuScreen::SendEvent(kMenuRelease, code, nullptr);
  }
  int TextHeight(int size = 40) {
    hud.SetFont("vexfont", "", size);
    return hud.GetTextHeight();
  }
  int TextWidth(const char* text, int size = 40) {
    hud.SetFont("vexfont", "", size);
    return hud.GetTextWidth(text);
  }
};

}  // namespace controltest
