#pragma once
// NoticeLimiter: how many notices about refused peers a server prints.
// Every refusal used to print a line, so one forged source could fill a
// disk or a launcher's console. Now each source host has kPerSource lines
// a minute (its minute starting with its first notice), and all hosts
// together kOverall; what is held back is counted and summed up once the
// minute is over:
//
//   "Net Info: Rejected 3681 more from '192.0.2.7' in the last minute\n"
//   "Net Info: Rejected 120 more from other addresses in the last minute\n"
//
// the first for a host that used up its own lines, the second for what
// the overall limit held back (or what a host forgotten by the table had
// counted). Datagrams dropped before any work (a source over its budget,
// SourceBudget.h) are counted the same way, so the sums tell the flood's
// size. At most kOverall + kOverall / kPerSource + 1 lines a minute go
// out, whatever the number of addresses. The words before the count are
// the owner's: a spectator relay's lines about its links say "RUVE: Left
// out 12 more from ...".
//
// Hosts live in a fixed table like SourceBudget's. Times are milliseconds
// of the caller's clock (it may wrap). Main thread only.

#include <cstdint>
#include <functional>
#include <string>

class NoticeLimiter {
 public:
  static constexpr int kSets = 256;
  static constexpr int kWays = 4;
  static constexpr uint32_t kWindowMs = 60'000;
  static constexpr uint32_t kPerSource = 10;
  static constexpr uint32_t kOverall = 100;

  // Where summaries go (a line ending with a line break).
  using Print = std::function<void(const std::string&)>;
  // key 0: a random one. held: what the summaries say before the count.
  explicit NoticeLimiter(Print print, uint32_t key = 0, const char* held = "Net Info: Rejected");

  // Whether a notice about the host may be printed now; when not, it is
  // counted.
  bool Allow(uint32_t host, uint32_t nowMs);
  // A refusal that printed nothing (a datagram dropped unread), counted.
  void Count(uint32_t host, uint32_t nowMs);
  // Prints the sums of the minutes that are over; cheap when nothing is
  // held back (the owner calls it every pass).
  void Flush(uint32_t nowMs);
  // Every host forgotten, every sum printed.
  void Reset();

 private:
  struct Host {
    bool used = false;
    uint32_t address = 0;  // network order
    uint32_t windowStart = 0;
    uint32_t lastSeen = 0;
    uint32_t shown = 0;
    uint32_t held = 0;
  };

  Host& HostFor(uint32_t address, uint32_t nowMs);
  // Ends the host's minute when it is over (its sum printed).
  void Roll(Host& host, uint32_t nowMs);
  void RollOverall(uint32_t nowMs);
  void PrintHeld(Host& host);
  void PrintOtherHeld();

  Print print;
  uint32_t key;
  const char* held;
  Host hosts[kSets * kWays];
  bool overallStarted = false;
  uint32_t overallStart = 0;
  uint32_t overallShown = 0;
  uint32_t otherHeld = 0;
  // Hosts with a count held back, so Flush scans only when there are any.
  uint32_t holding = 0;
};
