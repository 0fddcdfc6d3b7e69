// The card board: set-up, the rules of buying and selling, opening and
// closing, and its events. Drawing is in MagicBoardDrawing.cpp.
#include "ui/board/MagicBoard.h"

#include <algorithm>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "ui/board/BoardSounds.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace {

MagicBoard* gInstalledBoard = nullptr;

// Key and mouse button releases both reach SendEvent as kMenuRelease with one code parameter, so
// these values alone tell them apart there.
constexpr int kEscapeKey = 27;
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr char kLeaveAction[] = "MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()";

// Looks up TXT.Board[key] and gives an empty string when there is no script state, no TXT table or
// no text under the key. With prepared set, the text goes through PrepareString first.
String BoardText(const char* key, bool prepared) {
  if (!GScript.GetState()) return String();
  const ScriptObject txt = GScript.Globals()["TXT"];
  if (txt.IsNil()) return String();
  const ScriptObject value = txt["Board"][key];
  const char* text = value.IsNil() ? nullptr : value.GetString();
  if (!text) return String();
  return prepared ? PrepareString(String(text)) : String(text);
}

bool ScriptFlag(const char* table, const char* key) {
  return GScript.GetState() && GScript.Globals()[table][key].GetBool();
}

}  // namespace

// The texts are read once, here, so a later change to TXT.Board does not reach an existing board.
// The two usage hints and the not-enough-gold message are the ones asked for in prepared form.
MagicBoard::MagicBoard() {
  texts.cost = BoardText("Cost", false);
  texts.withdrawal = BoardText("Withdrawal", false);
  texts.afterWithdrawal = BoardText("AfterWithdrawal", false);
  texts.yourGold = BoardText("YourGold", false);
  texts.goldRequired = BoardText("GoldRequired", false);
  texts.exitToTheMap = BoardText("ExitToTheMap", false);
  texts.silverUsage = BoardText("SilverUsage", true);
  texts.goldenUsage = BoardText("GoldenUsage", true);
  texts.notEnoughGold = BoardText("NotEnoughGold", true);
  messageTime = MenuNow();
}

// The menu's looping sound is left alone here: the board goes with the
// graphics device, when the menu may be gone already.
MagicBoard::~MagicBoard() { ReleaseAll(); }

// Looks in the pools, which keep a card under its index wherever it lies: in its collection, on an
// active row or held by the mouse. An index not yet filled gives null.
MagicCard* MagicBoard::PoolCard(int kind, int index) const {
  if (index < 0 || index >= kPoolSize) return nullptr;
  if (kind == MagicCard::kSilver) return silverPool[index];
  if (kind == MagicCard::kGold) return goldPool[index];
  return nullptr;
}

bool MagicBoard::IsCardInSlot(int group, int slot) const {
  return group >= 0 && group < kGroupCount && groups[group].GetCard(slot) != nullptr;
}

void MagicBoard::SetupSlots(int group, int count, int row1Y, int width, int height, int extra,
                            int row2Y) {
  if (group < 0 || group >= kGroupCount) return;
  CardSlotGroup& g = groups[group];
  // A count of 30 becomes 24 and a negative one 0, so loops up to the slot count stay inside the
  // slot arrays.
  g.slotCount = std::clamp(count, 0, CardSlotGroup::kMaxSlots);
  g.row1Y = row1Y;
  g.slotWidth = width;
  g.slotHeight = height;
  g.extra = extra;
  g.row2Y = row2Y;
}

void MagicBoard::SetSlotPosition(int group, int slot, int x) {
  if (group < 0 || group >= kGroupCount || slot < 0 || slot >= CardSlotGroup::kMaxSlots) return;
  groups[group].slotX[slot] = x;
}

