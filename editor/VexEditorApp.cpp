/*
 * Takes the host from its command line to a finished engine run. InitInstance drives the other
 * functions in a fixed order and returns false on every path, even after a normal run, because the
 * engine's loop has already ended by then; the outcome is in exitCode. The steps share GScript and
 * the file managers, so the Lua state is created before a script runs and the packs are registered
 * before the engine starts. ExitInstance then releases GScript and hands back exitCode.
 */
#include "editor/VexEditorApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/base/MessageSink.h"
#include "core/files/AudioFileLock.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "system/ORVSystem.h"
#include "system/StartupReport.h"
#include "editor/EditorGame.h"
#include "platform/files/DiskFiles.h"

bool EnterProgramFolder() {
  const std::string path = disk::ExecutablePath();
  if (path.empty()) return false;
  const String folder = String::GetPath(String(path.c_str(), int(path.size())));
  // An empty folder part is taken as the root, since chdir fails on an empty path.
  return chdir(folder.Len() > 0 ? folder.AsChar() : "/") == 0;
}

void OpenEngineLog() {
  // Unset and empty differ: a null result falls back to "vexador.log", while an empty name skips
  // OpenFile and so prints no failure message. A relative name depends on EnterProgramFolder
  // having run.
  const char* named = std::getenv("VEX_LOG_FILE");
  const char* path = named ? named : "vexador.log";
  if (*path && !GEngineLog.OpenFile(path))
    GEngineLog.Print("log: %s cannot be written: the log goes to the terminal only",
                     PrintableText(path).c_str());
}

void RegisterScriptPacks(const String& scriptPack) {
  // A pack that cannot be opened is dropped quietly; its files are then
  // read from the folder of the same name.
  GFileMan.RegisterPack(new GPack, (String("../data/") + scriptPack).AsChar(), "../data/lscripts/",
                        false);
  GFileMan.RegisterPack(new GPack, "../data/levels.pak", "../data/levels/", false);
  GFileMan.RegisterPack(new GPack, "../data/scripts.pak", "../data/scripts/", false);
}

void RegisterDataPacks() {
  DynamicArray<String> names;
  GFileMan.FindFiles("../Data/*.zjm", names, 2);
  for (int i = 0; i < names.Size(); ++i)
    GFileMan.RegisterPack(new GPack, (String("../data/") + names[i]).AsChar(), "../data/", false);
}

void RegisterGamePacks() {
  struct Mount {
    GFileManager* manager;
    const char* pack;
    const char* folder;
  };
  static const Mount kMounts[] = {
      {&GFileMan, "../data/textures.pak", "../data/textures/"},
      {&GFileMan, "../data/textures1.pak", "../data/textures/"},
      {&GFileMan, "../data/textures2.pak", "../data/textures/"},
      {&GFileMan, "../data/shaders.pak", "../data/shaders/"},
      {&GFileMan, "../data/maps.pak", "../data/maps/"},
      {&GFileMan, "../data/maps1.pak", "../data/maps/"},
      {&GFileMan, "../data/maps2.pak", "../data/maps/"},
      {&GFileMan, "../data/items.pak", "../data/items/"},
      {&GFileMan, "../data/models.pak", "../data/models/"},
      {&GFileMan, "../data/models1.pak", "../data/models/"},
      {&GFileMan, "../data/fonts.pak", "../data/fonts/"},
      {&GFileManAudio, "../data/sounds.pak", "../data/sounds/"},
      {&GFileManAudio, "../data/sounds1.pak", "../data/sounds/"},
  };
  for (const Mount& mount : kMounts) {
    // GFileManAudio is shared with the sound library's threads: every use locks.
    std::unique_lock<std::recursive_mutex> audio(GFileManAudioMutex(), std::defer_lock);
    // Taken for the sound packs only. The lock is declared inside the loop, so it is released
    // after each pass and the next one locks afresh.
    if (mount.manager == &GFileManAudio) audio.lock();
    mount.manager->RegisterPack(new GPack, mount.pack, mount.folder, false);
  }
}

