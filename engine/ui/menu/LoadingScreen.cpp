// The loading screen: its textures, progress and self-drawn frames.
#include "ui/menu/LoadingScreen.h"

#include <algorithm>
#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/View.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"

namespace {

// IsMultiplayerMap compares a level name with these beginnings only, so a map counts as
// multiplayer by its name and not by its content.
const char* const kMultiplayerPrefixes[] = {"DM_", "DMORV_", "CTF_", "dm_", "dmorv_", "ctf_"};

bool IsMultiplayerMap(const String& level) {
  for (const char* prefix : kMultiplayerPrefixes)
    if (level.IsPrefix(prefix)) return true;
  return false;
}

// Null without a graphics device. Render then draws with a viewport of its own.
DeviceView* ActiveView() {
  return EngineGraphics() ? EngineGraphics()->GetActiveView() : nullptr;
}

}  // namespace

LoadingScreen::~LoadingScreen() {
  // Deactivation resets the progress and the shared pictures, but icon textures outlive it, so the
  // loop below releases them separately.
  Activate(false, 0, "", "");
  for (Icon& icon : icons) ReleaseMenuTexture(icon.texture);
}

void LoadingScreen::ReleaseAll() {
  ReleaseMenuTexture(background);
  ReleaseMenuTexture(gauge);
  ReleaseMenuTexture(picture);
  ReleaseMenuTexture(needle);
  ReleaseMenuTexture(shadow);
}

void LoadingScreen::Activate(bool on, int, const String& pictureArgument, const String& level) {
  // A repeated call in the same state does nothing once a picture name is stored. A call that
  // names a picture passes, as does one made before any name was stored. pictureName is kept
  // across deactivation.
  if (on == active && pictureName.Len() > 0 && pictureArgument.Len() == 0) return;
  if (MenuMaterials()) {
    if (on) {
      // Each texture is loaded only while its pointer is null, so activating again while the
      // screen is up reuses what is there.
      if (!background) background = LoadMenuTexture("HUD/loading/loading");
      // script calls LoadScreen_FillIcons(): When the loading screen comes up.
      CallMenuHook("LoadScreen_FillIcons");
      if (!gauge) gauge = LoadMenuTexture("HUD/loading_screen_pasek.tga");
      // A picture already loaded stays, and so does its name, until a deactivation releases it.
      if (!picture && pictureArgument.Len() > 0) {
        picture = LoadMenuTexture(MenuText(pictureArgument));
        pictureName = pictureArgument;
      }
      if (!shadow) shadow = LoadMenuTexture("HUD/loading/shadow");
      if (!needle) needle = LoadMenuTexture("HUD/loading/pierscien");
      if (IsMultiplayerMap(level)) {
        // The caller's spelling is the fallback. If the level is "dm_ruins" and a folder is called
        // "DM_Ruins", the folder's spelling is shown.
        levelName = level;
        DynamicArray<String> folders;
        GFileMan.FindFiles("../Data/Levels/*", folders, 4);
        for (int i = 0; i < folders.Size(); ++i) {
          if (folders[i].EqualsNoCase(level)) {
            levelName = folders[i];
            break;
          }
        }
      }
    } else {
      // With the total back at 0, Progress is ignored until the next SetOverall.
      ReleaseAll();
      overall = loaded = 0;
      step = bar = 0.0f;
      levelName = "";
    }
  }
  active = on;
  // A negative time marks that Progress has drawn nothing yet, so its first call draws without
  // waiting for the interval.
  lastFrame = -1.0;
  if (on) Render();
}

// step is the percentage per unit between the old total and the new one. From 0, SetOverall(200,
// 50) gives 0.25. SetOverall(300, 50) after it spreads 50 over the 100 added units and gives 0.5.
void LoadingScreen::SetOverall(int count, float amount) {
  // A count of objects: none below 0.
  count = std::max(count, 0);
  // A total that adds no units adds no step: the bar cannot divide by zero.
  if (count != overall) step = amount / float(int64_t(count) - overall);
  overall = count;
}

void LoadingScreen::Progress(int amount) {
  if (!active || overall == 0) return;
  // Held within int, however much the loaders report.
  loaded = int(std::clamp(int64_t(loaded) + amount, int64_t(INT32_MIN), int64_t(INT32_MAX)));
  // At a step of 0.25, 8 units add 2 percent. A negative amount moves the bar back, and the limits
  // below keep it within 0 to 100.
  bar += float(amount) * step;
  if (bar > 100.0f) bar = 100.0f;
  if (bar < 0.0f) bar = 0.0f;
  const double now = MenuNow();
  if (lastFrame < 0.0 || now - lastFrame > kFrameInterval) {
    Render();
    lastFrame = now;
  }
}