// Cards take the first free pool entry, so the order of the calls decides each card's index, and
// with it the home slot in the collection and which gold card is the divine one. The collection's
// slots have to be laid out first, since their number limits how many cards fit.
void MagicBoard::AddCard(int kind, const String& name, const String& texture, const String& text,
                         unsigned int cost, bool present, bool activeCard,
                         const String& zoomPicture) {
  if (kind != MagicCard::kSilver && kind != MagicCard::kGold) return;
  const bool silver = kind == MagicCard::kSilver;
  MagicCard** pool = silver ? silverPool : goldPool;
  CardSlotGroup& collection = groups[silver ? kSilverCollection : kGoldCollection];
  CardSlotGroup& activeRow = groups[silver ? kSilverActive : kGoldActive];
  // Both bounds matter: the index is used for the pool array and for the collection's slot.
  const int limit = std::min(collection.SlotLimit(), int(kPoolSize));
  int i = 0;
  while (i < limit && pool[i]) ++i;
  if (i == limit) return;  // the collection is full

  auto* card = new MagicCard;
  card->SetName(name);
  card->present = present;
  card->SetTexture(texture, 0);
  card->kind = kind;
  card->SetText(text);
  card->cost = cost;
  card->SetZoomPicture(zoomPicture);
  // The index stays with the card for its whole life. PutHome uses it as the home slot, and the
  // divine card's test below depends on it being set already.
  card->index = i;
  pool[i] = card;
  // A card the active row has no free slot for stays in its collection.
  const int free = activeCard ? activeRow.FreeSlot() : -1;
  // A card that starts on the active row leaves its home slot in the collection empty, ready for
  // PutHome. No gold moves here: the card was paid for before, and the balance is read only after
  // the scripts have filled the board.
  const bool onActiveRow = free != -1 && activeRow.InsertCard(card, free);
  if (!onActiveRow) collection.InsertCard(card, i);
  // The divine card's rule follows where the scripts put it.
  if (card->IsDivine()) allFree = onActiveRow && present;
}

// Indexes are counted per kind, so the same number can name a silver and a gold card; the group
// chosen decides which is meant.
bool MagicBoard::FindCardInGroup(int group, int index) const {
  if (group < 0 || group >= kGroupCount) return false;
  const CardSlotGroup& g = groups[group];
  for (int i = 0; i < g.SlotLimit(); ++i) {
    const MagicCard* card = g.GetCard(i);
    if (card && card->index == index) return true;
  }
  return false;
}

// Sums both active rows and leaves the divine card out, so the result is the same whether that
// card is lying on the row, held by the mouse or just placed.
unsigned int MagicBoard::OtherActiveCost() const {
  unsigned int sum = 0;
  for (const int group : {kGoldActive, kSilverActive})
    for (int i = 0; i < groups[group].SlotLimit(); ++i)
      if (const MagicCard* card = groups[group].GetCard(i))
        if (!card->IsDivine()) sum += card->cost;
  return sum;
}

void MagicBoard::MakeAllFree(bool free) {
  allFree = free;
  const unsigned int sum = OtherActiveCost();
  // The balance is unsigned, so the subtraction is capped: with 100 in cash and a sum of 250 it
  // ends at 0 instead of wrapping round to a huge figure.
  cash = free ? cash + sum : cash - std::min(cash, sum);
}

// PutHome asks this before the divine card's own refund is added, so that refund does not count.
// With 100 in cash and 150 of other active cards the answer is no, whatever the divine card would
// bring.
bool MagicBoard::CanPutDivineAway() const { return cash >= OtherActiveCost(); }

// The balance pays and is paid: the counter may still be rolling towards it,
// and what it shows then is gold already spent, or not yet received.
void MagicBoard::Refund(unsigned int cost) { cash += cost / 2; }

// Capped at the balance so that the unsigned figure cannot wrap below zero.
void MagicBoard::Charge(unsigned int cost) { cash -= std::min(cash, cost); }

