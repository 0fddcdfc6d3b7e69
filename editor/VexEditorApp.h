#pragma once
// CVexEditorApp: the host program's start-up and shutdown.
//
// Start-up, in order: the configuration name ("config.ini"), the program's
// folder as the working directory (so every "../Data/" path is relative to
// it), the mode from the command line, the single-instance lock (editor mode
// only), the Lua state (GScript.Init), the three script packs, then either
// "-script" (run its text and end) or the configuration scripts and the
// configuration file, then the engine (StartEngine).
//
// This is the host's first form: it has no editor window and no
// dedicated-server launcher. In editor mode the engine starts with the
// command line and runs its own loop (EngineMain) until the game closes it
// or its window is closed; "-dedicated -start" starts a dedicated server the
// same way ("-dedicated" alone has nothing to show yet and ends).
//
// The application owns the instance lock for the life of the process and
// releases GScript at exit.

#include "core/base/String.h"
#include "editor/HostCommandLine.h"
#include "editor/InstanceLock.h"

class Script;

class CVexEditorApp {
 public:
  // The whole start-up. False ends the program at once, with ExitCode().
  bool InitInstance(int argc, const char* const* argv);
  int ExitInstance();
  int ExitCode() const { return exitCode; }

  String cfgFile;
  bool dedicated = false;

 private:
  InstanceLock instanceLock;
  HostOptions options;
  int exitCode = 0;
};

// Makes the program's folder the working directory. False when the program's
// path cannot be found or the folder cannot be entered.
bool EnterProgramFolder();
// Opens the engine's log file: the file VEX_LOG_FILE names (none when it is
// empty), else "vexador.log" in the program's folder, written anew at each
// run. A file that cannot be made leaves the log on the terminal alone.
void OpenEngineLog();
// Registers "../data/<pack>" over "../data/lscripts/", then levels.pak and
// scripts.pak over their folders, with GFileMan.
void RegisterScriptPacks(const String& scriptPack);
// Registers every "../Data/*.zjm" as a pack over "../data/".
void RegisterDataPacks();
// Registers the game's data packs, each over the folder of its name:
// textures, shaders, maps, items, models and fonts with GFileMan, sounds
// with GFileManAudio (under AudioFileLock).
void RegisterGamePacks();
// The engine's start: the game's packs, "../Data/LScripts/Loader.lua", the
// configuration again, the hook OurGame, then EngineMain with the command
// line and " -game editorgame". Returns EngineMain's result (0 after a
// normal end).
int StartEngine(const String& cfgFile, const String& commandLine);
// Runs the "-script" text as Lua (never as a format); the stack is left as
// found. True when it compiled and ran without error.
bool RunScriptOption(Script& script, const String& text);
// Sets the Lua global CfgFile to the name as it is, whatever it contains.
void SetCfgFile(Script& script, const String& name);
