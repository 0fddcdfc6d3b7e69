// The server list of the multiplayer menu and its rows.
#include "ui/menu/controls/MenuServerList.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "net/query/ServerBrowser.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/menu/controls/MenuTextEdit.h"

using menucontrols::MenuTxt;

namespace {

// Right edges of the columns in layout units. The first five also give DrawAt the starts of
// columns 1 to 5; CalcSize uses all six for the header's hover test.
constexpr int kEdges[6] = {280, 460, 540, 660, 720, 810};
constexpr int kPanelColumns[6] = {280, 180, 80, 120, 60, 90};
constexpr double kDoubleClickSeconds = 1.0;

// Shared by all server lists and not reset when one is destroyed, so a new list starts with the
// last direction.
bool gSortAscending = false;

// The text as the current font draws it within the width: whole when it
// fits, else its longest beginning (cut at a character's start) that fits
// with ".." after it.
std::string FitWidth(const HUD& hud, const char* text, int width) {
  // If not even the first character fits, the result is ".." alone, or an empty text when that is
  // too wide as well.
  std::string cut = text;
  if (hud.GetTextWidth(text) <= width) return cut;
  while (!cut.empty()) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx. Stepping back over them
    // removes a whole character at a time, so a two-byte letter is not left as half a sequence.
    size_t end = cut.size() - 1;
    while (end > 0 && (uint8_t(cut[end]) & 0xC0) == 0x80) --end;
    cut.erase(end);
    if (hud.GetTextWidth((cut + "..").c_str()) <= width) return cut + "..";
  }
  return cut;
}

// The kit's sort keys of the six columns and how they compare.
struct SortKey {
  const char* key;
  ServerBrowser::Compare compare;
};
// Indexed by the column number that the header's hover test yields, so the order must match kEdges
// and the texts in DrawAt.
constexpr SortKey kSortKeys[6] = {
    {"hostname", ServerBrowser::kCompareText},   {"mapname", ServerBrowser::kCompareText},
    {"numplayers", ServerBrowser::kCompareNumber}, {"gametype", ServerBrowser::kCompareText},
    {"ping", ServerBrowser::kCompareNumber},     {"hostaddr", ServerBrowser::kCompareText},
};

// The first `count` characters (all of a shorter text).
String Cut(const String& text, int count) {
  return text.Len() > count ? String(std::string(MenuText(text), size_t(count)).c_str()) : text;
}

int ViewWidth() { return MenuViewWidth(); }

// Cfg.ManualIP, "0.0.0.0" while it is nil (or no text).
String ConfiguredAddress() {
  String typed = "0.0.0.0";
  lua_State* L = GScript.GetState();
  // Two slots are needed, for the Cfg table and its field. Without a Lua state or the room, the
  // default address is returned.
  if (!L || !lua_checkstack(L, 2)) return typed;
  const int top = lua_gettop(L);
  lua_getglobal(L, "Cfg");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "ManualIP");
    // lua_isstring accepts numbers too, and lua_tostring then turns the copy on the stack into
    // text. The pointer belongs to Lua, so it is read before lua_settop drops the value.
    if (lua_isstring(L, -1)) typed = lua_tostring(L, -1);
  }
  // Restores the stack whether one or two values were pushed.
  lua_settop(L, top);
  return typed;
}

}  // namespace

// ---- A row ----

void MenuItemServerEntry::CalcSize() {
  VexMenu* menu = GetMainMenu();
  width = int(float((menu ? menu->GetMenuWidth() : 0) - 40) * scaleX);
  // Without a font the height is 0; the list's CalcSize checks for that before it divides by the
  // row height.
  height = SelectBigFont() ? MenuHud()->GetTextHeight() : 0;
}

void MenuItemServerEntry::CalcPosition() {
  VexMenu* menu = GetMainMenu();
  const int top = menu ? menu->GetTopPos() : 160;
  const int first = menu ? menu->GetFirstShown() : 0;
  pixelX = int(float(layoutX + 10) * scaleX);
  // -1 marks a row outside the window, and Render and CheckIfUnderMouse both skip such a row. With
  // first = 3 and window = 28, rows 3 to 30 get a place; the header, index 0, has a fixed one
  // above them.
  int y = -1;
  if (index >= 1 && first <= index && index < first + window) {
    y = int(float((index - first) * height) + float(top) * scaleY);
    // With a scroller, first can equal the row's own index, which puts the row at offset 0, just
    // 14 units below the header; this adds room between them.
    if (menu && menu->GetScroller()) y += int(16.0f * scaleY);
  } else if (index == 0) {
    y = int(float(top - 14) * scaleY);
  }
  // Added after the choice, so that the -1 of a hidden row stays recognisable.
  if (y != -1) y += int(12.0f * scaleY);
  pixelY = y;
}

