// The level-selection map: its levels, opening and closing, the buttons and
// their images, the choice of a level and its events. Drawing, the wheel's
// motion and the start of a level are in MapSelectDrawing.cpp.
#include "ui/map/MapSelectScreen.h"

#include <algorithm>
#include <cstdlib>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace {

// Not owned. While set, GetMapScreen answers it in place of the graphics device's map.
MapSelectScreen* gInstalledMap = nullptr;

constexpr int kMapEscapeKey = 27;
constexpr char kMapFont[] = "timesbd";
constexpr uint32_t kCaption = 0xFFFFBA7Au;
constexpr uint32_t kDescColour = 0xFFD60017u;
constexpr int kDescX = 80;
constexpr int kDescY = 680;
constexpr char kSignSound[] = "menu/mapselect/option-sign_pact";
constexpr char kLightOn[] = "menu/mapselect/option-light-on";

struct Place {
  int x, y;
};
// Indexed by level slot, from the top of the ring clockwise; slot 0 is at the top. The order has
// to match the level order, because the wheel turns by one step for each slot.
constexpr Place kRing6[MapSelectScreen::kButtons] = {{240, 80},  {383, 161}, {383, 324},
                                                     {239, 409}, {100, 324}, {100, 161}};
// The fourth question mark stands a little right of its level button.
constexpr Place kQuestion6Fourth = {242, 409};
constexpr Place kRing10[MapSelectScreen::kButtonsAddOn] = {
    {240, 80},  {338, 110}, {399, 192}, {399, 294}, {340, 377},
    {242, 409}, {145, 379}, {82, 294},  {82, 192},  {142, 110}};
// Indexed by chapter, and shared by a chapter's button and its marker, so the one can take the
// other's place when drawn.
constexpr Place kPentagram[MapSelectScreen::kChapters] = {
    {176, 118}, {320, 170}, {267, 310}, {129, 300}, {125, 165}};

bool MapScriptFlag(const char* table, const char* key) {
  return GScript.GetState() && GScript.Globals()[table][key].GetBool();
}

// TXT.<table>.<key> when it is a text, else empty.
String ScriptText(const char* table, const char* key) {
  if (!GScript.GetState()) return String();
  const ScriptObject txt = GScript.Globals()["TXT"];
  if (txt.IsNil()) return String();
  const ScriptObject value = txt[table][key];
  if (value.IsNil()) return String();
  const char* text = value.GetString();
  return text ? String(text) : String();
}

void PlayMapSound(const String& name) {
  if (VexMenu* menu = GetMainMenu()) menu->PlayMenuSound(MenuText(name), false);
}

void PlaySlide(int distance) {
  // The direction does not matter and the distance is held to 5: a turn of -3 slots plays slide3,
  // one of 8 plays slide5.
  PlayMapSound(String::Sprintf("menu/mapselect/slide%d", std::min(std::abs(distance), 5)));
}

void Images(MenuItem* item, const String& normal, const String& lit, const String& pressed,
            const String& glow) {
  // The cast gives null for a null item as well as for another kind, so UpdateButtons may pass a
  // button or marker that does not exist.
  auto* button = dynamic_cast<MenuItemImageButton*>(item);
  if (!button) return;
  button->SetImages(normal, lit, pressed);
  button->SetGlow(glow);
}

String Numbered(const char* pattern, int n) { return String::Sprintf(pattern, n); }

}  // namespace

// The level's name is no part of the start's Lua text: the map sets
// Lev._Name to it as a value before the text runs (pasted into the text, a
// name holding a quote stopped the start, and a name could run any Lua).
const char MapSelectScreen::kStartAction[] =
    "VMENU.SwitchToMap(false); EDITOR.PostMessage(1,0)";
// What is left of the start where Lev._Name cannot be set (no Lev table):
// the map closes and no level starts.
const char MapSelectScreen::kCloseAction[] = "VMENU.SwitchToMap(false)";

MapSelectScreen::MapSelectScreen() = default;

MapSelectScreen::~MapSelectScreen() { Clear(); }

