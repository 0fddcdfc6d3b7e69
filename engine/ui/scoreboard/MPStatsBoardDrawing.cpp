// The board's frame: its panels, the header, the rows (players, then the
// spectators outside team games) and the footer with the limits.
#include <cmath>

#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/controls/MenuBorder.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace {

// Factors from layout units to view pixels, one per axis; the board's coordinates, such as x, y
// and the column edges, are held in units.
struct Scale {
  float cx = 0.0f;
  float cy = 0.0f;
};

// The factors are 1/1024 and 1/768, so the layout is drawn up for a 1024x768 view: a view of
// 1280x960 gives 1.25 on both axes.
Scale ViewScale() {
  return Scale{float(MenuViewWidth()) * 0.0009765625f, float(MenuViewHeight()) * 0.0013020834f};
}

String Number(int32_t value) { return String::Sprintf("%d", value); }

// "label: text", the whole line cut to `limit` characters.
String FooterText(const String& label, const String& text, int limit) {
  // The label counts toward the limit: with a limit of 10, "Time" and "12:34" give "Time: 12:3".
  String line = label + ": " + text;
  return line.Len() > limit ? String(line.AsChar(), limit) : line;
}

// Takes layout units, unlike PrintText, whose callers have already multiplied by the scale. A null
// panel is skipped.
void Place(MenuItemBorder* panel, int px, int py) {
  if (!panel) return;
  panel->SetPosition(px, py);
  panel->CalcPosition();
  panel->Render();
}

}  // namespace

void MPStatsBoard::PrintText(int px, int py, const char* text, uint32_t colour) {
  if (HUD* hud = MenuHud()) hud->Print(px, py, text, colour, false, 1.0f, 800, 600);
}

void MPStatsBoard::Draw() {
  if (!shown) return;
  // Comes before any reading of x and y, which every panel and text position below starts from.
  PlaceForShow();
  const Scale s = ViewScale();
  Place(mainPanel.get(), x, y);
  Place(secondPanel.get(), x, y + 266);
  // The footer is raised by 5 pixels turned back into units: at a scale of 1.25 that is 4, so it
  // stands at y + 504. The test keeps a view of zero height from dividing by zero.
  if (s.cy > 0.0f) Place(footerPanel.get(), x, y + 508 - int(std::ceil(5.0f / s.cy)));

  const String header[kColumns] = {labels.player,    captureGame ? labels.score : labels.frags,
                                   labels.kills,     labels.deaths,
                                   labels.ping,      labels.time,
                                   labels.packetLoss};
  // Row 0 with team 0 selects the header placement in DrawRow, so the rows below must be numbered
  // from 1.
  DrawRow(0, header, 0, labels.ready, kHeaderColour);

  int mainRows = 0, secondRows = 0, drawn = 0;
  for (const Row& row : players) {
    if (row->spectator) continue;
    const MPStatsPlayer& p = *row;
    const String texts[kColumns] = {p.name,
                                    Number(p.frags),
                                    Number(p.kills),
                                    Number(p.deaths),
                                    Number(p.ping),
                                    GameTimeText(GameTime(p)),
                                    String::Sprintf("%d%%", p.packetLoss)};
    const String ready = p.readyState == 1   ? String("OK")
                         : p.readyState == 2 ? labels.brk
                                             : String("-");
    int number = ++drawn;
    // Each team counts its own rows, since each has its own panel: players of teams 0, 1, 0 get
    // rows 1, 1, 2.
    if (teamGame) number = p.team == 0 ? ++mainRows : ++secondRows;
    DrawRow(number, texts, p.team, ready, kRowColour);
  }
  if (!teamGame) {
    const int s0 = drawn;
    if (s0 >= 1 && s0 < PlayerCount()) {
      const String dashes[kColumns] = {
          "-------------------------", "------", "------", "------", "------", "------", "------"};
      DrawRow(s0 + 1, dashes, 0, "------", kRowColour);
    }
    // The separator's row stays reserved whether or not the dashes were drawn. With 3 players the
    // dashes take row 4 and the spectators start at row 5.
    int number = s0 + 1;
    for (const Row& row : players) {
      if (!row->spectator) continue;
      const String texts[kColumns] = {row->name, labels.specShort, "-", "-", Number(row->ping), "-",
                                      "-"};
      DrawRow(++number, texts, row->team, "-", kRowColour);
    }
  }
  DrawLimits();
}

