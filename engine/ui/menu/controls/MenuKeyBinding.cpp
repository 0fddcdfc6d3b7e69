// The key table's rows, the key list and the single key settings.
#include "ui/menu/controls/MenuKeyBinding.h"

#include <cmath>

#include "core/script/Script.h"
#include "input/system/InputSystem.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuScroller.h"

using namespace menucontrols;

namespace {

// Turns clicks and key releases into key bindings and shows the names of the bound keys. A table
// row remembers which of its columns is capturing, binds the next release to it and goes idle
// again, while the simple settings share one flag so that a single one waits at a time. Both ask
// the input system for a key's shown and English names, clear the key from its other holders and
// pass the English name to the scripts. The text for "None" is shared too, and is read again from
// the scripts when a table row is made.
String gNoneText = "None";
bool gSimpleKeyWaiting = false;

// TXT.None of the scripts, when it is a text.
void ReloadNoneText() {
  lua_State* L = GScript.GetState();
  // Room for the two values pushed below, the TXT table and its field.
  if (!L || !lua_checkstack(L, 2)) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, "TXT");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "None");
    if (lua_type(L, -1) == LUA_TSTRING) gNoneText = lua_tostring(L, -1);
  }
  // Drops whatever was pushed, whichever test failed, so the stack ends as it was found.
  lua_settop(L, top);
}

const char* Shown(const String& name) {
  return name == String("None") ? MenuText(gNoneText) : MenuText(name);
}

void Print(int x, int y, const char* text, uint32_t colour, bool shadow, const MenuItem& item) {
  HUD* hud = MenuHud();
  if (shadow)
    hud->Print(x + 1, y + 1, text, item.CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  hud->Print(x, y, text, item.CalcTransColor(colour), false, 1.0f, 800, 600);
}

}  // namespace

MenuItemKeyControl::MenuItemKeyControl() {
  type = kItemKeyControl;
  ReloadNoneText();
}

String MenuItemKeyControl::NoneText() { return gNoneText; }

void MenuItemKeyControl::CalcSize() {
  MenuItem::CalcSize();
  VexMenu* menu = GetMainMenu();
  // Replaces the base item's width: a row spans the whole menu column less the scroller.
  width = int(float(menu ? menu->GetMenuWidth() : 0) * scaleX);
  if (MenuItemScroller* bar = menu ? menu->GetScroller() : nullptr) width -= bar->GetWidth();
}

void MenuItemKeyControl::CalcPosition() {
  UpdateScale();
  VexMenu* menu = GetMainMenu();
  const float column = float(menu ? menu->GetMenuWidth() : 0) * scaleX;
  pixelX = int((float(MenuViewWidth()) - column) / 2.0f);
  MenuItemScroller* bar = menu ? menu->GetScroller() : nullptr;
  const int T = SelectBigFont() ? MenuHud()->GetTextHeight() : 0;
  // The space for rows in pixels. The count is rounded up, so a row that fits only in part still
  // shows: 410 / 24 gives 18 rows.
  const float R = bar ? float(bar->GetScrollerHeight() - 130) * scaleY : 410.0f * scaleY;
  // No text height: no row shows.
  const int count = T > 0 ? int(std::ceil(R / float(T))) : 0;
  const int top = menu ? menu->GetTopPos() : 0;
  const int first = menu ? menu->GetFirstShown() : 0;
  if (count <= 0) {
    pixelY = -1;
  } else if (keyItemIndex == 0) {
    pixelY = int(float(top - 10) * scaleY);
  } else if (keyItemIndex >= first && keyItemIndex < first + count) {
    // The first row of the window stands one row height below the base line. With top 100, scale
    // 1, height 24 and first 3, row 3 lies at 140 and row 4 at 164.
    pixelY = int(float(top + 16) * scaleY) + (keyItemIndex - first + 1) * height;
  } else {
    pixelY = -1;
  }
}

void MenuItemKeyControl::Render() {
  // The position is the one the last CalcPosition left; it is not worked out again here.
  if (!visible || pixelY == -1 || !SelectBigFont()) return;
  HUD* hud = MenuHud();
  const int c = ColumnWidth();
  const uint32_t hover = underMouse ? colours[2] : colours[0];
  const uint32_t captionColour = disabled ? colours[0] : hover;
  // colours[1] marks the column being captured, while a disabled row shows in colours[0]
  // throughout.
  const uint32_t primaryColour = disabled ? colours[0] : capture == kPrimary ? colours[1] : hover;
  const uint32_t alternateColour = disabled                ? colours[0]
                                   : capture == kAlternate ? colours[1]
                                                           : hover;
  const char* caption = MenuText(text);
  const int captionX = keyItemIndex > 0
                           ? pixelX
                           : pixelX + (c - hud->GetTextWidth(caption)) / 2 - int(20.0f * scaleX);
  Print(captionX, pixelY, caption, captionColour, drawShadow, *this);
  const char* first = Shown(primary);
  Print(pixelX + c + (c - hud->GetTextWidth(first)) / 2 + int(20.0f * scaleX), pixelY, first,
        primaryColour, drawShadow, *this);
  const char* second = Shown(alternate);
  Print(pixelX + 2 * c + (c - hud->GetTextWidth(second)) / 2, pixelY, second, alternateColour,
        drawShadow, *this);
}

int MenuItemKeyControl::ColumnUnderMouse() const {
  if (!underMouse) return kIdle;
  const int x = Mouse().x;
  const int c = ColumnWidth();
  // The edges belong to no column. With pixelX 100 and columns of 150, x from 251 to 399 is the
  // primary key and 401 to 549 the alternate.
  if (pixelX + c < x && x < pixelX + 2 * c) return kPrimary;
  if (pixelX + 2 * c < x && x < pixelX + 3 * c) return kAlternate;
  return kIdle;
}

