#pragma once
// The host's own Lua functions, registered on a Lua state right after
// Script::Init (and after every later restart of the state), in this order:
//
//   _ALERT (message)         the script error box (ShowScriptErrorBox)
//   MsgBox (text)            the box "Script Message", top-most; then the
//                            engine's timer is reset
//   Exit (status = 0)        asks the main window to close; the program
//                            then ends with the status (ExitStatus), so a
//                            game can end a run as a failure
//   DoFile (name, report)    Script::DoFile on the calling state; no result
//   GetVexadorVersionString  "1.4"
//   EDITOR.OnMsg, EDITOR.AddObjectTemplate, EDITOR.OutputText
//                            take anything, do nothing
//   EDITOR.PostMessage (a, b) posts message 0x89FB (wParam a, lParam b) to
//                            the main window
//   DSConsole_AddMessage (text)   dedicated mode: the text without its
//                            colour codes and a newline, to the launcher's
//                            Console page
//   DSConsole_SetCurrText (text)  dedicated mode: the Console page's command
//                            text (absent: empty)
//
// The functions reach the windows through the host's shell (HostShell.h);
// in editor mode the DSConsole_ functions do nothing, and so they do until
// the launcher gives its Console page (SetDedicatedConsole).

#include "core/base/String.h"

class Script;

constexpr unsigned kEditorPlayMessage = 0x89FB;

// The launcher's Console page, as the DSConsole_ functions use it.
class DedicatedConsole {
 public:
  virtual ~DedicatedConsole() = default;
  virtual void AddMessage(const String& text) = 0;
  // Sets the command text, refreshes the page and puts the caret at the
  // end of the command edit.
  virtual void SetCommandText(const String& text) = 0;
};

struct HostLuaSettings {
  bool dedicated = false;
  DedicatedConsole* console = nullptr;  // not owned
  // The status the scripts' last Exit asked for (0 when none did).
  int exitStatus = 0;
  // The script errors the box has had (shown or logged), for the host to
  // tell whether the game's start went through.
  int scriptErrors = 0;
};

HostLuaSettings& GetHostLuaSettings();

void RegisterHostLuaFunctions(Script& script);

// The text without its colour codes ('#' and the character after it).
String StripColorCodes(const char* text);

// A box blocks the frame only where someone can answer it: never without a
// display, while a dedicated server runs (the launcher's own boxes, with no
// engine, are shown) or while the engine serves other players.
// There boxes are lines in the log instead (the host's message sink).
// A box the person asked for with a click or a key in the host's own
// window (held by a PersonsBox while it is shown) is shown wherever a
// display exists, a running server or not: the person is there to read it.
bool BoxesGoToTheLog();

class PersonsBox {
 public:
  PersonsBox();
  ~PersonsBox();
  PersonsBox(const PersonsBox&) = delete;
  PersonsBox& operator=(const PersonsBox&) = delete;
};

// What the script error box does with a message:
//  1. with a box to show and the engine full screen, the render window is
//     minimised so the box can be seen;
//  2. the record goes to "script_error.log" in the working directory;
//  3. the box: the message and "\n\n Press \"Retry\" to Debug." (the log's
//     line leaves this note out: a terminal has no button), caption
//     "Script Error", Abort, Retry and Ignore (without a display, or in
//     server mode, the box is a line in the log and counts as Ignore);
//  4. Retry opens the outside text editor at the file and line the message
//     names (ScriptErrorReport.h);
//  5. the engine's timer is reset, so the time in the box is not simulated;
//  6. Abort ends the program at once with code 1, a failure (the engine
//     shut down first, so the configuration is saved);
//  7. Ignore (and Retry) return to the scripts.
void ShowScriptErrorBox(const char* message);
