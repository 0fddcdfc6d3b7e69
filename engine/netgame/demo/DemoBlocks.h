#pragma once
// The demo's blocks that belong to other parts of the engine, each written
// into the demo as a 32-bit byte count and the part's own bytes, so that a
// reader knows where the block ends before the part reads it (and one
// without the part can pass over it). A count is read only within its
// block's limit and the bytes left in the demo.
//
// DemoSoundBlocks: the demo's sound, as the sound engine's own calls (the
// audio recorder, AudioRecorder.h). A playback that has no sound engine
// passes over the blocks by their counts. The opening block holds the engine's whole state when the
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
#include <vector>

#include "core/base/DynamicArray.h"
#include "netgame/demo/DemoLinks.h"

class AudioRecorder;
class GFile;
class MilesEngine;

// A block as its byte count and bytes; false when the file took less.
bool WriteDemoBlock(GFile* file, const uint8_t* bytes, uint32_t count);
// Reads a block whose count is at most limit and within the file into out;
// false for a cut or overlong block.
bool ReadDemoBlock(GFile* file, uint32_t limit, DynamicArray<uint8_t>& out);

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
  MilesEngine* (*engine)();
  std::unique_ptr<AudioRecorder> recorder;
  DynamicArray<uint8_t> block;
};

// DemoBoardBlocks: the multiplayer scoreboard's block, through the demo's
// screen link (DemoLinks.h: the board on the running graphics device). A
// block is read whole or refused whole (the board then stays as it was and
// the demo stops); a block read shows the board.
class DemoBoardBlocks : public DemoBoardLink {
 public:
  bool IsShown() override;
  bool Write(GFile* file) override;
  bool Read(GFile* file) override;
  void Hide() override;

  static constexpr uint32_t kMaxBoardBlock = 8u << 20;

 private:
  DynamicArray<uint8_t> block;
};
