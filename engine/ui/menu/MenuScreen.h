#pragma once
// MenuScreen: the items of one menu page. It owns them, makes them through
// one factory per item kind, lays them out and draws them every frame in a
// fixed order of kinds, hands them input events and runs the action of a
// clicked item. The main menu (VexMenu) is the one screen of the game; the
// menu scripts rebuild its page through the VMENU library.
//
// A frame (Render): the background over the view; every item's scale, size
// and position, then a hit test in creation order that stops at the first
// item under the mouse (so at most one, the earliest made, is highlighted);
// then the drawing passes, each item drawn at full opacity with its help
// line: tab groups, borders named with "Settings" (case-sensitive),
// the other borders, save-game lists, everything else, checkboxes, then the
// scrollers of weapon lists above all; last the scripts'
// VexMenu_PrintGameVersion().
//
// Events (SendEvent): swallowed (true) while the wait time set last has not
// passed; else offered to the single-key items first, then to the others,
// in creation order. The first item that takes one ends the delivery, and
// the action it queued (SetItemAction) runs then. A release of Escape that
// no item takes runs the action of the item named "BackButton" at once
// (whatever its state); without one the event is not taken. A press of
// the left button first redoes the hit test where the cursor is now: the
// mouse may have moved onto an item since the page was last drawn.
//
// Lua that runs from inside the screen (actions, the apply chunk, sounds'
// failure line) may clear the page: the items it drops are kept until the
// screen's own call returns, so no item is freed while it is being used.
//
// Main thread only; screens are never copied.

#include <vector>

#include "core/base/String.h"
#include "net/services/GameSpyServices.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuItem.h"

struct BrowsedServer;
class MenuItemBorder;
class MenuItemCharPicker;
class MenuItemCheckbox;
class MenuItemColorPicker;
class MenuItemImageButton;
class MenuItemImageButtonEx;
class MenuItemKeyControl;
class MenuItemKeyList;
class MenuItemLoadSave;
class MenuItemPlayerModel;
class MenuItemSimpleKeyConf;
class MenuItemList;
class MenuItemMapTable;
class MenuItemServerList;
class MenuItemNumRange;
class MenuItemScroller;
class MenuItemSlider;
class MenuItemSliderImage;
class MenuItemTabGroup;
class MenuItemTextButtonEx;
class MenuItemTextEdit;
class MenuItemWeaponList;
class Movie;
class Texture;

// A caption that is never highlighted or clicked; printed in a rectangle
// of the layout screen (word-wrapped) once one is set.
class MenuItemStaticText : public MenuItem {
 public:
  MenuItemStaticText() { type = kItemStaticText; }
  bool CheckIfUnderMouse() override { return false; }
  // With a rectangle, copies it; null takes it away.
  void SetRect(const RECT* rectangle);
  bool HasRect() const { return hasRect; }
  const RECT& GetRect() const { return rect; }

 protected:
  void DrawAt(int x, int y, unsigned long colour) override;

 private:
  bool hasRect = false;
  RECT rect;
};

class MenuScreen {
 public:
  MenuScreen() = default;
  virtual ~MenuScreen();
  MenuScreen(const MenuScreen&) = delete;
  MenuScreen& operator=(const MenuScreen&) = delete;

