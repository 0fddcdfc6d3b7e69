#pragma once
// ChannelMessages: the messages inside a peer packet's payload that take a
// connection from connected to playing, and the reader that splits a
// payload into messages.
//
// A payload (the reliable block, then the unreliable message) is a run of
// messages without a count or lengths; each delimits itself. The first byte
// names it (integers little-endian, texts zero-terminated):
//
//   byte  message              from    body
//   10    open                 client  -
//   11    load level           server  text level; physics tweak block
//                                      (PhysicsTweaks.h); int32 level size
//                                      ("Game_GetLevelMapSize"); int32
//                                      physics steps per second
//   12    level loaded         client  byte 1 loaded, 0 not
//   13    world synchronised   server  -
//   14    new client           client  -
//   15    variable             either  text name; text value
//   16    world frame          both    (the world frames' own reader)
//   17    event list           client  (the world frames' own reader)
//   18    world synchronisation server uint16 record count; the records
//
// The connection: the client's peer (EStateOpen) sends 10; the server
// answers 11 for its level (EStateConnecting, 120 s timeout); the client
// loads the level ("Game:LoadLevel(level)") and answers 15 "=framerate",
// "=lpo", "=mpap" and 12 (EStateSynchronizing); the server sends 18 and 13
// (EStateSynchronizing); the client answers 14 and plays (EStatePlaying,
// "Game:AfterWorldSynchronization(file, level)", "Game:OnPlay(true)"); the
// server runs "Game:AfterNewClientConnected(n)" (EStatePlaying). A message
// that arrives in another state is ignored.
//
// Untrusted input: every message is read against the bytes that arrived.
// One that runs past them (a text without its end, a count of records or a
// tweak block longer than what came) is dropped with the rest of the
// payload, never read past, and the remote is told once ("=dropped").
// A level name from a server is loaded only when it stays inside the maps
// folder (IsLevelNameInMapsFolder); the engine's variables are taken only
// as decimal numbers within their ranges. Every text reaches the scripts
// as an argument, never as Lua source.
//
// The world frames (16, 17) are read and written by the frame code
// (frames/WorldFrames.h); the world synchronisation (18) holds no record:
// a joining client receives the synchronised entities through the first
// world frames, several frames' worth when they are many. Both sides start
// their frame history when the client has loaded the level (the server on
// its level-loaded message, the client on the world-synchronised one).
//
// The world the frames read and change is the running engine's, or the one
// given at construction (tests: two sides in one process).

#include <cstdint>

#include "net/device/NetworkLinks.h"
#include "net/peer/ChannelKinds.h"

class World;

class ChannelMessages : public NetworkChannelLink, public ChannelKinds {
 public:
  explicit ChannelMessages(World* world = nullptr) : world(world) {}
  static constexpr int kWorldSyncMessageBytes = 1350;
  static constexpr int kLongestLevelName = 255;
  // The engine's variables and their ranges.
  static constexpr int32_t kMostFrameRate = 1000;
  static constexpr int32_t kMostLocalPlayerSyncInterval = 1000;
  static constexpr int32_t kMostPlayerActions = 50;

  void HandleMessages(NetworkPeer2& peer, UdpMessage& payload) override;
  bool WriteServerFrame(NetworkPeer2& peer, uint32_t now) override;
  void WriteClientFrame(NetworkPeer2& peer, uint32_t now) override;
  // The world the frames work on (null: none).
  World* GameWorld() const;
  // The physics frame of that world (0 without physics).
  uint32_t PhysicsFrame() const;

  // A level name a server may order: a name inside the maps folder,
  // "../Data/maps/<name>" or "<name>", where the name has no "..", no
  // absolute path, no backslash or drive, no control character, and at most
  // kLongestLevelName bytes.
  static bool IsLevelNameInMapsFolder(const char* level);
  // A decimal integer (optional sign, at least one digit, nothing else).
  static bool ReadDecimal(const char* text, int32_t& value);
 private:
  World* world;
};
