#pragma once
// ORVSystem: the engine's one system object, reached through the exported
// GEngine by the host, the tools and the tests, and by the engine's own
// floors below it only as what they may see of it (EngineContext, through
// Engine()) and through their subsystems' accessors (EngineWorld(), ...),
// which read it. It holds the machine services (the driver, the settings
// kept between runs) and the live subsystems: the graphics device, physics,
// sound, the network device, input, the game and the world. Which of them
// exist is the engine state's to decide (SwitchToState):
//
//   state  meaning                 graphics physics sound input network game+world
//   0      shut down               -        -       -     -     -       -
//   1      no change (never kept)  kept     kept    kept  kept  kept    kept
//   2      single player           yes      yes     yes   yes   -       yes
//   3      dedicated server        -        yes     -     -     yes     yes
//   4      server with a display   yes      yes     yes   yes   yes     yes
//   5      client                  yes      yes     yes   yes   yes     yes
//
// Every subsystem but the graphics device and the game is created, driven
// and freed through its link (EngineLinks.h); until a subsystem exists its
// link makes nothing and its pointer stays null, so every user checks for
// null. The system object owns what it holds: subsystems are freed only by
// SwitchToState (state 0, or a state without them); the host's game and
// view, once made through the hooks OurGame and OurView, belong to the
// engine (the game to the system object, the view to the graphics device).
//
// Life: the creator (the host, or EngineMain) makes the object, stores it
// in GEngine, sets OurGame and OurView, and calls Initialize with the
// command line; the host then calls TickEngine on every idle pass (RunLoop
// does for a host without a message loop); deleting the object frees the
// demo recorder, passes through state 0 (which saves the configuration) and
// writes the settings back. GEngine must point to the object from before
// Initialize until the destructor has returned.
//
// The command line's "+" options (ParseCommandLine):
//   +connect host      connect to the host as a client (state 5)
//   +playrecording f   stay in state 0 for the host and scripts to play f
//   +dedicatedserver   run as a dedicated server (state 3)
//   +private           the server is not publicly listed
//   +name n            the player's name ("a b" and 'a b' lose their quotes)
//   +map m             the dedicated server's first map
//   +interface a       the address the server binds to
//   +speed 0-3         the connection-speed preset (another number: none)
//   +port n            the game port, cut to 16 bits (default 3455)
//   +maxfps n          at most n game ticks per second (0: no limit)
//   +password p        the server's password
//   +hwclass c         tnl, nv20, nv25, r200, nv30 or nv40 (any case)
//   +spectator...      the spectator proxy's node (SpectatorNode.h): a
//                      dedicated server as its source, or (+spectatorrelay)
//                      a relay that keeps the engine in the shut-down state
// An option whose value is not what it takes (a +maxfps, +port or +speed
// that is no whole number, a +hwclass of no such name) is not read, as
// though it were not there; OptionArguments and
// OptionValueRefused tell the host which words the engine reads.
// Texts the scripts' menu table VexMenu sees (host, playerName, passwd,
// speed, port) are set as its fields through the Lua API as each option is
// read, never pasted into Lua source, so any text arrives as it was typed.
//
// Nothing here reports failure except by value: Initialize answers 0 only
// where the platform cannot start (never on Linux); a graphics device that
// cannot start ends the process through FatalExit(1). Main thread only; one
// system object at a time.

#include <cstdint>
#include <memory>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/window/Window.h"

class EngineGame;
class GFile;
class GraphicsDevice;
class ORVSystem;
class InputSystem;
class MilesEngine;
class NetworkDevice2;
class ObjectPackageCache;
class PhysicsEngine;
class RenderDevice;
class SpectatorRun;
class SystemClock;
struct SpectatorOptions;
class View;
class World;
enum class SectionPass;

using OurGameHook = EngineGame* (*)();
using OurViewHook = View* (*)();

extern ORVSystem* GEngine;
// The host's factories of its game and view classes: set before
// Initialize, kept while the engine lives. The engine owns what they make.
extern OurGameHook OurGame;
extern OurViewHook OurView;

// The hardware classes "+hwclass" names, as the render device reports them.
enum HardwareClassOption : int {
  kHardwareClassNone = 0,
  kHardwareClassTnl = 1,
  kHardwareClassNv20 = 2,
  kHardwareClassNv25 = 3,
  kHardwareClassR200 = 4,
  kHardwareClassNv30 = 5,
  kHardwareClassNv40 = 6,
};

class ORVSystem : public EngineContext {
 public:
  static constexpr uint32_t kQuitRequested = 1;
  static constexpr uint16_t kDefaultPort = 3455;
  static constexpr int32_t kNoSpeed = 255;
  // The single-player step never passes one 29th of a second.
  static constexpr double kSinglePlayerMaxStep = 1.0 / 29.0;