bool MenuItemServerEntry::CheckIfUnderMouse() {
  // A row outside the window is not drawn, so the mouse is never over it.
  return pixelY != -1 && MenuItem::CheckIfUnderMouse();
}

void MenuItemServerEntry::Render() {
  if (!visible || pixelY == -1 || !MenuHud()) return;
  if (drawShadow) DrawAt(pixelX + 1, pixelY + 1, CalcTransColor(0x50000000u));
  uint32_t colour = colours[0];
  // The header keeps its plain colour here, although it is disabled; DrawAt lights up its hovered
  // column alone. For other rows, disabled or selected goes before hover.
  if (index != 0) {
    if (disabled || selected)
      colour = colours[1];
    else if (underMouse)
      colour = colours[2];
  }
  DrawAt(pixelX, pixelY, CalcTransColor(colour));
}

void MenuItemServerEntry::DrawAt(int x, int y, unsigned long colour) {
  HUD* hud = MenuHud();
  if (!hud || !SelectBigFont()) return;
  const float s = scaleX;
  int b[6] = {0};
  // Each column starts 5 pixels before the right edge of the one to its left: at scale 1 the
  // starts are 0, 275, 455, 535, 655 and 715.
  for (int i = 1; i < 6; ++i) b[i] = int(float(kEdges[i - 1]) * s - 5.0f);
  const uint32_t c = uint32_t(colour);
  uint32_t highlight = c;
  // In server rows highlight equals the plain colour, so hoverColumn has no effect on them.
  if (index == 0) highlight = CalcTransColor(underMouse ? colours[2] : colours[0]);
  // Each text within its column, a gap short of the next: a longer one is
  // cut (a name with its version, in a large font, ran over the map).
  const int gap = int(8.0f * s);
  const int ends[6] = {b[1], b[2], b[3], b[4], b[5], int(870.0f * s)};
  const auto print = [&](int column, const String& value) {
    // At scale 1 the map column runs from 275 to 455, which leaves 180 - 8 = 172 pixels for its
    // text.
    const std::string shown = FitWidth(*hud, MenuText(value), ends[column] - b[column] - gap);
    int at = x;
    // The name stays at the left and the other columns are centred: a map text 100 pixels wide
    // starts at x + 275 + 40.
    if (column > 0)
      at = int(float(x + b[column]) +
               float(ends[column] - b[column] - hud->GetTextWidth(shown.c_str())) * 0.5f);
    hud->Print(at, y, shown.c_str(), column == hoverColumn ? highlight : c, false, 1.0f, 800, 600);
  };
  const String* texts[6] = {&text, &map, &players, &gameType, &ping, &address};
  for (int column = 0; column < 6; ++column) print(column, *texts[column]);
}

// ---- The list ----

MenuItemServerList::MenuItemServerList(bool lan, bool favourites)
    : lan(lan), favourites(favourites) {
  type = kItemServerList;
}

// Goes through ReleaseBrowser so that the menu and the border let go of the scroller before it is
// destroyed.
MenuItemServerList::~MenuItemServerList() { ReleaseBrowser(); }

bool MenuItemServerList::SortAscending() { return gSortAscending; }
void MenuItemServerList::SetSortAscending(bool on) { gSortAscending = on; }

// Row 0 is the header and servers start at 1. The list keeps ownership: the pointer is good until
// the rows are cleared or remade by a refresh or a sort.
MenuItemServerEntry* MenuItemServerList::ServerRow(int i) const {
  return i >= 0 && i < ServerRowCount() ? entries[size_t(i)].get() : nullptr;
}

void MenuItemServerList::SetMaxHeight(int h) {
  MenuItemList::SetMaxHeight(h);
  // The list's own rows are its entries: the base's range counts none.
  if (scroller && ServerRowCount() > visibleRows)
    scroller->SetMinMax(0, ServerRowCount() - visibleRows - 1);
}

