/*
 * Carries out the main frame's menu and toolbar commands and reports how each should look. Execute
 * takes a command id and changes engine fields, asks the window interface, or reaches the scripts
 * through Run (source text) and Call (a function name with typed arguments); a script failure ends
 * up as a line in the output window. State answers for the same ids, reading the flags that
 * Execute changes. Two flags steer the level: levelStopped says it is not running, levelPristine
 * that it has not been started since it was loaded. Reloading sets both, starting clears both, and
 * pausing sets just the first.
 */
#include "editor/frame/FrameCommands.h"

#include <sys/stat.h>

#include <cstdio>

#include "audio/engine/MilesEngine.h"
#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "editor/frame/FrameCommandIds.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/ScriptErrorReport.h"
#include "editor/host/VexEditorApp.h"
#include "platform/registry/RegistryFile.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "ui/menu/LoadingScreen.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "world/World.h"

using namespace frame_cmd;

namespace {

// Step for the single physics tick that StartLevel makes before the scripts hear of the start.
constexpr float kStartStep = 0.001f;
constexpr const char* kCreateProjectFirst = "You must first create project.";

// Lua's own quoting of a string, so the text reads back as the same value.
std::string Quote(const std::string& text) {
  // Without the escapes, a quote in the text would end the literal early: it's becomes 'it\'s'.
  std::string quoted = "'";
  for (const char c : text) {
    switch (c) {
      case '\'': quoted += "\\'"; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\0': quoted += "\\0"; break;
      default: quoted += c;
    }
  }
  return quoted + "'";
}

std::string NumberText(double value) {
  char text[64];
  // Fourteen significant digits are Lua's own default for printing numbers, so 0.1 appears as 0.1
  // and not with the rounding digits of a double.
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

const char* Boolean(bool on) { return on ? "true" : "false"; }

// Null when there is no engine, no graphics device or no active view, so callers test the result
// before they touch its flags.
DeviceView* ActiveView() {
  GraphicsDevice* graphics = GEngine ? GEngine->graphics : nullptr;
  return graphics ? graphics->GetActiveView() : nullptr;
}

void ResetTimer() {
  if (GEngine) GEngine->ResetTimer();
}

// Hands an error text to the scripts' _ALERT, as the script host does with
// the errors of the texts it runs.
void Alert(lua_State* L, const char* message) {
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, message ? message : "");
    // The protected call keeps an error inside _ALERT itself from escaping; its message is dropped
    // by the lua_settop below.
    lua_pcall(L, 1, 0, 0);
  } else {
    std::fprintf(stderr, "%s\n", message ? message : "");
  }
  lua_settop(L, top);
}

}  // namespace

namespace {
// A plain pointer that owns nothing: whoever registers an object must clear or replace it before
// that object goes away.
CMainFrameCommands* gActive = nullptr;
}  // namespace

CMainFrameCommands* ActiveFrameCommands() { return gActive; }
void SetActiveFrameCommands(CMainFrameCommands* commands) { gActive = commands; }

void HeadlessFrameWindows::Output(const std::string& text) {
  std::string line = text;
  // Takes off one line end, such as the one Failed appends. The text is then printed through "%s",
  // so percent signs in a script's source are not read as formats.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  GEngineLog.Print("%s", line.c_str());
}

// Builds readable text for the failure message, for example Game:SaveLevel('Docks',true). The call
// itself is not made from this text.
std::string DescribeCall(const std::string& function, const std::vector<LuaArg>& args) {
  std::string text = function + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ",";
    const LuaArg& a = args[i];
    text += a.kind == LuaArg::kString   ? Quote(a.text)
            : a.kind == LuaArg::kNumber ? NumberText(a.number)
                                        : Boolean(a.flag);
  }
  return text + ")";
}

bool EngineFrameScripts::Run(const std::string& source) {
  if (!GScript.Initialized()) return false;
  // Whatever the text leaves on the stack is removed again, whether it succeeded or not.
  const int top = GScript.GetTop();
  const bool ok = GScript.DoBuffer(source.c_str(), source.c_str());
  GScript.SetTop(top);
  return ok;
}

