#pragma once
// UdpMessage: the one byte buffer of the networking layer. Every datagram,
// channel message, frame, entity record, demo record and script-built
// message is written into and read out of one, through a single cursor.
//
// Ownership: UdpMessage(int) allocates and owns its bytes; UdpMessage(data,
// size) wraps bytes the caller owns. A copy (construction or assignment)
// refers to the SAME bytes and never frees them: only the message that owns
// the bytes does, so a copy must not outlive its original.
//
// Sizes: the capacity is what the buffer holds; the size is the number of
// valid bytes, set by EndWriting, by wrapping and by ReadFromFile (writers do
// not move it). Wire messages hold at most MAX_UDP_PACKET_SIZE bytes.
//
// Failure: datagrams come from anyone, so every read is checked against the
// size and every write against the capacity. A read past the valid bytes
// yields zeros, a write past the capacity stores nothing; either sets the
// sticky Overrun() flag, which callers test after a record or a message and
// then drop it whole. Nothing here throws or aborts on bad data.
//
// Byte order: plain values little-endian, floats as their IEEE bits; the
// quantised codecs are laid out beside their code in UdpMessage.cpp.

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

static_assert(std::endian::native == std::endian::little,
              "the wire is little-endian and values are copied as they lie");

constexpr int MAX_UDP_PACKET_SIZE = 1400;

// The CRC-32 of POSIX cksum over length bytes; 0xFFFFFFFF for length <= 0.
uint32_t CalcBufferCRC(const void* bytes, int length);

// 32-bit packings beside the codecs. PackVector10: each component * 511,
// truncated, its low 10 bits; x in bits 0-9, y 10-19, z 20-29.
// PackUnitQuad: four values in [-1, 1], each trunc((v + 1) * 127.5) in one
// byte, the first in the most significant byte.
uint32_t PackVector10(const Vector& v);
uint32_t PackUnitQuad(float a, float b, float c, float d);

// Entity reference as it travels (a little-endian int32): a network number
// (bit 31 clear), a level mesh by its 16-bit mesh number (bit 31 set), or
// none. Network number 0 is a real entity, so "none" is its own kind.
struct EntityRef {
  enum Kind : uint8_t { kNone, kNumber, kMesh };
  Kind kind = kNone;
  uint32_t value = 0;  // network number (< 2^31) or mesh number (< 0xFFFF)

  static EntityRef None() { return {}; }
  static EntityRef Number(uint32_t n) { return {kNumber, n}; }
  static EntityRef Mesh(uint16_t mesh) { return {kMesh, mesh}; }
  bool operator==(const EntityRef&) const = default;
};

class UdpMessage {
 public:
  explicit UdpMessage(int size = MAX_UDP_PACKET_SIZE);
  UdpMessage(char* data, int size);
  UdpMessage(const UdpMessage& other);
  UdpMessage& operator=(const UdpMessage& other);
  ~UdpMessage();

  // Cursor and size.
  void SeekToBegin() { Seek(0); }
  void Seek(int offset);
  int GetPos() const { return pos; }
  int GetSize() const { return size; }
  int GetCapacity() const { return capacity; }
  char* GetBuffer() const { return buffer; }
  void ScrapData(int n);
  bool ReadFinished() const { return pos >= size; }
  // For a receive that wrote n bytes straight into the buffer: size n (at
  // most the capacity), position 0, the overrun flag and bit position clear.
  void Received(int n);
  // Sets the size to the bytes written. Returns false, and logs (once per
  // writer number) instead of sending, when the message cannot go on the
  // wire: over MAX_UDP_PACKET_SIZE, or a write overran its buffer.
  bool EndWriting();
  // Whether the network layer may send the message as it stands.
  bool CanSend() const { return !overrun && size <= MAX_UDP_PACKET_SIZE; }
  // Moves the valid bytes into an owned buffer of exactly size bytes; the
  // position stays, or is put at the end when it lay beyond them.
  void Trim();

  // Each sending site names itself before EndWriting, so an oversized message
  // can be traced to its writer; EndWriting resets it to 0.
  static void SetWriterNumber(int number);

  bool Overrun() const { return overrun; }
  // For record decoders that find a value out of range: the message is then
  // treated as damaged, like one that ran short.
  void MarkOverrun() { overrun = true; }

  // The peer layer's reliable queue marks messages travelling unacknowledged.
  bool IsInFlight() const { return inFlight; }
  void SetInFlight(bool on) { inFlight = on; }
  DynamicArray<int>& DeliveryIds() { return deliveryIds; }