  // On the machine's monotonic clock, or on the given one (tests; not
  // owned, must outlive the object). Creates no subsystem; reads the
  // settings file and installs the engine's answers to the core Lua globals
  // (IsDedicatedServer, Exit, the timer reset after a script's box), to the
  // input system and its libraries (the input system, the driver, the time
  // multiplier and step) and to the render window's quit request.
  ORVSystem();
  explicit ORVSystem(SystemClock* clock);
  ~ORVSystem() override;
  ORVSystem(const ORVSystem&) = delete;
  ORVSystem& operator=(const ORVSystem&) = delete;

  // Start-up: the package cache, the command line, the driver, the online
  // services (unavailable: there are no master servers), the
  // machine's addresses, the executable's path, then the first state: 3
  // for "+dedicatedserver" (starting the server, or state 0 when it cannot
  // start or its map does not load),
  // 5 for "+connect" (state 2 when the connection cannot start), none for
  // "+playrecording", else 2. Returns 1.
  int Initialize(InstanceHandle instance, const char* commandLine);

  // How the command line reads a word: -1 when it is no "+" option of the
  // engine, else the count of arguments the option takes (0 or 1).
  static int OptionArguments(const char* option);
  // What the option takes, when the value is not that (the option is then
  // not read); null when the option reads the value.
  static const char* OptionValueRefused(const char* option, const char* value);

  // Creates and frees subsystems to match state n (table above), telling
  // the scripts before and after: "Game:OnSwitchToState( n )" always (only
  // that when n is the current state), then "Game:BeforeChangeGameType( n )",
  // the change, "Game:AfterChangeGameType()". The frame period restarts at
  // 0 (state 5 takes it from Cfg.MaxFpsMP); states 2 to 5 restart the
  // driver's timer. An unknown state shows a box and changes nothing else.
  void SwitchToState(int n) override;
  // True when the graphics device exists and started; else a box, false,
  // and the device stays (its start failed).
  bool InitVideo();

  // One engine pass (FrameTick.cpp): measures the time since the last pass,
  // runs a game tick when the frame period has passed, drives the
  // per-frame services around it, sleeps in the background in single
  // player (pausing the sounds) and calls "Game_GC". inactive: the host's
  // window is not the active one. Allocates nothing; not reentrant.
  void TickEngine(bool inactive);
  // Ticks with inactive false, one window message per pass, until WM_QUIT
  // or Close.
  void RunLoop();
  // Asks RunLoop to end at its next pass.
  void Close() { flags |= kQuitRequested; }
  bool QuitRequested() const { return (flags & kQuitRequested) != 0; }
  // Real seconds gathered toward the next game tick.
  double AccumulatedTime() const { return frame.accumulator; }

  // Lists the machine's IPv4 addresses in ownAddresses, each once. False
  // when the interfaces cannot be read.
  bool ZoneAlarmNetworkAccessPopUp();
  // Adds each address (network byte order) as dotted text unless listed.
  void AddOwnAddresses(const uint32_t* addresses, int count);

  InstanceHandle GetInstance() const { return instance; }
  // Null without a graphics device.
  RenderDevice* GetRenderDevice() const;

  // --- Save games and screenshots (SaveGame.cpp) ----------------------------
  // The save-game stream: uint16 0x5E43, int32 version 3, then the
  // sections in this order: glass, the named chunk "AUDIOv01" holding the
  // sound state (empty without a sound engine), physics, pathfinding, the
  // run-time entities, the portals' and the death zones' switches. Only
  // the audio chunk carries its size: every other section is written
  // always, by its owner (EngineLinks.h). Delayed deletions go first, and
  // the sounds pause while the state is written. False when no level is
  // loaded (World::HoldsLevel) or a section could not be written (the
  // stream is then partial: SaveGameFile never leaves it behind).
  bool SaveGame(GFile* file);
  // Reads the same stream into the level loaded again (the sections restore
  // what changed). Another version shows "Different save version! Crash
  // possible!" and goes on: every section reader checks its bytes. The
  // audio chunk is stepped over without a sound engine and must keep its
  // content inside its size. "SaveGame:AfterLoadEntities()" runs after the
  // entity section. The whole stream is read and checked first, changing
  // nothing (RecordPass.h); only a stream every section of which passed is
  // applied. False when a section refuses: the level runs on as it was,
  // and the log names the file, the section, the record and the value
  // refused. (Were the apply to fail after the check passed, the level
  // would be unloaded and the sound state emptied, never left half
  // restored.)
  bool LoadGame(GFile* file);
  // The stream built in memory and read back through the checks a load
  // makes (against the level that wrote it), then written to a temporary
  // file beside path, put on the disk and renamed over path
  // (disk::ReplaceFile): a save the load would refuse fails, and the log
  // says why; a failed save leaves an old file whole. The temporary files
  // a killed save left beside path go first (disk::RemoveLeftoverTemporaries).
  bool SaveGameFile(const char* path) override;
  // LoadGame of the file's bytes (read whole through GFileMan); false for a
  // missing file.
  bool LoadGameFile(const char* path) override;
  // Saves the current picture as "../Data/Screenshots/ShotNNNN.bmp", the
  // first such name without a file (the folder made when missing). Returns
  // the name, or "" when nothing was saved (no graphics device, every name
  // taken, the device refused).
  String TakeScreenshot() const;
  static constexpr uint16_t kSaveGameToken = 0x5E43;
  static constexpr int32_t kSaveGameVersion = 3;

