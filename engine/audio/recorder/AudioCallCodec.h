#pragma once
// The wire form of the sound engine's recorded calls: how a demo carries
// the sound of a game frame by frame.
//
// A call is one message: its opcode byte, then its arguments back to back,
// little-endian, in the opcode's wire order (AudioCallWireKinds):
//   'i' int32   4 bytes          'u' uint8   1 byte, the value
//   'b' bool    1 byte, 1 or 0   'f' float   4-byte IEEE single (narrowed)
//   'v' Vector  three floats x, y, z
//   's' text    its characters and one zero byte (no text: the zero alone)
// An opcode above kLastAudioOpcode stands alone. The wire order is the
// call's order except for opcode 37 (Sound3D_CreateEx), whose name comes
// first in the call and last on the wire.
//
// Messages are gathered in packets; a packet holds whole messages and stays
// below kAudioPacketLimit bytes. Each demo frame carries one block:
//
//   | field          | width   | content                                    |
//   |----------------|---------|--------------------------------------------|
//   | packet count N | uint8   | packets that follow, 1 to 255              |
//   | N times: L     | uint16  | the packet's byte count, below 1300        |
//   |          data  | L bytes | its messages, one after another            |
//
// (each packet's length is followed by its bytes). Packets go oldest
// first, so messages replay in the order the calls were made.
//
// AudioBlockWriter gathers calls (it is an AudioCallSink) and hands out one
// frame's block at a time. A call whose message could never fit a packet
// (1,300 bytes or more: PreloadFile's with a name of 1,298 characters) is
// left out with one log line. A frame
// needing more than 255 packets writes the first 255; the rest wait for the
// next frame's block, so the count never wraps.
//
// ReadAudioBlock takes a block from outside (a demo file): its framing is
// checked whole before anything is used, and every message of it is
// decoded once without effect before the calls are made, so a damaged
// block is never half replayed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/engine/AudioCallSink.h"
#include "core/base/DynamicArray.h"

constexpr int kLastAudioOpcode = 66;
// A packet's bytes stay below this; so does every message.
constexpr int kAudioPacketLimit = 1300;
constexpr int kMaxAudioPackets = 255;
// The most arguments an opcode takes (opcode 37).
constexpr int kMaxAudioCallArgs = 12;

// The argument kinds of an opcode in wire order ("" for none and for
// opcodes above kLastAudioOpcode).
const char* AudioCallWireKinds(uint8_t opcode);
// True when the arguments are the opcode's kinds in the call's order (none
// for an opcode above kLastAudioOpcode).
bool AudioCallMatches(uint8_t opcode, const AudioCallArg* args, int count);

class AudioBlockWriter : public AudioCallSink {
 public:
  AudioBlockWriter();

  // Encodes the call into the newest packet (a new one when it would reach
  // the limit). A call whose arguments do not match its opcode's kinds is
  // left out with a log line too.
  void RecordCall(uint8_t opcode, const AudioCallArg* args, int count) override;

  // Appends the frame's block to out and starts the next frame. A frame in
  // which nothing was recorded gives count 1 and one packet of length 0.
  void TakeBlock(DynamicArray<uint8_t>& out);

  // Packets held now, the newest (being filled) included.
  int PacketCount() const { return int(packets.size()); }

 private:
  struct AudioPacket {
    uint16_t length = 0;
    uint8_t bytes[kAudioPacketLimit - 1];
  };
  std::vector<AudioPacket> packets;
};

enum class AudioBlockResult {
  kPlayed,   // every call was handed on (or the block was skipped)
  kDamaged,  // framing sound but a message cut short: nothing handed on
  kRefused,  // framing broken (cut, or a length at the limit or above)
};

// Reads one block from the front of bytes. consumed is the block's size
// when the framing holds (kPlayed, kDamaged), else 0. With target null the
// block is skipped: its framing is checked and nothing is decoded. A
// damaged or refused block says so in one log line.
AudioBlockResult ReadAudioBlock(std::span<const uint8_t> bytes, AudioCallSink* target,
                                size_t& consumed);
