#include <cstring>

#include "audio/engine/PtrMap.h"
#include "core/files/GFile.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

// The bytes a sound's Save wrote, ready to be read back.
class SavedRecord {
 public:
  SavedRecord() { file.OpenGrowable("record", "", nullptr); }
  GFile* Out() { return &file; }
  GFile* In() {
    file.Seek(0, 0);
    return &file;
  }
  int Size() { return file.GetSize(); }
  // A reader over the first n bytes only.
  GMemFile* Prefix(int n) {
    cut = std::make_unique<GMemFile>();
    cut->Open(file.GetPtr(), n, false);
    return cut.get();
  }
  unsigned char* Bytes() { return file.GetPtr(); }

 private:
  GMemFile file;
  std::unique_ptr<GMemFile> cut;
};

}  // namespace

class RecordTest : public ToneTest {
 protected:
  void SetUp() override {
    ToneTest::SetUp();
    Access::PauseStack(*engine).Add(nullptr);
    Access::PauseStack(*engine).Add(new PauseLevel);
  }
  PauseLevel* Level() { return Access::PauseStack(*engine)[1]; }
};

TEST_F(RecordTest, TwoDRecordRoundTrips) {
  Miles2DSound* sound = New2D(tone, 9);
  sound->SetLoopCount(3);
  sound->Play();
  clock.Advance(400);
  sound->SetVolume(0.5f, 2);
  sound->ownReverb = 0.7f;
  sound->SetReverb(0.25f, 1);
  sound->SetLowPass(0.6f);
  sound->flags |= MilesSound::kForget;
  Level()->sounds2D.Add(sound);
  Level()->forget2D.Add(1);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));

  clock.Advance(1000);  // read later: ages stay, ticks move
  const int handle = engine->Sound2D_Create(record.In());
  ASSERT_EQ(handle, sound->handle);
  // The newer entry of the handle is the copy.
  Miles2DSound* copy = engine->Find2DSound(handle);
  ASSERT_NE(copy, sound);
  EXPECT_EQ(copy->file, sound->file);
  EXPECT_EQ(copy->priority, 9);
  EXPECT_EQ(copy->loopCount, 3);
  EXPECT_EQ(copy->flags, sound->flags);
  EXPECT_EQ(copy->duration, sound->duration);
  EXPECT_EQ(copy->startTick, sound->startTick + 1000);
  EXPECT_FLOAT_EQ(copy->volumeFade.current, 1.0f);
  EXPECT_FLOAT_EQ(copy->volumeFade.target, 0.5f);
  EXPECT_EQ(copy->volumeFade.tick, sound->volumeFade.tick + 1000);
  // A tick still ahead is stored as an age past the reader's clock: 0.
  EXPECT_EQ(copy->volumeFade.endTick, 0u);
  EXPECT_FLOAT_EQ(copy->ownReverb, 0.7f);
  EXPECT_FLOAT_EQ(copy->reverbFade.target, 0.25f);
  EXPECT_FLOAT_EQ(copy->ownLowPass, 0.6f);
  EXPECT_FLOAT_EQ(copy->speedFactor, sound->speedFactor);
  ASSERT_EQ(Level()->sounds2D.Size(), 2);
  EXPECT_EQ(Level()->sounds2D[1], copy);
  EXPECT_EQ(Level()->forget2D[1], 1);
  EXPECT_EQ(record.In()->Tell(), 0);
}

TEST_F(RecordTest, ThreeDRecordRoundTrips) {
  Miles3DSound* sound = New3D(tone, 4);
  sound->SetDistances(2, 80);
  sound->SetPosition(Vector(1, 2, 3));
  sound->SetOrientation(Vector(1, 0, 0), Vector(0, 0, 1));
  sound->SetVelocity(Vector(4, 5, 6));
  sound->flags |= MilesSound::kObstructable;
  sound->SetEffectsLevel(0.5f, 3);
  sound->SetObstruction(0.75f, 0);
  sound->samplePosition = 1234;
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  const int handle = engine->Sound3D_Create(record.In());
  Miles3DSound* copy = engine->Find3DSound(handle);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, sound);
  EXPECT_EQ(copy->file, sound->file);
  EXPECT_EQ(copy->priority, 4);
  EXPECT_EQ(copy->flags, sound->flags);
  EXPECT_EQ(copy->samplePosition, 1234);
  EXPECT_FLOAT_EQ(copy->minDistance, 2);
  EXPECT_FLOAT_EQ(copy->maxDistance, 80);
  EXPECT_EQ(copy->position, Vector(1, 2, 3));
  EXPECT_EQ(copy->faceDirection, Vector(1, 0, 0));
  EXPECT_EQ(copy->upDirection, Vector(0, 0, 1));
  EXPECT_EQ(copy->velocity, Vector(4, 5, 6));
  EXPECT_FLOAT_EQ(copy->effectsFade.target, 0.5f);
  EXPECT_FLOAT_EQ(copy->obstructionFade.current, 0.75f);
  EXPECT_EQ(Level()->sounds3D.Size(), 0);
}

TEST_F(RecordTest, ASoundWithoutAFileWritesAnEmptyName) {
  auto* bare = new Miles2DSound(nullptr, engine.get(), 40);
  SavedRecord record;
  ASSERT_TRUE(bare->Save(record.Out()));
  const unsigned char name[5] = {1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record.Bytes() + 2 + 4 + 4 + 4, name, 5), 0);
  auto* reader = new Miles2DSound(nullptr, engine.get(), -1);
  EXPECT_TRUE(reader->Load(record.In()));
  EXPECT_EQ(reader->file, nullptr);
  delete reader;
  delete bare;
}

