#pragma once
// TokenBucket: at most `burst` tokens, one more every `refillMs`
// milliseconds of the caller's clock (which may wrap: only differences are
// taken). Time beyond whole tokens counts toward the next one, unless the
// bucket is full, and then it starts counting afresh. The burst and the
// pace are the caller's, passed in, so a table of buckets holds 8 bytes
// each.

#include <cstdint>

struct TokenBucket {
  uint32_t tokens = 0;
  uint32_t lastRefill = 0;

  void Fill(uint32_t burst, uint32_t nowMs) {
    tokens = burst;
    lastRefill = nowMs;
  }
  void Refill(uint32_t nowMs, uint32_t burst, uint32_t refillMs) {
    const uint32_t gained = (nowMs - lastRefill) / refillMs;
    if (gained == 0) return;
    tokens = gained >= burst - tokens ? burst : tokens + gained;
    lastRefill = tokens == burst ? nowMs : lastRefill + gained * refillMs;
  }
  // Spends a token when there is one.
  bool Take(uint32_t nowMs, uint32_t burst, uint32_t refillMs) {
    Refill(nowMs, burst, refillMs);
    if (tokens == 0) return false;
    --tokens;
    return true;
  }
};
