// The real download dialog on a real (virtual) display: it opens, shows a
// transfer in progress, is captured as a PNG and cancelled. The test runs
// itself again under xvfb-run; without xvfb-run or when no X server can be
// started it is skipped with a message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <fstream>
#include <set>

#include "tests/support/LocalHttpServer.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempFolder.h"
#include "updater/ui/HttpDownloadDlg.h"

namespace {

constexpr const char* kChildVariable = "VEX_UPDATER_SMOKE_FOLDER";

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  for (std::string rest = path ? path : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    if (access((rest.substr(0, colon) + "/" + program).c_str(), X_OK) == 0) return true;
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

// Captures the dialog's part of the screen; true when the picture is more
// than one flat colour.
bool Screenshot(wxWindow& window, const std::string& path) {
  const wxRect rect = window.GetScreenRect();
  wxScreenDC screen;
  wxBitmap shot(rect.GetSize());
  {
    wxMemoryDC memory(shot);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  const wxImage image = shot.ConvertToImage();
  std::set<unsigned long> colours;
  for (int y = 0; y < image.GetHeight(); y += 3)
    for (int x = 0; x < image.GetWidth(); x += 3)
      colours.insert((unsigned long)image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 |
                     image.GetBlue(x, y));
  return image.SaveFile(path, wxBITMAP_TYPE_PNG) && colours.size() > 8;
}

// Watches the dialog; once the transfer shows progress for a while, takes
// the screenshot and presses Cancel.
class Watcher : public wxTimer {
 public:
  Watcher(CHttpDownloadDlg& dialog, std::string path) : dialog_(dialog), path_(std::move(path)) {}
  void Notify() override {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (!done_ && dialog_.ProgressValue() > 0 && elapsed > std::chrono::milliseconds(1300)) {
      done_ = true;
      varied = Screenshot(dialog_, path_);
      wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
      dialog_.ProcessWindowEvent(cancel);
      status = dialog_.StatusText().utf8_string();
    }
  }
  bool varied = false;
  std::string status;

 private:
  CHttpDownloadDlg& dialog_;
  std::string path_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool done_ = false;
};

void RunOnDisplay(const std::string& folder) {
  TempFolder www;
  www.Write("big.pak", std::string(4 << 20, 'x'));
  LocalHttpServer server(www.Path());
  ASSERT_NE(server.Port(), 0);

  int argc = 1;
  char name[] = "updater_tests";
  char* argv[] = {name, nullptr};
  wxApp::SetInstance(new wxApp);
  ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
  std::ofstream(folder + "/display-opened").flush();
  wxInitAllImageHandlers();
  {
    CHttpDownloadDlg dialog(nullptr);
    dialog.address = server.Url("/slow/big.pak");
    dialog.target = folder + "/big.pak";
    Watcher watcher(dialog, folder + "/dialog.png");
    watcher.Start(100);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    watcher.Stop();
    EXPECT_TRUE(watcher.varied) << "the screenshot is one flat colour";
    EXPECT_EQ(watcher.status, "Aborting transfer");
    EXPECT_FALSE(TempFolder::Exists(folder + "/big.pak"));
  }
  wxEntryCleanup();
}

}  // namespace

TEST(DownloadDialogSmoke, ShowsATransferOnADisplayAndCancels) {
  if (const char* folder = std::getenv(kChildVariable)) {
    RunOnDisplay(folder);
    return;
  }
  if (!OnPath("xvfb-run"))
    GTEST_SKIP() << "xvfb-run is not installed (scripts/deps.sh installs xvfb): no X server "
                    "can be started for the dialog smoke test";
  TempFolder folder;
  const std::string command =
      std::string(kChildVariable) + "='" + folder.Path() +
      "' ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x768x24' "
      "/proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=DownloadDialogSmoke.*";
  // /proc/<pid>/exe of this very process: the same test program.
  int status = -1;
  const std::string out = RunShell(command, &status);
  if (!TempFolder::Exists(folder / "display-opened"))
    GTEST_SKIP() << "no X server could be started under xvfb-run; output:\n" << out;
  EXPECT_EQ(status, 0) << out;
  const std::string png = TempFolder::Read(folder / "dialog.png");
  EXPECT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  if (const char* keep = std::getenv("VEX_UPDATER_SCREENSHOT"))
    std::ofstream(keep, std::ios::binary) << png;
}
