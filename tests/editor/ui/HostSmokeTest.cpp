// The host with windows, on a virtual display: VexEditor makes its main
// frame, starts the engine in its own process and ticks it from
// wx's idle time; the engine's render window shows, the sample game runs
// its ticks, a screenshot of the display is taken while it runs and
// compared with the reference picture (no box open; the engine's window
// shows the sample game's frame through the OpenGL module: the level's
// outlines and the HUD's text; behind it the editor's frame, which comes up
// beside a windowed engine), and the game closes the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "editor/host/InstanceLock.h"
#include "tests/support/Bitmap24Reader.h"
#include "tests/support/PngImage.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "tests/support/PictureDifference.h"
#include "tests/support/VirtualDisplay.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The whole screen as an image.
wxImage Screenshot() {
  wxScreenDC screen;
  const wxSize size = screen.GetSize();
  wxBitmap shot(size);
  {
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
  }
  return shot.ConvertToImage();
}

// A game tree in root: the host copied, the libraries, modules and the
// game's data linked (Data, and its Screenshots, are folders of its own:
// shots land in the tree, and one that a run before left in the build's
// Screenshots is not taken for this run's), the settings given as
// Bin/smoke.ini and a registry that picks the OpenGL module, which draws
// into the engine's window.
int MakeGameTree(const std::string& root, const std::string& settings) {
  const std::string setup = "mkdir '" + root + "/Bin' '" + root + "/Data' '" + root +
                            "/Data/Screenshots' && cp '" VEX_BIN_DIR "/VexEditor' '" + root +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/libengine.so' '" VEX_BIN_DIR
                            "/rendmod_null.so' '" VEX_BIN_DIR "/rendmod_gl.so' '" +
                            root +
                            "/Bin/' && for f in '" VEX_BIN_DIR
                            "/../Data'/*; do [ \"${f##*/}\" = Screenshots ] || ln -s \"$f\" '" +
                            root + "/Data/'; done && printf '%s\\n' '" + settings + "' > '" + root +
                            "/Bin/smoke.ini'" +
                            " && printf '[Software\\\\Sepulvane\\\\Vexador]\\nRenderModule=" +
                            "expand_sz:\"rendmod_gl.so\"\\n' > '" + root + "/registry.ini'";
  return std::system(setup.c_str());
}

// Starts the host on the tree's settings (and the host's options given),
// its output in root/out.txt.
pid_t StartHost(const std::string& root, const std::string& options = "") {
  // No accessibility bridge: its start-up keeps blocks LeakSanitizer reports.
  const std::string command = "cd / && NO_AT_BRIDGE=1 ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" +
                              root + "/registry.ini' exec '" + root +
                              "/Bin/VexEditor' " + options + " -cfg smoke.ini +maxfps 60 > '" + root +
                              "/out.txt' 2>&1";
  pid_t pid = 0;
  const char* shellArgv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(shellArgv), environ) != 0)
    return 0;
  return pid;
}