String MapSelectScreen::StartAction() { return String(kStartAction); }

// A slot inside the range but past the chapter's count answers null too. The pointer belongs to
// the map and is dead after Clear.
const MapLevel* MapSelectScreen::GetLevel(int chapterIndex, int levelIndex) const {
  if (chapterIndex < 0 || chapterIndex >= kChapters || levelIndex < 0 || levelIndex >= kSlots)
    return nullptr;
  return levels[chapterIndex][levelIndex].get();
}

int MapSelectScreen::GetLevelCount(int chapterIndex) const {
  return chapterIndex >= 0 && chapterIndex < kChapters ? levelCount[chapterIndex] : 0;
}

// Fills the chapter's next free slot, so slots 0 to count - 1 hold a record; UpdateButtons and
// Render index them without a null test. A full chapter or a chapter out of range answers false
// and changes nothing.
bool MapSelectScreen::AddLevel(int chapterIndex, const MapLevel& record) {
  if (chapterIndex < 0 || chapterIndex >= kChapters) return false;
  int& count = levelCount[chapterIndex];
  if (count >= kSlots) return false;
  auto copy = std::make_unique<MapLevel>();
  copy->name = record.name;
  copy->title = record.title;
  copy->pictureName = record.pictureName;
  copy->cardCondition = record.cardCondition;
  copy->cardIndex = record.cardIndex;
  copy->state = record.state;
  // Loaded anew and not copied from the record, because Clear releases the picture of each record
  // the map holds.
  copy->picture = LoadMenuTexture(MenuText(copy->pictureName));
  levels[chapterIndex][count++] = std::move(copy);
  return true;
}

// Negative numbers count as 0, while numbers too large are refused and change nothing. The
// chapter's count is not looked at, so a choice can be set before the levels are listed; Setup
// tests it later.
bool MapSelectScreen::SetCurrLevel(int levelIndex, int chapterIndex) {
  levelIndex = std::max(levelIndex, 0);
  chapterIndex = std::max(chapterIndex, 0);
  if (levelIndex >= kSlots || chapterIndex >= kChapters) return false;
  level = lastLevel = pendingLevel = levelIndex;
  chapter = displayChapter = chapterIndex;
  // All three angles are set alike, so the wheel stands at the level at once and MoveWheel finds
  // no turn to make.
  angle = startAngle = targetAngle = float(levelIndex) * Step();
  return true;
}

// Asks for a turn but leaves level alone; Commit moves it when the wheel rests.
void MapSelectScreen::TurnTo(int pending, int from) {
  PlaySlide(from - pending);
  pendingLevel = pending;
  targetAngle = float(pending) * Step();
  // Equal angles tell MoveWheel that a turn begins. A turn asked for during another one starts
  // from where the wheel is now.
  startAngle = angle;
}

// Walks on from lastLevel to the next level that is not unavailable, passing into the next chapter
// at a chapter's end and from the last chapter to the first. With three levels in chapter 0 and
// lastLevel 2, 2 + 1 >= 3 leads to chapter 1, slot 0. False means that no level was found and
// nothing has changed.
bool MapSelectScreen::NextLevel() {
  // The walk uses the members themselves as its position, so they are kept here and put back if it
  // finds nothing.
  const int savedPending = pendingLevel;
  const int savedDisplay = displayChapter;
  const int savedLast = lastLevel;
  // Every slot of every chapter, and each chapter's wrap, is met within
  // this many rounds: a walk that goes on meets only unavailable levels.
  const int rounds = kChapters * (kSlots + 1) + 1;
  bool found = false;
  for (int round = 0; round < rounds && !found; ++round) {
    // Counted in the chapter the walk is in: a shorter chapter's levels
    // end where it ends.
    const int n = levelCount[displayChapter];
    if (lastLevel + 1 >= n) {
      pendingLevel = 0;
      displayChapter = displayChapter + 1 < kChapters ? displayChapter + 1 : 0;
    } else {
      pendingLevel = pendingLevel + 1 < n ? pendingLevel + 1 : 0;
    }
    // An empty chapter sends the walk back to chapter 0, not on to the chapter after it. With
    // counts of 3, 0 and 4, the end of chapter 0 leads to its own slot 0.
    if (levelCount[displayChapter] == 0) {
      displayChapter = 0;
      pendingLevel = 0;
    }
    const MapLevel* next = GetLevel(displayChapter, pendingLevel);
    if (!next) break;  // not one level on the map
    if (next->state == kUnavailable) {
      // The end of the chapter is judged by lastLevel, so it has to follow the walk over a level
      // that is skipped.
      lastLevel = pendingLevel;
      continue;
    }
    found = true;
  }
  if (!found) {
    pendingLevel = savedPending;
    displayChapter = savedDisplay;
    lastLevel = savedLast;
    return false;
  }
  // If the found slot has the same number in another chapter, the wheel need not turn; the next
  // frame's Commit takes the chapter over.
  if (pendingLevel != level) {
    PlaySlide(pendingLevel - level);
    targetAngle = float(pendingLevel) * Step();
    startAngle = angle;
  }
  UpdateButtons();
  return true;
}

