#pragma once
// SourceBudget: a token bucket per source host (an IPv4 address) for what
// a server does for peers it cannot verify: the status replies of the
// query port, the handshake's answers. A UDP sender's address is not
// verified, so nothing is shared between sources: a flood spends only the
// buckets of the addresses it sends from, never a browser's or a player's
// (a spoofer naming a victim's address spends the victim's bucket, which
// bounds what is aimed at that victim).
//
// Sources live in a fixed table of kSets sets of kWays slots; a keyed hash
// of the address picks the set (the key is random unless one is given, so
// a flood cannot be aimed at the set of a given address). A new source
// takes the slot of its set seen longest ago and starts with a full
// bucket: memory stays flat whatever the number of addresses, and a flood
// of more addresses than the table holds gains at most a burst for each
// address it brings in, never a share of another's.
//
// Times are milliseconds of the caller's clock (it may wrap). Main thread
// only.

#include <cstdint>

#include "net/limits/TokenBucket.h"

class SourceBudget {
 public:
  static constexpr int kSets = 256;
  static constexpr int kWays = 4;

  // key 0: a random one.
  SourceBudget(uint32_t burst, uint32_t refillMs, uint32_t key = 0);

  // Spends one of the source's tokens; false (nothing spent) when it has
  // none left.
  bool Take(uint32_t address, uint32_t nowMs);
  // Every source forgotten.
  void Reset();

  uint32_t Burst() const { return burst; }
  uint32_t RefillMs() const { return refillMs; }

 private:
  struct Slot {
    bool used = false;
    uint32_t address = 0;
    uint32_t lastSeen = 0;
    TokenBucket bucket;
  };

  uint32_t burst;
  uint32_t refillMs;
  uint32_t key;
  Slot slots[kSets * kWays];
};

// The set of a keyed table that an address falls in (of `sets`, a power of
// two), for the tables of sources here.
uint32_t SourceSet(uint32_t address, uint32_t key, uint32_t sets);
// A random key for SourceSet.
uint32_t RandomSourceKey();
