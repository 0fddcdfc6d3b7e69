// The Sound entity over the in-memory sound library, in a world of its own.
#include <cmath>
#include <cstring>
#include <string>

#include "audio/engine/GameSoundEngine.h"
#include "worldsound/SoundEntity.h"
#include "core/files/GFile.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/BothFileForms.h"
#include "tests/support/DamagedRecords.h"
#include "world/World.h"
#include "world/registry/WorldPhysicsLink.h"

namespace {

// Drives Sound entities by hand through setup, Play, Tick and Stop, and checks the effect on the
// engine's sounds, the world's delayed deletions and saved records. A sound refers to its engine
// sound by a handle, with -1 for none, and the tests look the handle up in the engine to see
// volume, position or flags. Time passes by ticking the sound and, in PlayOut, by moving the
// manual clock, so endings and replays come when a test wants them. The engine is registered
// globally before sounds are made.
class SoundEntityTest : public ::testing::Test {
 protected:
  // The fake library reads its time from the fixture's clock, the same one the engine is given, so
  // both agree on how much has passed. The engine is registered once its 3D provider is set.
  void SetUp() override {
    ASSERT_TRUE(tree.Entered());
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(tree.AddSound(name));
    library.clock = [this] { return clock.Now(); };
    engine = std::make_unique<MilesEngine>(library, clock);
    ASSERT_TRUE(engine->Set3DSoundProvider(0));
    SetGameSoundEngine(engine.get());
  }
  // The world goes first, because deleting a sound entity also ends its engine sound and needs the
  // engine for it. The global pointer is cleared before the engine is destroyed, so it does not
  // dangle.
  void TearDown() override {
    world.reset();
    SetGameSoundEngine(nullptr);
    engine.reset();
  }
  // The name passed in is the sound list, with names separated by semicolons. The result is null
  // if the world did not make a sound entity, and such a result is not added.
  Sound* NewSound(const char* names) {
    Sound* sound = AsSoundEntity(world->CreateEntity(kEntitySound, nullptr, names));
    if (sound) world->AddEntity(sound);
    return sound;
  }
  // A queued entity still exists until DeleteDelayedEntities runs, so a test may go on reading it.
  bool Queued(Entity* entity) { return world->DelayedDeletions().Find(entity) >= 0; }
  // The 3D sound's voice plays to its end (the fake library's voices play
  // until told).
  void PlayOut(int handle) {
    // Marks the voice as done in the library, lets time pass and has the engine sweep its finished
    // sounds. The entity is not told; it reacts at its next Tick. A handle without a voice skips
    // the marking.
    if (FakeSoundLibrary::Voice* voice = library.Find(engine->VoiceHandle3D(handle)))
      voice->status = kSoundDone;
    clock.Advance(1500);
    engine->StopFinishedSounds();
  }