// Goes back to the first level with the wheel at rest. The listed levels and the buttons stay.
void MapSelectScreen::Reset() {
  chapter = displayChapter = level = lastLevel = pendingLevel = 0;
  angle = startAngle = targetAngle = 0.0f;
  fadeStart = 0.0;
  UpdateButtons();
}

String MapSelectScreen::GetCurrLevelName() const {
  const MapLevel* current = CurrentLevel();
  return current ? current->name : String();
}

String MapSelectScreen::GetCurrLevelCardCondition() const {
  const MapLevel* current = CurrentLevel();
  return current ? current->cardCondition : String();
}

// Answers the first item of that name. The items stay the map's own, and the pointer is dead once
// Clear has run.
MenuItem* MapSelectScreen::FindItem(const String& name) const {
  for (const auto& item : items)
    if (item->GetName() == name) return item.get();
  return nullptr;
}

// Opening loads the pictures and builds the page; closing throws away the page and its levels but
// keeps the numbers of the chosen chapter and level, so the next opening can return to them.
void MapSelectScreen::Activate(bool on) {
  active = on;
  InputSystem* input = MenuInput();
  mouse.NoteFirst(input);
  // Read before anything is built, because the background, the texts, the button places and the
  // chapter buttons all depend on it.
  addOn = MapScriptFlag("Game", "AddOn");
  const bool edition = MapScriptFlag("Cfg", "OnyxEdition");
  if (on) {
    // A cursor set earlier through SetMouseTexture is kept; the standard one is loaded only when
    // there is none.
    if (!cursor) SetMouseTexture(0, 0, "HUD/kursor", 0);
    showMouse = true;
    SetBackground(addOn && edition ? "HUD/Map/MapAddOn_onyx"
                  : addOn          ? "HUD/Map/MapAddOn"
                  : edition        ? "HUD/Map/Map_onyx"
                                   : "HUD/Map/Map",
                  0);
    mouse.Take(input);
    if (MilesEngine* sound = GameSoundEngine()) {
      sound->SetRoom(0, true);
      sound->SetRoomIntensity2D(0, 0);
      sound->SetRoomIntensity3D(0, 0);
    }
    Setup();
    return;
  }
  showMouse = false;
  Clear();
  mouse.GiveBack(input);
  GiveBackTheGame();
}

MenuItemImageButton* MapSelectScreen::AddButton(const String& name) {
  auto button = std::make_unique<MenuItemImageButton>();
  button->SetName(name);
  button->SetText("");
  button->SetDesc("");
  button->SetAlign(kAlignCentre);
  button->SetAction("");
  button->SetBigFont(kMapFont, 14);
  button->SetSmallFont(kMapFont, 26);
  button->SetColors(kCaption, kCaption, kCaption, kCaption);
  MenuItemImageButton* raw = button.get();
  // The list owns the button and the callers keep the plain pointer. That pointer stays good when
  // the vector grows, since only the unique_ptr moves, and ends with items.clear().
  items.push_back(std::move(button));
  return raw;
}

