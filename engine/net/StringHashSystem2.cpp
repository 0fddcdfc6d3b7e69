#include "net/StringHashSystem2.h"

#include <cstring>

#include "core/base/CRC.h"
#include "net/UdpMessage.h"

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

int StringHashSystem2::FindSent(const char* text, int length, uint32_t crc) const {
  for (int i = sendHeads[crc % kBuckets]; i >= 0; i = sent[i].next) {
    const Entry& e = sent[i];
    if (e.crc == crc && e.text.Len() == length && std::memcmp(e.text.AsChar(), text, size_t(length)) == 0)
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
  const uint32_t crc = GetCRC(s, size_t(length));
  const int found = FindSent(s, length, crc);
  if (found >= 0) {
    const uint16_t number = sent[found].number;
    message->WriteUShort(number);
    // The text and its zero, whole or not at all, as WriteString(s) does.
    if (number >= firstUnsureToSend) message->WriteData(s, length + 1);
    return;
  }
  const uint32_t bucket = crc % kBuckets;
  const int at = sent.Grow(1);
  new (&sent[at]) Entry{String(s, length), nextNumber, sendHeads[bucket], crc};
  sendHeads[bucket] = at;
  message->WriteUShort(nextNumber++);
  message->WriteData(s, length + 1);
}

String StringHashSystem2::ReadString(UdpMessage* message) {
  const uint16_t number = message->ReadUShort();
  if (message->Overrun()) return String("", 0);
  const int known = FindReceived(number);
  if (number < firstUnsureToReceive) {
    if (known >= 0) return received[known].text;
    // Sent without its text, yet never seen: the peers are out of step or
    // the record is forged; whatever bytes follow are not a text.
    message->MarkOverrun();
    return String("", 0);
  }
  String text = message->ReadString();
  if (message->Overrun()) return String("", 0);
  if (known >= 0) return received[known].text;
  const int at = received.Grow(1);
  new (&received[at]) Entry{text, number, receiveHeads[number % kBuckets], 0};
  receiveHeads[number % kBuckets] = at;
  return text;
}
