/*
 * Turns sorted snapshots into messages, whole or as a difference on an older snapshot, and reads
 * them back. Encoder and decoder walk the older item list in the same key order, so a difference
 * names no keys for items both sides know; it decodes correctly only against the same older
 * snapshot it was made on. Normalise sets up the order and limits the encoders rely on, and
 * DecodeSnapshot checks order and item count again on whatever arrives.
 */
#include "net/proxy/SpectatorSnapshot.h"

#include <algorithm>
#include <cstring>

void SpectatorSnapshot::Normalise() {
  // The sort is stable so that unique keeps the item given first: keys 5(a), 3, 5(b) sort to 3,
  // 5(a), 5(b) and end as 3, 5(a).
  std::stable_sort(items.begin(), items.end(),
                   [](const SnapshotItem& a, const SnapshotItem& b) { return a.key < b.key; });
  items.erase(std::unique(items.begin(), items.end(),
                          [](const SnapshotItem& a, const SnapshotItem& b) { return a.key == b.key; }),
              items.end());
  // Cutting the tail of the sorted list drops the items with the highest keys.
  if (items.size() > size_t(kMostSnapshotItems)) items.resize(size_t(kMostSnapshotItems));
  for (SnapshotItem& item : items)
    if (item.record.size() > size_t(kMostItemRecord)) item.record.resize(size_t(kMostItemRecord));
}

uint64_t SpectatorSnapshot::HeldBytes() const {
  uint64_t n = sizeof(SpectatorSnapshot) + message.size() + items.size() * sizeof(SnapshotItem);
  for (const SnapshotItem& item : items) n += item.record.size();
  return n;
}

uint64_t SpectatorSnapshot::FullBytes() const {
  // uint16 difference and count; per item its kind, key and length.
  uint64_t n = 4;
  // An item with a 10-byte record counts 17 bytes, so a snapshot of that item alone is 21. Must
  // change together with EncodeFull.
  for (const SnapshotItem& item : items) n += 1 + 4 + 2 + item.record.size();
  return n;
}

namespace {

// Copies the value in the machine's own byte order, as Reader does, so both ends must share it.
void AppendU16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }
void AppendU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

void PutRecord(std::string& out, const SnapshotItem& item) {
  AppendU32(out, item.key);
  AppendU16(out, uint16_t(item.record.size()));
  out += item.record;
}

// A bounds-checked cursor: a short read marks it bad and gives zeros.
struct Reader {
  const char* bytes;
  size_t size;
  size_t at = 0;
  bool bad = false;

  bool Take(void* out, size_t n) {
    // Compared by subtraction because at never passes size, while at + n could overflow.
    if (n > size - at) {
      bad = true;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, bytes + at, n);
    at += n;
    return true;
  }
  uint8_t U8() {
    uint8_t v;
    Take(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint16_t v;
    Take(&v, 2);
    return v;
  }
  uint32_t U32() {
    uint32_t v;
    Take(&v, 4);
    return v;
  }
  bool Bytes(std::string& out, size_t n) {
    if (n > size - at) {
      bad = true;
      return false;
    }
    out.assign(bytes + at, n);
    at += n;
    return true;
  }
  bool Record(SnapshotItem& item) {
    item.key = U32();
    const uint16_t length = U16();
    // A short key marks the reader bad without moving it, so the length may still have been read
    // from the leftover bytes; hence the test of bad before using it.
    return !bad && Bytes(item.record, length);
  }
};

bool KeysAscending(const std::vector<SnapshotItem>& items) {
  // Equal neighbours fail too, so this also rules out duplicate keys.
  for (size_t i = 1; i < items.size(); ++i)
    if (items[i - 1].key >= items[i].key) return false;
  return true;
}

}  // namespace

std::string EncodeFull(const SpectatorSnapshot& snapshot) {
  std::string out;
  AppendU16(out, 0);
  AppendU16(out, uint16_t(snapshot.items.size()));
  for (const SnapshotItem& item : snapshot.items) {
    out += char(item.kind);
    PutRecord(out, item);
  }
  return out;
}

