#pragma once
// MPStatsBoard: the multiplayer scoreboard. The game scripts own its data
// and push every change through the MPSTATS library (ui/lib); the board
// keeps the rows sorted, follows the team scores from the frag changes it
// is told of, remembers the frags of players who left, and draws itself
// (MPStatsBoardDrawing.cpp) over the view while shown: one table of all
// players, or two team tables, and a footer with the frag, capture or lives
// limit, the time left and the team scores.
//
// Mode: Activate reads MPCfg.GameMode (exact text) each time the shown flag
// changes, except while a demo plays back (the demo's block sets the mode
// then):
//   "Team Deathmatch"   team game, ready column
//   "Capture The Flag"  team game, capture game ("Score"), ready column
//   "Last Man Standing" last man standing (lives limit), ready column
//   "Quillmoor", "Duel" ready column
//   any other text      none;  nil: the flags stay as they are
//
// Row order: higher team first, more frags, more kills, fewer deaths, names
// ascending by unsigned bytes; rows equal in all five keep their order.
//
// Layout units are those of a 1024 x 768 screen; x becomes pixels with
// cx = view width / 1024, y with cy = view height / 768 (float), every
// pixel position truncated.
//
// Bounds: texts (names, limit texts) are held to kMaxText bytes and the
// board to kMaxRows rows (a row past them is not added), so every board can
// be written into a demo block and read back. The footer's texts are cut to
// kFooterText characters when drawn.
//
// Demo block (WriteDemoBlock / ReadDemoBlock; little-endian; a text is an
// int32 byte count n that includes the terminating zero, then the n bytes
// only when n > 0):
//   uint8 team game | int32 departed frags team 0 | int32 departed frags
//   other team | uint8 ready column | uint8 capture game | uint8 last man
//   standing | text frag limit | text time limit | text time left | text
//   capture limit | text lives limit | int32 team 0 score | int32 team 1
//   score | int32 row count N | N rows:
//     int32 deaths, frags, kills | text name | int32 client, ping, packet
//     loss, ready state, spectator, team, game time (seconds)
// The reader checks every count and length and every flag byte (0 or 1)
// before it changes anything: a damaged block is refused whole and the
// board stays as it was.
//
// The graphics device holds the one board (ui/hud/HudLink.h ScoreboardOf);
// the HUD, the clock and the view size are reached through
// ui/menu/MenuLink.h, each absent one making its part silent. Main thread
// only; never copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/base/String.h"

class MenuItemBorder;

// One row of the board.
struct MPStatsPlayer {
  int32_t clientNumber = 0;
  String name;  // drawn as it is (HUD colour codes included)
  int32_t frags = 0;
  int32_t kills = 0;
  int32_t deaths = 0;
  int32_t ping = 0;
  int32_t startTime = 0;   // engine clock (whole seconds) when its game time began
  int32_t packetLoss = 0;  // percent
  int32_t team = 0;        // 0 blue, 1 red; 0 outside team games
  int32_t readyState = 0;  // 1 ready ("OK"), 2 on a break, else "-"
  int32_t spectator = 0;   // non-zero: a spectator
};

// The labels, from TXT.MPStats (and TXT.Menu.TeamName) when the board is
// made.
struct MPStatsLabels {
  String teamBlue, teamRed;
  String player, frags, score, kills, deaths, ping, time, packetLoss, ready, brk, specShort;
  String fragLimit, timeLimit, timeLeft, captureLimit, lmsLives;
};

class MPStatsBoard {
 public:
  static constexpr int kColumns = 7;
  static constexpr int kMaxRows = 1024;
  static constexpr int kMaxText = 1023;
  static constexpr int kFooterText = 127;
  static constexpr uint32_t kHeaderColour = 0xFFFF0000u;
  static constexpr uint32_t kRowColour = 0xFFFFBA7Au;
  static constexpr uint32_t kBlue = 0xFF0000FFu;
  static constexpr uint32_t kRed = 0xFFFF0000u;

  MPStatsBoard();
  virtual ~MPStatsBoard();
  MPStatsBoard(const MPStatsBoard&) = delete;
  MPStatsBoard& operator=(const MPStatsBoard&) = delete;

  void Activate(bool show);
  bool IsShown() const { return shown; }
  void Draw();

  void SetPosition(int x, int y);
  void SetSize(int w, int h);
  void SetFont(const String& name, int size);

