/*
 * Token buckets that grant a reply only while both the sender's bucket and one shared by all
 * senders hold a token, each refilled by elapsed time when Allow is called.
 */
#include "net/query/ReplyRateLimiter.h"

void ReplyRateLimiter::Bucket::Refill(uint32_t nowMs, uint32_t burst, uint32_t refillMs) {
  const uint32_t elapsed = nowMs - lastRefill;
  const uint32_t gained = elapsed / refillMs;
  if (gained == 0) return;
  // Comparing with the room left avoids overflow in tokens + gained, and relies on tokens never
  // exceeding burst.
  tokens = gained >= burst - tokens ? burst : tokens + gained;
  // Time beyond whole tokens counts toward the next one, unless the bucket
  // is full (then it starts counting afresh).
  lastRefill = tokens == burst ? nowMs : lastRefill + gained * refillMs;
}

ReplyRateLimiter::Source& ReplyRateLimiter::SourceFor(uint32_t address, uint32_t nowMs) {
  Source* oldest = &sources[0];
  for (Source& s : sources) {
    if (s.used && s.address == address) return s;
    // Slots fill from the front and only Reset empties them, so the address cannot lie beyond a
    // free one.
    if (!s.used) {
      oldest = &s;
      break;
    }
    if (nowMs - s.lastSeen > nowMs - oldest->lastSeen) oldest = &s;
  }
  oldest->used = true;
  oldest->address = address;
  oldest->bucket.tokens = kSourceBurst;
  oldest->bucket.lastRefill = nowMs;
  return *oldest;
}

bool ReplyRateLimiter::Allow(uint32_t source, uint32_t nowMs) {
  if (!totalStarted) {
    totalStarted = true;
    total.tokens = kTotalBurst;
    total.lastRefill = nowMs;
  }
  total.Refill(nowMs, kTotalBurst, kTotalRefillMs);
  Source& s = SourceFor(source, nowMs);
  s.lastSeen = nowMs;
  s.bucket.Refill(nowMs, kSourceBurst, kSourceRefillMs);
  // Both are tested before either is spent, so a refusal costs no token.
  if (s.bucket.tokens == 0 || total.tokens == 0) return false;
  --s.bucket.tokens;
  --total.tokens;
  return true;
}

void ReplyRateLimiter::Reset() {
  for (Source& s : sources) s = Source();
  totalStarted = false;
}
