// The host with windows, on a virtual display: VexEditor starts with its
// hidden main frame, starts the engine in its own process and ticks it from
// wx's idle time; the engine's render window shows, the sample game runs
// its ticks, a screenshot of the display is taken while it runs and
// compared with the reference picture (no box open; the engine's window,
// through the OpenGL module, has no view to draw yet), and the game
// closes the program.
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
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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


TEST(HostSmoke, TheEngineRunsFromTheIdleLoopAndShowsItsWindow) {
  VEX_ON_VIRTUAL_DISPLAY();
  TempFolder tree;
  const std::string root = tree.Path();
  const std::string setup = "mkdir '" + root + "/Bin' && cp '" VEX_BIN_DIR "/VexEditor' '" + root +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/libengine.so' '" + root +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/rendmod_null.so' '" VEX_BIN_DIR "/rendmod_gl.so' '" + root +
                            "/Bin/' && ln -s '" VEX_BIN_DIR "/../Data' '" + root + "/Data'" +
                            " && echo 'QuitAfterFrames = 240' > '" + root + "/Bin/smoke.ini'" +
                            // The OpenGL module, which draws into the engine's window.
                            " && printf '[Software\\\\Sepulvane\\\\Vexador]\\nRenderModule=" +
                            "expand_sz:\"rendmod_gl.so\"\\n' > '" + root + "/registry.ini'";
  ASSERT_EQ(std::system(setup.c_str()), 0);

  int argc = 1;
  char name[] = "smoke";
  char* argv[] = {name, nullptr};
  // No accessibility bridge here either: its start-up keeps blocks.
  setenv("NO_AT_BRIDGE", "1", 1);
  wxApp::SetInstance(new wxApp);
  ASSERT_TRUE(wxEntryStart(argc, argv));
  wxInitAllImageHandlers();
  // A white backdrop over the whole screen: a box the program opened (a
  // script error, an exception) would stand out on it. The engine has no
  // view to draw yet, so its own window shows what lies beneath it.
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
  // No accessibility bridge: its start-up keeps blocks LeakSanitizer reports.
  const std::string command = "cd / && NO_AT_BRIDGE=1 ALSOFT_DRIVERS=null VEX_REGISTRY_INI='" + root +
                              "/registry.ini' exec '" + root +
                              "/Bin/VexEditor' -cfg smoke.ini +maxfps 60 > '" + out + "' 2>&1";
  pid_t pid = 0;
  const char* shellArgv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(shellArgv), environ),
            0);

  // The render window appears and the game ticks; the picture is taken
  // half way through its ticks.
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
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const wxImage shot = Screenshot();
  ASSERT_TRUE(shot.IsOk());
  shot.SaveFile(std::string(VEX_BIN_DIR "/../tests/host_smoke.png"), wxBITMAP_TYPE_PNG);

  int status = -1;
  for (int i = 0; i < 600; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (i == 599) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  const std::string output = ReadAll(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("Sample game: single player, closing after 240 ticks"), std::string::npos)
      << output;
  EXPECT_NE(output.find("Sample game: 240 ticks"), std::string::npos) << output;

  wxImage reference;
  ASSERT_TRUE(reference.LoadFile(VEX_SOURCE_DIR "/tests/editor/ui/golden/host_smoke.png",
                                 wxBITMAP_TYPE_PNG))
      << "the picture taken is " VEX_BIN_DIR "/../tests/host_smoke.png";
  EXPECT_LT(PictureDifference(shot, reference), 0.01)
      << "the picture taken is " VEX_BIN_DIR "/../tests/host_smoke.png";
  backdrop->Destroy();
  wxEntryCleanup();
}

}  // namespace
