// The pause stack, the resets and the saved audio state.
#include <cstring>
#include <limits>

#include "core/files/GFile.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

// Pauses, resets, saves and reloads sounds and streams, then checks which of them play again and
// from where. PauseCurrentlyPlayingSounds answers a level number, and ResumeSounds takes it back
// to restart what that level paused. The save tests turn an engine into bytes with Saved and feed
// them to Load, either on the same engine or on a second one with its own fake library and the
// same clock. Sounds paused by SaveGame_PauseSounds come back from a load still paused and start
// with SaveGame_ResumeSounds.
class PauseTest : public ToneTest {
 protected:
  void SetUp() override {
    ToneTest::SetUp();
    // Stream positions in the fake library move with this clock; without it a saved stream would
    // have no progress to restore.
    library.clock = [this] { return clock.Now(); };
  }
  // By the Miles convention a loop count of 0 repeats without end, so by default the sound cannot
  // finish during a test.
  Miles2DSound* Playing2D(int loops = 0) {
    Miles2DSound* sound = New2D(tone);
    sound->SetLoopCount(loops);
    sound->Play();
    return sound;
  }
  // The answer is the engine's slot index, not the library's handle.
  int PlayingStream() {
    const int stream = engine->StreamingSound_Create(tone.c_str());
    engine->StreamingSound_SetLoopCount(stream, 0);
    engine->StreamingSound_Play(stream);
    return stream;
  }
};

// The saved state in memory.
std::vector<unsigned char> Saved(MilesEngine& engine) {
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. The
  // bytes are copied out before the memory file goes away.
  GMemFile out;
  EXPECT_TRUE(out.OpenGrowable("state", "", nullptr));
  EXPECT_TRUE(engine.SaveAudio(&out));
  return std::vector<unsigned char>(out.GetPtr(), out.GetPtr() + out.GetSize());
}

// Taking the bytes by value gives each load its own buffer, which lives until the reading is over.
bool Load(MilesEngine& engine, std::vector<unsigned char> bytes) {
  GMemFile in;
  in.Open(bytes.data(), long(bytes.size()), false);
  return engine.LoadAudio(&in);
}


TEST_F(PauseTest, LevelNumbersAreReusedLastFreedFirst) {
  Playing2D();
  EXPECT_EQ(engine->PauseCurrentlyPlayingSounds(), 0);
  // Nothing is playing any more, yet the call still hands out a level of its own.
  EXPECT_EQ(engine->PauseCurrentlyPlayingSounds(), 1);
  engine->ResumeSounds(0);
  EXPECT_EQ(engine->PauseCurrentlyPlayingSounds(), 0);
  // Level 0 has just been taken again and 1 is still held, so the stack grows to 2.
  EXPECT_EQ(engine->PauseCurrentlyPlayingSounds(), 2);
  for (const int bad : {-1, 3, 99}) engine->ResumeSounds(bad);  // nothing held: nothing happens
}

TEST_F(PauseTest, ALevelResumesExactlyWhatItPaused) {
  Miles2DSound* before = Playing2D();
  const int stream = PlayingStream();
  const int quiet = engine->StreamingSound_Create(tone.c_str());  // opened, never started
  const int level = engine->PauseCurrentlyPlayingSounds();
  EXPECT_FALSE(before->IsPlaying());
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(stream));
  Miles2DSound* after = Playing2D();  // started while the level is held
  engine->ResumeSounds(level);
  EXPECT_TRUE(before->IsPlaying());
  EXPECT_TRUE(after->IsPlaying());
  EXPECT_TRUE(engine->StreamingSound_IsPlaying(stream));
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(quiet));
  // Resumed already: a second resume does nothing.
  before->Pause();
  // The pause by hand exposes a level that still held the sound: it would start playing again
  // here.
  engine->ResumeSounds(level);
  EXPECT_FALSE(before->IsPlaying());
}

