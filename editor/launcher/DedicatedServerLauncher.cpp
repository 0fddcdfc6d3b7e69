#include "editor/launcher/DedicatedServerLauncher.h"

#include <lua.hpp>

#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "editor/launcher/NetworkInterfaces.h"

const char* const CDedicatedServerLauncher::kSelectAMap = "Please select a map!";
const char* const CDedicatedServerLauncher::kNotStarted = "Server is not started!";
const char* const CDedicatedServerLauncher::kServerFailed =
    "The server could not be started.";

std::string CDedicatedServerLauncher::Title() {
  std::string version;
  if (lua_State* L = host_.Lua().GetState()) {
    // script reads ZJ_VERSION: The game's version (text or number), in the dedicated-server
    //   launcher's title.
    lua_getfield(L, LUA_GLOBALSINDEX, "ZJ_VERSION");
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      version.assign(text, length);
    }
    lua_pop(L, 1);
  }
  return "Vexador Dedicated Server ver. " + version;
}

void CDedicatedServerLauncher::LoadPages() {
  Script& lua = host_.Lua();
  const bool installed = host_.ZJInstalled();
  general.LoadFromCfg(lua, installed);
  FillInterfaces();
  const std::vector<std::string>& interfaces = ServerInterfaces();
  general.interfaceAddress = interfaces.empty() ? std::string() : interfaces.front();
  rules.LoadFromCfg(lua);
  maps.LoadFromCfg(lua, host_.Files(), true, installed);
  voting.LoadFromCfg(lua);
  for (LauncherPage page : {kGeneralPage, kRulesPage, kMapsPage, kVotingPage})
    view_->ExchangeOut(page);
}

void CDedicatedServerLauncher::LoadMapsForMode() {
  maps.SelectMode(host_.Lua(), host_.Files(), maps.mode, host_.ZJInstalled());
  view_->ExchangeOut(kMapsPage);
}

bool CDedicatedServerLauncher::ReadPage(LauncherPage page) {
  if (view_ != &noView_) return view_->ExchangeIn(page);
  // Without controls the stored values are checked as typed ones would be.
  // The box says which stored setting it refused: there is no control to
  // point at.
  std::string message, setting;
  bool ok = true;
  if (page == kGeneralPage) ok = general.ExchangeIn(general.ExchangeOut(), message, &setting);
  if (page == kRulesPage) ok = rules.ExchangeIn(rules.ExchangeOut(), message, &setting);
  if (!ok) host_.ShowBox("The server's setting " + setting + " is refused: " + message);
  return ok;
}

bool CDedicatedServerLauncher::ReadPages() {
  return ReadPage(kGeneralPage) && ReadPage(kRulesPage);
}

void CDedicatedServerLauncher::SavePages(bool readFirst) {
  // Each page reads its controls first; a refused value leaves its members
  // as they were, and those are written.
  Script& lua = host_.Lua();
  if (readFirst) ReadPage(kGeneralPage);
  general.SaveToCfg(lua);
  if (readFirst) ReadPage(kRulesPage);
  rules.SaveToCfg(lua);
  ReadPage(kMapsPage);
  maps.SaveToCfg(lua);
  ReadPage(kVotingPage);
  voting.SaveToCfg(lua);
  RunLuaLines(lua, {"Cfg:Save()"});
}

std::string CDedicatedServerLauncher::CommandLine() const {
  std::string line = "+dedicatedserver +map " + (maps.server.empty() ? "" : maps.server.front()) +
                     " +port " + std::to_string(general.port);
  if (!general.publicServer) line += " +private";
  if (general.interfaceAddress.size() > 5) line += " +interface " + general.interfaceAddress;
  return line;
}

std::string CDedicatedServerLauncher::MapsOnServerLine() const {
  return "VexMenu.mapsOnServer = {" + maps.MapItems() + "}";
}

void CDedicatedServerLauncher::StartStop() {
  if (!ReadPages()) return;
  if (running_)
    Stop();
  else
    Start();
}

void CDedicatedServerLauncher::Start() {
  if (maps.server.empty()) {
    host_.ShowBox(kSelectAMap);
    SayWhereTheMapsAre();
    return;
  }
  SavePages(false);
  const std::string line = CommandLine();
  host_.RestartLua();
  if (!host_.StartServer(line)) {
    // Whatever engine the failed start left (one in its shut-down state)
    // goes; the launcher stays stopped and says so.
    host_.StopServer();
    host_.ShowBox(kServerFailed);
    return;
  }
  view_->SetStartText("Stop");
  // script calls Game_BackupServerSettings(), required: When the dedicated-server launcher's server
  //   has started.
  // script writes VexMenu.mapsOnServer: the launcher's map list, when its server has started.
  RunLuaLines(host_.Lua(), {"Game_BackupServerSettings()", MapsOnServerLine()});
  running_ = true;
}

void CDedicatedServerLauncher::SayWhereTheMapsAre() const {
  const ServerMapsPage::Mode& mode = maps.CurrentMode();
  const std::string example =
      maps.available.empty()
          ? std::string("none is there (") + mode.pattern + ")"
          : std::string("such as ") + mode.key + " = { \"" + maps.available.front() + "\" }";
  GEngineLog.Print(
      "launcher: the server's maps are the configuration's %s, the list of its game mode (%s; "
      "each mode has its own, ServerMapsFFA, ServerMapsTDM, ServerMapsCTF ...), of level folders "
      "in Data/Levels/: %s (docs/running.md, \"The sample game's configuration\")",
      mode.key, mode.text, PrintableText(example).c_str());
}

void CDedicatedServerLauncher::Stop() {
  Script& lua = host_.Lua();
  if (lua_State* L = lua.GetState()) {
    lua_getfield(L, LUA_GLOBALSINDEX, "Game");
    const bool game = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (game && host_.EngineExists()) RunLuaLines(lua, {"Game:Close()"});
  }
  host_.StopServer();
  running_ = false;
  view_->SetStartText("Start");
}

void CDedicatedServerLauncher::Exit() {
  SavePages(true);
  host_.Quit();
}

void CDedicatedServerLauncher::RunLuaCommand(const std::string& text) {
  const bool engine = host_.EngineExists();
  if (engine) host_.ResetEngineTimer();
  RunLuaLines(host_.Lua(), {text});
  if (engine) host_.ResetEngineTimer();
}

void CDedicatedServerLauncher::SendConsoleCommand(const std::string& text) {
  Script& lua = host_.Lua();
  lua_State* L = lua.GetState();
  bool console = false;
  if (L) {
    // script reads Console: The dedicated-server launcher's Console tab sends a typed line to
    //   Hud_OnConsoleCommand only while this global exists (the game's server console).
    lua_getfield(L, LUA_GLOBALSINDEX, "Console");
    console = !lua_isnil(L, -1);
    lua_pop(L, 1);
  }
  if (!console) {
    host_.ShowBox(kNotStarted);
    return;
  }
  lua.Call("Hud_OnConsoleCommand", 0, "%s", text.c_str());
}
