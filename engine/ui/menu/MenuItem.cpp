// The menu item base: layout, hover, click, plate and help line.
#include "ui/menu/MenuItem.h"

#include <cmath>

#include "core/script/Script.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

namespace {

// An empty name means no sound, and without a main menu the call does nothing.
void PlaySound(const String& sound) {
  if (sound.Len() == 0) return;
  if (VexMenu* menu = GetMainMenu()) menu->PlayMenuSound(MenuText(sound), false);
}

// The order fixes the indices in plateTextures: 0 and 2 are the end caps, 1 is the middle piece
// that is repeated between them.
const char* const kPlatePieces[3] = {"_lewa", "_centrum", "_prawa"};

}  // namespace

MenuItem::MenuItem() = default;

MenuItem::~MenuItem() {
  for (Texture*& texture : plateTextures) ReleaseMenuTexture(texture);
}

// True means there is a HUD, so callers use MenuHud() after it without another null check. The
// font stays selected for the measuring or printing that follows.
bool MenuItem::SelectBigFont() const {
  HUD* hud = MenuHud();
  if (hud) hud->SetFont(MenuText(bigFont), MenuText(bigFontTexture), bigFontSize);
  return hud != nullptr;
}

bool MenuItem::SelectSmallFont() const {
  HUD* hud = MenuHud();
  if (hud) hud->SetFont(MenuText(smallFont), MenuText(smallFontTexture), smallFontSize);
  return hud != nullptr;
}

// The scale must be fresh before CalcPosition multiplies by it. For centred and right-aligned
// items without an x, width must also be up to date, which is CalcSize's work.
void MenuItem::SetPosition(int x, int y) {
  layoutX = x;
  layoutY = y;
  UpdateScale();
  CalcPosition();
}

void MenuItem::SetSmallFont(String fontName, int size) {
  smallFont = fontName;
  smallFontSize = size;
}

void MenuItem::SetBigFont(String fontName, int size) {
  bigFont = fontName;
  bigFontSize = size;
}

void MenuItem::SetSmallFontTex(String pattern) { smallFontTexture = pattern; }
void MenuItem::SetBigFontTex(String pattern) { bigFontTexture = pattern; }

void MenuItem::SetColors(unsigned long normal, unsigned long disabledColour,
                         unsigned long highlighted, unsigned long descriptionColour) {
  // Render and RenderDesc read these by index: 0 normal, 1 disabled, 2 highlighted, 3 description.
  colours[0] = uint32_t(normal);
  colours[1] = uint32_t(disabledColour);
  colours[2] = uint32_t(highlighted);
  colours[3] = uint32_t(descriptionColour);
}

void MenuItem::SetLightOnSound(String sound) { lightOnSound = sound; }
void MenuItem::SetAcceptSound(String sound) { acceptSound = sound; }

// Pixels per layout unit. A 1280 by 960 view gives 1.25 in both directions.
void MenuItem::UpdateScale() {
  scaleX = float(MenuViewWidth()) * (1.0f / 1024.0f);
  scaleY = float(MenuViewHeight()) * (1.0f / 768.0f);
}

void MenuItem::CalcSize() {
  // Without a HUD the text cannot be measured, so the item gets no size.
  if (!SelectBigFont()) {
    width = height = 0;
    return;
  }
  HUD* hud = MenuHud();
  width = hud->GetTextWidth(MenuText(text));
  height = hud->GetTextHeight(MenuText(text));
}

void MenuItem::CalcPosition() {
  const int W = MenuViewWidth();
  VexMenu* menu = GetMainMenu();
  const float menuWidth = float(menu ? menu->GetMenuWidth() : 0);
  // An x of -1 means there is no fixed x, and the alignment alone decides.
  if (layoutX == -1) {
    switch (align) {
      case kAlignCentre:
        pixelX = (W - width) / 2;
        break;
      case kAlignLeft:
        // The left edge of the centred menu block. In a view 1280 wide with scale 1.25 and a menu
        // width of 800, it is (1280 - 1000) / 2 = 140. The right case mirrors it: text 200 wide
        // starts at 1280 - 140 - 200 = 940.
        pixelX = int((float(W) - scaleX * menuWidth) * 0.5f);
        break;
      case kAlignRight:
        pixelX = int(float(W) - (float(W) - scaleX * menuWidth) * 0.5f - float(width));
        break;
      default:
        break;
    }
  } else {
    const int x = int(float(layoutX) * scaleX);
    // With a fixed x the text ends at x for kAlignRight, is centred on it for kAlignAt and
    // otherwise starts there. For x 500 and a text 120 wide that gives 380, 440 or 500. The text
    // is measured here, so this branch does not depend on CalcSize.
    if (align == kAlignRight || align == kAlignAt) {
      HUD* hud = SelectBigFont() ? MenuHud() : nullptr;
      const int w = hud ? hud->GetTextWidth(MenuText(text)) : 0;
      pixelX = align == kAlignRight ? x - w : x - w / 2;
    } else {
      pixelX = x;
    }
  }
  pixelY = int(float(layoutY) * scaleY);
}

