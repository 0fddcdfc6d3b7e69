/*
 * Frames a demo's sound and scoreboard data as length-prefixed blocks and moves their bytes
 * between the demo file and the audio recorder or screen link. A Begin call chooses the direction
 * and creates the recorder if there is sound to handle; the per-frame calls then use it until End
 * or the next Begin call destroys it. A null recorder is a normal state, in which frames carry
 * nothing to record or replay.
 */
#include "netgame/demo/DemoBlocks.h"

#include <cstring>
#include <span>

#include "audio/engine/MilesEngine.h"
#include "audio/recorder/AudioRecorder.h"
#include "core/files/GFile.h"
#include "core/system/engine/EngineContext.h"
#include "render/graphics/GraphicsDevice.h"

namespace {

MilesEngine* RunningEngine() { return EngineSound(); }

// A zero count succeeds without calling Write, because a result of 0 counts as failure here.
bool WriteAll(GFile* file, const void* bytes, uint32_t count) {
  return count == 0 || file->Write(bytes, int(count)) > 0;
}

}  // namespace

bool WriteDemoBlock(GFile* file, const uint8_t* bytes, uint32_t count) {
  uint8_t head[4];
  std::memcpy(head, &count, 4);
  return file && WriteAll(file, head, 4) && WriteAll(file, bytes, count);
}

bool ReadDemoBlock(GFile* file, uint32_t limit, DynamicArray<uint8_t>& out) {
  out.FastClear();
  uint8_t head[4];
  if (!file || file->Read(head, 4) != 4) return false;
  uint32_t count = 0;
  std::memcpy(&count, head, 4);
  // Measured after the count is read and in 64 bits, so a count of 100 with 60 bytes left is
  // refused before out grows.
  const int64_t left = int64_t(file->GetSize()) - file->Tell();
  if (count > limit || int64_t(count) > left) return false;
  out.Grow(int(count));
  return count == 0 || file->Read(out.Elements(), int(count)) == int(count);
}

DemoSoundBlocks::DemoSoundBlocks(MilesEngine* (*engine)())
    : engine(engine ? engine : RunningEngine) {}

DemoSoundBlocks::~DemoSoundBlocks() = default;

bool DemoSoundBlocks::BeginRecording(GFile* file) {
  recorder.reset();
  MilesEngine* sound = engine();
  if (!sound) return WriteDemoBlock(file, nullptr, 0);
  // The state is gathered in memory first, because its byte count has to stand in front of it in
  // the file.
  GMemFile state;
  if (!state.OpenGrowable("demo sound state", "", nullptr)) return false;
  recorder = std::make_unique<AudioRecorder>(sound);
  if (!recorder->StartRecording(&state)) {
    recorder.reset();
    return false;
  }
  return WriteDemoBlock(file, state.GetPtr(), uint32_t(state.GetSize()));
}

bool DemoSoundBlocks::WriteFrame(GFile* file) {
  block.FastClear();
  // Without a recorder the block stays empty and its zero count alone is written, so ReadFrame
  // still finds a block for the frame.
  if (recorder) recorder->UpdateRecording(block);
  return WriteDemoBlock(file, block.Elements(), uint32_t(block.Size()));
}

bool DemoSoundBlocks::BeginPlaying(GFile* file, bool silent) {
  recorder.reset();
  // Read before the engine is asked for, so the file position passes the block even when nothing
  // can play it.
  if (!ReadDemoBlock(file, kMaxOpeningBlock, block)) return false;
  MilesEngine* sound = engine();
  // Without a sound engine the frames' blocks are passed over by their
  // counts; a recording made without one holds no state and no calls.
  if (!sound || block.Size() == 0) return true;
  GMemFile state;
  if (!state.Open(block.Elements(), long(block.Size()), false)) return false;
  recorder = std::make_unique<AudioRecorder>(sound);
  if (!recorder->StartPlaying(&state, silent)) {
    recorder.reset();
    return false;
  }
  return true;
}

bool DemoSoundBlocks::ReadFrame(GFile* file, bool silent) {
  if (!ReadDemoBlock(file, kMaxFrameBlock, block)) return false;
  if (!recorder || block.Size() == 0) return true;
  size_t consumed = 0;
  const std::span<const uint8_t> bytes(block.Elements(), size_t(block.Size()));
  const AudioBlockResult result = recorder->UpdatePlaying(bytes, silent, consumed);
  // Leftover bytes fail too: a 40-byte block of which 36 were consumed returns false.
  return result != AudioBlockResult::kRefused && consumed == bytes.size();
}

void DemoSoundBlocks::End() { recorder.reset(); }

bool DemoBoardBlocks::IsShown() {
  GraphicsDevice* graphics = EngineGraphics();
  return graphics && DemoScreen().IsScoreboardShown(graphics);
}

bool DemoBoardBlocks::Write(GFile* file) {
  GraphicsDevice* graphics = EngineGraphics();
  std::vector<uint8_t> bytes;
  // The size is checked before the file is touched, since Read would refuse a block above the same
  // limit.
  return graphics && DemoScreen().WriteScoreboardBlock(graphics, bytes) &&
         bytes.size() <= kMaxBoardBlock &&
         WriteDemoBlock(file, bytes.data(), uint32_t(bytes.size()));
}

bool DemoBoardBlocks::Read(GFile* file) {
  GraphicsDevice* graphics = EngineGraphics();
  if (!graphics || !ReadDemoBlock(file, kMaxBoardBlock, block)) return false;
  const std::span<const uint8_t> bytes(block.Elements(), size_t(block.Size()));
  // For a 100-byte block, a result of 0 or 60 returns false before the board is activated.
  if (DemoScreen().ReadScoreboardBlock(graphics, bytes) != bytes.size()) return false;
  DemoScreen().ActivateScoreboard(graphics, true);
  return true;
}

void DemoBoardBlocks::Hide() {
  if (GraphicsDevice* graphics = EngineGraphics()) DemoScreen().ActivateScoreboard(graphics, false);
}
