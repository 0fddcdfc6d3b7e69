#include "net/UdpMessage.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "core/base/CRC.h"
#include "core/base/Memory.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

const uint8_t UdpMessage::kZeros[16] = {};

namespace {

// Shared by every peer: a stamp made with another mask never verifies.
constexpr uint32_t kCRCStampMask = 0x5EC7A9D3u;

int gWriterNumber = 0;
// EndWriting reports each writer's first refused message only, so a server
// that keeps producing one can neither block nor flood its log.
bool gWriterReported[64];

// Float to integer conversions that no input can make undefined. Magnitude:
// NaN and values <= 0 give 0, values >= hi give hi. ClampTrunc: NaN gives 0,
// everything else is clamped to [lo, hi].
uint32_t Magnitude(float f, uint32_t hi) {
  if (!(f > 0.0f)) return 0;
  if (f >= float(hi)) return hi;
  return uint32_t(f);
}

int32_t ClampTrunc(float f, int32_t lo, int32_t hi) {
  if (f != f) return 0;
  if (f <= float(lo)) return lo;
  if (f >= float(hi)) return hi;
  return int32_t(f);
}

// What an x86 truncating conversion gives: outside the int32 range (and for
// NaN) the "integer indefinite" 0x80000000. The wrapping codecs keep the
// low bits of this, so they send what x86 peers have always sent, whatever
// the input.
int32_t TruncLikeX86(float f) {
  if (f >= -2147483648.0f && f < 2147483648.0f) return int32_t(f);
  return INT32_MIN;
}

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

}  // namespace

uint32_t CalcBufferCRC(const void* bytes, int length) {
  if (length <= 0) return 0xFFFFFFFFu;
  return GetCRC(bytes, size_t(length));
}

uint32_t PackVector10(const Vector& v) {
  const uint32_t x = uint32_t(TruncLikeX86(v.x * 511.0f)) & 0x3FF;
  const uint32_t y = uint32_t(TruncLikeX86(v.y * 511.0f)) & 0x3FF;
  const uint32_t z = uint32_t(TruncLikeX86(v.z * 511.0f)) & 0x3FF;
  return x | y << 10 | z << 20;
}

uint32_t PackUnitQuad(float a, float b, float c, float d) {
  const auto byte = [](float v) { return uint32_t(TruncLikeX86((v + 1.0f) * 127.5f)) & 0xFF; };
  return byte(a) << 24 | byte(b) << 16 | byte(c) << 8 | byte(d);
}

// ---------------------------------------------------------------------------
// Construction and ownership

UdpMessage::UdpMessage(int size) {
  capacity = size > 0 ? size : 0;
  buffer = static_cast<char*>(m_malloc_a16_or_die(unsigned(capacity > 0 ? capacity : 1)));
  // Bit fields leave the rest of their last byte as it was: zeroed bytes keep
  // stale heap contents off the wire.
  std::memset(buffer, 0, size_t(capacity));
  owns = true;
}

UdpMessage::UdpMessage(char* data, int size) {
  buffer = data;
  capacity = (data && size > 0) ? size : 0;
  this->size = capacity;
}

UdpMessage::UdpMessage(const UdpMessage& other)
    : buffer(other.buffer),
      pos(other.pos),
      size(other.size),
      capacity(other.capacity),
      owns(false),
      inFlight(other.inFlight),
      bitPos(other.bitPos),
      overrun(other.overrun),
      deliveryIds(other.deliveryIds) {}

UdpMessage& UdpMessage::operator=(const UdpMessage& other) {
  if (this == &other) return *this;
  // Assigning a copy of ourselves back must not free the bytes it refers to.
  const bool keep = owns && buffer == other.buffer;
  if (!keep) ReleaseBuffer();
  buffer = other.buffer;
  pos = other.pos;
  size = other.size;
  capacity = other.capacity;
  owns = keep;
  inFlight = other.inFlight;
  bitPos = other.bitPos;
  overrun = other.overrun;
  deliveryIds = other.deliveryIds;
  return *this;
}

UdpMessage::~UdpMessage() { ReleaseBuffer(); }

