#pragma once
// DemoSoundBlocks: the demo's sound, as the sound engine's own calls (the
// audio recorder, AudioRecorder.h) in the demo's sound blocks.
//
// Each block goes into the demo as a 32-bit byte count and the recorder's
// bytes, so that a playback that has no sound engine passes over it by its
// count. The opening block holds the engine's whole state when the
// recording began (empty when the game had no sound engine), each frame's
// block the calls made since the last frame.
//
// Playback reads a count only within its limits and the bytes left in the
// demo; a block the recorder refuses, or one it reads shorter than its
// count, stops the demo (false); a block whose calls are damaged is not
// replayed and the demo goes on (the recorder says so in the log). A time
// demo (silent) reads the opening state and drops it, and passes over the
// frames' calls.

#include <cstdint>
#include <memory>

#include "core/base/DynamicArray.h"
#include "netgame/demo/DemoLinks.h"

class AudioRecorder;
class MilesEngine;

class DemoSoundBlocks : public DemoSoundLink {
 public:
  // engine: the sound engine to record and replay (nullptr: the running
  // engine's, asked at each start).
  explicit DemoSoundBlocks(MilesEngine* (*engine)() = nullptr);
  ~DemoSoundBlocks() override;

  bool BeginRecording(GFile* file) override;
  bool BeginPlaying(GFile* file, bool silent) override;
  bool WriteFrame(GFile* file) override;
  bool ReadFrame(GFile* file, bool silent) override;
  void End() override;

  // The largest block a playback reads: the opening state, and a frame's
  // calls (255 packets of at most 1,300 bytes with their framing).
  static constexpr uint32_t kMaxOpeningBlock = 16u << 20;
  static constexpr uint32_t kMaxFrameBlock = 1u << 20;

 private:
  bool ReadBlock(GFile* file, uint32_t limit);

  MilesEngine* (*engine)();
  std::unique_ptr<AudioRecorder> recorder;
  DynamicArray<uint8_t> block;
};