// Looks the function up and pushes the arguments as Lua values, so no quoting is involved and a
// level name cannot turn into code. For "Game:LoadLevel" the split is at 4: Game is fetched as a
// global table, LoadLevel as its field, and Game is pushed once more as self. A missing table or
// function gives false without an alert; an error raised by the function is alerted as well.
bool EngineFrameScripts::Call(const std::string& function, const std::vector<LuaArg>& args) {
  lua_State* L = GScript.GetState();
  if (!L) return false;
  // Just the first separator counts, so a name reaches one table deep at most; without one, the
  // name is a global function.
  const size_t split = function.find_first_of(".:");
  const bool method = split != std::string::npos && function[split] == ':';
  const int top = lua_gettop(L);
  // Covers the arguments plus the table, the function and self, with one slot to spare.
  if (!lua_checkstack(L, int(args.size()) + 4)) return false;
  if (split == std::string::npos) {
    lua_getfield(L, LUA_GLOBALSINDEX, function.c_str());
  } else {
    lua_getfield(L, LUA_GLOBALSINDEX, function.substr(0, split).c_str());
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      return false;
    }
    lua_getfield(L, -1, function.substr(split + 1).c_str());
    if (method)
      lua_pushvalue(L, -2);
  }
  // For a method, self already lies on top, so the function is one slot below it.
  const int functionSlot = method ? lua_gettop(L) - 1 : lua_gettop(L);
  if (!lua_isfunction(L, functionSlot)) {
    lua_settop(L, top);
    return false;
  }
  for (const LuaArg& a : args) {
    if (a.kind == LuaArg::kString)
      lua_pushlstring(L, a.text.data(), a.text.size());
    else if (a.kind == LuaArg::kNumber)
      lua_pushnumber(L, a.number);
    else
      lua_pushboolean(L, a.flag);
  }
  const int count = int(args.size()) + (method ? 1 : 0);
  const bool ok = ScriptProtectedCall(L, count, 0) == 0;
  // The message must be passed on before the stack is reset, since the error value on the stack is
  // what keeps its text alive.
  if (!ok) Alert(L, lua_tostring(L, -1));
  lua_settop(L, top);
  return ok;
}

std::string EngineFrameScripts::LevelName() {
  // "NoName" doubles as the mark for a level without a name, which NamedLevel and ReloadScripts
  // compare against.
  if (!GScript.Initialized()) return "NoName";
  const ScriptObject name = GScript.Globals()["Lev"]["_Name"];
  const char* text = name.IsNil() ? nullptr : name.GetString();
  return text ? text : "NoName";
}

// Throws the whole Lua state away and builds a new one, so anything still needed from the old
// scripts must be read before. The host functions are registered ahead of Loader.lua, which lets
// the scripts it runs use them. The result tells whether the new state could be started.
bool EngineFrameScripts::Restart(const std::string& cfgFile) {
  GScript.Release();
  if (!GScript.Init()) return false;
  RegisterHostLuaFunctions(GScript);
  GScript.DoFile("../Data/LScripts/Loader.lua", true);
  SetCfgFile(GScript, String(cfgFile.c_str()));
  return true;
}

// Gives the bit of the view's flags that a view mode command stands for, or -1 for other commands.
// kModeBoxes gives 3, hence the mask 8. FlipViewBit and State both build their mask from this
// number, which keeps the check mark in step with the command.
int ViewModeBit(int id) {
  switch (id) {
    case kModeVisibility: return 0;
    case kModeZones: return 1;
    case kModeBoxes: return 3;
    case kModeTextures: return 4;
    case kModeLightmaps: return 5;
    case kModeWireframe: return 6;
    case kModeModels: return 12;
    case kModeHavokPrimitives: return 14;
    case kModeVolumetrics: return 17;
    default: return -1;
  }
}

bool CMainFrameCommands::Checkable(int id) {
  switch (id) {
    case kDisableScripts: case kDisableAudio: case kDisableDataCache: case kShowJoints:
    case kEditAreas: case kEditLights: case kEditSounds: case kEditBillboards:
    case kEditAcoustics: case kShowWaypoints: case kUsePathfinder2: case kShowFloors:
    case kDrawDisabledSets: case kModeMonsterSight:
    case kModePhysicalModel: case kStandardBar: case kStatusBar:
      return true;
    default:
      // The pane test relies on the pane ids being consecutive from kPropertiesPane to
      // kProfilerPane; ExecuteGeneral and State use the same range.
      return ViewModeBit(id) >= 0 || (id >= kPropertiesPane && id <= kProfilerPane);
  }
}

