#pragma once
// The seams between the engine's spine (the system object, its states and
// frame, the game controller) and the subsystems it creates, drives and
// frees: physics, sound, input, the network device with the demo recorder
// and the HTTP layer, the world, and the parts of rendering and of the user
// interface that belong to the graphics device.
//
// The system object holds each subsystem by a pointer to its own class
// (PhysicsEngine*, MilesEngine*, ...). It never calls such an object
// directly: every creation, call and release goes through the seam of that
// subsystem, one interface each, installed in one table (GetEngineSeams).
// So the spine builds before its subsystems exist, and tests install
// recording fakes that answer with tokens and log every call in order. The
// interfaces live here, on the ground floor, so that a floor below the
// system object that must ask a subsystem above it for something (the world
// the loading screen's progress, the WORLD library the sound's speed, the
// console the demo recorder) goes through the same seam the tests watch.
//
// The base class of each seam is the subsystem's absence: its Create makes
// nothing (the pointer stays null and every user skips it), its queries
// answer "no" and its calls do nothing. A subsystem that lands supplies a
// derived seam over its real class and the system object makes it the
// default (SetDefaultEngineSeams, called by the engine's wiring:
// engine/system/wiring/EngineWiring.cpp); nothing else in the
// spine changes. For example the sound engine's seam is
//
//   class MilesSoundSeam : public SoundSeam {
//     MilesEngine* Create() override { return MilesEngine::Create(); }
//     bool StartedOk(MilesEngine* s) override { return s->StartedOk(); }
//     void Destroy(MilesEngine* s) override { delete s; }
//     void Tick(MilesEngine* s, float seconds) override { s->Tick(seconds); }
//     ...
//   };
//
// The seams are called only with the object their own Create returned,
// never with null (the spine checks first), and only on the main thread.
// What each operation must do is the subsystem's own contract; the lines
// below say what the spine relies on.

#include <string>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/math/Vector.h"

class DeviceView;
class Entity;
class GFile;
class GraphicsDevice;
class InputSystem;
class MilesEngine;
class NetworkDevice2;
namespace gamespy {
struct ServerEntry;
}
class PhysicsEngine;
class PhysicsObject;
class String;
class UdpMessage;
class View;
class World;

// The physics engine: made when a state with physics begins (2 to 5).
class PhysicsSeam {
 public:
  virtual ~PhysicsSeam() = default;
  // A new engine, already through its Init; null: no physics.
  virtual PhysicsEngine* Create() { return nullptr; }
  virtual void Destroy(PhysicsEngine*) {}
  // A state that keeps its engine sets the steps per second back to 45.
  virtual void ResetStepRate(PhysicsEngine*) {}
  // Steps every physics world; updateEntities only for the multiplayer
  // client.
  virtual void Tick(PhysicsEngine*, float /*seconds*/, bool /*updateEntities*/) {}
  // The local player's view angles (radians) for the frame, multiplayer.
  virtual void MultiPlayerAction(PhysicsObject*, float /*yaw*/, float /*pitch*/,
                                 float /*seconds*/) {}
  // The body's facing (radians, the yaw a command carries); 0 without one.
  virtual float Facing(PhysicsObject*) { return 0.0f; }
  // Reads the physics tweaks from the scripts' tables again.
  virtual void ApplyTweaks(PhysicsEngine*) {}
  // The physics steps per second (WORLD.SetPhysicsFPS clamps them first).
  virtual void SetStepRate(PhysicsEngine*, int /*stepsPerSecond*/) {}
  // The steps per second; 0 without physics.
  virtual int StepRate(PhysicsEngine*) { return 0; }
  // The tweak block of a server's load-level message: written from the
  // engine's tweaks, or read into them (false: damaged, nothing taken).
  // Both false without physics, which writes and reads nothing.
  virtual bool PackTweaks(PhysicsEngine*, UdpMessage*) { return false; }
  virtual bool ReadTweaks(PhysicsEngine*, UdpMessage*) { return false; }
  // The multiplayer switch that smooths other players' predicted motion.
  virtual void SetEnemyPredictionInterpolation(PhysicsEngine*, bool) {}
  // The physics section of a save game: the engine's record, then one
  // record per physics world. False when it could not be written or read.
  virtual bool SavePhysics(PhysicsEngine*, GFile*) { return true; }
  virtual bool LoadPhysics(PhysicsEngine*, GFile*) { return true; }
};

