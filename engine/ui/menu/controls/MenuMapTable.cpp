// The map rotation table of the server set-up page.
#include "ui/menu/controls/MenuMapTable.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "core/files/GFileManager.h"
#include "core/script/lib/ContentDetection.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuBorder.h"

using menucontrols::MenuTxt;

namespace {

// Builds the server's map rotation from the level folders on disk, using two child lists and a
// column of buttons. Update refills the available list for a game mode, and Render does so itself
// when that list holds only its header. Events go to both lists first, then a left release is
// matched to a button by the hover state found in the last draw. Row 0 of each list is its header,
// so loops over maps start at 1.
constexpr const char* kButtonNames[MenuItemMapTable::kButtons] = {"Add",    "Remove", "Up",
                                                                  "Down",   "AddAll", "RemoveAll"};
constexpr const char* kBaseMaps[] = {"DM_Sacred", "DM_Cursed",   "DM_Illuminati",  "DM_Unseen",
                                     "DM_Psycho", "DMORV_Tower", "DMORV_Warehouse"};
// The buttons' rows below the table's top, in layout units.
constexpr int kButtonRows[MenuItemMapTable::kButtons] = {48, 120, 24, 144, 72, 96};

// The caption is added before any map, which makes it row 0, the row the list treats as its
// header.
std::unique_ptr<MenuItemList> MapList(const char* name, const char* header) {
  auto list = std::make_unique<MenuItemList>(true);
  list->SetName(name);
  list->SetText("");
  list->SetDesc("");
  list->AddItem(MenuTxt("Menu", header), nullptr);
  return list;
}

// Letter case is ignored here, whereas FindRow and the mode prefixes compare exactly.
bool IsBaseMap(const char* name) {
  for (const char* base : kBaseMaps)
    if (strcasecmp(name, base) == 0) return true;
  return false;
}

// The first row after the header whose text is `text`, -1 when none is.
int FindRow(const MenuItemList& list, const String& text) {
  for (int i = 1; i < list.GetNumItems(); ++i)
    if (std::strcmp(MenuText(list.GetItem(i)->text), MenuText(text)) == 0) return i;
  return -1;
}

}  // namespace

MenuItemMapTable::MenuItemMapTable()
    : available(MapList("Available", "AvailableMaps")),
      server(MapList("OnServer", "ServerMaps")),
      frame(std::make_unique<MenuItemBorder>()) {
  type = kItemMapTable;
  // The entry serves as item name and as script key for caption and description, so its order must
  // follow the Button enum, as must kButtonRows.
  for (int i = 0; i < kButtons; ++i) {
    buttons[i] = std::make_unique<MenuItem>();
    buttons[i]->SetName(kButtonNames[i]);
    buttons[i]->SetText(MenuTxt("Menu", kButtonNames[i]));
    buttons[i]->SetDesc(MenuTxt("MenuDesc", kButtonNames[i]));
  }
  frame->SetDark(true);
}

MenuItemMapTable::~MenuItemMapTable() = default;

void MenuItemMapTable::SetSmallFont(String name, int size) {
  MenuItemList::SetSmallFont(name, size);
  // The children get the values the base class has stored, not the raw arguments, so they match
  // the table's own font.
  available->SetSmallFont(smallFont, smallFontSize);
  server->SetSmallFont(smallFont, smallFontSize);
  for (auto& button : buttons) button->SetSmallFont(smallFont, smallFontSize);
}

void MenuItemMapTable::SetBigFont(String name, int size) {
  MenuItemList::SetBigFont(name, size);
  available->SetBigFont(bigFont, bigFontSize);
  server->SetBigFont(bigFont, bigFontSize);
  for (auto& button : buttons) button->SetBigFont(bigFont, bigFontSize);
}

void MenuItemMapTable::SetColors(unsigned long normal, unsigned long disabledColour,
                                 unsigned long highlighted, unsigned long descriptionColour) {
  MenuItemList::SetColors(normal, disabledColour, highlighted, descriptionColour);
  for (MenuItem* item : {static_cast<MenuItem*>(available.get()),
                         static_cast<MenuItem*>(server.get())})
    item->SetColors(normal, disabledColour, highlighted, descriptionColour);
  for (auto& button : buttons)
    button->SetColors(normal, disabledColour, highlighted, descriptionColour);
}

void MenuItemMapTable::SetMaxHeight(int h) {
  MenuItemList::SetMaxHeight(h);
  available->SetMaxHeight(h);
  server->SetMaxHeight(h);
}

void MenuItemMapTable::AddFolders(const char* pattern, bool skipBaseMaps) {
  DynamicArray<String> folders;
  GFileMan.FindFiles(pattern, folders, 4);
  for (int i = 0; i < folders.Size(); ++i) {
    const char* name = MenuText(folders[i]);
    // No level loads from a folder whose name passes the longest name.
    if (name[0] == '_' || std::strlen(name) > size_t(kLongestLevelName)) continue;
    if (skipBaseMaps && IsBaseMap(name)) continue;
    // The list refuses a text it already has, so a folder found twice still gives one row.
    available->AddItem(folders[i], nullptr);
  }
}

void MenuItemMapTable::FillMapList() {
  available->UpdateScale();
  available->CalcSize();
  available->CalcPosition();
  // Only this pass can skip base maps, as every name in kBaseMaps begins with "DM".
  AddFolders("../Data/Levels/dm*.*", !IsZJInstalled());
  AddFolders("../Data/Levels/ctf*.*", false);
  // The row count has changed, so the list is measured and placed again.
  available->UpdateScale();
  available->CalcSize();
  available->CalcPosition();
}