void CMainFrameCommands::Failed(const std::string& what) {
  windows_.Output("Command failed: " + what + "\n");
}

// Suits fixed source or text assembled from constants; values such as a level name go through Call
// instead.
bool CMainFrameCommands::Run(const std::string& source) {
  if (scripts_.Run(source)) return true;
  Failed(source);
  return false;
}

bool CMainFrameCommands::Call(const std::string& function, const std::vector<LuaArg>& args) {
  if (scripts_.Call(function, args)) return true;
  Failed(DescribeCall(function, args));
  return false;
}

bool CMainFrameCommands::NamedLevel(std::string& name) {
  // The name is filled in either way; the result tells whether it is a real one.
  name = scripts_.LevelName();
  return name != "NoName";
}

// The class names are pasted between quotes unescaped, so they must be plain identifiers, as the
// literals at the call sites are. A class that fails is reported and the next one is still saved.
void CMainFrameCommands::SaveObjects(std::initializer_list<const char*> classes) {
  std::string name;
  if (!NamedLevel(name)) {
    ShowMessageBox(kCreateProjectFirst, "VexEditor", kMsgOk);
    return;
  }
  // script calls GObjects:Save(class): The editor's Save commands, for each class of object they
  //   save (the level's lights, sounds, ...).
  for (const char* c : classes) Run(std::string("GObjects:Save('") + c + "')");
}

void CMainFrameCommands::ToggleMode(bool& flag, const char* event) {
  // The flag turns first, so the scripts receive the new state: editAreas going from false to true
  // sends true.
  flag = !flag;
  // script calls Editor:OnMsg(event, value), required: When the editor switches an editing mode
  //   (OnEnableAreas, OnEnableLights, OnEnableSounds, OnEnableAcousticEnvs with true or false;
  //   OnEnableWaypointsEdit, OnEnableFloorsEdit with 1 or 0).
  Run(std::string("Editor:OnMsg('") + event + "'," + Boolean(flag) + ")");
}

void CMainFrameCommands::FlipViewBit(unsigned bit) {
  if (DeviceView* view = ActiveView()) view->flags ^= 1u << bit;
}

// Works on the contents loaded from the file and replaces two values in them. An empty path or a
// file that does not load gives false before anything is written.
bool CMainFrameCommands::SaveProfile(const std::string& path) const {
  registry::RegistryFile file;
  if (path.empty() || !file.Load(path)) return false;
  for (auto [name, on] : {std::pair{"DisabledAudio", audioDisabled},
                          std::pair{"DisabledDataCache", dataCacheDisabled}}) {
    registry::Value value;
    value.type = registry::ValueType::kDword;
    value.number = on ? 1 : 0;
    file.Set(kProfileKey, name, value);
  }
  return file.Save(path);
}

void CMainFrameCommands::StartLevel() {
  ORVSystem* engine = GEngine;
  if (engine && engine->game) {
    if (engine->physics) GetEngineLinks().physics->Tick(engine->physics, kStartStep, false);
    // The argument marks the first start after a load. After ReloadObjects this runs
    // Game:OnPlay(true); after a pause levelPristine is already false, so the plain Game:OnPlay()
    // resumes the level.
    Run(levelPristine ? "Game:OnPlay(true)" : "Game:OnPlay()");
  }
  levelStopped = levelPristine = false;
}

void CMainFrameCommands::PauseLevel() {
  // levelPristine stays as it is, so a level that has been played still counts as played while it
  // is paused.
  levelStopped = true;
  // script writes Game.Active: false when the editor's Pause stops the level.
  if (GEngine && GEngine->game) Run("Game.Active = false");
}

void CMainFrameCommands::ReloadObjects() {
  // The name is read before the load, which is asked to bring back the same level.
  const std::string name = scripts_.LevelName();
  if (GEngine && GEngine->graphics)
    if (VexMenu* menu = GetMainMenu()) menu->GetLoadingScreen().Activate(true, 0, String(), String());
  Call("Game:LoadLevel", {LuaArg::Text(name)});
  levelPristine = levelStopped = true;
  ResetTimer();
}

