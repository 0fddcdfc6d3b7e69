// The channel messages: the payload reader.
#include "netgame/channel/ChannelMessages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/base/String.h"
#include "net/UdpMessage.h"
#include "net/device/GameHooks.h"
#include "net/device/NetworkDevice2.h"
#include "net/peer/NetworkPeer2.h"
#include "netgame/frames/WorldFrames.h"
#include "netgame/lifecycle/DefaultTweaksGameLink.h"
#include "physics/world/PhysicsWorld.h"
#include "world/World.h"

namespace {

const char* Text(const String& s) { return s.AsChar() ? s.AsChar() : ""; }

enum Outcome { kGoOn, kStop, kDamaged };

// A message with nothing but its kind.
void SendBare(NetworkPeer2& peer, uint8_t kind) {
  UdpMessage m(16);
  m.WriteByte(kind);
  m.WriteCheckToken(kind);
  m.EndWriting();
  peer.Send(&m, true);
}

class Reader {
 public:
  Reader(const ChannelMessages& channels, NetworkPeer2& peer, UdpMessage& m)
      : channels(channels), peer(peer), device(*peer.device), game(*device.Links().game), m(m) {}

  Outcome Handle(uint8_t kind) {
    switch (kind) {
      case ChannelMessages::kOpen: return Open();
      case ChannelMessages::kLoadLevel: return LoadLevel();
      case ChannelMessages::kLevelLoaded: return LevelLoaded();
      case ChannelMessages::kWorldSynchronized: return WorldSynchronized();
      case ChannelMessages::kNewClient: return NewClient();
      case ChannelMessages::kVariable: return Variable();
      case ChannelMessages::kWorldSynchronization: return WorldSynchronization();
      case ChannelMessages::kWorldFrame:
      case ChannelMessages::kEventList: return Frame(kind);
      default:
        // An unknown channel message, or a frame: nothing here reads its
        // body, so nothing after it can be found.
        return kStop;
    }
  }

  // False when the scripts had the peer destroyed (the connection closed).
  bool PeerAlive() const { return device.HasPeer(&peer); }

 private:
  Outcome Open() {
    if (!device.IsServer()) return kGoOn;
    // A client that is past opening (a second open while it loads) is
    // ignored.
    if (peer.state > NetworkPeer2::EStateOpen) return kGoOn;
    if (!device.ReadyForNetOpen(&peer.address)) {
      peer.Disconnect();  // the device's PreTick removes it
      return kStop;
    }
    peer.SendLoadLevel(device.levelName);
    return kGoOn;
  }

  Outcome LoadLevel() {
    peer.strings.Clear();
    const String level = m.ReadString();
    if (m.Overrun()) return kDamaged;
    // The block and the two numbers are checked whole before anything of
    // them is taken.
    const int tweaksAt = m.GetPos();
    if (!DefaultTweaksGameLink().ReadTweaks(m)) return kDamaged;
    const int32_t size = m.ReadLong();
    const int32_t rate = m.ReadLong();
    if (m.Overrun()) return kDamaged;
    const int end = m.GetPos();
    if (device.IsServer()) return kGoOn;  // a server keeps its own values

    m.Seek(tweaksAt);
    game.ReadTweaks(m);
    m.Seek(end);
    game.SetPhysicsRate(rate);

    if (peer.state >= NetworkPeer2::EStateConnecting) {
      // A level change during the game.
      if (!Acceptable(level, size)) {
        peer.state = NetworkPeer2::EStateNone;
        return kGoOn;
      }
      device.LoadNewMap(level);
      if (!PeerAlive()) return kStop;
      peer.timeout = NetworkPeer2::kTimeoutMs;
      return kGoOn;
    }

    // The first level.
    bool loaded = false;
    if (Acceptable(level, size)) {
      loaded = device.LoadLevelThroughScripts(level);
      if (!loaded) device.ReportLevelNotLoaded(level);
    }
    if (!PeerAlive()) return kStop;
    peer.SendNetcodeSettings();
    peer.SendLevelLoaded(loaded);
    peer.timeout = NetworkPeer2::kTimeoutMs;
    if (!loaded) game.TweaksFromScript();
    return kGoOn;
  }