uint32_t MenuItem::CalcTransColor(uint32_t colour) const {
  if (transparency == 255) return colour;
  // Scales the colour's own alpha and keeps its red, green and blue. Transparency 128 with alpha
  // 80 gives 40.
  const uint32_t alpha = uint32_t(float(transparency) * (1.0f / 255.0f) * float(colour >> 24));
  return (alpha << 24) | (colour & 0x00FFFFFFu);
}

void MenuItem::DrawAt(int x, int y, unsigned long colour) {
  if (!SelectBigFont()) return;
  MenuHud()->Print(x, y, MenuText(text), uint32_t(colour), false, 1.0f, 800, 600);
}

void MenuItem::Render() {
  if (!visible) return;
  DrawBackground();
  // The shadow is drawn first, one pixel down and right, so the text covers it.
  if (drawShadow) DrawAt(pixelX + 1, pixelY + 1, CalcTransColor(0x50000000u));
  // Disabled takes precedence over hover, so a disabled item does not light up.
  const uint32_t colour = disabled ? colours[1] : underMouse ? colours[2] : colours[0];
  DrawAt(pixelX, pixelY, CalcTransColor(colour));
}

void MenuItem::RenderDesc() {
  // Help appears only for a hovered item that has fully faded in.
  if (!underMouse || description.Len() == 0 || transparency != 255) return;
  if (!SelectSmallFont()) return;
  HUD* hud = MenuHud();
  const char* line = MenuText(description);
  const int x = descX == -1 ? (MenuViewWidth() - hud->GetTextWidth(line)) / 2
                            : int(float(descX) * scaleX);
  const int y = descY == -1 ? int(scaleY * 700.0f) : int(float(descY) * scaleY);
  if (!warning) {
    hud->Print(x + 1, y + 1, line, 0xFF000000u, false, 1.0f, 800, 600);
    hud->Print(x, y, line, colours[3], false, 1.0f, 800, 600);
    return;
  }
  // The alpha falls from 255 to 128 over half a second, then rises back.
  const double now = MenuNow();
  // e grows by 255 a second from the start of the hover. After 0.25 s it is 63 and alpha is 192;
  // after 0.75 s it is 191 and so is alpha. Past 255 the cycle restarts from now.
  const int e = int((now - hoverTime) * 255.0);
  int alpha = e < 128 ? 255 - e : e;
  if (alpha > 255) {
    hoverTime = now;
    alpha = 255;
  }
  const uint32_t a = uint32_t(alpha) << 24;
  hud->Print(x + 1, y + 1, line, a, false, 1.0f, 800, 600);
  hud->Print(x, y, line, (colours[3] & 0x00FFFFFFu) | a, false, 1.0f, 800, 600);
}

// The bounds include all four edges. A miss resets the sound flag and hover time but leaves
// underMouse as it is.
bool MenuItem::CheckIfUnderMouse() {
  if (!visible) return false;
  InputSystem* input = MenuInput();
  if (input) {
    const POINT mouse = input->GetMousePosition();
    const bool over = pixelX <= mouse.x && mouse.x <= pixelX + width && pixelY <= mouse.y &&
                      mouse.y <= pixelY + height;
    if (over) {
      underMouse = true;
      // The flag limits the sound to once per hover. A disabled item does not set it, so the sound
      // can still play if the item is enabled under the pointer.
      if (!lightOnPlayed && !disabled && lightOnSound.Len() > 0) {
        lightOnPlayed = true;
        PlaySound(lightOnSound);
      }
      // Zero stands for not hovered; the time is taken once and starts the warning's pulse in
      // RenderDesc.
      if (hoverTime == 0.0) hoverTime = MenuNow();
      return true;
    }
  }
  lightOnPlayed = false;
  hoverTime = 0.0;
  return false;
}

// Only code 1 counts. A click is a press and a release both made while the item is hovered and
// enabled. True is returned only when the action has been handed on; a press returns false so that
// other items see it too.
bool MenuItem::SendEvent(MenuEvent kind, int code, void*) {
  if (code != 1) return false;
  if (kind == kMenuPress) {
    pressed = underMouse && !disabled;
    return false;
  }
  if (kind != kMenuRelease) return false;
  const bool clicked = underMouse && !disabled && pressed;
  pressed = false;
  if (clicked && action.Len() > 0) {
    VexMenu* menu = GetMainMenu();
    if (PlayExitMovie()) {
      // The action waits for the movie; the event goes on to others.
      if (menu) menu->PlayExitMovie(exitMovieStart, exitMovieEnd, action);
      return false;
    }
    // Copies: what runs below may replace this item's texts.
    const String sound = acceptSound;
    const bool apply = applyRequired;
    PlaySound(sound);
    if (menu) menu->SetItemAction(action);
    // Nothing of this item is read after the chunk: it may clear the page.
    // script calls VexMenu:EnableApplyButton(): When an item whose change needs Apply (its
    //   ApplyRequired) is clicked, changed or slid; required by such items only.
    if (apply) GScript.DoString("VexMenu:EnableApplyButton()");
    return true;
  }
  // An enabled item without an action still gives its click sound.
  if (clicked) PlaySound(acceptSound);
  return false;
}

