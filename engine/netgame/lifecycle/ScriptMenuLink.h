#pragma once
// The network device's menu link in a running game: errors and notices to
// the scripts' menu, Escape held on the engine's input system as the
// player's wish to leave a synchronising connection, and the main menu back
// after leaving.

#include "net/device/NetworkLinks.h"

class ScriptMenuLink : public NetworkMenuLink {
 public:
  // The scripts' "VexMenu_MultiplayerErrorCallback" with "%d,%s"; when the
  // scripts define no such function, "<code>,<text>" goes to the engine's
  // log.
  void ReportError(int code, const char* text) override;
  // The engine's input system holds Escape down.
  bool LeaveRequested() override;
  // The mouse back to the menu (the input seam) and the main menu up.
  void ShowMenuAfterLeaving() override;
};
