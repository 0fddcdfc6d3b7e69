#include "editor/launcher/HostLauncherServices.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/lib/ContentDetection.h"
#include "core/system/window/Window.h"
#include "editor/host/HostShell.h"
#include "editor/host/VexEditorApp.h"
#include "system/ORVSystem.h"

Script& HostLauncherServices::Lua() { return GScript; }

namespace {

// The text keys of the global table `name` (none when it is no table).
std::vector<std::string> TextKeys(Script& script, const char* name) {
  std::vector<std::string> keys;
  lua_State* L = script.GetState();
  if (!L) return keys;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, name);
  if (lua_istable(L, -1)) {
    for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t length = 0;
        const char* key = lua_tolstring(L, -2, &length);
        keys.emplace_back(key, length);
      }
  }
  lua_settop(L, top);
  return keys;
}

// The global table `name` with each key set to true.
void SetTextKeys(Script& script, const char* name, const std::vector<std::string>& keys) {
  lua_State* L = script.GetState();
  if (!L || keys.empty()) return;
  lua_newtable(L);
  for (const std::string& key : keys) {
    lua_pushlstring(L, key.data(), key.size());
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
  }
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

void HostLauncherServices::RestartLua() {
  // What the scripts said of the configuration file goes on into the new
  // state: the file the Start wrote holds the lines the old state read,
  // and they are not said again (each at its new place).
  const std::vector<std::string> said = TextKeys(GScript, "CfgLinesSaid");
  GScript.Release();
  if (!GScript.Init()) return;
  RegisterHostLuaFunctions(GScript);
  SetTextKeys(GScript, "CfgLinesSaid", said);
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
