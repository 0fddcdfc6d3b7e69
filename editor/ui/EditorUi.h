#pragma once
// The host's wxWidgets front end: the application object, the main frame
// (hidden: the editor's frame with its child windows and commands comes
// later), real message boxes and the message loop whose idle time drives
// the engine (CVexEditorApp::OnIdle).
//
// The engine's render window stays an SDL window of the engine's own, on
// SDL's own connection to the display; the loop's idle handler dispatches
// its events on every pass. Neither library draws into or reads events of
// the other's windows.

class CVexEditorApp;

// Runs the start-up, the message loop and the shutdown with windows. False
// when no display can be opened (nothing has run then); else `exitCode` is
// the program's.
bool RunWithWindows(CVexEditorApp& host, int argc, char** argv, int& exitCode);