  SoundGameTree tree;
  FakeSoundLibrary library;
  ManualSoundClock clock{100000};
  // Declared after the library and the clock it is built on, so it is destroyed before them.
  std::unique_ptr<MilesEngine> engine;
  std::unique_ptr<World> world = std::make_unique<World>();
};


// Without a sound engine a sound is made all the same (a game's entities
// keep their ids with and without sound output): it plays nothing, a
// one-shot is done at once and goes, the others stay.
TEST_F(SoundEntityTest, TheWorldMakesSoundsWithAndWithoutASoundEngine) {
  Sound* sound = NewSound("a");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->soundFlags, Sound::k3D | Sound::kStopped | Sound::kDeleteWhenDone);
  EXPECT_TRUE(sound->flags & kEntityHidden);
  SetGameSoundEngine(nullptr);
  Entity* plain = world->CreateEntity(kEntityBase, nullptr, "plain");
  EXPECT_EQ(AsSoundEntity(plain), nullptr);
  // An interval of -1 plays once, 0 loops, and a positive one is the time between replays. The
  // sole case that may disappear is -1 without a replay.
  struct Case {
    const char* what;
    float interval;
    bool replay;
    bool stays;
  } cases[] = {{"a one-shot", -1, false, false},
               {"a one-shot played again at its end", -1, true, true},
               {"a loop", 0, false, true},
               {"a timed replay", 2, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sound* silent = AsSoundEntity(world->CreateEntity(kEntitySound, nullptr, "a"));
    ASSERT_NE(silent, nullptr);
    ASSERT_GT(silent->id, 0);
    const int32_t id = silent->id;
    silent->Setup3D("a", 5, 10, c.interval, 0, c.replay);
    // Ticked before Play on purpose: a one-shot that has not been played yet must not be taken for
    // one that has finished.
    silent->Tick(0.1f);
    world->DeleteDelayedEntities();
    EXPECT_EQ(world->GetEntityByIndex(id), silent) << "not played, not gone";
    silent->Play(-1);
    EXPECT_EQ(silent->soundHandle, -1);
    for (int tick = 0; tick < 3; ++tick) silent->Tick(1.0f);
    world->DeleteDelayedEntities();
    // Looked up by id, since the pointer may belong to a deleted entity by now.
    EXPECT_EQ(world->GetEntityByIndex(id) != nullptr, c.stays);
  }
}

TEST_F(SoundEntityTest, AFadeInStartsSilentAndReachesTheVolume) {
  // The expected volume is the full volume less the share of the fade still to come, not below 0.
  // With a fade of 2, after one second 100 percent gives 1 - 0.5 = 0.5, and 50 percent gives 0.5 -
  // 0.5 = 0; at the end they reach 1 and 0.5.
  struct Case {
    float percent;
    float afterOne, afterTwo;
  };
  for (const Case c : {Case{100, 0.5f, 1.0f}, Case{50, 0.0f, 0.5f}}) {
    Sound* sound = NewSound("a");
    sound->Setup3D("a", 5, 1000, 0, 0, true);
    sound->volumePercent = c.percent;
    sound->Play(2);
    const int h = sound->GetSound3DIndex();
    ASSERT_GE(h, 0);
    EXPECT_FLOAT_EQ(engine->Sound3D_GetVolume(h), 0.0f);
    sound->Tick(1);
    EXPECT_NEAR(engine->Sound3D_GetVolume(h), c.afterOne, 1e-5f) << c.percent;
    // Slightly more than the second that is left, so rounding cannot leave the fade unfinished; -1
    // then marks that no fade is running.
    sound->Tick(1.01f);
    EXPECT_NEAR(engine->Sound3D_GetVolume(h), c.afterTwo, 1e-5f) << c.percent;
    EXPECT_EQ(sound->fadeRemaining, -1.0f);
  }
}

TEST_F(SoundEntityTest, ASingleLoopingNameIsOneEndlessSoundWithoutADistanceTest) {
  Sound* sound = NewSound("a");
  sound->Setup3D("a", 5, 10, 0, 0, true);
  // Far beyond the maximum distance of 10, where a one-shot would not start; the endless loop
  // starts all the same.
  sound->SetPosition(Vector(1000, 0, 0));
  sound->Play(-1);
  const int h = sound->GetSound3DIndex();
  ASSERT_GE(h, 0);
  // A loop count of 0 repeats without end, while the lists further down use 1 for a single pass.
  EXPECT_EQ(engine->Find3DSound(h)->loopCount, 0);
  EXPECT_TRUE(engine->Find3DSound(h)->flags & MilesSound::kDontSave);
  EXPECT_EQ(engine->Find3DSound(h)->position, Vector(1000, 0, 0));
  // Moving the entity reaches the engine sound at once, without a Tick.
  sound->SetPosition(Vector(3, 4, 5));
  EXPECT_EQ(engine->Find3DSound(h)->position, Vector(3, 4, 5));
}

// A body whose velocity the physics layer reports.
class MovingBodies : public WorldPhysicsLink {
 public:
  // Gives the same velocity for whatever body is asked about and does not look into it, so a
  // made-up pointer can serve as the body.
  Vector ObjectVelocity(const PhysicsObject*) override { return velocity; }
  Vector velocity{2, 0, -4};
};

// A 3D sound held by an entity with a body moves with the body's velocity,
// scaled by its factor, whenever its transform is updated; without a body
// above it the velocity is left alone.
TEST_F(SoundEntityTest, ASoundOnABodyMovesWithTheBodysVelocity) {
  MovingBodies bodies;
  WorldPhysicsLink* previous = SetWorldPhysicsLink(&bodies);
  // Only its address is used, as a body that is not null.
  static int token;
  Entity* holder = world->CreateEntity(kEntityBase, nullptr, "holder");
  world->AddEntity(holder);
  Sound* sound = NewSound("a");
  sound->Setup3D("a", 5, 10, 0, 0, true);
  holder->RegisterChild(sound, true, -1);
  sound->Play(-1);
  const int h = sound->GetSound3DIndex();
  ASSERT_GE(h, 0);
  holder->SetPosition(Vector(1, 0, 0));
  EXPECT_EQ(engine->Find3DSound(h)->position, Vector(1, 0, 0));
  // The link would already report (2, 0, -4), so a velocity of 0 shows that it is not applied
  // until the holder has a body.
  EXPECT_EQ(engine->Find3DSound(h)->velocity, Vector(0, 0, 0)) << "no body";

  holder->SetPhysicsObject(reinterpret_cast<PhysicsObject*>(&token));
  holder->SetPosition(Vector(2, 0, 0));
  EXPECT_EQ(engine->Find3DSound(h)->position, Vector(2, 0, 0));
  EXPECT_EQ(engine->Find3DSound(h)->velocity, Vector(2, 0, -4));
  sound->SetVelocityScaleFactor(0.5f);
  // The new factor shows in the engine when the transform is next updated: 0.5 * (2, 0, -4) = (1,
  // 0, -2).
  holder->SetPosition(Vector(3, 0, 0));
  EXPECT_EQ(engine->Find3DSound(h)->velocity, Vector(1, 0, -2));
  sound->SetVelocityScaleFactor(0);
  sound->UpdateTransform(true);
  EXPECT_EQ(engine->Find3DSound(h)->velocity, Vector(0, 0, 0));

  // The body and the link both lead to objects local to this test, so they are removed before
  // those go and before TearDown destroys the holder.
  holder->RemovePhysicsObject();
  SetWorldPhysicsLink(previous);
}

TEST_F(SoundEntityTest, AListPlaysOncePerPickAndPicksAgainAtTheEnd) {
  Sound* sound = NewSound("a;b;c");
  sound->Setup3D("a;b;c", 5, 100, 0, 0, true);
  sound->Play(-1);
  const int first = sound->GetSound3DIndex();
  ASSERT_GE(first, 0);
  EXPECT_EQ(engine->Find3DSound(first)->loopCount, 1);
  PlayOut(first);
  sound->Tick(0.1f);
  // The next pick may be the same name again, so a changed handle, not a changed file, is the
  // proof of a new start.
  EXPECT_NE(sound->GetSound3DIndex(), first);
  EXPECT_GE(sound->GetSound3DIndex(), 0);
  EXPECT_TRUE(sound->currentFile == "a" || sound->currentFile == "b" || sound->currentFile == "c");
}

TEST_F(SoundEntityTest, OneShotsGoWhenDoneOrFarAndReplayWhenAskedTo) {
  Sound* far = NewSound("a");
  far->Setup3D("a", 5, 10, -1, 0, true);  // replay asked for, but too far to start
  far->SetPosition(Vector(0, 0, 25));
  far->Play(-1);
  EXPECT_EQ(far->soundHandle, -1);
  // Out of range at the start counts as done for a one-shot, even with a replay asked for, so the
  // entity is queued without having sounded.
  EXPECT_TRUE(Queued(far));

  Sound* once = NewSound("a");
  once->Setup3D("a", 5, 10, -1, 0, false);
  once->Play(-1);
  ASSERT_GE(once->soundHandle, 0);
  PlayOut(once->soundHandle);
  once->Tick(0.1f);
  EXPECT_TRUE(Queued(once));

  Sound* again = NewSound("a");
  again->Setup3D("a", 5, 10, -1, 0, true);
  again->Play(-1);
  const int first = again->soundHandle;
  PlayOut(first);
  again->Tick(0.1f);
  EXPECT_FALSE(Queued(again));
  // At the end of its sound it starts a new one under another handle instead of being queued.
  EXPECT_NE(again->soundHandle, first);
  again->Stop();
  EXPECT_FALSE(engine->Sound3D_IsPlaying(again->soundHandle));
  PlayOut(again->soundHandle);
  again->Tick(0.1f);
  // Stopped and played out, it is still kept: with a replay asked for, finishing does not delete
  // the entity.
  EXPECT_FALSE(Queued(again));
}

TEST_F(SoundEntityTest, TimedReplaysComeEveryIntervalAndTheLastSoundPlaysOut) {
  Sound* sound = NewSound("a");
  sound->Setup3D("a", 5, 100, 3, 2, true);
  sound->Play(-1);
  const int first = sound->soundHandle;
  sound->Tick(0.5f);  // the timer starts at 0: the first tick replays
  const int second = sound->soundHandle;
  EXPECT_NE(second, first);
  // The replay does not cut off the first sound; the engine keeps it, marked to be dropped, while
  // the entity already holds the second.
  EXPECT_TRUE(engine->Find3DSound(first)->flags & MilesSound::kForget);  // plays out
  // The next replay is due after the interval plus a random part of up to 2, which gives 3 to 5.
  EXPECT_GE(sound->repeatTimer, 3.0f);
  EXPECT_LE(sound->repeatTimer, 5.0f);
  // 2.9 is less than the shortest possible wait of 3, so no replay can be due whatever the random
  // part was.
  sound->Tick(2.9f);
  EXPECT_EQ(sound->soundHandle, second);
}

TEST_F(SoundEntityTest, TwoDSoundsAndStopsWithoutASound) {
  Sound* sound = NewSound("a");
  sound->Stop();  // holds nothing: not even the flag changes
  // A new sound starts with the stopped flag set, so it is cleared by hand to see whether the
  // second Stop sets it again.
  sound->soundFlags &= uint8_t(~Sound::kStopped);
  sound->Stop();
  EXPECT_FALSE(sound->soundFlags & Sound::kStopped);
  sound->Setup2D("a", 50, 7);
  sound->Play(-1);
  ASSERT_GE(sound->soundHandle, 0);
  // The 3D index stays -1 for a 2D sound although soundHandle is valid, so callers cannot mistake
  // a 2D handle for a 3D one.
  EXPECT_EQ(sound->GetSound3DIndex(), -1);
  EXPECT_TRUE(engine->Sound2D_IsPlaying(sound->soundHandle));
  EXPECT_FLOAT_EQ(engine->Sound2D_GetVolume(sound->soundHandle), 0.5f);
  sound->Stop();  // a 2D sound plays to its end
  EXPECT_TRUE(engine->Sound2D_IsPlaying(sound->soundHandle));
  EXPECT_TRUE(sound->soundFlags & Sound::kStopped);
  const int handle = sound->soundHandle;
  // Deleting the entity does end its 2D sound, which Stop had left playing.
  world->DeleteEntity(sound);
  EXPECT_EQ(engine->Find2DSound(handle), nullptr);
}

TEST_F(SoundEntityTest, AnEmptyListPlaysNothing) {
  Sound* sound = NewSound("");
  sound->Setup3D("", 5, 10, 0, 0, true);
  sound->Play(-1);
  // An interval of 0 would normally loop, but with no name to pick neither Play nor Tick starts
  // anything.
  EXPECT_EQ(sound->soundHandle, -1);
  sound->Tick(1);
  EXPECT_EQ(sound->soundHandle, -1);
}

TEST_F(SoundEntityTest, ARecordWithAnotherTagIsRefused) {
  Sound* sound = NewSound("a");
  GMemFile file;
  ASSERT_TRUE(file.OpenGrowable("record", "", nullptr));
  const uint16_t tag = 0x5E55;
  file.Write(&tag, 2);
  // LoadEntity reads from the current position, so the file is wound back first.
  file.Seek(0, SEEK_SET);
  EXPECT_FALSE(sound->LoadEntity(&file));
}

// A sound saved while it plays comes back as it was, holding its engine
// sound under the saved handle; one saved without a sound holds none.
TEST_F(SoundEntityTest, ARecordRoundTripsWithItsEngineSound) {
  for (const bool playing : {true, false}) {
    Sound* sound = NewSound("a");
    sound->Setup3D("a", 5, 50, 0, 3, true);
    sound->SetPosition(Vector(1, 2, 3));
    sound->volumePercent = 70;
    if (playing) sound->Play(-1);
    const int handle = sound->GetSound3DIndex();
    ASSERT_EQ(handle >= 0, playing);
    GMemFile file;
    ASSERT_TRUE(file.OpenGrowable("record", "", nullptr));
    ASSERT_TRUE(sound->SaveEntity(&file));
    // Where the record ends; the load below must stop exactly here, or whatever follows in a save
    // would be read from the wrong place.
    const int64_t end = file.Tell();
    // The engine sound goes with the entity before the record is read.
    world->DeleteEntity(sound);

    // The world's loader reads kind, name, file name, scale and the flag.
    file.Seek(0, SEEK_SET);
    int32_t kind = 0, count = 0;
    ASSERT_EQ(file.Read(&kind, 4), 4);
    EXPECT_EQ(kind, kEntitySound);
    // Each text is a 4-byte count followed by that many bytes, so the count is read and the bytes
    // are skipped.
    for (int text = 0; text < 2; ++text) {
      ASSERT_EQ(file.Read(&count, 4), 4);
      file.Seek(count, SEEK_CUR);
    }
    // Four bytes of scale and one byte of flag.
    file.Seek(5, SEEK_CUR);
    World other;
    // While this is set a new entity gets no id of its own, which leaves the id to be taken from
    // the record.
    other.loadingIdsSuspended = true;
    Sound* loaded = AsSoundEntity(other.CreateEntity(kEntitySound, nullptr, "a"));
    other.loadingIdsSuspended = false;
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->LoadEntity(&file)) << playing;
    EXPECT_EQ(file.Tell(), end);
    EXPECT_FLOAT_EQ(loaded->volumePercent, 70.0f);
    EXPECT_FLOAT_EQ(loaded->maxDistance, 50.0f);
    EXPECT_FLOAT_EQ(loaded->repeatRandom, 3.0f);
    // Setup3D was called with a replay, which clears this flag; a fresh sound has it set, so the
    // cleared state must have come from the record.
    EXPECT_EQ(loaded->soundFlags & Sound::kDeleteWhenDone, 0);
    EXPECT_EQ(loaded->GetSound3DIndex(), handle);
    if (playing) {
      ASSERT_NE(engine->Find3DSound(handle), nullptr);
      EXPECT_EQ(engine->Find3DSound(handle)->position, Vector(1, 2, 3));
      EXPECT_EQ(engine->Find3DSound(handle)->loopCount, 0);
    }
    other.Release();
  }
}

