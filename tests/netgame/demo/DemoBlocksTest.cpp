// The demo's sound blocks over the audio recorder: a recording's sound
// played back into another engine, recordings and playbacks without a sound
// engine, and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "core/files/GFile.h"
#include "netgame/demo/DemoBlocks.h"
#include "system/ORVSystem.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

// Checks the sound and scoreboard blocks of a demo by writing them to memory and reading them
// back. DemoSoundBlocks is given TestEngine, not an engine, so a test swaps or removes the engine
// by assigning gSound between calls. What goes into DemoBytes' out file comes back through Reader,
// whose final position shows whether the blocks were consumed exactly. DemoBoardBlocks reaches its
// board through the installed DemoScreenLink, here a BoardUi.
MilesEngine* gSound = nullptr;
MilesEngine* TestEngine() { return gSound; }

using Bytes = std::vector<uint8_t>;

// A demo in memory: written through one file, read back through another.
struct DemoBytes {
  DemoBytes() { out.OpenGrowable("demo", "", nullptr); }
  // Takes a snapshot: later writes to out do not reach the reader. A second call reuses in and
  // bytes, so a pointer from an earlier call starts over with the new contents.
  GMemFile* Reader() {
    bytes.assign(out.GetPtr(), out.GetPtr() + out.GetSize());
    in.Close();
    in.Open(bytes.data(), long(bytes.size()), false);
    return &in;
  }
  GMemFile out, in;
  Bytes bytes;
};

