// The level-selection map's frame: the black fill, the chosen level's
// picture, the map, the information box, the buttons, the turning wheel,
// the start fade, the level statistics hook and the cursor. The frame also
// moves the wheel, commits the choice once it rests and starts the level
// a second after the crystal was clicked.
#include <algorithm>
#include <cstdint>

#include "core/script/Script.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace {

constexpr uint32_t kMapWhite = 0xFFFFFFFFu;
constexpr uint32_t kMapLabel = 0xFFE6A161u;
constexpr uint32_t kTitle = 0xFFBD0000u;
constexpr char kSelectFont[] = "timesbd";

// The map is laid out for 1024 by 768, and each axis is stretched by itself. On a 1280 by 960 view
// both factors are 1.25.
float MapScaleX() { return float(MenuViewWidth()) / 1024.0f; }
float MapScaleY() { return float(MenuViewHeight()) / 768.0f; }

void Print(HUD& hud, int x, int y, const String& text, uint32_t colour) {
  hud.Print(x, y, MenuText(text), colour, false, 1.0f, 800, 600);
}

// Takes null, so buttons that Setup has not made can be passed without a test.
void Show(MenuItem* item) {
  if (!item) return;
  item->SetTransparency(255);
  item->Render();
  item->RenderDesc();
}

// Lev._Name = name, as that Lua assignment does it; false (the error said
// through _ALERT) when it fails.
bool NameTheLevel(const String& name) {
  lua_State* L = GScript.GetState();
  // Room for the one pushed value is made sure of first; without it, or without a Lua state,
  // nothing is pushed and the caller closes the map instead.
  if (!L || !lua_checkstack(L, 1)) return false;
  // Pushed with its length, so the name reaches Lua as plain bytes and is not parsed as code.
  lua_pushlstring(L, name.AsChar() ? name.AsChar() : "", size_t(name.Len()));
  // script writes Lev._Name: the level chosen on the level map (then EDITOR.PostMessage(1, 0)
  //   starts it); the Lev table must exist.
  return ScriptSetField(L, "Lev", "_Name");
}

}  // namespace

// Grows by 255 for each second since fadeStart and stays at 255 once kFadeSeconds has passed. Half
// a second in, it gives int(127.5), which is 127.
int MapSelectScreen::FadeAmount(double now) const {
  const double t = now - fadeStart;
  return t > kFadeSeconds ? 255 : int(255.0 * t);
}

// Runs once a frame and tells its stages apart by comparing angles. At the target the wheel rests;
// startAngle equal to angle marks a turn just asked for, which is how TurnTo and NextLevel leave
// them; otherwise the turn is under way.
void MapSelectScreen::MoveWheel(double now) {
  if (angle == targetAngle) return;
  if (startAngle == angle) {
    // The turn's first frame: the wheel stays; the turn's clock starts.
    direction = startAngle > targetAngle ? -1.0f : 1.0f;
    turnStart = now;
    // The small step makes startAngle differ from angle. Without it the next frame would again
    // look like the first one, and the clock would restart for ever.
    startAngle += direction * 0.0001f;
    return;
  }
  const double t = now - turnStart;
  // Worked out from the start angle and the whole time passed, not added up frame by frame, so the
  // turn takes equally long at any frame rate. It speeds up with the square of the time.
  angle = float(double(startAngle) + double(direction) * kWheelAcceleration * t * t);
  // An overshoot is set to the exact target, because the test for rest here and in Commit compares
  // the floats for equality.
  if ((direction > 0 && angle > targetAngle) || (direction < 0 && angle < targetAngle))
    angle = targetAngle;
}

// While the wheel turns to another slot, level differs from pendingLevel and the function leaves
// early. If only the chapter changed, as when slot 0 is kept, the new chapter is taken over on the
// next frame without a turn.
void MapSelectScreen::Commit() {
  if (angle == targetAngle && pendingLevel != level) level = pendingLevel;
  if (level != pendingLevel) return;
  chapter = displayChapter;
  if (!crystalButton) return;
  const MapLevel* current = CurrentLevel();
  const bool playable = current && (current->state == kOpen || current->state == kFinished);
  // Set anew on each frame at rest, so the crystal follows the chosen level's state. StartLevel
  // reads the empty text as nothing to start.
  crystalButton->SetAction(playable ? StartAction() : String());
  crystalButton->SetAcceptSound(playable ? "menu/mapselect/option-sign_pact"
                                         : "misc/card-cannot_use");
}

void MapSelectScreen::StartLevel() {
  if (!crystalButton || crystalButton->GetAction().Len() == 0) return;
  const MapLevel* current = CurrentLevel();
  const bool named = current && NameTheLevel(current->name);
  // The action is left with the input system as Lua text instead of being run inside the frame. If
  // Lev._Name could not be set, the text that only closes the map is used.
  if (InputSystem* input = MenuInput())
    input->SetLuaToDo(named ? crystalButton->GetAction() : String(kCloseAction));
  lastLevel = level;
  if (!current) return;
  startedCardCondition = current->cardCondition;
  if (VexMenu* menu = GetMainMenu())
    menu->GetLoadingScreen().Activate(true, level, current->pictureName, String());
}

