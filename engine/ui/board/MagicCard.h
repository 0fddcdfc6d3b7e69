#pragma once
// The pieces of the card board (ui/board/MagicBoard.h): a card and a row of
// card slots.
//
// MagicCard: one silver (kind 1) or gold (kind 2) card with its picture, its
// name, its description (a backslash and an n in it are a line break), its
// price in gold and the name of its large picture. The board owns its cards
// (by kind and index in its two pools); an absent card (present false) is
// never drawn, hovered or picked up. The gold card of index 10 is the divine
// card.
//
// CardSlotGroup: a row of at most kMaxSlots slots on the 1024 x 768 layout
// screen. Slot i lies at slot x[i]; slots 0 to 17 have their top at row 1,
// later ones at row 2 for the hover test (they are drawn on row 1). Its card
// list holds, for each slot, the card in it or null; the list does not own
// the cards. No slot index at or past kMaxSlots is ever stored, read or
// drawn, whatever the scripts ask.
//
// Main thread only.

#include <vector>

#include "core/base/String.h"

class Texture;

class MagicCard {
 public:
  enum Kind : int { kSilver = 1, kGold = 2 };
  static constexpr int kDivineIndex = 10;

  MagicCard() = default;
  ~MagicCard();
  MagicCard(const MagicCard&) = delete;
  MagicCard& operator=(const MagicCard&) = delete;

  void SetName(const String& value) { name = value; }
  void SetText(const String& value) { text = value; }
  void SetZoomPicture(const String& value) { zoomPicture = value; }
  const String& GetZoomPicture() const { return zoomPicture; }
  // Lets the picture held go, then takes the named one (flags | 10); a
  // missing picture leaves none.
  void SetTexture(const String& textureName, unsigned long flags);
  bool IsDivine() const { return kind == kGold && index == kDivineIndex; }

  int kind = 0;
  String name;
  String text;
  unsigned int cost = 0;
  String zoomPicture;
  bool present = false;
  // The card's place in its kind's pool (and its collection slot); -1 until
  // the board takes it.
  int index = -1;
  Texture* texture = nullptr;
};

class CardSlotGroup {
 public:
  static constexpr int kMaxSlots = 24;
  // Slots from this one on have their hover test on row 2.
  static constexpr int kRowLength = 18;
  // With the add-on, slots of small cards (height below this) that are even
  // or from 12 on stand this many layout units higher.
  static constexpr int kAddOnHeightLimit = 200;
  static constexpr int kAddOnRaise = 19;

  // The card in the slot: null for a slot outside the list, an empty slot
  // or an absent card.
  MagicCard* GetCard(int slot) const;
  // Puts the card into the slot: -1 takes the first empty slot (or the one
  // after the list). A slot past the list grows it with empty slots. False
  // for an occupied slot and for one at or past kMaxSlots (or below -1).
  bool InsertCard(MagicCard* card, int slot);
  // The slot under the mouse (layout units lx, ly) becomes the hovered one,
  // or none; the hover start is the time a slot of the group first came
  // under the mouse (moving on to a neighbour keeps it), 0 while none is.
  void UpdateHover(int lx, int ly, bool addOn, double now);
  // Whether slot i is raised by the add-on rule.
  bool Raised(int slot, bool addOn) const;
  // The first slot below the slot count without a card in the list; -1
  // when every slot is taken.
  int FreeSlot() const;
  // The pixel position of a card in the list (scales sx, sy); false when
  // the list does not hold it.
  bool CardScreenPosition(const MagicCard* card, bool addOn, float sx, float sy, int& x,
                          int& y) const;
  // The slots that exist: the slot count, never more than the x table.
  int SlotLimit() const;
  // Empties the list (the cards stay alive).
  void Clear() { cards.clear(); }

  int row1Y = -1;
  int row2Y = 0;
  int slotCount = 0;
  int slotWidth = 0;
  int slotHeight = 0;
  int extra = 0;
  int hovered = -1;
  double hoverStart = 0.0;
  std::vector<MagicCard*> cards;
  int slotX[kMaxSlots] = {};
};