// The sound engine: made in states 2, 4 and 5.
class SoundSeam {
 public:
  virtual ~SoundSeam() = default;
  // A new engine, which may have failed to start (see StartedOk); null: no
  // sound.
  virtual MilesEngine* Create() { return nullptr; }
  // False when the library or its output did not start: the spine then
  // destroys it and runs without sound.
  virtual bool StartedOk(MilesEngine*) { return false; }
  // For the start-up report: what a started engine plays through, or why
  // one did not start ("" when it cannot say).
  virtual std::string OutputName(MilesEngine*) { return std::string(); }
  virtual std::string StartError(MilesEngine*) { return std::string(); }
  virtual void Destroy(MilesEngine*) {}
  virtual void SetDefaultObstruction(MilesEngine*, bool) {}
  virtual void SetObstructionProperties(MilesEngine*, float, float, float, float, float, float,
                                        float) {}
  // Opens the named 3D provider; false when it cannot.
  virtual bool Set3DSoundProvider(MilesEngine*, const char* /*name*/) { return false; }
  virtual bool SetMostSuitableProvider(MilesEngine*) { return false; }
  // True while a 3D provider is open (its handle is not -1).
  virtual bool HasSoundProvider(MilesEngine*) { return false; }
  virtual void SetPlayerOrientation(MilesEngine*, const Vector& /*front*/, const Vector& /*up*/) {}
  virtual void Tick(MilesEngine*, float /*seconds*/) {}
  virtual void StopFinishedSounds(MilesEngine*) {}
  // A handle for the sounds it paused, -1 for none.
  virtual int PauseCurrentlyPlayingSounds(MilesEngine*) { return -1; }
  virtual void ResumeSounds(MilesEngine*, int /*handle*/) {}
  // The save game's pause around writing, the sound state in its audio
  // chunk (Load empties the state first and leaves it empty when it
  // refuses the bytes), and the empty state of a save made without sound.
  virtual void SaveGamePauseSounds(MilesEngine*) {}
  virtual void SaveGameResumeSounds(MilesEngine*) {}
  virtual bool SaveAudio(MilesEngine*, GFile*) { return false; }
  virtual bool LoadAudio(MilesEngine*, GFile*) { return false; }
  virtual void LoadReset(MilesEngine*) {}
  // The world's speed: the sounds' pitch factor (reached at once), their
  // low pass, and a pause and resume of every sound.
  virtual void SetSpeed(MilesEngine*, float /*pitch*/) {}
  virtual void SetLowPass(MilesEngine*, float /*value*/) {}
  virtual void Reset(MilesEngine*) {}
  // The view's statistics line: logical 2D and 3D sounds, stream slots in
  // use, then the playing 2D and 3D voices and streams; false when the
  // engine cannot count them.
  virtual bool GetSoundCounts(MilesEngine*, int /*counts*/[6]) { return false; }
};

// The input system: made in states 2, 4 and 5, for no window (the host
// hands it its window later).
class InputSeam {
 public:
  virtual ~InputSeam() = default;
  virtual InputSystem* Create() { return nullptr; }
  // Release, then delete.
  virtual void Destroy(InputSystem*) {}
  virtual void Reset(InputSystem*) {}
  virtual void Tick(InputSystem*) {}
  virtual bool IsMouseLocked(InputSystem*) { return false; }
  virtual void SetUseDInput(InputSystem*, bool) {}
};