  // Settings the items read.
  Texture* GetBackground() const { return background; }
  void SetItemsFadeLength(int length) { itemsFadeLength = length; }
  void SetShowItemsFrame(int frame) { showItemsFrame = frame; }
  int GetShowItemsFrame() const { return showItemsFrame; }
  void SetMenuWidth(int value) { menuWidth = value; }
  int GetMenuWidth() const { return menuWidth; }
  void SetTopPos(int value) { topPos = value; }
  int GetTopPos() const { return topPos; }
  bool PlayingExitMovie() const { return exitMoviePlaying; }
  void SetFirstShown(int value) { firstShown = value; }
  int GetFirstShown() const { return firstShown; }
  // The page's scroller: the last one AddScroller made, or one set; the
  // first shown row is its value + 1 (0 without one), computed per frame.
  MenuItemScroller* GetScroller() const { return scroller; }
  void SetScroller(MenuItemScroller* value) { scroller = value; }
  // The server chosen in the server list, copied (null: none, all zero).
  // It counts as chosen while its address is not 0.
  void SetSelectedServer(const BrowsedServer* server);
  const gamespy::ServerEntry& GetSelectedServer() const { return selectedServer; }
  bool GetActiveTextEdit() const { return activeTextEdit; }
  void SetActiveTextEdit(bool on) { activeTextEdit = on; }
  void SetMovieLoop(int start, int end) {
    movieLoopStart = start;
    movieLoopEnd = end;
    movieLoopSet = true;
  }
  bool MovieLoopSet() const { return movieLoopSet; }
  float GetWaitTime() const { return waitTime; }

  // Does nothing (the page is drawn as soon as it is active).
  void Activate() {}
  // The background movie: playing; moved on (once a frame, before the
  // page is drawn; an exit movie that reached its last frame runs its
  // action, and the loop goes on); stopped (as the menu closes).
  bool PlayingMovie() const;
  void UpdateMovie();
  void StopMovie();
  Movie* GetBackgroundMovie() const { return backgroundMovie; }

  // Type 1: the texture of that name (the previous one released). Type 2:
  // the movie of that name loops behind the page, across the view's width
  // (a movie already open under that name goes on; one that cannot be
  // opened leaves the one before; an empty name takes the movie away).
  // Other types change nothing.
  void SetBackground(const char* name, MenuBGType type);
  // Events are swallowed for that many seconds from now.
  void SetWaitTime(float seconds);
  void SetItemsDrawShadow(bool on);
  void SetItemAction(const String& chunk) { pendingAction = chunk; }
  const String& GetPendingAction() const { return pendingAction; }
  // With a background movie: it plays the frames once, and the action runs
  // when they have been shown (UpdateMovie). Without: the cursor goes and
  // the action runs now.
  void PlayExitMovie(int start, int end, const String& chunk);
  // The first item of that name in creation order (case-sensitive).
  MenuItem* FindItem(const String& name) const;
  // Drops the background and every item; the background movie, the wait
  // time, menu width, top position and actions stay.
  void Clear(bool unused = false);

  void Render();
  bool SendEvent(MenuEvent kind, int code, void* data);

  // Factories: each appends its new item and returns it.
  MenuItem* AddTextButton(const String& name, const String& text, const String& desc);
  MenuItem* AddStaticText(const String& name, const String& text);
  // Appends an item made elsewhere.
  MenuItem* AddItem(MenuItem* item);
  // The controls (ui/menu/controls/, made in MenuFactories.cpp). A list's
  // text and description are empty; `header` makes row 0 its header.
  MenuItemList* AddList(const String& name, bool header);
  MenuItemWeaponList* AddWeaponList(const String& name, bool header);
  MenuItemBorder* AddBorder(const String& name);
  MenuItemTabGroup* AddTabGroup(const String& name);
  // Becomes the page's scroller (the value is clamped into the range).
  MenuItemScroller* AddScroller(const String& name, const String& text, const String& desc, int min,
                                int max, int value, int height);
  MenuItemCheckbox* AddCheckbox(const String& name, const String& text, const String& desc);
  // Stores the range, the float flag and the value, then the track width
  // (less the value box) and the control width.
  MenuItemSlider* AddSlider(const String& name, const String& text, const String& desc, int min,
                            int max, bool isFloat, int value, int sliderWidth, int controlWidth);
  MenuItemSliderImage* AddSliderImage(const String& name, const String& text, const String& desc,
                                      int min, int max, bool isFloat, int value, int sliderWidth,
                                      int controlWidth);
  // Max length 0 is unlimited.
  MenuItemTextEdit* AddTextEdit(const String& name, const String& text, const String& desc,
                                int maxLength, const String& editText);
  MenuItemTextEdit* AddPassword(const String& name, const String& text, const String& desc,
                                int maxLength, const String& editText);
  MenuItemTextEdit* AddNumEdit(const String& name, const String& text, const String& desc,
                               int maxLength, const String& editText);
  // The caption is the stem of "<stem>: <value>".
  MenuItemTextButtonEx* AddTextButtonEx(const String& name, const String& text, const String& desc,
                                        const String& value);
  MenuItemNumRange* AddNumRange(const String& name, const String& text, const String& desc, int min,
                                int max, int value);
  MenuItemImageButtonEx* AddImageButtonEx(const String& name, const String& text,
                                          const String& desc, int index);