// A cut or damaged record is refused whole: the sound keeps every value,
// its base record's included (it takes neither the record's id nor its
// other fields), and no engine sound is made from it.
TEST_F(SoundEntityTest, DamagedRecordsAreRefusedWhole) {
  Sound* sound = NewSound("a");
  sound->Setup3D("a", 5, 50, 0, 3, true);
  // The values from here on differ from a fresh sound's, so a field that leaks out of a refused
  // record shows up.
  sound->volumePercent = 70;
  sound->aux1 = 7;
  sound->timeToDie = 9.0f;
  sound->Play(-1);
  const int handle = sound->GetSound3DIndex();
  ASSERT_GE(handle, 0);
  const auto written = WrittenToBothForms([&](GFile* file) { return sound->SaveEntity(file); });
  const std::string bytes(written.begin(), written.end());
  // The engine sound goes with the entity, which leaves the handle free; otherwise the checks by
  // handle could find the original.
  world->DeleteEntity(sound);
  ASSERT_EQ(engine->Find3DSound(handle), nullptr);

  const size_t head = RecordHeadLength(bytes);
  // Counted from the end of the head: the 2-byte tag, 37 bytes of base record, then 40 bytes of
  // values. The file name follows as a count, its bytes and one more byte, so a count of 1 puts
  // chunkAt 4 + 1 + 1 = 6 bytes after fileAt. A change to the record's layout has to be followed
  // here.
  const size_t valuesAt = head + 2 + 37, fileAt = valuesAt + 40;
  int32_t fileCount = 0;
  std::memcpy(&fileCount, &bytes[fileAt], 4);
  const size_t chunkAt = fileAt + 4 + size_t(fileCount) + 1, heldAt = chunkAt + 12;
  const float notFinite = NAN;
  const int32_t one = 1, tooShort = 12;
  // Each entry gives a label, the offset to overwrite, the new bytes and their number.
  auto records = DamagedRecords(bytes,
                                {{"a wrong tag", head, "\x55\x5E", 2},
                                 {"a wrong base record tag", head + 2, "\x00\x00", 2},
                                 {"a value not finite", valuesAt + 8, &notFinite, 4},
                                 {"a chunk header not 0", chunkAt, &one, 4},
                                 {"a chunk shorter than its head", chunkAt + 8, &tooShort, 4},
                                 {"a held byte past 1", heldAt, "\x02", 1}},
                                head);
  // The undamaged record takes the same path, which shows that the refusals come from the damage
  // and not from the way the records are read here.
  records.emplace_back("whole", bytes);
  for (const auto& [what, record] : records) {
    World other;
    other.loadingIdsSuspended = true;
    Sound* fresh = AsSoundEntity(other.CreateEntity(kEntitySound, nullptr, "a"));
    ASSERT_NE(fresh, nullptr);
    GMemFile in;
    ASSERT_TRUE(in.Open(const_cast<char*>(record.data()), long(record.size()), false));
    // The world's loader reads the head itself, so LoadEntity starts behind it.
    in.Seek(long(head), SEEK_SET);
    // Taken from the new entity because creation already sets flags, such as hidden; most of the
    // other expected values come from a default Sound.
    const uint32_t flagsBefore = fresh->flags;
    const Sound before;
    if (what == "whole") {
      EXPECT_TRUE(fresh->LoadEntity(&in));
      EXPECT_EQ(fresh->aux1, 7);
      EXPECT_EQ(fresh->GetSound3DIndex(), handle);
    } else {
      EXPECT_FALSE(fresh->LoadEntity(&in)) << what;
      EXPECT_EQ(fresh->id, 0) << what;
      EXPECT_EQ(fresh->aux1, 0) << what;
      EXPECT_EQ(fresh->timeToDie, before.timeToDie) << what;
      EXPECT_EQ(fresh->flags, flagsBefore) << what;
      EXPECT_EQ(fresh->volumePercent, before.volumePercent) << what;
      EXPECT_EQ(fresh->soundFlags, before.soundFlags) << what;
      EXPECT_EQ(fresh->currentFile.Len(), 0) << what;
      EXPECT_EQ(fresh->soundHandle, -1) << what;
      EXPECT_EQ(engine->Find3DSound(handle), nullptr) << what;
    }
    // Unplaced: without an id the world does not hold it.
    if (fresh->id == 0) delete fresh;
    other.Release();
  }
}

