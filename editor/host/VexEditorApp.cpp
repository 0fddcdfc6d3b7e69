#include "editor/host/VexEditorApp.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/MessageSink.h"
#include "core/files/AudioFileLock.h"
#include "core/files/GFileManager.h"
#include "core/files/GPack.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/diagnostics/StackTracer.h"
#include "core/system/window/MessageHandler.h"
#include "core/system/window/WindowEmbedding.h"
#include "editor/frame/FrameCommands.h"
#include "editor/game/EditorGame.h"
#include "editor/game/EditorView.h"
#include "editor/game/HostLuaFunctions.h"
#include "editor/game/ScriptErrorReport.h"
#include "editor/host/HostShell.h"
#include "editor/host/IdleTick.h"
#include "editor/host/StopSignals.h"
#include "editor/launcher/DedicatedServerLauncher.h"
#include "input/system/InputSystem.h"
#include "platform/files/DiskFiles.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "system/StartupReport.h"
#include "system/links/EngineLinks.h"

namespace {

HostShell* gShell = nullptr;

// The engine's messages handled in one pass, at most: a flood of window
// events never holds the frame back.
constexpr int kMessagesPerPass = 64;
// The passes on which the render window's focus is asked for again until
// it has come (about a second at most).
constexpr int kFocusPasses = 1000;
// The passes the engine's window may fail to go into the frame's view
// before the failure is logged.
constexpr int kEmbedPasses = 200;

// The child view the engine's window is in (its window-system id), 0 when
// it is in none, and the size last applied as the engine's mode there.
uint64_t gHostView = 0;
int gViewWidth = 0;
int gViewHeight = 0;
// Views smaller than this keep the engine's mode (a view is laid out at a
// few pixels before the frame has its size).
constexpr int kSmallestView = 64;

RenderWindow* EngineRenderWindow() {
  GraphicsDevice* graphics = GEngine ? GEngine->graphics : nullptr;
  return graphics ? graphics->window : nullptr;
}

// A left click in the engine's window while it is inside the frame's view
// picks a waypoint (Shift or Ctrl adds to the selection); the click goes
// on to the input system as every click does.
void PickWaypointOnClick(WindowHandle window, int button, int x, int y, bool shift, bool ctrl) {
  RenderWindow* render = EngineRenderWindow();
  if (button != 0 || !render || render->GetWindow() != window || !IsWindowEmbedded(window)) return;
  if (CMainFrameCommands* commands = ActiveFrameCommands())
    commands->PickWaypointAt(x, y, shift || ctrl);
}

// The view's size as the engine's windowed mode, given to the scripts'
// R3D.ApplyVideoSettings as text "<width>X<height>" (an argument, never
// Lua source); the engine's window, its back buffer and the view's
// viewport then match the child view pixel for pixel.
void ApplyViewResolution(int width, int height) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "%dX%d", width, height);
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "R3D");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "ApplyVideoSettings");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, resolution);
    lua_pushboolean(L, false);
    if (ScriptProtectedCall(L, 2, 0) != 0) ShowScriptErrorBox(lua_tostring(L, -1));
  }
  lua_settop(L, top);
}

void ShowExceptionBox(const char* text) {
  if (text)
    ShowMessageBox(text, "Exception Error:", kMsgTopMost);
  else
    StackTracer::ErrorMessageBox();
}

}  // namespace

HostShell* GetHostShell() { return gShell; }

HostShell* SetHostShell(HostShell* shell) {
  HostShell* previous = gShell;
  gShell = shell;
  return previous;
}

bool HostWantsWindows(const HostOptions& options) {
  if (options.script) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::strcmp(driver, "dummy") == 0) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

bool EnterProgramFolder() {
  const std::string path = disk::ExecutablePath();
  if (path.empty()) return false;
  const String folder = String::GetPath(String(path.c_str(), int(path.size())));
  return chdir(folder.Len() > 0 ? folder.AsChar() : "/") == 0;
}

constexpr const char kInstanceLockFile[] = "ORVVexEditor.lock";