// Only adds to the lists, so it has to start from the empty ones that Clear leaves. The script
// hook comes first: the level counts used further down are those it has just filled in.
void MapSelectScreen::Setup() {
  // script calls Levels_FillMap(): When the level map (VMENU.SwitchToMap) is set up: the game lists
  //   its levels there (MAPSEL.*).
  CallMenuHook("Levels_FillMap");
  texts.chapter = ScriptText("Menu", addOn ? "Thornveil" : "Chapter");
  texts.level = ScriptText("Menu", "Level");
  texts.selectLevel = ScriptText("Menu", "SelectLevel");
  texts.selectChapter = ScriptText("Menu", "SelectChapter");
  texts.notAvailable = PrepareString(ScriptText("Menu", "LevelNotAvailable"));

  const int buttons = ButtonCount();
  auto ring = [&](int i) { return addOn ? kRing10[i] : kRing6[i]; };
  for (int i = 0; i < buttons; ++i) {
    MenuItemImageButton* b = AddButton(Numbered("Level%d", i + 1));
    b->SetImages(Numbered("HUD/Map/cyferka%d_normalna", i + 1),
                 Numbered("HUD/Map/cyferka%d_swiec", i + 1),
                 Numbered("HUD/Map/cyferka%d_swiec", i + 1));
    b->SetPosition(ring(i).x, ring(i).y);
    b->SetLightOnSound(kLightOn);
    b->SetDesc(texts.selectLevel);
    b->SetColors(0, 0, 0, kDescColour);
    b->SetDescPos(kDescX, kDescY);
    levelButtons.push_back(b);
  }
  for (int i = 0; i < buttons; ++i) {
    MenuItemImageButton* b = AddButton(Numbered("LevelSel%d", i + 1));
    const String lit = Numbered("HUD/Map/cyferka%d_swiec", i + 1);
    b->SetImages(lit, lit, lit);
    b->SetPosition(ring(i).x, ring(i).y);
    levelMarkers.push_back(b);
  }
  for (int i = 0; i < buttons; ++i) {
    MenuItemImageButton* b = AddButton(Numbered("Question%d", i + 1));
    b->SetImages("HUD/Map/question", "HUD/Map/question", "HUD/Map/question");
    // Only on the map with six levels; the add-on's ring is used as it is.
    const Place at = !addOn && i == 3 ? kQuestion6Fourth : ring(i);
    b->SetPosition(at.x, at.y);
    questionMarks.push_back(b);
  }

  cardButton = AddButton("Card");
  cardButton->SetImages("HUD/Map/karta_czysta", "HUD/Map/karta_swiec", "HUD/Map/karta_wcisnieta");
  cardButton->SetPosition(753, 589);
  cardButton->SetDesc(ScriptText("Menu", "GoToBlackBoard"));
  cardButton->SetAction("VMENU.SwitchToBoard()");
  cardButton->SetLightOnSound("menu/mapselect/card-light-on");
  cardButton->SetAcceptSound("menu/mapselect/card-accept");
  cardButton->SetColors(0, 0, 0, kDescColour);
  // On difficulty 0 the card is disabled, and this description takes the place of the one set
  // above, so it has to come after it.
  if (GScript.GetState() && GScript.Globals()["Game"]["Difficulty"].GetInt() == 0) {
    cardButton->Disable();
    cardButton->SetDesc(ScriptText("MenuDesc", "BlackBoardNotDaydream"));
  }
  cardButton->SetDescPos(kDescX, kDescY);

  pentButton = AddButton("Pent");
  pentButton->SetImages("HUD/Map/pentagra_czysty", "HUD/Map/pentagra_swiec",
                        "HUD/Map/pentagra_wcisniety");
  pentButton->SetPosition(835, 583);
  pentButton->SetDesc(ScriptText("Menu", "GoToMainMenu"));
  pentButton->SetAction("VMENU.SwitchToMenu()");
  pentButton->SetLightOnSound("menu/mapselect/pent-light-on");
  pentButton->SetAcceptSound("menu/mapselect/pent-accept");
  pentButton->SetDescPos(kDescX, kDescY);
  pentButton->SetColors(0, 0, 0, kDescColour);

  // A choice the map no longer holds falls back to the first level.
  if (levelCount[chapter] == 0 || level >= levelCount[chapter]) {
    // Done after the hook has listed the levels: a kept level 4 in a chapter that now holds three
    // falls back here. The angles go back as well, or the wheel would stand at a slot that is no
    // longer chosen.
    chapter = displayChapter = level = lastLevel = pendingLevel = 0;
    angle = startAngle = targetAngle = 0.0f;
  }

  crystalButton = AddButton("Crystal");
  crystalButton->SetImages("HUD/Map/krysztal_zgaszony", "HUD/Map/krysztal_swiecacy",
                           "HUD/Map/krysztal_wcisniety");
  crystalButton->SetGlow("HUD/Map/krysztal_swiecacy");
  crystalButton->SetPosition(198, 201);
  crystalButton->SetDesc(ScriptText("Menu", "PlayLevel"));
  // A map without a level in its first chapter has nothing to start.
  const MapLevel* current = CurrentLevel();
  // Needs the fallback above to be done, since it asks for the current level. Commit then sets the
  // action again by the level's state.
  crystalButton->SetAction(current ? StartAction() : String());
  crystalButton->SetLightOnSound("menu/mapselect/sign_pact-light-on");
  crystalButton->SetAcceptSound(kSignSound);
  crystalButton->SetDescPos(kDescX, kDescY);
  crystalButton->SetColors(0, 0, 0, kDescColour);

  // The add-on's map has no chapter buttons. Both lists stay empty there, and the loops over them
  // in Render and SendEvent do nothing.
  if (!addOn) {
    for (int k = 1; k <= kChapters; ++k) {
      MenuItemImageButton* b = AddButton(Numbered("Chapter%d", k));
      const String red = Numbered("HUD/Map/klawisz%d_czysty_czerwony", k);
      b->SetImages(Numbered("HUD/Map/klawisz%d_czysty", k), red, red);
      b->SetGlow(red);
      b->SetPosition(kPentagram[k - 1].x, kPentagram[k - 1].y);
      b->SetLightOnSound(kLightOn);
      b->SetAcceptSound("menu/mapselect/chapter-accept");
      b->SetDesc(texts.selectChapter);
      b->SetColors(0, 0, 0, kDescColour);
      b->SetDescPos(kDescX, kDescY);
      chapterButtons.push_back(b);
    }
    for (int k = 1; k <= kChapters; ++k) {
      MenuItemImageButton* b = AddButton(Numbered("Chapter%dSel", k));
      const String pressed = Numbered("HUD/Map/klawisz%d_wcisniety", k);
      b->SetImages(pressed, pressed, pressed);
      b->SetPosition(kPentagram[k - 1].x, kPentagram[k - 1].y);
      chapterMarkers.push_back(b);
    }
  }
  wheel = LoadMenuTexture(addOn ? "HUD/Map/okienko_addon" : "HUD/Map/okienko");
  // Comes last, as it changes the images of buttons that must exist by then.
  UpdateButtons();
}

