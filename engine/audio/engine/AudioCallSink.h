#pragma once
// AudioCallSink: where the sound engine reports its state-changing calls.
//
// A demo records the sound of a game as the sound engine's own calls: every
// public setter of MilesEngine hands its opcode and arguments to the sink
// set with MilesEngine::SetAudioRecorder before it does anything else, and
// the demo's audio recorder (which implements this interface) encodes them.
// The arguments arrive in the opcode's order; floats as doubles, bools and
// bytes as ints, vectors whole, names as texts that live only for the call.

#include <cstdint>

#include "core/math/Vector.h"

struct AudioCallArg {
  enum Kind : uint8_t { kInt, kByte, kBool, kFloat, kText, kVector };

  static AudioCallArg Int(int32_t value) { return {kInt, value, 0, nullptr, Vector{}}; }
  static AudioCallArg Byte(uint8_t value) { return {kByte, value, 0, nullptr, Vector{}}; }
  static AudioCallArg Bool(bool value) { return {kBool, value ? 1 : 0, 0, nullptr, Vector{}}; }
  static AudioCallArg Float(double value) { return {kFloat, 0, value, nullptr, Vector{}}; }
  static AudioCallArg Text(const char* text) { return {kText, 0, 0, text, Vector{}}; }
  static AudioCallArg Vec(const Vector& v) { return {kVector, 0, 0, nullptr, v}; }

  Kind kind;
  int32_t integer;
  double real;
  const char* text;
  Vector vector;
};

class AudioCallSink {
 public:
  virtual ~AudioCallSink() = default;
  virtual void RecordCall(uint8_t opcode, const AudioCallArg* args, int count) = 0;
  // The engine is being deleted and has made its last call: the sink must
  // not reach it again (its owner may outlive it).
  virtual void EngineClosing() {}
};
