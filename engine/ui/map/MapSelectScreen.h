#pragma once
// MapSelectScreen: the full-screen map on which the player chooses the next
// level of the single-player campaign. Five chapters of up to twelve levels
// each (the scripts add them from "Levels_FillMap()", which runs as the map
// opens); the buttons of the chapter shown (6 on a ring, 10 with the
// add-on) sit around a wheel that turns to the chosen level; the chosen
// level's picture and an information box; the card button (to the card
// board), the pentagram (back to the main menu) and the crystal (sign the
// pact: start the chosen level).
//
// A choice goes through three steps: a chapter or level button (or
// NextLevel) sets the pending level and the display chapter and starts a
// turn of the wheel; the frame (Render, MapSelectDrawing.cpp) moves the
// wheel, 6 rad/s^2 from rest, and once it is at rest commits the pending
// level as the level and the display chapter as the chapter; the crystal
// then carries the level's start action, or none for a level that cannot
// be played. A crystal click fades the map out for a second; then every
// frame, until the action closes the map, the action is deferred to the
// input system and the loading screen shows the level.
//
// Level states: 0 not yet open and 3 not available show a question mark and
// cannot be started (NextLevel skips 3); 1 open (with a glow) and 2 finished
// can. A chapter whose last level is finished counts as finished.
//
// What the scripts hand in is checked: AddLevel refuses a chapter outside
// 0..4 and a chapter already holding twelve levels; SetCurrLevel lifts
// negative values to 0 and refuses a level or chapter beyond the tables;
// NextLevel, when no reachable level can be played, leaves the choice as it
// is. The getters answer the empty text for a slot without a level.
//
// The graphics device holds the one map (ui/hud/HudLink.h MapOf); the input
// system hands it key and button events in the level-select slot while it
// is open. The HUD, the mouse, the clock, the textures and the menu sounds
// are reached through ui/menu/MenuLink.h; each absent one makes its part
// silent. Main thread only; never copied.

#include <memory>
#include <vector>

#include "core/base/String.h"
#include "ui/menu/MenuItem.h"
#include "ui/menu/MenuLink.h"

class MenuItemImageButton;
class Texture;

// One level of the map, as the scripts describe it.
struct MapLevel {
  String name;  // assigned to Lev._Name when the level starts
  String title;  // empty: never shown as a button
  String pictureName;  // also handed to the loading screen
  String cardCondition;
  Texture* picture = nullptr;  // made when the level is added
  int cardIndex = 1;
  int state = 0;
};

class MapSelectScreen {
 public:
  static constexpr int kChapters = 5;
  static constexpr int kSlots = 12;
  static constexpr int kButtons = 6;
  static constexpr int kButtonsAddOn = 10;
  static constexpr float kStep = 1.0471976f;  // 2 pi / 6
  static constexpr float kStepAddOn = 0.62831855f;  // 2 pi / 10
  // The wheel's acceleration, rad/s^2, and the start fade's length.
  static constexpr double kWheelAcceleration = 6.0;
  static constexpr double kFadeSeconds = 1.0;

  enum State : int { kClosed = 0, kOpen = 1, kFinished = 2, kUnavailable = 3 };

  MapSelectScreen();
  ~MapSelectScreen();
  MapSelectScreen(const MapSelectScreen&) = delete;
  MapSelectScreen& operator=(const MapSelectScreen&) = delete;

  bool Active() const { return active; }
  void Activate(bool on);
  void Render();
  // True when the map took the event.
  bool SendEvent(MenuEvent kind, int code, void* data);

  // The menu library's operations. AddLevel copies the record (its picture
  // made from the picture name); false, with nothing added, for a chapter
  // outside 0..4 or a full chapter.
  bool AddLevel(int chapter, const MapLevel& level);
  // 0-based; negative values become 0; false, with nothing changed, for a
  // level or chapter beyond the tables. The wheel jumps.
  bool SetCurrLevel(int level, int chapter);
  // Turns the wheel to the next level that is not unavailable, from the
  // level last started on (into the next chapter after a chapter's last,
  // the first after the fifth). False, with nothing changed, when none can
  // be reached.
  bool NextLevel();
  void Reset();
  String GetCurrLevelName() const;
  String GetCurrLevelCardCondition() const;
  // The card condition of the level last started.
  String GetLevelCardCondition() const { return startedCardCondition; }
  // The level at (chapter, level); null for a slot without one.
  const MapLevel* GetLevel(int chapterIndex, int levelIndex) const;
  const MapLevel* CurrentLevel() const { return GetLevel(chapter, level); }
  int GetLevelCount(int chapterIndex) const;