  // Confirms (OnEnter) every text field being edited.
  void AcceptActiveTextEdit();
  MenuItemImageButton* AddImageButton(const String& name, const String& text, const String& desc,
                                      const String& normal, const String& highlighted,
                                      const String& pressed);
  // Row index: the item count before it (0 is the table's header).
  MenuItemKeyControl* AddKeyControl(const String& name, const String& text, const String& setting1,
                                    const String& setting2, const String& primary,
                                    const String& alternate, const String& primaryEng,
                                    const String& alternateEng);
  MenuItemSimpleKeyConf* AddSimpleKeyConf(const String& name, const String& key,
                                          const String& keyEng, int messageIndex);
  MenuItemKeyList* AddKeyList(const String& name, bool header);
  MenuItemLoadSave* AddLoadSave(const String& name, bool header);
  MenuItemColorPicker* AddColorPicker(const String& name, const String& text, const String& desc);
  MenuItemCharPicker* AddCharPicker(const String& name, const String& text, const String& desc);
  MenuItemPlayerModel* AddPlayerModel(const String& name);
  // The multiplayer pages' server browser (lan: the local network instead
  // of the internet; favourites: the scripts' favourites) and map rotation.
  MenuItemServerList* AddServerList(const String& name, const String& text, const String& desc,
                                    bool lan, bool favourites);
  MenuItemMapTable* AddMapTable(const String& name);

  // Key rows (kind 5) holding the key (English name) let go of it.
  void ClearKeyConfig(const String& key);
  // The page's scroller's range from its key rows (nothing without one).
  void UpdateKeyConfig();
  // Whether a single key setting (kind 28) holds the key of that code.
  bool IsKeyInUse(int code) const;
  // Every single key setting holding that key loses it.
  void ClearKey(int code);

  int ItemCount() const { return int(items.size()); }
  MenuItem* Item(int index) const { return items[size_t(index)]; }

 protected:
  // While >0 the screen is inside Render or SendEvent; items dropped then
  // wait in `retired` until it returns to 0.
  struct Busy {
    explicit Busy(MenuScreen& screen);
    ~Busy();
    MenuScreen& screen;
  };
  void RunChunk(const String& chunk);

 private:
  void DrawPass(int pass);
  // The hit test: at most one item, the earliest made, under the mouse.
  void FindItemUnderMouse();
  void DrawWeaponListScrollers();
  // The background movie plays its loop range (SetMovieLoop's, else all).
  void LoopMovie();

  std::vector<MenuItem*> items;
  std::vector<MenuItem*> retired;
  int busy = 0;
  Texture* background = nullptr;
  Movie* backgroundMovie = nullptr;  // owned
  int itemsFadeLength = 0;
  int showItemsFrame = 0;
  int movieLoopStart = 0;
  int movieLoopEnd = 0;
  bool movieLoopSet = false;
  int menuWidth = 0;
  int topPos = 160;
  bool exitMoviePlaying = false;
  String exitAction;
  String pendingAction;
  gamespy::ServerEntry selectedServer;
  bool activeTextEdit = false;
  float waitTime = 0.0f;
  double waitStart = 0.0;
  int firstShown = 0;
  MenuItemScroller* scroller = nullptr;
};