void MenuItem::SetDesc(const String& value) {
  String converted;
  const char* in = MenuText(value);
  for (int i = 0; in[i] && converted.Len() < kMaxDescription; ++i) {
    // A backslash followed by n in the text becomes a space and a real line break, and the n is
    // skipped. Each addition checks the length, so the limit holds inside the pair too.
    if (in[i] == '\\' && in[i + 1] == 'n') {
      converted += ' ';
      if (converted.Len() < kMaxDescription) converted += '\n';
      ++i;
    } else {
      converted += in[i];
    }
  }
  description = converted;
}

void MenuItem::SetBackground(const String& plateName) {
  for (int piece = 0; piece < 3; ++piece) {
    // Old pieces are released one at a time as new ones load. If one fails, the loop stops and
    // hasPlate turns off drawing; pieces still held are released by the next call or the
    // destructor.
    ReleaseMenuTexture(plateTextures[piece]);
    const String path = String("HUD/blachy_menu/") + plateName + kPlatePieces[piece];
    plateTextures[piece] = LoadMenuTexture(MenuText(path));
    if (!plateTextures[piece]) {
      hasPlate = false;
      return;
    }
  }
  hasPlate = true;
  SetBGWidth(400);
}

// Fills plate in layout units: x, y, width and height of the left cap at 0, of the first middle
// tile at 4 and of the right cap at 8, then the tile count at 12.
void MenuItem::SetBGWidth(int w) {
  Texture* left = plateTextures[0];
  Texture* centre = plateTextures[1];
  if (!left || !centre || left->naturalHeight <= 0 || !SelectBigFont()) return;
  const float th = float(MenuHud()->GetTextHeight());
  UpdateScale();
  // Scales the pieces to the text height plus 42 units. With scaleY 1, a text height of 22 and a
  // texture 64 high, k is 1. A middle piece 64 wide then gives tiles of 51, and a width of 400
  // needs 8 of them.
  const float k = ((1.0f / scaleY) * th + 42.0f) / float(left->naturalHeight);
  const int capWidth = int(float(left->naturalWidth) * k);
  const int tileWidth = int(float(centre->naturalWidth) * k * 0.8f);
  // A tile of no width cannot cover the strip: no tiles then.
  const int tiles = tileWidth > 0 ? int(std::ceil(float(w) / float(tileWidth))) : 0;
  // The strip is centred in the 1024-unit layout whatever layoutX is; a width of 400 starts at
  // 312.
  const int x0 = (1024 - w) / 2;
  const int y0 = layoutY - 23;
  // Each cap overlaps the strip by one unit, which hides a seam at the joins.
  const int geometry[13] = {x0 - capWidth + 1, y0, capWidth, 42, x0, y0, tileWidth, 42,
                            x0 + w - 1,        y0, capWidth, 42, tiles};
  for (int i = 0; i < 13; ++i) plate[i] = geometry[i];
}

void MenuItem::DrawBackground() {
  if (!hasPlate || !plateTextures[0] || !plateTextures[1] || !plateTextures[2]) return;
  // No tiles means the geometry is not worked out yet, for example because no font could be
  // selected earlier, so it is tried again with the default width.
  if (plate[12] == 0) SetBGWidth(400);
  if (!SelectBigFont()) return;
  HUD* hud = MenuHud();
  const float th = float(hud->GetTextHeight());
  const float sx = scaleX, sy = scaleY;
  // The text height is already in pixels, so it is added after scaling and not multiplied by sy.
  auto cap = [&](Texture* texture, const int* g) {
    hud->DrawQuad(texture, float(int(float(g[0]) * sx)), float(int(float(g[1]) * sy)),
                  float(int(sx * float(g[2]))), float(int(sy * float(g[3]) + th)), 0xFFFFFFFFu,
                  0, 0, 1, 1);
  };
  cap(plateTextures[0], plate);
  // The tile width is cut to whole pixels and also used as the step, so neighbouring tiles meet
  // exactly. A tile of 51 at scale 1.25 is 63 pixels wide.
  const int p = int(float(plate[6]) * sx);
  for (int i = 0; i < plate[12]; ++i)
    hud->DrawQuad(plateTextures[1], float(i * p + int(sx * float(plate[4]))),
                  float(int(float(plate[5]) * sy)), float(p), float(int(th + sy * 42.0f)),
                  0xFFFFFFFFu, 0, 0, 1, 1);
  cap(plateTextures[2], plate + 8);
}