// The network device (states 3, 4 and 5), the demo recorder (the global
// the console's demo commands make; the spine only updates, asks and frees
// it) and the HTTP layer of the online services.
class NetworkSeam {
 public:
  virtual ~NetworkSeam() = default;
  virtual NetworkDevice2* Create() { return nullptr; }
  virtual void Destroy(NetworkDevice2*) {}
  // Set before a server or a client starts: publicly listed or private.
  virtual void SetPublicServer(NetworkDevice2*, bool) {}
  virtual bool NetworkServer(NetworkDevice2*, const String& /*map*/, const String& /*password*/,
                             const String& /*interfaceAddress*/, uint16_t /*port*/) {
    return false;
  }
  // True when the level loaded.
  virtual bool LoadNewMap(NetworkDevice2*, const String& /*map*/) { return false; }
  // Starts connecting to the host text; false when the attempt cannot
  // start.
  virtual bool NetworkClientAndConnect(NetworkDevice2*, const char* /*host*/,
                                       const String& /*password*/, uint16_t /*port*/, bool) {
    return false;
  }
  // Starts connecting to a server of the server list; false when the
  // attempt cannot start.
  virtual bool NetworkClientAndConnectTo(NetworkDevice2*, const gamespy::ServerEntry*,
                                         const String& /*password*/, bool /*spectator*/) {
    return false;
  }
  // Receives before the game tick (the seconds gathered for the frame) and
  // sends after it.
  virtual void PreTick(NetworkDevice2*, float /*accumulated*/) {}
  virtual void PostTick(NetworkDevice2*) {}
  virtual Entity* GetLocalPlayer(NetworkDevice2*) { return nullptr; }
  // The entity of the player with the index (a client number); null when
  // there is none.
  virtual Entity* GetPlayerByIndex(NetworkDevice2*, int /*index*/) { return nullptr; }
  // The bytes the device has sent and received (the host's profiler
  // window); false when it does not count them.
  virtual bool GetByteCounts(NetworkDevice2*, uint64_t& /*sent*/, uint64_t& /*received*/) {
    return false;
  }
  // The statistics text the view shows when the scripts switch it on;
  // false when the device cannot give one.
  virtual bool GetNetstat(NetworkDevice2*, String& /*text*/) { return false; }
  // Frees the script messages the scripts made and never sent or wrote
  // (the engine is going, and the scripts with it).
  virtual void FreeScriptMessages() {}

  // The demo recorder: updated once per frame when one exists; "playing
  // back" holds the single-player physics step; freed with the engine.
  virtual void UpdateDemoRecorder() {}
  virtual bool IsDemoPlayingBack() { return false; }
  virtual void DestroyDemoRecorder() {}
  // The play-back speed factor of the demo recorder (1 when there is none);
  // the host's keys step it while a demo plays back.
  virtual float GetDemoPlaySpeed() { return 1.0f; }
  virtual void SetDemoPlaySpeed(float) {}
  // The console's demo commands. DemoRecorder answers whether the recorder
  // exists, making it first when asked to (false: none can be made); the
  // others are called only while it exists.
  virtual bool DemoRecorder(bool /*make*/) { return false; }
  virtual void DemoStartRecording(const char* /*file*/) {}
  virtual void DemoStop() {}
  // True when playing started.
  virtual bool DemoStartPlaying(const char* /*file*/, bool /*noSound*/, bool /*flag2*/) {
    return false;
  }
  virtual bool DemoIsPlaying() { return false; }
  virtual void DemoRecordPlayer(int, uint16_t, int, int) {}
  // The frame rate the last timed demo measured.
  virtual float DemoLastFPS() { return 0.0f; }

  // The HTTP layer: started by Initialize, given its work at the end of
  // every counted frame pass, stopped by the system object's destructor.
  virtual void StartHttp() {}
  virtual void ThinkHttp() {}
  virtual void StopHttp() {}
};

// The sections of a save game that belong to the world (the pathfinding
// section is its second pathfinder's), in the order they are written.
enum class WorldSaveSection { Glass, Pathfinding, Entities, PortalState, ZoneState };

// The world: made with the game, freed in state 0.
class WorldSeam {
 public:
  virtual ~WorldSeam() = default;
  virtual World* Create() { return nullptr; }
  virtual void Destroy(World*) {}
  // Drops everything the level loaded (World::Release(null)).
  virtual void Release(World*) {}
  virtual void Tick(World*, float /*seconds*/) {}
  virtual void DeleteDelayedEntities(World*) {}
  // The body of an entity, null when it has none.
  virtual PhysicsObject* PhysicsObjectOf(Entity*) { return nullptr; }
  // The world's physics world, when it has one, copies the bodies'
  // positions to their entities (the client's tick).
  virtual void UpdatePhysicsEntities(World*) {}
  // The world's first pathfinder works with the view's viewport.
  virtual void SetPathfinderViewport(World*, View*) {}
  // Loads the map file into the world and prepares it (scale 1), saying
  // through the engine's log what it loaded; the start of a single-player
  // game named by "+map" (the scripts load their levels themselves once
  // they can).
  virtual void LoadLevel(World*, const String& /*map*/) {}
  // Writes or reads one of the world's save-game sections at the stream's
  // position; false when it could not. A section whose owner does not
  // exist writes and reads nothing.
  virtual bool SaveSection(World*, WorldSaveSection, GFile*) { return true; }
  virtual bool LoadSection(World*, WorldSaveSection, GFile*) { return true; }
};

