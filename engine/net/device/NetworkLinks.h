#pragma once
// What the network device asks of the parts of the engine around it,
// through one seam each: the menu's error callback, the channel messages
// and frames that travel inside peer packets, the world's entities with
// their synchronisers, the server-query responder, and the game (level,
// pause, physics tweaks). Each base class is that part's absence: it
// receives nothing, makes nothing and answers "no". The network game
// derives the working links (netgame/), which the engine's wiring makes the
// defaults (SetDefaultNetworkLinks, system/wiring/EngineWiring.h); tests
// install recording fakes.
//
// A device takes the links installed when it is made (SetNetworkLinks);
// NetworkDevice2::SetLinks gives one device links of its own (two devices
// in one test, each with its own recorder). Links are not owned and must
// outlive the devices that use them. Main thread only.

#include <cstdint>

#include "core/base/String.h"

class Entity;
class EntitySynchronizer;
class NetworkDevice2;
class NetworkPeer2;
class UdpMessage;

// Where the player's network errors and notices go. Codes: 0 a notice, 1 an
// error that ends or prevents the connection, 2 a request for the server's
// password. Texts end with a line break.
class NetworkMenuLink {
 public:
  virtual ~NetworkMenuLink() = default;
  virtual void ReportError(int /*code*/, const char* /*text*/) {}
  // Whether the player asks to leave while the connection synchronises.
  virtual bool LeaveRequested() { return false; }
  // After the scripts left a game whose connection was synchronising.
  virtual void ShowMenuAfterLeaving() {}
};

// The messages inside peer packets: the payload after the header (reliable
// block, then the unreliable message), and the frames of a running game.
class NetworkChannelLink {
 public:
  virtual ~NetworkChannelLink() = default;
  // The payload, positioned after the packet header. The handler may have
  // the device destroy this peer; it must not touch it afterwards.
  virtual void HandleMessages(NetworkPeer2&, UdpMessage&) {}
  // A server's world frame for the peer at now (engine milliseconds); false
  // when a record section would not fit in a packet.
  virtual bool WriteServerFrame(NetworkPeer2&, uint32_t /*now*/) { return true; }
  // A client's action frame.
  virtual void WriteClientFrame(NetworkPeer2&, uint32_t /*now*/) {}
};

// The world's entities as the number map sees them, and the synchronisers
// that carry them to clients (kinds 1, level meshes, and 4, models).
class NetworkEntityLink {
 public:
  virtual ~NetworkEntityLink() = default;
  virtual int32_t EntityId(const Entity*) { return 0; }
  // Bit 0 of the entity's network flags.
  virtual bool IsSynchronized(const Entity*) { return false; }
  virtual int EntityKind(const Entity*) { return 0; }
  // A new synchroniser of the entity's kind with that number; null: none.
  virtual EntitySynchronizer* CreateSynchronizer(NetworkDevice2&, Entity*, uint32_t /*number*/) {
    return nullptr;
  }
  virtual void DestroySynchronizer(EntitySynchronizer*) {}
  virtual Entity* SynchronizerEntity(EntitySynchronizer*) { return nullptr; }
  // The entity of the world with that id; null when none.
  virtual Entity* EntityById(int32_t) { return nullptr; }
};

// The server-query responder, which answers browsers on a socket of its
// own from the serving device's information.
class NetworkQueryLink {
 public:
  virtual ~NetworkQueryLink() = default;
  // For the device, on its port and address ("a.b.c.d"); false when it
  // does not run.
  virtual bool Start(NetworkDevice2& /*device*/, uint16_t /*gamePort*/, bool /*isPublic*/,
                     const String& /*ownAddress*/) {
    return false;
  }
  // False when it failed, or runs for another device now, and must stop.
  virtual bool Poll(NetworkDevice2& /*device*/) { return false; }
  virtual void Stop(NetworkDevice2& /*device*/) {}
};

// The game around a connection: its world's level, the game's pause, the
// physics engine's tweaks and step rate, the input system. The scripts'
// hooks are called by the network code itself (net/device/GameHooks.h).
class NetworkGameLink {
 public:
  virtual ~NetworkGameLink() = default;
  // The world's file name (empty while no level is loaded) and level name.
  virtual String WorldFileName() { return String(""); }
  virtual String WorldLevelName() { return String(""); }
  // Before the scripts load a level: the game paused and the world's file
  // name emptied; returns the paused flag to restore.
  virtual bool BeginLevelLoad() { return false; }
  // After the scripts' Game:LoadLevel: when they left the world without a
  // level, the engine loads the map pack itself; the paused flag restored.
  // True when the world holds a level.
  virtual bool EndLevelLoad(const String& /*map*/, bool /*paused*/) { return false; }
  // The physics tweak block of this side (defaults without a physics
  // engine); reading a peer's block into this side's values, false when it
  // runs past the message; this side's values from the scripts again. The
  // block's layout is the physics layer's: a game link always has them
  // (netgame/lifecycle/DefaultTweaksGameLink.h packs the defaults).
  virtual void PackTweaks(UdpMessage& message) = 0;
  virtual bool ReadTweaks(UdpMessage& message) = 0;
  virtual void TweaksFromScript() {}
  // Multiplayer physics steps per second.
  virtual int32_t PhysicsRate() { return 45; }
  virtual void SetPhysicsRate(int32_t) {}
  // The server's frame period (seconds; 0: no limit), for a dedicated
  // server only; true when this engine is one.
  virtual bool SetDedicatedFramePeriod(double /*seconds*/) { return false; }
  virtual void ResetInput() {}
};

struct NetworkLinks {
  NetworkMenuLink* menu = nullptr;
  NetworkChannelLink* channels = nullptr;
  NetworkEntityLink* entities = nullptr;
  NetworkQueryLink* query = nullptr;
  NetworkGameLink* game = nullptr;
};

// The links new devices take; no member is ever null once the defaults are
// set.
const NetworkLinks& GetNetworkLinks();
// Installs links (null members: that part's default) and returns the ones
// in use before.
NetworkLinks SetNetworkLinks(const NetworkLinks& links);
// The links with each null member replaced by its default.
NetworkLinks CompleteNetworkLinks(const NetworkLinks& links);
// The defaults, set by the engine's wiring (the game link has no absence:
// a null game stays null until then); installs them too.
void SetDefaultNetworkLinks(const NetworkLinks& links);
