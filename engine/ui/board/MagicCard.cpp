// A card of the board and a row of its slots.
#include "ui/board/MagicCard.h"

#include <algorithm>

#include "ui/menu/MenuLink.h"

MagicCard::~MagicCard() { ReleaseMenuTexture(texture); }

void MagicCard::SetTexture(const String& textureName, unsigned long flags) {
  ReleaseMenuTexture(texture);
  texture = LoadMenuTexture(MenuText(textureName), uint32_t(flags));
}

MagicCard* CardSlotGroup::GetCard(int slot) const {
  if (slot < 0 || size_t(slot) >= cards.size()) return nullptr;
  MagicCard* card = cards[size_t(slot)];
  // An absent card is hidden here but still occupies its slot, since InsertCard and FreeSlot look
  // at the list itself.
  return card && card->present ? card : nullptr;
}

bool CardSlotGroup::InsertCard(MagicCard* card, int slot) {
  if (slot == -1) {
    // With no empty slot the search ends at the list's size, which appends the card; a list of 24
    // gives 24 and is refused below.
    const auto empty = std::find(cards.begin(), cards.end(), nullptr);
    slot = int(empty - cards.begin());
  }
  if (slot < 0 || slot >= kMaxSlots) return false;
  if (size_t(slot) < cards.size()) {
    if (cards[size_t(slot)]) return false;
    cards[size_t(slot)] = card;
    return true;
  }
  // Fills the gap first: with two entries and slot 5, entries 2 to 4 become null and the card
  // lands at 5.
  cards.resize(size_t(slot), nullptr);
  cards.push_back(card);
  return true;
}

int CardSlotGroup::FreeSlot() const {
  for (int i = 0; i < SlotLimit(); ++i)
    if (size_t(i) >= cards.size() || !cards[size_t(i)]) return i;
  return -1;
}

int CardSlotGroup::SlotLimit() const { return std::clamp(slotCount, 0, kMaxSlots); }

bool CardSlotGroup::Raised(int slot, bool addOn) const {
  return addOn && slotHeight < kAddOnHeightLimit && (slot >= 12 || slot % 2 == 0);
}

void CardSlotGroup::UpdateHover(int lx, int ly, bool addOn, double now) {
  const bool wasHovered = hovered != -1;
  hovered = -1;
  for (int i = 0; i < SlotLimit(); ++i) {
    int y1 = row1Y;
    int y2 = row2Y;
    if (Raised(i, addOn)) {
      y1 -= kAddOnRaise;
      y2 -= kAddOnRaise;
    }
    const int top = i < kRowLength ? y1 : y2;
    // The edges are excluded: a slot at 100 with width 60 is hit from 101 to 159. Where slots
    // overlap, the lowest index wins.
    if (slotX[i] < lx && lx < slotX[i] + slotWidth && top < ly && ly < top + slotHeight) {
      hovered = i;
      break;
    }
  }
  if (hovered == -1)
    hoverStart = 0.0;
  else if (!wasHovered)
    hoverStart = now;
}

bool CardSlotGroup::CardScreenPosition(const MagicCard* card, bool addOn, float sx, float sy,
                                       int& x, int& y) const {
  for (int i = 0; i < int(cards.size()) && i < kMaxSlots; ++i) {
    if (cards[size_t(i)] != card) continue;
    x = int(float(slotX[i]) * sx);
    y = int(float(row1Y) * sy);
    // The raise is taken off the already truncated pixel: row 101 at scale 0.75 gives 75, then
    // 60.75, so 60, where scaling 82 directly would give 61.
    if (Raised(i, addOn)) y = int(float(y) - float(kAddOnRaise) * sy);
    return true;
  }
  return false;
}