void UdpMessage::ReleaseBuffer() {
  if (owns) m_free_a16(buffer);
  owns = false;
  buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Cursor and size

void UdpMessage::Seek(int offset) {
  bitPos = 0;
  if (offset < 0 || offset > capacity) {
    overrun = true;
    pos = offset < 0 ? 0 : capacity;
    return;
  }
  pos = offset;
}

void UdpMessage::Received(int n) {
  size = n < 0 ? 0 : n > capacity ? capacity : n;
  pos = 0;
  bitPos = 0;
  overrun = false;
}

void UdpMessage::ScrapData(int n) {
  if (n < 0 || n > size - pos) {
    ReadOverrun();
    return;
  }
  pos += n;
}

void UdpMessage::SetWriterNumber(int number) { gWriterNumber = number; }

bool UdpMessage::EndWriting() {
  size = pos;
  const int writer = gWriterNumber;
  gWriterNumber = 0;
  if (CanSend()) return true;
  bool& reported = gWriterReported[(writer >= 0 && writer < 64) ? writer : 63];
  if (!reported) {
    reported = true;
    if (overrun)
      std::fprintf(stderr, "Message overran its buffer!!! Capacity = %d, nr = %d\n", capacity,
                   writer);
    else
      std::fprintf(stderr, "Message bigger than MAX_UDP_PACKET_SIZE!!! Size = %d, nr = %d\n", size,
                   writer);
  }
  return false;
}

void UdpMessage::Trim() {
  char* fresh = static_cast<char*>(m_malloc_a16_or_die(unsigned(size > 0 ? size : 1)));
  if (size > 0) std::memcpy(fresh, buffer, size_t(size));
  ReleaseBuffer();
  buffer = fresh;
  owns = true;
  capacity = size;
  // A position past the valid bytes (written after EndWriting) would lie
  // outside the new buffer; it is put at the buffer's end.
  if (pos > capacity) {
    pos = capacity;
    bitPos = 0;
  }
}

// ---------------------------------------------------------------------------
// Variable-length plain writers and readers

void UdpMessage::WriteText(const char* text, char end) {
  const size_t length = text ? std::strlen(text) : 0;
  const int room = capacity - pos;
  if (room <= 0 || length >= size_t(room)) {
    overrun = true;
    return;
  }
  if (length) std::memcpy(buffer + pos, text, length);
  buffer[pos + int(length)] = end;
  pos += int(length) + 1;
}

void UdpMessage::WriteData(const char* data, int n) {
  if (n < 0 || n > capacity - pos || (n > 0 && !data)) {
    overrun = true;
    return;
  }
  // memmove: a message may append a part of its own bytes.
  if (n) std::memmove(buffer + pos, data, size_t(n));
  pos += n;
}

void UdpMessage::WriteData(const UdpMessage* other) { WriteData(other->buffer, other->size); }

void UdpMessage::WriteData(const UdpMessage* other, int offset, int n) {
  // The source's bytes are those read or written so far, whichever is more.
  const int extent = other->size > other->pos ? other->size : other->pos;
  if (offset < 0 || n < 0 || offset > extent || n > extent - offset) {
    overrun = true;
    return;
  }
  WriteData(other->buffer + offset, n);
}

void UdpMessage::WriteData(const UdpMessage* other, int n) { WriteData(other, other->pos, n); }

void UdpMessage::FillWith(uint8_t value, uint16_t n) {
  if (n > capacity - pos) {
    overrun = true;
    return;
  }
  std::memset(buffer + pos, value, n);
  pos += n;
}

void UdpMessage::ReadData(char* out, int n) {
  if (n <= 0) {
    if (n < 0) overrun = true;
    return;
  }
  if (n > size - pos) {
    std::memset(out, 0, size_t(n));
    ReadOverrun();
    return;
  }
  std::memcpy(out, buffer + pos, size_t(n));
  pos += n;
}

String UdpMessage::ReadString() {
  int length = 0;
  const char* text = ReadStringInPlace(&length);
  return String(text, length);
}

const char* UdpMessage::ReadStringInPlace(int* length) {
  *length = 0;
  if (pos >= size) {
    ReadOverrun();
    return "";
  }
  const char* start = buffer + pos;
  const int left = size - pos;
  const char* end = static_cast<const char*>(std::memchr(start, 0, size_t(left)));
  if (!end) {
    // The zero that ends the text lies past the data: a damaged record.
    overrun = true;
    pos = size;
    *length = left;
    return start;
  }
  *length = int(end - start);
  pos += *length + 1;
  return start;
}

String UdpMessage::ReadStringNL() {
  if (pos >= size) return String("", 0);
  const char* start = buffer + pos;
  const int left = size - pos;
  const char* end = static_cast<const char*>(std::memchr(start, '\n', size_t(left)));
  if (!end) {
    pos = size;
    return String(start, left);
  }
  const int length = int(end - start);
  pos += length + 1;
  return String(start, length);
}

// ---------------------------------------------------------------------------
// Quantised codecs. Every computation the peers must agree on is done in
// single precision, in the order written, so both ends produce the same
// bytes (the tree is built with -ffp-contract=off).

// Position, 8 bytes: two little-endian words A, B; magnitudes trunc(|c|*200)
// in steps of 0.005, clamped to their field.
//
//   word  bits    field
//   A     0-20    |x| magnitude (21 bits, max 10485.755)
//   A     21      x < 0
//   A     22-31   |y| magnitude bits 0-9 (19 bits in all, max 2621.435)
//   B     0-8     |y| magnitude bits 10-18
//   B     9       y < 0
//   B     10-30   |z| magnitude (21 bits, max 10485.755)
//   B     31      z < 0
void UdpMessage::WritePositionOptimized(const Vector& v) {
  const uint32_t mx = Magnitude(std::fabs(v.x) * 200.0f, 0x1FFFFF);
  const uint32_t my = Magnitude(std::fabs(v.y) * 200.0f, 0x7FFFF);
  const uint32_t mz = Magnitude(std::fabs(v.z) * 200.0f, 0x1FFFFF);
  const uint32_t a = mx | uint32_t(v.x < 0) << 21 | (my & 0x3FF) << 22;
  const uint32_t b = my >> 10 | uint32_t(v.y < 0) << 9 | mz << 10 | uint32_t(v.z < 0) << 31;
  WriteULong(a);
  WriteULong(b);
}

// Read inline (UdpMessage.h).

// Quaternion, 6 bytes (w made >= 0 first, then w is implied):
//
//   bytes  field
//   0-1    V, high byte first: bit 15 always 1 (tells this form from the
//          yaw byte), bit 14 y < 0, bits 0-13 trunc(|y| * 16383)
//   2-3    int16 trunc(x * 32767), little-endian
//   4-5    int16 trunc(z * 32767), little-endian
//
// Reading: w = sqrt(|1 - x^2 - y^2 - z^2|).
void UdpMessage::WriteQuaternionOptimized(Quaternion& q) {
  if (q.w < 0) {
    q.w = -q.w;
    q.x = -q.x;
    q.y = -q.y;
    q.z = -q.z;
  }
  const uint32_t my = Magnitude(std::fabs(q.y) * 16383.0f, 0x3FFF);
  const uint16_t v = uint16_t(0x8000 | (q.y < 0 ? 0x4000 : 0) | my);
  WriteByte(uint8_t(v >> 8));
  WriteByte(uint8_t(v));
  WriteShort(int16_t(ClampTrunc(q.x * 32767.0f, -32767, 32767)));
  WriteShort(int16_t(ClampTrunc(q.z * 32767.0f, -32767, 32767)));
}

Quaternion UdpMessage::ReadQuaternionOptimized() {
  const uint8_t high = ReadByte();
  const uint8_t low = ReadByte();
  const uint32_t v = uint32_t(high) << 8 | low;
  const float magnitude = float(v & 0x3FFF) * 6.103888176768602e-05f;
  const float y = (v & 0x4000) ? -magnitude : magnitude;
  const float x = float(ReadShort()) * 3.051850947599719e-05f;
  const float z = float(ReadShort()) * 3.051850947599719e-05f;
  const float w = std::sqrt(std::fabs(1.0f - x * x - y * y - z * z));
  return Quaternion(w, x, y, z);
}

// Yaw form: a rotation about the vertical axis alone (|x|, |z| <= 0.001) is
// one byte, bit 7 clear: floor(angle * 127 / 2pi), angle in [0, 2pi), the
// angle signed by the axis's y. Anything else is the 6-byte form, whose first
// byte has bit 7 set.
void UdpMessage::WriteQuaternionOptimized2(Quaternion& q) {
  if (std::fabs(q.x) > 0.001f || std::fabs(q.z) > 0.001f) {
    WriteQuaternionOptimized(q);
    return;
  }
  const float half = std::acos(q.w);
  float angle = 2.0f * half;
  // The axis's y is y / sin(half), or 0 when |sin(half)| < 0.01; with half in
  // [0, pi] only its sign matters, so the sine is needed for a negative y only.
  if (q.y < 0 && std::fabs(std::sin(half)) >= 0.01f) angle = -angle;
  // Whole turns come off angles above pi and go onto angles below -pi, then a
  // negative angle gains one turn. For 0 <= a < 2pi the rounded a / 2pi stays
  // below 1, so above pi only 2pi itself (or more) loses anything, and from
  // -2pi to -pi exactly one turn is added: those cases skip the division.
  if (angle >= kTwoPi)
    angle -= std::floor(angle / kTwoPi) * kTwoPi;
  else if (angle < -kPi)
    angle += angle >= -kTwoPi ? kTwoPi : std::ceil(-angle / kTwoPi) * kTwoPi;
  if (angle < 0) angle += kTwoPi;
  // The code is floor(scaled) when that lies in [1, 127], else 0; the
  // scaled angle is never negative, so the truncation below is that floor.
  // A w just outside [-1, 1] makes acos NaN; it stands for no turn at all.
  const double scaled = double(angle) * 20.212677210201722;
  WriteByte(scaled >= 1.0 && scaled < 128.0 ? uint8_t(scaled) : 0);
}

// The yaw codes' rotations: for code c, the cosine and sine of half the angle
// c * 0.049473901433268866 (2pi / 127), computed in double precision and
// rounded to float; a test holds every entry to that computation. Read
// inline by ReadQuaternionOptimized2.
// clang-format off
const UdpMessage::YawHalfAngle UdpMessage::kYawCodes[128] = {
    {1.0f, 0.0f}, {0.999694049f, 0.0247344282f}, {0.998776436f, 0.0494537205f},
    {0.997247636f, 0.0741427541f}, {0.995108664f, 0.0987864211f}, {0.992360771f, 0.123369642f},
    {0.989005685f, 0.14787738f}, {0.985045433f, 0.172294617f}, {0.980482459f, 0.196606442f},
    {0.975319564f, 0.220797971f}, {0.969559848f, 0.244854391f}, {0.963206887f, 0.268760979f},
    {0.956264555f, 0.292503119f}, {0.948737085f, 0.316066295f}, {0.940629125f, 0.339436084f},
    {0.931945562f, 0.362598151f}, {0.922691822f, 0.38553834f}, {0.912873447f, 0.408242643f},
    {0.902496517f, 0.430697173f}, {0.891567349f, 0.452888131f}, {0.88009268f, 0.474801987f},
    {0.868079424f, 0.496425301f}, {0.85553509f, 0.517744899f}, {0.842467189f, 0.538747668f},
    {0.828883827f, 0.559420764f}, {0.814793289f, 0.579751551f}, {0.800204217f, 0.599727631f},
    {0.785125434f, 0.619336784f}, {0.769566298f, 0.638566911f}, {0.753536284f, 0.65740633f},
    {0.737045169f, 0.675843477f}, {0.720103085f, 0.693867087f}, {0.702720344f, 0.711466193f},
    {0.684907675f, 0.728629887f}, {0.666675866f, 0.745347738f}, {0.648036182f, 0.761609554f},
    {0.628999889f, 0.777405381f}, {0.609578788f, 0.792725503f}, {0.589784682f, 0.807560563f},
    {0.569629729f, 0.821901441f}, {0.549126148f, 0.835739493f}, {0.528286636f, 0.849066079f},
    {0.507123828f, 0.861873209f}, {0.485650748f, 0.874152958f}, {0.463880479f, 0.885897815f},
    {0.441826403f, 0.897100568f}, {0.41950196f, 0.907754421f}, {0.39692083f, 0.917852879f},
    {0.374096811f, 0.927389681f}, {0.35104391f, 0.936358988f}, {0.327776223f, 0.944755375f},
    {0.304307938f, 0.952573717f}, {0.280653477f, 0.959809184f}, {0.256827295f, 0.966457307f},
    {0.23284395f, 0.972514093f}, {0.208718136f, 0.977975845f}, {0.184464604f, 0.982839167f},
    {0.160098195f, 0.987101078f}, {0.135633841f, 0.990759015f}, {0.111086488f, 0.993810713f},
    {0.0864711553f, 0.996254325f}, {0.06180292f, 0.99808836f}, {0.0370968692f, 0.999311686f},
    {0.0123681165f, 0.999923527f}, {-0.0123682041f, 0.999923527f}, {-0.0370969549f, 0.999311686f},
    {-0.0618030094f, 0.99808836f}, {-0.0864712447f, 0.996254325f}, {-0.11108657f, 0.993810713f},
    {-0.135633931f, 0.990759015f}, {-0.160098284f, 0.987101078f}, {-0.184464693f, 0.982839167f},
    {-0.20871821f, 0.977975845f}, {-0.232844025f, 0.972514093f}, {-0.256827384f, 0.966457307f},
    {-0.280653566f, 0.959809124f}, {-0.304308027f, 0.952573657f}, {-0.327776313f, 0.944755375f},
    {-0.351043999f, 0.936358988f}, {-0.3740969f, 0.927389622f}, {-0.396920919f, 0.917852819f},
    {-0.41950202f, 0.907754421f}, {-0.441826463f, 0.897100508f}, {-0.463880569f, 0.885897756f},
    {-0.485650837f, 0.874152899f}, {-0.507123888f, 0.86187315f}, {-0.528286695f, 0.849066079f},
    {-0.549126267f, 0.835739434f}, {-0.569629788f, 0.821901381f}, {-0.589784741f, 0.807560503f},
    {-0.609578848f, 0.792725444f}, {-0.629000008f, 0.777405322f}, {-0.648036242f, 0.761609495f},
    {-0.666675925f, 0.745347679f}, {-0.684907734f, 0.728629827f}, {-0.702720404f, 0.711466074f},
    {-0.720103145f, 0.693867028f}, {-0.737045228f, 0.675843418f}, {-0.753536344f, 0.657406271f},
    {-0.769566357f, 0.638566852f}, {-0.785125494f, 0.619336724f}, {-0.800204217f, 0.599727571f},
    {-0.814793348f, 0.579751492f}, {-0.828883886f, 0.559420705f}, {-0.842467248f, 0.538747549f},
    {-0.85553509f, 0.51774478f}, {-0.868079484f, 0.496425211f}, {-0.88009268f, 0.474801898f},
    {-0.891567409f, 0.452888042f}, {-0.902496576f, 0.430697083f}, {-0.912873507f, 0.408242583f},
    {-0.922691822f, 0.38553828f}, {-0.931945622f, 0.362598062f}, {-0.940629184f, 0.339435995f},
    {-0.948737144f, 0.316066206f}, {-0.956264615f, 0.292503059f}, {-0.963206947f, 0.26876089f},
    {-0.969559908f, 0.244854301f}, {-0.975319564f, 0.220797881f}, {-0.980482519f, 0.196606353f},
    {-0.985045493f, 0.172294542f}, {-0.989005744f, 0.147877291f}, {-0.992360771f, 0.123369552f},
    {-0.995108664f, 0.0987863317f}, {-0.997247636f, 0.0741426647f}, {-0.998776436f, 0.0494536348f},
    {-0.999694049f, 0.0247343406f}, {-1.0f, -8.74227766e-08f},
};
// clang-format on

// Normal, 3 bytes, a little-endian 24-bit N (unit vectors only):
//
//   bits    field
//   0-10    floor(|x| * 2048), max 2047
//   11-20   floor(|z| * 1024), max 1023
//   21      z < 0
//   22      y < 0
//   23      x < 0
//
// Reading: y = sqrt(1 - x^2 - z^2), never below 0 (damaged input could ask
// for the root of a negative number).
void UdpMessage::WriteNormalOptimized(const Vector& n) {
  const uint32_t x = Magnitude(std::fabs(n.x) * 2048.0f, 2047);
  const uint32_t z = Magnitude(std::fabs(n.z) * 1024.0f, 1023);
  const uint32_t v =
      x | z << 11 | uint32_t(n.z < 0) << 21 | uint32_t(n.y < 0) << 22 | uint32_t(n.x < 0) << 23;
  WriteByte(uint8_t(v));
  WriteByte(uint8_t(v >> 8));
  WriteByte(uint8_t(v >> 16));
}

Vector UdpMessage::ReadNormalOptimized() {
  uint32_t v = ReadByte();
  v |= uint32_t(ReadByte()) << 8;
  v |= uint32_t(ReadByte()) << 16;
  const float x = float(v & 0x7FF) / 2048.0f;
  const float z = float(v >> 11 & 0x3FF) / 1024.0f;
  const float rest = 1.0f - x * x - z * z;
  const float y = rest > 0.0f ? std::sqrt(rest) : 0.0f;
  return Vector((v >> 23 & 1) ? -x : x, (v >> 22 & 1) ? -y : y, (v >> 21 & 1) ? -z : z);
}

// Small float code, 1 + e + m bits: bit 0 sign, bits 1..e exponent E, bits
// e+1..e+m mantissa M; value = step * (M * 2^E + (2^E - 1) * 2^m). Too large
// a value saturates to E and M all ones.
namespace {

inline uint32_t SmallFloatCode(float value, float step, int mantissaBits, int exponentBits) {
  const uint32_t sign = value < 0 ? 1 : 0;
  // n = floor(|value| / step); the quotient is never negative, so the
  // truncation in Magnitude is that floor.
  const uint32_t n = Magnitude(std::fabs(value) / step, 0xFFFFFFFFu);
  // The smallest g with n < (2^g - 1) * 2^m is the bit width of
  // (n >> m) + 1, since (2^g - 1) * 2^m is a multiple of 2^m.
  const int g = std::bit_width(uint64_t(n >> mantissaBits) + 1);
  if (g > (1 << exponentBits))
    return sign | uint32_t((1 << exponentBits) - 1) << 1 |
           ((1u << mantissaBits) - 1) << (1 + exponentBits);
  const int e = g - 1;
  const uint32_t m = (n - (((1u << e) - 1) << mantissaBits)) >> e;
  return sign | uint32_t(e) << 1 | m << (1 + exponentBits);
}


}  // namespace

// Linear velocity, one little-endian word, step 0.0001:
//
//   bits    field
//   0-10    x: small float, m = 6, e = 4 (max 416.1472)
//   11-20   y: small float, m = 5, e = 4 (max 206.4352)
//   21-31   z: small float, m = 6, e = 4 (max 416.1472)
void UdpMessage::WriteLinearVelocityOptimized(const Vector& v) {
  const uint32_t x = SmallFloatCode(v.x, 0.0001f, 6, 4);
  const uint32_t y = SmallFloatCode(v.y, 0.0001f, 5, 4);
  const uint32_t z = SmallFloatCode(v.z, 0.0001f, 6, 4);
  WriteULong(x | y << 11 | z << 21);
}

// Read inline (UdpMessage.h).

// Angular velocity (components below 0.0001 count as zero):
//
//   first byte  then              meaning
//   0           -                 at rest
//   1           float y           about the vertical axis only
//   2           floats x, y, z    anything else
//
// Any other first byte reads as at rest.
void UdpMessage::WriteAngularVelocityOptimized(const Vector& v) {
  const bool x = std::fabs(v.x) >= 0.0001f;
  const bool y = std::fabs(v.y) >= 0.0001f;
  const bool z = std::fabs(v.z) >= 0.0001f;
  if (!x && !y && !z) {
    WriteByte(0);
  } else if (!x && !z) {
    WriteByte(1);
    WriteFloat(v.y);
  } else {
    WriteByte(2);
    WriteVector(v);
  }
}

Vector UdpMessage::ReadAngularVelocityOptimized() {
  switch (ReadByte()) {
    case 1:
      return Vector(0.0f, ReadFloat(), 0.0f);
    case 2:
      return ReadVector();
    default:
      return Vector(0.0f, 0.0f, 0.0f);
  }
}

// Scaled 16-bit floats: the low 16 bits of floor(value / step); out-of-range
// values wrap (peers rely on those bytes, so they are kept).
void UdpMessage::WriteFloatSignedOptimized(float value, float step) {
  WriteUShort(uint16_t(TruncLikeX86(std::floor(value / step))));
}

float UdpMessage::ReadFloatSignedOptimized(float step) { return float(ReadShort()) * step; }

void UdpMessage::WriteFloatUnsignedOptimized(float value, float step) {
  WriteUShort(uint16_t(TruncLikeX86(std::floor(value / step))));
}

float UdpMessage::ReadFloatUnsignedOptimized(float step) { return float(ReadUShort()) * step; }

// Up to 32767: below 128 one byte; else (v & 0x7F) | 0x80, then bits 7-14.
void UdpMessage::WriteUpTo32767Optimized(uint16_t v) {
  if (v < 128) {
    WriteByte(uint8_t(v));
    return;
  }
  WriteByte(uint8_t((v & 0x7F) | 0x80));
  WriteByte(uint8_t(v >> 7));
}

uint16_t UdpMessage::ReadUpTo32767Optimized() {
  const uint8_t first = ReadByte();
  if (first < 0x80) return first;
  return uint16_t((first & 0x7F) | ReadByte() << 7);
}

// Unsigned 32-bit in 7-bit groups, least significant first, bit 7 set on
// every byte but the last: 1 byte below 2^7, 2 below 2^14, 3 below 2^21,
// 4 below 2^28, else 5 (the fifth carries bits 28-31).
int UdpMessage::WriteULongOptimized(uint32_t v) {
  int count = 1;
  while (v >= 0x80) {
    WriteByte(uint8_t((v & 0x7F) | 0x80));
    v >>= 7;
    ++count;
  }
  WriteByte(uint8_t(v));
  return count;
}

uint32_t UdpMessage::ReadULongOptimized() {
  uint32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    const uint8_t b = ReadByte();
    v |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  return v;
}

// State: as the unsigned form below 2^21; from 2^21 on, three 7-bit groups
// with bit 7 set and a fourth byte holding bits 21-28 whole. Bits 29-31 are
// lost.
void UdpMessage::WriteStateOptimized(uint32_t v) {
  if (v < (1u << 21)) {
    WriteULongOptimized(v);
    return;
  }
  WriteByte(uint8_t((v & 0x7F) | 0x80));
  WriteByte(uint8_t((v >> 7 & 0x7F) | 0x80));
  WriteByte(uint8_t((v >> 14 & 0x7F) | 0x80));
  WriteByte(uint8_t(v >> 21));
}

uint32_t UdpMessage::ReadStateOptimized() {
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t b = ReadByte();
    v |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return v;
  }
  return v | uint32_t(ReadByte()) << 21;
}