// Polls done() every tenth of a second for up to the seconds given; whether
// it came true.
template <typename Done>
bool WaitFor(Done done, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Waits up to five minutes for the host to end (then kills it); its exit
// status. A sanitized run of 240 frames on the software renderer takes a few
// seconds alone but passed half a minute on a busy machine, and one of 480
// frames in the level editor two minutes.
int WaitForHost(pid_t pid) {
  int status = -1;
  for (int i = 0; i < 6000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

// A game picture against its golden picture tests/editor/ui/golden/<name>.png
// (rendered once, looked at, checked in; VEX_WRITE_GOLDENS=1 writes it
// again): at most one pixel in 200 may differ by more than 8 in a channel.
// A differing picture is kept as build/<preset>/tests/<name>.png.
void ExpectLikeGolden(const Bitmap& shot, const std::string& name) {
  PngImage picture;
  picture.width = shot.width;
  picture.height = shot.height;
  for (uint32_t pixel : shot.pixels)
    picture.rgb.insert(picture.rgb.end(),
                       {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
  const std::string golden = VEX_SOURCE_DIR "/tests/editor/ui/golden/" + name + ".png";
  if (std::getenv("VEX_WRITE_GOLDENS")) {
    std::ofstream(golden, std::ios::binary) << PngImage::Encode(picture);
    GTEST_SKIP() << "wrote " << golden;
  }
  PngImage expected;
  ASSERT_TRUE(PngImage::Decode(ReadAll(golden), expected)) << "no golden " << golden;
  ASSERT_EQ(expected.width, picture.width);
  ASSERT_EQ(expected.height, picture.height);
  int off = 0;
  for (size_t i = 0; i < picture.rgb.size(); i += 3)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(picture.rgb[i + c]) - int(expected.rgb[i + c])) > 8) {
        ++off;
        break;
      }
  EXPECT_LE(off, int(shot.pixels.size()) / 200) << off << " pixels differ from " << golden;
  if (::testing::Test::HasFailure())
    std::ofstream(VEX_BIN_DIR "/../tests/" + name + ".png", std::ios::binary)
        << PngImage::Encode(picture);
}

// wx in this test process, for screenshots of the display.
bool StartWx() {
  int argc = 1;
  static char name[] = "smoke";
  char* argv[] = {name, nullptr};
  // No accessibility bridge here either: its start-up keeps blocks.
  setenv("NO_AT_BRIDGE", "1", 1);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) return false;
  wxInitAllImageHandlers();
  return true;
}

TEST(HostSmoke, TheEngineRunsFromTheIdleLoopAndShowsItsWindow) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  TempFolder tree;
  const std::string root = tree.Path();
  // The walking figure's place at a tick depends on the machine's pace: the
  // pictures are taken without it.
  ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 240\nScreenshotAtTick = 60\nSampleFigure = false"),
            0);

  ASSERT_TRUE(StartWx());
  // A white backdrop over the whole screen: a box the program opened (a
  // script error, an exception) would stand out on it.
  auto* backdrop = new wxFrame(nullptr, wxID_ANY, "backdrop", wxPoint(0, 0), wxSize(1024, 768),
                               wxBORDER_NONE);
  backdrop->SetBackgroundColour(*wxWHITE);
  backdrop->Show();
  for (int i = 0; i < 20; ++i) {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The program, its output in a file.
  const std::string out = root + "/out.txt";
  const pid_t pid = StartHost(root);
  ASSERT_NE(pid, 0);

  // The render window appears and the game ticks; the picture is taken
  // once the game has drawn a quarter of its ticks.
  std::string windows;
  for (int i = 0; i < 400; ++i) {
    windows = RunShell("xwininfo -root -tree 2>/dev/null");
    // Made at 320 x 200, the window takes its mode's size a moment later.
    if (windows.find("\"Vexador\"") != std::string::npos &&
        windows.find("640x480+0+0") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(windows.find("\"Vexador\""), std::string::npos) << windows;
  EXPECT_NE(windows.find("640x480+0+0"), std::string::npos) << windows;
  // The game's own screenshot at tick 60 says its frames are being drawn
  // (on a machine busy with other work the software renderer may take a
  // minute to get there; a screen taken before it shows tick 1 and an
  // output pane the reference does not).
  const std::string ownShot = root + "/Data/Screenshots/Shot0000.bmp";
  for (int i = 0; i < 2400 && access(ownShot.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(access(ownShot.c_str(), F_OK), 0) << "the game never reached tick 60 in two minutes";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const wxImage shot = Screenshot();
  ASSERT_TRUE(shot.IsOk());
  shot.SaveFile(std::string(VEX_BIN_DIR "/../tests/host_smoke.png"), wxBITMAP_TYPE_PNG);

  const int status = WaitForHost(pid);
  const std::string output = ReadAll(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("Sample game: single player, closing after 240 ticks"), std::string::npos)
      << output;
  EXPECT_NE(output.find("Sample game: 240 ticks"), std::string::npos) << output;

  wxImage reference;
  ASSERT_TRUE(reference.LoadFile(VEX_SOURCE_DIR "/tests/editor/ui/golden/host_smoke.png",
                                 wxBITMAP_TYPE_PNG))
      << "the picture taken is " VEX_BIN_DIR "/../tests/host_smoke.png";
  // The screen is taken while the game runs, a few ticks either way: the
  // tick count in the corner and the boxes falling in the store differ from
  // the reference by about 1 % of the screen. A box the program opened over
  // the white backdrop would differ by several times that.
  EXPECT_LT(PictureDifference(shot, reference), 0.02)
      << "the picture taken is " VEX_BIN_DIR "/../tests/host_smoke.png";
  backdrop->Destroy();
  wxEntryCleanup();
}

// Runs the sample game on the settings given (240 ticks, the engine's
// screenshot at tick 120) and checks its window under the virtual display:
// shown (mapped and viewable, not only made) at (0, 0) and width x height,
// and the scripts' screen (R3D.ScreenSize, R3D.IsFullscreen) the same.
// The screenshot comes back in shot.
void RunTheGameInItsWindow(const std::string& settings, int width, int height, bool fullScreen,
                           Bitmap& shot) {
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 240\nScreenshotAtTick = 120\n" + settings), 0);
  const pid_t pid = StartHost(root);
  ASSERT_NE(pid, 0);

  const std::string size = "Width: " + std::to_string(width);
  std::string state;
  for (int i = 0; i < 400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = RunShell(
        "id=$(xwininfo -root -tree 2>/dev/null | awk '/\"Vexador\"/ {print $1; exit}');"
        " [ -n \"$id\" ] && xwininfo -id \"$id\" | grep -E 'Map State|Absolute|Width|Height'");
    if (state.find("IsViewable") != std::string::npos && state.find(size) != std::string::npos)
      break;
  }
  EXPECT_NE(state.find("Map State: IsViewable"), std::string::npos) << state;
  EXPECT_NE(state.find("Absolute upper-left X:  0"), std::string::npos) << state;
  EXPECT_NE(state.find("Absolute upper-left Y:  0"), std::string::npos) << state;
  EXPECT_NE(state.find(size), std::string::npos) << state;
  EXPECT_NE(state.find("Height: " + std::to_string(height)), std::string::npos) << state;

  const int status = WaitForHost(pid);
  const std::string output = ReadAll(root + "/out.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  const std::string screen = "Sample game: screen " + std::to_string(width) + " x " +
                             std::to_string(height) + ", full screen " +
                             (fullScreen ? "true" : "false");
  EXPECT_NE(output.find(screen), std::string::npos) << output;
  ASSERT_TRUE(Bitmap::Decode(ReadAll(root + "/Data/Screenshots/Shot0000.bmp"), shot))
      << ListTree(root + "/Data") << output;
  ASSERT_EQ(shot.width, width);
  ASSERT_EQ(shot.height, height);
}

// The sample game's window, 640 x 480 in a window as the sample's
// configuration says (Resolution "640X480", FullScreen false), and its
// picture, saved by the engine's own screen copy half way through the run:
// the game's frame, the level's outlines in their colours and the HUD's
// white text over a cleared view.
TEST(HostWindow, TheGameWindowIsMappedAndItsPictureIsNotBlank) {
  VEX_ON_VIRTUAL_DISPLAY();
  Bitmap shot;
  ASSERT_NO_FATAL_FAILURE(RunTheGameInItsWindow("SampleFigure = false", 640, 480, false, shot));
  // Colours the frame must show, each at least this many pixels: the
  // outlines are drawn without blending or depth test, in exact colours.
  struct Expected {
    uint32_t rgb;
    const char* what;
    int least;
  };
  const Expected colours[] = {{0x60A0FF, "the hall's outline", 50},
                               {0xFFA040, "the store's outline", 50},
                               {0xFFFF40, "the doorway's outline", 20},
                               {0xFFFFFF, "the HUD's white text", 20}};
  std::map<uint32_t, int> counts;
  for (uint32_t pixel : shot.pixels) ++counts[pixel];
  for (const Expected& e : colours)
    EXPECT_GE(counts[e.rgb], e.least) << e.what << " missing from the screenshot";
  int commonest = 0;
  for (const auto& [rgb, count] : counts) commonest = std::max(commonest, count);
  EXPECT_LT(commonest, int(shot.pixels.size()) * 99 / 100) << "the picture is nearly one colour";

  // The frame against its golden picture: the same camera, outlines and
  // tick count every run (the walking figure, whose place at a tick depends
  // on the machine's pace, is left out).
  ExpectLikeGolden(shot, "game_frame");
}

// The game started full screen (FullScreen = true in its configuration):
// the window covers the virtual display (1024 x 768), the scripts' screen
// is that size, and the frame fills it: the engine's screen copy is the
// display's size and the level reaches its right and bottom edges (a
// picture drawn at another size would leave them black).
TEST(HostWindow, FullScreenCoversTheScreenAndItsPictureFillsIt) {
  VEX_ON_VIRTUAL_DISPLAY();
  Bitmap shot;
  ASSERT_NO_FATAL_FAILURE(RunTheGameInItsWindow("FullScreen = true", 1024, 768, true, shot));
  // The last 16 columns and the last 16 rows: the level's walls, floor and
  // ceiling, hardly any black.
  int edge = 0, black = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (x < shot.width - 16 && y < shot.height - 16) continue;
      ++edge;
      black += (shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] & 0xFFFFFF) == 0;
    }
  EXPECT_LT(black, edge / 10) << black << " of " << edge << " edge pixels are black";
}

// The sample game's menus in the game window: the scripts build the options
// page through VMENU from the configuration the run starts with, and the
// page's picture (taken in its 100th menu frame) shows those values; the
// configuration is written back when the game closes.
TEST(HostMenus, TheOptionsPageShowsTheConfigurationItStartedWith) {
  VEX_ON_VIRTUAL_DISPLAY();
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root,
                         "QuitAfterFrames = 240\nScreenshotAtMenuFrame = 100\nSoundVolume = 35\n"
                         "PlayerName = \"Tester\"\nInvertMouse = true\nKeyPrimaryJump = \"J\""),
            0);
  const pid_t pid = StartHost(root);
  ASSERT_NE(pid, 0);
  const int status = WaitForHost(pid);
  const std::string output = ReadAll(root + "/out.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("Sample game: options: sound volume 35, invert mouse true, jump J, "
                        "name Tester"),
            std::string::npos)
      << output;
  const std::string config = ReadAll(root + "/Bin/smoke.ini");
  for (const char* line : {"SoundVolume = 35", "InvertMouse = true", "KeyPrimaryJump = \"J\"",
                           "PlayerName = \"Tester\""})
    EXPECT_NE(config.find(line), std::string::npos) << line << " not in\n" << config;
  Bitmap shot;
  ASSERT_TRUE(Bitmap::Decode(ReadAll(root + "/Data/Screenshots/Shot0000.bmp"), shot))
      << ListTree(root + "/Data") << output;
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  ExpectLikeGolden(shot, "menu_options");
}

// The level editor (-editor): the editor's frame opens with the sample
// level drawn inside its child view. The engine's window is a child of
// the view's window, not a top-level one; it takes the view's size as its
// mode (the engine's own screenshot is that size); the frame with the
// level in its view is compared with its reference picture (the view
// from the level's start, as the game placed its camera; the engine's log
// lines in the output pane, the profiler's figures and the tick count
// differ by a little from run to run); the
// sample game runs its ticks there and closes the program. The frame is
// taken a little after the engine's own screenshot (tick 120), well before
// the unattended run's quick load (at two thirds of its ticks) loads the
// level again behind its loading screen.
TEST(HostEditor, TheLevelEditorDrawsTheLevelInsideTheFramesView) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 480\nScreenshotAtTick = 120\nSampleFigure = false"),
            0);
  ASSERT_TRUE(StartWx());

  const pid_t pid = StartHost(root, "-editor");
  ASSERT_NE(pid, 0);
  // The engine's own screenshot at tick 120 says the level is drawn in the
  // view. On a machine busy with other work the software renderer may take
  // well over half a minute to get there, and a screen taken before it
  // shows no level; so the wait ends only with the shot or the host.
  const std::string shotFile = root + "/Data/Screenshots/Shot0000.bmp";
  bool ended = false;
  const bool shotTaken = WaitFor(
      [&] {
        if (access(shotFile.c_str(), F_OK) == 0) return true;
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        return ended;
      },
      300);
  if (!shotTaken || ended) {
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    FAIL() << (ended ? "the host ended before its screenshot at tick 120:\n"
                     : "the host never reached tick 120 in five minutes:\n")
           << ReadAll(root + "/out.txt");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string top = RunShell("xwininfo -root -children 2>&1");
  const std::string engine = RunShell(
      "id=$(xwininfo -root -tree 2>/dev/null | awk '/\"Vexador\"/ {print $1; exit}');"
      " [ -n \"$id\" ] && xwininfo -children -id \"$id\" | grep -E 'Parent window' &&"
      " xwininfo -id \"$id\" | grep -E 'Map State|Width|Height'");
  const wxImage shot = Screenshot();
  ASSERT_TRUE(shot.IsOk());
  shot.SaveFile(std::string(VEX_BIN_DIR "/../tests/editor_frame.png"), wxBITMAP_TYPE_PNG);

  const int status = WaitForHost(pid);
  const std::string output = ReadAll(root + "/out.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("Sample game: 480 ticks"), std::string::npos) << output;
  EXPECT_NE(top.find("\"VexEditor 1.6.0\""), std::string::npos) << top;
  EXPECT_EQ(top.find("\"Vexador\""), std::string::npos) << "the engine's window is not a top-level one\n"
                                                     << top;
  EXPECT_NE(engine.find("Map State: IsViewable"), std::string::npos) << engine;
  EXPECT_EQ(engine.find("(the root window)"), std::string::npos) << engine;
  Bitmap picture;
  ASSERT_TRUE(Bitmap::Decode(ReadAll(shotFile), picture)) << ListTree(root + "/Data") << output;
  EXPECT_NE(engine.find("Width: " + std::to_string(picture.width)), std::string::npos)
      << "the engine draws at the view's size: " << picture.width << " x " << picture.height
      << "\n" << engine;
  EXPECT_NE(engine.find("Height: " + std::to_string(picture.height)), std::string::npos) << engine;
  EXPECT_FALSE(picture.width == 640 && picture.height == 480) << "the view's size, not the mode's";

  wxImage reference;
  ASSERT_TRUE(reference.LoadFile(VEX_SOURCE_DIR "/tests/editor/ui/golden/editor_frame.png",
                                 wxBITMAP_TYPE_PNG))
      << "the picture taken is " VEX_BIN_DIR "/../tests/editor_frame.png";
  EXPECT_LT(PictureDifference(shot, reference), 0.03)
      << "the picture taken is " VEX_BIN_DIR "/../tests/editor_frame.png";
  wxEntryCleanup();
}

// A real press and release at a screen point: the frame's bars take a
// click only with a pause between the two, as a person's.
void ClickAt(int x, int y) {
  RunShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
           " && sleep 0.3 && xdotool mousedown 1 && sleep 0.15 && xdotool mouseup 1");
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The engine's window ("Vexador") and the X window it is inside ("root"
// for the screen's own), empty when there is none.
std::string EngineWindow() {
  return Trimmed(RunShell("xwininfo -root -tree 2>/dev/null | awk '/\"Vexador\"/ {print $1; exit}'"));
}
std::string ParentOf(const std::string& window) {
  if (window.empty()) return "";
  const std::string parent =
      Trimmed(RunShell("xwininfo -children -id " + window + " 2>/dev/null | grep 'Parent window id'"));
  if (parent.find("(the root window)") != std::string::npos) return "root";
  const size_t id = parent.find("0x");
  return id == std::string::npos ? "" : parent.substr(id, parent.find(' ', id) - id);
}
std::string SizeOf(const std::string& window) {
  return Trimmed(RunShell("xwininfo -id " + window +
                          " 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h}'"));
}
std::string Pointer() { return Trimmed(RunShell("xdotool getmouselocation | cut -d' ' -f1,2")); }

// A person at the level editor: the pointer stays where it is put (over the
// bars and in the view: the engine's window inside the view leaves it to
// the frame), New View on the tool bar takes the engine's window into the
// new tab and the first tab takes it back, and Switch to Fullscreen makes
// it the screen's own window over the whole screen. The frame is at the
// screen's corner (no window manager): the standard bar's buttons are 24
// pixels apart from x = 23 on y = 38, the first tab at (303, 97).
TEST(HostEditor, APersonsClicksMoveTheEnginesWindowBetweenTabsAndToFullScreen) {
  VEX_ON_VIRTUAL_DISPLAY();
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root, "SampleFigure = false"), 0);
  const pid_t pid = StartHost(root, "-editor");
  ASSERT_NE(pid, 0);

  std::string engine, firstView;
  const bool inView = WaitFor(
      [&] {
        engine = EngineWindow();
        firstView = ParentOf(engine);
        return !firstView.empty() && firstView != "root" && SizeOf(engine) != "640x480";
      },
      90);
  EXPECT_TRUE(inView) << RunShell("xwininfo -root -tree") << ReadAll(root + "/out.txt");
  if (inView) {
    const std::string viewSize = SizeOf(engine);
    for (const auto& [x, y] : {std::pair{300, 38}, std::pair{500, 300}}) {
      RunShell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
      if (y == 300) ClickAt(x, y);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      EXPECT_EQ(Pointer(), "x:" + std::to_string(x) + " y:" + std::to_string(y))
          << "the pointer was moved";
    }

    ClickAt(95, 38);  // New View
    std::string secondView;
    EXPECT_TRUE(WaitFor(
        [&] {
          secondView = ParentOf(engine);
          return !secondView.empty() && secondView != firstView && secondView != "root";
        },
        20))
        << secondView;
    EXPECT_EQ(SizeOf(engine), viewSize);
    ClickAt(303, 97);  // the first tab
    EXPECT_TRUE(WaitFor([&] { return ParentOf(engine) == firstView; }, 20)) << ParentOf(engine);

    ClickAt(119, 38);  // Switch to Fullscreen
    EXPECT_TRUE(WaitFor([&] { return ParentOf(engine) == "root" && SizeOf(engine) == "1024x768"; }, 30))
        << ParentOf(engine) << " " << SizeOf(engine) << "\n"
        << RunShell("xwininfo -root -tree") << ReadAll(root + "/out.txt")
        << ReadAll(root + "/Bin/vexador.log");
  }
  kill(pid, SIGTERM);
  const int status = WaitForHost(pid);
  const std::string output = ReadAll(root + "/out.txt");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("SIGTERM received: closing"), std::string::npos) << output;
}