// Chooses the images by the levels' states and has to be called after each change of them or of
// displayChapter. The chapters' look follows a phase that only grows along the row; the level
// buttons follow their own state.
void MapSelectScreen::UpdateButtons() {
  if (!addOn) {
    int phase = 0;
    for (int k = 1; k <= kChapters; ++k) {
      MenuItem* button = k - 1 < int(chapterButtons.size()) ? chapterButtons[k - 1] : nullptr;
      MenuItem* marker = k - 1 < int(chapterMarkers.size()) ? chapterMarkers[k - 1] : nullptr;
      const int count = levelCount[k - 1];
      // An empty chapter looks the same in every state and loses its description. It does not move
      // the phase on.
      if (count == 0) {
        if (button) {
          const String plain = Numbered("HUD/Map/klawisz%d_czysty", k);
          Images(button, plain, plain, plain, "");
          button->SetDesc("");
        }
        continue;
      }
      // Only the chapter's last level is asked. Phase 0 is a chapter before the first unfinished
      // one, 1 is that one, 2 those after the next unfinished one begins: last levels finished,
      // finished, open, closed give 0, 0, 1, 2. The count is above 0 here, so the index is valid.
      if (levels[k - 1][count - 1]->state != kFinished && phase < 2) ++phase;
      const String plain = Numbered("HUD/Map/klawisz%d_czysty", k);
      const String red = Numbered("HUD/Map/klawisz%d_czysty_czerwony", k);
      const String pressed = Numbered("HUD/Map/klawisz%d_wcisniety", k);
      const String pressedRed = Numbered("HUD/Map/klawisz%d_wcisniety_czerwony", k);
      if (phase == 0) {
        Images(button, red, red, red, "");
        Images(marker, pressedRed, pressedRed, pressedRed, "");
      } else if (phase == 1 && k - 1 == chapter) {
        // Render draws the marker for the chosen chapter and the button for the others, so in this
        // phase only the one that will be seen is set.
        Images(marker, pressed, pressedRed, pressedRed, pressedRed);
      } else if (phase == 1) {
        Images(button, plain, red, red, red);
      } else {
        const String lit = Numbered("HUD/Map/klawisz%d_swiec", k);
        Images(button, plain, lit, lit, "");
        Images(marker, pressed, pressed, pressed, "");
      }
    }
  }
  // Takes the chapter being turned to, not the committed one, so its images are ready before the
  // wheel rests.
  const int shown = std::min(levelCount[displayChapter], int(levelButtons.size()));
  for (int i = 1; i <= shown; ++i) {
    const int state = levels[displayChapter][i - 1]->state;
    const String normal = Numbered("HUD/Map/cyferka%d_normalna", i);
    // An open level gets a picture of its own that changes under the mouse and glows; in the other
    // three states one picture serves throughout, without a glow.
    if (state == kOpen)
      Images(levelButtons[i - 1], Numbered("HUD/Map/cyferka%d_czysta", i), normal, normal, normal);
    else if (state == kClosed || state == kFinished || state == kUnavailable)
      Images(levelButtons[i - 1], normal, normal, normal, "");
  }
}