  // Plain writers.
  void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
  void WriteByte(uint8_t v) { *Put(1) = v; }
  void WriteChar(char v) { WriteByte(uint8_t(v)); }
  void WriteUChar(unsigned char v) { WriteByte(v); }
  void WriteShort(int16_t v) { Store(&v, 2); }
  void WriteUShort(uint16_t v) { Store(&v, 2); }
  void WriteLong(int32_t v) { Store(&v, 4); }
  void WriteULong(uint32_t v) { Store(&v, 4); }
  void WriteFloat(float v) { Store(&v, 4); }
  void WriteDouble(double v) { Store(&v, 8); }
  void WriteVector(const Vector& v) { Store(&v, 12); }
  void WriteQuaternion(const Quaternion& q) { Store(&q, 16); }
  void WriteString(const char* text) { WriteText(text, 0); }  // null writes the 0 alone
  void WriteStringNL(const char* text) { WriteText(text, '\n'); }
  void WriteData(const char* data, int n);
  void WriteData(const UdpMessage* other);  // all of the other's size bytes
  void WriteData(const UdpMessage* other, int offset, int n);
  void WriteData(const UdpMessage* other, int n);  // from the other's position
  UdpMessage& operator+=(const UdpMessage& other) {
    WriteData(&other);
    return *this;
  }
  void FillWith(uint8_t value, uint16_t n);

  // Plain readers.
  bool ReadBool() { return ReadByte() != 0; }
  uint8_t ReadByte() { return *Take(1); }
  char ReadChar() { return char(ReadByte()); }
  unsigned char ReadUChar() { return ReadByte(); }
  int16_t ReadShort() { return Load<int16_t>(); }
  uint16_t ReadUShort() { return Load<uint16_t>(); }
  int32_t ReadLong() { return Load<int32_t>(); }
  uint32_t ReadULong() { return Load<uint32_t>(); }
  float ReadFloat() { return Load<float>(); }
  double ReadDouble() { return Load<double>(); }
  Vector ReadVector() { return Load<Vector>(); }
  Quaternion ReadQuaternion() { return Load<Quaternion>(); }
  void ReadData(char* out, int n);
  // The zero-terminated text at the position. Text that runs to the end of
  // the data without its zero is cut there and sets the overrun flag.
  String ReadString();
  // The same text left where it lies: its first byte (valid while the
  // message's bytes are) and, in length, its byte count without the zero.
  // The position and the overrun flag move as ReadString moves them.
  const char* ReadStringInPlace(int* length);
  // The text up to the next newline, or to the end of the data.
  String ReadStringNL();

  uint8_t PeekByte() { return *Look(1); }
  char PeekChar() { return char(PeekByte()); }
  unsigned char PeekUChar() { return PeekByte(); }
  int16_t PeekShort() { return Peek<int16_t>(); }
  uint16_t PeekUShort() { return Peek<uint16_t>(); }
  int32_t PeekLong() { return Peek<int32_t>(); }
  uint32_t PeekULong() { return Peek<uint32_t>(); }
  float PeekFloat() { return Peek<float>(); }
  double PeekDouble() { return Peek<double>(); }

  // Quantised codecs. The quaternion writers negate the caller's quaternion
  // in place when w < 0 (the same rotation), as peers have always seen it.
  void WritePositionOptimized(const Vector& v);
  Vector ReadPositionOptimized();
  void WriteQuaternionOptimized(Quaternion& q);
  Quaternion ReadQuaternionOptimized();
  void WriteQuaternionOptimized2(Quaternion& q);
  Quaternion ReadQuaternionOptimized2();
  void WriteNormalOptimized(const Vector& n);
  Vector ReadNormalOptimized();
  void WriteLinearVelocityOptimized(const Vector& v);
  Vector ReadLinearVelocityOptimized();
  void WriteAngularVelocityOptimized(const Vector& v);
  Vector ReadAngularVelocityOptimized();
  void WriteFloatSignedOptimized(float value, float step);
  float ReadFloatSignedOptimized(float step);
  void WriteFloatUnsignedOptimized(float value, float step);
  float ReadFloatUnsignedOptimized(float step);
  void WriteUpTo32767Optimized(uint16_t v);
  uint16_t ReadUpTo32767Optimized();
  int WriteULongOptimized(uint32_t v);  // returns the byte count, 1 to 5
  uint32_t ReadULongOptimized();
  void WriteStateOptimized(uint32_t v);
  uint32_t ReadStateOptimized();
  void WriteEntityRef(const EntityRef& ref);
  EntityRef ReadEntityRef();

  // Bit fields, count 1 to 8, most significant bit of the value first.
  void WriteBits(uint8_t value, uint8_t count);
  uint8_t ReadBits(uint8_t count);
  // Steps past a partly used byte; byte-aligned access follows only after it.
  void ResetBitPos();

  // Fixed points of a message's layout; nothing of them reaches the wire.
  void WriteCheckToken(uint8_t) {}
  bool ReadCheckToken(uint8_t) { return true; }

  // Appends a stamp over the first size bytes (call after EndWriting; with
  // no room for it the overrun flag is set instead). CheckRemoveCRCStamp
  // strips it, rewinds and says whether it matched.
  void MakeCRCStamp();
  bool CheckRemoveCRCStamp();