// Opening loads the pictures, lets the scripts lay out and fill the board, then reads the flags
// and the gold, so whatever the scripts set in MagicBoard:Setup() counts. Closing frees the cards
// first and hands the balance to the scripts last.
void MagicBoard::Activate(bool on) {
  active = on;
  InputSystem* input = MenuInput();
  mouse.NoteFirst(input);
  addOn = ScriptFlag("Game", "AddOn");
  const bool edition = ScriptFlag("Cfg", "OnyxEdition");
  if (on) {
    // A cursor set earlier through SetMouseTexture is kept; the default is loaded only when there
    // is none.
    if (!cursor) SetMouseTexture(0, 0, "HUD/kursor", 0);
    showMouse = true;
    SetBackground(addOn && edition ? "HUD/Board/board_addon_onyx"
                  : addOn          ? "HUD/Board/board_addon"
                  : edition        ? "HUD/Board/board_onyx"
                                   : "HUD/Board/board",
                  0);
    mouse.Take(input);
    // script calls MagicBoard:Setup(), required: When the card board (VMENU.SwitchToBoard) opens:
    //   the game fills it (MBOARD.*).
    GScript.DoString("MagicBoard:Setup()");
    // Read after the scripts have run, unlike the add-on flag above, which already had to be known
    // to choose the background.
    goldenUnlimited = ScriptFlag("Game", "GoldenCardsUseUnlimited");
    if (GScript.GetState()) {
      const ScriptObject game = GScript.Globals()["Game"];
      if (!game.IsNil()) {
        // Negative money becomes 0 before the conversion to unsigned; -50 would otherwise turn
        // into a huge balance. Both figures are set together so that the counter does not roll on
        // opening.
        shownCash = unsigned(std::max(0, game["PlayerMoney"].GetInt()));
        cash = shownCash;
      }
    }
    Setup();
    return;
  }
  showMouse = false;
  Clear();
  mouse.GiveBack(input);
  GiveBackTheGame();
  // The balance, not the rolling figure: leaving before the counter
  // settles must not undo what was bought or sold.
  if (GScript.GetState() && !GScript.Globals()["Game"].IsNil())
    // script writes Game.PlayerMoney: the gold left when the card board closes.
    // script calls MagicBoard_SaveStatus(), required: When the card board closes, after
    //   Game.PlayerMoney is set.
    GScript.DoString("Game.PlayerMoney=%u; MagicBoard_SaveStatus()", cash);
}

// The button is made anew at each opening, because ReleaseAll destroys it when the board closes.
// Its action string is only stored here; SendEvent reads it back and defers it.
void MagicBoard::Setup() {
  crystal = std::make_unique<MenuItemImageButton>();
  crystal->SetName("Crystal");
  crystal->SetText("");
  crystal->SetDesc(texts.exitToTheMap);
  crystal->SetImages("HUD/Board/krysztal_board_czysty", "HUD/Board/krysztal_board_swiec",
                     "HUD/Board/krysztal_board_wcisniety");
  crystal->SetGlow("HUD/Board/krysztal_board_swiec");
  crystal->SetPosition(511, 196);
  crystal->SetAlign(kAlignCentre);
  crystal->SetAction(kLeaveAction);
  crystal->SetBigFont("timesbd", 14);
  crystal->SetSmallFont("timesbd", 26);
  crystal->SetColors(0xFFFFBA7Au, 0xFFFFBA7Au, 0xFFFFBA7Au, 0xFFFFBA7Au);
  crystal->SetLightOnSound("menu/magicboard/option-light-on");
  crystal->SetAcceptSound("menu/magicboard/option-accept");
  crystal->SetDescPos(80, 460);
}

void MagicBoard::CloseZoom() {
  zoomCard = nullptr;
  ReleaseMenuTexture(zoomTexture);
}

// The pools own the cards, while the groups, the held card and the zoom only point at them, so all
// of those have to be emptied along with the pools. A card held at this moment is freed with its
// pool.
void MagicBoard::ReleaseAll() {
  ReleaseMenuTexture(background);
  ReleaseMenuTexture(cursor);
  // The zoom points into the pools: it ends before the cards go.
  CloseZoom();
  for (MagicCard** pool : {silverPool, goldPool})
    for (int i = 0; i < kPoolSize; ++i) {
      delete pool[i];
      pool[i] = nullptr;
    }
  for (Texture*& digit : digits) ReleaseMenuTexture(digit);
  ReleaseMenuTexture(shadow);
  ReleaseMenuTexture(bar);
  for (int group = kSilverCollection; group <= kGoldActive; ++group) groups[group].Clear();
  crystal.reset();
  heldCard = nullptr;
  sourceGroup = -1;
  grabX = grabY = 0;
}

// Adds the stopping of the menu's sound to ReleaseAll, which the destructor calls directly to
// avoid touching the menu.
void MagicBoard::Clear() {
  ReleaseAll();
  if (VexMenu* menu = GetMainMenu()) menu->StopSound();
}

// Only the background is replaced at each call. The shadow, the bar and the digits are loaded when
// absent and otherwise stay, with the flags of the call that loaded them.
void MagicBoard::SetBackground(const String& name, unsigned long flags) {
  ReleaseMenuTexture(background);
  background = LoadMenuTexture(MenuText(name), uint32_t(flags));
  if (!shadow) shadow = LoadMenuTexture("HUD/Board/prostokat_cienie", uint32_t(flags));
  if (!bar) bar = LoadMenuTexture("HUD/Board/pasek_szary_bez_alfy", uint32_t(flags));
  for (int i = 0; i < kDigits; ++i)
    if (!digits[i])
      digits[i] = LoadMenuTexture(MenuText(String::Sprintf("HUD/Board/cyferki/%d", i)),
                                  uint32_t(flags));
}

