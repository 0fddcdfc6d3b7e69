#pragma once
// The spectator proxy as the engine runs it from its command line: a
// dedicated server that streams its world to a relay, or a process that
// relays a source to spectators.
//
//   +spectatorsource           the dedicated server is a source
//   +spectatorrelay host:port  this process relays the source at host:port
//                              (the engine stays in the shut-down state,
//                              with no game, and goes on ticking the node)
//   +spectatorregistry host[:port]
//                              this process relays a source that the proxy
//                              registry at host (UDP port 3459 unless
//                              given) lists and that answers its probe
//   +spectatorplay file        this process plays the feed file to its
//                              spectators (no game either), at the
//                              snapshot rate, then plays out what it holds
//                              and stays; of +spectatorplay, +spectatorrelay
//                              and +spectatorregistry the first of these
//                              in this order that is given counts
//   +spectatorsecret s         what peers connecting to this node must name;
//                              a node without one does not listen
//   +spectatorsourcesecret s   what a relay names to its source (default:
//                              the +spectatorsecret)
//   +spectatorport n           the TCP port the node listens on (3459)
//   +spectatordelay ms         how long a source holds each snapshot (0)
//   +spectatorbuffer ms        how far behind a relay serves (10000)
//   +spectatorrate n           snapshots per second (10)
//   +spectatorrecord file      the node records its stream to the file
//   +spectatorpublic           may listen on a public "+interface" address
// The node binds to the "+interface" address (loopback when none).
//
// A source's snapshots hold one item per entity of the engine's world that
// has an id: key the id, kind the entity's kind, record its position (3
// floats) and rotation (x, y, z, w floats), little-endian IEEE bits.
//
// Main thread only; the node is ticked with every engine pass that runs a
// frame, by the step of real time that passed.

#include <cstdint>
#include <memory>
#include <string>

#include "net/proxy/SpectatorProxy.h"

class World;

struct SpectatorOptions {
  bool source = false;
  std::string relayTarget;
  std::string secret;
  std::string sourceSecret;
  bool sourceSecretGiven = false;
  uint16_t port = 3459;
  uint32_t delayMs = 0;
  uint32_t bufferMs = 10'000;
  uint16_t rate = 10;
  std::string recordFile;
  bool listenPublic = false;
  std::string registry;
  std::string playFile;

  bool Playback() const { return !playFile.empty(); }
  bool Relay() const { return !Playback() && (!relayTarget.empty() || !registry.empty()); }
  // A node that runs without a game: a relay or a feed's playback.
  bool RunsAlone() const { return Playback() || Relay(); }
  // Takes a "+spectator..." option: 0 when the option is none of them, 1
  // for a flag, 2 for one that took its argument (next; null when the line
  // ends, and then the option is ignored).
  int Take(const char* option, const char* next);
  // -1 when the word is none of them, else the count of arguments the
  // option takes (0 or 1).
  static int Arguments(const char* option);
};

// The world's entities as snapshot items.
class WorldSpectatorCapture : public SpectatorCapture {
 public:
  // world: null asks EngineWorld() at each capture.
  explicit WorldSpectatorCapture(World* world = nullptr) : world(world) {}
  void Capture(std::vector<SnapshotItem>& items) override;

 private:
  World* world;
};

// The node the options ask for, with its capture.
class SpectatorRun {
 public:
  explicit SpectatorRun(const SpectatorOptions& options, const std::string& interfaceText);
  SpectatorRun(const SpectatorRun&) = delete;
  SpectatorRun& operator=(const SpectatorRun&) = delete;
  ~SpectatorRun();

  void Tick(double seconds);
  SpectatorProxy& Node() { return *node; }

 private:
  WorldSpectatorCapture capture;
  std::unique_ptr<SpectatorProxy> node;
};