void MenuItemServerList::CalcSize() {
  width = int(840.0f * scaleX);
  height = int(float(maxHeight) * scaleY);
  if (entries.empty()) {
    // Without a row there is no height to measure, so a fixed count stands in until the first
    // refresh adds the header.
    visibleRows = 28;
  } else {
    const int rowHeight = entries[0]->GetHeight();
    // One row is taken off for the header: a height of 400 with rows of 20 gives 19. A row height
    // of 0, when no font could be selected, gives no rows instead of a division by zero.
    visibleRows = rowHeight > 0 ? int(float(maxHeight) * scaleY / float(rowHeight) - 1.0f) : 0;
    // The rows decide for themselves whether they are shown, so each needs the new window size
    // before its CalcPosition.
    for (auto& row : entries) row->window = visibleRows;
  }
  for (int i = 0; i < 6; ++i) columnEdges[i] = pixelX + kEdges[i];
  const int panelWidth = int(float(width) / scaleX) + 40;
  if (border) {
    // The 40 extra units go with the offset of 20 in CalcPosition, which leaves a margin of 20 on
    // each side of the list.
    border->SetSize(panelWidth, maxHeight + 40);
    border->SetColumnsCount(6);
    for (int i = 0; i < 6; ++i) border->SetColumnWidth(i, kPanelColumns[i]);
    border->SetHeader(40);
  }
  if (infoPanel) infoPanel->SetSize(panelWidth, 60);
}

void MenuItemServerList::CalcPosition() {
  // The panels are made here on demand because ReleaseBrowser destroys them at each refresh.
  // Render calls this method before it uses them, and that order must stay.
  if (!border) border = std::make_unique<MenuItemBorder>();
  if (!infoPanel) {
    infoPanel = std::make_unique<MenuItemBorder>();
    infoPanel->SetDark(true);
    infoPanel->SetColumnsCount(2);
    infoPanel->SetColumnWidth(0, 560);
    infoPanel->SetColumnWidth(1, 300);
  }
  UpdateScale();
  VexMenu* menu = GetMainMenu();
  const int menuWidth = menu ? menu->GetMenuWidth() : 0;
  const int top = menu ? menu->GetTopPos() : 160;
  // Centres a block 40 units narrower than the menu: with a view of 1024, a menu of 904 and scale
  // 1 the list starts at 80 and its panel at 60.
  pixelX = int((float(ViewWidth()) - float(menuWidth - 40) * scaleX) * 0.5f);
  pixelY = int(float(top) * scaleY);
  const int panelX = int(float(pixelX) / scaleX - 20.0f);
  border->SetPosition(panelX, int(float(pixelY) / scaleY - 20.0f));
  infoPanel->SetPosition(panelX, int(float(pixelY) / scaleY + float(maxHeight) + 16.0f));
  // Must follow the setting of pixelX, from which CalcSize takes the column edges.
  CalcSize();
  if (entries.empty()) return;
  // The header's hover column, in the unscaled offsets of the edges (the
  // drawn columns agree on a 1024-pixel view).
  const int mx = int(float(menucontrols::Mouse().x) / scaleX);
  int hover = -1;
  if (pixelX < mx && mx < columnEdges[0]) hover = 0;
  for (int i = 1; i < 6 && hover == -1; ++i)
    if (columnEdges[i - 1] < mx && mx < columnEdges[i]) hover = i;
  // Used twice: DrawAt lights up this column of the header, and a click on the header sorts by it.
  // It is -1 when the mouse is outside the columns or exactly on an edge.
  entries[0]->hoverColumn = hover;
}

void MenuItemServerList::Render() {
  if (!visible) return;
  UpdateScale();
  CalcPosition();
  // The panels are drawn before the rows, which would otherwise be covered by them.
  for (MenuItemBorder* panel : {infoPanel.get(), border.get()}) {
    panel->UpdateScale();
    panel->CalcPosition();
    panel->Render();
  }
  // All hover marks are cleared and all places computed before the mouse test below. That test
  // stops at the first hit, so rows after it would otherwise keep the mark of the last frame.
  for (auto& row : entries) {
    row->UpdateScale();
    row->CalcSize();
    row->CalcPosition();
    row->SetUnderMouse(false);
  }
  for (auto& row : entries)
    if (row->CheckIfUnderMouse()) break;
  for (auto& row : entries) {
    row->CalcPosition();
    row->Render();
    row->RenderDesc();
  }
  DrawInfo();
}

