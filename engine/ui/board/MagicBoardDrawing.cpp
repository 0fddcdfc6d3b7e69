// The card board's frame: the background, the cards of each group, the
// descriptions, the crystal button, the not-enough-gold message, the money
// counter, the usage hints, the card in the hand, the large picture and the
// cursor. Texts are laid out from the board's Strings, whatever their
// length.
#include <algorithm>
#include <cstdint>
#include <string>

#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "ui/board/BoardSounds.h"
#include "ui/board/MagicBoard.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLabel = 0xFFFFBA7Au;
constexpr uint32_t kNumber = 0xFFD60017u;
constexpr char kFont[] = "timesbd";
constexpr int kTextSize = 24;
constexpr int kHintSize = 26;
// The counter's six digits: their left edges, in layout units.
constexpr int kDigitX[6] = {724, 752, 782, 810, 840, 868};

// Factors from the 1024 x 768 layout to the pixels of the current view: a view 1280 wide gives
// 1.25.
float ScaleX() { return float(MenuViewWidth()) / 1024.0f; }
float ScaleY() { return float(MenuViewHeight()) / 768.0f; }

// A label with its number printed right after it.
void PrintLabelled(HUD& hud, int x, int y, const String& label, unsigned int number) {
  const String text = label + ": ";
  hud.Print(x, y, MenuText(text), kLabel, false, 1.0f, 800, 600);
  // The number starts where the measured label ends, so the caller must have set the font before
  // calling.
  hud.Print(x + hud.GetTextWidth(MenuText(text)), y, MenuText(String::Sprintf("%u", number)),
            kNumber, false, 1.0f, 800, 600);
}

}  // namespace

MagicBoard::Description MagicBoard::Describe(const CardSlotGroup& group,
                                             const MagicCard& card) const {
  Description d;
  d.name = card.name;
  d.text = PrepareString(card.text);
  if (card.cost == 0) return d;
  d.priced = true;
  // The zoomed card shows its full cost whatever group is passed: DrawGroup describes it once per
  // group at the same spot, and those passes must print the same text.
  if (group.slotCount > 4 || &card == zoomCard) {
    d.label = texts.cost;
    d.amount = card.cost;
    return d;
  }
  d.label = texts.withdrawal;
  // Half the cost, rounded down by the integer division: a cost of 1501 with 200 in cash shows
  // 750, and 950 as the sum afterwards.
  d.amount = card.cost / 2;
  d.after = String::Sprintf("%s: %u", MenuText(texts.afterWithdrawal), card.cost / 2 + cash);
  return d;
}

String MagicBoard::GoldenUsageText() const {
  std::string usage = MenuText(texts.goldenUsage);
  // Only the first mark is replaced; a text without one is returned unchanged.
  const size_t mark = usage.find("[x]");
  if (mark != std::string::npos)
    usage.replace(mark, 3, FindCardInGroup(kGoldActive, 8) ? "2" : "1");
  return String(usage.c_str());
}

// Prints on fixed rows counted in line heights: the name on row 0, the text from row 1, the price
// on row 3 and the sum after a withdrawal on row 4. That leaves two rows for the text of a priced
// card.
void MagicBoard::DrawDescription(const CardSlotGroup& group, const MagicCard& card) {
  HUD* hud = MenuHud();
  if (!hud) return;
  const Description d = Describe(group, card);
  const int x = int(80.0f * ScaleX());
  const int y = int(460.0f * ScaleY());
  // The font comes first because the line height read next and the width PrintLabelled measures
  // both depend on it.
  hud->SetFont(kFont, kTextSize);
  const int h = hud->GetTextHeight();
  hud->Print(x, y, MenuText(d.name), kNumber, false, 1.0f, 800, 600);
  hud->Print(x, y + h, MenuText(d.text), kLabel, false, 1.0f, 800, 600);
  if (!d.priced) return;
  PrintLabelled(*hud, x, y + 3 * h, d.label, d.amount);
  if (d.after.Len() > 0)
    hud->Print(x, y + 4 * h, MenuText(d.after), kLabel, false, 1.0f, 800, 600);
}

