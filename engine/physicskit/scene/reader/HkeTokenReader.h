#pragma once
// HkeTokenReader: the lexical layer of physics scene files (".hke"), one per
// import, over the whole file held in memory. It reads one value at a time;
// the block grammar alone says which kind of value comes next.
//
// The first byte picks the encoding: 'A' text, 'B' binary; any other byte is
// reported ("Unknown stream/file type (neither Ascii nor Bin?)") and the
// text encoding is assumed.
//
//   value     text encoding                      binary encoding
//   keyword   one word, compared by its hash     uint32 LE hash; or the escape
//                                                marker EF CD AB 12, then the hash
//   name      one word, byte 0x80 read as space  bytes up to a NUL (consumed)
//   integer   a decimal word (as atoi)           int32 LE
//   float     a decimal word (as atof, C locale) IEEE single LE
//   boolean   the word "TRUE" is true            one byte, non-zero is true (tab,
//                                                LF, CR and space before it skipped)
//   vector    three floats x, y, z               three floats
//   rotation  angle (radians), axis x, y, z      the same four floats
//
// Text: whitespace is space, tab, CR, LF. A word runs to the next whitespace
// or NUL byte, which is consumed (after a CR one more byte is consumed); a
// run of more than 511 bytes is split after 511, and only the first 99 bytes
// of a word are kept. An integer starts with a digit, '+' or '-' and takes
// digits, '+' and '-'; a float starts with a digit or one of "+,-." and takes
// digits and "+,-.Ee"; any other first byte is consumed and gives -1 (integer)
// or 0.0 (float); the byte after the number is consumed like a word's. Number
// texts are read to their end and converted from their first 511 bytes, in
// the C locale whatever the process's locale is (so ',' ends a number).
//
// At the end of the stream a text word reads as empty, an integer as -1, a
// float as -1.0; a binary value that the stream does not hold whole reads as
// 0 (false, hash 0) and the rest of the stream is consumed. A token that
// found nothing is marked missing, which is how the grammar's loops end on a
// cut file. Nothing here allocates per value beyond a token's text, and no
// read goes past the stream or a buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "physicskit/scene/reader/HkeHash.h"
#include "platform/physics/KitMath.h"

// The size of an element's name buffer: binary names are kept to 199 bytes.
constexpr size_t kHkeNameSize = 200;

// One keyword as read, or as searched for. Tokens are equal when their hashes
// are; the text (text encoding only) serves messages.
struct HkeToken {
  HkeToken() = default;
  explicit HkeToken(const HkeKeyword& keyword, bool escapedForm = false)
      : text(keyword.text), hasText(true), hash(keyword.hash), escaped(escapedForm) {}

  bool Is(const HkeKeyword& keyword) const { return hash == keyword.hash; }
  // The text, or null for a token of the binary encoding.
  const char* GetText() const { return hasText ? text.c_str() : nullptr; }

  std::string text;
  bool hasText = false;
  uint32_t hash = 0;
  bool escaped = false;  // binary: the escape marker preceded the hash
  bool missing = false;  // the stream ended before the token
};

class HkeTokenReader {
 public:
  enum Mode : uint8_t { kText = 0, kBinary = 1 };
  static constexpr uint32_t kEscapeMarker = 0x12ABCDEF;
  static constexpr int kDefaultVersion = 1370;

  // The stream must outlive the reader; the reader reads its first byte.
  explicit HkeTokenReader(std::span<const uint8_t> stream);

  Mode GetMode() const { return mode_; }
  int32_t GetVersion() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }

  // True while bytes are left.
  bool IsGood() const { return pos_ < data_.size(); }
  size_t GetRemaining() const { return data_.size() - pos_; }
  // Whether the rest of the stream can hold count values of a kind that takes
  // binaryBytes bytes in the binary encoding (a text value takes at least one
  // byte and a separator). Checked before anything is allocated for a count.
  bool CanHold(int64_t count, size_t binaryBytes) const;

  void ReadToken(HkeToken& token);
  // Reads a keyword; when it is not the expected one, reports
  // "UNEXPECTED TOKEN..." and goes on: the caller reads the value anyway.
  void Expect(const HkeKeyword& keyword);
  void ReadString(char (&buffer)[kHkeNameSize]);
  void ReadInt(int32_t& value);
  void ReadFloat(float& value);
  void ReadBool(bool& value);
  void ReadVector(Vector& value);
  // The rotation by the angle about the axis, normalised. An angle below
  // 0.00001 in size or an axis shorter than 0.01 gives the identity.
  void ReadRotation(KitQuat& value);

  // A key and its value: Expect(key), then the read of the value's kind.
  template <class T>
  void ReadKey(const HkeKeyword& key, T& value) {
    Expect(key);
    Read(value);
  }

  // Recovery searches: read on to just past the token (plain or escaped form
  // in the binary encoding; either compares by hash in the text encoding).
  // Return how many tokens (text) or bytes (binary) came before it, or -1
  // when the stream ended first. The binary search reads byte by byte, and a
  // byte that breaks a partial match is not tried again as the start of a
  // new one (the exporter's rule: damaged files resume where it expects).
  int SkipTo(const HkeToken& token);
  int SkipToEscaped(const HkeToken& token);

 private:
  static constexpr size_t kWordSize = 100;
  static constexpr size_t kNumberSize = 512;

  void Read(int32_t& value) { ReadInt(value); }
  void Read(float& value) { ReadFloat(value); }
  void Read(bool& value) { ReadBool(value); }
  void Read(Vector& value) { ReadVector(value); }
  void Read(KitQuat& value) { ReadRotation(value); }
  void Read(char (&buffer)[kHkeNameSize]) { ReadString(buffer); }
  void Read(HkeToken& token) { ReadToken(token); }

  void SkipSpace();
  void ConsumeTerminator();
  // The next text word where it lies in the stream (at most its first 511
  // bytes: the rest is the next word), the stream moved past it and its
  // terminator; false when the stream had no word.
  bool NextWord(std::string_view& word);
  // Reads a text word, keeping at most keep - 1 bytes and a NUL; answers the
  // length kept, or -1 when the stream had no word.
  int ReadWord(char* out, size_t keep);
  // Reads a text number of the given character set; text is its first 511
  // bytes in the stream. Answers false (nothing read) at the end of the
  // stream, and sets valid to false when the first byte could not start a
  // number.
  bool ReadNumberText(bool isFloat, std::string_view& text, bool& valid);
  uint32_t ReadUint32(bool& complete);
  int SearchBytes(const uint8_t* pattern, size_t length);
  int SkipText(const HkeToken& token);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  Mode mode_ = kText;
  int32_t version_ = kDefaultVersion;
  HkeToken scratch_;
};