int StartEngine(const String& cfgFile, const String& commandLine) {
  RegisterGamePacks();
  GScript.DoFile("../Data/LScripts/Loader.lua", true);
  // Set again after Loader.lua, so that nothing the script does to the global can replace the
  // host's name before this second load.
  SetCfgFile(GScript, cfgFile);
  GScript.DoString("Cfg:Load();Tweak:Load()");
  // The hook must be in place before EngineMain, because the engine makes its game object through
  // it.
  OurGame = CreateEditorGame;
  const String line = commandLine + " -game editorgame";
  return EngineMain(GetProgramInstance(), line.AsChar());
}

bool RunScriptOption(Script& script, const String& text) {
  if (!script.Initialized()) return false;
  // The stack height is saved so that results or an error message left by the chunk can be dropped
  // in one step. The "=" in the chunk name makes Lua show the rest as it is, so messages begin
  // with "-script" and not with a quoted piece of the source.
  const int top = script.GetTop();
  const bool ok = script.DoBuffer(text.AsChar() ? text.AsChar() : "", "=-script");
  script.SetTop(top);
  return ok;
}

void SetCfgFile(Script& script, const String& name) {
  lua_State* L = script.GetState();
  if (!L) return;
  // The name goes in through the Lua API and not as source text, so quotes and backslashes in it
  // need no escaping. lua_setfield pops the pushed string, which leaves the stack balanced.
  lua_pushstring(L, name.AsChar() ? name.AsChar() : "");
  lua_setfield(L, LUA_GLOBALSINDEX, "CfgFile");
}

bool CVexEditorApp::InitInstance(int argc, const char* const* argv) {
  cfgFile = "config.ini";
  if (!EnterProgramFolder()) {
    std::fprintf(stderr, "VexEditor: cannot enter the program's folder\n");
    exitCode = 1;
    return false;
  }
  const String line = JoinCommandLine(argc, argv);
  options = ParseHostCommandLine(line.AsChar());
  dedicated = options.dedicated;

  // In dedicated mode the test stops at the first operand and the lock is never acquired, so a
  // server can run beside an editor.
  if (!dedicated && !instanceLock.Acquire("ORVVexEditor.lock")) {
    ShowMessageBox("Already running!", "ERROR", kMsgOk);
    exitCode = 1;
    return false;
  }

  const String scriptPack =
      options.scriptPack.Len() > 0 ? options.scriptPack : String("lscripts.pak");
  if (!GScript.Init()) {
    ShowMessageBox("The Lua state cannot be created", "ERROR", kMsgOk);
    exitCode = 1;
    return false;
  }
  RegisterScriptPacks(scriptPack);

  // This mode ends before the log file, the data packs and the configuration are touched; the
  // script has only the Lua state and the script packs.
  if (options.script) {
    exitCode = RunScriptOption(GScript, options.scriptText) ? 0 : 1;
    return false;
  }

  OpenEngineLog();
  startup::ReportProgram(disk::ExecutablePath().c_str());
  if (options.cfgFile.Len() > 0) cfgFile = options.cfgFile;
  startup::ReportConfiguration(cfgFile.AsChar());
  RegisterDataPacks();
  GScript.DoFile("../Data/LScripts/Main/Tweak.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Cfg.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Definitions.lua", true);
  // Comes after the three scripts and before the load, so an assignment to CfgFile in them cannot
  // override the chosen name.
  SetCfgFile(GScript, cfgFile);
  GScript.DoString("Cfg:Load();Tweak:Load()");

  // The engine runs its own loop inside StartEngine until it is closed:
  // there is no editor window or launcher dialog to keep the program up.
  if (dedicated) {
    if (!options.start) {
      std::fprintf(stderr,
                   "VexEditor: there is no dedicated-server launcher yet; -dedicated -start "
                   "starts the server at once with the +map and +port on the command line\n");
      exitCode = 1;
      return false;
    }
    // With "-dedicated -start +map x" the engine receives "+dedicatedserver -dedicated -start +map
    // x -game editorgame".
    exitCode = StartEngine(cfgFile, String("+dedicatedserver ") + line);
    return false;
  }
  exitCode = StartEngine(cfgFile, line);
  return false;
}

int CVexEditorApp::ExitInstance() {
  GScript.Release();
  return exitCode;
}
