// The menu screen: items, drawing passes and event delivery.
#include "ui/menu/MenuScreen.h"

#include <cstring>

#include "core/script/Script.h"
#include "net/query/ServerBrowser.h"
#include "render/device/RenderDevice.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/menu/controls/MenuList.h"
#include "ui/menu/controls/MenuScroller.h"
#include "ui/movie/Movie.h"

void MenuItemStaticText::SetRect(const RECT* rectangle) {
  hasRect = rectangle != nullptr;
  if (rectangle) rect = *rectangle;
}

// Once a rectangle is set, the position worked out by CalcPosition is ignored and the rectangle
// alone places the text.
void MenuItemStaticText::DrawAt(int x, int y, unsigned long colour) {
  if (!SelectBigFont()) return;
  HUD* hud = MenuHud();
  if (hasRect)
    hud->Print(rect, MenuText(text), uint32_t(colour), false, 1.0f, 800, 600);
  else
    hud->Print(x, y, MenuText(text), uint32_t(colour), false, 1.0f, 800, 600);
}

MenuScreen::Busy::Busy(MenuScreen& owner) : screen(owner) { ++screen.busy; }

// Guards nest when Lua run by an event comes back into the screen, and just the outermost one
// frees items. The list is swapped out first, so the deletions walk a vector that nothing else can
// change.
MenuScreen::Busy::~Busy() {
  if (--screen.busy > 0) return;
  std::vector<MenuItem*> dropped;
  dropped.swap(screen.retired);
  for (MenuItem* item : dropped) delete item;
}

MenuScreen::~MenuScreen() {
  // With the count at zero Clear deletes the items at once instead of retiring them; those retired
  // earlier are freed below.
  busy = 0;
  Clear();
  delete backgroundMovie;
  for (MenuItem* item : retired) delete item;
  retired.clear();
}

// Without a material system nothing changes, not even for a movie.
void MenuScreen::SetBackground(const char* name, MenuBGType type) {
  if (!MenuMaterials()) return;
  if (type == kMenuBGTexture) {
    ReleaseMenuTexture(background);
    background = LoadMenuTexture(name);
    return;
  }
  if (type != kMenuBGMovie || !name) return;
  if (!*name) {
    delete backgroundMovie;
    backgroundMovie = nullptr;
    exitMoviePlaying = false;
    return;
  }
  const bool same = backgroundMovie && backgroundMovie->IsOpen() &&
                    backgroundMovie->GetName() == String(name);
  if (!same) {
    // The new movie is opened before the old one is deleted, so a failed open leaves the old one
    // running.
    Movie* movie = new Movie;
    if (!movie->Open(name, true, -1)) {
      delete movie;
      return;
    }
    delete backgroundMovie;
    backgroundMovie = movie;
  }
  // An exit clip still playing is left alone: starting the loop over it would keep the movie
  // playing, and UpdateMovie, which waits for it to stop, would not run the exit action.
  if (!backgroundMovie->IsPlaying() || !exitMoviePlaying) LoopMovie();
}

void MenuScreen::LoopMovie() {
  if (!backgroundMovie) return;
  backgroundMovie->SetPosition(0, 0);
  if (movieLoopSet)
    backgroundMovie->PlayFrames(movieLoopStart, movieLoopEnd, true);
  else
    backgroundMovie->Play(true);
  backgroundMovie->Pause(false);
}

bool MenuScreen::PlayingMovie() const { return backgroundMovie && backgroundMovie->IsPlaying(); }

// The flag is cleared and the loop restarted before the chunk runs, because the chunk may itself
// start another exit movie; clearing the flag afterwards would lose that one's action.
void MenuScreen::UpdateMovie() {
  if (!backgroundMovie) return;
  backgroundMovie->Update();
  if (!exitMoviePlaying || backgroundMovie->IsPlaying()) return;
  // The exit movie's frames have been shown: its action runs, and the
  // background goes on looping behind whatever page the action opens.
  exitMoviePlaying = false;
  LoopMovie();
  const String chunk = exitAction;
  RunChunk(chunk);
}

void MenuScreen::StopMovie() {
  if (backgroundMovie) backgroundMovie->Stop();
  // An exit action still waiting is dropped, since UpdateMovie runs it only while this flag is
  // set.
  exitMoviePlaying = false;
}

