// The limits per source host: SourceBudget's buckets and NoticeLimiter's
// counts, over one keyed table layout.
#include <cstdio>
#include <random>

#include "net/limits/NoticeLimiter.h"
#include "net/limits/SourceBudget.h"

uint32_t SourceSet(uint32_t address, uint32_t key, uint32_t sets) {
  // A 32-bit finaliser (every bit of the address moves every bit of the
  // result) over the keyed address.
  uint32_t x = address ^ key;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  // The mask equals a remainder only because sets is a power of two: with 256 sets it keeps the
  // low 8 bits.
  return (x + key) & (sets - 1);
}

uint32_t RandomSourceKey() {
  std::random_device device;
  const uint32_t key = device();
  // Zero asks the constructors below for a random key, so it is never handed out as one.
  return key ? key : 0x2545F491u;
}

// A refill time of 0 becomes 1, because TokenBucket::Refill divides by it.
SourceBudget::SourceBudget(uint32_t burst, uint32_t refillMs, uint32_t key)
    : burst(burst), refillMs(refillMs ? refillMs : 1), key(key ? key : RandomSourceKey()) {}

bool SourceBudget::Take(uint32_t address, uint32_t nowMs) {
  Slot* set = &slots[SourceSet(address, key, kSets) * kWays];
  Slot* slot = nullptr;
  Slot* oldest = &set[0];
  // Looks for the address while choosing a slot to take over if it is absent. An unused slot beats
  // a used one, and testing oldest->used keeps it from being replaced by a used slot later in the
  // set. Ages are unsigned differences, so they survive a clock wrap: last seen at 0xFFFFFF00 and
  // now 0x100 gives 512 ms.
  for (int i = 0; i < kWays && !slot; ++i) {
    Slot& s = set[i];
    if (s.used && s.address == address) slot = &s;
    else if (!s.used) oldest = &s;
    else if (oldest->used && nowMs - s.lastSeen > nowMs - oldest->lastSeen) oldest = &s;
  }
  if (!slot) {
    slot = oldest;
    slot->used = true;
    slot->address = address;
    slot->bucket.Fill(burst, nowMs);
  }
  // Updated even if no token is left, so a source that keeps sending stays recent and is less
  // likely to lose its slot and return with a full bucket.
  slot->lastSeen = nowMs;
  return slot->bucket.Take(nowMs, burst, refillMs);
}

void SourceBudget::Reset() {
  for (Slot& s : slots) s = Slot();
}

NoticeLimiter::NoticeLimiter(Print p, uint32_t k, const char* h)
    : print(std::move(p)), key(k ? k : RandomSourceKey()), held(h) {}

NoticeLimiter::Host& NoticeLimiter::HostFor(uint32_t address, uint32_t nowMs) {
  Host* set = &hosts[SourceSet(address, key, kSets) * kWays];
  Host* oldest = &set[0];
  for (int i = 0; i < kWays; ++i) {
    Host& h = set[i];
    if (h.used && h.address == address) return h;
    if (!h.used) oldest = &h;
    else if (oldest->used && nowMs - h.lastSeen > nowMs - oldest->lastSeen) oldest = &h;
  }
  // A host forgotten keeps its count, among the other addresses.
  if (oldest->used && oldest->held) {
    otherHeld += oldest->held;
    // holding counts hosts, not notices, so it drops by one however many were held.
    --holding;
  }
  *oldest = Host();
  oldest->used = true;
  oldest->address = address;
  oldest->windowStart = nowMs;
  return *oldest;
}

void NoticeLimiter::PrintHeld(Host& host) {
  if (host.held == 0) return;
  // The address is in network order, so its bytes in memory are already in dotted order on any
  // machine.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&host.address);
  char line[128];
  std::snprintf(line, sizeof line, "%s %u more from '%u.%u.%u.%u' in the last minute\n", held,
                host.held, b[0], b[1], b[2], b[3]);
  host.held = 0;
  --holding;
  print(line);
}

void NoticeLimiter::Roll(Host& host, uint32_t nowMs) {
  if (nowMs - host.windowStart < kWindowMs) return;
  PrintHeld(host);
  // The next minute starts now, not at a multiple of 60 s: a host whose minute began at 1000 and
  // that is next rolled at 75000 starts afresh at 75000.
  host.windowStart = nowMs;
  host.shown = 0;
}

void NoticeLimiter::PrintOtherHeld() {
  if (otherHeld == 0) return;
  char line[128];
  std::snprintf(line, sizeof line, "%s %u more from other addresses in the last minute\n", held,
                otherHeld);
  otherHeld = 0;
  print(line);
}

void NoticeLimiter::RollOverall(uint32_t nowMs) {
  if (!overallStarted) {
    overallStarted = true;
    overallStart = nowMs;
  }
  if (nowMs - overallStart < kWindowMs) return;
  PrintOtherHeld();
  overallStart = nowMs;
  overallShown = 0;
}

bool NoticeLimiter::Allow(uint32_t address, uint32_t nowMs) {
  // The overall minute is rolled before HostFor, which may add an evicted host's count to
  // otherHeld; that count then falls in the current minute.
  RollOverall(nowMs);
  Host& host = HostFor(address, nowMs);
  host.lastSeen = nowMs;
  Roll(host, nowMs);
  if (host.shown < kPerSource && overallShown < kOverall) {
    ++host.shown;
    ++overallShown;
    return true;
  }
  // The host still had lines of its own, so the overall limit held this one back. If the host has
  // used its 10 lines, the notice counts against the host instead, even when the overall limit is
  // reached too.
  if (host.shown < kPerSource) {
    ++otherHeld;
  } else {
    if (host.held++ == 0) ++holding;
  }
  return false;
}

void NoticeLimiter::Count(uint32_t address, uint32_t nowMs) {
  RollOverall(nowMs);
  Host& host = HostFor(address, nowMs);
  host.lastSeen = nowMs;
  Roll(host, nowMs);
  // shown is left alone, so dropped datagrams do not use up the lines the host may print.
  if (host.held++ == 0) ++holding;
}

void NoticeLimiter::Flush(uint32_t nowMs) {
  RollOverall(nowMs);
  // Sums for other addresses are not part of holding; RollOverall has already dealt with them.
  if (holding == 0) return;
  for (Host& host : hosts)
    if (host.used && host.held) Roll(host, nowMs);
}

void NoticeLimiter::Reset() {
  for (Host& host : hosts) {
    // Printed before the record is cleared, which would lose its count.
    if (host.used) PrintHeld(host);
    host = Host();
  }
  PrintOtherHeld();
  holding = 0;
  overallStarted = false;
  overallShown = 0;
}