// The box of a second editor of the game folder: who holds the lock file
// and where it is (in the program's folder).
std::string AlreadyRunningText(long holder) {
  const std::string program = disk::ExecutablePath();
  std::string text = "Already running!\n";
  text += holder > 0 ? "process " + std::to_string(holder) : std::string("another process");
  text +=
      " holds the lock file " + PrintableText(program.substr(0, program.rfind('/') + 1)) +
      kInstanceLockFile +
      ": one VexEditor runs per game folder (only the server launcher, -dedicated, takes no lock)";
  return text;
}

void OpenEngineLog() {
  const char* named = std::getenv("VEX_LOG_FILE");
  const char* path = named ? named : "vexador.log";
  if (*path && !GEngineLog.OpenFile(path))
    GEngineLog.Print("log: %s cannot be written: the log goes to the terminal only",
                     PrintableText(path).c_str());
}

bool RegisterScriptPacks(const String& scriptPack) {
  // A pack that cannot be opened is dropped quietly; its files are then
  // read from the folder of the same name.
  const bool mounted = GFileMan.RegisterPack(new GPack, (String("../data/") + scriptPack).AsChar(),
                                             "../data/lscripts/", false) != nullptr;
  GFileMan.RegisterPack(new GPack, "../data/levels.pak", "../data/levels/", false);
  GFileMan.RegisterPack(new GPack, "../data/scripts.pak", "../data/scripts/", false);
  return mounted;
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
    if (mount.manager == &GFileManAudio) audio.lock();
    mount.manager->RegisterPack(new GPack, mount.pack, mount.folder, false);
  }
}

bool StartEngine(InstanceHandle instance, const String& cfgFile, const String& commandLine) {
  try {
    RegisterGamePacks();
    // Without its loader the game has none of what the engine calls on it:
    // the run ends on the loader's own error, not on the next ones.
    const int errors = GetHostLuaSettings().scriptErrors;
    if (!GScript.DoFile("../Data/LScripts/Loader.lua", true) ||
        GetHostLuaSettings().scriptErrors != errors) {
      GEngineLog.Print("VexEditor: the game's scripts did not load (../Data/LScripts/Loader.lua "
                       "failed, above); closing");
      return false;
    }
    SetCfgFile(GScript, cfgFile);
    // script calls Cfg:Load(), required: At start-up, after Loader.lua ran and the host set CfgFile
    //   to the configuration file's path: the game reads its settings (a missing file keeps the
    //   defaults).
    // script calls Tweak:Load(), required: Right after Cfg:Load() (and from the editor's Apply
    //   Tweaks): the game settles its Tweak tables, which the engine's physics reads (see Tweak).
    GScript.DoString("Cfg:Load();Tweak:Load()");
    OurGame = CreateEditorGame;
    OurView = CreateEditorView;
    GEngine = new ORVSystem;
    const String line = commandLine + " -game editorgame";
    return GEngine->Initialize(instance, line.AsChar()) != 0;
  } catch (const char* text) {
    ShowExceptionBox(text);
  } catch (...) {
    ShowExceptionBox(nullptr);
  }
  return false;
}

void ApplyHostVideoSettings(bool fullScreen) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  // Full screen is the engine's own window over the whole display, never
  // a child view's.
  if (fullScreen) TakeEngineWindowOutOfViews(true);
  // script reads Cfg: The configuration's values by name (Resolution, FullScreen, MaxFpsMP,
  //   Language, SoundProvider3D, MouseSensitivity, Coronas, TextureFiltering, DynamicLights,
  //   HUDSize, the Netcode* and server settings, key bindings ...); docs/running.md "The
  //   sample game's configuration" lists the sample's. A missing value keeps the engine's
  //   default.
  const ScriptObject configured = GScript.Globals()["Cfg"]["Resolution"];
  const char* setting = configured.IsNil() ? nullptr : configured.GetString();
  const String resolution(setting ? setting : "640X480");
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "R3D");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "ApplyVideoSettings");
  if (lua_isfunction(L, -1)) {
    // The configuration's text is an argument, never a piece of Lua source.
    lua_pushlstring(L, resolution.AsChar(), size_t(resolution.Len()));
    lua_pushboolean(L, fullScreen);
    if (ScriptProtectedCall(L, 2, 0) != 0) ShowScriptErrorBox(lua_tostring(L, -1));
    lua_settop(L, top);
    return;
  }
  // Without the render library's function the engine's window stays as
  // the engine made it.
  lua_settop(L, top);
}