// The entry is reset first, so null leaves no server chosen. Of the browsed server just the
// address and port are taken over; the other fields keep their defaults.
void MenuScreen::SetSelectedServer(const BrowsedServer* server) {
  selectedServer = gamespy::ServerEntry();
  if (server) selectedServer.publicAddress = IpAddress(server->address, server->port);
}

// A wait of 0.5 set at time 10.0 makes SendEvent swallow events up to and including 10.5. A new
// call replaces the running wait, even with a shorter one.
void MenuScreen::SetWaitTime(float seconds) {
  waitTime = seconds;
  waitStart = MenuNow();
}

void MenuScreen::SetItemsDrawShadow(bool on) {
  for (MenuItem* item : items)
    if (item) item->DrawShadow(on);
}

// The return value of SendEvent does not depend on this path: the chunk runs from here or later
// from UpdateMovie, not through pendingAction.
void MenuScreen::PlayExitMovie(int start, int end, const String& chunk) {
  exitAction = chunk;
  if (backgroundMovie && backgroundMovie->IsOpen()) {
    backgroundMovie->PlayFrames(start, end, false);
    backgroundMovie->Pause(false);
    exitMoviePlaying = true;
    return;
  }
  exitMoviePlaying = false;
  if (VexMenu* menu = GetMainMenu()) menu->ShowMouse(false);
  RunChunk(chunk);
}

MenuItem* MenuScreen::FindItem(const String& name) const {
  for (MenuItem* item : items)
    if (item && item->GetName() == name) return item;
  return nullptr;
}

// The items leave the list before any is deleted, so loops by index in Render and SendEvent find
// size 0 and end. While the screen is busy they are only retired, because one of them may be the
// caller.
void MenuScreen::Clear(bool) {
  ReleaseMenuTexture(background);
  std::vector<MenuItem*> dropped;
  dropped.swap(items);
  if (busy > 0) {
    retired.insert(retired.end(), dropped.begin(), dropped.end());
  } else {
    for (MenuItem* item : dropped) delete item;
  }
  firstShown = 0;
  // The scroller is not owned through this pointer; it goes with the page's items and would dangle
  // if kept.
  scroller = nullptr;
  showItemsFrame = 0;
  movieLoopSet = false;
}

// Ownership passes to the screen, which deletes the item in Clear or in its destructor, so it must
// come from new and be added once.
MenuItem* MenuScreen::AddItem(MenuItem* item) {
  items.push_back(item);
  return item;
}

MenuItem* MenuScreen::AddTextButton(const String& name, const String& text, const String& desc) {
  MenuItem* item = new MenuItem;
  item->SetName(name);
  item->SetText(text);
  item->SetDesc(desc);
  return AddItem(item);
}

MenuItem* MenuScreen::AddStaticText(const String& name, const String& text) {
  MenuItem* item = new MenuItemStaticText;
  item->SetName(name);
  item->SetText(text);
  item->SetDesc("");
  return AddItem(item);
}

void MenuScreen::RunChunk(const String& chunk) {
  if (chunk.Len() == 0) return;
  // The caller's string may be a member such as exitAction that the running Lua overwrites, so the
  // chunk runs from a copy of its own.
  const String copy = chunk;
  // The text is the chunk: a '%' in it is not a format directive.
  GScript.DoString("%s", MenuText(copy));
}

namespace {

// Each kind belongs to exactly one of the passes 0 to 5, so no item is drawn twice. A border named
// "VideoSettings" goes in pass 1 and one named "Frame" in pass 2; a kind not named here falls into
// pass 4.
bool InPass(const MenuItem& item, int pass) {
  const int kind = item.GetType();
  switch (pass) {
    case 0:
      return kind == kItemTabGroup;
    case 1:
    case 2: {
      if (kind != kItemBorder) return false;
      const String name = item.GetName();
      const bool settings = std::strstr(MenuText(name), "Settings") != nullptr;
      return pass == 1 ? settings : !settings;
    }
    case 3:
      return kind == kItemLoadSave;
    case 4:
      return kind != kItemCheckbox && kind != kItemLoadSave && kind != kItemBorder &&
             kind != kItemTabGroup;
    default:
      return kind == kItemCheckbox;
  }
}

}  // namespace