// Restarts the scripts and loads the same level into them, leaving it stopped. The order matters:
// the name is read and Game:Close run while the old state lives, then the new state gets its
// settings before the level is loaded. If the restart fails, that is reported and the later steps
// still run, each reporting its own failure.
void CMainFrameCommands::ReloadScripts() {
  const std::string name = scripts_.LevelName();
  if (GEngine && GEngine->graphics)
    if (VexMenu* menu = GetMainMenu()) menu->GetLoadingScreen().Activate(true, 0, String(), String());
  Run("Game:Close()");
  if (!scripts_.Restart(cfgFile_)) Failed("the scripts could not be started again");
  Run(name != "NoName" ? "Game:Init(true)" : "Game:Init()");
  Run("Editor.Enabled = false");
  // The new state knows nothing of the running device, so the shadows setting is taken from the
  // device and written to Cfg.
  const bool shadows = GEngine && GEngine->graphics && GEngine->graphics->shadows;
  // script writes Cfg.Shadows: 1 or 0 as the graphics device draws shadows, when the editor
  //   restarts the scripts.
  Run(std::string("Cfg.Shadows = ") + (shadows ? "1" : "0"));
  Call("Game:LoadLevel", {LuaArg::Text(name)});
  // Matches levelStopped below, so the scripts and the frame agree that the level is not running.
  Run("Game.Active = false");
  levelPristine = levelStopped = true;
  ResetTimer();
}

void CMainFrameCommands::Play() {
  ORVSystem* engine = GEngine;
  if (!engine) return;
  if (DeviceView* view = ActiveView()) view->flags |= kViewWorldHidden;
  engine->SwitchToState(kStateSinglePlayer);
  // Tested after the state switch, so a game that exists only from then on is still played.
  if (!engine->game) return;
  if (engine->world) engine->world->mapFileName = String();
  ReloadObjects();
  // Follows ReloadObjects directly, while levelPristine is set, and therefore runs
  // Game:OnPlay(true).
  StartLevel();
  // script calls Game:SwitchPlayerToPhysics(on): When the editor plays its level, and when the host
  //   starts a level from the level map (true).
  Run("Game:SwitchPlayerToPhysics(true)");
  ResetTimer();
}

bool CMainFrameCommands::Execute(int id) {
  // The walk map sees just the ids that ExecuteGeneral does not know; false means that neither
  // knows the id.
  return ExecuteGeneral(id) || ExecuteWalkMap(id);
}