  // Whether a client takes the server's level: inside the maps folder, and
  // the same level by the scripts' measure. Reports why not.
  bool Acceptable(const String& level, int32_t size) {
    if (!ChannelMessages::IsLevelNameInMapsFolder(Text(level))) {
      device.ReportError(1, "Net Error: the server asked for a level outside the maps folder!\n");
      return false;
    }
    if (gamehooks::LevelMapSize(level) != size) {
      device.ReportError(
          1, "Net Error: the map we are trying to load is different than the map on the server!\n");
      return false;
    }
    return true;
  }

  Outcome LevelLoaded() {
    const bool loaded = m.ReadByte() != 0;
    if (m.Overrun()) return kDamaged;
    // Only in answer to a load-level message.
    if (!device.IsServer() || peer.state != NetworkPeer2::EStateConnecting) return kGoOn;
    peer.timeout = NetworkPeer2::kTimeoutMs;
    if (!loaded) {
      peer.state = NetworkPeer2::EStateNone;
      return kGoOn;
    }
    worldframes::ResetHistory(peer, channels.PhysicsFrame(), device.EngineMs());
    peer.SendWorldSync();
    SendBare(peer, ChannelMessages::kWorldSynchronized);
    peer.state = NetworkPeer2::EStateSynchronizing;
    return kGoOn;
  }

  Outcome WorldSynchronized() {
    if (device.IsServer() || peer.state != NetworkPeer2::EStateSynchronizing) return kGoOn;
    peer.timeout = NetworkPeer2::kTimeoutMs;
    SendBare(peer, ChannelMessages::kNewClient);
    worldframes::ResetHistory(peer, channels.PhysicsFrame(), device.EngineMs());
    peer.state = NetworkPeer2::EStatePlaying;
    const String file = game.WorldFileName();
    const String level = game.WorldLevelName();
    // script calls Game:AfterWorldSynchronization(file, level): On a client, once the server's
    //   world is taken over, where the game defines it.
    // script calls Game:OnPlay(on): When play begins: on a client after the synchronisation, and
    //   when the host starts a level from the level map (true).
    gamehooks::CallGame("AfterWorldSynchronization", {file, level});
    if (!PeerAlive()) return kStop;
    gamehooks::CallGame("OnPlay", {true});
    return PeerAlive() ? kGoOn : kStop;
  }

  Outcome NewClient() {
    if (!device.IsServer() || peer.state != NetworkPeer2::EStateSynchronizing) return kGoOn;
    // script calls Game:AfterNewClientConnected(client): On a server, when a client has joined,
    //   where the game defines it (it makes the client's player).
    gamehooks::CallGame("AfterNewClientConnected", {int(peer.clientNumber)});
    if (!PeerAlive()) return kStop;
    peer.state = NetworkPeer2::EStatePlaying;
    return kGoOn;
  }

  Outcome Variable() {
    const String name = m.ReadString();
    const String value = m.ReadString();
    if (m.Overrun()) return kDamaged;
    const char* n = Text(name);
    int32_t v = 0;
    const bool number = ChannelMessages::ReadDecimal(Text(value), v);
    if (std::strcmp(n, "=framerate") == 0) {
      if (number && v > 0 && v <= ChannelMessages::kMostFrameRate) peer.frameRate = v;
    } else if (std::strcmp(n, "=lpo") == 0) {
      if (number && v >= 0 && v <= ChannelMessages::kMostLocalPlayerSyncInterval)
        peer.localPlayerSyncInterval = v;
    } else if (std::strcmp(n, "=mpap") == 0) {
      if (number)
        peer.maxPlayerActions = v < 1 ? 1 : v > ChannelMessages::kMostPlayerActions
                                                ? ChannelMessages::kMostPlayerActions
                                                : v;
    } else if (std::strcmp(n, "=dropped") == 0) {
      if (!peer.heardDropped)
        std::fprintf(stderr, "Network: %s dropped a damaged message (kind %d) of ours\n",
                     Text(peer.address.ToString()), number ? int(v) : -1);
      peer.heardDropped = true;
    } else {
      device.InterpretVariable(peer.clientNumber, name, value);
      if (!PeerAlive()) return kStop;
    }
    return kGoOn;
  }