bool MenuItemKeyControl::SendEvent(MenuEvent kind, int code, void*) {
  const int part = ColumnUnderMouse();
  // The wheel codes 253 and 254 pass with any event kind; other codes count only on release.
  if (kind != kMenuRelease && code != 253 && code != 254) return false;
  if (capture == kIdle || code == 1) {
    if (code != 1) return false;
    // A click on another key column moves the capture there. One on the caption or off the row
    // gives kIdle, which cancels it.
    if (part != capture) {
      PlaySound("menu/menu/key-select");
      capture = part;
      return false;
    }
    // A second click on the column being captured binds the left button.
    if (capture == kIdle) return false;
  }
  if (code == 27) {
    capture = kIdle;
    return true;
  }
  InputSystem* input = MenuInput();
  if (!input || code < 0) {
    capture = kIdle;
    return false;
  }
  // Names and bindings are looked up by a value from 0 to 255, so code 300 gives 44. Negative
  // codes have left above, as % would keep their minus sign.
  const int k = code % 256;
  const String shown = input->GetKeyName(k);
  const String english = input->GetKeyNameEng(k);
  // The column is set aside and the capture ended before the script runs, so a call that comes
  // back to this row finds it idle.
  const int column = capture;
  capture = kIdle;
  // script calls Cfg_ClearKeyBinding(key), required: When the options page binds a key (its English
  //   name), before the binding is set: the game frees that key elsewhere.
  GScript.Call("Cfg_ClearKeyBinding", 0, "%s", MenuText(english));
  PlaySound("menu/menu/key-set");
  // Runs before the key is stored below. It is given only the key's name, not this row, so
  // clearing afterwards could take the new binding away.
  if (VexMenu* menu = GetMainMenu()) menu->ClearKeyConfig(english);
  if (column == kPrimary)
    SetPrimary(shown, english);
  else
    SetAlternate(shown, english);
  input->ClearUIBinding(unsigned(k));
  input->ClearMessageBinding(k);
  return false;
}

MenuItemSimpleKeyConf::~MenuItemSimpleKeyConf() {
  // A setting that goes while waiting lets the others wait again.
  if (waiting) gSimpleKeyWaiting = false;
}

bool MenuItemSimpleKeyConf::AnyWaiting() { return gSimpleKeyWaiting; }

void MenuItemSimpleKeyConf::SetKey(const String& shown, const String& english) {
  if (shown.Len() > 0 && english.Len() > 0) {
    keyName = shown;
    keyNameEng = english;
  } else {
    keyName = gNoneText;
    keyNameEng = "None";
  }
}

void MenuItemSimpleKeyConf::SetColors(unsigned long normal, unsigned long disabledColour,
                                      unsigned long highlighted, unsigned long description) {
  MenuItem::SetColors(normal, disabledColour, highlighted, description);
  // Kept apart because Render overwrites colours[0] and colours[2] during a wait and needs the
  // real ones to put back.
  normalColour = uint32_t(normal);
  highlightColour = uint32_t(highlighted);
}

void MenuItemSimpleKeyConf::Render() {
  text = keyName;
  // While waiting the key shows in the disabled colour.
  colours[0] = waiting ? colours[1] : normalColour;
  colours[2] = waiting ? colours[1] : highlightColour;
  MenuItem::Render();
}

void MenuItemSimpleKeyConf::StopWaiting() {
  PlaySound("menu/menu/key-set");
  waiting = false;
  gSimpleKeyWaiting = false;
}

bool MenuItemSimpleKeyConf::SendEvent(MenuEvent kind, int code, void*) {
  if (kind != kMenuRelease) return false;
  VexMenu* menu = GetMainMenu();
  if (!waiting) {
    // While one setting waits, clicks on the others are ignored, so a key cannot go to two of
    // them.
    if (gSimpleKeyWaiting || code != 1 || !underMouse) return false;
    PlaySound("menu/menu/key-select");
    waiting = gSimpleKeyWaiting = true;
    if (menu) menu->AcceptActiveTextEdit();
    return false;
  }
  // Mouse buttons and the wheel are not keys here.
  if (code == 1 || code == 2 || code == 4 || code == 253 || code == 254) return true;
  InputSystem* input = MenuInput();
  // Escape, a negative code or no input system skips this block: the wait ends with the key
  // unchanged.
  if (code != 27 && input && code >= 0) {
    const int k = code % 256;
    const String shown = input->GetKeyName(k);
    const String english = input->GetKeyNameEng(k);
    // Cleared before SetKey, so the clearing cannot reach the name about to be stored.
    if (menu && menu->IsKeyInUse(code)) menu->ClearKey(code);
    SetKey(shown, english);
    // Message indexes count from 1 and the slots from 0: index 1 binds slot 0, and index 0 binds
    // none.
    if (messageIndex > 0 && messageIndex <= InputSystem::kMessageSlots)
      input->BindMessageKey(messageIndex - 1, code);
    if (input->GetKeyAction(k) != 0) input->BindKey(0, k, "");
    input->ClearUIBinding(unsigned(k));
    // The wait ends before the script call, so a script that asks finds no setting waiting.
    StopWaiting();
    GScript.Call("Cfg_ClearKeyBinding", 0, "%s", MenuText(english));
    return true;
  }
  StopWaiting();
  return true;
}