// Drawing may run Lua that clears the page, so the size is read again on each turn. The item stays
// valid for RenderDesc even then, as Render's guard keeps it retired.
void MenuScreen::DrawPass(int pass) {
  for (size_t i = 0; i < items.size(); ++i) {
    MenuItem* item = items[i];
    if (!item || !InPass(*item, pass)) continue;
    item->SetTransparency(255);
    item->Render();
    item->RenderDesc();
  }
}

// These bars are reached through each list's border, and get their own layout and hit test here,
// outside the rule of one highlighted item per page. The static_cast relies on the kind number
// matching the class.
void MenuScreen::DrawWeaponListScrollers() {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i] || items[i]->GetType() != kItemWeaponList) continue;
    MenuItemBorder* border = static_cast<MenuItemWeaponList*>(items[i])->GetBorder();
    MenuItemScroller* bar = border ? border->GetScroller() : nullptr;
    if (!bar) continue;
    bar->UpdateScale();
    bar->CalcSize();
    bar->CalcPosition();
    bar->SetUnderMouse(false);
    bar->CheckIfUnderMouse();
    bar->Render();
  }
}

// All marks are cleared first, because the search stops at the first hit and would leave old marks
// on later items.
void MenuScreen::FindItemUnderMouse() {
  for (MenuItem* item : items)
    if (item) item->SetUnderMouse(false);
  // By index: a sound's failure line runs Lua, which may clear the page.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] && items[i]->CheckIfUnderMouse()) break;
}

void MenuScreen::Render() {
  Busy guard(*this);
  // A scroller value of 0 gives 1, which skips row 0, the table's header.
  firstShown = scroller ? scroller->GetValue() + 1 : 0;
  if (background)
    if (HUD* hud = MenuHud())
      hud->DrawQuad(background, 0, 0, float(MenuViewWidth()), float(MenuViewHeight()), 0xFFFFFFFFu,
                    0, 0, 1, 1);
  // The frame UpdateMovie put into the movie's texture.
  if (backgroundMovie) backgroundMovie->DrawPicture();
  bool keyRowsMet = false;
  for (size_t i = 0; i < items.size(); ++i) {
    MenuItem* item = items[i];
    if (!item) continue;
    if (!keyRowsMet && item->GetType() == kItemKeyControl) {
      // The key table's scroll range, before its first row is laid out.
      keyRowsMet = true;
      UpdateKeyConfig();
    }
    item->UpdateScale();
    item->CalcSize();
    item->CalcPosition();
  }
  // The hit test needs this frame's positions and must come before the passes, so that the
  // highlight drawn fits the layout drawn.
  FindItemUnderMouse();
  for (int pass = 0; pass < 6; ++pass) DrawPass(pass);
  DrawWeaponListScrollers();
  // script calls VexMenu_PrintGameVersion(): Each frame a menu page is drawn, after its items: the
  //   menu's per-frame hook (the sample prints its version there).
  CallMenuHook("VexMenu_PrintGameVersion");
}

bool MenuScreen::SendEvent(MenuEvent kind, int code, void* data) {
  if (MenuNow() - waitStart <= double(waitTime)) return true;
  Busy guard(*this);
  if (kind == kMenuPress && code == 1) FindItemUnderMouse();
  // Round 0 offers the event to kind 28 alone and round 1 to the other kinds, so a single key
  // setting can take a key, Escape included, before other items see it.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < items.size(); ++i) {
      MenuItem* item = items[i];
      if (!item || (item->GetType() == kItemSimpleKeyConf) != (round == 0)) continue;
      if (!item->SendEvent(kind, code, data)) continue;
      // The queued action is taken out before it runs; left in place, it would run again when a
      // later event is taken by an item that queues nothing. An empty one runs nothing, yet the
      // event still counts as taken.
      const String chunk = pendingAction;
      pendingAction = "";
      RunChunk(chunk);
      return true;
    }
  }
  // Reached only when no item took the release. The event is taken even if the button's action is
  // empty.
  if (kind == kMenuRelease && code == 27) {
    if (MenuItem* back = FindItem("BackButton")) {
      RunChunk(back->GetAction());
      return true;
    }
  }
  return false;
}