void MagicBoard::DrawNotEnoughGold() {
  HUD* hud = MenuHud();
  if (!hud) return;
  const int x = int(80.0f * ScaleX());
  const int y = int(460.0f * ScaleY());
  hud->SetFont(kFont, kTextSize);
  const int h = hud->GetTextHeight();
  hud->Print(x, y, MenuText(texts.notEnoughGold), kLabel, false, 1.0f, 800, 600);
  PrintLabelled(*hud, x, y + 2 * h, texts.yourGold, cash);
  PrintLabelled(*hud, x, y + 3 * h, texts.goldRequired, goldRequired);
}

void MagicBoard::DrawUsageHint(const CardSlotGroup& group) {
  HUD* hud = MenuHud();
  // The hover start was set by UpdateHover in DrawGroup from the same MenuNow clock. An empty slot
  // counts as hovered too, so the hint needs no card.
  if (!hud || group.hovered == -1 || zoomCard || MenuNow() - group.hoverStart < kHintSeconds)
    return;
  const float sx = ScaleX();
  const float sy = ScaleY();
  const float px = float(int(200.0f * sx));
  const float py = float(int(200.0f * sy));
  if (group.slotCount == 2) {
    // The border is passed in layout units as they are, while the text position is scaled here.
    hud->DrawBorder(200, 350, 624, 108);
    hud->SetFont(kFont, kHintSize);
    hud->Print(int(20.0f * sx + px), int(370.0f * sy), MenuText(texts.silverUsage), kLabel, false,
               1.0f, 800, 600);
  } else if (group.slotCount == 3) {
    hud->DrawBorder(200, 200, 624, 108);
    hud->SetFont(kFont, kHintSize);
    hud->Print(int(20.0f * sx + px), int(20.0f * sy + py), MenuText(GoldenUsageText()), kLabel,
               false, 1.0f, 800, 600);
  }
}

void MagicBoard::DrawGroup(int index) {
  CardSlotGroup& group = groups[index];
  int lx, ly;
  MouseLayout(lx, ly);
  // Done before the HUD check, so the hover state that Render reads afterwards is current even in
  // a frame without a HUD.
  group.UpdateHover(lx, ly, addOn, MenuNow());
  HUD* hud = MenuHud();
  if (!hud) return;
  const float sx = ScaleX();
  const float sy = ScaleY();
  const int listed = std::min(int(group.cards.size()), int(CardSlotGroup::kMaxSlots));
  for (int i = 0; i < listed; ++i) {
    const MagicCard* card = group.GetCard(i);
    if (!card || !card->texture) continue;
    int x = 0, y = 0;
    // The card comes from this list and within the slot limit, so the search finds it and the
    // result needs no check.
    group.CardScreenPosition(card, addOn, sx, sy, x, y);
    hud->DrawQuad(card->texture, float(x), float(y), float(int(float(group.slotWidth) * sx)),
                  float(int(float(group.slotHeight) * sy)), kWhite, 0, 0, 1, 1);
  }
  if (zoomCard)
    DrawDescription(group, *zoomCard);
  else if (const MagicCard* card = group.GetCard(group.hovered))
    DrawDescription(group, *card);
}

void MagicBoard::DrawCounter() {
  if (shownCash != cash) {
    const double now = MenuNow();
    // Entered once per roll: if the cash changes midway, the start time stays and the step goes on
    // growing instead of falling back to 0.
    if (!rolling) {
      rolling = true;
      rollStart = now;
      PlayBoardSound(kSoundRollLoop, true);
    }
    // The step grows by 10 units for every second the roll lasts.
    const int64_t direction = cash < shownCash ? -1 : 1;
    // Added in each frame to a value that has already moved, so the roll speeds up: half a second
    // in, a frame moves 5 units. In the first tenth of a second the step truncates to 0.
    const int64_t step = int64_t((now - rollStart) * double(direction) * 10.0);
    // Signed 64-bit arithmetic lets a downward step go below 0 without wrapping to a huge sum
    // before the test that follows.
    const int64_t next = int64_t(shownCash) + step;
    // An overshoot lands on the cash itself: from 100 down to 97, a step of -5 gives 95, which is
    // past the target, so 97 is shown.
    const bool passed = direction > 0 ? next > int64_t(cash) : next < int64_t(cash);
    shownCash = passed ? cash : unsigned(next);
  }
  // Reached in the same frame the roll arrives, and also when the cash is set back to the shown
  // value midway; the flag lets the end sound play once.
  if (shownCash == cash && rolling) {
    if (VexMenu* menu = GetMainMenu()) menu->StopSound();
    PlayBoardSound(kSoundRollEnd);
    rolling = false;
  }
  HUD* hud = MenuHud();
  if (!hud) return;
  const float sx = ScaleX();
  const float sy = ScaleY();
  if (digits[0]) {
    // Only the first six digits of a larger sum show.
    const String text = String::Sprintf("%06u", shownCash);
    const char* c = MenuText(text);
    const float w = float(digits[0]->naturalWidth) * sx;
    const float h = float(digits[0]->naturalHeight) * sy;
    for (int i = 0; i < 6 && c[i]; ++i)
      if (c[i] >= '0' && c[i] <= '9' && digits[c[i] - '0'])
        hud->DrawQuad(digits[c[i] - '0'], float(kDigitX[i]) * sx, 232.0f * sy, w, h, kWhite, 0, 0,
                      1, 1);
  }
  if (bar)
    hud->DrawQuadOverlay(bar, 726.0f * sx, 236.0f * sy, float(bar->naturalWidth) * sx,
                         float(bar->naturalHeight) * sy, kWhite, 0, 0, 1, 1);
  if (shadow)
    hud->DrawQuad(shadow, 726.0f * sx, 236.0f * sy, float(shadow->naturalWidth) * sx,
                  float(shadow->naturalHeight) * sy, kWhite, 0, 0, 1, 1);
}

