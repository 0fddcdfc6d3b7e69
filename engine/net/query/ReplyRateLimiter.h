#pragma once
// ReplyRateLimiter: how many large replies a server sends, per source
// address and in all. A status reply runs to 6,144 bytes for a one-byte
// query, and UDP senders are not verified: without a limit a spoofed
// datagram stream would turn the server into an amplifier aimed at the
// spoofed address. Each source has a small bucket (a browser's refresh
// passes, a flood from one address does not), and every source together
// draws on one bucket more, so a flood spread over many spoofed addresses
// is capped too.
//
// Buckets refill with time (milliseconds of the caller's clock; the clock
// may wrap). Sources live in a fixed table: a new source takes the slot of
// the source seen longest ago, so nothing is allocated per query and a
// flood of addresses cannot grow memory. A source evicted and seen again
// starts with a full bucket; the overall bucket still holds.

#include <cstdint>

class ReplyRateLimiter {
 public:
  static constexpr int kSources = 64;
  // Per source: 4 replies at once, then one every 250 ms.
  static constexpr uint32_t kSourceBurst = 4;
  static constexpr uint32_t kSourceRefillMs = 250;
  // All sources: 20 replies at once, then one every 50 ms.
  static constexpr uint32_t kTotalBurst = 20;
  static constexpr uint32_t kTotalRefillMs = 50;

  // Whether a reply to `source` may go at `nowMs`; a reply allowed is
  // counted.
  bool Allow(uint32_t source, uint32_t nowMs);
  // Every bucket full again (a new start).
  void Reset();

 private:
  struct Bucket {
    uint32_t tokens = 0;
    uint32_t lastRefill = 0;
    void Refill(uint32_t nowMs, uint32_t burst, uint32_t refillMs);
  };
  struct Source {
    bool used = false;
    uint32_t address = 0;
    uint32_t lastSeen = 0;
    Bucket bucket;
  };
  Source& SourceFor(uint32_t address, uint32_t nowMs);

  Source sources[kSources];
  Bucket total;
  bool totalStarted = false;
};
