/*
 * Gives engine tests a fixture that builds an ORVSystem per test and turns its calls into the
 * subsystems into lines of text. SetUp points gLog at the fixture's log, installs the fakes as
 * engine links, loads the Lua hooks, and only then constructs the engine. From there the fakes and
 * the Lua hooks both go through Record, while plain fields on the fakes choose what calls return
 * or keep values for a test to read. A test drives the engine, then takes the log with Take and
 * can narrow it with Only. TearDown deletes the engine first, while log, links and script still
 * exist, and then puts the globals back.
 */
#pragma once
// A system object on a fake clock with recording fakes behind every link,
// the null renderer under SDL's dummy video driver, and a Lua state whose
// game hooks write into the same log as the fakes, so a test reads one list
// of everything that happened, in order:
//   "lua OnSwitchToState 2", "physics.Create", "Game:Init 2 GPSI-W", ...
// "Game:Init" lines carry the state and the subsystems that existed then
// (G graphics, P physics, S sound, I input, N network, W world; '-' absent).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/FatalExit.h"
#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/window/MessageHandler.h"
#include "net/UdpMessage.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/View.h"
#include "system/EngineGame.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

namespace enginetest {

using Log = std::vector<std::string>;

// Points at the running test's log. It is null outside SetUp and TearDown, and Record then drops
// the event, so a late call from a fake does no harm.
inline Log* gLog = nullptr;

inline void Record(const std::string& event) {
  if (gLog) gLog->push_back(event);
}

// Distinct, never-dereferenced pointers of the subsystems' classes: the
// spine only hands them back to the links.
template <class T>
T* Token(int n) {
  // Each T gets its own static array, so tokens of two classes never share an address. The modulo
  // keeps the index inside the 64 bytes. The same n yields the same pointer again, so a re-created
  // subsystem can't be told from the old one by address; the alive counters and the log tell them
  // apart.
  static char storage[64];
  return reinterpret_cast<T*>(&storage[n % 64]);
}

// Reads GEngine without a null check, so callers must make sure an engine is set, as LuaRecord
// does. The letter positions are fixed: an engine with only graphics and input gives "G--I--".
inline std::string Present() {
  ORVSystem* e = GEngine;
  std::string s;
  s += e->graphics ? 'G' : '-';
  s += e->physics ? 'P' : '-';
  s += e->sound ? 'S' : '-';
  s += e->input ? 'I' : '-';
  s += e->network ? 'N' : '-';
  s += e->world ? 'W' : '-';
  return s;
}

struct FakePhysics : PhysicsLink {
  // Create calls minus Destroy calls. Zero after the engine is gone means they balanced, and a
  // second Destroy would show as -1. The sound, input, network and world fakes count the same way.
  int alive = 0;
  PhysicsEngine* Create() override {
    Record("physics.Create");
    ++alive;
    return Token<PhysicsEngine>(1);
  }
  void Destroy(PhysicsEngine*) override {
    Record("physics.Destroy");
    --alive;
  }
  void ResetStepRate(PhysicsEngine*) override { Record("physics.ResetStepRate"); }
  // Only the update flag reaches the text; the time step is left out, so expected logs don't
  // depend on the clock.
  void Tick(PhysicsEngine*, float, bool update) override {
    Record(update ? "physics.Tick update" : "physics.Tick");
  }
  // The angles go into fields instead of the text, so a test can compare them as numbers, with a
  // tolerance if needed. Only the latest call's values are kept.
  void MultiPlayerAction(PhysicsObject*, float yaw, float pitch, float) override {
    Record("physics.MultiPlayerAction");
    lastYaw = yaw;
    lastPitch = pitch;
  }
  // Plain queries such as this one and StepRate answer without recording, so how often the engine
  // asks doesn't change the log.
  float Facing(PhysicsObject*) override { return facing; }
  float lastYaw = 0, lastPitch = 0, facing = 0;
  // The physics section: these bytes are written, and read back whole.
  std::string section = "PHYS";
  // Set to false to make SavePhysics fail: the event is still recorded, but the && stops before
  // anything is written to the file.
  bool saves = true;
  std::string loaded;
  void SetStepRate(PhysicsEngine*, int rate) override {
    Record("physics.SetStepRate " + std::to_string(rate));
  }
  // A constant that SetStepRate doesn't change; the rate the engine asked for is found in the log.
  int StepRate(PhysicsEngine*) override { return 61; }
  void ApplyTweaks(PhysicsEngine*) override { Record("physics.ApplyTweaks"); }
  // The tweak block: one byte 0x7E, read back only whole.
  bool PackTweaks(PhysicsEngine*, UdpMessage* message) override {
    Record("physics.PackTweaks");
    message->WriteByte(0x7E);
    return true;
  }
  bool ReadTweaks(PhysicsEngine*, UdpMessage* message) override {
    Record("physics.ReadTweaks");
    // The remaining size is tested first, so a message that is already used up returns false
    // without reading past its end.
    return message->GetSize() - message->GetPos() >= 1 && message->ReadByte() == 0x7E;
  }
  void SetEnemyPredictionInterpolation(PhysicsEngine*, bool on) override {
    Record(on ? "physics.EnemyPrediction on" : "physics.EnemyPrediction off");
  }
  bool SavePhysics(PhysicsEngine*, GFile* file) override {
    Record("physics.SavePhysics");
    return saves && file->Write(section.data(), int(section.size())) > 0;
  }
  // A section other than the one written stands for a save of another
  // level; the check reads it and changes nothing.
  bool LoadPhysics(PhysicsEngine*, GFile* file, RecordPass pass) override {
    std::string read(section.size(), '\0');
    // Both the length and the bytes must match. With the default "PHYS", a file that ends after
    // three bytes fails on the count, and four other bytes fail on the comparison.
    const bool fits = file->Read(read.data(), int(read.size())) == int(read.size()) && read == section;
    // Leaves before Record, so a check pass adds no event and the log shows only passes that
    // really load.
    if (pass == RecordPass::kCheck) return fits;
    Record("physics.LoadPhysics");
    // Kept even when the section doesn't fit, so loaded shows what the load pass got, not that it
    // succeeded.
    loaded = read;
    return fits;
  }
};

struct FakeSound : SoundLink {
  int alive = 0;
  bool starts = true;
  bool providerOpens = true;
  bool suitableOpens = true;
  bool hasProvider = false;
  // Handed out by PauseCurrentlyPlayingSounds. ResumeSounds logs the handle it is given, so
  // "sound.Resume 7" proves the engine passed back the one it received.
  int pauseHandle = 7;
  MilesEngine* Create() override {
    Record("sound.Create");
    ++alive;
    // A new sound engine starts without a provider, so one opened before a restart doesn't carry
    // over and hide a missing provider call.
    hasProvider = false;
    return Token<MilesEngine>(2);
  }
  bool StartedOk(MilesEngine*) override {
    Record("sound.StartedOk");
    return starts;
  }
  std::string OutputName(MilesEngine*) override { return "a fake output"; }
  std::string StartError(MilesEngine*) override { return "no output device"; }
  void Destroy(MilesEngine*) override {
    Record("sound.Destroy");
    --alive;
  }
  void SetDefaultObstruction(MilesEngine*, bool on) override {
    Record(on ? "sound.DefaultObstruction on" : "sound.DefaultObstruction off");
  }
  void SetObstructionProperties(MilesEngine*, float a, float b, float c, float d, float e, float f,
                                float g) override {
    char text[192];
    // %g drops trailing zeros, so 1.0f appears as "1" and 0.5f as "0.5"; expected lines must use
    // that form. Seven floats take at most 12 characters each, so the buffer has room to spare.
    std::snprintf(text, sizeof(text), "sound.Obstruction %g %g %g %g %g %g %g", a, b, c, d, e, f,
                  g);
    Record(text);
  }
  bool Set3DSoundProvider(MilesEngine*, const char* name) override {
    Record(std::string("sound.Set3DSoundProvider ") + name);
    // A failed open also clears a provider that was open before. With providerOpens false and
    // suitableOpens true, HasSoundProvider is false after this call and true again after
    // SetMostSuitableProvider.
    hasProvider = providerOpens;
    return providerOpens;
  }
  bool SetMostSuitableProvider(MilesEngine*) override {
    Record("sound.SetMostSuitableProvider");
    hasProvider = suitableOpens;
    return suitableOpens;
  }
  bool HasSoundProvider(MilesEngine*) override { return hasProvider; }
  void SetPlayerOrientation(MilesEngine*, const Vector& front, const Vector& up) override {
    char text[160];
    std::snprintf(text, sizeof(text), "sound.SetPlayerOrientation %g %g %g / %g %g %g", front.x,
                  front.y, front.z, up.x, up.y, up.z);
    Record(text);
  }
  void Tick(MilesEngine*, float) override { Record("sound.Tick"); }
  void StopFinishedSounds(MilesEngine*) override { Record("sound.StopFinishedSounds"); }
  int PauseCurrentlyPlayingSounds(MilesEngine*) override {
    Record("sound.Pause");
    return pauseHandle;
  }
  void ResumeSounds(MilesEngine*, int handle) override {
    Record("sound.Resume " + std::to_string(handle));
  }
  // The sound state: these bytes are written, and read back whole.
  std::string state = "SOUNDSTATE";
  std::string loadedState;
  void SaveGamePauseSounds(MilesEngine*) override { Record("sound.SaveGamePause"); }
  void SaveGameResumeSounds(MilesEngine*) override { Record("sound.SaveGameResume"); }
  bool SaveAudio(MilesEngine*, GFile* file) override {
    Record("sound.SaveAudio");
    return file->Write(state.data(), int(state.size())) > 0;
  }
  // The check reads the state and changes nothing.
  bool LoadAudio(MilesEngine*, GFile* file, RecordPass pass) override {
    std::string read(state.size(), '\0');
    // Same rule as the physics section: a short read or one differing byte makes the state not
    // whole.
    const bool whole = file->Read(read.data(), int(read.size())) == int(state.size()) && read == state;
    if (pass == RecordPass::kCheck) return whole;
    Record("sound.LoadAudio");
    loadedState = read;
    return whole;
  }
  void LoadReset(MilesEngine*) override { Record("sound.LoadReset"); }
  void SetSpeed(MilesEngine*, float pitch) override {
    char text[64];
    std::snprintf(text, sizeof(text), "sound.SetSpeed %g", pitch);
    Record(text);
  }
  void SetLowPass(MilesEngine*, float value) override {
    char text[64];
    std::snprintf(text, sizeof(text), "sound.SetLowPass %g", value);
    Record(text);
  }
  void Reset(MilesEngine*) override { Record("sound.Reset"); }
};

struct FakeInput : InputLink {
  int alive = 0;
  bool mouseLocked = false;
  InputSystem* Create() override {
    Record("input.Create");
    ++alive;
    return Token<InputSystem>(3);
  }
  void Destroy(InputSystem*) override {
    Record("input.Destroy");
    --alive;
  }
  void Reset(InputSystem*) override { Record("input.Reset"); }
  void Tick(InputSystem*) override { Record("input.Tick"); }
  bool IsMouseLocked(InputSystem*) override { return mouseLocked; }
  void SetUseDInput(InputSystem*, bool on) override {
    Record(on ? "input.SetUseDInput on" : "input.SetUseDInput off");
  }
};

struct FakeNetwork : NetworkLink {
  int alive = 0;
  bool serverStarts = true;
  bool clientStarts = true;
  bool mapLoads = true;
  bool demoPlaying = false;
  // Null by default, meaning no local player; a test sets it together with FakeWorld's playerBody,
  // which PhysicsObjectOf returns for whatever entity it is asked about.
  Entity* localPlayer = nullptr;
  NetworkDevice2* Create() override {
    Record("network.Create");
    ++alive;
    return Token<NetworkDevice2>(4);
  }
  void Destroy(NetworkDevice2*) override {
    Record("network.Destroy");
    --alive;
  }
  void SetPublicServer(NetworkDevice2*, bool on) override {
    Record(on ? "network.SetPublicServer yes" : "network.SetPublicServer no");
  }
  bool NetworkServer(NetworkDevice2*, const String& map, const String& password,
                     const String& address, uint16_t port) override {
    // Fields are joined by single spaces in the order map, password, address, port. Empty password
    // text therefore leaves two spaces in a row, which an expected line must contain.
    Record(std::string("network.NetworkServer ") + map.AsChar() + " " + password.AsChar() + " " +
           address.AsChar() + " " + std::to_string(port));
    return serverStarts;
  }
  bool LoadNewMap(NetworkDevice2*, const String& map) override {
    Record(std::string("network.LoadNewMap ") + map.AsChar());
    return mapLoads;
  }
  bool NetworkClientAndConnect(NetworkDevice2*, const char* host, const String& password,
                               uint16_t port, bool flag) override {
    // The host is a raw pointer appended to a string, so it must not be null.
    Record(std::string("network.NetworkClientAndConnect ") + host + " " + password.AsChar() + " " +
           std::to_string(port) + (flag ? " true" : " false"));
    return clientStarts;
  }
  void PreTick(NetworkDevice2*, float) override { Record("network.PreTick"); }
  void PostTick(NetworkDevice2*) override { Record("network.PostTick"); }
  Entity* GetLocalPlayer(NetworkDevice2*) override { return localPlayer; }
  void UpdateDemoRecorder() override { Record("demo.Update"); }
  bool IsDemoPlayingBack() override { return demoPlaying; }
  void DestroyDemoRecorder() override { Record("demo.Destroy"); }
  void StartHttp() override { Record("http.Start"); }
  void ThinkHttp() override { Record("http.Think"); }
  void StopHttp() override { Record("http.Stop"); }
};

struct FakeWorld : WorldLink {
  int alive = 0;
  PhysicsObject* playerBody = nullptr;
  World* Create() override {
    Record("world.Create");
    ++alive;
    return Token<World>(5);
  }
  void Destroy(World*) override {
    Record("world.Destroy");
    --alive;
  }
  void Release(World*) override { Record("world.Release"); }
  void Tick(World*, float) override { Record("world.Tick"); }
  void DeleteDelayedEntities(World*) override { Record("world.DeleteDelayedEntities"); }
  PhysicsObject* PhysicsObjectOf(Entity*) override { return playerBody; }
  void UpdatePhysicsEntities(World*) override { Record("world.UpdatePhysicsEntities"); }
  void SetPathfinderViewport(World*, View*) override { Record("world.SetPathfinderViewport"); }
  bool LoadLevel(World*, const String& map) override {
    Record(std::string("world.LoadLevel ") + map.AsChar());
    // The attempt is recorded before the result is chosen, so a failed load still leaves its line
    // in the log.
    return levelLoads;
  }
  bool levelLoads = true;
};

struct FakeRender : RenderLink {
  Vector camera = Vector(0, 0, 0);
  void InitView(View*) override { Record("render.InitView"); }
  void SetViewWorld(View*, World* world) override {
    // A null world gets its own text, so a test can see the view being detached from a world as
    // well as attached.
    Record(world ? "render.SetViewWorld" : "render.SetViewWorld none");
  }
  void RenderView(DeviceView*, float) override { Record("render.RenderView"); }
  Vector CameraRotation(DeviceView*) override { return camera; }
  void SetScreenFlag(DeviceView*, bool on) override {
    Record(on ? "render.ScreenFlag on" : "render.ScreenFlag off");
  }
  void TickMaterials(GraphicsDevice*, float) override { Record("render.TickMaterials"); }
  // Changed by SetOverlayFlags without an event; a test checks the flags by reading this field.
  uint8_t overlay = 1;
  uint8_t GetOverlayFlags(DeviceView*) override { return overlay; }
  void SetOverlayFlags(DeviceView*, uint8_t flags) override { overlay = flags; }
};

inline const char* ScreenName(GameScreen screen) {
  // There is no default label, so compilers that warn about unhandled enumerators can point here
  // when a screen is added. The "?" covers values outside the enum.
  switch (screen) {
    case GameScreen::Menu:
      return "menu";
    case GameScreen::MagicBoard:
      return "board";
    case GameScreen::MapSelect:
      return "map";
  }
  return "?";
}

struct FakeUi : InterfaceLink {
  // Indexed by the screen's integer value, so the GameScreen values must stay within 0 to 2; a
  // further screen needs a larger array as well as a name in ScreenName.
  bool active[3] = {false, false, false};
  bool consoleOpen = false;
  bool IsScreenActive(GraphicsDevice*, GameScreen screen) override { return active[int(screen)]; }
  void ActivateScreen(GraphicsDevice*, GameScreen screen, bool on) override {
    Record(std::string("ui.") + ScreenName(screen) + (on ? " on" : " off"));
    // Stored so that IsScreenActive reports what the engine last set. A test may also write the
    // array directly to start with a screen open, without adding an event.
    active[int(screen)] = on;
  }
  bool IsConsoleOpen(GraphicsDevice*) override { return consoleOpen; }
  void ActivateConsole(GraphicsDevice*, bool open, int mode) override {
    Record(std::string("ui.console ") + (open ? "open " : "close ") + std::to_string(mode));
    consoleOpen = open;
  }
  void TickConsole(GraphicsDevice*) override { Record("ui.console Tick"); }
  void ActivateScoreboard(GraphicsDevice*, bool on) override {
    Record(on ? "ui.scoreboard on" : "ui.scoreboard off");
  }
};

class TestGame : public EngineGame {
 public:
  // Logs the deletion so its place among the subsystems' Destroy events can be checked.
  ~TestGame() override { Record("game.delete"); }
  void HandleInput() override { Record("game.HandleInput"); }
};

inline EngineGame* MakeTestGame() {
  Record("OurGame");
  return new TestGame;
}

// A real view (the graphics device owns and deletes it), driven only
// through the fake render link.
inline View* MakeTestView() {
  Record("OurView");
  return new View;
}

// Record(text) from Lua; "Game:Init" gets the state and the subsystems.
inline int LuaRecord(lua_State* L) {
  // lua_tostring gives null for nil, tables and the like, and a std::string can't be built from
  // null; such arguments are recorded as an empty event.
  std::string text = lua_tostring(L, 1) ? lua_tostring(L, 1) : "";
  // Only the exact text is extended, and only with an engine set, because Present dereferences
  // GEngine. State 2 with all but the network present becomes "Game:Init 2 GPSI-W".
  if (text == "Game:Init" && GEngine)
    text += " " + std::to_string(GEngine->state) + " " + Present();
  Record(text);
  return 0;
}

// The scripts' side of the engine, each hook recording itself.
inline constexpr const char kGameScript[] = R"(
Game = { Paused = false }
function Game:OnSwitchToState(n) Record("lua OnSwitchToState " .. n) end
function Game:BeforeChangeGameType(n) Record("lua BeforeChangeGameType " .. n) end
function Game:AfterChangeGameType() Record("lua AfterChangeGameType") end
function Game:Init() Record("Game:Init") end
function Game_Tick(dt) Record("lua Game_Tick") lastTick = dt end
function Game_Tick2(dt) Record("lua Game_Tick2") end
function Game_Tick3(dt) Record("lua Game_Tick3") end
function Game_GC() Record("lua Game_GC") end
Cfg = { SoundProvider3D = "OpenAL Soft" }
function Cfg:Save() Record("lua Cfg:Save") end
VexMenu = {}
function VexMenu_ConnectionSpeedPreset(n) Record("lua VexMenu_ConnectionSpeedPreset " .. n) end
Lev = { _Name = "NoName" }
)";

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The final 1 overwrites a value already in the environment, so a developer's own setting
    // can't open a real window.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("VEX_REGISTRY_INI", (settings / "registry.ini").c_str(), 1);
    // The start-up report is the StartupReport tests' to read.
    GEngineLog.SetTerminal(false);
    ClearWindowMessages();
    SetRenderModule(VEX_BIN_DIR "/rendmod_null.so");
    previousSink = SetMessageSink(&boxes);
    gLog = &log;
    // The order is positional and must follow EngineLinks. The previous set is kept for TearDown
    // to restore.
    previousEngineLinks = SetEngineLinks({&physics, &sound, &input, &network, &world, &render, &ui});
    // A failed ASSERT leaves SetUp at once with engine still null. GoogleTest skips the test body
    // but still runs TearDown, which copes because deleting null does nothing.
    ASSERT_TRUE(GScript.Init());
    // The hooks look up Record when they run, so it has to be registered before the engine can
    // call the first one.
    GScript.RegisterFunction("Record", LuaRecord);
    ASSERT_TRUE(GScript.DoBuffer(kGameScript, "=game"));
    OurGame = MakeTestGame;
    OurView = MakeTestView;
    engine = new ORVSystem(&clock);
    GEngine = engine;
  }

  void TearDown() override {
    // Must come first: the engine's destructor may still call links and Lua hooks, and its events
    // belong in the log.
    DeleteEngine();
    OurGame = nullptr;
    OurView = nullptr;
    GScript.Release();
    // The fakes are members of this fixture and die with it, so leaving them installed would leave
    // the global links dangling. The same goes for gLog and the message sink below.
    SetEngineLinks(previousEngineLinks);
    gLog = nullptr;
    SetMessageSink(previousSink);
    SetRenderModule(nullptr);
    ClearWindowMessages();
    unsetenv("VEX_REGISTRY_INI");
    GEngineLog.SetTerminal(true);
  }

  // A test may call this itself to read the shutdown events; the later call from TearDown then
  // finds null and does nothing. GEngine is cleared only after the delete, so this function leaves
  // it set while the destructor runs.
  void DeleteEngine() {
    delete engine;
    engine = nullptr;
    GEngine = nullptr;
  }

  // The log since the last call.
  Log Take() {
    Log taken;
    // Swapping empties the log but keeps the same vector object, so gLog stays valid and later
    // events start a fresh list.
    taken.swap(log);
    return taken;
  }

  // Events of the log that start with one of the prefixes.
  static Log Only(const Log& events, const std::vector<std::string>& prefixes) {
    Log out;
    for (const std::string& event : events)
      for (const std::string& prefix : prefixes)
        if (event.compare(0, prefix.size(), prefix) == 0) {
          out.push_back(event);
          // Stops at the first match so an event is listed once even if several prefixes fit:
          // "sound.Tick" with the prefixes "sound." and "sound.Tick" appears a single time. The
          // original order is kept.
          break;
        }
    return out;
  }

  // A Lua expression's value as text ("nil" for nil).
  std::string LuaText(const std::string& expression) {
    lua_State* L = GScript.GetState();
    // The stack height is saved and restored below, so neither a result nor an error message left
    // by DoBuffer piles up over repeated calls.
    const int top = lua_gettop(L);
    std::string out = "<error>";
    // Wrapping in tostring turns nil and booleans into text. LuaText("Lev._Name") gives "NoName"
    // as the script sets it, while an expression that fails to compile or run leaves "<error>".
    if (GScript.DoBuffer(("return tostring(" + expression + ")").c_str(), "=test"))
      out = lua_tostring(L, -1);
    // Done after the copy into out, since Lua may free the string once it is off the stack.
    lua_settop(L, top);
    return out;
  }

  TempFolder settings;
  // The engine is given a pointer to this clock. TearDown deletes the engine before the members
  // are destroyed, so the clock outlives it.
  FakeClock clock;
  Log log;
  RecordingMessageSink boxes;
  MessageSink* previousSink = nullptr;
  EngineLinks previousEngineLinks;
  FakePhysics physics;
  FakeSound sound;
  FakeInput input;
  FakeNetwork network;
  FakeWorld world;
  FakeRender render;
  FakeUi ui;
  ORVSystem* engine = nullptr;
};

}  // namespace enginetest