  int GetChapter() const { return chapter; }
  int GetDisplayChapter() const { return displayChapter; }
  int GetCurrLevel() const { return level; }
  int GetLastLevel() const { return lastLevel; }
  int GetPendingLevel() const { return pendingLevel; }
  float GetAngle() const { return angle; }
  float GetTargetAngle() const { return targetAngle; }
  bool AddOnEnabled() const { return addOn; }
  bool Starting() const { return starting; }
  float Step() const { return addOn ? kStepAddOn : kStep; }
  int ButtonCount() const { return addOn ? kButtonsAddOn : kButtons; }

  // The items, for the frame and the tests; null before the map is built.
  MenuItemImageButton* GetCardButton() const { return cardButton; }
  MenuItemImageButton* GetPentButton() const { return pentButton; }
  MenuItemImageButton* GetCrystal() const { return crystalButton; }
  MenuItem* FindItem(const String& name) const;
  const std::vector<MenuItem*>& LevelButtons() const { return levelButtons; }
  const std::vector<MenuItem*>& QuestionMarks() const { return questionMarks; }
  const std::vector<MenuItem*>& ChapterButtons() const { return chapterButtons; }
  Texture* GetBackground() const { return background; }
  Texture* GetWheel() const { return wheel; }
  // The start action of a level: closes the map and asks the host to load
  // the level Lev._Name names, which the map sets (as a value) as it hands
  // the action over.
  static String StartAction();
  static const char kStartAction[];
  static const char kCloseAction[];

 private:
  struct Texts {
    String chapter, level, selectLevel, selectChapter, notAvailable;
  };

  void Setup();
  void Clear();
  void UpdateButtons();
  MenuItemImageButton* AddButton(const String& name);
  void SetBackground(const String& name, unsigned long flags);
  void SetMouseTexture(int x, int y, const String& name, unsigned long flags);
  bool IsBuilt() const;
  // A new turn of the wheel to the pending level, with its slide sound.
  void TurnTo(int pending, int from);
  // Hands an item's action to the input system; the item handed it to the
  // main menu as well, which would run it with its next click.
  bool Defer(const String& action);
  bool Clicked(MenuItem* item, MenuEvent kind, int code, void* data);
  // The frame's share of the state: the wheel, the commit, the start.
  void MoveWheel(double now);
  void Commit();
  void StartLevel();
  void RenderLevelInfo();
  void RenderWheel();
  int FadeAmount(double now) const;

  bool active = false;
  Texture* background = nullptr;
  bool showMouse = false;
  int hotspotX = 0;
  int hotspotY = 0;
  Texture* cursor = nullptr;
  int chapter = 0;
  int displayChapter = 0;
  int level = 0;
  int lastLevel = 0;
  String startedCardCondition;
  MenuItemImageButton* cardButton = nullptr;
  MenuItemImageButton* pentButton = nullptr;
  MenuItemImageButton* crystalButton = nullptr;
  std::vector<std::unique_ptr<MenuItem>> items;
  std::vector<MenuItem*> chapterButtons;
  std::vector<MenuItem*> chapterMarkers;
  std::vector<MenuItem*> levelButtons;
  std::vector<MenuItem*> levelMarkers;
  std::vector<MenuItem*> questionMarks;
  Texture* wheel = nullptr;
  float angle = 0.0f;
  Texture* fade = nullptr;
  // A crystal click starts the level whether or not the fade's picture
  // loaded.
  bool starting = false;
  double fadeStart = 0.0;
  float targetAngle = 0.0f;
  float startAngle = 0.0f;
  int pendingLevel = 0;
  std::unique_ptr<MapLevel> levels[kChapters][kSlots];
  int levelCount[kChapters] = {};
  bool addOn = false;

  Texts texts;
  ScreenMouse mouse;
  bool escapePressed = false;
  // The turn in progress: its direction (+1, -1) and since when (seconds).
  float direction = 1.0f;
  double turnStart = 0.0;
};

// The map the scripts and the frame reach: the installed one, else the
// running engine's graphics device's; null when there is none.
MapSelectScreen* GetMapScreen();
// Installs a map (not owned; null brings the engine's back) and returns
// the one installed before.
MapSelectScreen* SetMapScreen(MapSelectScreen* map);
