// The colour and character pickers.
#include "ui/menu/controls/MenuPickers.h"

#include <algorithm>

#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuTextEdit.h"

using namespace menucontrols;

namespace {

// The page's "PlayerName" text field, if it is one.
MenuItemTextEdit* PlayerName() {
  // With no menu the cast gets null and returns null, as it does for an item of another type, so
  // callers have one pointer to test.
  VexMenu* menu = GetMainMenu();
  return dynamic_cast<MenuItemTextEdit*>(menu ? menu->FindItem("PlayerName") : nullptr);
}

}  // namespace

void MenuItemColorPicker::CalcSize() {
  SelectBigFont();
  width = int(608.0f * scaleX);
  height = int(38.0f * scaleY);
}

void MenuItemColorPicker::Render() {
  HUD* hud = MenuHud();
  if (!visible || !hud) return;
  const float sx = scaleX, sy = scaleY;
  // Drawn before the swatches: the 38-unit square starts 3 units up and left of its 32-unit
  // swatch, so 3 units of it stay visible on each side as a frame.
  hud->DrawQuad(nullptr, float(pixelX) + float(selected % 16) * 38.0f * sx - 3.0f * sx,
                float(pixelY) - 3.0f * sy, 38.0f * sx, 38.0f * sy, 0xFFFFCB8Bu);
  for (int i = 0; i < 16; ++i)
    hud->DrawQuad(nullptr, float(pixelX) + 38.0f * float(i) * sx, float(pixelY), 32.0f * sx,
                  32.0f * sy, TextColorTable[i]);
}

bool MenuItemColorPicker::SendEvent(MenuEvent kind, int code, void*) {
  if (kind != kMenuPress || code != 1 || !underMouse || scaleX <= 0.0f) return false;
  // A layoutX of -1 means that no column was given, so the left edge is worked back from the pixel
  // position. The scaleX test above keeps these divisions from dividing by zero.
  const int left = layoutX == -1 ? int(float(pixelX) / scaleX) : layoutX;
  // A press 80 units from the left edge gives 80 / 38 = 2, the third swatch. The 6-unit gap after
  // a swatch counts as part of it, and the clamp keeps the index within TextColorTable.
  selected = std::max(0, std::min(15, (int(float(Mouse().x) / scaleX) - left) / 38));
  if (MenuItemTextEdit* field = PlayerName()) field->SetCurrColor(selected);
  VexMenu* menu = GetMainMenu();
  if (auto* chars =
          dynamic_cast<MenuItemCharPicker*>(menu ? menu->FindItem("CharPicker") : nullptr))
    chars->SetTextColour(TextColorTable[selected]);
  return false;
}

MenuItemCharPicker::MenuItemCharPicker() : textColour(TextColorTable[0]) { type = kItemCharPicker; }

void MenuItemCharPicker::CalcSize() {
  if (!SelectBigFont()) {
    width = height = 0;
    return;
  }
  HUD* hud = MenuHud();
  // 32 of the 40 cells hold characters; the other 8 are the Return and Backspace area that
  // SendEvent tests.
  width = 40 * hud->GetTextWidth("W");
  height = 3 * hud->GetTextHeight();
}

void MenuItemCharPicker::Render() {
  if (!visible || !SelectBigFont()) return;
  HUD* hud = MenuHud();
  const int W = hud->GetTextWidth("W");
  const int T = hud->GetTextHeight();
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 32; ++i) {
      // Row 0 begins at the space (32) and row 2 ends at 127; row 1, column 1 is 65, 'A'.
      // SendEvent does the same sum backwards, so the two must change together.
      const char c[2] = {char(32 * (r + 1) + i), 0};
      if (c[0] == '#') continue;
      hud->Print(pixelX + i * W + (W - hud->GetTextWidth(c)) / 2, pixelY + r * T, c, textColour,
                 false, 1.0f, 800, 600);
    }
  }
}

bool MenuItemCharPicker::SendEvent(MenuEvent kind, int code, void*) {
  if (kind != kMenuPress || code != 1 || !underMouse || !SelectBigFont()) return false;
  HUD* hud = MenuHud();
  const int W = hud->GetTextWidth("W");
  const int T = hud->GetTextHeight();
  if (W <= 0 || T <= 0) return false;
  const POINT mouse = Mouse();
  const int mx = mouse.x - pixelX, my = mouse.y - pixelY;
  if (mx < 0 || my < 0) return false;
  const int column = mx / W;
  // Keeps a press at the very bottom edge, where my / T can reach 3, in the third row.
  const int row = std::min(2, my / T);
  MenuItemTextEdit* field = PlayerName();
  const bool editing = field && field->IsInEditMode();
  if (column <= 31) {
    const int c = column + 32 * row + 32;
    lastPicked = (unsigned char)c;
    // 127 is the DEL control code: it is noted as picked but not typed.
    if (editing && c < 127) field->OnPrintable((unsigned char)c, false);
  } else if (editing) {
    if (my > height / 2)
      field->OnEnter();
    else
      field->OnBackspace();
  }
  return false;
}
