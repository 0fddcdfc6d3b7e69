#pragma once
// PendingConnections: the server's record of every client address that
// asked for a challenge, from the challenge to the opened channel.
//
// Records are never removed: a rejected record returns to kFree and serves
// the same address again, and a full table (kCapacity records) gives a
// record to a new address only by taking over one that serves nobody: an
// idle one first (free, done (kOpened), or left alone for more than
// kStaleSeconds since its last challenge), else the oldest one whose
// challenge went unanswered for kUnansweredSeconds. A client answers its
// challenge as soon as it reads it, so a record that heard nothing for a
// second will hear nothing more (a client whose challenge was lost asks
// afresh after 5 s; one whose Connect arrives too late is told to ask
// again); a flood must then renew every record each second, not every
// 30 s, to shut newcomers out. A record past its challenge (a Connect came)
// is never taken from its client, whatever the number of new addresses
// that ask. One host (an IPv4 address, whatever its ports) holds at most
// kPerHost live records: a host past that recycles its own oldest records
// that are not admitted.
//
// Times are the engine clock in seconds. Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "net/device/IpAddress.h"

struct PendingConnection {
  enum State : int32_t {
    kFree = 0,        // rejected, or never used
    kChallenged = 1,  // a challenge was sent
    kAdmitted = 2,    // its Connect is being admitted
    kWelcomed = 3,    // ClientConnect was sent
    kOpened = 4,      // the client opened its channel
  };

  int32_t state = kFree;
  IpAddress address;
  double time = 0;
  String challenge = "";
  uint8_t spectator = 0;
};

class PendingConnections {
 public:
  static constexpr int kCapacity = 1000;
  static constexpr int kPerHost = 32;
  static constexpr double kStaleSeconds = 30.0;
  static constexpr double kUnansweredSeconds = 1.0;

  PendingConnection* Find(const IpAddress& address);
  // A record for an address that has none: appended, or one taken over as
  // described above (its fields are left for the caller to set). Null when
  // none may be given: the request is then ignored.
  PendingConnection* Claim(const IpAddress& address, double now);
  // Records admitted but not yet welcomed, of that spectator value.
  int CountAdmitted(bool spectator) const;

  int Count() const { return records.Size(); }
  PendingConnection& operator[](int i) { return records[i]; }
  const PendingConnection& operator[](int i) const { return records[i]; }

 private:
  static bool Idle(const PendingConnection& r, double now);
  static bool Live(const PendingConnection& r, double now) { return !Idle(r, now); }

  DynamicArray<PendingConnection> records;
};