// Takes down what Setup and the script's AddLevel calls built. The chosen chapter, level and
// angles are left as they are.
void MapSelectScreen::Clear() {
  chapterButtons.clear();
  chapterMarkers.clear();
  levelButtons.clear();
  levelMarkers.clear();
  questionMarks.clear();
  // The plain pointers are dropped before items destroys the buttons they point to, so none is
  // left dangling.
  cardButton = pentButton = crystalButton = nullptr;
  items.clear();
  ReleaseMenuTexture(background);
  ReleaseMenuTexture(fade);
  ReleaseMenuTexture(cursor);
  ReleaseMenuTexture(wheel);
  // Also ends the start: Render would otherwise go on calling StartLevel.
  starting = false;
  for (int c = 0; c < kChapters; ++c) {
    for (auto& record : levels[c]) {
      // The record does not release its picture here by itself, so this has to come before the
      // reset that drops the only pointer to it.
      if (record) ReleaseMenuTexture(record->picture);
      record.reset();
    }
    levelCount[c] = 0;
  }
}

void MapSelectScreen::SetBackground(const String& name, unsigned long flags) {
  // The map holds one background at a time, so the old texture is released before its pointer is
  // overwritten.
  ReleaseMenuTexture(background);
  background = LoadMenuTexture(MenuText(name), uint32_t(flags));
}

void MapSelectScreen::SetMouseTexture(int x, int y, const String& name, unsigned long flags) {
  ReleaseMenuTexture(cursor);
  cursor = LoadMenuTexture(MenuText(name), uint32_t(flags));
  hotspotX = x;
  hotspotY = y;
}

// Clear leaves no items, so a closed map is not built. SendEvent asks again before each button,
// because its button pointers are worth nothing once the items are gone.
bool MapSelectScreen::IsBuilt() const {
  if (items.size() < 2) return false;
  for (const auto& item : items)
    if (!item) return false;
  return true;
}