// Entity reference, a little-endian int32:
//
//   value                          meaning
//   bit 31 clear                   the entity of that network number
//   0x80000000 | mesh (< 0xFFFF)   the level mesh of that mesh number
//   bit 31 set, low 16 bits 0xFFFF none (written as -1)
void UdpMessage::WriteEntityRef(const EntityRef& ref) {
  uint32_t v = 0xFFFFFFFFu;
  if (ref.kind == EntityRef::kNumber && ref.value < 0x80000000u)
    v = ref.value;
  else if (ref.kind == EntityRef::kMesh && ref.value < 0xFFFFu)
    v = 0x80000000u | ref.value;
  WriteULong(v);
}

EntityRef UdpMessage::ReadEntityRef() {
  const uint32_t v = ReadULong();
  if (!(v & 0x80000000u)) return EntityRef::Number(v);
  if ((v & 0xFFFF) == 0xFFFF) return EntityRef::None();
  return EntityRef::Mesh(uint16_t(v));
}

// ---------------------------------------------------------------------------
// Bit fields: bit 0 of a byte is its least significant; the value's most
// significant bit goes first.

void UdpMessage::WriteBits(uint8_t value, uint8_t count) {
  if (count > 8) count = 8;
  for (int i = count - 1; i >= 0; --i) {
    if (pos >= capacity) {
      overrun = true;
      return;
    }
    uint8_t& byte = reinterpret_cast<uint8_t&>(buffer[pos]);
    const uint8_t mask = uint8_t(1u << bitPos);
    byte = (value >> i & 1) ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    if (++bitPos == 8) {
      bitPos = 0;
      ++pos;
    }
  }
}

