// The audio recorder on a sound engine: what a demo's start and frames
// carry, and a recording played back into a second engine.
#include <gtest/gtest.h>

#include <memory>

#include "audio/recorder/AudioCallPlayer.h"
#include "audio/recorder/AudioRecorder.h"
#include "core/files/GFile.h"
#include "tests/audio/recorder/RecorderTestSupport.h"

namespace {

using namespace recorder_test;

// A growable file in memory for the state at a demo's start.
struct StateFile {
  // Opened growable because how much the engine will save is not known beforehand; the same file
  // is later read back through ForReading().
  StateFile() { file.OpenGrowable("state", "", nullptr); }
  // The bytes written, opened for reading.
  std::unique_ptr<GMemFile> ForReading() {
    // Copies what was written so far into bytes and opens the reader on that storage. Keep the
    // StateFile alive while the reader is in use, and don't call this again meanwhile, since a
    // second call reassigns bytes.
    bytes.assign(file.GetPtr(), file.GetPtr() + file.GetSize());
    auto in = std::make_unique<GMemFile>();
    in->Open(bytes.data(), long(bytes.size()), false);
    return in;
  }
  GMemFile file;
  Bytes bytes;
};

// Takes what the recorder gathered since the last call, as one block. With nothing gathered the
// block is 01 00 00: a leading 1 and a 16-bit message length of zero.
Bytes Frame(AudioRecorder& recorder) {
  DynamicArray<uint8_t> out;
  recorder.UpdateRecording(out);
  return Block(out);
}

using AudioRecorderTest = ToneTest;

TEST_F(AudioRecorderTest, TheEnginesCallsAreRecordedUntilTheRecorderGoes) {
  auto recorder = std::make_unique<AudioRecorder>(engine.get());
  StateFile state;
  ASSERT_TRUE(recorder->StartRecording(&state.file));
  // The start's own pause and resume are not the game's calls.
  EXPECT_EQ(Frame(*recorder), Hex("01 00 00"));
  // SetRoom(4, false) becomes opcode 0d, the int 04 00 00 00 and the bool 00, six bytes. The
  // position call adds 2d, handle 7 and three floats, seventeen bytes, so one packet of 23 bytes
  // holds both calls in the order they were made.
  engine->SetRoom(4, false);
  engine->Sound3D_SetPosition(7, Vector(1, 2, 3));
  EXPECT_EQ(Frame(*recorder), OnePacket(Hex("0d 04 00 00 00 00 2d 07 00 00 00 " VA)));
  // Taking a frame empties the recorder, so the two calls are not sent twice.
  EXPECT_EQ(Frame(*recorder), Hex("01 00 00"));
  // The engine outlives the recorder here. The recorder has to let go of it on destruction, or the
  // engine's next call would go to a deleted object; a fresh sink then shows that the engine still
  // reports.
  recorder.reset();
  CallLog log;
  engine->SetAudioRecorder(&log);
  engine->SetRoom(3, false);
  EXPECT_EQ(log.calls, std::vector<std::string>{"13 3 0"});
  // The log is a local and dies before the fixture's engine, which still reports calls while it is
  // torn down.
  engine->SetAudioRecorder(nullptr);
}

TEST_F(AudioRecorderTest, AnEngineDeletedFirstDetachesTheRecorder) {
  AudioRecorder recorder(engine.get());
  engine.reset();  // records its last calls (the room reset), then lets go
  Bytes last = Frame(recorder);
  // Bytes 0 to 2 are the block's header, so index 3 is the first opcode: 13, the room reset.
  EXPECT_EQ(last[3], 13);
  StateFile state;
  // Without an engine there is no state to save, so the start fails, and later frames come out
  // empty instead of touching the deleted engine.
  EXPECT_FALSE(recorder.StartRecording(&state.file));
  EXPECT_EQ(Frame(recorder), Hex("01 00 00"));
  size_t consumed = 0;
  // Playing without an engine still consumes the whole block, so whoever reads the demo stays in
  // step with its data.
  EXPECT_EQ(recorder.UpdatePlaying(last, false, consumed), AudioBlockResult::kPlayed);
  EXPECT_EQ(consumed, last.size());
}

TEST_F(AudioRecorderTest, NothingIsRecordedWhilePlaying) {
  StateFile state;
  // Saved straight from the engine, so the recorder goes into playing without ever having
  // recorded.
  ASSERT_TRUE(engine->SaveAudio(&state.file));
  AudioRecorder recorder(engine.get());
  auto in = state.ForReading();
  ASSERT_TRUE(recorder.StartPlaying(in.get(), false));
  EXPECT_TRUE(recorder.Playing());
  // Three calls of different kinds that a recording would carry. The empty frame below shows that
  // playback does not feed the engine's calls back into a new recording.
  engine->Sound2D_Create(tone.c_str(), 3);
  engine->SetPlayerPosition(Vector(1, 2, 3));
  engine->PauseCurrentlyPlayingSounds();
  EXPECT_EQ(Frame(recorder), Hex("01 00 00"));
}

TEST_F(AudioRecorderTest, ARecordingPlaysBackIntoAnotherEngineFromItsStartingState) {
  // The game before the demo: a playing 2D sound and a placed 3D one.
  const int flat = engine->Sound2D_Create(tone.c_str(), 3);
  engine->Sound2D_Play(flat);
  const int spatial = engine->Sound3D_Create(tone.c_str(), 5);
  engine->Sound3D_SetPosition(spatial, Vector(4, 0, 4));
  engine->SetRoom(4, false);

  AudioRecorder recorder(engine.get());
  StateFile state;
  // Whatever happened before this line reaches the second engine through the saved state alone;
  // whatever follows reaches it through the frames.
  ASSERT_TRUE(recorder.StartRecording(&state.file));
  Bytes frames;
  // Blocks are joined with nothing between them. The length in a block's header is what lets
  // playback find the next one.
  const auto keepFrame = [&] {
    const Bytes block = Frame(recorder);
    frames.insert(frames.end(), block.begin(), block.end());
  };
  // Nothing was called since the start, so the first frame is an empty block and playback has to
  // step over it.
  keepFrame();
  engine->Sound3D_SetPosition(spatial, Vector(-2, 1, 9));
  engine->Sound2D_SetVolume(flat, 0.25f, 0);
  const int created = engine->Sound3D_CreateEx(tone.c_str(), 2, true, 3, Vector(1, 1, 1), 2, 50,
                                               0.5f, true, false, true, 0.75f);
  engine->SetPlayerPosition(Vector(0, 0, 2));
  keepFrame();
  engine->Sound2D_Stop(flat);
  engine->SetRoom(6, true);
  keepFrame();

  // The second engine has its own library and clock, so it can match the first one only through
  // the state and the frames.
  FakeSoundLibrary otherLibrary;
  ManualSoundClock otherClock{500000};
  MilesEngine other(otherLibrary, otherClock);
  ASSERT_TRUE(other.Set3DSoundProvider(0));
  AudioRecorder player(&other);
  auto in = state.ForReading();
  ASSERT_TRUE(player.StartPlaying(in.get(), false));
  ASSERT_NE(other.Find2DSound(flat), nullptr);
  ASSERT_NE(other.Find3DSound(spatial), nullptr);
  EXPECT_TRUE(other.Sound2D_IsPlaying(flat));
  // Still the position from before the demo: the move to (-2, 1, 9) is in the second frame, which
  // has not been played yet.
  EXPECT_EQ(other.Find3DSound(spatial)->position, Vector(4, 0, 4));

  size_t at = 0;
  // One pass for each keepFrame() call. UpdatePlaying gets all the remaining bytes, takes one
  // block and reports its size; the empty first block moves at from 0 to 3.
  for (int frame = 0; frame < 3; ++frame) {
    size_t consumed = 0;
    ASSERT_EQ(player.UpdatePlaying(std::span(frames).subspan(at), false, consumed),
              AudioBlockResult::kPlayed);
    at += consumed;
  }
  EXPECT_EQ(at, frames.size());
  EXPECT_EQ(other.Find3DSound(spatial)->position, Vector(-2, 1, 9));
  EXPECT_FLOAT_EQ(other.Find2DSound(flat)->volumeFade.target, 0.25f);
  const Miles3DSound* made = other.Find3DSound(created);
  ASSERT_NE(made, nullptr);  // made again under the handle it had
  EXPECT_EQ(made->position, Vector(1, 1, 1));
  // The recording holds no play call for this sound, so the replayed create call itself has to
  // start it.
  EXPECT_TRUE(other.Sound3D_IsPlaying(created));
  EXPECT_EQ(other.GetPlayerPosition(), Vector(0, 0, 2));
  EXPECT_FALSE(other.Sound2D_IsPlaying(flat));
  EXPECT_EQ(other.GetCurrentRoomType(), 6);
}

TEST_F(AudioRecorderTest, SkippedFramesCallNothingAndAResetStartLeavesTheEngineEmpty) {
  const int flat = engine->Sound2D_Create(tone.c_str(), 3);
  AudioRecorder recorder(engine.get());
  StateFile state;
  ASSERT_TRUE(recorder.StartRecording(&state.file));
  engine->Sound2D_Play(flat);
  engine->SetRoom(9, false);
  const Bytes block = Frame(recorder);

  FakeSoundLibrary otherLibrary;
  MilesEngine other(otherLibrary, clock);
  AudioRecorder player(&other);
  auto in = state.ForReading();
  // The state holds one 2D sound, but with the reset flag set it does not stay in the engine.
  ASSERT_TRUE(player.StartPlaying(in.get(), true));
  EXPECT_EQ(Access::Sounds2D(other), 0);
  size_t consumed = 0;
  // Skipping has to consume the same bytes as playing, or the next block would be read from the
  // wrong place. The room staying 0 and not 9 shows that the calls were not made.
  EXPECT_EQ(player.UpdatePlaying(block, true, consumed), AudioBlockResult::kPlayed);
  EXPECT_EQ(consumed, block.size());
  EXPECT_EQ(other.GetCurrentRoomType(), 0);
}

TEST_F(AudioRecorderTest, ADamagedStartingStateIsRefused) {
  engine->Sound2D_Create(tone.c_str(), 3);
  StateFile state;
  ASSERT_TRUE(engine->SaveAudio(&state.file));
  // Called for its side effect of filling state.bytes; the reader it returns is dropped.
  state.ForReading();
  // Cuts the state to nothing, to one byte, to half and to one byte short of whole. A new engine
  // for each length means the count of zero below shows that a refused state leaves no sounds
  // behind.
  for (size_t keep : {size_t(0), size_t(1), state.bytes.size() / 2, state.bytes.size() - 1}) {
    SCOPED_TRACE(keep);
    FakeSoundLibrary otherLibrary;
    MilesEngine other(otherLibrary, clock);
    AudioRecorder player(&other);
    GMemFile cut;
    cut.Open(state.bytes.data(), long(keep), false);
    EXPECT_FALSE(player.StartPlaying(&cut, false));
    EXPECT_EQ(Access::Sounds2D(other), 0);
  }
}

TEST_F(AudioRecorderTest, ATestsReplayTargetReceivesTheCallsInsteadOfTheEngine) {
  CallLog target;
  AudioRecorder recorder(engine.get(), &target);
  StateFile state;
  ASSERT_TRUE(engine->SaveAudio(&state.file));
  auto in = state.ForReading();
  ASSERT_TRUE(recorder.StartPlaying(in.get(), false));
  size_t consumed = 0;
  // A block of six message bytes: opcode 0d, the int 4 and the bool 1, which the log writes as "13
  // 4 1". The engine's room staying 0 shows that the call did not run there as well.
  EXPECT_EQ(recorder.UpdatePlaying(Hex("01 06 00 0d 04 00 00 00 01"), false, consumed),
            AudioBlockResult::kPlayed);
  EXPECT_EQ(target.calls, std::vector<std::string>{"13 4 1"});
  EXPECT_EQ(engine->GetCurrentRoomType(), 0);
}

// Each recorded operation, replayed, makes the engine report the same call
// to its sink (the operation of that opcode ran with those arguments).
TEST_F(AudioRecorderTest, ThePlayerMakesEachOpcodesOwnOperation) {
  CallLog log;
  engine->SetAudioRecorder(&log);
  AudioCallPlayer player(*engine);
  for (const Case& c : Cases()) {
    const uint8_t op = c.call.opcode;
    if (op >= 56 && op <= 63) continue;  // streams record nothing
    SCOPED_TRACE(int(op));
    // Emptied for each case so that the front entry belongs to this operation.
    log.calls.clear();
    player.RecordCall(op, c.call.args.data(), int(c.call.args.size()));
    if (op > kLastAudioOpcode) {
      EXPECT_TRUE(log.calls.empty());
      continue;
    }
    ASSERT_FALSE(log.calls.empty());
    // Compares the first report alone, as an operation may lead to further calls that are reported
    // after it.
    EXPECT_EQ(log.calls.front(), Logged(c.call));
  }
  engine->SetAudioRecorder(nullptr);
}

TEST_F(AudioRecorderTest, ThePlayerDrivesStreams) {
  AudioCallPlayer player(*engine);
  // Stream operations don't reach the sink, so this test sends them through the player and checks
  // the engine's own state.
  const auto play = [&](const Call& call) {
    player.RecordCall(call.opcode, call.args.data(), int(call.args.size()));
  };
  play(C(56, tone.c_str()));
  ASSERT_NE(engine->StreamHandle(0), SoundHandle(0));
  play(C(62, 0, 0.5f));
  play(C(61, 0, 3));
  play(C(63, 0, 0.25f));
  float volume = 0;
  engine->StreamingSound_GetVolume(0, volume);
  EXPECT_FLOAT_EQ(volume, 0.5f);
  EXPECT_EQ(engine->StreamingSound_GetLoopCount(0), 3);
  EXPECT_FLOAT_EQ(engine->StreamingSound_GetLowPass(0), 0.25f);
  // Opcode 57 starts the stream, 59 silences it, 58 sets it going again, and 60 gives up its
  // handle.
  play(C(57, 0));
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(0));
  play(C(59, 0));
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(0));
  play(C(58, 0));
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(0));
  play(C(60, 0));
  EXPECT_EQ(engine->StreamHandle(0), SoundHandle(0));
}

}  // namespace