  // Written by the server browser (0 internet list, 1 local search) and a
  // client connect (2); read nowhere in the engine.
  int32_t connectionSource = 3;
  // The game controller (EngineGame).
  GameControl* Game() const override;

  InstanceHandle instance = nullptr;
  PhysicsEngine* physics = nullptr;
  MilesEngine* sound = nullptr;
  NetworkDevice2* network = nullptr;
  InputSystem* input = nullptr;
  EngineGame* game = nullptr;
  World* world = nullptr;
  GraphicsDevice* graphics = nullptr;
  uint32_t flags = 0;
  // True exactly after a switch to the dedicated-server state.
  bool serverFlag = false;

  // What the command line said.
  bool connect = false;
  bool dedicated = false;
  bool playRecording = false;
  std::unique_ptr<SpectatorOptions> spectatorOptions;
  // The spectator node those options made, ticked with every frame.
  std::unique_ptr<SpectatorRun> spectator;
  String host = "";
  String playerName = "";
  String password = "";
  String recordingFile = "";
  int32_t speed = kNoSpeed;
  int32_t hardwareClass = kHardwareClassNone;
  String map = "";
  // The single-player game's "+map" loaded nothing: the game was not
  // started on another level, and the engine went back to the shut-down
  // state (as a server whose level does not load does).
  bool mapNotLoaded = false;
  bool isPrivate = false;
  uint16_t port = kDefaultPort;
  // "+maxfps" was given: its frame period holds once the first state is
  // entered (a state switch otherwise restarts the period at 0).
  bool maxFpsGiven = false;
  double maxFpsPeriod = 0.0;

  // Kept for the server browser and the network device.
  int32_t serverBrowserHandle = 0;
  // The online services' availability: always false here.
  bool gameSpyAvailable = false;
  // The machine's IPv4 addresses as dotted text.
  DynamicArray<String> ownAddresses;

 private:
  // TickEngine's state, carried from pass to pass.
  struct FrameState {
    double accumulator = 0.0;
    bool lastInactive = true;
    bool wasSleeping = true;
    int32_t pausedSounds = -1;
    int32_t passes = 0;
    bool counting = false;
    uint32_t counterStart = 0;
    // How late the sleeps waiting for a tick woke, in seconds (learnt).
    double wakeLate = 0.0;
  };

  void ParseCommandLine(const char* commandLine);
  void EnterFirstState();
  // Makes the node the spectator options ask for.
  void StartSpectatorNode();
  void StartConnecting();
  void ApplyCommandLineFramePeriod();

  // The steps of the state switches (EngineStates.cpp).
  void ShutDownSubsystems();
  void RequireVideo();
  void PhysicsStep();
  void SoundStep();
  void InputStep();
  void GameStep();
  void ApplyObstruction(int target);
  void CreateNetworkIfMissing();
  void FreeNetwork();
  void FreeSound();
  void FreeInput();
  void FreeGraphics();
  void SetClientFramePeriod();

  void RunFrame(bool inactive);
  // Sleeps most of the remaining seconds before the next tick is due.
  void WaitForTick(double remaining);

  // The save game's sections after the header, read with the pass
  // (SaveGame.cpp); false, with the section that refused in refusedSection,
  // when one refuses.
  bool ReadSaveGame(GFile* file, SectionPass pass, const char*& refusedSection);
  // LoadGame, the log naming the file as name.
  bool LoadGameNamed(GFile* file, const char* name);
  // Whether the world is no longer the level a load restored into: another
  // world, or the level released since the count was `released`.
  bool ScriptsDroppedLevel(const World* level, uint32_t released) const;
  // Removes the temporary files saves killed while they wrote left in the
  // data folder and its folders (disk::RemoveLeftoverTemporariesIn).
  void RemoveSaveLeftovers();

  FrameState frame;
};

// "<folder>/ShotNNNN.bmp" for the first n from 0 whose file does not exist
// (four digits at least: Shot9999.bmp is followed by Shot10000.bmp); ""
// when every name is taken.
String FirstFreeScreenshotName(const char* folder);

// The client's ticks per second for a value of Cfg.MaxFpsMP: at most 250,
// and 125 for 0 (missing) or a value below 0.
int ClientFramesPerSecond(int maxFpsMP);

// The engine's own main routine for a host without a message loop: makes
// the system object, initialises it with the command line, runs RunLoop,
// deletes it. 0 after a normal end; 1 when the engine failed on the way
// (an exception reached it: the crash report is shown first).
int EngineMain(InstanceHandle instance, const char* commandLine);