// Draws from back to front, so the order of the calls decides what covers what. The HUD is tested
// at each use instead of once at the top, because hovering, the message's expiry and the counter's
// roll must go on without it.
void MagicBoard::Render() {
  HUD* hud = MenuHud();
  const float sx = ScaleX();
  const float sy = ScaleY();
  if (hud && background)
    hud->DrawQuad(background, 0, 0, float(MenuViewWidth()), float(MenuViewHeight()), kWhite, 0, 0,
                  1, 1);
  if (hud) hud->DrawBorder(60, 430, 370, 160);
  for (int g = kSilverCollection; g <= kGoldActive; ++g) {
    DrawGroup(g);
    // Resting on a card ends the message early.
    if (groups[g].GetCard(groups[g].hovered)) goldRequired = 0;
  }
  if (crystal && !zoomCard) {
    crystal->CalcSize();
    crystal->SetUnderMouse(false);
    if (crystal->CheckIfUnderMouse()) goldRequired = 0;
    crystal->SetTransparency(255);
    crystal->Render();
    crystal->RenderDesc();
  }
  // A nonzero amount doubles as the flag that the message is up. The hover checks above come
  // first, so they take it down within the same frame.
  if (goldRequired > 0) {
    if (MenuNow() - messageTime < kMessageSeconds)
      DrawNotEnoughGold();
    else
      goldRequired = 0;
  }
  DrawCounter();
  // A pass of its own after the groups, so that a hint lies over the cards of every group.
  for (int g = kSilverCollection; g <= kGoldActive; ++g) DrawUsageHint(groups[g]);
  InputSystem* input = MenuInput();
  if (!hud || !input) return;
  const POINT mouse = input->GetMousePosition();
  // The mouse and the grab offset are both in pixels, so neither is scaled. Any held card takes
  // the slot size of the silver collection.
  if (heldCard && !zoomCard && heldCard->texture)
    hud->DrawQuad(heldCard->texture, float(mouse.x - grabX), float(mouse.y - grabY),
                  float(groups[kSilverCollection].slotWidth) * sx,
                  float(groups[kSilverCollection].slotHeight) * sy, kWhite, 0, 0, 1, 1);
  if (zoomCard && zoomTexture) {
    hud->DrawBorder(220, 118, 584, 560);
    hud->DrawQuad(zoomTexture, 256.0f * sx, 146.0f * sy,
                  float(int(float(zoomTexture->naturalWidth) * sx)),
                  float(int(float(zoomTexture->naturalHeight) * sy)), kWhite, 0, 0, 1, 1);
  }
  // Drawn last to stay on top. Subtracting the hotspot puts that point of the picture on the mouse
  // position, and the size is not scaled with the view.
  if (IsUsableTexture(cursor) && showMouse)
    hud->DrawQuad(cursor, float(mouse.x - hotspotX), float(mouse.y - hotspotY),
                  float(cursor->imageWidth), float(cursor->imageHeight), kWhite, 0, 0, 1, 1);
}