void MenuItemMapTable::Update(const String& newMode) {
  available->RemoveAll();
  FillMapList();
  // The underscore keeps the modes apart: "DMORV_Tower" does not begin with "DM_", so it is
  // dropped in the default mode.
  const char* prefix = newMode == String("Quillmoor")          ? "DMORV_"
                       : newMode == String("Capture The Flag") ? "CTF_"
                                                               : "DM_";
  // Names are copied first and removed afterwards, since removing a row during the scan would
  // shift the indices and destroy the text being read.
  std::vector<String> others;
  for (int i = 1; i < available->GetNumItems(); ++i) {
    const String& text = available->GetItem(i)->text;
    if (std::strncmp(MenuText(text), prefix, std::strlen(prefix)) != 0) others.push_back(text);
  }
  for (const String& name : others) RemoveMap(name);
  mode = newMode;
}

// The name is read again after the first removal, so it must not refer to the text of a row in the
// available list. Update passes its own copies.
void MenuItemMapTable::RemoveMap(const String& name) {
  const int a = FindRow(*available, name);
  if (a >= 0) available->RemoveItem(a);
  const int s = FindRow(*server, name);
  if (s >= 0) server->RemoveItem(s);
}

void MenuItemMapTable::AddMapToServer(const MenuListItem* row) {
  // A null row means nothing was selected. A map already in the rotation is refused by the list,
  // and that result is ignored.
  if (row) server->AddItem(String(row->text), row->data);
}

void MenuItemMapTable::AddAllMapsToServer() {
  for (int i = 1; i < available->GetNumItems(); ++i) AddMapToServer(available->GetItem(i));
}

void MenuItemMapTable::RemoveMapFromServer(int index) {
  // The header row is no map: it stays.
  if (index >= 1) server->RemoveItem(index);
}

void MenuItemMapTable::RemoveAllMapsFromServer() { server->RemoveAll(); }

String MenuItemMapTable::GetSelectedMap() const {
  // The server list uses a header, so GetFirst looks at row 1 and gives null when no map follows
  // it.
  const MenuListItem* first = server->GetFirst();
  return first ? first->text : String("");
}

void MenuItemMapTable::SetPosition(int x, int y) {
  if (x == -1) {
    VexMenu* menu = GetMainMenu();
    // An x of -1 centres the table: a menu 600 wide gives (1024 - 600) / 2 = 212.
    x = int(float(1024 - (menu ? menu->GetMenuWidth() : 0)) * 0.5f);
  }
  MenuItemList::SetPosition(x, y);
  UpdateScale();
  available->UpdateScale();
  available->SetPosition(x, y);
  // The list's width is in pixels and positions are in layout units, hence the division, which
  // needs the scale updated above. With width 375, scaleX 1.25 and x 100, w is 300: the frame goes
  // to 410, the buttons to 470 and the server list to 640. The 240-unit gap holds the 220-wide
  // frame with 10 units on either side.
  const float w = float(available->GetWidth()) / scaleX;
  server->SetPosition(int(w + float(x) + 240.0f), y);
  const int buttonX = int(w + float(x) + 70.0f);
  for (int i = 0; i < kButtons; ++i) buttons[i]->SetPosition(buttonX, y + kButtonRows[i]);
  frame->SetPosition(int(w + float(x) + 10.0f), y - 20);
  frame->SetSize(220, 220);
}

void MenuItemMapTable::Render() {
  if (!visible) return;
  // The first draw fills the table even without an earlier Update; an empty mode takes the "DM_"
  // prefix.
  if (available->GetNumItems() <= 1) Update(mode);
  frame->UpdateScale();
  frame->CalcPosition();
  // The frame is drawn first so that the lists and buttons appear over it.
  frame->Render();
  for (MenuItemList* list : {available.get(), server.get()}) {
    list->UpdateScale();
    list->CalcSize();
    list->CalcPosition();
    list->SetUnderMouse(false);
    list->CheckIfUnderMouse();
    list->Render();
  }
  for (auto& button : buttons) {
    button->UpdateScale();
    button->CalcSize();
    button->CalcPosition();
    // The flag is cleared before the test so that hover from the previous draw cannot linger;
    // SendEvent relies on it.
    button->SetUnderMouse(false);
    button->CheckIfUnderMouse();
    button->Render();
    button->RenderDesc();
  }
}

bool MenuItemMapTable::SendEvent(MenuEvent kind, int code, void* data) {
  available->SendEvent(kind, code, data);
  // The list has just handled the event, so its double-clicked row is current; -1 means none.
  if (available->GetDoubleClickedIndex() != -1) AddMapToServer(available->GetDoubleClicked());
  server->SendEvent(kind, code, data);
  if (server->GetDoubleClickedIndex() != -1) server->RemoveItem(server->GetDoubleClickedIndex());
  if (kind != kMenuRelease || code != 1 || disabled) return false;
  for (int i = 0; i < kButtons; ++i) {
    if (!buttons[i]->UnderMouse()) continue;
    // Remove, Up and Down act on the server list's selection, while Add takes the available
    // list's.
    const int chosen = server->GetSelectedIndex();
    switch (i) {
      case kAdd:
        AddMapToServer(available->GetSelected());
        break;
      case kRemove:
        RemoveMapFromServer(chosen);
        break;
      case kUp:
        server->MoveItemUp(chosen);
        break;
      case kDown:
        server->MoveItemDown(chosen);
        break;
      case kAddAll:
        AddAllMapsToServer();
        break;
      default:
        RemoveAllMapsFromServer();
        break;
    }
    // One release works one button at most.
    break;
  }
  return false;
}