std::string EncodeOn(const SpectatorSnapshot& snapshot, const SpectatorSnapshot* older) {
  // The order test comes first: the times are unsigned, and the subtraction would wrap for an
  // older time that is later.
  if (!older || snapshot.time <= older->time || snapshot.time - older->time > 0xFFFF)
    return EncodeFull(snapshot);
  // Example: older keys 1, 2, 4 and newer 2 (changed), 3, 4 (unchanged) give the codes 0, 3, 2, 1.
  std::vector<uint8_t> codes;
  std::string data;
  const std::vector<SnapshotItem>& was = older->items;
  const std::vector<SnapshotItem>& now = snapshot.items;
  size_t i = 0, j = 0;
  while (i < was.size() || j < now.size()) {
    if (j == now.size() || (i < was.size() && was[i].key < now[j].key)) {
      codes.push_back(0);
      ++i;
    } else if (i == was.size() || now[j].key < was[i].key) {
      codes.push_back(2);
      data += char(now[j].kind);
      PutRecord(data, now[j]);
      ++j;
    } else if (was[i].kind == now[j].kind && was[i].record == now[j].record) {
      codes.push_back(1);
      ++i, ++j;
    } else if (was[i].kind != now[j].kind) {
      // Another kind under the same key is another entity: gone, then new.
      codes.push_back(0);
      codes.push_back(2);
      data += char(now[j].kind);
      PutRecord(data, now[j]);
      ++i, ++j;
    } else {
      // Key and kind are not sent; the decoder takes them from the older item.
      codes.push_back(3);
      AppendU16(data, uint16_t(now[j].record.size()));
      data += now[j].record;
      ++i, ++j;
    }
  }
  if (codes.size() > 0xFFFF) return EncodeFull(snapshot);
  std::string out;
  AppendU16(out, uint16_t(snapshot.time - older->time));
  AppendU16(out, uint16_t(codes.size()));
  std::string packed((codes.size() + 3) / 4, '\0');
  // The codes 0, 3, 2, 1 pack as 0 + 12 + 32 + 64 = 108, one byte.
  for (size_t k = 0; k < codes.size(); ++k) packed[k / 4] = char(packed[k / 4] | (codes[k] << (2 * (k % 4))));
  out += packed;
  out += data;
  return out;
}

bool DecodeSnapshot(const char* bytes, size_t size, const SpectatorSnapshot* older,
                    SpectatorSnapshot& out) {
  Reader r{bytes, size};
  const uint16_t difference = r.U16();
  const uint16_t count = r.U16();
  if (r.bad) return false;
  std::vector<SnapshotItem> items;
  if (difference == 0) {
    if (count > kMostSnapshotItems) return false;
    items.resize(count);
    for (SnapshotItem& item : items) {
      item.kind = r.U8();
      if (!r.Record(item)) return false;
    }
  } else {
    if (!older) return false;
    std::string packed;
    if (!r.Bytes(packed, (size_t(count) + 3) / 4)) return false;
    const std::vector<SnapshotItem>& was = older->items;
    size_t i = 0;
    for (size_t k = 0; k < count; ++k) {
      const int code = (uint8_t(packed[k / 4]) >> (2 * (k % 4))) & 3;
      if (code == 2) {
        SnapshotItem item;
        item.kind = r.U8();
        if (!r.Record(item)) return false;
        items.push_back(std::move(item));
        continue;
      }
      // Codes 0, 1 and 3 each use up one older item; code 2 uses none.
      if (i == was.size()) return false;  // a code for an item the older one lacks
      if (code == 1) items.push_back(was[i]);
      if (code == 3) {
        SnapshotItem item = was[i];
        const uint16_t length = r.U16();
        if (r.bad || !r.Bytes(item.record, length)) return false;
        items.push_back(std::move(item));
      }
      ++i;
    }
    // Older items left without a code mean the message was made on another snapshot or is damaged.
    if (i != was.size() || items.size() > size_t(kMostSnapshotItems)) return false;
  }
  // Trailing bytes fail the message, and the key test catches a new item placed out of order.
  if (r.at != size || !KeysAscending(items)) return false;
  // Nothing is written to out before this point, so a refused message leaves it as it was. The
  // index is left for the caller to set.
  out.items = std::move(items);
  out.time = (older ? older->time : 0) + difference;
  out.message.assign(bytes, size);
  return true;
}
