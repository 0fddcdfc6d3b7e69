#pragma once
// The user interface over an opened OpenGL device, for the golden pictures
// of the menus and the card board: the data folder (the test's files), a
// 640 x 480 view for the HUD, the engine's Lua state with the test's
// scripts, the material system and an initialised HUD, an input system
// over a fake keyboard and mouse on the input link, and a main menu
// installed as the engine's. Everything is put back, in reverse, when the
// rig goes; it must go before the test reads the picture's messages.

#include <memory>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/math/VertexTypes.h"
#include "core/script/Script.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"
#include "render/materials/MaterialSystem.h"
#include "tests/support/FakeInputDevice.h"
#include "tests/support/FakeInputEngineLink.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/TempFolder.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

// Pictures the golden tests draw with, as TGA files.
namespace goldenpictures {

// A w x h picture: the fill with a one-texel frame of the edge colour.
inline std::string Framed(int w, int h, uint32_t fill, uint32_t edge) {
  testimage::Tga tga;
  tga.width = w;
  tga.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      tga.texels.push_back(x == 0 || y == 0 || x == w - 1 || y == h - 1 ? edge : fill);
  return testimage::TgaFile(tga);
}

// A cursor arrow: opaque white with a black edge, clear elsewhere.
inline std::string Arrow() {
  testimage::Tga tga;
  tga.width = tga.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      tga.texels.push_back(x > y ? 0u : x == y || x == 0 ? 0xFF000000u : 0xFFFFFFFFu);
  return testimage::TgaFile(tga);
}

// Debian's DejaVu fonts under the names the HUD's texts ask for: "arial"
// (the default) and "timesbd" (the card board's and the level map's).
inline void WriteSansAndSerifFonts(TempFolder& folder) {
  folder.Write("data/fonts/arial.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  folder.Write("data/fonts/timesbd.ttf",
               TempFolder::Read("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"));
}

struct NamedPicture {
  const char* name;  // under data/textures/, without ".tga"
  std::string picture;
};

// The corners and edges of the HUD's panels (HUD::DrawBorder): clear
// corners with a rim, solid edges of it.
inline std::vector<NamedPicture> PanelFrame(uint32_t rim) {
  return {
      {"HUD/border/naroznik_lewy_dol", Framed(24, 24, 0x00000000u, rim)},
      {"HUD/border/naroznik_lewy_gora", Framed(24, 24, 0x00000000u, rim)},
      {"HUD/border/naroznik_prawy_dol", Framed(24, 24, 0x00000000u, rim)},
      {"HUD/border/naroznik_prawy_gora", Framed(24, 24, 0x00000000u, rim)},
      {"HUD/border/ramka_dolna_srodek", Framed(8, 10, rim, rim)},
      {"HUD/border/ramka_gorna_srodek", Framed(8, 10, rim, rim)},
      {"HUD/border/ramka_lewa", Framed(10, 8, rim, rim)},
      {"HUD/border/ramka_prawa", Framed(10, 8, rim, rim)},
  };
}

}  // namespace goldenpictures

class UiGoldenRig {
 public:
  UiGoldenRig(RenderDevice* device, const std::string& dataFolder, const char* scripts)
      : scope(dataFolder), materials(device) {
    scriptsReady = GScript.Init();
    GScript.DoString("%s", scripts);
    keyboard.focusWindow = 7;
    previousLink = SetInputEngineLink(&link);
    materials.Init();
    hudReady = hud.Init(device, &materials) == 1;
    previousHud = SetScriptHud(&hud);
    input = std::make_unique<DIInputSystem>(7, keyboard, GScript);
    link.input = input.get();
    menu = std::make_unique<VexMenu>();
    menu->EnableSplash(false);
    previousMenu = SetMainMenu(menu.get());
  }
  ~UiGoldenRig() {
    SetMainMenu(previousMenu);
    menu.reset();
    link.input = nullptr;
    input.reset();
    SetScriptHud(previousHud);
    SetInputEngineLink(previousLink);
  }
  UiGoldenRig(const UiGoldenRig&) = delete;
  UiGoldenRig& operator=(const UiGoldenRig&) = delete;

  bool Ready() const { return scriptsReady && hudReady; }

 private:
  // Made first and gone last: the data folder and the view's size, and the
  // Lua state once everything holding it went.
  struct Scope {
    explicit Scope(const std::string& folder) {
      SetDataFolder(folder.c_str());
      ScreenVertex::FX = 640.0f;
      ScreenVertex::FY = 480.0f;
    }
    ~Scope() {
      GScript.Release();
      ScreenVertex::FX = 0.0f;
      ScreenVertex::FY = 0.0f;
    }
  } scope;

 public:
  MaterialSystem materials;
  HUD hud;
  FakeInputDevice keyboard;
  FakeInputEngineLink link;
  std::unique_ptr<DIInputSystem> input;
  std::unique_ptr<VexMenu> menu;

 private:
  bool scriptsReady = false;
  bool hudReady = false;
  InputEngineLink* previousLink = nullptr;
  HUD* previousHud = nullptr;
  VexMenu* previousMenu = nullptr;
};
