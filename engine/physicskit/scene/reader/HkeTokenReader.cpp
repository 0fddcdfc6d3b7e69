#include "physicskit/scene/reader/HkeTokenReader.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "physicskit/scene/reader/HkeReport.h"

namespace {

// Byte classes of the text encoding.
enum : uint8_t { kSpace = 1, kInteger = 2, kFloatStart = 4, kFloat = 8 };

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> c{};
  for (uint8_t b : {' ', '\t', '\r', '\n'}) c[b] = kSpace;
  for (int b = '0'; b <= '9'; ++b) c[b] = kInteger | kFloatStart | kFloat;
  for (uint8_t b : {'+', '-'}) c[b] = kInteger | kFloatStart | kFloat;
  for (uint8_t b : {',', '.'}) c[b] = kFloatStart | kFloat;
  for (uint8_t b : {'E', 'e'}) c[b] = kFloat;
  return c;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

bool IsSpace(uint8_t b) { return kClasses[b] & kSpace; }
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// What atoi makes of the text (a sign, then digits), saturated to the int32
// range instead of overflowing.
int32_t ConvertInteger(std::string_view text) {
  const size_t length = text.size();
  size_t i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < length && IsDigit(uint8_t(text[i])); ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
  if (negative) return int32_t(-value);
  return int32_t(std::min<int64_t>(value, INT32_MAX));
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// The value of a plain decimal text (an optional '-', digits with at most
// one '.', nothing else) whose digits make an integer below 2^53 with at
// most 22 of them after the point: that integer and the power of ten are
// both exact doubles, so their quotient is the correctly rounded double,
// the same strtod gives. False for any other text. Scene files write nearly
// every number in this form, and this is several times quicker than the
// general conversion.
bool ConvertPlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t digits = 0;
  int fraction = -1;  // digits after the point; -1 before it
  bool any = false;
  // 2^53: 16 digits can pass it, so the bound is checked at each step.
  constexpr uint64_t kExact = uint64_t(1) << 53;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (fraction >= 0) return false;
      fraction = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = digits * 10 + uint64_t(c - '0');
    if (digits >= kExact) return false;
    any = true;
    if (fraction >= 0 && ++fraction > 22) return false;
  }
  if (!any) return false;
  const double magnitude = fraction > 0 ? double(digits) / kPowers[fraction] : double(digits);
  value = negative ? -magnitude : magnitude;
  return true;
}

// What atof makes of the text in the C locale. from_chars follows strtod's
// pattern except for a leading '+' and answers nothing on overflow or
// underflow, where strtod_l gives the infinity or the zero atof would.
float ConvertFloat(std::string_view text) {
  double plain = 0;
  if (ConvertPlainDecimal(text, plain)) return static_cast<float>(plain);
  const char* first = text.data();
  const char* last = first + text.size();
  if (first < last && *first == '+') {
    ++first;
    if (first < last && (*first == '+' || *first == '-')) return 0.0f;
  }
  double value = 0;
  const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0f;
  if (r.ec == std::errc::result_out_of_range) {
    char copy[512];
    const size_t n = std::min(text.size(), sizeof copy - 1);
    std::memcpy(copy, text.data(), n);
    copy[n] = 0;
    value = strtod_l(copy, nullptr, CLocale());
  }
  return static_cast<float>(value);
}

}  // namespace

HkeTokenReader::HkeTokenReader(std::span<const uint8_t> stream) : data_(stream) {
  const int first = IsGood() ? data_[pos_++] : -1;
  if (first == 'B') {
    mode_ = kBinary;
  } else if (first != 'A') {
    HkePrintError("Unknown stream/file type (neither Ascii nor Bin?)");
  }
}

bool HkeTokenReader::CanHold(int64_t count, size_t binaryBytes) const {
  if (count <= 0) return true;
  const uint64_t n = uint64_t(count);
  if (mode_ == kBinary) return n <= GetRemaining() / binaryBytes;
  return n <= (GetRemaining() + 1) / 2;
}

