// The MPSTATS library: the scripts push the multiplayer scoreboard's rows,
// limits and team scores, show and hide it and draw it.
#include "core/script/Script.h"
#include "ui/lib/InterfaceLibraries.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace {

// A required text: a string or a number (as its text).
const char* RequiredText(lua_State* L, int slot) {
  if (!lua_isstring(L, slot)) ScriptTypeError(L, slot, "string");
  return lua_tostring(L, slot);
}

int Update(lua_State* L) {
  Script script(L);
  int values[10] = {};
  for (int slot = 1; slot <= 10; ++slot)
    if (slot != 2) values[slot - 1] = script.GetInt(slot, 0);
  const char* name = RequiredText(L, 2);
  // Every argument is read: the row may be built.
  MPStatsPlayer row;
  row.clientNumber = values[0];
  row.name = name;
  row.frags = values[2];
  row.kills = values[3];
  row.deaths = values[4];
  row.ping = values[5];
  row.packetLoss = values[6];
  row.team = values[7];
  row.readyState = values[8];
  row.spectator = values[9];
  if (MPStatsBoard* board = GetScoreboard()) board->UpdatePlayer(row);
  return 0;
}

int RemovePlayer(lua_State* L) {
  const int client = Script(L).GetInt(1, 0);
  if (MPStatsBoard* board = GetScoreboard()) board->RemovePlayer(client);
  return 0;
}

int SetPlayerGameTime(lua_State* L) {
  Script script(L);
  const int client = script.GetInt(1, 0);
  const int seconds = script.GetInt(2, 0);
  if (MPStatsBoard* board = GetScoreboard()) board->SetPlayerGameTime(client, seconds);
  return 0;
}

int ClearAll(lua_State*) {
  if (MPStatsBoard* board = GetScoreboard()) board->ClearAll();
  return 0;
}

int ScoreboardShow(lua_State*) {
  if (MPStatsBoard* board = GetScoreboard()) board->Activate(true);
  return 0;
}

int Hide(lua_State*) {
  if (MPStatsBoard* board = GetScoreboard()) board->Activate(false);
  return 0;
}

int ScoreboardIsActive(lua_State* L) {
  MPStatsBoard* board = GetScoreboard();
  if (!board) return 0;
  Script(L).PushBool(board->IsShown());
  return 1;
}

template <void (MPStatsBoard::*Set)(const String&)>
int SetText(lua_State* L) {
  const char* text = RequiredText(L, 1);
  if (MPStatsBoard* board = GetScoreboard()) (board->*Set)(String(text));
  return 0;
}

int GetTeamsScore(lua_State* L) {
  MPStatsBoard* board = GetScoreboard();
  if (!board) return 0;
  Script script(L);
  script.PushInt(board->GetTeamScore(0));
  script.PushInt(board->GetTeamScore(1));
  return 2;
}

int SetTeamsScore(lua_State* L) {
  Script script(L);
  const int blue = script.GetInt(1, 0);
  const int red = script.GetInt(2, 0);
  if (MPStatsBoard* board = GetScoreboard()) board->SetTeamScores(blue, red);
  return 0;
}

int Draw(lua_State*) {
  if (MPStatsBoard* board = GetScoreboard()) board->Draw();
  return 0;
}

}  // namespace

// lua library: The multiplayer scoreboard, whose data the game scripts push
//   (rows by client number, limit texts, team scores); the scripts draw it
//   from Hud._mpStatsDrawFunc(), which the view runs every frame while it
//   shows. Without a graphics device every function does nothing and
//   answers nothing. Texts are held to 1023 characters.
const luaL_Reg kMPStatsLibrary[] = {
    // lua (client = 0, name, frags = 0, kills = 0, deaths = 0, ping = 0, packetLoss = 0, team = 0, ready = 0, spectator = 0) -> nothing:
    //   The player's row, added when the client has none (its game time starts then; at most
    //   1024 rows: a row past them is not added). name (a string or a number) is required. In
    //   team games a change of frags within the same team goes to that team's score (team 0
    //   blue, any other red); elsewhere the team is 0. ready: 1 ready, 2 on a break.
    {"Update", Update},
    // lua (client = 0) -> nothing: Removes the client's row; its frags are kept as its team's
    //   departed frags.
    {"RemovePlayer", RemovePlayer},
    // lua (client = 0, seconds = 0) -> nothing: The client has played for that many seconds.
    {"SetPlayerGameTime", SetPlayerGameTime},
    // lua () -> nothing: Removes every row and zeroes the team scores and departed frags; the
    //   mode and limits stay.
    {"ClearAll", ClearAll},
    // lua () -> nothing: Shows the board (the mode is read from MPCfg.GameMode, except while a
    //   demo plays).
    {"Show", ScoreboardShow},
    // lua () -> nothing: Hides the board.
    {"Hide", Hide},
    // lua () -> boolean: true while the board shows.
    {"IsActive", ScoreboardIsActive},
    // lua (text) -> nothing: The capture limit shown in capture-the-flag games.
    {"SetCaptureLimit", SetText<&MPStatsBoard::SetCaptureLimit>},
    // lua (text) -> nothing: The lives limit shown in last-man-standing games.
    {"SetLMSLives", SetText<&MPStatsBoard::SetLMSLives>},
    // lua (text) -> nothing: The frag limit shown in the footer.
    {"SetFragLimit", SetText<&MPStatsBoard::SetFragLimit>},
    // lua (text) -> nothing: The time limit (kept and recorded in demos, not shown).
    {"SetTimeLimit", SetText<&MPStatsBoard::SetTimeLimit>},
    // lua (text) -> nothing: The time left shown in the footer.
    {"SetTimeLeft", SetText<&MPStatsBoard::SetTimeLeft>},
    // lua () -> blue, red: The two team scores.
    {"GetTeamsScore", GetTeamsScore},
    // lua (blue = 0, red = 0) -> nothing: Sets both team scores.
    {"SetTeamsScore", SetTeamsScore},
    // lua () -> nothing: Draws the board when it shows.
    {"Draw", Draw},
    {nullptr, nullptr}};