void MenuItemServerList::DrawInfo() {
  HUD* hud = MenuHud();
  VexMenu* menu = GetMainMenu();
  const float cx = float(ViewWidth()) / 1024.0f;
  const int top = menu ? menu->GetTopPos() : 160;
  const int menuWidth = menu ? menu->GetMenuWidth() : 0;
  // The info line is laid out against a 1024 x 768 page: top plus the list's height plus 40,
  // scaled to the height of the view.
  const int y = int(float(top + maxHeight + 40) * float(MenuViewHeight()) / 768.0f);
  const int x1 = int((float(ViewWidth()) - float(menuWidth) * cx) * 0.5f + 20.0f * cx);
  // Before the first refresh there is no header to take the colour from:
  // no counts line then.
  if (hud && SelectBigFont() && !entries.empty()) {
    int w = hud->GetTextWidth(MenuText(statusText));
    // If the font measures nothing, 8 units per character are assumed, so 20 characters on a
    // 1024-pixel view count as 160.
    if (w <= 0 && statusText.Len() > 0) w = int(float(statusText.Len()) * 8.0f * cx);
    const uint32_t colour = entries[0]->GetTextColor();
    // The header is an entry too, hence one less than the row count.
    const String counts = String::Sprintf(
        "%s: %d, %s: %d\n", MenuText(MenuTxt("Menu", "Servers")), ServerRowCount() - 1,
        MenuText(MenuTxt("Menu", "Players")), playersTotal);
    hud->Print(x1, y, MenuText(counts), colour, false, 1.0f, 800, 600);
    if (statusText.Len() > 0 && w > 0)
      hud->Print(int(float(ViewWidth() - w - x1) - 320.0f * scaleX), y, MenuText(statusText),
                 colour, false, 1.0f, 800, 600);
  }
  DrawManualAddress();
  // The browser gets its turn after all walks over the entries, because its events can add rows or
  // rebuild them through OnBrowserEvent.
  if (browser) browser->Think();
}

void MenuItemServerList::DrawManualAddress() {
  // Made at the first drawing after each ReleaseBrowser, and filled from Cfg.ManualIP. A typed
  // address therefore outlives a refresh if SaveManualAddress has stored it.
  if (!manualAddress) {
    auto edit = std::make_unique<MenuItemTextEdit>();
    edit->SetName("ManualIP");
    edit->SetText(MenuTxt("Menu", "EnterIP") + String(": "));
    edit->SetDesc(MenuTxt("MenuDesc", "EnterIP"));
    edit->SetColors(colours[0], colours[1], colours[2], colours[3]);
    edit->SetPosition(650, 560);
    edit->SetBigFont(bigFont, bigFontSize);
    edit->SetSmallFont(smallFont, smallFontSize);
    edit->SetAlign(kAlignCentre);
    edit->SetMaxLength(20);
    edit->SetConfigOption("ManualIP");
    edit->SetEditText(ConfiguredAddress());
    manualAddress = std::move(edit);
  }
  // The field's normal colour becomes the selected one while the typed address is the choice, as
  // for a selected row. It is set at each drawing, so a change of selectedIndex needs no other
  // step.
  if (selectedIndex == kManualAddress)
    manualAddress->SetColors(colours[1], colours[1], colours[2], colours[3]);
  else
    manualAddress->SetColors(colours[0], colours[1], colours[2], colours[3]);
  manualAddress->UpdateScale();
  manualAddress->CalcSize();
  manualAddress->CalcPosition();
  manualAddress->CheckIfUnderMouse();
  manualAddress->Render();
  manualAddress->RenderDesc();
}

BrowsedServer* MenuItemServerList::GetSelectedServer() const {
  // A typed address has no BrowsedServer behind it; callers get its parts from GetSelectedServerIP
  // and GetSelectedServerPort.
  if (selectedIndex == kManualAddress) return nullptr;
  for (const auto& row : entries)
    if (row->selected) return row->server;
  return nullptr;
}

int MenuItemServerList::FindServerRow(const BrowsedServer* server) const {
  // A null server matches nothing, so the header, which is given no server, cannot be found by
  // mistake.
  for (int i = 0; i < ServerRowCount(); ++i)
    if (server && entries[size_t(i)]->server == server) return i;
  return -1;
}

String MenuItemServerList::GetSelectedServerIP() const {
  if (selectedIndex == kManualAddress) {
    const std::string typed = manualAddress ? MenuText(manualAddress->GetEditText()) : "";
    // Without a colon find returns npos and substr keeps the whole text; "host:1234" gives "host".
    return String(typed.substr(0, typed.find(':')).c_str());
  }
  for (const auto& row : entries)
    if (row->selected) return row->GetAddress();
  return "";
}