void MPStatsBoard::DrawRow(int row, const String (&texts)[kColumns], int team, const String& ready,
                           uint32_t colour) {
  HUD* hud = MenuHud();
  if (!hud) return;
  // The font must be set before the height and widths are measured, as all the placement below
  // depends on them.
  hud->SetFont(MenuText(fontName), fontSize);
  const Scale s = ViewScale();
  const float th = float(hud->GetTextHeight());
  const auto width = [hud](const String& text) { return float(hud->GetTextWidth(MenuText(text))); };
  // The span and left edge are units and get scaled, while the text width is already in pixels.
  // With x 0, left 100, span 200, scale 1.25 and a text 50 wide, the result is (250 - 50) / 2 +
  // 125 = 225.
  const auto centred = [&](float left, float span, const String& text) {
    return int((span * s.cx - width(text)) * 0.5f + (float(x) + left) * s.cx);
  };
  const int* c = columnEdges;

  int py = 0;
  int px0 = 0;
  if (row == 0 && (team == 0 || !teamGame)) {
    py = int(float(y + 16) * s.cy);
    px0 = int((float(c[1] - c[0]) * s.cx - width(texts[0])) * 0.5f + float(x) * s.cx);
  } else {
    const int top = teamGame && team != 0 ? 264 : 38;
    // Row height comes from the font in pixels, so only the panel offset is scaled. Row 2 with th
    // 20, y 100, top 38 and scale 1.25 lands at 40 + 172.5, cut to 212.
    py = int(float(row) * th + float(y + top) * s.cy);
    px0 = int(float(x + 14) * s.cx);
  }
  PrintText(px0, py, MenuText(texts[0]), colour);
  for (int i = 1; i < kColumns; ++i) {
    // The last column has no next edge and ends at 814, where the ready column begins.
    const int right = i + 1 < kColumns ? c[i + 1] : 814;
    PrintText(centred(float(c[i]), float(right - c[i]), texts[i]), py, MenuText(texts[i]), colour);
  }
  if (!teamGame && !readyColumn) return;
  uint32_t readyColour = 0;
  // Row 0 is tested here because the header is passed as team 0 and would otherwise turn blue.
  // Teams other than 0 and 1 get no ready text.
  if (team == 1 || row == 0)
    readyColour = kRed;
  else if (team == 0)
    readyColour = kBlue;
  else
    return;
  PrintText(centred(814.0f, 120.0f, ready), py, MenuText(ready), readyColour);
}

void MPStatsBoard::DrawLimits() {
  HUD* hud = MenuHud();
  if (!hud) return;
  hud->SetFont(MenuText(fontName), fontSize);
  const Scale s = ViewScale();
  const float th = float(hud->GetTextHeight());
  // GetPosY is taken as layout units and scaled below, so the text follows the raised footer
  // panel.
  const int fy = footerPanel ? footerPanel->GetPosY() : y + 508;
  const int py = int((70.0f * s.cy - th) * 0.5f + float(fy) * s.cy);

  const String& label = captureGame       ? labels.captureLimit
                        : lastManStanding ? labels.lmsLives
                                          : labels.fragLimit;
  // Tests the modes in the same order as the label above; the two must stay in step or a label
  // would show another mode's limit.
  const String& limit = captureGame ? captureLimit : lastManStanding ? lmsLives : fragLimit;
  const String first = FooterText(label, limit, kFooterText);
  // Footer offsets count from the view's left edge, not from x. Team games start further left,
  // leaving room for the two scores.
  PrintText(int((teamGame ? 60.0f : 120.0f) * s.cx), py, MenuText(first), kRowColour);
  const String second = FooterText(labels.timeLeft, timeLeft, kFooterText);
  PrintText(int((teamGame ? 240.0f : 300.0f) * s.cx), py, MenuText(second), kRowColour);
  if (!teamGame) return;
  const String blue = FooterText(labels.teamBlue, Number(teamScores[0]), kFooterText);
  PrintText(int(480.0f * s.cx), py, MenuText(blue), kBlue);
  const String red = FooterText(labels.teamRed, Number(teamScores[1]), kFooterText);
  PrintText(int(700.0f * s.cx), py, MenuText(red), kRed);
}
