#pragma once
// MagicBoard: the full-screen card board shown between levels. The player's
// silver and gold cards (ui/board/MagicCard.h) lie in two collections;
// dragging one into its kind's active row buys it for the next level,
// dragging it back sells it for half its price (integer halving). The
// divine card (gold, index 10) makes every other active card free while it
// lies on the gold active row. A money counter rolls to each new balance; a
// right click shows a card's large picture.
//
// Groups: 0 the silver collection, 1 the gold collection, 2 the silver
// active row, 3 the gold active row, 4 unused. The scripts lay them out and
// add the cards (the MBOARD library) from "MagicBoard:Setup()", which runs
// as the board opens; closing writes the balance back with
// "Game.PlayerMoney=<n>; MagicBoard_SaveStatus()". The crystal button
// (click, or Escape while no card is held or zoomed) defers
// "MagicBoard_UpdateCardsStatus(); VMENU.SwitchToMap()" to the input
// system, which runs it once the event has been delivered.
//
// Money: the balance (GetCash) is the player's gold. A sale adds cost / 2
// to it, a purchase takes cost from it; a purchase the balance cannot pay is
// refused with the not-enough-gold message for 2 s. The counter only shows
// the balance: it rolls towards it, and nothing is worked out from the
// figure it shows on the way, so buying, selling or leaving while it rolls
// counts the gold the player really has. With Game.GoldenCardsUseUnlimited
// no money moves. The divine card cannot leave the active row (onto its
// collection, or dropped outside every slot) while the balance is below the
// summed price of the other active cards, which it then charges back.
//
// What the scripts hand in is checked: a group outside 0..4, a slot outside
// 0..23, a kind other than 1 or 2 and a slot count above 24 (clamped) never
// reach the tables. Clearing the board also ends the zoom.
//
// The graphics device holds the one board (ui/hud/HudLink.h BoardOf); the
// input system hands it key and button events in the card board's slot
// while it is open, and the frame draws it (Render, MagicBoardDrawing.cpp)
// instead of the world. The HUD, the mouse, the clock, the textures and the
// menu sounds are reached through ui/menu/MenuLink.h; each absent one makes
// its part silent. Main thread only; never copied.

#include <memory>

#include "core/base/String.h"
#include "ui/board/MagicCard.h"
#include "ui/menu/MenuItem.h"
#include "ui/menu/MenuLink.h"

class MenuItemImageButton;
class Texture;

class MagicBoard {
 public:
  enum Group : int {
    kSilverCollection = 0,
    kGoldCollection = 1,
    kSilverActive = 2,
    kGoldActive = 3,
    kGroupCount = 5,
  };
  static constexpr int kPoolSize = 36;
  static constexpr int kDigits = 10;
  // How long the not-enough-gold message stays, and how long the mouse
  // rests on a row before its usage hint shows, in seconds.
  static constexpr double kMessageSeconds = 2.0;
  static constexpr double kHintSeconds = 1.0;

  // The texts come from TXT.Board when the scripts define TXT.
  MagicBoard();
  ~MagicBoard();
  MagicBoard(const MagicBoard&) = delete;
  MagicBoard& operator=(const MagicBoard&) = delete;

  bool Active() const { return active; }
  void ShowMouse(bool show) { showMouse = show; }
  unsigned int GetCash() const { return cash; }
  void SetCash(unsigned int value) { cash = value; }
  // Cash and shown cash at once: the counter does not roll.
  void SetCashCheat(unsigned int value) { cash = shownCash = value; }
  // The figure the counter shows, on its way to the balance.
  unsigned int GetShownCash() const { return shownCash; }
  bool GetAllFree() const { return allFree; }
  void SetAllFree(bool on) { allFree = on; }
  bool AddOnEnabled() const { return addOn; }
  MagicCard* GetZoomCard() const { return zoomCard; }
  MagicCard* GetHeldCard() const { return heldCard; }
  bool IsCardInSlot(int group, int slot) const;

  // Set-up (the MBOARD library). Each ignores a group or slot out of range.
  void SetupSlots(int group, int count, int row1Y, int width, int height, int extra, int row2Y);
  void SetSlotPosition(int group, int slot, int x);
  void AddCard(int kind, const String& name, const String& texture, const String& text,
               unsigned int cost, bool present, bool active, const String& zoomPicture);

