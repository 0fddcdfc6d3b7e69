// The board's rows, modes, panels and demo block.
#include "ui/scoreboard/MPStatsBoard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkSeam.h"
#include "render/graphics/GraphicsDevice.h"
#include "ui/hud/HudLink.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/MenuBorder.h"

namespace {

// Not owned: whoever installs a board keeps it alive until another one, or null, takes its place.
MPStatsBoard* gInstalledBoard = nullptr;

// TXT.<table>.<key> when it is a text, else empty.
String ScriptText(const char* table, const char* key) {
  if (!GScript.GetState()) return String();
  const ScriptObject txt = GScript.Globals()["TXT"];
  if (txt.IsNil()) return String();
  const ScriptObject group = txt[table];
  if (group.IsNil()) return String();
  const ScriptObject value = group[key];
  const char* text = value.IsNil() ? nullptr : value.GetString();
  return text ? String(text) : String();
}

// MPCfg.GameMode; false when it is nil (or there are no scripts).
bool GameMode(String& mode) {
  if (!GScript.GetState()) return false;
  // script reads MPCfg: The network game's settings; MPCfg.GameMode chooses the scoreboard's
  //   layout.
  const ScriptObject cfg = GScript.Globals()["MPCfg"];
  if (cfg.IsNil()) return false;
  const ScriptObject value = cfg["GameMode"];
  if (value.IsNil()) return false;
  const char* text = value.GetString();
  // A value that gives no text still counts as a mode: it becomes the empty text and matches none
  // of the known names, so DetectMode turns every flag off.
  mode = text ? String(text) : String();
  return true;
}

bool Is(const String& text, const char* literal) {
  return std::strcmp(MenuText(text), literal) == 0;
}

bool IsTeamMode(const String& mode) {
  return Is(mode, "Team Deathmatch") || Is(mode, "Capture The Flag");
}

// Sums of frags wrap as 32-bit values would, never overflow.
int32_t WrappedAdd(int32_t a, int64_t d) { return int32_t(uint32_t(a) + uint32_t(uint64_t(d))); }

// The engine clock in whole seconds, held inside int32.
int32_t ClockSeconds(double offset = 0.0) {
  const double value = std::trunc(MenuNow() - offset);
  // The clamp comes before the cast because converting a double outside the int32 range is
  // undefined.
  return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Strict order for the sort: two rows equal in all five fields are neither before the other. Team
// 1 comes ahead of team 0.
bool RowBefore(const std::unique_ptr<MPStatsPlayer>& a, const std::unique_ptr<MPStatsPlayer>& b) {
  if (a->team != b->team) return a->team > b->team;
  if (a->frags != b->frags) return a->frags > b->frags;
  if (a->kills != b->kills) return a->kills > b->kills;
  if (a->deaths != b->deaths) return a->deaths < b->deaths;
  return std::strcmp(MenuText(a->name), MenuText(b->name)) < 0;
}

// The column widths of a table panel: the differences of the edges, the
// last up to 824, and an eighth column of 120 when asked.
void SetColumns(MenuItemBorder& panel, const int (&edges)[MPStatsBoard::kColumns], bool eighth) {
  panel.SetColumnsCount(eighth ? 8 : 7);
  // The default edges 0, 240, 330, 420, 510, 600, 690 give the widths 240, 90, 90, 90, 90, 90 and
  // 134, which add up to 824.
  for (int i = 0; i < MPStatsBoard::kColumns; ++i)
    panel.SetColumnWidth(i, (i + 1 < MPStatsBoard::kColumns ? edges[i + 1] : 824) - edges[i]);
  if (eighth) panel.SetColumnWidth(7, 120);
}

// The demo block's bytes.
class BlockWriter {
 public:
  void U8(bool value) { bytes.push_back(value ? 1 : 0); }
  void I32(int32_t value) {
    const uint32_t v = uint32_t(value);
    // Shifting puts the lowest byte first whatever the byte order of the machine; BlockReader::I32
    // puts it together the same way.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(v >> shift));
  }
  void Text(const String& text) {
    const int length = text.Len();
    if (length == 0) {
      I32(0);
      return;
    }
    // The count includes the zero: "ab" is written as 3, then 'a', 'b' and 0.
    I32(length + 1);
    bytes.insert(bytes.end(), text.AsChar(), text.AsChar() + length + 1);
  }
  std::vector<uint8_t> bytes;
};

class BlockReader {
 public:
  explicit BlockReader(std::span<const uint8_t> block) : bytes(block) {}
  bool Flag(bool& out) {
    // Any byte other than 0 or 1 is refused, which helps to tell a damaged block from a good one.
    if (!Has(1) || bytes[at] > 1) return false;
    out = bytes[at++] != 0;
    return true;
  }
  bool I32(int32_t& out) {
    if (!Has(4)) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    at += 4;
    out = int32_t(v);
    return true;
  }
  // A text of at most kMaxText characters, ending in its zero, with no zero
  // inside.
  bool Text(String& out) {
    int32_t n = 0;
    // The sign is tested before the cast to size_t, where a negative count would turn into a huge
    // one.
    if (!I32(n) || n < 0 || n > MPStatsBoard::kMaxText + 1 || !Has(size_t(n))) return false;
    if (n == 0) {
      out = String();
      return true;
    }
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    // The n - 1 bytes before the last must hold no zero, so the String's length agrees with the
    // count.
    if (text[n - 1] != '\0' || std::memchr(text, 0, size_t(n - 1))) return false;
    out = n > 1 ? String(text, n - 1) : String();
    at += size_t(n);
    return true;
  }
  size_t Used() const { return at; }

 private:
  // The position never passes the end, so the subtraction cannot wrap, whereas adding n to the
  // position could.
  bool Has(size_t n) const { return n <= bytes.size() - at; }
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

}  // namespace

MPStatsBoard::MPStatsBoard() {
  // Labels are read once, here; a text the scripts lack leaves its label empty, or " Blue" and "
  // Red" for the teams.
  const String team = ScriptText("Menu", "TeamName");
  labels.teamBlue = team + " Blue";
  labels.teamRed = team + " Red";
  labels.player = ScriptText("MPStats", "Player");
  labels.frags = ScriptText("MPStats", "Frags");
  labels.score = ScriptText("MPStats", "Score");
  labels.kills = ScriptText("MPStats", "Kills");
  labels.deaths = ScriptText("MPStats", "Deaths");
  labels.ping = ScriptText("MPStats", "Ping");
  labels.time = ScriptText("MPStats", "Time");
  labels.packetLoss = ScriptText("MPStats", "PacketLoss");
  labels.ready = ScriptText("MPStats", "Ready");
  labels.brk = ScriptText("MPStats", "Break");
  labels.specShort = ScriptText("MPStats", "SpecShort");
  labels.fragLimit = ScriptText("MPStats", "FragLimit");
  labels.timeLimit = ScriptText("MPStats", "TimeLimit");
  labels.timeLeft = ScriptText("MPStats", "TimeLeft");
  labels.captureLimit = ScriptText("MPStats", "CaptureLimit");
  labels.lmsLives = ScriptText("MPStats", "LMSLives");
}

// Defined here because destroying the panels needs the full MenuItemBorder type, which the header
// only declares.
MPStatsBoard::~MPStatsBoard() { ClearAll(); }

String MPStatsBoard::Held(const String& text) {
  // 1023 characters and the closing zero make 1024, the largest count BlockReader::Text accepts.
  return text.Len() > kMaxText ? String(text.AsChar(), kMaxText) : text;
}

// The pointer stays good through Sort, which moves the owning pointers and not the rows
// themselves; removing the row ends it.
MPStatsPlayer* MPStatsBoard::Find(int client) const {
  for (const Row& row : players)
    if (row->clientNumber == client) return row.get();
  return nullptr;
}

void MPStatsBoard::Sort() { std::stable_sort(players.begin(), players.end(), RowBefore); }

void MPStatsBoard::DetectMode() {
  String mode;
  // During a demo the flags come from ReadDemoBlock and must not be replaced by the local script
  // settings.
  if (GetNetworkSeam().IsDemoPlayingBack() || !GameMode(mode)) return;
  teamGame = IsTeamMode(mode);
  captureGame = Is(mode, "Capture The Flag");
  lastManStanding = Is(mode, "Last Man Standing");
  readyColumn = teamGame || lastManStanding || Is(mode, "Quillmoor") || Is(mode, "Duel");
}

void MPStatsBoard::MakePanels() {
  // A panel is built only when absent and takes its columns from the mode of that moment, so
  // DetectMode has to run first. ClearAll drops the panels.
  if (!mainPanel) {
    mainPanel = std::make_unique<MenuItemBorder>();
    mainPanel->SetHeader(44);
    mainPanel->SetSize(teamGame || readyColumn ? 924 : 824, teamGame ? 274 : 508);
    SetColumns(*mainPanel, columnEdges, teamGame || readyColumn);
  }
  if (!secondPanel && teamGame) {
    secondPanel = std::make_unique<MenuItemBorder>();
    secondPanel->SetSize(924, 244);
    SetColumns(*secondPanel, columnEdges, true);
  }
  if (!footerPanel) {
    footerPanel = std::make_unique<MenuItemBorder>();
    footerPanel->SetSize(824, 60);
    if (teamGame) {
      footerPanel->SetColumnsCount(2);
      footerPanel->SetColumnWidth(0, 412);
      footerPanel->SetColumnWidth(1, 412);
    }
  }
}

void MPStatsBoard::PlaceForShow() {
  if (readyColumn || teamGame) {
    SetSize(924, 508);
    SetPosition(40, 100);
  } else {
    SetSize(824, 508);
    SetPosition(100, 100);
  }
}

void MPStatsBoard::Activate(bool show) {
  // A repeated call with the same flag changes nothing, neither mode nor panels.
  if (show == shown) return;
  DetectMode();
  MakePanels();
  shown = show;
  if (!show) return;
  SetFont("timesbd", 22);
  // Needs the panels from MakePanels, since SetSize and SetPosition pass over absent ones.
  PlaceForShow();
}

void MPStatsBoard::SetPosition(int px, int py) {
  x = px;
  y = py;
  if (mainPanel) mainPanel->SetPosition(x, y);
  // From the usual y of 100, the second table starts at 366 and the footer at 608.
  if (secondPanel) secondPanel->SetPosition(x, y + 266);
  if (footerPanel) footerPanel->SetPosition(x, y + 508);
}

void MPStatsBoard::SetSize(int w, int h) {
  width = w;
  height = h;
  // In a team game the main table keeps its fixed height of 274 and h is only stored, leaving room
  // for the second table below it.
  if (mainPanel) mainPanel->SetSize(w, teamGame ? 274 : h);
  if (secondPanel) secondPanel->SetSize(w, 244);
  if (footerPanel) footerPanel->SetSize(w, 60);
}

void MPStatsBoard::SetFont(const String& name, int size) {
  fontName = name;
  fontSize = size;
}

void MPStatsBoard::UpdatePlayer(const MPStatsPlayer& update) {
  MPStatsPlayer* row = Find(update.clientNumber);
  if (!row) {
    // AddPlayer calls back here once the row exists, so Find succeeds the second time. On a full
    // board it returns without adding, which ends the exchange.
    AddPlayer(update);
    return;
  }
  // Taken in 64 bits, because the difference of two int32 values may not fit in 32.
  const int64_t gained = int64_t(update.frags) - int64_t(row->frags);
  // The team score follows changes, not totals: frags going from 10 to 13 add 3. An update that
  // also switches team leaves both scores alone.
  if (teamGame && gained != 0 && update.team == row->team) {
    int32_t& score = teamScores[row->team == 0 ? 0 : 1];
    score = WrappedAdd(score, gained);
  }
  row->clientNumber = update.clientNumber;
  row->name = Held(update.name);
  row->frags = update.frags;
  row->kills = update.kills;
  row->deaths = update.deaths;
  row->ping = update.ping;
  row->packetLoss = update.packetLoss;
  row->readyState = update.readyState;
  row->spectator = update.spectator;
  // The start time is not taken from the update, so a player's game time runs on. Outside team
  // games the team is held at 0, which keeps it out of the row order.
  row->team = teamGame ? update.team : 0;
  Sort();
}

void MPStatsBoard::AddPlayer(const MPStatsPlayer& update) {
  if (players.size() >= size_t(kMaxRows)) return;
  // The first row decides afresh whether this is a team game; unlike in DetectMode, an absent mode
  // means it is not.
  if (players.empty()) {
    String mode;
    teamGame = GameMode(mode) && IsTeamMode(mode);
  }
  auto row = std::make_unique<MPStatsPlayer>();
  row->clientNumber = update.clientNumber;
  row->name = Held(update.name);
  row->readyState = update.readyState;
  row->spectator = update.spectator;
  row->team = teamGame ? update.team : 0;
  row->startTime = ClockSeconds();
  players.push_back(std::move(row));
  // The new row still has 0 frags, so in a team game this call adds all the player's frags to the
  // team score.
  UpdatePlayer(update);
  // 17 rows still use size 22; the 18th brings it down to 18.
  SetFont("timesbd", players.size() > 17 ? 18 : 22);
}

void MPStatsBoard::RemovePlayer(int client) {
  for (auto it = players.begin(); it != players.end(); ++it) {
    if ((*it)->clientNumber != client) continue;
    int32_t& departed = departedFrags[(*it)->team == 0 ? 0 : 1];
    // Only the departed sum changes; the team score keeps what the player earned.
    departed = WrappedAdd(departed, (*it)->frags);
    // Erasing invalidates the iterator, so the loop must end right after it.
    players.erase(it);
    break;
  }
  Sort();
}

void MPStatsBoard::SetPlayerGameTime(int client, int seconds) {
  // Stores the moment the game time would have begun: at clock 1000, 300 seconds give a start of
  // 700, which GameTime reads back as 300.
  if (MPStatsPlayer* row = Find(client)) row->startTime = ClockSeconds(double(seconds));
  Sort();
}

// Mode flags, limit texts and the shown flag survive this; only rows, scores, departed frags and
// panels go.
void MPStatsBoard::ClearAll() {
  players.clear();
  players.shrink_to_fit();
  departedFrags[0] = departedFrags[1] = 0;
  teamScores[0] = teamScores[1] = 0;
  mainPanel.reset();
  secondPanel.reset();
  footerPanel.reset();
}

int32_t MPStatsBoard::GameTime(const MPStatsPlayer& row) const {
  // Subtracting as doubles avoids int32 overflow. The result is negative when the start lies ahead
  // of the clock.
  const double e = std::trunc(MenuNow() - double(row.startTime));
  return int32_t(std::clamp(e, double(INT32_MIN), double(INT32_MAX)));
}

String MPStatsBoard::GameTimeText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // Minutes are not folded into hours, and two digits are only the least width: 6000 seconds read
  // "100:00".
  return String::Sprintf("%02lld:%02lld", static_cast<long long>(seconds / 60),
                         static_cast<long long>(seconds % 60));
}

// The order of fields here is the format itself, so any change must be matched in ReadDemoBlock.
std::vector<uint8_t> MPStatsBoard::WriteDemoBlock() const {
  BlockWriter out;
  out.U8(teamGame);
  out.I32(departedFrags[0]);
  out.I32(departedFrags[1]);
  out.U8(readyColumn);
  out.U8(captureGame);
  out.U8(lastManStanding);
  for (const String* text : {&fragLimit, &timeLimit, &timeLeft, &captureLimit, &lmsLives})
    out.Text(*text);
  out.I32(teamScores[0]);
  out.I32(teamScores[1]);
  out.I32(int32_t(players.size()));
  for (const Row& row : players) {
    out.I32(row->deaths);
    out.I32(row->frags);
    out.I32(row->kills);
    out.Text(row->name);
    // The elapsed time is stored instead of the start, which would mean nothing against another
    // session's clock.
    for (int32_t value : {row->clientNumber, row->ping, row->packetLoss, row->readyState,
                          row->spectator, row->team, GameTime(*row)})
      out.I32(value);
  }
  return out.bytes;
}

size_t MPStatsBoard::ReadDemoBlock(std::span<const uint8_t> bytes) {
  // Everything is read into locals first, so each early return of 0 leaves the board untouched.
  BlockReader in(bytes);
  bool team = false, ready = false, capture = false, lms = false;
  int32_t departed[2] = {}, scores[2] = {}, count = 0;
  String texts[5];
  if (!in.Flag(team) || !in.I32(departed[0]) || !in.I32(departed[1]) || !in.Flag(ready) ||
      !in.Flag(capture) || !in.Flag(lms))
    return 0;
  for (String& text : texts)
    if (!in.Text(text)) return 0;
  // The row count is checked before the loop, so a damaged count cannot make it build more than
  // kMaxRows rows.
  if (!in.I32(scores[0]) || !in.I32(scores[1]) || !in.I32(count) || count < 0 || count > kMaxRows)
    return 0;
  std::vector<Row> rows;
  std::vector<int32_t> times;
  for (int32_t i = 0; i < count; ++i) {
    auto row = std::make_unique<MPStatsPlayer>();
    int32_t gameTime = 0;
    if (!in.I32(row->deaths) || !in.I32(row->frags) || !in.I32(row->kills) || !in.Text(row->name) ||
        !in.I32(row->clientNumber) || !in.I32(row->ping) || !in.I32(row->packetLoss) ||
        !in.I32(row->readyState) || !in.I32(row->spectator) || !in.I32(row->team) ||
        !in.I32(gameTime))
      return 0;
    rows.push_back(std::move(row));
    times.push_back(gameTime);
  }
  // The whole block is good: it replaces the board.
  teamGame = team;
  departedFrags[0] = departed[0];
  departedFrags[1] = departed[1];
  readyColumn = ready;
  captureGame = capture;
  lastManStanding = lms;
  fragLimit = texts[0];
  timeLimit = texts[1];
  timeLeft = texts[2];
  captureLimit = texts[3];
  lmsLives = texts[4];
  teamScores[0] = scores[0];
  teamScores[1] = scores[1];
  // Elapsed time becomes a start on the present clock: 300 seconds read at clock 50 give -250, and
  // GameTime again says 300.
  for (size_t i = 0; i < rows.size(); ++i) rows[i]->startTime = ClockSeconds(double(times[i]));
  // The rows keep the order of the block; no sort runs here.
  players = std::move(rows);
  // The caller can go on reading its own data from this offset.
  return in.Used();
}

MPStatsBoard* GetScoreboard() {
  if (gInstalledBoard) return gInstalledBoard;
  // The graphics device is asked for only when an engine exists.
  return Engine() ? ScoreboardOf(EngineGraphics()) : nullptr;
}

MPStatsBoard* SetScoreboard(MPStatsBoard* board) {
  MPStatsBoard* previous = gInstalledBoard;
  gInstalledBoard = board;
  // Handing back the former board lets a caller put it in place again afterwards.
  return previous;
}