  Outcome WorldSynchronization() {
    const uint16_t count = m.ReadUShort();
    if (m.Overrun()) return kDamaged;
    if (device.IsServer()) return kStop;
    // A server sends its entities in the world frames: a synchronisation
    // with records is none of ours and ends the payload's reading.
    return count == 0 ? kGoOn : kStop;
  }

  // A frame is the payload's last message (the unreliable one) or an event
  // list of the reliable block; an old or damaged one ends the reading.
  Outcome Frame(uint8_t kind) {
    World* world = channels.GameWorld();
    if (device.IsServer()) {
      const bool read = worldframes::ReadClientFrame(peer, m, kind, device.EngineMs(),
                                                     channels.PhysicsFrame());
      if (!PeerAlive()) return kStop;
      return read ? kGoOn : kStop;
    }
    if (kind != ChannelMessages::kWorldFrame || !world ||
        peer.state != NetworkPeer2::EStatePlaying)
      return kStop;
    const bool read = worldframes::ReadServerFrame(peer, *world, m, device.EngineMs());
    if (!PeerAlive()) return kStop;
    return read ? kGoOn : kStop;
  }

  const ChannelMessages& channels;
  NetworkPeer2& peer;
  NetworkDevice2& device;
  NetworkGameLink& game;
  UdpMessage& m;
};

}  // namespace

World* ChannelMessages::GameWorld() const { return world ? world : EngineWorld(); }

uint32_t ChannelMessages::PhysicsFrame() const {
  World* w = GameWorld();
  PhysicsWorld* physics = w ? w->GetPhysicsWorld() : nullptr;
  return physics ? physics->GetPhysicsFrame() : 0;
}

bool ChannelMessages::WriteServerFrame(NetworkPeer2& peer, uint32_t now) {
  World* w = GameWorld();
  if (!w) return true;
  return worldframes::WriteServerFrame(peer, *w, now, PhysicsFrame());
}

void ChannelMessages::WriteClientFrame(NetworkPeer2& peer, uint32_t now) {
  worldframes::WriteClientFrame(peer, GameWorld(), now, PhysicsFrame());
}

void ChannelMessages::HandleMessages(NetworkPeer2& peer, UdpMessage& payload) {
  Reader reader(*this, peer, payload);
  while (payload.GetPos() < payload.GetSize()) {
    const uint8_t kind = payload.ReadByte();
    const Outcome outcome = reader.Handle(kind);
    if (outcome == kStop) return;
    if (outcome == kDamaged) {
      if (reader.PeerAlive()) peer.ReportDropped(kind);
      return;
    }
    if (!payload.ReadCheckToken(kind)) return;
  }
}

bool ChannelMessages::IsLevelNameInMapsFolder(const char* level) {
  if (!level) return false;
  static const char kPrefix[] = "../Data/maps/";
  const size_t prefix = sizeof(kPrefix) - 1;
  const char* name = level;
  if (std::strlen(level) > prefix) {
    bool same = true;
    for (size_t i = 0; i < prefix && same; ++i)
      same = std::tolower(static_cast<unsigned char>(level[i])) ==
             std::tolower(static_cast<unsigned char>(kPrefix[i]));
    if (same) name = level + prefix;
  }
  const size_t length = std::strlen(name);
  if (length == 0 || std::strlen(level) > size_t(kLongestLevelName) || name[0] == '/') return false;
  // Every part between slashes: not empty, not "." or "..".
  const char* part = name;
  for (const char* c = name;; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u == '/' || u == 0) {
      const size_t n = size_t(c - part);
      if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.'))
        return false;
      if (u == 0) break;
      part = c + 1;
      continue;
    }
    if (u < 0x20 || u == 0x7F || u == '\\' || u == ':') return false;
  }
  return true;
}

bool ChannelMessages::ReadDecimal(const char* text, int32_t& value) {
  if (!text) return false;
  const char* c = text;
  bool negative = false;
  if (*c == '-' || *c == '+') negative = *c++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  int64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*c)); ++c) {
    v = v * 10 + (*c - '0');
    if (v > 0x7FFFFFFFLL) return false;
  }
  if (*c != 0) return false;
  value = int32_t(negative ? -v : v);
  return true;
}
