#pragma once
// The first byte of each message inside a peer packet's payload. The peer
// writes the messages that take its connection from open to playing
// (NetworkPeer2's senders); the network game reads them and keeps their
// layout table beside its reader (netgame/channel/ChannelMessages.h).

#include <cstdint>

struct ChannelKinds {
  enum Kind : uint8_t {
    kOpen = 10,
    kLoadLevel = 11,
    kLevelLoaded = 12,
    kWorldSynchronized = 13,
    kNewClient = 14,
    kVariable = 15,
    kWorldFrame = 16,
    kEventList = 17,
    kWorldSynchronization = 18,
  };
};
