// The MBOARD library: the card board's set-up from "MagicBoard:Setup()".
#include <algorithm>

#include "core/script/Script.h"
#include "ui/board/MagicBoard.h"
#include "ui/lib/InterfaceLibraries.h"

namespace {

// Every argument is read before anything is built: a bad one raises its
// Lua error with nothing to undo.
unsigned int Amount(int value) { return unsigned(std::max(0, value)); }

int SetupSlots(lua_State* L) {
  Script script(L);
  int values[7];
  for (int i = 0; i < 7; ++i) values[i] = script.GetInt(i + 1, 0);
  if (MagicBoard* board = GetCardBoard())
    board->SetupSlots(values[0], values[1], values[2], values[3], values[4], values[5], values[6]);
  return 0;
}

int AddCard(lua_State* L) {
  Script script(L);
  const int kind = script.GetInt(1, 0);
  const char* name = script.GetString(2, "");
  const char* texture = script.GetString(3, "");
  const char* text = script.GetString(4, "");
  const int cost = script.GetInt(5, 0);
  const bool present = script.GetBool(6, false);
  const bool active = script.GetBool(7, false);
  const char* zoom = script.GetString(8, "");
  if (MagicBoard* board = GetCardBoard())
    board->AddCard(kind, name, texture, text, Amount(cost), present, active, zoom);
  return 0;
}

int SetSlotPosition(lua_State* L) {
  Script script(L);
  const int group = script.GetInt(1, 0);
  const int slot = script.GetInt(2, 0);
  const int x = script.GetInt(3, 0);
  if (MagicBoard* board = GetCardBoard()) board->SetSlotPosition(group, slot, x);
  return 0;
}

int IsCardInSlot(lua_State* L) {
  Script script(L);
  const int group = script.GetInt(1, 0);
  const int slot = script.GetInt(2, 0);
  MagicBoard* board = GetCardBoard();
  script.PushBool(board && board->IsCardInSlot(group, slot));
  return 1;
}

int SetCashCheat(lua_State* L) {
  const int amount = Script(L).GetInt(1, 0);
  if (MagicBoard* board = GetCardBoard()) board->SetCashCheat(Amount(amount));
  return 0;
}

}  // namespace

// lua library: The card board's set-up, called by the scripts from
//   MagicBoard:Setup() as the board opens. Groups: 0 the silver collection,
//   1 the gold collection, 2 the silver active row, 3 the gold active row,
//   4 unused; a group, slot or kind out of range changes nothing. Without a
//   graphics device the functions do nothing and IsCardInSlot answers false.
//   A purchase takes the card's cost from the balance (Game.PlayerMoney as the
//   board opened) and a sale gives half back; the counter that rolls towards
//   the balance only shows it, so what is bought while it rolls is paid from
//   the balance, not from the figure shown.
const luaL_Reg kBoardLibrary[] = {
    // lua (group = 0, count = 0, row1Y = 0, width = 0, height = 0, extra = 0, row2Y = 0) -> nothing:
    //   The group's slots: how many (at most 24), the top of slots 0 to 17 and of the later
    //   ones, their width and height (1024 x 768 layout units); extra is kept unused.
    {"SetupSlots", SetupSlots},
    // lua (kind = 0, name = "", texture = "", text = "", cost = 0, present = false, active = false, zoomPicture = "") -> nothing:
    //   A silver (1) or gold (2) card in the first free place of its collection (none when its
    //   SetupSlots count is full), or of its active row when active (its collection when the
    //   row is full); a backslash and an n in text are a line break; a negative cost is 0; an
    //   absent card is not shown. Other kinds add nothing.
    {"AddCard", AddCard},
    // lua (group = 0, slot = 0, x = 0) -> nothing: The left edge of the group's slot (0 to 23),
    //   in layout units.
    {"SetSlotPosition", SetSlotPosition},
    // lua (group = 0, slot = 0) -> boolean: true when the slot holds a present card.
    {"IsCardInSlot", IsCardInSlot},
    // lua (amount = 0) -> nothing: The money and the counter both become the amount (no roll);
    //   a negative amount is 0.
    {"SetCashCheat", SetCashCheat},
    {nullptr, nullptr}};
