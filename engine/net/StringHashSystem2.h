#pragma once
// StringHashSystem2: the per-connection table that sends repeated texts as
// 16-bit numbers. Each peer owns one. The sending side numbers every distinct
// text it writes; the receiving side remembers the texts it has been sent.
//
// Frames travel unreliably, so a number goes out together with its text
// until the receiver has acknowledged a frame that carried it. The frame code
// moves the two boundaries: numbers below the "first unsure" number travel
// alone. Both ends must move them in step.
//
// Wire record, written at the message's position:
//
//   bytes   field
//   2       number, unsigned 16-bit little-endian
//   n + 1   the text and a 0 byte, only when number >= the first unsure
//           number (always for a text seen for the first time)
//
// Failure: a record that cannot be right (a number the receiver must already
// know but does not, or a text with no terminating zero inside the message)
// is refused: ReadString returns an empty text, stores nothing and marks the
// message overrun, so the caller drops it whole.
//
// ReadString hands back the text as the table stores it, not a copy: callers
// copy it where they keep it (an assignment into a String of the same length
// reuses that String's bytes). The reference holds until the table next
// changes (the next ReadString, Clear or assignment). Numbers are not checked for
// wrap-around: after 65,536 distinct texts without Clear they restart at 0.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"

class UdpMessage;

class StringHashSystem2 {
 public:
  StringHashSystem2();
  StringHashSystem2(const StringHashSystem2& other) = default;
  StringHashSystem2& operator=(const StringHashSystem2& other) = default;
  ~StringHashSystem2() = default;

  void WriteString(UdpMessage* message, const String& text);
  const String& ReadString(UdpMessage* message);

  // Empties both tables (keeping their storage for the next level) and sets
  // the three numbers to 0.
  void Clear();

  uint16_t GetFirstUnusedStringNumber() const { return nextNumber; }
  // The texts numbered so far, and taking back the newest of them: a record
  // written but then left out of its message must not leave its new texts
  // counted as sent (the next frame would send their numbers alone).
  int SentCount() const { return sent.Size(); }
  void ForgetSentFrom(int count);
  void SetFirstUnsureStringNumberToSend(uint16_t number) { firstUnsureToSend = number; }
  void SetFirstUnsureStringNumberToReceive(uint16_t number) { firstUnsureToReceive = number; }

 private:
  static constexpr int kBuckets = 1024;

  struct Entry {
    String text;
    uint16_t number;
    int next;
    uint32_t hash;  // of the text; sent entries only
  };

  int FindSent(const char* text, int length, uint32_t hash) const;
  int FindReceived(uint16_t number) const;

  uint16_t nextNumber = 0;
  uint16_t firstUnsureToSend = 0;
  uint16_t firstUnsureToReceive = 0;
  // Chains by a hash of the text (sent) and by the number (received); -1 ends.
  int sendHeads[kBuckets];
  int receiveHeads[kBuckets];
  DynamicArray<Entry> sent;
  DynamicArray<Entry> received;
};