void TakeEngineWindowOutOfViews(bool keepShown) {
  RenderWindow* window = EngineRenderWindow();
  if (window && IsWindowEmbedded(window->GetWindow())) {
    // Hidden before it leaves, so it never shows on its own.
    if (!keepShown) window->Hide();
    EmbedWindowIn(window->GetWindow(), 0);
  }
  if (gHostView) {
    gHostView = 0;
    gViewWidth = gViewHeight = 0;
    if (HostShell* shell = GetHostShell()) shell->SetEngineInView(false);
  }
}

bool ConfiguredFullScreen(Script& script) {
  if (!script.Initialized()) return true;
  return ScriptSwitch(script.Globals()["Cfg"]["FullScreen"], true);
}

EngineGame* GetRunningGame() { return GEngine ? GEngine->game : nullptr; }

WindowHandle PlayersWindow() {
  RenderWindow* window = EngineRenderWindow();
  if (!window || !window->GetWindow() || window->GetVisibility() != Window::kShown ||
      window->IsMinimized() || IsWindowEmbedded(window->GetWindow()))
    return 0;
  return window->GetWindow();
}

void ShutdownEngine() {
  try {
    if (GEngine && GScript.Initialized() && GEngine->world &&
        !GScript.Globals()["Game"].IsNil())
      // script calls Game:Close(), required: When the program ends with a world still there
      //   (and before the editor restarts the scripts): the game lets go of what it made.
      GScript.DoString("Game:Close()");
    delete GEngine;
    GEngine = nullptr;
    GScript.Release();
  } catch (const char* text) {
    ShowExceptionBox(text);
  } catch (...) {
    ShowExceptionBox(nullptr);
  }
}

bool RunScriptOption(Script& script, const String& text) {
  if (!script.Initialized()) return false;
  const int top = script.GetTop();
  const bool ok = script.DoBuffer(text.AsChar() ? text.AsChar() : "", "=-script");
  script.SetTop(top);
  return ok;
}

void SetCfgFile(Script& script, const String& name) {
  lua_State* L = script.GetState();
  if (!L) return;
  lua_pushstring(L, name.AsChar() ? name.AsChar() : "");
  lua_setfield(L, LUA_GLOBALSINDEX, "CfgFile");
}