// The tree's scripts become a copy of its own, with `mine` run after the
// loader's.
int AddScript(const std::string& root, const std::string& mine) {
  const std::string scripts = root + "/Data/lscripts";
  const std::string setup = "rm '" + scripts + "' && cp -r '" VEX_BIN_DIR "/../Data/lscripts' '" +
                            scripts + "' && echo 'DoFile(\"../Data/LScripts/Mine.lua\")' >> '" +
                            scripts + "/loader.lua'";
  if (std::system(setup.c_str()) != 0) return 1;
  std::ofstream(scripts + "/mine.lua") << mine;
  return 0;
}

// The top-level window with this title as the window system has it ("" when
// none is mapped): its id, then "x y width height" on the screen.
std::string MappedWindow(const std::string& title) {
  return Trimmed(RunShell(
      "id=$(xwininfo -root -tree 2>/dev/null | awk -v t='\"" + title +
      "\":' 'index($0, t) {print $1; exit}'); [ -n \"$id\" ] && xwininfo -id \"$id\" | awk -v id=\"$id\""
      " '/Map State: IsViewable/ {m=1} /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ "
      "{y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {if (m) print id, x, y, w, h}'"));
}

// Mine.lua's Game_Tick: the game's own, then `body`.
std::string AfterEachTick(const std::string& body) {
  return "local Tick = Game_Tick\nfunction Game_Tick(seconds)\n  Tick(seconds)\n" + body +
         "end\n";
}

