#pragma once
// The launcher's way into the program (LauncherHost over GScript, GEngine
// and the host's StartEngine), and the Console page the host has without a
// display: the server's messages as lines on stdout.

#include "editor/game/HostLuaFunctions.h"
#include "editor/launcher/DedicatedServerLauncher.h"

class HostShell;

class HostLauncherServices : public LauncherHost {
 public:
  HostLauncherServices(const String& cfgFile, HostShell* shell) : cfgFile_(cfgFile), shell_(shell) {}
  Script& Lua() override;
  // A fresh state with the host's Lua functions and the start-up scripts
  // (Tweak.lua, Cfg.lua, Definitions.lua), as the program's start makes it.
  // The old state's CfgLinesSaid (the configuration lines its scripts said
  // they did not take, as text keys) is set in it before the scripts run.
  void RestartLua() override;
  // StartEngine with the line; true when the engine is in its
  // dedicated-server state afterwards.
  bool StartServer(const std::string& commandLine) override;
  void StopServer() override;
  bool EngineExists() override;
  void ResetEngineTimer() override;
  GFileManager& Files() override;
  bool ZJInstalled() override;
  void ShowBox(const std::string& text) override;
  void Quit() override;

  bool quitAsked = false;

 private:
  String cfgFile_;
  HostShell* shell_;
};

class StdoutDedicatedConsole : public DedicatedConsole {
 public:
  void AddMessage(const String& text) override;
  void SetCommandText(const String&) override {}
};
