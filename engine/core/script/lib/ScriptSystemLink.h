#pragma once
// What the core Lua globals ask of the engine system object.
//
// The system object installs itself here when it starts and removes itself
// (SetScriptSystemLink(nullptr)) when it goes; while no link is installed
// there is no engine object: script boxes are shown, no timer is reset,
// IsDedicatedServer answers false and Exit does nothing. Tests install
// recording fakes. Main thread only.

class ScriptSystemLink {
 public:
  virtual ~ScriptSystemLink() = default;
  // True in the dedicated-server state: a script's box is logged, since
  // nobody is there to close it.
  virtual bool IsDedicatedServer() = 0;
  // Called after a script's box was closed, so the time spent in it does
  // not count as a frame step.
  virtual void ResetTimer() = 0;
  // The script's Exit: the engine's run loop ends at its next pass.
  virtual void Close() = 0;
};

// Installs a link (not owned) and returns the previous one.
ScriptSystemLink* SetScriptSystemLink(ScriptSystemLink* link);
ScriptSystemLink* GetScriptSystemLink();
