#pragma once
// CScriptExplorer: the live Lua state as trees of names and values, on four
// tabs ("Main", "Globals", "Locals", "Watch"), each a tree-list with a
// "Name" and a "Value" column. Main holds the game's usual tables, ready
// to be opened; Globals lists every global each time it is shown; Locals
// and Watch are empty. Items are listed when opened (ScriptListing.h), from
// the state `state` gives at that moment.
//
// CSplashWindow: a borderless window showing one picture, centred over its
// parent, until its time runs out or a key or mouse button is pressed
// anywhere in the program; then it goes and the main window is shown.

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <lua.hpp>

#include "editor/ui/TreeListCtrl.h"

class CScriptExplorer : public wxNotebook {
 public:
  CScriptExplorer(wxWindow* parent, wxWindowID id, std::function<lua_State*()> state);
  CTreeListCtrl* Page(int index) { return pages_[index]; }

 private:
  void OnPageChanged(wxBookCtrlEvent& event);

  std::function<lua_State*()> state_;
  CTreeListCtrl* pages_[4] = {};
};

class CSplashWindow : public wxFrame {
 public:
  // The switch that lets a splash show at all (off by default).
  static bool& Enabled();
  // The splash on screen, if any.
  static CSplashWindow* Current();
  // Shows the picture for the time (100 ms for -1): false when splashes
  // are off, one is already up or the picture is empty.
  static bool ShowSplashScreen(const wxBitmap& bitmap, int timeoutMs, wxWindow* parent);
  // Hides the splash now (its time ran out, or a key or button came).
  void HideSplashScreen();
  ~CSplashWindow() override;

 private:
  CSplashWindow(const wxBitmap& bitmap, wxWindow* parent);
  void OnPaint(wxPaintEvent&);

  wxBitmap bitmap_;
  wxTimer timer_;
  std::unique_ptr<wxEventFilter> filter_;
};