  // Whether a present card of that index lies in the group's slots.
  bool FindCardInGroup(int group, int index) const;
  // Sets all free and moves the summed price of the other active cards
  // into (free) or out of the cash.
  void MakeAllFree(bool free);
  // Whether the balance pays for the other active cards.
  bool CanPutDivineAway() const;

  void Activate(bool on);
  // Makes the crystal button.
  void Setup();
  // Lets every texture, card and the crystal go; the groups keep their
  // layout.
  void Clear();
  void SetBackground(const String& name, unsigned long flags);
  void SetMouseTexture(int hotspotX, int hotspotY, const String& name, unsigned long flags);
  // True when the board took the event.
  bool SendEvent(MenuEvent kind, int code, void* data);
  void Render();
  void DrawCounter();

  // What a card's description shows under its name and text: nothing more
  // for a free card; its price in a collection (or as the large picture);
  // on an active row what selling brings, and the gold after the sale.
  struct Description {
    String name;
    String text;  // its backslash-n pairs made line breaks
    bool priced = false;
    String label;  // "<Cost>" or "<Withdrawal>"
    unsigned int amount = 0;
    String after;  // "<AfterWithdrawal>: <gold>" on an active row, else empty
  };
  Description Describe(const CardSlotGroup& group, const MagicCard& card) const;
  // The gold usage hint, its "[x]" made the number of gold cards the row
  // takes: 2 while the gold card of index 8 lies on it, else 1.
  String GoldenUsageText() const;

  const CardSlotGroup& GetGroup(int group) const { return groups[group]; }
  MagicCard* PoolCard(int kind, int index) const;
  MenuItemImageButton* GetCrystal() const { return crystal.get(); }
  unsigned int GetGoldRequired() const { return goldRequired; }
  Texture* GetZoomTexture() const { return zoomTexture; }
  Texture* GetBackground() const { return background; }
  bool GoldenUnlimited() const { return goldenUnlimited; }

 private:
  // The board's texts (TXT.Board).
  struct Texts {
    String cost, withdrawal, afterWithdrawal, yourGold, goldRequired, exitToTheMap;
    String silverUsage, goldenUsage, notEnoughGold;
  };

  void ReleaseAll();
  void CloseZoom();
  void UpdateHovers();
  void MouseLayout(int& lx, int& ly) const;
  void Refund(unsigned int cost);
  void Charge(unsigned int cost);
  unsigned int OtherActiveCost() const;
  bool WrongPlace();
  // The held card back into its own collection; false (still held) when
  // the divine card may not leave the active row.
  bool PutHome();
  bool DropHeld(int group, int slot);
  bool Place(int group, int slot);
  bool RefuseUnpaid(unsigned int cost, int group);
  void PickUp(int group, int slot);

  void DrawGroup(int group);
  void DrawDescription(const CardSlotGroup& group, const MagicCard& card);
  void DrawNotEnoughGold();
  void DrawUsageHint(const CardSlotGroup& group);

  bool active = false;
  Texture* background = nullptr;
  bool addOn = false;
  CardSlotGroup groups[kGroupCount];
  unsigned int shownCash = 0;
  unsigned int cash = 0;
  bool allFree = false;
  bool goldenUnlimited = false;
  unsigned int goldRequired = 0;
  double messageTime = 0.0;
  bool showMouse = false;
  int hotspotX = 0;
  int hotspotY = 0;
  Texture* cursor = nullptr;
  std::unique_ptr<MenuItemImageButton> crystal;
  MagicCard* silverPool[kPoolSize] = {};
  MagicCard* goldPool[kPoolSize] = {};
  MagicCard* heldCard = nullptr;
  MagicCard* zoomCard = nullptr;
  Texture* zoomTexture = nullptr;
  int sourceGroup = -1;
  int grabX = 0;
  int grabY = 0;
  Texture* shadow = nullptr;
  Texture* digits[kDigits] = {};
  Texture* bar = nullptr;

  Texts texts;
  ScreenMouse mouse;
  // The counter's roll: whether it runs, and since when (seconds).
  bool rolling = false;
  double rollStart = 0.0;
};

// The card board the scripts and the frame reach: the installed one, else
// the running engine's graphics device's; null when there is none.
MagicBoard* GetCardBoard();
// Installs a board (not owned; null brings the engine's back) and returns
// the one installed before.
MagicBoard* SetCardBoard(MagicBoard* board);
