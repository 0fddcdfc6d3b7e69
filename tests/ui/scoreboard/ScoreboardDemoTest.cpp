// The scoreboard's demo block: what one board writes another reads back
// whole (mode, limits, scores, departed frags, rows with their game times),
// and a damaged or cut block is refused whole, the board left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui/scoreboard/ScoreboardFixture.h"

namespace {

using scoretest::ScoreTest;
using Bytes = std::vector<uint8_t>;

class ScoreDemoTest : public ScoreTest {
 public:
  // A team board: two rows, limits, scores and a departed player.
  void FillTeamBoard(MPStatsBoard& b) {
    Mode("'Capture The Flag'");
    MPStatsPlayer anna = Row(3, "#4Anna", 4, 5, 6, 1);
    anna.ping = 35;
    anna.packetLoss = 2;
    anna.readyState = 2;
    b.UpdatePlayer(anna);
    b.UpdatePlayer(Row(5, "Bert", 1, 0, 2, 0, 1));
    b.UpdatePlayer(Row(6, "Gone", 7, 0, 0, 0));
    b.RemovePlayer(6);
    b.Activate(true);
    b.SetFragLimit("30");
    b.SetTimeLimit("");
    b.SetTimeLeft(std::string(MPStatsBoard::kMaxText, 't').c_str());
    b.SetCaptureLimit("3");
    b.SetLMSLives("1");
    b.SetPlayerGameTime(3, 3725);
  }
  static std::string Text(const String& s) { return MenuText(s); }
  // Everything the block carries, as one comparable text.
  static std::string State(const MPStatsBoard& b) {
    std::string out = std::to_string(b.IsTeamGame()) + std::to_string(b.HasReadyColumn()) +
                      std::to_string(b.IsCaptureGame()) + std::to_string(b.IsLastManStanding());
    for (int i = 0; i < 2; ++i)
      out += "|" + std::to_string(b.GetDepartedFrags(i)) + "|" + std::to_string(b.GetTeamScore(i));
    out += "|" + Text(b.GetFragLimit()) + "|" + Text(b.GetTimeLimit()) + "|" +
           Text(b.GetTimeLeft()) + "|" + Text(b.GetCaptureLimit()) + "|" + Text(b.GetLMSLives());
    for (int i = 0; i < b.PlayerCount(); ++i) {
      const MPStatsPlayer& p = b.Player(i);
      for (int32_t v : {p.clientNumber, p.frags, p.kills, p.deaths, p.ping, p.startTime,
                        p.packetLoss, p.team, p.readyState, p.spectator})
        out += "|" + std::to_string(v);
      out += "|" + Text(p.name);
    }
    return out;
  }
};

TEST_F(ScoreDemoTest, WhatOneBoardWritesAnotherReadsBackWhole) {
  Advance(5000.0);
  MPStatsBoard empty;
  FillTeamBoard(*board);
  MPStatsBoard freeForAll;
  Mode("'Last Man Standing'");
  freeForAll.UpdatePlayer(Row(1, "", 2, 2, 2));
  freeForAll.Activate(true);

  for (const MPStatsBoard* source :
       {static_cast<MPStatsBoard*>(board.get()), &empty, &freeForAll}) {
    const Bytes block = source->WriteDemoBlock();
    MPStatsBoard target;
    target.UpdatePlayer(Row(77, "stale", 9));
    // Trailing bytes belong to whatever follows the block.
    Bytes framed = block;
    framed.push_back(0xAB);
    EXPECT_EQ(target.ReadDemoBlock(framed), block.size());
    EXPECT_EQ(State(target), State(*source));
    EXPECT_EQ(target.WriteDemoBlock(), block) << "the read board writes the same block";
  }

  // The layout of the empty board: flags, departed frags, five texts "0"
  // (count 2 with their zero), scores, no rows.
  const Bytes block = empty.WriteDemoBlock();
  ASSERT_EQ(block.size(), size_t(1 + 4 + 4 + 3 + 5 * (4 + 2) + 4 + 4 + 4));
  EXPECT_EQ(block[12], 2);
  EXPECT_EQ(block[16], '0');
  EXPECT_EQ(block[17], 0);

  // Game times run on from the reader's clock: a row written at 62:05
  // shows 62:15 ten seconds after the read.
  const Bytes teamBlock = board->WriteDemoBlock();
  Advance(30.0);
  scoretest::RecordingBoard replay;
  ASSERT_GT(replay.ReadDemoBlock(teamBlock), 0u);
  Advance(10.0);
  demo.playing = true;
  Mode("'Free For All'");
  replay.Activate(true);
  EXPECT_TRUE(replay.IsCaptureGame()) << "a playing demo keeps the block's mode";
  replay.Draw();
  bool found = false;
  for (const scoretest::Printed& p : replay.printed) found = found || p.text == "62:15";
  EXPECT_TRUE(found);
}

TEST_F(ScoreDemoTest, ADamagedOrCutBlockIsRefusedWholeAndTheBoardStaysAsItWas) {
  MPStatsBoard source;
  FillTeamBoard(source);
  const Bytes good = source.WriteDemoBlock();
  FillTeamBoard(*board);
  board->UpdatePlayer(Row(40, "mine", 1));
  const std::string before = State(*board);

  const auto put8 = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  const auto put32 = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  // Offsets in the good block: the frag limit's count at 12 ("30" and its
  // zero at 16-18), the row count after the five texts and the scores, the
  // first row's name after its count and three figures.
  size_t countAt = 12;
  for (int text = 0; text < 5; ++text) {
    uint32_t n = 0;
    std::memcpy(&n, &good[countAt], 4);
    countAt += 4 + n;
  }
  countAt += 8;  // the scores
  const size_t firstName = countAt + 4 + 12;

  struct Case {
    const char* what;
    Bytes block;
  };
  const Case cases[] = {
      {"a flag byte of 2", put8(good, 0, 2)},
      {"a later flag byte of 255", put8(good, 9, 255)},
      {"a negative text count", put32(good, 12, 0xFFFFFFFFu)},
      {"a text count past the end", put32(good, 12, 0x7FFFFFFFu)},
      {"a text longer than any the board holds", put32(good, 12, MPStatsBoard::kMaxText + 2)},
      {"a text without its zero", put8(good, 18, 'x')},
      {"a zero inside a text", put8(good, 16, 0)},
      {"a negative row count", put32(good, countAt, 0xFFFFFFFFu)},
      {"more rows than a board holds", put32(good, countAt, MPStatsBoard::kMaxRows + 1)},
      {"more rows than the block carries", put32(good, countAt, 3)},
      {"a row's name count past the end", put32(good, firstName, 0x10000u)},
      {"nothing", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(board->ReadDemoBlock(c.block), 0u) << c.what;
    EXPECT_EQ(State(*board), before) << c.what;
  }
  // Every cut of the good block is refused.
  for (size_t length = 0; length < good.size(); ++length) {
    ASSERT_EQ(board->ReadDemoBlock(std::span<const uint8_t>(good.data(), length)), 0u) << length;
  }
  EXPECT_EQ(State(*board), before);
  EXPECT_EQ(board->ReadDemoBlock(good), good.size());
}

}  // namespace