// The count is passed apart from the body so that the two can disagree: Counted(5, {1, 2}) gives
// six bytes, a four-byte count of 5 and only two bytes after it.
Bytes Counted(uint32_t count, const Bytes& body) {
  Bytes out(4);
  std::memcpy(out.data(), &count, 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class DemoSoundBlocksTest : public ToneTest {
 protected:
  void TearDown() override {
    // gSound may point at the fixture's engine or at a test's local one, so it is cleared before
    // the base class tears down.
    gSound = nullptr;
    ToneTest::TearDown();
  }
};

TEST_F(DemoSoundBlocksTest, ARecordingsSoundPlaysBackIntoAnotherEngine) {
  const int flat = engine->Sound2D_Create(tone.c_str(), 3);
  engine->Sound2D_Play(flat);
  const int spatial = engine->Sound3D_Create(tone.c_str(), 5);
  gSound = engine.get();
  DemoBytes demo;
  {
    DemoSoundBlocks recording(TestEngine);
    ASSERT_TRUE(recording.BeginRecording(&demo.out));
    // The move belongs to the first frame and the stop to the second, so playback can check each
    // after its own ReadFrame. The flat sound was started before BeginRecording and has to arrive
    // with the opening block.
    engine->Sound3D_SetPosition(spatial, Vector(-2, 1, 9));
    ASSERT_TRUE(recording.WriteFrame(&demo.out));
    engine->Sound2D_Stop(flat);
    ASSERT_TRUE(recording.WriteFrame(&demo.out));
    recording.End();
  }

  FakeSoundLibrary otherLibrary;
  ManualSoundClock otherClock{500000};
  MilesEngine other(otherLibrary, otherClock);
  ASSERT_TRUE(other.Set3DSoundProvider(0));
  // From here the blocks talk to the second engine, which created neither sound itself; both are
  // looked up there by the ids of the first.
  gSound = &other;
  DemoSoundBlocks playback(TestEngine);
  GMemFile* in = demo.Reader();
  ASSERT_TRUE(playback.BeginPlaying(in, false));
  EXPECT_TRUE(other.Sound2D_IsPlaying(flat));
  ASSERT_TRUE(playback.ReadFrame(in, false));
  ASSERT_NE(other.Find3DSound(spatial), nullptr);
  EXPECT_EQ(other.Find3DSound(spatial)->position, Vector(-2, 1, 9));
  ASSERT_TRUE(playback.ReadFrame(in, false));
  EXPECT_FALSE(other.Sound2D_IsPlaying(flat));
  EXPECT_EQ(in->Tell(), in->GetSize());
  playback.End();
}

// A game without a sound engine records empty blocks; a playback without
// one passes over every block by its count.
TEST_F(DemoSoundBlocksTest, RecordingsAndPlaybacksWithoutASoundEngineKeepTheirPlace) {
  DemoBytes silent;
  DemoSoundBlocks blocks(TestEngine);
  ASSERT_TRUE(blocks.BeginRecording(&silent.out));
  ASSERT_TRUE(blocks.WriteFrame(&silent.out));
  // Two blocks, each a four-byte count of zero and no body, make the eight zero bytes.
  EXPECT_EQ(Bytes(silent.out.GetPtr(), silent.out.GetPtr() + silent.out.GetSize()), Bytes(8, 0));
  gSound = engine.get();
  GMemFile* in = silent.Reader();
  ASSERT_TRUE(blocks.BeginPlaying(in, false));
  ASSERT_TRUE(blocks.ReadFrame(in, false));
  EXPECT_EQ(in->Tell(), in->GetSize());

  engine->Sound2D_Play(engine->Sound2D_Create(tone.c_str(), 3));
  DemoBytes sounding;
  ASSERT_TRUE(blocks.BeginRecording(&sounding.out));
  engine->SetRoom(4, false);
  ASSERT_TRUE(blocks.WriteFrame(&sounding.out));
  blocks.End();
  gSound = nullptr;
  in = sounding.Reader();
  ASSERT_TRUE(blocks.BeginPlaying(in, false));
  ASSERT_TRUE(blocks.ReadFrame(in, false));
  EXPECT_EQ(in->Tell(), in->GetSize());
}

// Damaged blocks stop the demo; none is read past its count or the file.
TEST_F(DemoSoundBlocksTest, DamagedBlocksStopTheDemo) {
  gSound = engine.get();
  DemoBytes opening;
  DemoSoundBlocks blocks(TestEngine);
  ASSERT_TRUE(blocks.BeginRecording(&opening.out));
  // The frame goes to a file of its own, so that the opening and the frame can be joined again
  // below with either one damaged.
  DemoBytes frame;
  engine->SetRoom(4, false);
  ASSERT_TRUE(blocks.WriteFrame(&frame.out));
  blocks.End();
  const Bytes state(opening.out.GetPtr(), opening.out.GetPtr() + opening.out.GetSize());
  const Bytes good(frame.out.GetPtr(), frame.out.GetPtr() + frame.out.GetSize());
  const Bytes goodBody(good.begin() + 4, good.end());
  // The count used for this case includes the added byte, so the length is consistent and only
  // parsing the body can reveal the surplus.
  Bytes trailing = goodBody;
  trailing.push_back(0);

  struct Case {
    const char* name;
    Bytes frame;
  };
  const Case cases[] = {
      {"a cut count", Bytes{1, 0}},
      {"a count past the file's end", Counted(100, goodBody)},
      {"a count over the frame limit", Counted(DemoSoundBlocks::kMaxFrameBlock + 1, Bytes(8, 1))},
      {"framing the recorder refuses", Counted(3, Bytes{9, 0xff, 0xff})},
      {"bytes after the block", Counted(uint32_t(trailing.size()), trailing)},
  };
  for (const Case& c : cases) {
    DemoBytes demo;
    demo.out.Write(state.data(), int(state.size()));
    demo.out.Write(c.frame.data(), int(c.frame.size()));
    GMemFile* in = demo.Reader();
    // The opening is intact in each case, so a refusal can only come from the frame.
    ASSERT_TRUE(blocks.BeginPlaying(in, false)) << c.name;
    EXPECT_FALSE(blocks.ReadFrame(in, false)) << c.name;
    blocks.End();
  }
  // The control: the same opening and frame, unaltered, must play, which ties the refusals above
  // to the damage.
  DemoBytes good2;
  good2.out.Write(state.data(), int(state.size()));
  good2.out.Write(good.data(), int(good.size()));
  GMemFile* in = good2.Reader();
  ASSERT_TRUE(blocks.BeginPlaying(in, false));
  EXPECT_TRUE(blocks.ReadFrame(in, false)) << "the same frame whole";
  blocks.End();

  // One byte where a count needs four, a count one over the limit, and a body of 0xEE whose count
  // is four more than the bytes that follow.
  const Bytes openings[][1] = {{Bytes{7}}, {Counted(DemoSoundBlocks::kMaxOpeningBlock + 1, {})},
                               {Counted(uint32_t(state.size()), Bytes(state.size() - 4, 0xEE))}};
  for (const auto& bad : openings) {
    DemoBytes demo;
    demo.out.Write(bad[0].data(), int(bad[0].size()));
    EXPECT_FALSE(blocks.BeginPlaying(demo.Reader(), false));
    blocks.End();
  }
}

// The user interface's side of the scoreboard, recorded: a board whose
// block is the bytes given, read back only when they are the same.
class BoardUi : public DemoScreenLink {
 public:
  bool IsScoreboardShown(GraphicsDevice*) override { return shown; }
  bool WriteScoreboardBlock(GraphicsDevice*, std::vector<uint8_t>& out) override {
    out = bytes;
    return true;
  }
  size_t ReadScoreboardBlock(GraphicsDevice*, std::span<const uint8_t> read) override {
    // Returns how many bytes the board took, 0 on a mismatch. For {1, 2, 3, 4, 5, 6} it takes 5 of
    // 6, and Read must refuse that shortfall.
    const size_t n = std::min(read.size(), bytes.size());
    return std::equal(bytes.begin(), bytes.begin() + long(n), read.begin()) ? n : 0;
  }
  void ActivateScoreboard(GraphicsDevice*, bool active) override {
    shown = active;
    calls.push_back(active ? "show" : "hide");
  }
  bool shown = false;
  Bytes bytes = {1, 2, 3, 4, 5};
  std::vector<std::string> calls;
};

// The board's block goes into the demo with its count and comes back whole
// (then the board shows); a block the board reads short, or one cut, stops
// the demo.
TEST(DemoBoardBlocks, TheBoardsBlockRoundTripsAndADamagedOneIsRefused) {
  ORVSystem engine;
  ORVSystem* const previous = GEngine;
  GEngine = &engine;
  // BoardUi ignores its device arguments, so a non-null address is enough; there is no
  // GraphicsDevice object behind it.
  alignas(16) static char deviceToken[16];
  engine.graphics = reinterpret_cast<GraphicsDevice*>(deviceToken);
  BoardUi ui;
  DemoScreenLink* const before = SetDemoScreenLink(&ui);

  DemoBoardBlocks board;
  EXPECT_FALSE(board.IsShown());
  ui.shown = true;
  EXPECT_TRUE(board.IsShown());
  DemoBytes demo;
  ASSERT_TRUE(board.Write(&demo.out));
  EXPECT_EQ(Bytes(demo.out.GetPtr(), demo.out.GetPtr() + demo.out.GetSize()),
            Counted(5, ui.bytes));
  // Hidden again first, so that the board can only be shown by Read.
  ui.shown = false;
  GMemFile* in = demo.Reader();
  EXPECT_TRUE(board.Read(in));
  EXPECT_EQ(in->Tell(), in->GetSize());
  board.Hide();
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"show", "hide"}));

  // In turn: a byte more than the board takes, a count of 5 with two bytes behind it, and a count
  // cut to two bytes.
  for (const Bytes& bad : {Counted(6, {1, 2, 3, 4, 5, 6}), Counted(5, {1, 2}), Bytes{5, 0}}) {
    DemoBytes damaged;
    damaged.out.Write(bad.data(), int(bad.size()));
    EXPECT_FALSE(board.Read(damaged.Reader()));
  }
  EXPECT_EQ(ui.calls.size(), 2u) << "a refused block shows nothing";

  SetDemoScreenLink(before);
  // The token is taken out before engine is destroyed, and GEngine is put back before it would
  // point at a dead local.
  engine.graphics = nullptr;
  GEngine = previous;
}

}  // namespace
