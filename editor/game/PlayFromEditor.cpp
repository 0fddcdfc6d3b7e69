#include "editor/game/PlayFromEditor.h"

#include "editor/frame/FrameCommands.h"
#include "editor/game/HostLuaFunctions.h"

void HandleMainWindowMessage(unsigned message, intptr_t w, intptr_t) {
  if (message != kEditorPlayMessage || w != 1) return;
  if (CMainFrameCommands* commands = ActiveFrameCommands()) {
    commands->Play();
    return;
  }
  // Without the editor's frame (no display): the same steps, with no one to
  // ask and the output in the log.
  EngineFrameScripts scripts;
  HeadlessFrameWindows windows;
  CMainFrameCommands commands(scripts, windows);
  commands.Play();
}
