#pragma once
// CVexEditorApp: the host program's start-up, idle tick and shutdown.
//
// InitInstance, in order: the configuration name ("config.ini"), the
// program's folder as the working directory (every "../Data/" path is
// relative to it), the options (HostCommandLine.h), the single-instance lock
// (editor mode only: "Already running!"), the Lua state with the host's Lua
// functions, the three script packs, the main frame (editor mode, hidden),
// then either "-script" (run its text and end) or the log file, the
// start-up report (StartupReport.h: the program, the configuration file and
// whether it is there), the "*.zjm" packs, Tweak.lua, Cfg.lua,
// Definitions.lua, CfgFile and "Cfg:Load();Tweak:Load()". Then the engine:
// in editor mode StartEngine with the command line, after which the
// scripts' editor flag is cleared, the video mode applied full screen, the
// engine's render window shown with the keyboard focus and handed to the
// input system, and the main menu opened (or its start-up logos skipped
// for "+connect" and "+playrecording"). In dedicated mode the launcher
// (editor/launcher) is made instead: its dialog with a display, else the
// launcher alone on the stored settings; "-start" presses its Start at
// once. Without a display a run whose server is not running ends.
//
// The message loop of the front end calls OnIdle on every idle pass: the
// engine's window messages are dispatched (the render window is an SDL
// window the engine owns; its events are pumped here, once per pass), then
// one engine pass (TickEngine) runs with the inactive flag of IdleTick.h.
// OnIdle answers true while an engine exists, so the loop keeps calling it
// without waiting for messages. When the engine asks to quit (its window
// closed, or WM_QUIT) the main window is asked to close.
//
// ExitInstance shuts the engine down: "Game:Close()" when the engine, the
// Lua state, the global Game and a world exist; the engine deleted while
// the Lua state still lives (its shut-down state saves the configuration);
// then the Lua state is released.

#include "core/base/String.h"
#include "core/system/window/Window.h"
#include "editor/host/HostCommandLine.h"
#include "editor/host/InstanceLock.h"
#include "editor/launcher/HostLauncherServices.h"

#include <memory>

class EngineGame;
class GraphicsDevice;
class HostShell;
class Script;

class CVexEditorApp {
 public:
  // The whole start-up. False ends the program at once, with ExitCode().
  bool InitInstance(int argc, const char* const* argv, HostShell& shell);
  // One idle pass; true while an engine exists. A pass asked for while one
  // runs or before the start-up is through (from a box's own message loop)
  // does nothing.
  bool OnIdle();
  void TickHostedEngine();
  int ExitInstance();
  int ExitCode() const { return exitCode; }

  String cfgFile;
  bool dedicated = false;

 private:
  void PumpEngineMessages();
  // The level editor (-editor) with the engine windowed: the engine's
  // window goes into the frame's active child view (again when the view
  // changes) and takes the view's size as its mode; full screen takes it
  // out.
  void HostEngineInView(GraphicsDevice& graphics);
  bool StartEditorEngine();
  bool StartLauncher();

  InstanceLock instanceLock;
  HostOptions options;
  String engineLine;
  HostShell* shell = nullptr;
  bool closeAsked = false;
  // Set once the start-up is through: a box's loop during the start-up
  // (the engine's own start included) runs no pass.
  bool started = false;
  bool ticking = false;
  int focusPasses = 0;
  // The passes in a row on which the engine's window could not go into
  // the frame's view.
  int embedFailures = 0;
  int exitCode = 0;
  std::unique_ptr<HostLauncherServices> launcherHost;
  std::unique_ptr<CDedicatedServerLauncher> launcher;
  StdoutDedicatedConsole stdoutConsole;
};

// Whether the host opens its windows: a display exists (DISPLAY or
// WAYLAND_DISPLAY, and SDL's video driver is not "dummy") and the run is
// neither "-script" nor the dedicated server.
bool HostWantsWindows(const HostOptions& options);

// Makes the program's folder the working directory. False when the
// program's path cannot be found or the folder cannot be entered.
bool EnterProgramFolder();
// Opens the engine's log file: the file VEX_LOG_FILE names (none when it is
// empty), else "vexador.log" in the program's folder, written anew at each
// run. A file that cannot be made leaves the log on the terminal alone.
void OpenEngineLog();
// Registers "../data/<pack>" over "../data/lscripts/", then levels.pak and
// scripts.pak over their folders, with GFileMan. False when the script
// pack could not be opened (its folder serves alone).
bool RegisterScriptPacks(const String& scriptPack);
// Registers every "../Data/*.zjm" as a pack over "../data/".
void RegisterDataPacks();
// Registers the game's data packs, each over the folder of its name:
// textures, shaders, maps, items, models and fonts with GFileMan, sounds
// with GFileManAudio (under AudioFileLock).
void RegisterGamePacks();
// The engine's start: the game's packs, "../Data/LScripts/Loader.lua", the
// configuration again, the hooks OurGame and OurView, then GEngine made and initialised
// with the command line and " -game editorgame". False when the engine did
// not start; text thrown on the way is shown in the box "Exception Error:".
bool StartEngine(InstanceHandle instance, const String& cfgFile, const String& commandLine);
// The resolution text (Cfg.Resolution, else "640X480") and the full-screen
// flag, handed to R3D.ApplyVideoSettings as arguments (never pasted into
// Lua text); without that function the engine's window stays as the engine
// made it.
void ApplyHostVideoSettings(bool fullScreen);
// Takes the engine's window out of the frame's child view (a top-level
// window again, shown or hidden) if it is in one; the frame calls it before
// a view it is in goes (hidden: the host puts it into the next view), full
// screen shown.
void TakeEngineWindowOutOfViews(bool keepShown);
// Whether the game starts full screen: the configuration's FullScreen when
// it is a boolean (or a number: not 0), else true.
bool ConfiguredFullScreen(Script& script);
// The engine's game object; null without an engine.
EngineGame* GetRunningGame();
// The window a box stands in front of while the game is played: the
// engine's render window while it is a top-level window on the screen
// (not minimised, not inside the editor's view); 0 otherwise.
WindowHandle PlayersWindow();
// Closes the game and deletes the engine, then releases the Lua state.
void ShutdownEngine();
// Runs the "-script" text as Lua (never as a format); the stack is left as
// found. True when it compiled and ran without error.
bool RunScriptOption(Script& script, const String& text);
// Sets the Lua global CfgFile to the name as it is, whatever it contains.
void SetCfgFile(Script& script, const String& name);