// A window's place as MappedWindow gives it.
struct WindowPlace {
  int x = -1, y = -1, width = 0, height = 0;
};
WindowPlace PlaceOf(const std::string& mapped) {
  std::istringstream place(mapped);
  std::string id;
  WindowPlace at;
  place >> id >> at.x >> at.y >> at.width >> at.height;
  return at;
}

// A box wholly on the virtual display (1024 x 768), its buttons too.
void ExpectOnTheScreen(const std::string& box) {
  const WindowPlace at = PlaceOf(box);
  EXPECT_GE(at.x, 0) << box;
  EXPECT_GE(at.y, 0) << box;
  EXPECT_LE(at.x + at.width, 1024) << box;
  EXPECT_LE(at.y + at.height, 768) << box;
}

// Ends a process the test started, if it still runs, when the test leaves
// (an assertion that failed on the way included).
struct EndsWithTheTest {
  pid_t pid = 0;
  ~EndsWithTheTest() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// A TERM (timeout's, a service manager's) ends the program whatever box is
// open: the single-instance box before anything started, and a script
// error's box from the game's start under the OpenGL module. Each waited
// for an answer for good (the signal only set a flag that the engine's
// passes read, and no pass ran under the box). A script error's box closed
// by the signal answers as an unattended run: the game did not start, and
// the run ends with status 1 (it ended with 0, after "state 2 (single
// player) started"). A runaway recursion's box comes up at once and fits
// the screen (one line a level, 16,000 of them, kept the program busy for
// minutes with no box and no heed to the TERM).
TEST(HostBoxes, ATermEndsTheProgramWhateverBoxIsOpen) {
  VEX_ON_VIRTUAL_DISPLAY();
  struct Case {
    const char* name;
    const char* title;   // the box's
    const char* said;    // in the output before the box
    const char* script;  // Mine.lua; none for the lock's case
  } cases[] = {
      {"a second program of the game folder", "ERROR", "[ERROR] Already running!", nullptr},
      {"an error in Game:Init", "Script Error",
       "[Script Error] [string \"../Data/LScripts/Mine.lua\"]:1: attempt to call field "
       "'SetPositon'",
       "function Game:Init() ENTITY.SetPositon(1, 0, 0, 0) end\n"},
      {"a runaway recursion in Game:Init", "Script Error",
       "[Script Error] [string \"../Data/LScripts/Mine.lua\"]:2: stack overflow",
       "function Game:Init()\n  local function R(n) return 1 + R(n + 1) end\n  R(1)\nend\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tree;
    const std::string root = tree.Path();
    ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 100000\nSampleFigure = false"), 0);
    InstanceLock held;
    if (!c.script)
      ASSERT_TRUE(held.Acquire((root + "/Bin/ORVVexEditor.lock").c_str()));
    else
      ASSERT_EQ(AddScript(root, c.script), 0);
    const pid_t pid = StartHost(root);
    ASSERT_NE(pid, 0);
    const EndsWithTheTest host{pid};
    std::string box;
    EXPECT_TRUE(WaitFor(
        [&] {
          box = MappedWindow(c.title);
          return ReadAll(root + "/out.txt").find(c.said) != std::string::npos && !box.empty();
        },
        120))
        << RunShell("xwininfo -root -tree") << ReadAll(root + "/out.txt");
    ExpectOnTheScreen(box);
    kill(pid, SIGTERM);
    // The program ends by itself; the box is not there to answer.
    int status = -1;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    const std::string out = ReadAll(root + "/out.txt");
    EXPECT_TRUE(ended) << "still running a minute after the TERM\n" << out;
    EXPECT_TRUE(WIFEXITED(status)) << out;
    if (c.script) {
      EXPECT_EQ(WEXITSTATUS(status), 1) << out;
      EXPECT_NE(out.find("VexEditor: the game did not start"), std::string::npos) << out;
      EXPECT_EQ(out.find("state 2 (single player) started"), std::string::npos) << out;
    }
    // The recursion's trace names its first and last levels only.
    int levels = 0;
    for (size_t at = out.find(":2:R\n"); at != std::string::npos; at = out.find(":2:R\n", at + 1))
      ++levels;
    EXPECT_LE(levels, 21) << out;
  }
}

// A runaway recursion's box during play is answered with a click on its
// Ignore button (bottom right), and the run ends as a failing call of the
// engine's does, with status 1; the trace it shows names its first and last
// levels only.
TEST(HostBoxes, ARunawayRecursionsBoxDuringPlayIsAnswered) {
  VEX_ON_VIRTUAL_DISPLAY();
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 100000\nSampleFigure = false"), 0);
  ASSERT_EQ(AddScript(root, AfterEachTick("  local function R(n) return 1 + R(n + 1) end\n"
                                          "  if Game.Ticks == 5 then R(1) end\n")),
            0);
  const pid_t pid = StartHost(root);
  ASSERT_NE(pid, 0);
  const EndsWithTheTest host{pid};
  const std::string out = root + "/out.txt";
  std::string box;
  EXPECT_TRUE(WaitFor(
      [&] {
        box = MappedWindow("Script Error");
        return ReadAll(out).find("levels left out)") != std::string::npos && !box.empty();
      },
      120))
      << RunShell("xwininfo -root -tree") << ReadAll(out);
  ExpectOnTheScreen(box);
  const WindowPlace at = PlaceOf(box);
  ClickAt(at.x + at.width - 30, at.y + at.height - 25);
  int status = -1;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
  const std::string said = ReadAll(out);
  EXPECT_TRUE(ended) << RunShell("xwininfo -root -tree") << said;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
  const size_t trace = said.find("  stack traceback (the engine called Game_Tick):\n");
  ASSERT_NE(trace, std::string::npos) << said;
  const size_t fatal = said.find("\nFatal: ", trace);
  ASSERT_NE(fatal, std::string::npos) << said;
  int lines = 0;
  for (size_t at = trace; at < fatal; ++at) lines += said[at] == '\n';
  EXPECT_LE(lines, 23) << said.substr(trace, fatal - trace);
}

// A box raised during play takes the player's clicks and keys, under a
// window manager (openbox), as a player meets it: the game's window holds
// the pointer in relative mode and is kept above the others, and the box
// (a dialog of the editor's frame behind it, which the window manager
// would not give the keyboard) stayed behind the game's window, out of
// reach of the pointer, while the keys went on to the game. Now one box is
// answered with a click on its button and the next with the Enter key;
// the game then has the keyboard back (its screenshot key works) and the
// pointer again.
TEST(HostBoxes, ABoxRaisedDuringPlayTakesThePlayersClickAndKeys) {
  VEX_ON_VIRTUAL_DISPLAY_ALONE();
  if (RunShell("command -v openbox").empty())
    GTEST_SKIP() << "openbox is not installed (scripts/deps.sh installs it): no window manager";
  EndsWithTheTest manager;
  const char* managerArgv[] = {"/bin/sh", "-c", "exec openbox >/dev/null 2>&1", nullptr};
  ASSERT_EQ(posix_spawn(&manager.pid, "/bin/sh", nullptr, nullptr,
                        const_cast<char**>(managerArgv), environ),
            0);
  ASSERT_TRUE(WaitFor([] { return !RunShell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | "
                                            "grep 'window id'").empty(); },
                      60));
  TempFolder tree;
  const std::string root = tree.Path();
  ASSERT_EQ(MakeGameTree(root, "QuitAfterFrames = 100000\nSampleFigure = false"), 0);
  ASSERT_EQ(AddScript(root, AfterEachTick("  if Game.Ticks == 30 then\n"
                                          "    MsgBox('The first box')\n"
                                          "    print('Mine: the first box was answered')\n"
                                          "    MsgBox('The second box')\n"
                                          "    print('Mine: the second box was answered')\n"
                                          "  end\n")),
            0);
  const pid_t pid = StartHost(root);
  ASSERT_NE(pid, 0);
  const EndsWithTheTest host{pid};
  const std::string out = root + "/out.txt";
  auto said = [&](const char* text) { return ReadAll(out).find(text) != std::string::npos; };
  // The game ticks while its window is active: the player brings it to the
  // front whenever another (the editor's frame, which comes up beside it)
  // has taken the keyboard, until the first box comes.
  auto active = [] { return Trimmed(RunShell("xdotool getactivewindow getwindowname 2>/dev/null")); };
  EXPECT_TRUE(WaitFor(
      [&] {
        if (said("[Script Message] The first box")) return true;
        const std::string name = active();
        if (name != "Vexador" && name != "Script Message" && !MappedWindow("Vexador").empty())
          RunShell("xdotool search --name '^Vexador$' windowactivate --sync");
        return false;
      },
      120))
      << RunShell("xwininfo -root -tree") << ReadAll(out);

  std::string box;
  for (const char* which : {"The first box", "The second box"}) {
    SCOPED_TRACE(which);
    // The box is up, in front, with the keyboard.
    EXPECT_TRUE(WaitFor(
        [&] {
          box = MappedWindow("Script Message");
          return said(which) && !box.empty() && active() == "Script Message";
        },
        120))
        << box << "\n"
        << RunShell("xwininfo -root -tree; xdotool getactivewindow getwindowname") << ReadAll(out);
    if (std::string(which) == "The first box") {
      // Its one button is at its bottom right corner.
      const WindowPlace at = PlaceOf(box);
      ClickAt(at.x + at.width - 30, at.y + at.height - 25);
      EXPECT_TRUE(WaitFor([&] { return said("Mine: the first box was answered"); }, 30))
          << RunShell("xwininfo -root -tree; xdotool getmouselocation") << ReadAll(out);
    } else {
      RunShell("xdotool key Return");
      EXPECT_TRUE(WaitFor([&] { return said("Mine: the second box was answered"); }, 30))
          << RunShell("xwininfo -root -tree; xdotool getactivewindow getwindowname") << ReadAll(out);
    }
  }
  // The game's window has the keyboard again: F12 takes its screenshot.
  EXPECT_TRUE(WaitFor(
      [&] {
        RunShell("xdotool key F12");
        return said("Sample game: screenshot taken");
      },
      60))
      << RunShell("xdotool getactivewindow getwindowname") << ReadAll(out);
  kill(pid, SIGTERM);
  const int status = WaitForHost(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(out);
}

}  // namespace