// Saved in the world's entity section and made again by the world's
// loader, a sound keeps its name (the sound list) and its file name apart.
TEST_F(SoundEntityTest, TheWorldsLoaderGetsNameAndFileNameBackInTheirPlaces) {
  struct Case {
    const char* fileName;
    const char* name;
  };
  // The names differ within each pair and either one may be empty, so swapped fields would fail
  // the comparison.
  for (const Case& c : {Case{"../Data/ambience.txt", "hum;buzz"}, Case{"", "hum"},
                        Case{"only a file name", ""}}) {
    World saved;
    Sound* sound = AsSoundEntity(saved.CreateEntity(kEntitySound, c.fileName, c.name));
    ASSERT_NE(sound, nullptr);
    saved.AddEntity(sound);
    GMemFile file;
    ASSERT_TRUE(file.OpenGrowable("section", "", nullptr));
    ASSERT_TRUE(saved.SaveEntities(&file));
    file.Seek(0, SEEK_SET);

    World loaded;
    ASSERT_TRUE(loaded.LoadEntities(&file)) << c.name;
    // The loader gives the entity its saved id back, so the original's id finds the copy.
    Entity* back = loaded.GetEntityByIndex(sound->id);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->kind, kEntitySound);
    // An empty String may give a null pointer, which EXPECT_STREQ does not treat as equal to an
    // empty text.
    EXPECT_STREQ(back->name.AsChar() ? back->name.AsChar() : "", c.name);
    EXPECT_STREQ(back->fileName.AsChar() ? back->fileName.AsChar() : "", c.fileName);
    loaded.Release();
    saved.Release();
  }
}

}  // namespace
