#include "net/handshake/PendingConnections.h"

bool PendingConnections::Idle(const PendingConnection& r, double now) {
  if (r.state == PendingConnection::kFree || r.state == PendingConnection::kOpened) return true;
  return now - r.time > kStaleSeconds;
}

PendingConnection* PendingConnections::Find(const IpAddress& address) {
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].address == address) return &records[i];
  return nullptr;
}

PendingConnection* PendingConnections::Claim(const IpAddress& address, double now) {
  // The oldest record that qualifies, the first of equals.
  auto oldest = [&](auto&& qualifies) -> PendingConnection* {
    PendingConnection* best = nullptr;
    for (int i = 0; i < records.Size(); ++i) {
      PendingConnection& r = records[i];
      if (qualifies(r) && (!best || r.time < best->time)) best = &r;
    }
    return best;
  };

  int live = 0;
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].address.ip == address.ip && Live(records[i], now)) ++live;
  if (live >= kPerHost) {
    // The host recycles its own records: idle ones first, then challenged
    // ones; never one that is being admitted.
    PendingConnection* r = oldest(
        [&](const PendingConnection& c) { return c.address.ip == address.ip && Idle(c, now); });
    if (!r)
      r = oldest([&](const PendingConnection& c) {
        return c.address.ip == address.ip && c.state == PendingConnection::kChallenged;
      });
    return r;
  }
  if (records.Size() < kCapacity) return &records[records.Add(PendingConnection())];
  return oldest([&](const PendingConnection& c) { return Idle(c, now); });
}

int PendingConnections::CountAdmitted(bool spectator) const {
  int n = 0;
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].state == PendingConnection::kAdmitted &&
        (records[i].spectator != 0) == spectator)
      ++n;
  return n;
}