  // The file holds the message's bytes and nothing else. WriteToFile
  // finishes the message first (size = position) and refuses one that
  // overran. ReadFromFile replaces the bytes by the whole file, position at
  // its end (SeekToBegin before reading); on any failure the message stays
  // as it was. admit, when given, is asked for the room the file will take
  // (its size, at least the message's capacity) before the room is made or
  // a byte read; false refuses the file. Both go through GFileMan; false on
  // failure.
  bool WriteToFile(const String& name);
  bool ReadFromFile(const String& name, const std::function<bool(int room)>& admit = {});
  // Debugging aids of old that the engine's empty log makes pointless: they
  // do nothing.
  void DumpToLogfile(const String&) {}
  void Test() {}

 private:
  // The text's bytes and the end byte, whole or not at all.
  void WriteText(const char* text, char end);

  static const uint8_t kZeros[16];

  // The yaw form's 128 turns: the cosine and sine of half of each angle.
  struct YawHalfAngle {
    float cos, sin;
  };
  static const YawHalfAngle kYawCodes[128];
  // A small float's code (sign, exponent e, mantissa m) read back:
  // step * (m * 2^e + (2^e - 1) * 2^mantissaBits).
  static float SmallFloatValue(uint32_t code, float step, int mantissaBits, int exponentBits) {
    const uint32_t e = code >> 1 & ((1u << exponentBits) - 1);
    const uint32_t m = code >> (1 + exponentBits) & ((1u << mantissaBits) - 1);
    const float value = step * float((m << e) + (((1u << e) - 1) << mantissaBits));
    return (code & 1) ? -value : value;
  }

  // One compare per access: a short read hands back zeros, a long write
  // lands in the sink; both mark the message.
  const uint8_t* Take(int n) {
    if (n > size - pos) [[unlikely]]
      return ReadOverrun();
    const uint8_t* at = reinterpret_cast<uint8_t*>(buffer) + pos;
    pos += n;
    return at;
  }
  const uint8_t* Look(int n) {
    if (n > size - pos) [[unlikely]] {
      overrun = true;
      return kZeros;
    }
    return reinterpret_cast<uint8_t*>(buffer) + pos;
  }
  uint8_t* Put(int n) {
    if (n > capacity - pos) [[unlikely]] {
      overrun = true;
      return sink;
    }
    uint8_t* at = reinterpret_cast<uint8_t*>(buffer) + pos;
    pos += n;
    return at;
  }
  const uint8_t* ReadOverrun() {
    overrun = true;
    if (pos < size) pos = size;
    return kZeros;
  }
  void Store(const void* v, int n) { std::memcpy(Put(n), v, size_t(n)); }
  template <class T>
  T Load() {
    T v;
    std::memcpy(&v, Take(sizeof(T)), sizeof(T));
    return v;
  }
  template <class T>
  T Peek() {
    T v;
    std::memcpy(&v, Look(sizeof(T)), sizeof(T));
    return v;
  }
  void ReleaseBuffer();

  char* buffer = nullptr;
  int pos = 0;
  int size = 0;
  int capacity = 0;
  bool owns = false;
  bool inFlight = false;
  uint8_t bitPos = 0;
  bool overrun = false;
  uint8_t sink[16];
  DynamicArray<int> deliveryIds;
};

// The readers an entity update makes for every entity of every datagram,
// inline: their layouts are written out beside the writers in UdpMessage.cpp.
inline Vector UdpMessage::ReadPositionOptimized() {
  // Both words under one bounds check.
  const uint64_t ab = Load<uint64_t>();
  const uint32_t a = uint32_t(ab);
  const uint32_t b = uint32_t(ab >> 32);
  const float x = float(a & 0x1FFFFF) * 0.005f;
  const float y = float(a >> 22 | (b & 0x1FF) << 10) * 0.005f;
  const float z = float(b >> 10 & 0x1FFFFF) * 0.005f;
  return Vector((a >> 21 & 1) ? -x : x, (b >> 9 & 1) ? -y : y, (b >> 31) ? -z : z);
}

inline Quaternion UdpMessage::ReadQuaternionOptimized2() {
  // The form byte is looked at and, for the yaw form, taken under one
  // bounds check; with no byte left the yaw code reads as 0, no turn.
  if (pos >= size) [[unlikely]] {
    ReadOverrun();
    return Quaternion(kYawCodes[0].cos, 0.0f, kYawCodes[0].sin, 0.0f);
  }
  const uint8_t first = uint8_t(buffer[pos]);
  if (first & 0x80) return ReadQuaternionOptimized();
  ++pos;
  const YawHalfAngle& yaw = kYawCodes[first];
  return Quaternion(yaw.cos, 0.0f, yaw.sin, 0.0f);
}

inline Vector UdpMessage::ReadLinearVelocityOptimized() {
  const uint32_t v = ReadULong();
  return Vector(SmallFloatValue(v & 0x7FF, 0.0001f, 6, 4),
                SmallFloatValue(v >> 11 & 0x3FF, 0.0001f, 5, 4),
                SmallFloatValue(v >> 21, 0.0001f, 6, 4));
}