uint8_t UdpMessage::ReadBits(uint8_t count) {
  if (count > 8) count = 8;
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (pos >= size) {
      ReadOverrun();
      return 0;
    }
    v = v << 1 | (uint8_t(buffer[pos]) >> bitPos & 1);
    if (++bitPos == 8) {
      bitPos = 0;
      ++pos;
    }
  }
  return uint8_t(v);
}

void UdpMessage::ResetBitPos() {
  if (bitPos == 0) return;
  bitPos = 0;
  if (pos < capacity) ++pos;
}

// ---------------------------------------------------------------------------
// CRC stamp: 4 bytes, little-endian, CalcBufferCRC(first size bytes) XOR
// kCRCStampMask, appended at the end of the data.

void UdpMessage::MakeCRCStamp() {
  const uint32_t stamp = CalcBufferCRC(buffer, size) ^ kCRCStampMask;
  // The size grows by 4 whatever the position, so both need the room.
  if (4 > capacity - pos || 4 > capacity - size) {
    overrun = true;
    return;
  }
  WriteULong(stamp);
  size += 4;
}

bool UdpMessage::CheckRemoveCRCStamp() {
  if (size < 4) return false;
  uint32_t stamp;
  std::memcpy(&stamp, buffer + size - 4, 4);
  size -= 4;
  pos = 0;
  bitPos = 0;
  return (stamp ^ kCRCStampMask) == CalcBufferCRC(buffer, size);
}

