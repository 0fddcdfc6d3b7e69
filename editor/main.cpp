// VexEditor: the host of the engine. Its start-up, idle tick and shutdown
// live in CVexEditorApp; the front end is the wxWidgets one when a display
// exists (editor/ui), else a plain loop that runs the same idle passes.
#include <cstdio>

#include "editor/game/PlayFromEditor.h"
#include "editor/host/HostShell.h"
#include "editor/host/VexEditorApp.h"
#include "editor/ui/EditorUi.h"
#include "system/wiring/EngineWiring.h"

namespace {
CVexEditorApp theApp;
}

int main(int argc, char** argv) {
  // A piped run shows the scripts' prints (stdout) among the log's lines
  // (stderr, written at once) in the order they came.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const HostOptions options = ParseHostArguments(argc, argv);
  // Nothing starts, no file is written.
  if (options.help || options.version) {
    std::fputs(options.help ? HostUsage() : HostVersion().AsChar(), stdout);
    return 0;
  }
  WireEngine();
  if (HostWantsWindows(options)) {
    int exitCode = 0;
    if (RunWithWindows(theApp, argc, argv, exitCode)) return exitCode;
    std::fprintf(stderr, "VexEditor: no display can be opened; running without windows\n");
  }
  HeadlessShell shell;
  if (theApp.InitInstance(argc, argv, shell))
    while (!shell.closeRequested && theApp.OnIdle())
      for (const PostedMessage& posted : shell.TakePosted())
        HandleMainWindowMessage(posted.message, posted.w, posted.l);
  return theApp.ExitInstance();
}
