#pragma once
// CMainFrameCommands: the editor frame's commands and state flags, apart
// from its windows, so that every command can run against a recording
// script host and scripted answers.
//
// Most commands run Lua on the script host (FrameScripts); a few call the
// engine (GEngine: its game, physics, sound, graphics device and world)
// directly; the walk-map and waypoint commands (WalkMapCommands.cpp) call
// the world's two pathfinders. What the frame's windows give (prompts, the
// file dialogs, the output window, new child views) comes through
// FrameWindows; message boxes go through the host's message sink.
//
// Values from outside the program (level names, file names, typed numbers)
// never become Lua source: level names are passed to Lua functions as
// string arguments (FrameScripts::Call); only the Script Command's own text,
// typed to be run, is run as source. A level name that would leave the
// levels folder is refused by the save dialog (DialogRules.h). A command
// that fails (its Lua raised an error or is missing, a walk map that could
// not be read or written) says so in the output window; the script error
// itself is reported by the host as every script error is.
//
// Execute answers false for ids it does not handle; State says whether an
// id is enabled and checked (checkable ids only). Single-threaded: the
// frame's thread, which is the engine's.

#include <initializer_list>
#include <string>
#include <vector>

#include "editor/dialogs/DialogRules.h"

// A value handed to a Lua function.
struct LuaArg {
  enum Kind { kString, kNumber, kBool } kind = kString;
  std::string text;
  double number = 0;
  bool flag = false;
  static LuaArg Text(std::string s) { return {kString, std::move(s), 0, false}; }
  static LuaArg Number(double n) { return {kNumber, {}, n, false}; }
  static LuaArg Bool(bool b) { return {kBool, {}, 0, b}; }
};

// The script host as the commands use it.
class FrameScripts {
 public:
  virtual ~FrameScripts() = default;
  // Runs Lua source the program wrote itself. False when it did not
  // compile or raised an error.
  virtual bool Run(const std::string& source) = 0;
  // Calls the function a global path names, "Table.Function" or
  // "Table:Method" (the table then passed first), with the values as its
  // arguments. False when the function is missing or raised an error.
  virtual bool Call(const std::string& function, const std::vector<LuaArg>& args) = 0;
  // Lua Lev._Name; "NoName" when it is not a string.
  virtual std::string LevelName() = 0;
  // A new Lua state: the old one closed, the host's functions registered,
  // "../Data/LScripts/Loader.lua" run and CfgFile set to the name given.
  virtual bool Restart(const std::string& cfgFile) = 0;
};

// The Lua text a call stands for, strings quoted as Lua reads them back
// ("Game:SaveLevel('a\'b',true)"): what a recording host records and
// what a failed command's line in the output window shows.
std::string DescribeCall(const std::string& function, const std::vector<LuaArg>& args);

// The script host over GScript.
class EngineFrameScripts : public FrameScripts {
 public:
  bool Run(const std::string& source) override;
  bool Call(const std::string& function, const std::vector<LuaArg>& args) override;
  std::string LevelName() override;
  bool Restart(const std::string& cfgFile) override;
};

struct ConnectChoice {
  float minDistance = 1.0f;
  float maxDistance = 10.0f;
  bool connect = true;
  bool disconnect = true;
};

struct FloorChoice {
  float area = 1.0f;
  bool select = true;
  bool lower = true;
};

// What the frame's windows give the commands.
class FrameWindows {
 public:
  virtual ~FrameWindows() = default;
  // Modal prompts; true on OK, with the choice updated (Cancel keeps it).
  virtual bool AskValue(ValuePrompt& prompt) = 0;
  virtual bool AskConnect(ConnectChoice& choice) = 0;
  virtual bool AskFloors(FloorChoice& choice) = 0;
  // The Lua command line: true on OK with the typed text.
  virtual bool AskScriptCommand(std::string& text) = 0;
  // A walk-map file dialog in "../Data/Maps" for the first pathfinder's
  // ".wpm" or the second's ".wps" files; empty when cancelled. Opening
  // requires an existing file; saving asks before overwriting.
  virtual std::string AskWalkMapFile(bool save, bool second) = 0;
  // The save-level dialog (its name checked, then Game:SaveLevel), modal.
  virtual void SaveLevelAs(const std::string& caption) = 0;
  virtual void ShowFileSystem() = 0;
  // A new child view the engine can draw into.
  virtual void NewView() = 0;
  virtual void CloseProgram() = 0;
  // A line in the output window.
  virtual void Output(const std::string& text) = 0;
  // Shows or hides a pane of the View menu; its shown state.
  virtual void TogglePane(int) {}
  virtual bool PaneShown(int) { return false; }
};