uint16_t MenuItemServerList::GetSelectedServerPort() const {
  if (selectedIndex == kManualAddress) {
    const std::string typed = manualAddress ? MenuText(manualAddress->GetEditText()) : "";
    const size_t colon = typed.find(':');
    // No colon means the default port, while a colon with no number after it gives port 0.
    if (colon == std::string::npos) return kDefaultPort;
    int port = 0;
    if (std::sscanf(typed.c_str() + colon + 1, "%d", &port) != 1) port = 0;
    return uint16_t(port);
  }
  for (const auto& row : entries)
    if (row->selected) return row->port;
  return 0;
}

void MenuItemServerList::SaveManualAddress() {
  // Cfg.ManualIP takes the typed text as a value: it never becomes Lua
  // source, whatever the player typed.
  if (manualAddress) manualAddress->StoreInConfig();
}

bool MenuItemServerList::SendEvent(MenuEvent kind, int code, void* data) {
  VexMenu* menu = GetMainMenu();
  MenuItem* join = menu ? menu->FindItem("Join") : nullptr;
  MenuItem* spectate = menu ? menu->FindItem("Spectate") : nullptr;
  MenuItem* favourite = menu ? menu->FindItem("AddToFavorites") : nullptr;
  // The page must have all three buttons, since the code below uses them without further checks;
  // otherwise the list handles no events.
  if (!join || !spectate || !favourite) return false;
  // The result is ignored because the scroller does not claim events, and the same event goes on
  // to the buttons and rows.
  if (scroller) scroller->SendEvent(kind, code, data);
  // Spectate is asked first, and if it takes the event Join does not see it. For a typed address
  // the menu's chosen server is cleared and the text stored in Cfg.ManualIP before the event is
  // reported as taken.
  if (spectate->SendEvent(kind, code, data) || join->SendEvent(kind, code, data)) {
    if (selectedIndex == kManualAddress && manualAddress) {
      menu->SetSelectedServer(nullptr);
      SaveManualAddress();
    }
    return true;
  }
  // An event taken by the address field makes the typed address the choice, with the same buttons
  // enabled as for a row.
  if (manualAddress && manualAddress->SendEvent(kind, code, data)) {
    menu->SetSelectedServer(nullptr);
    selectedIndex = kManualAddress;
    join->Enable();
    spectate->Enable();
    favourite->SetVisibility(true);
    return true;
  }
  if (kind != kMenuRelease || code != 1) return false;
  // A field still being edited stays the choice unless a server row under the mouse replaces it in
  // the walk.
  int candidate = manualAddress && manualAddress->IsInEditMode() ? kManualAddress : -1;
  for (int i = 0; i < ServerRowCount(); ++i) {
    MenuItemServerEntry& row = *entries[size_t(i)];
    if (!row.UnderMouse()) {
      // Rows away from the mouse lose their selection, except while the mouse is on the favourites
      // button: its click needs the row that was chosen before.
      if (!favourite->UnderMouse()) row.selected = false;
      continue;
    }
    if (i == 0) {
      // The rows are made anew in the new order: the walk ends here.
      SortServerList(row.hoverColumn, false);
      break;
    }
    const double now = MenuNow();
    // The first click selects and starts the clock. A second one on the selected row within a
    // second hands Join's action to the menu; a slower one restarts the clock. Clicks at 10.0 and
    // 10.6 join, clicks at 10.0 and 11.5 do not, but another at 12.0 does.
    if (!row.selected) {
      row.selected = true;
      clickTime = now;
    } else if (!join->IsDisabled() && now - clickTime < kDoubleClickSeconds) {
      menu->SetItemAction(join->GetAction());
      return true;
    } else if (!join->IsDisabled()) {
      clickTime = now;
    }
    candidate = i;
  }
  if (candidate > -1) {
    // Set before GetSelectedServer is called below, which returns null while selectedIndex still
    // stands for the typed address.
    selectedIndex = candidate;
    join->Enable();
    spectate->Enable();
    favourite->SetVisibility(true);
    menu->SetSelectedServer(GetSelectedServer());
    return false;
  }
  menu->SetSelectedServer(nullptr);
  // A click on either button leaves the list's selection and the state of the buttons alone. A
  // click anywhere else that hits no row drops the choice, after storing a typed address.
  if (favourite->UnderMouse() || join->UnderMouse()) return false;
  if (selectedIndex == kManualAddress && manualAddress) SaveManualAddress();
  selectedIndex = -1;
  join->Disable();
  spectate->Disable();
  favourite->SetVisibility(false);
  return false;
}

