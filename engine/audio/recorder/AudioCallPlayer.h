#pragma once
// AudioCallPlayer: makes recorded sound calls again on a sound engine.
//
// Each call (an opcode 0 to kLastAudioOpcode with its arguments in the
// call's order, as ReadAudioBlock hands them on) becomes the MilesEngine
// operation of that opcode with the same arguments; the sounds addressed
// are those of the state loaded at the start of playback, by the handles
// they had when the demo was recorded. Opcodes above kLastAudioOpcode, and
// calls whose arguments are not the opcode's, are passed over.
//
// The engine is not owned. The replayed operations hand their calls to the
// engine's own recorder again; the audio recorder ignores them while it
// plays.

#include "audio/engine/AudioCallSink.h"

class MilesEngine;

class AudioCallPlayer : public AudioCallSink {
 public:
  explicit AudioCallPlayer(MilesEngine& target) : engine(target) {}
  void RecordCall(uint8_t opcode, const AudioCallArg* args, int count) override;

 private:
  MilesEngine& engine;
};
