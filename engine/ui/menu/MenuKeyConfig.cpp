// The menu screen's operations over the key items: one key in one key row
// or single key setting, and the scroll range of the key table.
#include <cmath>

#include "input/system/InputSystem.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/MenuScreen.h"
#include "ui/menu/controls/MenuKeyBinding.h"
#include "ui/menu/controls/MenuScroller.h"

// Both slots of a row are tested separately, so a row that holds the key as primary and as
// alternate loses both. "None" is written as the shown name and as the English name; a null item
// fails the cast and is skipped.
void MenuScreen::ClearKeyConfig(const String& key) {
  for (MenuItem* item : items) {
    auto* row = dynamic_cast<MenuItemKeyControl*>(item);
    if (!row) continue;
    if (row->GetPrimaryKeyEng() == key) row->SetPrimary("None", "None");
    if (row->GetAlternateKeyEng() == key) row->SetAlternate("None", "None");
  }
}

namespace {

// An empty result stands for "no such key"; it is also what comes back without an input system,
// and both callers stop on it.
String EnglishName(int code) {
  InputSystem* input = MenuInput();
  return input ? input->GetKeyNameEng(code) : String();
}

}  // namespace

bool MenuScreen::IsKeyInUse(int code) const {
  const String key = EnglishName(code);
  // ClearKey leaves a setting with an empty English name, so without this test an unnamed code
  // would match every setting already cleared.
  if (key.Len() == 0) return false;
  for (MenuItem* item : items) {
    auto* setting = dynamic_cast<MenuItemSimpleKeyConf*>(item);
    if (setting && setting->GetKeyNameEng() == key) return true;
  }
  return false;
}

void MenuScreen::ClearKey(int code) {
  const String key = EnglishName(code);
  if (key.Len() == 0) return;
  for (MenuItem* item : items) {
    auto* setting = dynamic_cast<MenuItemSimpleKeyConf*>(item);
    if (setting && setting->GetKeyNameEng() == key) setting->SetKey("", "");
  }
}

// Works out how many key rows fit and how far the list may scroll. With a scroller height of 520,
// a view 768 high and text 40 high, 390 / 40 = 9.75 rounds up to 10 rows; 30 visible rows then
// give a range of 0 to 30 - 10 - 1 = 19. When all rows fit the range is 0 to 0. An early return
// leaves the previous range in place.
void MenuScreen::UpdateKeyConfig() {
  if (!scroller) return;
  int shown = 0;
  MenuItemKeyControl* first = nullptr;
  for (MenuItem* item : items) {
    auto* row = dynamic_cast<MenuItemKeyControl*>(item);
    if (!row) continue;
    if (!first) first = row;
    if (row->IsVisible()) ++shown;
  }
  HUD* hud = MenuHud();
  if (shown == 0 || !first || !hud) return;
  // The first key row's caption font stands for all rows, so it is selected before the text height
  // is read.
  hud->SetFont(MenuText(first->GetBigFont()), first->GetBigFontSize());
  const int th = hud->GetTextHeight();
  // No text height: every row counts as shown.
  const int rows = th > 0 ? int(std::ceil(float(scroller->GetScrollerHeight() - 130) *
                                          float(MenuViewHeight()) * (1.0f / 768.0f) / float(th)))
                          : shown;
  scroller->SetMinMax(0, shown > rows ? shown - rows - 1 : 0);
}