// True means the id was recognised, not that the command succeeded: a cancelled dialog or a failed
// script also gives true. Single ids are handled in the switch, the pane range and the view modes
// after it.
bool CMainFrameCommands::ExecuteGeneral(int id) {
  std::string name;
  switch (id) {
    case kNewProject:
      if (GEngine && GEngine->world) GEngine->world->mapFileName = String();
      // script calls Game:NewLevel(name, ...): The editor's New Project (NoName), and when a
      //   network game started from the menu ends the level before it ('NoName', '', '', 0.3).
      Run("Game:NewLevel('NoName')");
      windows_.SaveLevelAs("Create New Project");
      return true;
    case kSaveLevelProperties:
      // The name is a string argument: a level called like a Lua
      // expression (or holding quotes) saves under its own name.
      if (NamedLevel(name))
        // script calls GObjects:SaveToCurrentLevel(level): The editor's Save Level Properties.
        Call("GObjects:SaveToCurrentLevel", {LuaArg::Text(name)});
      else
        windows_.SaveLevelAs("Save All As");
      return true;
    case kSaveLevelAndObjects:
      // Repeats the condition State uses for enabling the command, so it holds however the command
      // arrives. A level that has been started is not saved this way until it is loaded again.
      if (!levelPristine) return true;
      if (NamedLevel(name))
        // script calls Game:SaveLevel(level, withObjects): The editor's Save Level and Objects (and
        //   its rules dialog).
        Call("Game:SaveLevel", {LuaArg::Text(name), LuaArg::Bool(true)});
      else
        windows_.SaveLevelAs("Save All As");
      return true;
    case kSaveAllAs:
      windows_.SaveLevelAs("Save All As");
      return true;
    case kScriptCommand: {
      // The dialog edits a copy, so cancelling keeps the remembered command; an accepted text is
      // stored and offered the next time.
      std::string text = scriptCommand;
      if (!windows_.AskScriptCommand(text)) return true;
      scriptCommand = text;
      ResetTimer();
      // The typed text is the one source meant to be run as it is.
      if (!scripts_.Run(text)) Failed(text);
      ResetTimer();
      return true;
    }
    case kExtractGameData: {
      if (ShowMessageBox("Press 'OK' to start extract data (a few minutes)!", "Extract Game Data",
                         kMsgOkCancel) != kAnswerOk)
        return true;
      // Lower case, as the file manager names every path it opens.
      for (const char* folder : {"../data/textures", "../data/levels", "../data/maps"})
        mkdir(folder, 0755);
      // Pairs of a pack and the folder it is unpacked to. Numbered packs share the folder of the
      // first one, and the paths hold no quotes, so they can be pasted into the Lua text below.
      static const char* const kPacks[][2] = {
          {"../Data/Levels.pak", "../Data/Levels"},     {"../Data/Maps.pak", "../Data/Maps"},
          {"../Data/Maps1.pak", "../Data/Maps"},        {"../Data/Maps2.pak", "../Data/Maps"},
          {"../Data/Textures.pak", "../Data/Textures"}, {"../Data/Textures1.pak", "../Data/Textures"},
          {"../Data/Textures2.pak", "../Data/Textures"}};
      for (const auto& pack : kPacks)
        Run(std::string("FS.ExtractPack('") + pack[0] + "','" + pack[1] + "')");
      ShowMessageBox("Successful", "Extract Game Data", kMsgOk);
      return true;
    }
    case kExit:
      windows_.CloseProgram();
      return true;
    case kScaleLights:
      if (windows_.AskValue(scaleLights)) {
        // script calls GObjects:Rescale(factor, class): The editor's Scale Lights (classes CLight
        //   and CEnvironment).
        Call("GObjects:Rescale", {LuaArg::Number(scaleLights.value), LuaArg::Text("CLight")});
        // The value was asked for once, so both classes are scaled by the same factor.
        Call("GObjects:Rescale", {LuaArg::Number(scaleLights.value), LuaArg::Text("CEnvironment")});
      }
      return true;
    case kScaleItems:
      if (windows_.AskValue(scaleItems))
        Call("GObjects:Rescale", {LuaArg::Number(scaleItems.value), LuaArg::Text("CItem")});
      return true;
    case kSaveLights: SaveObjects({"CLight", "CEnvironment"}); return true;
    case kSaveAreas: SaveObjects({"CArea"}); return true;
    case kSaveItems: SaveObjects({"CItem"}); return true;
    case kSaveSounds: SaveObjects({"CSound"}); return true;
    case kNewView: windows_.NewView(); return true;
    case kFullScreen: ApplyHostVideoSettings(true); return true;
    case kStartLevel:
      // The test keeps a second start from reaching a level that is already running; kPauseLevel
      // has the opposite one.
      if (levelStopped) StartLevel();
      return true;
    case kPauseLevel:
      if (!levelStopped) PauseLevel();
      return true;
    case kLaunchGameMode:
      ApplyHostVideoSettings(true);
      StartLevel();
      Run("Game:SwitchPlayerToPhysics(true)");
      return true;
    case kReloadObjects: ReloadObjects(); return true;
    case kReloadScripts: ReloadScripts(); return true;
    case kReloadAll:
      // The cleared map name is what sets this apart from kReloadScripts.
      if (GEngine && GEngine->world) GEngine->world->mapFileName = String();
      ReloadScripts();
      return true;
    case kReloadTextures:
      if (GEngine && GEngine->graphics && GEngine->graphics->materials)
        GEngine->graphics->materials->ReloadTextures();
      return true;
    // script calls Game:ReloadTemplates(): The editor's Reload Templates.
    case kReloadTemplates: Run("Game:ReloadTemplates()"); return true;
    // Opens tweak.ini in an editor and changes nothing in the game; kApplyTweaks is the separate
    // step that runs Tweak:Load().
    case kEditTweaks: {
      const std::vector<std::string> command =
          ScriptEditorCommand(ConfiguredScriptEditor(), ScriptLocation{"tweak.ini", ""});
      if (command.empty() || !StartProgram(command))
        Failed("the script editor could not be started for tweak.ini");
      return true;
    }
    case kApplyTweaks: Run("Tweak:Load()"); return true;
    case kFileSystemMonitor: windows_.ShowFileSystem(); return true;
    case kDisableScripts:
      // The game's own field holds this switch, so there is no flag to keep in step; State shows
      // the check mark when the field is false.
      if (GEngine && GEngine->game) GEngine->game->scriptsActive = !GEngine->game->scriptsActive;
      return true;
    case kDisableAudio:
      // The flag turns even without a sound engine, and SaveProfile stores it. Switching audio
      // back on sets the level to 1, whatever it was before.
      audioDisabled = !audioDisabled;
      if (GEngine && GEngine->sound) GEngine->sound->SetMasterVolumeLevel(audioDisabled ? 0.0f : 1.0f);
      return true;
    case kDisableDataCache:
      dataCacheDisabled = !dataCacheDisabled;
      // script writes PrecacheDisabled: the editor's Disable Data Cache switch.
      Run(std::string("PrecacheDisabled = ") + Boolean(dataCacheDisabled));
      return true;
    case kShowJoints: FlipViewBit(9); return true;
    case kEditAreas: ToggleMode(editAreas, "OnEnableAreas"); return true;
    case kEditLights: ToggleMode(editLights, "OnEnableLights"); return true;
    case kEditSounds: ToggleMode(editSounds, "OnEnableSounds"); return true;
    case kEditBillboards:
      editBillboards = !editBillboards;
      // script writes Editor.EditBillboardsAndDecals: the editor's Edit Billboards switch.
      Run(std::string("Editor.EditBillboardsAndDecals=") + Boolean(editBillboards));
      return true;
    case kEditAcoustics: ToggleMode(editAcoustics, "OnEnableAcousticEnvs"); return true;
    // These ids are known here but have no action; returning true keeps them from going on to the
    // walk map.
    case kLoadLevel: case kCloseLevel: case kNewObject: case kResetSelectedObject:
    case kSaveSelectedObject: case kToolbarBlank: case kViewModes: case kModeMonsterSight:
    case kModePhysicalModel:
      return true;
    default:
      break;
  }
  if (id >= kPropertiesPane && id <= kProfilerPane) {
    windows_.TogglePane(id);
    return true;
  }
  // An id that is no view mode yields -1 and falls through to false, which passes it on to the
  // walk map.
  if (const int bit = ViewModeBit(id); bit >= 0) {
    FlipViewBit(unsigned(bit));
    return true;
  }
  return false;
}

