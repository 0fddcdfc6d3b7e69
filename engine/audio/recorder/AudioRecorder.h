#pragma once
// AudioRecorder: the sound of one demo, as the sound engine's own calls.
//
// The demo recorder makes one per demo over the running sound engine and
// deletes it when the demo stops. The recorder attaches itself as the
// engine's call sink at once; its direction is chosen by the first call:
//
//   recording  StartRecording(file)   the engine's whole state, written
//              UpdateRecording(out)   once per demo frame: the calls made
//                                     since the last frame, as one block
//   playback   StartPlaying(file, reset)  the state read back
//              UpdatePlaying(bytes, skip, consumed)  once per demo frame:
//                                     one block replayed (or skipped)
//
// The block's layout and its limits are AudioCallCodec.h's. While the
// recorder plays, the calls the replay makes (and any other) are not
// recorded. A replayed call addresses the sounds of the loaded state by
// the handles they had when the demo was recorded: the loaded state gives
// the engine the handle counters it had then, so sounds created by the
// replay get their recorded handles too.
//
// Ownership: the engine is not owned. Deleting the recorder detaches it;
// an engine deleted first detaches it as it goes (EngineClosing), and the
// recorder then records nothing and replays into nothing. Tests may hand a
// replay target of their own, which then receives the replayed calls
// instead of the engine.

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/engine/AudioCallSink.h"
#include "audio/recorder/AudioCallCodec.h"
#include "core/base/DynamicArray.h"

class GFile;
class MilesEngine;

class AudioRecorder : public AudioCallSink {
 public:
  explicit AudioRecorder(MilesEngine* engine, AudioCallSink* replayTarget = nullptr);
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;
  ~AudioRecorder() override;

  // Writes the engine's whole sound state (paused for the writing, then
  // resumed). False without an engine or when the state could not be
  // written.
  bool StartRecording(GFile* file);
  // Reads the state back and plays from then on. With reset the state is
  // read and then discarded (the engine left empty). False without an
  // engine or when the state was refused (the engine is then left empty).
  bool StartPlaying(GFile* file, bool reset);

  // Appends the block of the calls made since the last frame to out.
  void UpdateRecording(DynamicArray<uint8_t>& out);
  // Reads the block at the front of bytes and replays its calls, or with
  // skip only passes over it. consumed: the block's size, 0 when refused
  // (the demo cannot go on: the next block's start is unknown).
  AudioBlockResult UpdatePlaying(std::span<const uint8_t> bytes, bool skip, size_t& consumed);

  bool Playing() const { return playing; }

  // The engine's call sink: encodes the call unless playing.
  void RecordCall(uint8_t opcode, const AudioCallArg* args, int count) override;
  void EngineClosing() override;

 private:
  MilesEngine* engine;
  AudioCallSink* replayTarget;
  bool playing = false;
  AudioBlockWriter writer;
};
