#pragma once
// EngineContext: what every floor of the engine may see of the running
// engine without knowing the system object above them all: its state, its
// clock and settings, the timing of its ticks, the object packages, and the
// few engine-wide operations the scripts may ask for (a state switch, a save
// game). The system object (engine/system/ORVSystem.h) is the one
// implementation. The engine's wiring (WireEngine, system/wiring/
// EngineWiring.h, run by the system object when it is made and by the
// tools and tests first thing) installs the link behind Engine(), which
// answers from whichever system object GEngine names: code on any floor
// asks Engine() and finds null before the wiring has run and while no
// system object runs (tools, a test of one subsystem).
//
// The subsystems themselves (the graphics device, the world, physics, sound,
// input, the network device) are reached through accessors on their own
// floors (EngineGraphics(), EngineWorld(), ...), installed the same way; the
// game controller, which sits at the top with the system object, through
// the interface below (GameControl.h). Main thread only.

#include <cstdint>

#include "core/base/String.h"
#include "core/system/driver/RegistryManager.h"
#include "core/system/driver/SystemDriver.h"
#include "core/system/engine/EngineLink.h"

class GameControl;
class ObjectPackageCache;
class SystemClock;

// The engine's states.
enum EngineState : int {
  kStateShutDown = 0,
  kStateNoChange = 1,
  kStateSinglePlayer = 2,
  kStateDedicatedServer = 3,
  kStateServer = 4,
  kStateClient = 5,
};

class EngineContext {
 public:
  EngineContext() = default;
  // The driver on the given clock (tests; not owned).
  explicit EngineContext(SystemClock* clock) : driver(clock) {}
  virtual ~EngineContext() = default;
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  int GetGameState() const { return state; }
  bool InServerMode() const { return state == kStateDedicatedServer || state == kStateServer; }
  void SetTimeMultiplier(double multiplier) { timeMultiplier = multiplier; }
  void ResetTimer() { driver.ResetTimer(); }

  // The game controller; null before a state with a game begins.
  virtual GameControl* Game() const = 0;
  // The system object's state switch and save games (ORVSystem.h says what
  // each does).
  virtual void SwitchToState(int n) = 0;
  virtual bool SaveGameFile(const char* path) = 0;
  virtual bool LoadGameFile(const char* path) = 0;

  SystemDriver driver;
  RegistryManager registry;
  // Object packages by file name, for the world; made by Initialize.
  ObjectPackageCache* packageCache = nullptr;
  int32_t state = kStateShutDown;
  // Game seconds per real second.
  double timeMultiplier = 1.0;
  // Counted passes in the last full second.
  int32_t framesPerSecond = 0;
  // Seconds handed to the last game tick.
  float lastStep = 0;
  // The least time between game ticks; 0: a tick on every pass that saw
  // time pass.
  double framePeriod = 0.0;
  // The machine's own public IPv4 address as the server list saw it (0:
  // unknown), and where the server being joined was found: 0 the internet
  // list, 1 the local network search, 2 an address typed in.
  uint32_t ownPublicAddress = 0;
  int32_t serverSource = 0;
  // The address the command line's "+interface" gave a server to bind to
  // ("": every address); the menus' server start takes it too.
  String interfaceAddress = "";
};

// The running engine; null while no system object is installed.
extern EngineLink<EngineContext> GEngineContext;
inline EngineContext* Engine() { return GEngineContext.Get(); }