void MagicBoard::SetMouseTexture(int x, int y, const String& name, unsigned long flags) {
  ReleaseMenuTexture(cursor);
  cursor = LoadMenuTexture(MenuText(name), uint32_t(flags));
  hotspotX = x;
  hotspotY = y;
}

// Turns the mouse position into the board's 1024 by 768 layout, in which the slots are laid out:
// in a 1920 by 1080 view, the point 960, 540 becomes 512, 384. Without an input system or a view
// size both results are -1.
void MagicBoard::MouseLayout(int& lx, int& ly) const {
  lx = ly = -1;
  InputSystem* input = MenuInput();
  const int w = MenuViewWidth();
  const int h = MenuViewHeight();
  if (!input || w <= 0 || h <= 0) return;
  const POINT mouse = input->GetMousePosition();
  lx = int(double(mouse.x) * 1024.0 / double(w));
  ly = int(double(mouse.y) * 768.0 / double(h));
}

void MagicBoard::UpdateHovers() {
  int lx, ly;
  MouseLayout(lx, ly);
  const double now = MenuNow();
  for (int group = kSilverCollection; group <= kGoldActive; ++group)
    groups[group].UpdateHover(lx, ly, addOn, now);
}

// Always returns false, so that a refused move can end with this call and leave the card held.
bool MagicBoard::WrongPlace() {
  PlayBoardSound(kSoundWrongPlace);
  return false;
}

// Returns true when the purchase is refused. Moving a card within the row it came from is no
// purchase, so it passes whatever the balance. The price and the time are kept for the message
// that the drawing shows.
bool MagicBoard::RefuseUnpaid(unsigned int cost, int group) {
  if (cash >= cost || group == sourceGroup || allFree || goldenUnlimited) return false;
  goldRequired = cost;
  messageTime = MenuNow();
  WrongPlace();
  return true;
}

// Sells the card if it came from its active row, and otherwise just lays it back. The home slot is
// the card's index, not the slot under the mouse.
bool MagicBoard::PutHome() {
  MagicCard* card = heldCard;
  const bool gold = card->kind == MagicCard::kGold;
  const bool fromActive = sourceGroup == (gold ? kGoldActive : kSilverActive);
  // The divine card leaving the active row takes the other cards' freedom
  // with it, by whatever way it leaves.
  const bool divineLeaves = card->IsDivine() && fromActive && !goldenUnlimited;
  // Tested before anything moves, so a refusal leaves slots, balance and held card as they were.
  if (divineLeaves && !CanPutDivineAway()) return WrongPlace();
  if (!groups[gold ? kGoldCollection : kSilverCollection].InsertCard(card, card->index))
    return WrongPlace();
  // While all cards are free, an ordinary card brings nothing, since MakeAllFree has already
  // returned its price. The divine card was itself paid for and is refunded, before
  // MakeAllFree(false) below charges for the others: with 300 in cash, a divine cost of 200 and
  // others worth 250, the balance goes to 400 and then 150.
  if (fromActive && !goldenUnlimited && (!allFree || card->IsDivine())) Refund(card->cost);
  PlayBoardSound(kSoundPutOff);
  if (divineLeaves) MakeAllFree(false);
  heldCard = nullptr;
  return true;
}

// The divine card is charged before it makes the others free: with 500 in cash, a cost of 300 and
// other active cards worth 200, the balance goes to 200 and then 400. The other order would skip
// its charge, as allFree would be set by then.
bool MagicBoard::Place(int group, int slot) {
  MagicCard* card = heldCard;
  if (!groups[group].InsertCard(card, slot)) return WrongPlace();
  if (group != sourceGroup && !allFree && !goldenUnlimited) Charge(card->cost);
  if (card->IsDivine() && group != sourceGroup && !goldenUnlimited) MakeAllFree(true);
  heldCard = nullptr;
  return true;
}

