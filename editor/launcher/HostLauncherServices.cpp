#include "editor/launcher/HostLauncherServices.h"

#include <cstdio>

#include "core/base/MessageSink.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/lib/ContentDetection.h"
#include "core/system/window/Window.h"
#include "editor/host/HostShell.h"
#include "editor/host/VexEditorApp.h"
#include "system/ORVSystem.h"

Script& HostLauncherServices::Lua() { return GScript; }

void HostLauncherServices::RestartLua() {
  GScript.Release();
  if (!GScript.Init()) return;
  RegisterHostLuaFunctions(GScript);
  GScript.DoFile("../Data/LScripts/Main/Tweak.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Cfg.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Definitions.lua", true);
}

bool HostLauncherServices::StartServer(const std::string& commandLine) {
  if (!GScript.Initialized()) return false;
  const bool started = StartEngine(GetProgramInstance(), cfgFile_, String(commandLine.c_str()));
  return started && GEngine && GEngine->GetGameState() == kStateDedicatedServer;
}

void HostLauncherServices::StopServer() {
  delete GEngine;
  GEngine = nullptr;
}

bool HostLauncherServices::EngineExists() { return GEngine != nullptr; }

void HostLauncherServices::ResetEngineTimer() {
  if (GEngine) GEngine->ResetTimer();
}

GFileManager& HostLauncherServices::Files() { return GFileMan; }

bool HostLauncherServices::ZJInstalled() { return IsZJInstalled(); }

void HostLauncherServices::ShowBox(const std::string& text) {
  // The launcher's boxes answer the person's own clicks.
  PersonsBox shown;
  ShowMessageBox(text.c_str(), "VexEditor", kMsgOk);
}

void HostLauncherServices::Quit() {
  quitAsked = true;
  if (shell_) shell_->PostClose();
}

void StdoutDedicatedConsole::AddMessage(const String& text) {
  std::fputs(text.AsChar() ? text.AsChar() : "", stdout);
  std::fflush(stdout);
}