void LoadingScreen::SetIcon(int index, int x, int y, const String& name) {
  if (index < 0 || index >= kIcons) return;
  Icon& icon = icons[index];
  icon.x = x;
  icon.y = y;
  icon.name = name;
  // The old texture goes first, and an empty name loads no new one, which leaves the slot undrawn.
  ReleaseMenuTexture(icon.texture);
  if (name.Len() > 0) icon.texture = LoadMenuTexture(MenuText(name));
}

void LoadingScreen::Render() {
  if (!active || !background) return;
  HUD* hud = MenuHud();
  RenderDevice* device = hud ? hud->GetDevice() : nullptr;
  if (!device) return;
  View* view = AsView(ActiveView());
  Viewport own;
  Viewport& frame = view ? view->GetViewport() : own;
  const int W = MenuViewWidth(), H = MenuViewHeight();
  if (!view) {
    own.width = own.deviceWidth = W;
    own.height = own.deviceHeight = H;
  }
  // The viewport may belong to the active view, so its clear colour is put back at the end, even
  // when BeginFrame fails.
  const uint32_t clear = frame.clearColor;
  frame.clearColor = 0;
  if (device->BeginFrame(&frame)) {
    // Positions are laid out for 1024 by 768. In a 2048 by 1536 view both factors are 2, so the
    // picture's x of 370 becomes 740.
    const float sx = float(W) / 1024.0f, sy = float(H) / 768.0f;
    // The level picture is drawn before the background, which therefore lies over it.
    if (picture)
      hud->DrawQuad(picture, sx * 370.0f, sy * 140.0f, float(picture->naturalWidth) * sx,
                    float(picture->naturalHeight) * sy, 0xFFFF0000u, 0, 0, 1, 1);
    hud->DrawQuad(background, 0, 0, float(W), float(H), 0xFFFFFFFFu, 0, 0, 1, 1);
    DrawProgress(sx, sy, W, H);
    for (const Icon& icon : icons)
      if (IsUsableTexture(icon.texture))
        hud->DrawQuad(icon.texture, float(icon.x) * sx, float(icon.y) * sy,
                      float(icon.texture->naturalWidth) * sx,
                      float(icon.texture->naturalHeight) * sy, 0xFFFFFFFFu, 0, 0, 1, 1);
    if (levelName.Len() > 0) {
      hud->SetFont("timesbd", 28);
      const String line = String::Sprintf("Loading map %s...", MenuText(levelName));
      hud->Print(int(sx * 80.0f), int(sy * 660.0f), MenuText(line), 0xFFFFBA7Au, false, 1.0f,
                 800, 600);
    }
    device->EndFrame();
    device->Present(view ? view->GetActiveWindow() : 0);
  }
  frame.clearColor = clear;
}

void LoadingScreen::DrawProgress(float sx, float sy, int W, int H) {
  if (!gauge) return;
  HUD* hud = MenuHud();
  // The alpha reference falls as the bar grows: 255 at 0, 128 at 50 and 1 at 100. The floor below
  // keeps it from reaching 0.
  int reference = int(255.0f - bar * 2.54f);
  if (reference < 1) reference = 1;
  hud->DrawQuadAlphaTest(gauge, sx * 553.0f, 0, float(gauge->naturalWidth) * sx,
                         float(gauge->naturalHeight) * sy, uint8_t(reference), 0, 0, 1, 1);
  if (needle) {
    const POINT pivot = {int(sx * 245.0f), int(sy * 268.0f)};
    // The angle runs evenly from about -2.63 at bar 0 to about -1.03 at bar 100.
    const float angle = 0.016f - ((1.0f - bar * 0.01f) * 1.5947171f + 1.0471976f);
    hud->DrawQuadRotated(needle, sx * 100.0f, sy * -304.0f, float(needle->naturalWidth) * sx,
                         float(needle->naturalHeight) * sy, angle, pivot, 0xFFFFFFFFu);
  }
  if (shadow) {
    const float h = float(shadow->naturalHeight) * sy;
    hud->DrawQuad(shadow, sx * 683.0f, 0, float(shadow->naturalWidth) * sx, h, 0xFFFFFFFFu, 0, 0,
                  1, 1);
    // The same texture along the bottom edge, stretched to the full width. Its vertical
    // coordinates run from 1 to 0, which turns it upside down.
    hud->DrawQuad(shadow, 0, float(H) - h, float(W), h, 0xFFFF0000u, 0, 1, 1, 0);
  }
}