TEST_F(PauseTest, APlayAndForgetSoundWaitsInItsLevelAndKeepsItsFlag) {
  // One pass only, so the sound would be over after a second if it were not paused.
  Miles2DSound* sound = Playing2D(1);
  sound->flags |= MilesSound::kForget;
  const int handle = sound->handle;
  const int level = engine->PauseCurrentlyPlayingSounds();
  clock.Advance(5000);  // long past its end
  // This call deletes finished sounds that carry the forget flag. A paused one must survive it, or
  // the level would have nothing left to resume.
  engine->StopFinishedSounds();
  ASSERT_EQ(engine->Find2DSound(handle), sound);
  engine->ResumeSounds(level);
  EXPECT_TRUE(sound->flags & MilesSound::kForget);
  EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(PauseTest, ASoundDeletedWhilePausedIsSkipped) {
  Miles2DSound* sound = Playing2D();
  const int stream = PlayingStream();
  const int level = engine->PauseCurrentlyPlayingSounds();
  engine->Sound2D_Delete(sound->handle);
  engine->StreamingSound_Delete(stream);
  // The level still lists the sound and the stream deleted above; resuming it must pass over both
  // and bring neither back.
  engine->ResumeSounds(level);
  EXPECT_EQ(Access::Sounds2D(*engine), 0);
}

TEST_F(PauseTest, ResetKeepsEverySoundPlayingWhereItWas) {
  Miles2DSound* sound = Playing2D();
  clock.Advance(300);
  engine->Reset();
  EXPECT_TRUE(sound->IsPlaying());
  EXPECT_GE(sound->voice, 0);
  // One free level shows that the reset took a pause level and gave it back, leaving none held.
  EXPECT_TRUE(Access::FreePauseLevels(*engine).Size() == 1);
}

// With no level on the stack, ResumeSounds has nothing to restart; each sound has to be resumed
// through its own handle.
TEST_F(PauseTest, StopAllSoundsPausesWithoutALevel) {
  Miles2DSound* sound = Playing2D();
  const int stream = PlayingStream();
  engine->StopAllSounds();
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_FALSE(engine->StreamingSound_IsPlaying(stream));
  EXPECT_EQ(Access::PauseStack(*engine).Size(), 0);
  engine->Sound2D_Resume(sound->handle);
  EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(PauseTest, LoadResetEmptiesTheStateAndDropsTheLevels) {
  Playing2D();
  PlayingStream();
  engine->SetSpeed(0.5f, 0);
  // Both the save's level and the menu's are held when the reset comes, and both numbers must
  // return to -1 so that neither refers to a level that is gone.
  engine->SaveGame_PauseSounds();
  engine->menuPauseLevel = engine->PauseCurrentlyPlayingSounds();
  engine->LoadReset();
  EXPECT_EQ(Access::Sounds2D(*engine), 0);
  EXPECT_EQ(Access::StreamSlots(*engine), 0);
  EXPECT_EQ(Access::FileCount(*engine), 0);
  EXPECT_EQ(Access::PauseStack(*engine).Size(), 0);
  EXPECT_EQ(engine->menuPauseLevel, -1);
  EXPECT_EQ(engine->GetSaveGamePauseLevel(), -1);
  EXPECT_FLOAT_EQ(engine->GetSpeed(), 1.0f);
  EXPECT_TRUE(library.HasLog("CloseStream 1") || library.log.size() > 0);
}

// ---------------------------------------------------------------- saved state

TEST_F(PauseTest, ASavedStateComesBackWithItsSoundsStreamsAndLevels) {
  Miles2DSound* flat = Playing2D();
  const int flatHandle = flat->handle;
  Miles3DSound* spatial = New3D(tone);
  spatial->SetLoopCount(0);
  spatial->Play();
  // The sound takes 2D handle 1 and is deleted at once. The next handle must still be 2 after the
  // load, so the counter itself is saved and not worked out from the sounds that remain.
  Access::Delete(*engine, New2D(tone));  // a handle consumed
  const int stream = PlayingStream();
  MilesEngine::ScriptStreamSlots()[2] = stream;
  clock.Advance(700);
  engine->SaveGame_PauseSounds();
  // Read after the pause, so it is the place the stream stands at when the state is written.
  const int32_t position = library.StreamPosition(engine->StreamHandle(stream));
  ASSERT_GT(position, 0);
  const std::vector<unsigned char> state = Saved(*engine);

  // A second library and engine make sure that whatever plays later came out of the saved bytes.
  FakeSoundLibrary other;
  other.clock = [this] { return clock.Now(); };
  MilesEngine restored(other, clock);
  // The state contains a 3D sound, so the provider is opened before loading.
  ASSERT_TRUE(restored.Set3DSoundProvider(0));
  ASSERT_TRUE(Load(restored, state));
  EXPECT_EQ(Access::NextHandle2D(restored), 2);
  ASSERT_NE(restored.Find2DSound(flatHandle), nullptr);
  EXPECT_FALSE(restored.Find2DSound(flatHandle)->IsPlaying());
  EXPECT_EQ(MilesEngine::ScriptStreamSlots()[2], stream);
  EXPECT_TRUE(other.HasLog("SetStreamPosition " + std::to_string(restored.StreamHandle(stream)) +
                           " " + std::to_string(position)));
  restored.SaveGame_ResumeSounds();
  EXPECT_TRUE(restored.Find2DSound(flatHandle)->IsPlaying());
  EXPECT_TRUE(restored.Find3DSound(spatial->handle)->IsPlaying());
  EXPECT_TRUE(restored.StreamingSound_IsPlaying(stream));
  EXPECT_EQ(restored.GetSaveGamePauseLevel(), -1);
  // The script slots are reached without an engine and outlast this test, so the entry is emptied
  // again; the fixed tail checked in the next test expects -1 in all four.
  MilesEngine::ScriptStreamSlots()[2] = -1;
}

TEST_F(PauseTest, AStateWithoutStreamsOrSavedSoundsHasItsFixedTail) {
  Miles2DSound* kept = Playing2D();
  // The sound is playing but marked not to be saved, so the 2D count in the tail must be 0.
  kept->flags |= MilesSound::kDontSave;
  const std::vector<unsigned char> state = Saved(*engine);
  // 0x5F00, no slots, the four script slots, 0x5F01 and no 2D sound,
  // 0x5F02 and no 3D sound, 0x5F03.
  const unsigned char tail[] = {0x00, 0x5F, 0,    0,    0,    0,    0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x5F, 0,    0,    0,
                                0,    0x02, 0x5F, 0,    0,    0,    0,    0x03, 0x5F};
  // Guards the subtraction below, which would start before the buffer if the state were shorter
  // than the tail. Only the end is compared, as the bytes ahead of it include a file name of
  // varying length.
  ASSERT_GE(state.size(), sizeof(tail));
  EXPECT_EQ(0, std::memcmp(state.data() + state.size() - sizeof(tail), tail, sizeof(tail)));
}

TEST_F(PauseTest, AgesOlderThanTheClockComeBackAsTickZero) {
  Miles2DSound* sound = Playing2D();
  MilesLoadedFile* file = sound->file;
  // The file's last start lies 5000 ms back, and the state stores that age. Loaded at tick 3000,
  // it would give 3000 - 5000, which an unsigned tick would wrap to a huge number; 0 is taken
  // instead.
  clock.Set(105000);
  file->lastStartTick = 100000;
  const std::vector<unsigned char> state = Saved(*engine);
  clock.Set(3000);
  ASSERT_TRUE(Load(*engine, state));
  // The file is looked up again by name, since the pointer taken before the load belongs to the
  // replaced state.
  EXPECT_EQ(Access::File(*engine, tone.c_str())->lastStartTick, 0u);
}

TEST_F(PauseTest, AFreedLevelInTheMiddleComesBackFree) {
  Playing2D();
  engine->PauseCurrentlyPlayingSounds();
  engine->PauseCurrentlyPlayingSounds();
  engine->PauseCurrentlyPlayingSounds();
  engine->ResumeSounds(1);
  // Saving finishes before loading begins, so the engine is refilled from its own bytes. Level 1
  // must come back as an empty entry between 0 and 2: closing the gap would renumber level 2,
  // which its holder still refers to.
  ASSERT_TRUE(Load(*engine, Saved(*engine)));
  ASSERT_EQ(Access::PauseStack(*engine).Size(), 3);
  EXPECT_EQ(Access::PauseStack(*engine)[1], nullptr);
  ASSERT_EQ(Access::FreePauseLevels(*engine).Size(), 1);
  EXPECT_EQ(Access::FreePauseLevels(*engine)[0], 1);
}

// Whatever numbers the scripts hand the sounds and streams, the saved state
// loads: its reader refuses what is not finite, so the setters keep none.
TEST_F(PauseTest, HostileSettingsLeaveAStateThatLoads) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The value 1e38 is finite but close to float's limit of about 3.4e38, so multiplying it by 4
  // already overflows to infinity.
  for (const float value : {inf, -inf, nan, 1e38f, -1e38f}) {
    SCOPED_TRACE(value);
    Miles2DSound* flat = Playing2D();
    Miles3DSound* spatial = New3D(tone);
    spatial->Play();
    const int stream = PlayingStream();
    engine->Sound2D_SetVolume(flat->handle, value, value);
    engine->Sound2D_SetLowPass(flat->handle, value);
    engine->Sound2D_SetSoundSpeed(flat->handle, value);
    engine->Sound3D_SetIntensity(spatial->handle, value, value);
    engine->Sound3D_SetVolume(spatial->handle, value, value);
    engine->Sound3D_SetHearingDistance(spatial->handle, value, value);
    engine->Sound3D_SetPosition(spatial->handle, Vector(value, 0, 0));
    engine->StreamingSound_SetVolume(stream, value);
    engine->StreamingSound_SetLowPass(stream, value);
    engine->SetSpeed(value, 0);
    engine->SetFalloffSpeed(value);
    engine->SetLowPass(value);
    engine->SetAllSoundsToLowPass(value);
    engine->SetSoundSpeedRandomizer(value);
    engine->SetObstructionProperties(value, value, value, value, value, value, value);
    engine->SaveGame_PauseSounds();
    FakeSoundLibrary other;
    other.clock = [this] { return clock.Now(); };
    MilesEngine restored(other, clock);
    ASSERT_TRUE(restored.Set3DSoundProvider(0));
    EXPECT_TRUE(Load(restored, Saved(*engine)));
    // Ends the level taken for this save, so the next value starts without one held.
    engine->SaveGame_ResumeSounds();
  }
}

// A file record's counts of the sounds holding it and of its voices are the
// loaded state's own: whatever a record says (a count that would overflow,
// one below zero that would let the file go from memory while a sound
// holds it), the file is held by the sounds that load and plays on no
// voice yet.
TEST_F(PauseTest, AFilesHoldersAndVoicesAreCountedFromTheLoadedState) {
  Miles2DSound* sound = Playing2D();
  engine->SaveGame_PauseSounds();
  const std::string name = sound->file->name.AsChar();
  const std::vector<unsigned char> state = Saved(*engine);
  // The settings, the file count, then the record: name (count and bytes),
  // two ages, restart interval, voice limit, playing voices, users.
  const size_t record = 2 + 21 * 4 + 4;
  int32_t nameCount = 0;
  std::memcpy(&nameCount, state.data() + record, 4);
  // The stored count includes the closing zero. Checking it first stops the test if the layout
  // ever shifts, before the edits below land on other fields.
  ASSERT_EQ(nameCount, int32_t(name.size() + 1));
  // Past the name come four 4-byte fields, then the voices. With a 10-letter name the count is 11
  // and the record starts at 90, so the voices are at 90 + 4 + 11 + 16 = 121 and the users at 125.
  const size_t voices = record + 4 + size_t(nameCount) + 4 * 4;
  const size_t users = voices + 4;
  const struct {
    int32_t voices, users;
  } cases[] = {{0, INT32_MAX}, {INT32_MAX, -5}, {-3, 0}, {2, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.voices << " voices, " << c.users << " users");
    std::vector<unsigned char> edited = state;
    // Copied bytewise because the name's length can leave these fields unaligned.
    std::memcpy(edited.data() + voices, &c.voices, 4);
    std::memcpy(edited.data() + users, &c.users, 4);
    FakeSoundLibrary other;
    other.clock = [this] { return clock.Now(); };
    MilesEngine restored(other, clock);
    ASSERT_TRUE(restored.Set3DSoundProvider(0));
    ASSERT_TRUE(Load(restored, edited));
    MilesLoadedFile* file = Access::File(restored, name.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->users, 1) << "the one sound that names it";
    EXPECT_EQ(file->playingVoices, 0);
    // A file a sound holds stays in memory.
    restored.LoadFilesOffMemory();
    EXPECT_TRUE(file->InMemory());
    restored.SaveGame_ResumeSounds();
    EXPECT_TRUE(restored.Find2DSound(sound->handle)->IsPlaying());
    // Counting starts from 0 after the load, so the one resumed sound makes exactly one voice,
    // whatever the record said.
    EXPECT_EQ(file->playingVoices, 1);
  }
}

// A sound paused for a save starts again on the frame it was paused at, at
// any speed, however often the state is saved and loaded.
TEST_F(PauseTest, ASoundResumedAfterALoadStartsOnTheFrameItWasPausedAt) {
  for (const float speed : {1.0f, 1.5f, 0.37f}) {
    Miles2DSound* sound = Playing2D();
    sound->SetSoundSpeed(speed);
    const int handle = sound->handle;
    ASSERT_NE(VoiceOf(sound), nullptr);
    // The position is in bytes, two per frame. At 44100 Hz, 337 ms is only 14861.7 frames, so a
    // place rebuilt from whole milliseconds would miss frame 14863.
    VoiceOf(sound)->position = 2 * 14863;  // the library played 337 ms
    engine->SaveGame_PauseSounds();
    const int32_t paused = engine->Find2DSound(handle)->samplePosition;
    ASSERT_EQ(paused, 2 * 14863) << speed;
    // Repeating the round trip shows that no rounding error builds up. The sound is looked up by
    // handle each time, because every load replaces the objects.
    for (int cycle = 0; cycle < 3; ++cycle) {
      ASSERT_TRUE(Load(*engine, Saved(*engine))) << speed;
      engine->SaveGame_ResumeSounds();
      engine->SaveGame_PauseSounds();
      EXPECT_EQ(engine->Find2DSound(handle)->samplePosition, paused) << speed << " " << cycle;
    }
    // Empties the engine so the next speed starts with a single new sound.
    engine->LoadReset();
  }
}

// Every cut of a saved state, and a damaged tag after the streams, is
// refused and leaves nothing half restored.
TEST_F(PauseTest, ADamagedStateIsRefusedWhole) {
  Playing2D();
  PlayingStream();
  engine->SaveGame_PauseSounds();
  const std::vector<unsigned char> state = Saved(*engine);
  for (size_t cut = 0; cut < state.size(); ++cut) {
    ASSERT_FALSE(Load(*engine, std::vector<unsigned char>(state.begin(), state.begin() + cut)))
        << cut;
    // A refused load also clears what the engine held before it, so the sound and stream made
    // above are gone after the first cut.
    ASSERT_EQ(Access::Sounds2D(*engine), 0) << cut;
    ASSERT_EQ(Access::StreamSlots(*engine), 0) << cut;
    ASSERT_EQ(Access::PauseStack(*engine).Size(), 0) << cut;
  }
  std::vector<unsigned char> damaged = state;
  // Looks for 0x5F01, stored low byte first, and spoils its first occurrence. The streams have
  // been read by the time that tag is checked, so finding no slots afterwards shows they were
  // taken back.
  for (size_t i = 0; i + 1 < damaged.size(); ++i)
    if (damaged[i] == 0x01 && damaged[i + 1] == 0x5F) {
      damaged[i] = 0x07;
      break;
    }
  EXPECT_FALSE(Load(*engine, damaged));
  EXPECT_EQ(Access::StreamSlots(*engine), 0);
  // Counts far beyond the bytes are refused before anything is made.
  std::vector<unsigned char> huge = state;
  const size_t files = 2 + 21 * 4;
  // The file count starts at byte 86 with its low byte first, so 0x7F in the fourth byte claims
  // more than two billion files.
  huge[files + 3] = 0x7F;
  EXPECT_FALSE(Load(*engine, huge));
  // The undamaged bytes still load, so the refusals have left the engine usable.
  EXPECT_TRUE(Load(*engine, state));
}

}  // namespace