// The windows of a frame that does not exist (a run without a display):
// every prompt and dialog is cancelled, output lines go to the engine's
// log.
class HeadlessFrameWindows : public FrameWindows {
 public:
  bool AskValue(ValuePrompt&) override { return false; }
  bool AskConnect(ConnectChoice&) override { return false; }
  bool AskFloors(FloorChoice&) override { return false; }
  bool AskScriptCommand(std::string&) override { return false; }
  std::string AskWalkMapFile(bool, bool) override { return {}; }
  void SaveLevelAs(const std::string&) override {}
  void ShowFileSystem() override {}
  void NewView() override {}
  void CloseProgram() override {}
  void Output(const std::string& text) override;
};

struct CommandState {
  bool enabled = true;
  bool checked = false;
};

class CMainFrameCommands {
 public:
  CMainFrameCommands(FrameScripts& scripts, FrameWindows& windows, std::string cfgFile = "config.ini")
      : scripts_(scripts), windows_(windows), cfgFile_(std::move(cfgFile)) {}

  // The configuration file the scripts are given again after a restart.
  void SetCfgFile(std::string name) { cfgFile_ = std::move(name); }

  bool Execute(int id);
  CommandState State(int id) const;
  // Ids with a check mark.
  static bool Checkable(int id);

  // Start Level, Reload objects, Reload scripts; Play is the main window's
  // message 0x89FB with wParam 1 (single player, the level reloaded and
  // started, the player on physics).
  void StartLevel();
  void PauseLevel();
  void ReloadObjects();
  void ReloadScripts();
  void Play();

  // A left click at pixel (x, y) of the engine's view while waypoint
  // editing is on: the waypoint of the pathfinder in use under the pixel
  // (within kPickRadius of the line through it) becomes selected; without
  // `add` (Shift or Ctrl) the others are unselected first, so a click on
  // nothing clears the selection. The waypoint's index, -1 when none was
  // under the pixel or waypoint editing is off (nothing changes then).
  int PickWaypointAt(int x, int y, bool add);
  static constexpr float kPickRadius = 0.5f;

  // Writes the profile values "DisabledAudio" and "DisabledDataCache" (0
  // or 1) in the key kProfileKey of the settings file (the registry's, by
  // default). The program never reads them back. False when the file could
  // not be written.
  bool SaveProfile(const std::string& path) const;
  static constexpr const char* kProfileKey = "Software\\Sepulvane\\VexEditor\\Settings";

  // The frame's state (their meaning: each command below).
  bool levelStopped = true;
  bool levelPristine = true;
  bool waypointEdit = false;
  bool floorEdit = false;
  bool usePathfinder2 = false;
  bool editAreas = false;
  bool editLights = false;
  bool editSounds = false;
  bool editBillboards = false;
  bool editAcoustics = false;
  bool dataCacheDisabled = false;
  bool audioDisabled = false;

  // The prompts live for the whole run: each offers the last value typed.
  ValuePrompt scaleLights{"Scale Lights", "Factor", 1.0f};
  ValuePrompt scaleItems{"Scale Items", "Factor", 1.0f};
  ValuePrompt portalNodes{"Prepare Portal Nodes:", "Param", 10.0f};
  ValuePrompt gridStep{"Generate Waypoints from Floors", "Step", 5.0f};
  ValuePrompt scaleContents{"Scale Contents", "Scale", 1.0f};
  ValuePrompt outsideZone{"Select Waypoints Outside of Current Zone", "P.Thickness", 10.0f};
  ValuePrompt levelFloors{"Level Waypoints with Floors", "Up Displ.", 0.1f};
  ValuePrompt displacement{"Enter Displacement Threshold", "Threshold", 0.3f};
  ValuePrompt mergeBelow{"Merge Close Waypoints", "Below:", 0.01f};
  ConnectChoice connectChoice;
  FloorChoice floorChoice;
  std::string scriptCommand;

 private:
  bool ExecuteGeneral(int id);
  bool ExecuteWalkMap(int id);
  bool WalkMapState(int id, CommandState& state) const;
  // Runs program-written Lua; a failure is reported in the output window.
  bool Run(const std::string& source);
  bool Call(const std::string& function, const std::vector<LuaArg>& args);
  bool NamedLevel(std::string& name);
  void SaveObjects(std::initializer_list<const char*> classes);
  void ToggleMode(bool& flag, const char* event);
  void FlipViewBit(unsigned bit);
  void Failed(const std::string& what);

  FrameScripts& scripts_;
  FrameWindows& windows_;
  std::string cfgFile_;
};

// The render-flag bit each view-mode command flips; -1 for none.
int ViewModeBit(int id);

// The commands of the main frame while it exists (the frame sets and
// clears it); null before.
CMainFrameCommands* ActiveFrameCommands();
void SetActiveFrameCommands(CMainFrameCommands* commands);