// ---------------------------------------------------------------------------
// Files: the message's size bytes from the buffer start, nothing else.

bool UdpMessage::WriteToFile(const String& name) {
  if (name.Len() == 0 || overrun) return false;
  GFile* file = GFileMan.CreateFileWriter(name.AsChar(), "wb");
  if (!file) return false;
  // Finished as EndWriting would, without the datagram limit: a file is not
  // the wire, and script messages may be larger.
  size = pos;
  const bool ok = size == 0 || file->Write(buffer, size) > 0;
  GFileMan.Close(file);
  return ok;
}

bool UdpMessage::ReadFromFile(const String& name, const std::function<bool(int room)>& admit) {
  if (name.Len() == 0) return false;
  GFile* file = GFileMan.CreateFileReader(name.AsChar(), "rb");
  if (!file) return false;
  // The size is held to INT32_MAX: a file that large or larger does not
  // fit a message, and is not read cut.
  const int32_t length = file->GetSize();
  // Room for at least the old capacity, so a loaded message can be extended
  // as one that was written.
  const int room = length > capacity ? length : capacity;
  if (length < 0 || length == INT32_MAX || (admit && !admit(room))) {
    GFileMan.Close(file);
    return false;
  }
  char* fresh = static_cast<char*>(m_malloc_a16(unsigned(room > 0 ? room : 1)));
  bool ok = fresh != nullptr;
  if (ok) {
    std::memset(fresh, 0, size_t(room));
    ok = length == 0 || file->Read(fresh, length) == length;
  }
  GFileMan.Close(file);
  if (!ok) {
    m_free_a16(fresh);  // the message stays as it was
    return false;
  }
  ReleaseBuffer();
  buffer = fresh;
  owns = true;
  capacity = room;
  size = pos = length;
  bitPos = 0;
  overrun = false;
  return true;
}