// ---- Browsing ----

void MenuItemServerList::ApplyStyle(MenuItemServerEntry& row) const {
  // Fonts and scale go in before CalcSize, because the row's height is that of the selected font's
  // text.
  row.SetBigFont(bigFont, bigFontSize);
  row.SetSmallFont(smallFont, smallFontSize);
  row.SetColors(colours[0], colours[1], colours[2], colours[3]);
  row.DrawShadow(drawShadow);
  row.UpdateScale();
  row.CalcSize();
  VexMenu* menu = GetMainMenu();
  row.SetPosition(int(float(1024 - (menu ? menu->GetMenuWidth() : 0)) * 0.5f), 0);
}

void MenuItemServerList::RefreshServerList() {
  // Starts from nothing: the old rows, browser, scroller and panels all go, so the header pushed
  // below is sure to be entry 0.
  ReleaseBrowser();
  auto header = std::make_unique<MenuItemServerEntry>();
  header->SetText(MenuTxt("Menu", "ServerName"));
  header->SetDesc("");
  header->SetAction("");
  header->SetMap(MenuTxt("Menu", "Map"));
  header->SetPlayers(MenuTxt("Menu", "Players"));
  header->SetGameType(MenuTxt("Menu", "Game"));
  header->SetPing(MenuTxt("Menu", "Ping"));
  header->SetAddress("IP");
  ApplyStyle(*header);
  // Index 0 is what makes this entry the header: it gets the fixed place above the window, and a
  // click on it sorts.
  header->index = 0;
  header->Disable();
  entries.push_back(std::move(header));
  // Makes the panels and works out visibleRows from the header's height, before the first server
  // is compared with it in SetServerRow.
  UpdateScale();
  CalcPosition();

  // The online services answer "unavailable" (there is no master), yet the
  // local network, the favourites and one server asked directly work
  // without them: the search runs whatever the services say.
  browser = ServerBrowser::Create(&MenuItemServerList::OnBrowserEvent, this);
  if (!browser) {
    statusText = MenuTxt("Menu", "CouldntFindAnyServer");
    return;
  }
  if (favourites) {
    // script calls VexMenu:AddFavorites(), required: When the favourites server list is opened.
    GScript.DoString("VexMenu:AddFavorites()");
  } else if (lan) {
    // The local search covers the whole range of ports from kDefaultPort to kLastLanPort.
    browser->LanUpdate(kDefaultPort, kLastLanPort);
    if (Engine()) Engine()->serverSource = 1;
  } else {
    // 0 stands for "not known yet": OnBrowserEvent fills it in from the browser while it is 0.
    if (Engine()) Engine()->ownPublicAddress = 0;
    browser->InternetUpdate();
    if (Engine()) Engine()->serverSource = 0;
  }
  // Called as soon as the search is started, so the button and status text are set even if no
  // answer comes. The kUpdateComplete event calls it again with the rows found by then.
  UpdateFinished();
}

// With finish false the search is halted but the status text, the button and the order of the rows
// stay as they are.
void MenuItemServerList::StopServerList(bool finish) {
  if (!browser) return;
  if (browser->Busy()) browser->Halt();
  if (finish) UpdateFinished();
}

// A port outside 1 to 65535 becomes the default one instead of being cut to 16 bits, which would
// turn 70000 into 4464.
void MenuItemServerList::AddServerToList(const String& address, int port) {
  // Port 0 (none given) is the game's default port.
  if (browser)
    browser->QueryServer(MenuText(address), uint16_t(port > 0 && port <= 0xFFFF ? port
                                                                                 : kDefaultPort));
}

void MenuItemServerList::OnBrowserEvent(ServerBrowser& browser, int event, BrowsedServer* server,
                                        void* user) {
  // The user pointer is the list that RefreshServerList passed to Create. The list owns the
  // browser and halts and frees it in ReleaseBrowser, so the pointer holds as long as the browser
  // does.
  auto* list = static_cast<MenuItemServerList*>(user);
  if (event == ServerBrowser::kServerAdded || event == ServerBrowser::kServerUpdated) {
    list->AddServer(server);
  } else if (event == ServerBrowser::kUpdateComplete) {
    list->UpdateFinished();
  } else {
    // Other events leave here and do not reach the address step below.
    return;
  }
  if (Engine() && Engine()->ownPublicAddress == 0)
    Engine()->ownPublicAddress = browser.PublicAddress();
}