void MapSelectScreen::RenderLevelInfo() {
  HUD* hud = MenuHud();
  if (!hud) return;
  // The same box that Render tests the mouse against: 80 + 320 = 400 across and 520 + 120 = 640
  // down.
  hud->DrawBorder(80, 520, 320, 120);
  const int x = int(100.0 * MenuViewWidth() / 1024.0);
  const int y = int(540.0 * MenuViewHeight() / 768.0);
  const MapLevel* current = CurrentLevel();
  if (current && current->state == kUnavailable) {
    hud->SetFont(kSelectFont, "", 30);
    Print(*hud, x, y, texts.notAvailable, kMapLabel);
    return;
  }
  hud->SetFont(kSelectFont, "", 32);
  // Measured after SetFont, since it spaces the lines below: chapter at y, level at y + h, title
  // at y + 2h.
  const int h = hud->GetTextHeight();
  Print(*hud, x, y,
        addOn ? texts.chapter
              : String::Sprintf("%s %d", MenuText(texts.chapter), chapter + 1),
        kMapLabel);
  // Level and chapter count from 0 and are shown from 1. Both are the committed values, so the
  // text keeps the old level until the wheel rests.
  Print(*hud, x, y + h, String::Sprintf("%s %d", MenuText(texts.level), level + 1), kMapLabel);
  if (current) Print(*hud, x, y + 2 * h, current->title, kTitle);
}

void MapSelectScreen::RenderWheel() {
  if (!wheel) return;
  const float sx = MapScaleX();
  const float sy = MapScaleY();
  // Moved before Commit, so a turn that ends in this frame is committed in it. Both come before
  // the HUD test and go on without a HUD.
  MoveWheel(MenuNow());
  Commit();
  HUD* hud = MenuHud();
  if (!hud) return;
  const POINT pivot{int(267.0f * sx), int(268.0f * sy)};
  hud->DrawQuadRotated(wheel, 262.0f * sx, (addOn ? 104.0f : 119.0f) * sy,
                       float(wheel->naturalWidth) * sx, float(wheel->naturalHeight) * sy,
                       0.00001f - angle, pivot, kMapWhite);
}

void MapSelectScreen::Render() {
  HUD* hud = MenuHud();
  const int w = MenuViewWidth();
  const int h = MenuViewHeight();
  const float sx = MapScaleX();
  const float sy = MapScaleY();
  const double now = MenuNow();
  const uint32_t a = starting ? uint32_t(FadeAmount(now)) : 0u;
  const MapLevel* current = CurrentLevel();
  if (hud) {
    hud->DrawQuad(nullptr, 0, 0, float(w), float(h), 0xFF000000u);
    // During the start the picture turns from white to pure red: at a = 127 green and blue are
    // both 128, at a = 255 they are gone.
    if (current && current->picture)
      hud->DrawQuad(current->picture, 370.0f * sx, 140.0f * sy,
                    float(current->picture->naturalWidth) * sx,
                    float(current->picture->naturalHeight) * sy,
                    starting ? 0xFFFF0000u | (255 - a) << 8 | (255 - a) : kMapWhite);
    // The map lies over the picture and thins out during the start, its alpha going from 255 to 0.
    if (background)
      hud->DrawQuad(background, 0, 0, float(w), float(h),
                    starting ? ((255 - a) << 24) | 0xFFFFFFu : kMapWhite);
  }
  RenderLevelInfo();
  for (const auto& item : items) {
    item->UpdateScale();
    item->CalcPosition();
    item->CalcSize();
    item->SetUnderMouse(false);
  }
  // The flags were cleared above, and the search stops at the first hit, so at most one item is
  // lit. Setup adds the level buttons before the markers and question marks in the same places, so
  // they are asked first.
  for (const auto& item : items)
    if (item->CheckIfUnderMouse()) break;
  Show(cardButton);
  Show(pentButton);
  Show(crystalButton);
  for (int j = 0; j < int(chapterButtons.size()); ++j)
    Show(j == chapter && j < int(chapterMarkers.size()) ? chapterMarkers[j] : chapterButtons[j]);
  // Uses the committed chapter. Open and finished levels show their button if they have a title;
  // closed and unavailable ones show a question mark.
  const int shown = std::min(GetLevelCount(chapter), int(levelButtons.size()));
  for (int j = 0; j < shown; ++j) {
    const MapLevel* shownLevel = levels[chapter][j].get();
    if (shownLevel->state == kOpen || shownLevel->state == kFinished) {
      if (shownLevel->title.Len() > 0) Show(levelButtons[j]);
    } else if (j < int(questionMarks.size())) {
      Show(questionMarks[j]);
    }
  }
  // May commit a new level or chapter after the buttons were drawn; they follow in the next frame.
  RenderWheel();
  if (starting) {
    // Uses the same comparison as FadeAmount, so the fade is full in the frame that starts the
    // level. The call repeats each frame until Clear resets starting.
    if (now - fadeStart > kFadeSeconds) StartLevel();
    if (hud && fade) hud->DrawQuad(fade, 0, 0, float(w), float(h), (a << 24) | 0xFFFFFFu);
  }
  InputSystem* input = MenuInput();
  if (!input) return;
  const POINT mouse = input->GetMousePosition();
  if (float(mouse.x) > 80.0f * sx && float(mouse.x) < 400.0f * sx &&
      float(mouse.y) > 520.0f * sy && float(mouse.y) < 640.0f * sy)
    // script calls Hud_RenderLevelStats(): Each frame the mouse is over the level map's statistics
    //   corner.
    CallMenuHook("Hud_RenderLevelStats");
  if (hud && IsUsableTexture(cursor) && showMouse)
    hud->DrawQuad(cursor, float(mouse.x - hotspotX), float(mouse.y - hotspotY),
                  float(cursor->imageWidth), float(cursor->imageHeight), kMapWhite);
}