CommandState CMainFrameCommands::State(int id) const {
  CommandState state;
  // The walk map is asked first here, the reverse of Execute; when it answers, nothing below is
  // looked at.
  if (WalkMapState(id, state)) return state;
  // May be null, so the view flags are tested behind it and the modes then show as unchecked.
  const DeviceView* view = ActiveView();
  switch (id) {
    case kSaveLevelAndObjects: state.enabled = levelPristine; break;
    case kStartLevel: state.enabled = levelStopped; break;
    case kPauseLevel: state.enabled = !levelStopped; break;
    // Shown disabled whenever the walk map has not answered for them.
    case kToggleBreakpoint: case kStepOver: case kStepInto: case kClearBreakpoints:
    case kFindPath:
      state.enabled = false;
      break;
    case kDisableScripts:
      state.checked = GEngine && GEngine->game && !GEngine->game->scriptsActive;
      break;
    case kDisableAudio: state.checked = audioDisabled; break;
    case kDisableDataCache: state.checked = dataCacheDisabled; break;
    // Bit 9 has to be the same one that kShowJoints flips in ExecuteGeneral.
    case kShowJoints: state.checked = view && (view->flags & (1u << 9)); break;
    case kEditAreas: state.checked = editAreas; break;
    case kEditLights: state.checked = editLights; break;
    case kEditSounds: state.checked = editSounds; break;
    case kEditBillboards: state.checked = editBillboards; break;
    case kEditAcoustics: state.checked = editAcoustics; break;
    default:
      if (const int bit = ViewModeBit(id); bit >= 0)
        state.checked = view && (view->flags & (1u << bit));
      else if (id >= kPropertiesPane && id <= kProfilerPane)
        state.checked = windows_.PaneShown(id);
      break;
  }
  return state;
}
