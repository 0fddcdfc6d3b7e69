#include "net/StringHashSystem2.h"

#include <cstring>

#include "net/UdpMessage.h"

namespace {

// The sent chains' hash, over the text's bytes alone (nothing of it
// travels): eight bytes at a time, mixed by a multiplication whose high half
// depends on every bit.
uint32_t TextHash(const char* text, size_t length) {
  constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
  uint64_t h = uint64_t(length) * kMix;
  for (; length >= 8; text += 8, length -= 8) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    h = (h ^ word) * kMix;
  }
  if (length) {
    uint64_t word = 0;
    for (size_t i = 0; i < length; ++i) word |= uint64_t(uint8_t(text[i])) << (8 * i);
    h = (h ^ word) * kMix;
  }
  return uint32_t(h >> 32);
}

// What a refused record reads as: "" (a text of count 1), as it always has.
// Kept out of line, so the guard of its one construction stays off the
// path of the records that are sound.
[[gnu::noinline, gnu::cold]] const String& Refused() {
  static const String kRefused("", 0);
  return kRefused;
}

}  // namespace

StringHashSystem2::StringHashSystem2() {
  std::memset(sendHeads, 0xFF, sizeof(sendHeads));
  std::memset(receiveHeads, 0xFF, sizeof(receiveHeads));
}

void StringHashSystem2::Clear() {
  std::memset(sendHeads, 0xFF, sizeof(sendHeads));
  std::memset(receiveHeads, 0xFF, sizeof(receiveHeads));
  sent.FastClear();
  received.FastClear();
  nextNumber = firstUnsureToSend = firstUnsureToReceive = 0;
}

int StringHashSystem2::FindSent(const char* text, int length, uint32_t hash) const {
  for (int i = sendHeads[hash % kBuckets]; i >= 0; i = sent[i].next) {
    const Entry& e = sent[i];
    if (e.hash == hash && e.text.Len() == length &&
        std::memcmp(e.text.AsChar(), text, size_t(length)) == 0)
      return i;
  }
  return -1;
}

int StringHashSystem2::FindReceived(uint16_t number) const {
  for (int i = receiveHeads[number % kBuckets]; i >= 0; i = received[i].next)
    if (received[i].number == number) return i;
  return -1;
}

void StringHashSystem2::WriteString(UdpMessage* message, const String& text) {
  // A String that never held text goes out as the empty text, like "". The
  // text ends at its first zero byte, as it does on the wire.
  const char* s = text.AsChar() ? text.AsChar() : "";
  const int length = int(std::strlen(s));
  const uint32_t hash = TextHash(s, size_t(length));
  const int found = FindSent(s, length, hash);
  if (found >= 0) {
    const uint16_t number = sent[found].number;
    message->WriteUShort(number);
    // The text and its zero, whole or not at all, as WriteString(s) does.
    if (number >= firstUnsureToSend) message->WriteData(s, length + 1);
    return;
  }
  const uint32_t bucket = hash % kBuckets;
  const int at = sent.Grow(1);
  new (&sent[at]) Entry{String(s, length), nextNumber, sendHeads[bucket], hash};
  sendHeads[bucket] = at;
  message->WriteUShort(nextNumber++);
  message->WriteData(s, length + 1);
}

void StringHashSystem2::ForgetSentFrom(int count) {
  if (count < 0 || count >= sent.Size()) return;
  nextNumber = sent[count].number;
  // The newest entry heads its bucket's chain: later ones went first.
  while (sent.Size() > count) {
    const int at = sent.Size() - 1;
    sendHeads[sent[at].hash % kBuckets] = sent[at].next;
    sent.RemoveLast();
  }
}

const String& StringHashSystem2::ReadString(UdpMessage* message) {
  const uint16_t number = message->ReadUShort();
  if (message->Overrun()) return Refused();
  const int known = FindReceived(number);
  if (number < firstUnsureToReceive) {
    if (known >= 0) return received[known].text;
    // Sent without its text, yet never seen: the peers are out of step or
    // the record is forged; whatever bytes follow are not a text.
    message->MarkOverrun();
    return Refused();
  }
  // The text is looked at where it lies; only a new one is copied, once,
  // into the table.
  int length = 0;
  const char* text = message->ReadStringInPlace(&length);
  if (message->Overrun()) return Refused();
  if (known >= 0) return received[known].text;
  const int at = received.Grow(1);
  new (&received[at]) Entry{String(text, length), number, receiveHeads[number % kBuckets], 0};
  receiveHeads[number % kBuckets] = at;
  return received[at].text;
}