// A card goes only to its own kind's collection or active row; anywhere else it stays held. The
// price is checked before Place, so a refused purchase never reaches the slot.
bool MagicBoard::DropHeld(int group, int slot) {
  MagicCard* card = heldCard;
  if (card->kind != MagicCard::kSilver && card->kind != MagicCard::kGold) return false;
  const bool gold = card->kind == MagicCard::kGold;
  const int ownCollection = gold ? kGoldCollection : kSilverCollection;
  const int ownActive = gold ? kGoldActive : kSilverActive;
  if (group == ownCollection) return PutHome();
  if (group != ownActive) return WrongPlace();
  if (RefuseUnpaid(card->cost, group)) return false;
  PlayBoardSound(gold ? kSoundSpecialPlace : kSoundSpecialPlace2);
  return Place(group, slot);
}

// Lifts the card out of its slot without touching money or allFree; those change only when it is
// dropped, by comparing the target with sourceGroup.
void MagicBoard::PickUp(int group, int slot) {
  MagicCard* card = groups[group].GetCard(slot);
  if (!card) return;
  heldCard = card;
  PlayBoardSound(kSoundTake);
  if (group == kSilverActive || group == kGoldActive) {
    // A card from an active row is held by the middle of a silver collection slot, whereas one
    // from a collection keeps the offset at which the mouse caught it.
    grabX = groups[kSilverCollection].slotWidth / 2;
    grabY = groups[kSilverCollection].slotHeight / 2;
  } else {
    int x = 0, y = 0;
    const float sx = float(MenuViewWidth()) / 1024.0f;
    const float sy = float(MenuViewHeight()) / 768.0f;
    groups[group].CardScreenPosition(card, addOn, sx, sy, x, y);
    InputSystem* input = MenuInput();
    // Without an input system the card's own position stands in for the mouse, which makes both
    // grab offsets 0.
    const POINT mouse = input ? input->GetMousePosition() : POINT{x, y};
    grabX = mouse.x - x;
    grabY = mouse.y - y;
  }
  groups[group].cards[size_t(slot)] = nullptr;
  sourceGroup = group;
}

bool MagicBoard::SendEvent(MenuEvent kind, int code, void* data) {
  if (!active) return false;
  // While a card is held or zoomed, neither the crystal nor Escape can leave the board, so closing
  // by this route cannot strand a card between its slots.
  if (crystal && !heldCard && !zoomCard) {
    bool leave = kind == kMenuRelease && code == kEscapeKey;
    if (!leave && crystal->SendEvent(kind, code, data)) {
      // The button hands its action to the main menu, which would run it
      // with the next item clicked there: the board defers it itself.
      if (VexMenu* menu = GetMainMenu()) menu->SetItemAction("");
      leave = true;
    }
    if (leave) {
      const String action = crystal->GetAction();
      if (action.Len() > 0)
        if (InputSystem* input = MenuInput()) input->SetLuaToDo(action);
      return true;
    }
  }
  if (kind != kMenuRelease || (code != kLeftButton && code != kRightButton)) return false;

  int group = -1;
  int slot = -1;
  if (!zoomCard) {
    // Hovers are worked out again here so that the click acts on the slot under the mouse now, not
    // on the one from an earlier update.
    UpdateHovers();
    for (int g = kSilverCollection; g <= kGoldActive && group == -1; ++g)
      if (groups[g].hovered != -1) {
        group = g;
        slot = groups[g].hovered;
      }
    // A release of either button outside every slot sends a held card home, under the same selling
    // rules as a drop on its collection.
    if (group == -1) {
      if (heldCard) PutHome();
      return false;
    }
  }
  // With a zoom open, group and slot are still -1; both buttons therefore close the zoom and
  // return before either is used as an index.
  if (code == kRightButton) {
    if (zoomCard) {
      CloseZoom();
    } else if ((zoomCard = groups[group].GetCard(slot))) {
      zoomTexture = LoadMenuTexture(MenuText(zoomCard->GetZoomPicture()));
    }
    return true;
  }
  if (zoomCard) {
    CloseZoom();
    return true;
  }
  if (!heldCard)
    PickUp(group, slot);
  else
    DropHeld(group, slot);
  return false;
}

// An installed board takes precedence even while an engine is running. The engine is tested first
// because its graphics device is asked for only when it exists.
MagicBoard* GetCardBoard() {
  if (gInstalledBoard) return gInstalledBoard;
  return Engine() ? BoardOf(EngineGraphics()) : nullptr;
}

MagicBoard* SetCardBoard(MagicBoard* board) {
  MagicBoard* previous = gInstalledBoard;
  gInstalledBoard = board;
  return previous;
}
