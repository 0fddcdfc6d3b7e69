/*
 * Finds, hands out and counts the records of connecting clients, all in one array that is searched
 * linearly. Claim does not look for an existing record, so Find has to come first or an address
 * could get a second one. It tests the host's limit before the table's room, so a host at its
 * limit recycles its own records even while the table could grow.
 */
#include "net/handshake/PendingConnections.h"

bool PendingConnections::Idle(const PendingConnection& r, double now) {
  if (r.state == PendingConnection::kFree || r.state == PendingConnection::kOpened) return true;
  // Strictly greater: a challenged record exactly 30 s old is still live.
  return now - r.time > kStaleSeconds;
}

PendingConnection* PendingConnections::Find(const IpAddress& address) {
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].address == address) return &records[i];
  return nullptr;
}

PendingConnection* PendingConnections::Claim(const IpAddress& address, double now) {
  // The oldest record of the highest rank above 0, the first of equals.
  auto best = [&](auto&& rank) -> PendingConnection* {
    PendingConnection* found = nullptr;
    int foundRank = 0;
    for (int i = 0; i < records.Size(); ++i) {
      PendingConnection& r = records[i];
      const int k = rank(r);
      // Rank 0 never wins, since foundRank starts there. Ranks 1, 2, 2 with times 5, 9, 7 select
      // the third record.
      if (k > foundRank || (k > 0 && k == foundRank && r.time < found->time)) {
        found = &r;
        foundRank = k;
      }
    }
    return found;
  };

  int live = 0;
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].address.ip == address.ip && Live(records[i], now)) ++live;
  if (live >= kPerHost) {
    // The host recycles its own records: idle ones first, then challenged
    // ones; never one that is being admitted.
    return best([&](const PendingConnection& c) {
      if (c.address.ip != address.ip) return 0;
      if (Idle(c, now)) return 2;
      return c.state == PendingConnection::kChallenged ? 1 : 0;
    });
  }
  if (records.Size() < kCapacity) return &records[records.Add(PendingConnection())];
  return best([&](const PendingConnection& c) {
    if (Idle(c, now)) return 2;
    return c.state == PendingConnection::kChallenged && now - c.time >= kUnansweredSeconds ? 1 : 0;
  });
}

int PendingConnections::CountAdmitted(bool spectator) const {
  int n = 0;
  for (int i = 0; i < records.Size(); ++i)
    if (records[i].state == PendingConnection::kAdmitted &&
        (records[i].spectator != 0) == spectator)
      ++n;
  return n;
}