void HkeTokenReader::SkipSpace() {
  while (pos_ < data_.size() && IsSpace(data_[pos_])) ++pos_;
}

void HkeTokenReader::ConsumeTerminator() {
  if (pos_ >= data_.size()) return;
  if (data_[pos_++] == '\r' && pos_ < data_.size()) ++pos_;
}

bool HkeTokenReader::NextWord(std::string_view& word) {
  SkipSpace();
  word = {};
  if (!IsGood()) return false;
  constexpr size_t kLongest = 511;
  const size_t start = pos_;
  const size_t end = std::min(data_.size(), start + kLongest);
  while (pos_ < end && data_[pos_] != 0 && !IsSpace(data_[pos_])) ++pos_;
  word = std::string_view(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
  // Stopped by a terminator (not by the length or the stream's end).
  if (pos_ < end) ConsumeTerminator();
  return true;
}

int HkeTokenReader::ReadWord(char* out, size_t keep) {
  std::string_view word;
  if (!NextWord(word)) {
    out[0] = 0;
    return -1;
  }
  const size_t kept = std::min(word.size(), keep - 1);
  std::memcpy(out, word.data(), kept);
  out[kept] = 0;
  return int(kept);
}

bool HkeTokenReader::ReadNumberText(bool isFloat, std::string_view& text, bool& valid) {
  SkipSpace();
  text = {};
  valid = false;
  if (!IsGood()) return false;
  valid = kClasses[data_[pos_]] & (isFloat ? kFloatStart : kInteger);
  if (!valid) {
    ++pos_;
    return true;
  }
  const uint8_t member = isFloat ? kFloat : kInteger;
  const size_t start = pos_;
  while (pos_ < data_.size() && (kClasses[data_[pos_]] & member)) ++pos_;
  // The value comes from the first 511 bytes; the rest is read and dropped.
  text = std::string_view(reinterpret_cast<const char*>(data_.data()) + start,
                          std::min(pos_ - start, kNumberSize - 1));
  ConsumeTerminator();
  return true;
}

uint32_t HkeTokenReader::ReadUint32(bool& complete) {
  complete = GetRemaining() >= 4;
  if (!complete) {
    pos_ = data_.size();
    return 0;
  }
  const uint8_t* p = data_.data() + pos_;
  pos_ += 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void HkeTokenReader::ReadToken(HkeToken& token) {
  if (mode_ == kText) {
    std::string_view word;
    token.missing = !NextWord(word);
    // Copied and hashed in one walk (the string's own copy of a short word
    // is a string instruction slower than the walk).
    const size_t kept = std::min(word.size(), kWordSize - 1);
    token.text.resize(kept);
    char* out = token.text.data();
    uint32_t h = 0;
    for (size_t i = 0; i < kept; ++i) h = HkeHashStep(h, out[i] = word[i]);
    token.hasText = true;
    token.hash = HkeHashEnd(h);
    return;
  }
  token.text.clear();
  token.hasText = false;
  bool complete = false;
  uint32_t value = ReadUint32(complete);
  token.escaped = complete && value == kEscapeMarker;
  if (token.escaped) value = ReadUint32(complete);
  token.hash = value;
  token.missing = !complete;
}

void HkeTokenReader::Expect(const HkeKeyword& keyword) {
  if (mode_ == kBinary) {
    ReadToken(scratch_);
    if (scratch_.hash != keyword.hash) HkePrintError("UNEXPECTED TOKEN");
    return;
  }
  // Most keys are what the grammar expects: the word is hashed where it
  // lies, and copied out only for the message.
  std::string_view word;
  NextWord(word);
  word = word.substr(0, kWordSize - 1);
  if (HkeHash(word) == keyword.hash) return;
  std::string text = "UNEXPECTED TOKEN. Token \"";
  text += keyword.text;
  text += "\" was expected, but \"";
  text += word;
  text += "\" was found";
  HkePrintError(text);
}

void HkeTokenReader::ReadString(char (&buffer)[kHkeNameSize]) {
  if (mode_ == kText) {
    ReadWord(buffer, kWordSize);
    for (char* c = buffer; *c; ++c)
      if (uint8_t(*c) == 0x80) *c = ' ';
    return;
  }
  size_t kept = 0;
  while (pos_ < data_.size()) {
    const uint8_t b = data_[pos_++];
    if (b == 0) break;
    if (kept + 1 < kHkeNameSize) buffer[kept++] = char(b);
  }
  buffer[kept] = 0;
}

void HkeTokenReader::ReadInt(int32_t& value) {
  if (mode_ == kBinary) {
    bool complete = false;
    value = int32_t(ReadUint32(complete));
    return;
  }
  std::string_view text;
  bool valid = false;
  if (!ReadNumberText(false, text, valid) || !valid) {
    value = -1;
    return;
  }
  value = ConvertInteger(text);
}

void HkeTokenReader::ReadFloat(float& value) {
  if (mode_ == kBinary) {
    bool complete = false;
    const uint32_t bits = ReadUint32(complete);
    std::memcpy(&value, &bits, sizeof value);
    return;
  }
  std::string_view text;
  bool valid = false;
  if (!ReadNumberText(true, text, valid)) {
    value = -1.0f;
    return;
  }
  value = valid ? ConvertFloat(text) : 0.0f;
}

void HkeTokenReader::ReadBool(bool& value) {
  if (mode_ == kText) {
    std::string_view word;
    NextWord(word);
    value = word == "TRUE";
    return;
  }
  while (pos_ < data_.size() && IsSpace(data_[pos_])) ++pos_;
  value = pos_ < data_.size() && data_[pos_++] != 0;
}

void HkeTokenReader::ReadVector(Vector& value) {
  ReadFloat(value.x);
  ReadFloat(value.y);
  ReadFloat(value.z);
}

void HkeTokenReader::ReadRotation(KitQuat& value) {
  float angle = 0;
  Vector axis;
  ReadFloat(angle);
  ReadVector(axis);
  const float length = axis.Length();
  if (std::fabs(angle) < 0.00001f || length < 0.01f) {
    value = KitQuat();
    return;
  }
  value = KitQuat::FromAxisAngle(axis / length, angle);
}

int HkeTokenReader::SkipText(const HkeToken& token) {
  int count = 0;
  while (IsGood()) {
    ReadToken(scratch_);
    if (!scratch_.missing && scratch_.hash == token.hash) return count;
    ++count;
  }
  return -1;
}

int HkeTokenReader::SearchBytes(const uint8_t* pattern, size_t length) {
  // The matcher of the files' makers: a byte that breaks a partial match
  // counts with the matched bytes and is not tried again as the start of a
  // new match, so a damaged file resumes where they expected it to.
  size_t matched = 0;
  int64_t skipped = 0;
  while (pos_ < data_.size()) {
    if (data_[pos_++] == pattern[matched]) {
      if (++matched == length) return int(std::min<int64_t>(skipped, INT32_MAX));
    } else {
      skipped += int64_t(matched) + 1;
      matched = 0;
    }
  }
  return -1;
}

int HkeTokenReader::SkipTo(const HkeToken& token) {
  if (mode_ == kText) return SkipText(token);
  const uint8_t pattern[4] = {uint8_t(token.hash), uint8_t(token.hash >> 8),
                              uint8_t(token.hash >> 16), uint8_t(token.hash >> 24)};
  return SearchBytes(pattern, 4);
}

int HkeTokenReader::SkipToEscaped(const HkeToken& token) {
  if (mode_ == kText) return SkipText(token);
  const uint8_t pattern[8] = {0xEF,
                              0xCD,
                              0xAB,
                              0x12,
                              uint8_t(token.hash),
                              uint8_t(token.hash >> 8),
                              uint8_t(token.hash >> 16),
                              uint8_t(token.hash >> 24)};
  return SearchBytes(pattern, 8);
}
