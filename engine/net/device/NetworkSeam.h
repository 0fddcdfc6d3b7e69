#pragma once
// The network device's seam: how the system object makes, ticks and frees
// the network device, the demo recorder and the HTTP layer, and how the
// floors above the transport (the console's demo commands, the multiplayer
// menu's entries, the scoreboard, the view's statistics, the physics
// world's explosions) ask for them without knowing the network game: the
// working seam is the system object's (system/seams/NetworkDeviceSeam.h).
//
// The base class is its absence, the slot below keeps it in use
// (core/system/engine/SeamSlot.h says how the wiring and a test fill it).

#include <cstdint>

#include "core/system/engine/SeamSlot.h"

class Entity;
class NetworkDevice2;
class String;
namespace gamespy {
struct ServerEntry;
}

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

// The NetworkSeam in use and its default.
SeamSlot<NetworkSeam>& NetworkSeamSlot();
inline NetworkSeam& GetNetworkSeam() { return NetworkSeamSlot().InUse(); }