bool MapSelectScreen::Defer(const String& action) {
  // The button handed its action to the main menu, which would run it
  // with the next item clicked there: the map defers it itself.
  if (VexMenu* menu = GetMainMenu()) menu->SetItemAction("");
  if (action.Len() > 0)
    if (InputSystem* input = MenuInput()) input->SetLuaToDo(action);
  // True even for an empty action: the click was used up by the map and must not go on to
  // something else.
  return true;
}

bool MapSelectScreen::Clicked(MenuItem* item, MenuEvent kind, int code, void* data) {
  return item && item->SendEvent(kind, code, data);
}

// Offers the event to the items in a fixed order and stops at the first that takes it: Escape,
// card and pentagram, crystal, chapters, levels. During the start fade nothing is taken, so the
// choice cannot change any more.
bool MapSelectScreen::SendEvent(MenuEvent kind, int code, void* data) {
  if (!active || starting || !IsBuilt()) return false;
  if (code == kMapEscapeKey && kind == kMenuPress) {
    escapePressed = true;
    return true;
  }
  // Acts on the release, and only after a press seen by this map; the release of an Escape that
  // was pressed before it opened does nothing.
  if (code == kMapEscapeKey && kind == kMenuRelease && escapePressed) {
    escapePressed = false;
    // Escape does what the pentagram button does, by taking that button's own action.
    return Defer(pentButton ? pentButton->GetAction() : String());
  }
  for (MenuItemImageButton* button : {cardButton, pentButton}) {
    if (!IsBuilt()) return false;
    if (Clicked(button, kind, code, data)) return Defer(button->GetAction());
  }
  if (!IsBuilt()) return false;
  // The crystal's action is not deferred here. The click only starts the fade, and StartLevel
  // passes the action on when the fade is over.
  if (Clicked(crystalButton, kind, code, data)) {
    if (VexMenu* menu = GetMainMenu()) menu->SetItemAction("");
    if (!fade) fade = LoadMenuTexture("HUD/loading/loading");
    starting = true;
    // Taken from the same clock as the time Render gives to FadeAmount.
    fadeStart = MenuNow();
    showMouse = false;
    return true;
  }
  for (int j = 0; j < int(chapterButtons.size()); ++j) {
    if (!IsBuilt()) return false;
    MenuItem* button = chapterButtons[j];
    const bool r = button->SendEvent(kind, code, data);
    // The press is tested even when the button did not take the event. A chapter without levels is
    // ignored; otherwise its first level is chosen, with a turn only if the wheel is not already
    // bound for slot 0.
    if (button->IsPressed() && levelCount[j] > 0) {
      displayChapter = j;
      if (pendingLevel != 0) TurnTo(0, pendingLevel);
      UpdateButtons();
    }
    if (r) return true;
  }
  // Counts in the committed chapter, whose buttons are the ones on the screen while a turn is
  // under way.
  const int shown = std::min(levelCount[chapter], int(levelButtons.size()));
  for (int j = 0; j < shown; ++j) {
    if (!IsBuilt()) return false;
    MenuItem* button = levelButtons[j];
    const bool r = button->SendEvent(kind, code, data);
    // A level without a title cannot be chosen, and pressing the one already chosen does not
    // restart the turn. Going from slot 1 to slot 4 plays slide3.
    if (button->IsPressed() && j != pendingLevel && levels[chapter][j]->title.Len() > 0) {
      TurnTo(j, pendingLevel);
      UpdateButtons();
    }
    if (r) return true;
  }
  return false;
}

// Answers null when no map is installed and there is no engine, so callers have to test it.
MapSelectScreen* GetMapScreen() {
  if (gInstalledMap) return gInstalledMap;
  return Engine() ? MapOf(EngineGraphics()) : nullptr;
}

// Hands back the map installed before, so that a caller can put it in again. Null returns
// GetMapScreen to the graphics device's map.
MapSelectScreen* SetMapScreen(MapSelectScreen* map) {
  MapSelectScreen* previous = gInstalledMap;
  gInstalledMap = map;
  return previous;
}