// The views and the material system of the graphics device. A view made
// for the device (OurView's) is prepared as the scene's View; the listed
// views are then driven as the device holds them (DeviceView).
class RenderSeam {
 public:
  virtual ~RenderSeam() = default;
  // Prepares a view the host's OurView made, before it is added.
  virtual void InitView(View*) {}
  virtual void SetViewWorld(View*, World*) {}
  // Renders and presents the view's frame (the world or the screen that is
  // up).
  virtual void RenderView(DeviceView*, float /*seconds*/) {}
  // The view's camera angles in degrees, base plus additional rotation.
  virtual Vector CameraRotation(DeviceView*) { return Vector(0, 0, 0); }
  // The flag that hides the game picture while a full-screen screen is up.
  virtual void SetScreenFlag(DeviceView*, bool) {}
  virtual void TickMaterials(GraphicsDevice*, float /*seconds*/) {}
  // The view's second flag byte (bit 0 draws the overlay pass with the
  // scripts' memory line, bit 1 hides its camera and statistics text); the
  // host's keys cycle it.
  virtual uint8_t GetOverlayFlags(DeviceView*) { return 0; }
  virtual void SetOverlayFlags(DeviceView*, uint8_t) {}
};

// The full-screen screens, the console and the scoreboard, which live in
// the graphics device.
enum class GameScreen { Menu, MagicBoard, MapSelect };

class InterfaceSeam {
 public:
  virtual ~InterfaceSeam() = default;
  virtual bool IsScreenActive(GraphicsDevice*, GameScreen) { return false; }
  virtual void ActivateScreen(GraphicsDevice*, GameScreen, bool /*active*/) {}
  virtual bool IsConsoleOpen(GraphicsDevice*) { return false; }
  virtual void ActivateConsole(GraphicsDevice*, bool /*open*/, int /*mode*/) {}
  virtual void TickConsole(GraphicsDevice*) {}
  virtual void ActivateScoreboard(GraphicsDevice*, bool /*active*/) {}
  // The scoreboard's demo block (ui/scoreboard/MPStatsBoard.h has its
  // layout): whether the board shows; its block as it stands (false, and
  // nothing written, without a board); one block read from the start of
  // the bytes, giving the bytes it took, or 0 when it was refused (damaged
  // or cut: the board stays as it was) or there is no board.
  virtual bool IsScoreboardShown(GraphicsDevice*) { return false; }
  virtual bool WriteScoreboardBlock(GraphicsDevice*, std::vector<uint8_t>& /*out*/) {
    return false;
  }
  virtual size_t ReadScoreboardBlock(GraphicsDevice*, std::span<const uint8_t> /*bytes*/) {
    return 0;
  }
  // The HUD's transparency, 0 to 255; false when there is no HUD.
  virtual bool GetHudTransparency(GraphicsDevice*, int& /*value*/) { return false; }
  virtual void SetHudTransparency(GraphicsDevice*, int /*value*/) {}
  // The main menu: pauses its sounds; switches off its start-up logo screens.
  virtual void PauseMenuSounds(GraphicsDevice*) {}
  virtual void SkipStartLogo(GraphicsDevice*) {}
  // The loading screen: whether it is up, its object total grown by count
  // with the bar's new step (units a loaded object fills), and units of
  // progress (it redraws itself at most every 0.02 s).
  virtual bool IsLoadingScreenActive(GraphicsDevice*) { return false; }
  // Shows the loading screen (its first frame drawn at once, counts from
  // zero) or hides it.
  virtual void ActivateLoadingScreen(GraphicsDevice*, bool /*on*/) {}
  virtual void AddLoadingObjects(GraphicsDevice*, int /*count*/, float /*step*/) {}
  virtual void LoadingProgress(GraphicsDevice*, int /*units*/) {}
};

struct EngineSeams {
  PhysicsSeam* physics = nullptr;
  SoundSeam* sound = nullptr;
  InputSeam* input = nullptr;
  NetworkSeam* network = nullptr;
  WorldSeam* world = nullptr;
  RenderSeam* render = nullptr;
  InterfaceSeam* ui = nullptr;
};

// The seams in use; no member is ever null.
const EngineSeams& GetEngineSeams();
// Installs seams (not owned); a null member installs that subsystem's
// default. Returns the seams in use before, for the caller to put back.
EngineSeams SetEngineSeams(const EngineSeams& seams);
// The defaults (not owned): the system object's seams over the real
// subsystems. A null member is that subsystem's absence (the base class).
// The seams in use become the defaults too.
void SetDefaultEngineSeams(const EngineSeams& seams);
