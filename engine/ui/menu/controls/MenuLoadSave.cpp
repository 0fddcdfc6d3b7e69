// The save-game slot list.
#include "ui/menu/controls/MenuLoadSave.h"

#include <cstring>
#include <string>

#include "core/script/Script.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuBorder.h"

namespace {

// Fills, draws and frees the save-game rows, and keeps the page's three buttons in step with the
// selection. AddSlot hangs a heap SaveSlotInfo on a row's data pointer, which RemoveItem or the
// destructor later deletes. Drawing a row goes through CalcSize first, so a changed selection
// reaches the buttons on the next draw.
const char* const kPrefixKeys[3] = {"AutoPrefix", "CheckptPrefix", "QuickPrefix"};

SaveSlotInfo* Info(const MenuItemList::MenuListItem* row) {
  return row ? static_cast<SaveSlotInfo*>(row->data) : nullptr;
}

}  // namespace

MenuItemLoadSave::MenuItemLoadSave(bool header) : MenuItemList(header) {
  type = kItemLoadSave;
  for (int i = 0; i < 3; ++i) prefixes[i] = menucontrols::MenuTxt("Menu", kPrefixKeys[i]);
}

// The records go here, while the rows still exist; the base class frees the rows afterwards but
// never their data.
MenuItemLoadSave::~MenuItemLoadSave() {
  for (int i = 0; i < GetNumItems(); ++i) delete Info(GetItem(i));
}

bool MenuItemLoadSave::AddSlot(const String& text, const String& c1, const String& c2,
                               const String& c3, const String& c4) {
  auto* info = new SaveSlotInfo{{c1, c2, c3, c4}};
  // A duplicate caption is refused without storing the record, so it must be deleted here.
  if (MenuItemList::AddItem(text, info)) return true;
  delete info;
  return false;
}

// The caller's pointer is dropped because the destructor deletes whatever a row's data points to.
bool MenuItemLoadSave::AddItem(const String& text, void*) { return AddSlot(text, "", "", "", ""); }

const SaveSlotInfo* MenuItemLoadSave::GetSlot(int index) const { return Info(GetItem(index)); }

bool MenuItemLoadSave::RemoveItem(int index) {
  // The record is fetched before the row disappears and deleted only once the removal has
  // succeeded.
  SaveSlotInfo* info = Info(GetItem(index));
  if (!MenuItemList::RemoveItem(index)) return false;
  delete info;
  return true;
}

void MenuItemLoadSave::CalcSize() {
  MenuItemList::CalcSize();
  // The width is 824 of 1024 layout units: a view 1280 wide gives 1030 pixels.
  width = int(float(MenuViewWidth()) / 1024.0f * 824.0f);
  // The border does not exist until the first CalcPosition, so an earlier call skips this block.
  if (border) {
    border->SetSize(850, maxHeight + 40);
    border->SetColumnsCount(4);
    const int widths[4] = {400, 126, 200, 140};
    for (int i = 0; i < 4; ++i) border->SetColumnWidth(i, widths[i]);
    border->SetHeader(40);
  }
  VexMenu* menu = GetMainMenu();
  if (!menu) return;
  MenuItem* remove = menu->FindItem("DeleteButton");
  MenuItem* save = menu->FindItem("SaveButton");
  MenuItem* load = menu->FindItem("LoadButton");
  // All three start disabled, so each early return below leaves no button enabled from an earlier
  // selection.
  for (MenuItem* button : {remove, save, load})
    if (button) button->Disable();
  const MenuListItem* row = GetSelected();
  if (!row) return;
  if (save && allowSave) save->Enable();
  if (row->text != String("empty")) {
    if (remove) remove->Enable();
    if (load) load->Enable();
  }
}

void MenuItemLoadSave::DrawElem(MenuListItem* row, int x, int y, bool header) {
  CalcSize();
  SetUnderMouse(false);
  CheckIfUnderMouse();
  if (!row || !SelectBigFont()) return;
  HUD* hud = MenuHud();
  static const SaveSlotInfo kEmpty;
  const SaveSlotInfo& info = Info(row) ? *Info(row) : kEmpty;
  const float f = float(MenuViewWidth()) / 1024.0f;
  const char* c[4];
  for (int i = 0; i < 4; ++i) c[i] = MenuText(info.columns[i]);
  // Centres column i in a span that begins at start. With f = 1, a text 50 wide in column 1 lands
  // at x + (130 - 50) / 2 + 380 = x + 420.
  auto centred = [&](int i, float span, float start) {
    return x + int((span * f - float(hud->GetTextWidth(c[i]))) * 0.5f + start * f);
  };
  // The first column is centred for the header only; slot names start at x.
  const int xs[4] = {header ? x + int((380.0f * f - float(hud->GetTextWidth(c[0]))) / 2.0f) : x,
                     centred(1, 130.0f, 380.0f), centred(2, 210.0f, 506.0f),
                     centred(3, 110.0f, 716.0f)};
  if (drawShadow)
    for (int i = 0; i < 4; ++i)
      hud->Print(xs[i] + 1, y + 1, c[i], CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  const uint32_t colour = CalcTransColor(RowColour(row, y, header));
  for (int i = 0; i < 4; ++i) hud->Print(xs[i], y, c[i], colour, false, 1.0f, 800, 600);
  // The tag of an automatic, checkpoint or quick save over the bracketed
  // word of its name.
  const int order[3] = {1, 0, 2};
  const uint32_t tagColours[3] = {0xFFB8B8B8u, 0xFFE51010u, 0xFFE51010u};
  // The first prefix found ends the loop, so a name gets at most one tag; checkpoint is tried
  // before automatic and quick.
  for (int which : order) {
    const String& prefix = prefixes[which];
    // Shorter prefixes are skipped because Len() - 2 would go negative and become a huge size.
    // "[Auto]" has length 6 and yields the 4 characters "Auto".
    if (prefix.Len() < 2 || !std::strstr(c[0], MenuText(prefix))) continue;
    const std::string word(MenuText(prefix) + 1, size_t(prefix.Len() - 2));
    hud->Print(xs[0] + hud->GetTextWidth("["), y, word.c_str(), tagColours[which], false, 1.0f, 800,
               600);
    break;
  }
}