TEST_F(RecordTest, TicksOlderThanTheReadersClockReadAsZero) {
  Miles2DSound* sound = New2D(tone);
  sound->Play();  // started at 100000
  clock.Advance(5000);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  clock.Set(3000);  // a fresh process whose clock is younger than the age
  auto* copy = new Miles2DSound(nullptr, engine.get(), -1);
  ASSERT_TRUE(copy->Load(record.In()));
  EXPECT_EQ(copy->startTick, 0u);
  delete copy;
}

// A record from a save or a demo may name a pause level that is not there;
// reading it would index past the stack.
TEST_F(RecordTest, ARecordNamingAMissingPauseLevelIsRefused) {
  Miles2DSound* sound = New2D(tone);
  Level()->sounds2D.Add(sound);
  Level()->forget2D.Add(0);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  const int levelAt = record.Size() - 5;
  for (int32_t bad : {-1, 0, 2, 1 << 30}) {  // 0 is a freed (null) level
    std::memcpy(record.Bytes() + levelAt, &bad, 4);
    EXPECT_EQ(engine->Sound2D_Create(record.In()), -1) << bad;
  }
  EXPECT_EQ(Level()->sounds2D.Size(), 1);
  EXPECT_EQ(Access::Sounds2D(*engine), 1);
}

TEST_F(RecordTest, ACutRecordIsRefusedWhole) {
  Miles3DSound* sound = New3D(tone);
  Level()->sounds3D.Add(sound);
  Level()->forget3D.Add(1);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  for (int n = 0; n < record.Size(); ++n) {
    EXPECT_EQ(engine->Sound3D_Create(record.Prefix(n)), -1) << n;
  }
  EXPECT_EQ(Level()->sounds3D.Size(), 1);
  EXPECT_EQ(Access::Sounds3D(*engine), 1);
  EXPECT_EQ(engine->Find3DSound(sound->handle), sound);
}

TEST_F(RecordTest, AWrongTagLeavesTheSoundAsItWas) {
  Miles2DSound* sound = New2D(tone);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  auto* other = new Miles3DSound(nullptr, engine.get(), -1);
  EXPECT_FALSE(other->Load(record.In()));
  EXPECT_EQ(other->handle, -1);
  EXPECT_EQ(other->file, nullptr);
  delete other;
}

// Two records of one save may carry the same handle. Deleting one of the
// sounds once removed the newer map entry, leaving the deleted one's.
TEST_F(RecordTest, DeletingOneOfTwoSoundsOfAHandleKeepsTheOther) {
  Miles2DSound* sound = New2D(tone);
  SavedRecord record;
  ASSERT_TRUE(sound->Save(record.Out()));
  const int handle = engine->Sound2D_Create(record.In());
  Miles2DSound* copy = engine->Find2DSound(handle);
  ASSERT_NE(copy, sound);
  Access::Delete(*engine, copy);
  EXPECT_EQ(engine->Find2DSound(handle), sound);
  SavedRecord again;
  ASSERT_TRUE(sound->Save(again.Out()));
  copy = engine->Find2DSound(engine->Sound2D_Create(again.In()));
  Access::Delete(*engine, sound);
  EXPECT_EQ(engine->Find2DSound(handle), copy);
}

// A sound read from a record holds its file like any other: deleting it once
// counted a user that had never been counted, so the file could be unloaded
// under a sound still playing it.
TEST_F(RecordTest, ASoundReadFromARecordHoldsItsFile) {
  for (bool is3D : {false, true}) {
    MilesSound* sound = is3D ? static_cast<MilesSound*>(New3D(tone)) : New2D(tone);
    ASSERT_NE(sound, nullptr);
    MilesLoadedFile* file = sound->file;
    ASSERT_EQ(file->users, 1);
    SavedRecord record;
    ASSERT_TRUE(is3D ? static_cast<Miles3DSound*>(sound)->Save(record.Out())
                     : static_cast<Miles2DSound*>(sound)->Save(record.Out()));
    const int copyHandle =
        is3D ? engine->Sound3D_Create(record.In()) : engine->Sound2D_Create(record.In());
    ASSERT_NE(copyHandle, -1) << is3D;
    EXPECT_EQ(file->users, 2) << is3D;
    if (is3D)
      Access::Delete(*engine, engine->Find3DSound(copyHandle));
    else
      Access::Delete(*engine, engine->Find2DSound(copyHandle));
    EXPECT_EQ(file->users, 1) << is3D;
    engine->LoadFilesOffMemory();
    EXPECT_TRUE(file->InMemory()) << is3D;
    if (is3D)
      Access::Delete(*engine, static_cast<Miles3DSound*>(sound));
    else
      Access::Delete(*engine, static_cast<Miles2DSound*>(sound));
    EXPECT_EQ(file->users, 0) << is3D;
  }
}

TEST(PtrMapTest, ADuplicateKeyAddsAnEntryAndTheNewerIsFoundAndRemovedFirst) {
  PtrMap<int> map;
  int older = 1, newer = 2, neighbour = 3;
  map.Insert(5) = &older;
  map.Insert(21) = &neighbour;  // same bucket (21 & 15 == 5)
  map.Insert(5) = &newer;
  EXPECT_EQ(map.Find(5), &newer);
  map.Remove(5);
  EXPECT_EQ(map.Find(5), &older);
  EXPECT_EQ(map.Find(21), &neighbour);
  map.Remove(5);
  EXPECT_EQ(map.Find(5), nullptr);
  map.Insert(-3) = &older;  // negative handles have a bucket too
  EXPECT_EQ(map.Find(-3), &older);
}
