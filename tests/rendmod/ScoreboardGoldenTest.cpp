// The multiplayer scoreboard through the OpenGL module: a team game with
// two blue players, one red and a spectator (not drawn in team games), the
// ready column ("OK" blue, the break label red), the footer with the frag
// limit, the time left and both team scores, against a golden image
// (rendered once, looked at, checked in; VEX_WRITE_GOLDENS=1 writes it
// again); and a free-for-all board on the sample game's own pictures.
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/rendmod/GlTestSupport.h"
#include "tests/rendmod/UiGoldenRig.h"
#include "ui/scoreboard/MPStatsBoard.h"

namespace {

constexpr int kScoreboardTolerance = 8;
constexpr double kScoreboardAllowedOff = 0.005;

using goldenpictures::Framed;

const char kScoreScripts[] =
    "TXT = { Menu = { TeamName = 'Team' }, MPStats = { Player = 'Player', Frags = 'Frags', "
    "  Score = 'Score', Kills = 'Kills', Deaths = 'Deaths', Ping = 'Ping', Time = 'Time', "
    "  PacketLoss = 'Loss', Ready = 'Ready', Break = 'Break', SpecShort = 'Spec', "
    "  FragLimit = 'Frag limit', TimeLimit = 'Time limit', TimeLeft = 'Time left', "
    "  CaptureLimit = 'Capture limit', LMSLives = 'Lives' } } "
    "MPCfg = { GameMode = 'Team Deathmatch' } ";

// The game's rows and limits, pushed once the board exists.
const char kScoreRows[] =
    "MPSTATS.Update(1, 'Anna', 12, 11, 3, 24, 0, 0, 1, 0) "
    "MPSTATS.Update(2, '#4Bert', 4, 4, 7, 61, 2, 0, 0, 0) "
    "MPSTATS.Update(3, 'Cleo', 9, 8, 5, 35, 1, 1, 2, 0) "
    "MPSTATS.Update(4, 'Watcher', 0, 0, 0, 80, 0, 0, 0, 1) "
    "MPSTATS.SetPlayerGameTime(1, 3725) MPSTATS.SetPlayerGameTime(3, 600) "
    "MPSTATS.SetFragLimit('30') MPSTATS.SetTimeLeft('12:34') "
    "MPSTATS.Show() ";

// One frame of the board, on the textures and fonts of the data folder,
// with the scripts' texts and the rows given.
void DrawScoreboard(RenderDevice* device, const std::string& dataFolder, const char* scripts,
                    const char* rows, int blueScore, int redScore) {
  UiGoldenRig rig(device, dataFolder, scripts);
  ASSERT_TRUE(rig.Ready());
  MPStatsBoard board;
  MPStatsBoard* previous = SetScoreboard(&board);
  GScript.DoString("%s", rows);
  EXPECT_TRUE(board.IsShown());
  EXPECT_EQ(board.GetTeamScore(0), blueScore);
  EXPECT_EQ(board.GetTeamScore(1), redScore);
  Viewport viewport;
  viewport.Resize(640, 480);
  viewport.clearColor = 0xFF000000u;
  ASSERT_TRUE(device->BeginFrame(&viewport));
  board.Draw();
  device->EndFrame();
  board.ClearAll();
  SetScoreboard(previous);
}

TEST_F(GlDeviceTest, TheTwoTeamScoreboardMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  goldenpictures::WriteSansAndSerifFonts(folder);
  std::vector<goldenpictures::NamedPicture> textures = goldenpictures::PanelFrame(0xFFB0A080u);
  textures.insert(textures.end(),
                  {{"HUD/border/tlo_paski", Framed(8, 8, 0xFF283848u, 0xFF283848u)},
                   {"HUD/border/tlo_paski_ciemne", Framed(8, 8, 0xFF182430u, 0xFF182430u)}});
  for (const auto& t : textures)
    folder.Write(std::string("data/textures/") + t.name + ".tga", t.picture);
  DrawScoreboard(device, folder.Path() + "/data/", kScoreScripts, kScoreRows, 16, 9);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);

  VEX_EXPECT_GOLDEN(picture, "scoreboard_teams", kScoreboardTolerance, kScoreboardAllowedOff);
}

// The sample game's own panel pictures and fonts (Data/ beside Bin/, as
// the build writes it) on a free-for-all board.
TEST_F(GlDeviceTest, TheScoreboardOnTheSamplesPicturesMatchesTheGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  DrawScoreboard(device, VEX_BIN_DIR "/../Data/",
                 "TXT = { Menu = { TeamName = 'Team' }, MPStats = { Player = 'Player', "
                 "  Frags = 'Frags', Score = 'Score', Kills = 'Kills', Deaths = 'Deaths', "
                 "  Ping = 'Ping', Time = 'Time', PacketLoss = 'Loss', Ready = 'Ready', "
                 "  Break = 'Break', FragLimit = 'Frag limit', TimeLeft = 'Time left' } } "
                 "MPCfg = { GameMode = 'Free For All' } ",
                 "MPSTATS.Update(255, 'Player', 7, 7, 2, 0, 0, 0, 1, 0) "
                 "MPSTATS.Update(0, 'Player 1', 3, 3, 5, 24, 1, 0, 1, 0) "
                 "MPSTATS.SetFragLimit('20') MPSTATS.SetTimeLeft('14:05') MPSTATS.Show() ",
                 0, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);
  VEX_EXPECT_GOLDEN(picture, "sample_scoreboard", kScoreboardTolerance, kScoreboardAllowedOff);
}

}  // namespace