String MenuItemServerList::ShortGameType(const String& gameType) {
  static const char* const kShort[][2] = {
      {"Free For All", "FFA"},     {"Team Deathmatch", "Team DM"}, {"The Light Bearer", "TLB"},
      {"Capture The Flag", "CTF"}, {"Quillmoor", "ORV"},           {"Last Man Standing", "LMS"},
  };
  // Exact, case-sensitive matches only; any other game type is shown as it came.
  for (const auto& pair : kShort)
    if (std::strcmp(MenuText(gameType), pair[0]) == 0) return pair[1];
  return gameType;
}

// The engine's own running server is not listed. Only a serving engine has
// one: a menu whose engine serves nothing lists every server on this
// machine (a closed device's address is the host name's, often 127.0.0.1,
// the very address this machine's servers are listed under). The port
// counts too: another server on this machine answers from the same
// address. The browser lists servers of this machine as 127.0.0.1.
bool MenuItemServerList::IsOwnServer(const String& address, uint16_t port) {
  NetworkDevice2* device = EngineNetwork();
  if (!device || !device->IsServer()) return false;
  int ownPort = 0;
  const String own = device->GetMyIP(&ownPort);
  // The port is compared first: a different one settles the matter whatever the address.
  if (ownPort != int(port)) return false;
  return address == own || address == String("127.0.0.1");
}

void MenuItemServerList::AddServer(BrowsedServer* server) {
  if (!server) return;
  const String noName = MenuTxt("Menu", "NoName");
  const String noMap = MenuTxt("Menu", "NoMap");
  String name = server->StringValue("hostname", MenuText(noName));
  const String version = server->StringValue("gamever", "");
  String map = server->StringValue("mapname", MenuText(noMap));
  const int players = server->NumberValue("numplayers", 0);
  const int maxPlayers = server->NumberValue("maxplayers", 0);
  String gameType = server->StringValue("gametype", "");
  const int ping = server->ping;
  // A server without a measured ping gets no row yet; a later update event brings it here again.
  if (ping == BrowsedServer::kNoPing) return;
  // The name is shortened before the version is added, so that a long name does not push the
  // version out; the joined text is then cut to the column limit.
  if (name.Len() > kMaxName) name = Cut(name, kMaxName);
  if (version.Len() > 0) name = String::Sprintf("%s (v%s)", MenuText(name), MenuText(version));
  String address = server->AddressText();
  // Must come before the empty address is replaced below, since it compares the real address.
  if (IsOwnServer(address, server->port)) return;
  if (address.Len() == 0) address = MenuTxt("Menu", "Unknown");
  name = Cut(name, kMaxColumn);
  map = Cut(map, kMaxColumn);
  gameType = Cut(gameType, kMaxColumn);
  SetServerRow(server, name, map, players, maxPlayers, gameType, ping, address, server->port);
}

