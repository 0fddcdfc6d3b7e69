// updater: brings the game's data files up to date from the update server.
// Reads the command line and updater.ini, then runs the update with dialogs
// (or in the terminal with --no-window), or the manual download dialog.
#include <cstdio>
#include <string>

#include "system/wiring/EngineWiring.h"
#include "updater/ui/UpdaterApp.h"
#include "updater/update/ConsoleDownloader.h"
#include "updater/update/UpdateProcedure.h"
#include "updater/update/UpdaterOptions.h"

int main(int argc, char** argv) {
  WireEngine();
  using namespace updater;
  UpdaterOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "updater: %s\n\n%s", error.c_str(), UsageText());
    return 1;
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return 0;
  }
  if (!LoadSettings(options, error)) {
    std::fprintf(stderr, "updater: %s\n", error.c_str());
    return 1;
  }
  if (options.window) {
    int exitCode = 1;
    if (RunWithWindows(options, argv[0], exitCode)) return exitCode;
    std::fprintf(stderr, "updater: no display can be opened; run with --no-window\n");
    return 1;
  }
  if (options.downloadDialog) {
    std::fprintf(stderr, "updater: --download needs a window\n");
    return 1;
  }
  ConsoleDownloader downloader;
  const UpdateReport report = RunUpdate(
      options, downloader, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
  std::printf("%d updated, %d unpacked, %d current, %d failed, %d refused\n", report.updated,
              report.unpacked, report.current, report.failed, report.refused);
  return report.ExitCode();
}
