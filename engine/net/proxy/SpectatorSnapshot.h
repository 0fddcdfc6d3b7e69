#pragma once
// Timed world snapshots of the spectator proxy and their messages.
//
// A snapshot holds items in ascending key order. An item is what the world
// side says of one entity: its key (the entity's id), a kind byte and a
// record of bytes the proxy never looks into. The proxy only moves and
// compares records; the world side (SpectatorWorld) makes them on a source
// and turns them back into entities where one is watched.
//
// Snapshot message (kind 0):
//   full:        uint16 0, uint16 item count n, n x (uint8 kind, record)
//   difference:  uint16 time difference on the older snapshot (1..65535),
//                uint16 code count, the 2-bit codes four to a byte (the
//                first in the low bits), then the items' data in code order
//   record:      uint32 key, uint16 length, length bytes
// Walking the older and the newer item lists by key, each step gives one
// code: 0 the older item is gone; 1 unchanged; 2 new (kind, record); 3
// changed (uint16 length, bytes: its new record's bytes).
// A full message carries no time: it is read as taken at the older
// snapshot's time (0 with none), so encoders write a difference whenever
// one can be read.
//
// Untrusted input: a message that runs short or long, names a code the
// older snapshot cannot match, or leaves keys out of order decodes to
// nothing (false) and is dropped whole.

#include <cstdint>
#include <string>
#include <vector>

struct SnapshotItem {
  uint32_t key = 0;
  uint8_t kind = 0;
  std::string record;
  bool operator==(const SnapshotItem&) const = default;
};

// A snapshot has at most this many items, so a difference's codes (at most
// one per older and one per newer item) fit its 16-bit count.
constexpr int kMostSnapshotItems = 32767;
constexpr int kMostItemRecord = 65535;

struct SpectatorSnapshot {
  uint32_t time = 0;   // ms from the stream's first snapshot
  uint32_t index = 0;  // place in the stream, from 0
  std::vector<SnapshotItem> items;
  std::string message;  // as it was stored: the encoding it arrived in or was made in

  // Sorts by key and keeps the first item of each key and at most
  // kMostSnapshotItems items, records cut to kMostItemRecord bytes.
  void Normalise();
  // What the snapshot holds in memory, about: itself, its message, its
  // items and their records.
  uint64_t HeldBytes() const;
  // The length of its full encoding (EncodeFull), without making it.
  uint64_t FullBytes() const;
};

// The whole snapshot; no time.
std::string EncodeFull(const SpectatorSnapshot& snapshot);
// On older: a difference when the times differ by 1..65535 ms, else full.
std::string EncodeOn(const SpectatorSnapshot& snapshot, const SpectatorSnapshot* older);
// Reads a message into out (items and time; older may be null, and then
// only a full message reads). False for a damaged message, out untouched.
bool DecodeSnapshot(const char* bytes, size_t size, const SpectatorSnapshot* older,
                    SpectatorSnapshot& out);