bool CVexEditorApp::InitInstance(int argc, const char* const* argv, HostShell& hostShell) {
  shell = &hostShell;
  SetHostShell(shell);
  cfgFile = "config.ini";
  if (!EnterProgramFolder()) {
    std::fprintf(stderr, "VexEditor: cannot enter the program's folder\n");
    exitCode = 1;
    return false;
  }
  options = ParseHostArguments(argc, argv);
  dedicated = options.dedicated;
  CatchStopSignals();
  GetHostLuaSettings().dedicated = dedicated;
  String refused;
  if (!options.script && !EngineCommandLine(argc, argv, engineLine, refused)) {
    std::fprintf(stderr,
                 "VexEditor: the engine's command line cannot hold a double quote: \"%s\"\n",
                 PrintableText(refused.AsChar() ? refused.AsChar() : "").c_str());
    exitCode = 1;
    return false;
  }

  long holder = 0;
  if (!dedicated && !instanceLock.Acquire(kInstanceLockFile, &holder)) {
    // The running editor's log is not opened here: it would be truncated.
    ShowMessageBox(AlreadyRunningText(holder).c_str(), "ERROR", kMsgOk);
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
  RegisterHostLuaFunctions(GScript);
  const bool scriptPackMounted = RegisterScriptPacks(scriptPack);

  if (!dedicated && !shell->CreateMainFrame()) {
    exitCode = 1;
    return false;
  }

  if (options.script) {
    exitCode = RunScriptOption(GScript, options.scriptText) ? 0 : 1;
    return false;
  }

  OpenEngineLog();
  startup::ReportProgram(disk::ExecutablePath().c_str());
  if (SetAsideFullLog("script_error.log"))
    GEngineLog.Print("script errors: script_error.log was full: it is script_error.log.old now, "
                     "and this run's errors begin a new one");
  // A file that is not there is named in the report; the game's defaults
  // stand.
  if (options.cfgFile.Len() > 0) cfgFile = options.cfgFile;
  if (options.cfgIgnored.Len() > 0)
    GEngineLog.Print("configuration: -cfg %s ignored: the file's name must end in .ini",
                     PrintableText(options.cfgIgnored.AsChar()).c_str());
  if (options.scriptPackIgnored.Len() > 0)
    GEngineLog.Print("scripts: -lscripts %s ignored: the pack's name must end in .pak; %s is read",
                     PrintableText(options.scriptPackIgnored.AsChar()).c_str(),
                     scriptPack.AsChar());
  for (const String& words : options.cfgRepeated)
    GEngineLog.Print("configuration: %s ignored: only the first -cfg is read (%s)",
                     PrintableText(words.AsChar()).c_str(),
                     PrintableText(cfgFile.AsChar()).c_str());
  for (const String& words : options.scriptPackRepeated)
    GEngineLog.Print("scripts: %s ignored: only the first -lscripts is read (%s)",
                     PrintableText(words.AsChar()).c_str(), scriptPack.AsChar());
  if (options.scriptPack.Len() > 0 && !scriptPackMounted) {
    const std::string pack = "../data/" + std::string(scriptPack.AsChar());
    std::string found;
    GEngineLog.Print("scripts: the pack %s %s: the scripts are read from the folder "
                     "../data/lscripts/",
                     PrintableText(pack).c_str(),
                     disk::Resolve(pack, found) ? "cannot be read" : "is missing");
  }
  for (const HostOptions::NotUnderstood& word : options.notUnderstood) {
    const std::string words = PrintableText(word.words.AsChar() ? word.words.AsChar() : "");
    if (word.why.Len() > 0)
      GEngineLog.Print("VexEditor: the host did not understand %s: %s; ignored", words.c_str(),
                       word.why.AsChar());
    else
      GEngineLog.Print("VexEditor: the host did not understand %s: ignored (VexEditor --help "
                       "lists the options)",
                       words.c_str());
  }
  startup::ReportConfiguration(cfgFile.AsChar());
  RegisterDataPacks();
  GScript.DoFile("../Data/LScripts/Main/Tweak.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Cfg.lua", true);
  GScript.DoFile("../Data/LScripts/Main/Definitions.lua", true);
  SetCfgFile(GScript, cfgFile);
  GScript.DoString("Cfg:Load();Tweak:Load()");

  if (CMainFrameCommands* commands = ActiveFrameCommands()) commands->SetCfgFile(cfgFile.AsChar());
  if (dedicated) return started = StartLauncher();
  if (!StartEditorEngine()) {
    exitCode = 1;
    return false;
  }
  return started = true;
}

bool CVexEditorApp::StartLauncher() {
  launcherHost = std::make_unique<HostLauncherServices>(cfgFile, shell);
  launcher = std::make_unique<CDedicatedServerLauncher>(*launcherHost);
  if (!shell->ShowLauncher(*launcher)) {
    // Without a window the launcher runs on its stored settings: the
    // server's messages go to stdout, and only "-start" has anything to do.
    GetHostLuaSettings().console = &stdoutConsole;
    launcher->LoadPages();
    if (!options.start) {
      std::fprintf(stderr,
                   "VexEditor: the dedicated-server launcher needs a display; -dedicated -start "
                   "starts the server with the stored settings\n");
      exitCode = 1;
      return false;
    }
  }
  if (options.start) launcher->StartStop();
  if (!shell->HasDisplay() && !launcher->Running()) {
    exitCode = 1;
    return false;
  }
  return true;
}

bool CVexEditorApp::StartEditorEngine() {
  if (!StartEngine(GetProgramInstance(), cfgFile, engineLine)) return false;
  ORVSystem* engine = GEngine;
  // A server that could not start, or whose level did not load, is left in
  // the shut-down state with nothing to serve: the run ends as a failure
  // (the engine has said why).
  if (engine->dedicated && engine->GetGameState() != kStateDedicatedServer) {
    GEngineLog.Print("VexEditor: the dedicated server did not start; closing");
    return false;
  }
  // So is a single-player game whose "+map" did not load: it is not played
  // on another level.
  if (engine->mapNotLoaded) {
    // The path is read from Bin/, where the program runs.
    const std::string map = engine->map.AsChar() ? engine->map.AsChar() : "";
    std::string where = map;
    if (map.empty() || map[0] != '/')
      if (char* folder = getcwd(nullptr, 0)) {
        where = std::string(folder) + "/" + map;
        std::free(folder);
      }
    GEngineLog.Print("VexEditor: the level +map names did not load: %s (looked for as %s); "
                     "closing",
                     PrintableText(map).c_str(), PrintableText(where).c_str());
    return false;
  }
  // A script error while the game started (its scripts' set-up, Game:Init)
  // leaves it half made. Where no one answered the error's box (none is
  // shown, or a stop closed it), the run ends there as a failure; a person
  // who chose Ignore plays on.
  if (GetHostLuaSettings().scriptErrors > 0 && (BoxesGoToTheLog() || StopSignalled())) {
    GEngineLog.Print("VexEditor: the game did not start: a script error while it started "
                     "(the first one above); closing");
    return false;
  }
  // script writes Editor.Enabled: false once the engine has started (and again when the editor
  //   restarts the scripts); the Editor table must exist.
  GScript.DoString("Editor.Enabled = false");
  // The level editor keeps the mouse free for picking in its views and for
  // the frame's menus and bars: the input system reads the cursor instead
  // of holding the pointer in relative mode.
  if (engine->input && !options.editor) engine->input->ShowMouse(0);
  if (engine->input && options.editor) {
    engine->input->SetUseDInput(false);
    engine->input->ShowMouse(1);
  }
  ApplyHostVideoSettings(options.editor ? false : ConfiguredFullScreen(GScript));
  if (GraphicsDevice* graphics = engine->graphics) {
    // The editor's engine window shows once it is inside the frame's view
    // (HostEngineInView).
    if (RenderWindow* window = graphics->window; window && !options.editor) {
      window->Show();
      window->TakeFocus();
      focusPasses = kFocusPasses;
    }
    if (engine->input) engine->input->SetWindow(graphics->FullScreenHWND());
  }
  if (options.editor) SetWindowButtonListener(PickWaypointOnClick);
  if (engine->connect || engine->playRecording) {
    // script writes VexMenu.showStartMovies: false when the run starts with +connect or
    //   +playrecording (the intro movies are skipped).
    GScript.DoString("VexMenu.showStartMovies = false");
    if (engine->graphics) GetEngineLinks().ui->SkipStartLogo(engine->graphics);
  } else if (EngineGame* game = GetRunningGame(); game && !options.editor) {
    // The level editor opens on the level, without the main menu.
    game->SwitchMenu(false);
  }
  engine->ResetTimer();
  return true;
}

void CVexEditorApp::HostEngineInView(GraphicsDevice& graphics) {
  RenderWindow& window = *graphics.window;
  if (graphics.fullScreen) {
    TakeEngineWindowOutOfViews(true);
    return;
  }
  const HostShell::ChildView view = shell->ActiveChildView();
  if (!view.native) return;
  if (view.native != gHostView || !IsWindowEmbedded(window.GetWindow())) {
    if (!EmbedWindowIn(window.GetWindow(), view.native)) {
      // The view's window reaches the display a few passes after the frame
      // shows; a failure that lasts is said once.
      if (++embedFailures == kEmbedPasses)
        GEngineLog.Print("VexEditor: the engine's view cannot go into the editor's frame: %s",
                         LastVideoError());
      return;
    }
    embedFailures = 0;
    gHostView = view.native;
    gViewWidth = gViewHeight = 0;
    shell->SetEngineInView(true);
    window.TakeFocus();
    focusPasses = kFocusPasses;
  }
  if (view.width >= kSmallestView && view.height >= kSmallestView &&
      (view.width != gViewWidth || view.height != gViewHeight)) {
    gViewWidth = view.width;
    gViewHeight = view.height;
    ApplyViewResolution(view.width, view.height);
    // SDL keeps the window's place as it was on the screen and may put it
    // back there, inside the view, when the size changes: it goes to the
    // view's corner again.
    EmbedWindowIn(window.GetWindow(), view.native);
  }
}

void CVexEditorApp::PumpEngineMessages() {
  WindowMessage message;
  for (int i = 0; i < kMessagesPerPass && PeekWindowMessage(message, true); ++i) {
    if (message.message == WM_QUIT) {
      closeAsked = true;
      if (shell) shell->PostClose();
      continue;
    }
    DispatchWindowMessage(message);
  }
}

void CVexEditorApp::TickHostedEngine() {
  // A box opened inside a pass runs a message loop of its own, whose idle
  // time must not start another pass.
  if (!GEngine || ticking) return;
  ticking = true;
  PumpEngineMessages();
  if (!GEngine) {
    ticking = false;
    return;
  }
  IdleInputs inputs;
  inputs.dedicated = dedicated;
  inputs.display = shell && shell->HasDisplay();
  if (!dedicated && inputs.display) {
    GraphicsDevice* graphics = GEngine->graphics;
    inputs.fullScreen = graphics && graphics->fullScreen;
    // The editor's frame comes up beside a windowed engine (a full-screen
    // engine is the whole screen); the engine's window keeps the keyboard.
    if (graphics && !graphics->fullScreen && shell && shell->ShowMainFrame())
      focusPasses = kFocusPasses;
    if (options.editor && graphics && graphics->window && shell) HostEngineInView(*graphics);
    if (graphics && graphics->window) {
      RenderWindow& window = *graphics->window;
      // The focus asked for at the start arrives only once the window is
      // mapped: ask again on the first passes until it has come once.
      if (focusPasses > 0) {
        if (window.HasFocus())
          focusPasses = 0;
        else if (--focusPasses > 0)
          window.TakeFocus();
      }
      inputs.renderWindow = {window.GetWindow() != 0, window.HasFocus(), window.IsMinimized()};
    }
    if (shell) inputs.frame = shell->GetMainFrameState();
    // The engine's window inside the frame's view holds the keyboard for
    // the frame: the frame is in front while either has it.
    if (inputs.frame.hostsViews && inputs.renderWindow.foreground) inputs.frame.foreground = true;
  }
  // An engine without a game (left in the shut-down state) still gets its
  // pass, as the engine's own loop gives it: its scripts can close it.
  GEngine->TickEngine(IdleInactive(inputs));
  if (GEngine && !closeAsked) {
    if (const int signal = StopSignalled()) {
      std::fprintf(stderr, "VexEditor: %s received: closing\n",
                   signal == SIGINT ? "SIGINT" : "SIGTERM");
      closeAsked = true;
      if (shell) shell->PostClose();
    } else if (GEngine->QuitRequested()) {
      closeAsked = true;
      if (shell) shell->PostClose();
    }
  }
  ticking = false;
}

bool CVexEditorApp::OnIdle() {
  if (ticking || !started) return false;
  TickHostedEngine();
  return GEngine != nullptr;
}

int CVexEditorApp::ExitInstance() {
  if (options.editor) {
    SetWindowButtonListener(nullptr);
    TakeEngineWindowOutOfViews(false);
  }
  ShutdownEngine();
  if (GetHostLuaSettings().console == &stdoutConsole) GetHostLuaSettings().console = nullptr;

  if (GScript.Initialized()) GScript.Release();
  if (GetHostShell() == shell) SetHostShell(nullptr);
  // The scripts may have ended the run as a failure (Exit(1)).
  if (exitCode == 0) exitCode = GetHostLuaSettings().exitStatus;
  return exitCode;
}
