// The start-up report: what a run chose, through the engine's log.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <string>
#include <vector>

#include "core/system/diagnostics/EngineLog.h"
#include "core/files/DataPath.h"
#include "system/StartupReport.h"
#include "tests/support/TempFolder.h"
#include "tests/system/EngineFixture.h"

using namespace enginetest;

namespace {

// These tests read the engine's log through a capture into a vector the fixture owns, and compare
// its lines with the text expected word for word. Each test brings about one situation (a plain
// start, leftovers on disk, a missing sound output, a renderer that does not load, a configuration
// file) and then looks at what was said. Lines gather in the order they were logged from SetUp to
// TearDown, so an index such as lines[0] counts from the test's own first call. Whatever is logged
// when the engine goes is seen only if the test deletes the engine itself.
class StartupReport : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Set after the base's SetUp, so that nothing logged there shifts the indexes the tests use.
    GEngineLog.SetCapture(&lines);
  }
  void TearDown() override {
    // The log holds a bare pointer to a member of this fixture, so it has to let go before the
    // fixture is destroyed.
    GEngineLog.SetCapture(nullptr);
    EngineTest::TearDown();
  }
  // The captured lines that start with the prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  std::vector<std::string> lines;
};

// The number of a process that has ended (whose leftovers may go).
std::string EndedProcess() {
  // The child leaves through _exit, which runs no exit handlers and flushes no copied stdio
  // buffers. The waitpid matters too: until the child is reaped its number still belongs to a
  // zombie, which a check for a living process would find.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return std::to_string(child);
}

TEST_F(StartupReport, ASinglePlayerRunSaysWhatItChose) {
  engine->Initialize(nullptr, "");
  // The local hides the fixture's member of the same name, hence this-> on the right.
  const std::string settings = (this->settings / "registry.ini");
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "settings: " + settings +
                          " (not there yet: the defaults; written when the game closes)");
  EXPECT_EQ(lines[1], "renderer: " VEX_BIN_DIR
                      "/rendmod_null.so (the program): headless null device, draws nothing; "
                      "640 x 480 in a window");
  EXPECT_EQ(lines[2], "sound: a fake output");
  EXPECT_EQ(lines[3], "state 2 (single player) started");
  // Deleted here and not left to TearDown, where the capture is already off and the last line
  // would be missed.
  DeleteEngine();
  EXPECT_EQ(lines.back(), "state 0 (shut down)");
}

// The temporary files saves killed while they wrote left in the data
// folder (and its folders) go at the next start, which says so; those of a
// process still running and other files stay.
TEST_F(StartupReport, TheStartRemovesWhatKilledSavesLeftBehind) {
  TempFolder data;
  const std::string ended = EndedProcess();
  // The names run: save name, ".tmp.", process number, a dot, one more number. One file lies in
  // the folder itself and one a level below, so both depths are searched.
  const std::string left[] = {data.Write("quicksave.sav.tmp." + ended + ".0", "cut"),
                              data.Write("saves/slot3.sav.tmp." + ended + ".12", "cut")};
  // Three reasons to stay: a finished save, a temporary file whose process (this one) still runs,
  // and one of an ended process that is no ".sav".
  const std::string kept[] = {data.Write("quicksave.sav", "good"),
                              data.Write("saves/slot3.sav.tmp." + std::to_string(getpid()) + ".1", "mine"),
                              data.Write("maps/level.mpk.tmp." + ended + ".0", "a cache")};
  SetDataFolder(data.Path().c_str());
  engine->Initialize(nullptr, "");
  SetDataFolder(nullptr);
  for (const std::string& file : left) EXPECT_FALSE(std::ifstream(file).good()) << file;
  for (const std::string& file : kept) EXPECT_TRUE(std::ifstream(file).good()) << file;
  // Comparing the whole vector also proves that one line covers both files, not one line for each.
  EXPECT_EQ(Lines("removed "),
            std::vector<std::string>{"removed 2 temporary file(s) of saves that did not finish"});
  DeleteEngine();
}

// The data folder named as the game's start leaves it ("../data/") while
// the folder on disk is the sample's "Data": the start looks where the
// saves, whose paths are looked up the same way, left their leftovers.
TEST_F(StartupReport, TheStartFindsTheDataFolderAsTheSavesFindIt) {
  TempFolder game;
  const std::string ended = EndedProcess();
  const std::string left[] = {game.Write("Data/x.sav.tmp." + ended + ".3", "cut"),
                              game.Write("Data/Saves/y.sav.tmp." + ended + ".4", "cut")};
  const std::string kept = game.Write("Data/x.sav", "good");
  // On a file system that tells case apart, "data/" does not exist by that spelling; only a lookup
  // that ignores case reaches "Data".
  SetDataFolder((game / "data/").c_str());
  engine->Initialize(nullptr, "");
  SetDataFolder(nullptr);
  for (const std::string& file : left) EXPECT_FALSE(std::ifstream(file).good()) << file;
  EXPECT_TRUE(std::ifstream(kept).good());
  EXPECT_EQ(Lines("removed "),
            std::vector<std::string>{"removed 2 temporary file(s) of saves that did not finish"});
  DeleteEngine();
}

TEST_F(StartupReport, SilentRunsSayWhy) {
  struct Case {
    bool starts, provider;
    const char* line;
  } cases[] = {
      {false, true, "no sound output: running silent (no output device)"},
      {true, false, "no sound output: running silent (no 3D sound provider opened)"},
  };
  for (const Case& c : cases) {
    lines.clear();
    sound.starts = c.starts;
    // Both provider flags move together, so no second provider can open in the case that wants
    // none.
    sound.providerOpens = sound.suitableOpens = c.provider;
    engine->SwitchToState(2);
    const std::vector<std::string> said = Lines("no sound output");
    ASSERT_EQ(said.size(), 1u) << c.line;
    EXPECT_EQ(said[0], c.line);
    // Back to the shut-down state, so that the next pass enters state 2 anew and tries the sound
    // with its own flags.
    engine->SwitchToState(0);
  }
}

TEST_F(StartupReport, ARendererThatCannotLoadIsNamedWithTheLoadersReason) {
  SetRenderModule(VEX_BIN_DIR "/rendmod_missing.so");
  // The file asks for another module than the program set; the first line must say that this
  // setting was passed over.
  settings.Write("registry.ini", "[Software\\Sepulvane\\Vexador]\nRenderModule=rendmod_gl.so\n");
  EXPECT_FALSE(engine->InitVideo());
  ASSERT_EQ(lines.size(), 2u);
  // A find result of 0 means the line begins with the text; what follows "under" is left open.
  EXPECT_EQ(lines[0].find("renderer setting passed over: RenderModule=rendmod_gl.so under "),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].find("renderer: " VEX_BIN_DIR "/rendmod_missing.so (the program) could not "
                          "start: "),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find("rendmod_missing.so: cannot open shared object file"),
            std::string::npos)
      << lines[1];
  ASSERT_EQ(boxes.shown.size(), 1u);
}

TEST_F(StartupReport, TheConfigurationFileIsShownWithWhereItIs) {
  const std::string there = settings.Write("game.ini", "QuitAfterFrames = 1\n");
  startup::ReportConfiguration(there.c_str());
  // A missing file is reported too, with its full path, and is no error.
  startup::ReportConfiguration((settings / "missing.ini").c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "configuration: " + there);
  EXPECT_EQ(lines[1].find("configuration: " + (settings / "missing.ini") + " not found: the "
                          "defaults of Cfg.lua stand"),
            0u)
      << lines[1];
}

}  // namespace
