#pragma once
// The card board over the menu fixture (menutest::MenuTest: the HUD on the
// null renderer module, a fake mouse, a clock the test moves, the engine's
// Lua state, the sound engine over the in-memory library): the scripts'
// MagicBoard:Setup() lays out a board of 1024 x 768 layout units (equal to
// the view's pixels) through MBOARD and adds the cards of Cards(); the
// board is installed as the engine's.
//
// Layout: the silver collection (group 0) 6 slots at y 100, the gold
// collection (1) 12 slots at y 250, the silver active row (2) 2 slots at
// y 450, the gold active row (3) 3 slots at y 600; slots 60 x 80, slot i
// at x 100 + 70 i (the active rows from x 600).
// Cards: silver 0 costs 300, silver 1 301, silver 2 50; gold 0 to 9 cost
// 100 each, gold 10 (the divine card) 500. Money: Game.PlayerMoney, 1000.

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/menu/MenuFixture.h"
#include "ui/board/BoardSounds.h"
#include "ui/board/MagicBoard.h"

namespace boardtest {

inline const char kBoardScripts[] =
    "Game.PlayerMoney = 1000 "
    "TXT = { Board = { Cost = 'Cost', Withdrawal = 'Withdrawal', AfterWithdrawal = 'After', "
    "  YourGold = 'Your gold', GoldRequired = 'Required', ExitToTheMap = 'To the map', "
    "  SilverUsage = 'Two silver cards', GoldenUsage = 'Up to [x] gold cards', "
    "  NotEnoughGold = 'Not enough gold' } } "
    "MagicBoard = {} "
    "function Layout(group, count, y, x0) "
    "  MBOARD.SetupSlots(group, count, y, 60, 80, 0, y) "
    "  for i = 0, count - 1 do MBOARD.SetSlotPosition(group, i, x0 + 70 * i) end "
    "end "
    "function Cards() "
    "  MBOARD.AddCard(1, 'Silver 0', '', 'First\\\\nsilver', 300, true, false, 'zoom0') "
    "  MBOARD.AddCard(1, 'Silver 1', '', 'Second', 301, true, false, 'zoom1') "
    "  MBOARD.AddCard(1, 'Silver 2', '', 'Third', 50, true, false, 'zoom2') "
    "  for i = 0, 9 do MBOARD.AddCard(2, 'Gold ' .. i, '', 'Gold', 100, true, false, '') end "
    "  MBOARD.AddCard(2, 'Divine', '', 'All free', 500, true, false, '') "
    "end "
    "function MagicBoard:Setup() "
    "  note('Setup') "
    "  Layout(0, 6, 100, 100) Layout(1, 12, 250, 100) Layout(2, 2, 450, 600) "
    "  Layout(3, 3, 600, 600) "
    "  Cards() "
    "end "
    "function MagicBoard_SaveStatus() note('SaveStatus ' .. Game.PlayerMoney) end "
    "function MagicBoard_UpdateCardsStatus() note('UpdateCardsStatus') end ";

class BoardTest : public menutest::MenuTest {
 public:
  void SetUp() override {
    menutest::MenuTest::SetUp();
    GScript.DoString("%s", kBoardScripts);
    StartSound({kSoundTake, kSoundPutOff, kSoundSpecialPlace, kSoundSpecialPlace2,
                kSoundWrongPlace, kSoundRollLoop, kSoundRollEnd, "menu/magicboard/option-accept",
                "menu/magicboard/option-light-on"});
    board = std::make_unique<MagicBoard>();
    previousBoard = SetCardBoard(board.get());
  }
  void TearDown() override {
    board.reset();
    SetCardBoard(previousBoard);
    menutest::MenuTest::TearDown();
  }

  // Opens the board (the scripts set it up) with the counter at rest.
  void Open() {
    board->Activate(true);
    ASSERT_TRUE(board->Active());
    Calls();
    Played();
  }

  POINT SlotCentre(int group, int slot) const {
    const CardSlotGroup& g = board->GetGroup(group);
    return POINT{g.slotX[slot] + g.slotWidth / 2, g.row1Y + g.slotHeight / 2};
  }
  bool Click(int group, int slot, int button = 1) {
    const POINT at = SlotCentre(group, slot);
    MoveMouse(at.x, at.y);
    return board->SendEvent(kMenuRelease, button, nullptr);
  }
  bool ClickAt(int x, int y, int button = 1) {
    MoveMouse(x, y);
    return board->SendEvent(kMenuRelease, button, nullptr);
  }
  // Picks the card up and drops it, the counter then at rest.
  void Drag(int fromGroup, int fromSlot, int toGroup, int toSlot) {
    Click(fromGroup, fromSlot);
    Click(toGroup, toSlot);
    Settle();
  }
  void Settle() { board->SetCashCheat(board->GetCash()); }

  // The board's sounds started since the last call, by name, in order.
  std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (const std::string& line : library.log) {
      if (line.rfind("SetSampleFile", 0) != 0) continue;
      const size_t at = line.find("magicboard/");
      if (at == std::string::npos) continue;
      std::string name = "menu/" + line.substr(at);
      const size_t wav = name.find(".wav");
      if (wav != std::string::npos) name.resize(wav);
      names.push_back(name);
    }
    library.log.clear();
    return names;
  }

  std::unique_ptr<MagicBoard> board;
  MagicBoard* previousBoard = nullptr;
};

}  // namespace boardtest
