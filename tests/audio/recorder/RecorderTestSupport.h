/*
 * Supplies the recorder's tests with audio calls in two matching forms: the typed arguments the
 * engine passes to its sink, and the bytes those arguments become in a message. The table pairs
 * the two forms, so a test can go from a call to its bytes or back and compare the result. Hex
 * text is turned into bytes and, where a test needs a whole block, wrapped in a header. The log
 * capture works on the global engine log, so it affects the whole program while it exists.
 */
#pragma once
// Shared by the audio recorder's tests: calls built the way the sound
// engine hands them over, every opcode with its hand-made message bytes,
// and a quiet capture of the engine's log.

#include <cstdio>
#include <string>
#include <vector>

#include "audio/recorder/AudioCallCodec.h"
#include "core/system/diagnostics/EngineLog.h"
#include "tests/audio/AudioTestSupport.h"

namespace recorder_test {

using Bytes = std::vector<uint8_t>;

// "15 61 00 07" -> the bytes.
inline Bytes Hex(const char* text) {
  // Reads up to two hex digits at a time. %n gives the characters used, leading space included,
  // and is not counted in sscanf's result, hence the test for 1. For "15 61" the pointer moves by
  // 2 and then by 3. Text that is not hex ends the loop without an error, so a typo shortens the
  // result.
  Bytes out;
  unsigned value = 0;
  int read = 0;
  for (const char* p = text; std::sscanf(p, " %2x%n", &value, &read) == 1; p += read)
    out.push_back(uint8_t(value));
  return out;
}

// Copied to a vector so that gtest can compare it with the bytes from Hex and OnePacket.
inline Bytes Block(const DynamicArray<uint8_t>& out) {
  return Bytes(out.Elements(), out.Elements() + out.Size());
}

// One packet's block around the message bytes.
inline Bytes OnePacket(const Bytes& message) {
  // The header is a 1 and the message length, low byte first: 23 bytes give 01 17 00. Two bytes
  // hold lengths up to 65535.
  Bytes block = {1, uint8_t(message.size() & 0xff), uint8_t(message.size() >> 8)};
  block.insert(block.end(), message.begin(), message.end());
  return block;
}

struct Call {
  uint8_t opcode;
  std::vector<AudioCallArg> args;
};

// The C++ type of an argument decides its encoding, so literals in the table must be written with
// care: 4 takes four bytes, true takes one, and an unsigned char cast takes one. The doubles in
// C(1, 0.5, 2.0) still come out as four-byte floats.
template <class... A>
inline Call C(uint8_t opcode, const A&... args) {
  return Call{opcode, {ToCallArg(args)...}};
}

// Gets the expected text from CallLog itself, so expected and actual calls are formatted alike:
// C(13, 4, true) gives "13 4 1".
inline std::string Logged(const Call& call) {
  CallLog log;
  log.RecordCall(call.opcode, call.args.data(), int(call.args.size()));
  return log.calls[0];
}

// Quiets the engine's log and keeps its lines for the test.
class LogCapture {
 public:
  // The log is given the address of lines, so this object must outlive the logging it captures.
  // Use one at a time, since the destructor clears the capture whoever set it.
  LogCapture() {
    GEngineLog.SetTerminal(false);
    GEngineLog.SetCapture(&lines);
  }
  ~LogCapture() {
    // Detached here, before lines is destroyed. Terminal output is then switched on whatever it
    // was before.
    GEngineLog.SetCapture(nullptr);
    GEngineLog.SetTerminal(true);
  }
  std::vector<std::string> lines;
};

// Floats: 1 = 00 00 80 3f, 0.5 = 00 00 00 3f, 0.25 = 00 00 80 3e,
// 2 = 00 00 00 40, 3 = 00 00 40 40, 4 = 00 00 80 40, -1 = 00 00 80 bf.
#define VA "00 00 80 3f 00 00 00 40 00 00 40 40"
// Macros, so that they join with the string literals beside them. VA spells the vector kA and VB
// the vector kB of Cases().
#define VB "00 00 80 bf 00 00 00 3f 00 00 80 40"

// The bytes are the message alone, opcode first, without a block's header.
struct Case {
  Call call;
  const char* bytes;
};

// Every opcode once (and two past the table), with its message bytes.
inline const std::vector<Case>& Cases() {
  // Keep these equal to VA and VB, which spell the same components as bytes.
  const Vector kA(1, 2, 3);
  const Vector kB(-1, 0.5f, 4);
  static const std::vector<Case> cases = {
      {C(0, "ab"), "00 61 62 00"},
      {C(1, 0.5, 2.0), "01 00 00 00 3f 00 00 00 40"},
      {C(2, 0.25f), "02 00 00 80 3e"},
      {C(3, 1.0f), "03 00 00 80 3f"},
      {C(4, 2.0f), "04 00 00 00 40"},
      {C(5, 0.5f), "05 00 00 00 3f"},
      {C(6, -1.0f), "06 00 00 80 bf"},
      {C(7, 4), "07 04 00 00 00"},
      {C(8, true), "08 01"},
      {C(9, 0.25f), "09 00 00 80 3e"},
      {C(10, 3.0f), "0a 00 00 40 40"},
      {C(11, false), "0b 00"},
      {C(12, 1.0f, 2.0f, 0.5f, 0.25f, 3.0f, 4.0f, -1.0f),
       "0c 00 00 80 3f 00 00 00 40 00 00 00 3f 00 00 80 3e 00 00 40 40 00 00 80 40 00 00 80 bf"},
      {C(13, 25, true), "0d 19 00 00 00 01"},
      {C(14, 0.5f, 2.0f), "0e 00 00 00 3f 00 00 00 40"},
      {C(15, 1.0f, 0.25f), "0f 00 00 80 3f 00 00 80 3e"},
      {C(16), "10"},
      {C(17, 0x01020304), "11 04 03 02 01"},
      {C(18), "12"},
      {C(19), "13"},
      {C(20, "default", 3, -1), "14 64 65 66 61 75 6c 74 00 03 00 00 00 ff ff ff ff"},
      {C(21, "a", static_cast<unsigned char>(200)), "15 61 00 c8"},
      {C(22, "b", static_cast<unsigned char>(7), 0.5f, true, false, true, 0.25f, true),
       "16 62 00 07 00 00 00 3f 01 00 01 00 00 80 3e 01"},
      {C(23, 0), "17 00 00 00 00"},
      {C(24, 1), "18 01 00 00 00"},
      {C(25, 2), "19 02 00 00 00"},
      {C(26, 3), "1a 03 00 00 00"},
      {C(27, 4), "1b 04 00 00 00"},
      {C(28, 5), "1c 05 00 00 00"},
      {C(29, 6), "1d 06 00 00 00"},
      {C(30, 7, 0), "1e 07 00 00 00 00 00 00 00"},
      {C(31, 8, 0.5f, 2.0f), "1f 08 00 00 00 00 00 00 3f 00 00 00 40"},
      {C(32, 9), "20 09 00 00 00"},
      {C(33, 10, 2.0f), "21 0a 00 00 00 00 00 00 40"},
      {C(34, 11, true), "22 0b 00 00 00 01"},
      {C(35, 12, 0.25f), "23 0c 00 00 00 00 00 80 3e"},
      {C(36, "c", static_cast<unsigned char>(1)), "24 63 00 01"},
      // The name comes first in the call and last in the message.
      {C(37, "xy", static_cast<unsigned char>(9), true, 2.0f, kA, 0.5f, 4.0f, 1.0f, false, true,
         false, 0.25f),
       "25 09 01 00 00 00 40 " VA " 00 00 00 3f 00 00 80 40 00 00 80 3f 00 01 00 00 00 80 3e "
       "78 79 00"},
      {C(38, -1), "26 ff ff ff ff"},
      {C(39, 13), "27 0d 00 00 00"},
      {C(40, 14), "28 0e 00 00 00"},
      {C(41, 15), "29 0f 00 00 00"},
      {C(42, 16), "2a 10 00 00 00"},
      {C(43, 17), "2b 11 00 00 00"},
      {C(44, 18), "2c 12 00 00 00"},
      {C(45, 19, kA), "2d 13 00 00 00 " VA},
      {C(46, 20, 3), "2e 14 00 00 00 03 00 00 00"},
      {C(47, 21, 1.0f, 0.5f), "2f 15 00 00 00 00 00 80 3f 00 00 00 3f"},
      {C(48, 22, 0.25f, 2.0f), "30 16 00 00 00 00 00 80 3e 00 00 00 40"},
      {C(49, 23, 3.0f, 4.0f), "31 17 00 00 00 00 00 40 40 00 00 80 40"},
      {C(50, 24, false), "32 18 00 00 00 00"},
      {C(51, 25), "33 19 00 00 00"},
      {C(52, 26, 0.5f), "34 1a 00 00 00 00 00 00 3f"},
      {C(53, 27, kB), "35 1b 00 00 00 " VB},
      {C(54, 28, 1.0f), "36 1c 00 00 00 00 00 80 3f"},
      {C(55, 29, kA, kB), "37 1d 00 00 00 " VA " " VB},
      {C(56, "m"), "38 6d 00"},
      {C(57, 0), "39 00 00 00 00"},
      {C(58, 1), "3a 01 00 00 00"},
      {C(59, 2), "3b 02 00 00 00"},
      {C(60, 3), "3c 03 00 00 00"},
      {C(61, 1, 0), "3d 01 00 00 00 00 00 00 00"},
      {C(62, 2, 0.5f), "3e 02 00 00 00 00 00 00 3f"},
      {C(63, 3, 0.25f), "3f 03 00 00 00 00 00 80 3e"},
      {C(64, kA), "40 " VA},
      {C(65, kB), "41 " VB},
      {C(66, kA, kB), "42 " VA " " VB},
      // Past the table: the opcode alone.
      {C(67), "43"},
      {C(255), "ff"},
  };
  // The table is built on the first call and shared from then on, so callers get a reference that
  // stays valid.
  return cases;
}

}  // namespace recorder_test