void MenuItemServerList::SetServerRow(BrowsedServer* server, const String& name,
                                      const String& map, int players, int maxPlayers,
                                      const String& gameType, int ping, const String& address,
                                      uint16_t port) {
  // The counts come from the server's reply, so they are bounded before they are shown and added
  // to the total.
  players = std::clamp(players, 0, kMostPlayers);
  maxPlayers = std::clamp(maxPlayers, 0, kMostPlayers);
  // A known server has its row refreshed in place, so repeated updates do not add a second one.
  const int found = FindServerRow(server);
  MenuItemServerEntry* row = found >= 0 ? entries[size_t(found)].get() : nullptr;
  if (!row) {
    entries.push_back(std::make_unique<MenuItemServerEntry>());
    row = entries.back().get();
    // Counted after the push, so the index equals the row's place in entries: the first server
    // after the header gets 1.
    row->index = ServerRowCount() - 1;
  }
  row->SetText(name);
  row->SetDesc(MenuTxt("Menu", "ClickToSelect"));
  row->SetAction("");
  row->SetMap(map);
  row->SetPlayers(String::Sprintf("%d/%d", players, maxPlayers));
  row->SetGameType(ShortGameType(gameType));
  row->SetPing(String::Sprintf("%d", ping));
  row->SetAddress(address);
  row->port = port;
  ApplyStyle(*row);
  row->server = server;

  if (ServerRowCount() > visibleRows) {
    // Brings visibleRows and each row's window up to date, including that of the row just added.
    CalcSize();
    VexMenu* menu = GetMainMenu();
    if (!scroller && menu) {
      scroller = std::make_unique<MenuItemScroller>();
      scroller->SetName(GetName() + String("Scroller"));
      scroller->SetText("");
      scroller->SetDesc("");
      scroller->SetValue(0);
      scroller->SetScrollerHeight(maxHeight);
      const int viewWidth = std::max(1, ViewWidth());
      // The width is in pixels and the position in layout units, hence the conversion: a width of
      // 840 on a 1024-pixel view puts the bar 850 units to the right of layoutX.
      scroller->SetPosition(layoutX + int(float(width + 10) * 1024.0f / float(viewWidth)),
                            layoutY);
      scroller->SetColors(colours[0], colours[1], colours[2], colours[3]);
      scroller->CalcSize();
      scroller->CalcPosition();
      if (!border) border = std::make_unique<MenuItemBorder>();
      // The border and the menu get plain pointers while the list owns the scroller, so
      // ReleaseBrowser must clear both before freeing it.
      border->AddScroller(scroller.get());
      menu->SetScroller(scroller.get());
    }
    // Tested again because CalcSize may have changed visibleRows. The header is left out of the
    // range: 30 entries with 19 visible rows give 0 to 10.
    if (scroller && ServerRowCount() > visibleRows)
      scroller->SetMinMax(0, ServerRowCount() - visibleRows - 1);
  }
  // Adds just the change since this row was last counted, so updates do not count players twice: a
  // row going from 5 to 8 adds 3.
  playersTotal += players - row->playersCounted;
  row->playersCounted = players;
}

void MenuItemServerList::DropDataRows() {
  // The header stays, as it holds the titles and gives DrawInfo its colour. The total is reset
  // with the rows because AddServer counts their players afresh.
  if (entries.size() > 1) entries.erase(entries.begin() + 1, entries.end());
  playersTotal = 0;
}

void MenuItemServerList::SortServerList(int column, bool keepDirection) {
  // With keepDirection the two negations cancel out, so sorting the same column again leaves the
  // direction alone. Without it a second click on a column reverses the order. A new column starts
  // ascending in both cases.
  const bool a = keepDirection ? !gSortAscending : gSortAscending;
  gSortAscending = column == sortColumn ? !a : true;
  // The browser's own list is sorted and the rows are then rebuilt in its order. A column of -1
  // skips the sort but still rebuilds the rows.
  if (browser && column >= 0 && column < 6)
    browser->Sort(gSortAscending, kSortKeys[column].key, kSortKeys[column].compare);
  DropDataRows();
  if (browser)
    for (int i = 0; i < browser->Count(); ++i)
      if (BrowsedServer* server = browser->At(i); server->HasBasicKeys()) AddServer(server);
  sortColumn = column;
  if (!entries.empty()) entries[0]->hoverColumn = column;
}

void MenuItemServerList::UpdateFinished() {
  statusText = MenuTxt("Menu", "UpdateFinished");
  if (VexMenu* menu = GetMainMenu())
    if (MenuItem* refresh = menu->FindItem("RefreshStop")) {
      // Gives the button its Refresh text and action, now that the search counts as finished.
      refresh->SetText(MenuTxt("Menu", "Refresh"));
      refresh->SetDesc(MenuTxt("MenuDesc", "Refresh"));
      refresh->SetAction("VexMenu:RefreshServerList()");
    }
  // One row is just the header, so no server was found. Otherwise the rows are sorted again by the
  // current column without turning the direction round.
  if (ServerRowCount() <= 1)
    statusText = MenuTxt("Menu", "CouldntFindAnyServer");
  else
    SortServerList(sortColumn, true);
}

void MenuItemServerList::ReleaseBrowser() {
  // The order matters: a running search is halted first, then the rows go, since they hold plain
  // pointers to the browser's servers, and the browser goes last.
  if (browser && browser->Busy()) browser->Halt();
  entries.clear();
  browser.reset();
  playersTotal = 0;
  if (scroller) {
    VexMenu* menu = GetMainMenu();
    // The menu's scroller is cleared only if it is this list's own, since the page may have been
    // given another.
    if (menu && menu->GetScroller() == scroller.get()) menu->SetScroller(nullptr);
    if (border) border->RemoveScroller();
    scroller.reset();
  }
  border.reset();
  infoPanel.reset();
  // DrawManualAddress makes the field again from Cfg.ManualIP, so text that was not stored is lost
  // here.
  manualAddress.reset();
}