  void UpdatePlayer(const MPStatsPlayer& update);
  void AddPlayer(const MPStatsPlayer& update);
  void RemovePlayer(int client);
  void SetPlayerGameTime(int client, int seconds);
  void ClearAll();

  void SetFragLimit(const String& text) { fragLimit = Held(text); }
  void SetTimeLimit(const String& text) { timeLimit = Held(text); }
  void SetTimeLeft(const String& text) { timeLeft = Held(text); }
  void SetCaptureLimit(const String& text) { captureLimit = Held(text); }
  void SetLMSLives(const String& text) { lmsLives = Held(text); }

  int32_t GetTeamScore(int team) const { return teamScores[team ? 1 : 0]; }
  void SetTeamScores(int32_t blue, int32_t red) {
    teamScores[0] = blue;
    teamScores[1] = red;
  }

  // The demo block of the board as it stands.
  std::vector<uint8_t> WriteDemoBlock() const;
  // Reads one block from the start of the bytes into the board: the bytes
  // it took, or 0 (nothing changed) when the block is damaged or cut.
  size_t ReadDemoBlock(std::span<const uint8_t> bytes);

  // State, for the library and tests.
  int PlayerCount() const { return int(players.size()); }
  const MPStatsPlayer& Player(int index) const { return *players[size_t(index)]; }
  bool IsTeamGame() const { return teamGame; }
  bool HasReadyColumn() const { return readyColumn; }
  bool IsCaptureGame() const { return captureGame; }
  bool IsLastManStanding() const { return lastManStanding; }
  int32_t GetDepartedFrags(int team) const { return departedFrags[team ? 1 : 0]; }
  const String& GetFontName() const { return fontName; }
  int GetFontSize() const { return fontSize; }
  int GetX() const { return x; }
  int GetY() const { return y; }
  const String& GetFragLimit() const { return fragLimit; }
  const String& GetTimeLimit() const { return timeLimit; }
  const String& GetTimeLeft() const { return timeLeft; }
  const String& GetCaptureLimit() const { return captureLimit; }
  const String& GetLMSLives() const { return lmsLives; }
  MenuItemBorder* MainPanel() const { return mainPanel.get(); }
  MenuItemBorder* SecondPanel() const { return secondPanel.get(); }
  MenuItemBorder* FooterPanel() const { return footerPanel.get(); }
  const MPStatsLabels& Labels() const { return labels; }

  // A game time of e seconds as the board shows it: "%02d:%02d" of whole
  // minutes and the seconds left (3725 reads "62:05"); a time below 0 reads
  // "00:00".
  static String GameTimeText(int64_t seconds);

 protected:
  // Prints one text of the board in pixels of the view with the board's
  // font selected; the HUD's Print by default (tests record).
  virtual void PrintText(int px, int py, const char* text, uint32_t colour);

 private:
  using Row = std::unique_ptr<MPStatsPlayer>;

  static String Held(const String& text);
  MPStatsPlayer* Find(int client) const;
  void Sort();
  void DetectMode();
  void MakePanels();
  void PlaceForShow();
  int32_t GameTime(const MPStatsPlayer& row) const;

  void DrawRow(int row, const String (&texts)[kColumns], int team, const String& ready,
               uint32_t colour);
  void DrawLimits();

  bool shown = false;
  String fontName = "arial";
  int fontSize = 30;
  int x = 0, y = 0;
  int width = 0, height = 0;
  int columnEdges[kColumns] = {0, 240, 330, 420, 510, 600, 690};
  bool teamGame = false;
  int32_t departedFrags[2] = {0, 0};
  bool readyColumn = false;
  bool captureGame = false;
  bool lastManStanding = false;
  String fragLimit = "0";
  String timeLimit = "0";
  String timeLeft = "0";
  String captureLimit = "0";
  String lmsLives = "0";
  std::vector<Row> players;
  int32_t teamScores[2] = {0, 0};
  std::unique_ptr<MenuItemBorder> mainPanel;
  std::unique_ptr<MenuItemBorder> secondPanel;
  std::unique_ptr<MenuItemBorder> footerPanel;
  MPStatsLabels labels;
};

// The board the MPSTATS library works on: the installed one, else the
// running engine's graphics device's; null when there is none.
MPStatsBoard* GetScoreboard();
// Installs a board (not owned; null brings the engine's back) and returns
// the one installed before.
MPStatsBoard* SetScoreboard(MPStatsBoard* board);
