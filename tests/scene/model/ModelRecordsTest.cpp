// The model's save-game record, per-frame demo record and demo creation
// record: round trips byte for byte into a model of another world, the
// documented lengths, the readers' refusals (whole: the model keeps every
// value) and the ragdoll's records through the model's links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/files/GFile.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "scene/model/ModelRecords.h"
#include "scene/model/ModelLinks.h"
#include "tests/support/DamagedRecords.h"
#include "tests/support/TestFigure.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"

namespace {

template <class Write>
std::string Written(Write write) {
  GMemFile file;
  EXPECT_TRUE(file.OpenGrowable("record", "", nullptr));
  EXPECT_TRUE(write(&file));
  return std::string(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.Tell()));
}

// A memory file over the bytes (kept by the caller).
struct Reading {
  explicit Reading(std::string& bytes) {
    static char none;
    EXPECT_TRUE(file.Open(bytes.empty() ? &none : bytes.data(), long(bytes.size()), false));
  }
  GMemFile file;
};

class ModelRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(figure.ok);
    model = Make(world, "walker");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetMesh(), nullptr);
    ASSERT_EQ(model->shapes.Size(), 3);
    walk = model->LoadAnimation("walk", true, -1);
    run = model->LoadAnimation("run", false, -1);
    ASSERT_EQ(walk, 1);
    ASSERT_EQ(run, 2);
  }

  // A placed model of the figure, as a script makes one.
  static Model* Make(World& in, const char* name) {
    Entity* entity = in.CreateEntity(kEntityModel, TestFigure::kName, name);
    if (!entity) return nullptr;
    in.AddEntity(entity);
    return entity->AsModel();
  }
  // A model as the world's loader makes one before its record is read.
  static Model* Unloaded(World& in, const char* name = "loaded") {
    in.loadingIdsSuspended = true;
    Entity* entity = in.CreateEntity(kEntityModel, TestFigure::kName, name);
    in.loadingIdsSuspended = false;
    return entity ? entity->AsModel() : nullptr;
  }

  // Walking, then running on top of it halfway through the fade.
  void Stride() {
    model->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
    world.Tick(0.3f);
    model->ActivateAnimation(run, false, 1.5f, 0.5f, false);
    world.Tick(0.2f);
    ASSERT_EQ(model->layers.Count(), 2);
  }

  std::string SaveRecord(Model& m) { return Written([&](GFile* f) { return m.SaveEntity(f); }); }
  std::string DemoFrame(Model& m) {
    return Written([&](GFile* f) { return m.DemoWriteEntity(f); });
  }
  std::string Creation(Model& m) { return Written([&](GFile* f) { return m.DemoWriteFull(f); }); }

  // Reads a save record from its tag on into the model.
  static bool Load(Model& m, std::string& record) {
    Reading in(record);
    in.file.Seek(long(RecordHeadLength(record)), SEEK_SET);
    return m.LoadEntity(&in.file) && in.file.Tell() == int64_t(record.size());
  }

  TestFigure figure;
  World world;
  Model* model = nullptr;
  int walk = -1, run = -1;
};

int32_t Int32At(const std::string& bytes, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, &bytes[at], 4);
  return value;
}

// The worked length: three shapes, the clips "$ragdoll", "walk" and "run",
// two layers, no parent, no ragdoll mode: 50 + 3 + 4 + 15 + 14 + 4 + 46 + 1.
// The save record lists two clip entries and the layers top first, on the
// clips 2 and 1.
TEST_F(ModelRecordsTest, AStrideOfTwoLayersWritesTheDocumentedLengthsAndIndices) {
  Stride();
  const std::string frame = DemoFrame(*model);
  EXPECT_EQ(Int32At(frame, 0), 137);
  EXPECT_EQ(frame.size(), 141u);

  const std::string record = SaveRecord(*model);
  size_t at = RecordHeadLength(record) + 2 + kEntityRecordSize + 12 + 16 + 4;
  at += 4 + 1 + 3;  // empty material name, shadow wanted, visibility
  EXPECT_EQ(Int32At(record, at), 3) << "clip count";
  at += 4;
  EXPECT_EQ(record[at], 1);
  EXPECT_EQ(Int32At(record, at + 1), 5);
  EXPECT_EQ(record.substr(at + 5, 5), std::string("walk", 5));
  EXPECT_EQ(record[at + 10], 1) << "walk loops";
  at += 15;
  EXPECT_EQ(record.substr(at + 5, 4), std::string("run", 4));
  EXPECT_EQ(record[at + 9], 0) << "run does not";
  at += 14;
  EXPECT_EQ(Int32At(record, at), 2) << "layer count";
  EXPECT_EQ(uint8_t(record[at + 4]), 2) << "the top layer plays run";
  EXPECT_EQ(uint8_t(record[at + 4 + kModelLayerEntrySize]), 1) << "under it walk";
  at += 4 + 2 * kModelLayerEntrySize;
  EXPECT_EQ(record.substr(at), std::string("\0\0\0", 3)) << "no physics, no ragdoll";
}

// Every record written by a model reads into a model of another world (its
// own mesh cache, whose clip list holds only the ragdoll's clip) and that
// model writes the same bytes again.
TEST_F(ModelRecordsTest, EveryRecordRoundTripsByteForByteIntoAnotherWorld) {
  Stride();
  ASSERT_EQ(model->SetAnimationMovementCurve(walk, "ROOOT", KeyframeAnimation::kCurveZ), 1);
  model->SetMeshVisibility("b", false);
  model->SetBlendAlpha(0.5f);
  model->materialName = "blendpalskinned";
  model->CreateShadowMap(true);
  model->SetPositionAndRotation(Vector(1, 2, 3), Quaternion(0.8f, 0.0f, 0.6f, 0.0f));
  model->aux2 = 9;
  // A clip stored at 4 leaves slot 3 empty: its entry says absent.
  ASSERT_EQ(model->LoadAnimation("idle", true, 4), 4);
  ASSERT_EQ(model->ClipAt(3), nullptr);

  const std::string record = SaveRecord(*model);
  const std::string frame = DemoFrame(*model);
  const std::string creation = Creation(*model);

  World other;
  Model* loaded = Unloaded(other, "walker");
  ASSERT_NE(loaded, nullptr);
  std::string copy = record;
  ASSERT_TRUE(Load(*loaded, copy));
  EXPECT_EQ(loaded->id, model->id);
  EXPECT_EQ(SaveRecord(*loaded), record);
  EXPECT_EQ(loaded->FindAnimation("run"), run);
  EXPECT_EQ(loaded->FindAnimation("idle"), 4);
  EXPECT_EQ(loaded->layers[0].clip, loaded->ClipAt(run));
  EXPECT_EQ(loaded->layers[1].clip, loaded->ClipAt(walk));
  const auto* curve = dynamic_cast<const KeyframeAnimation*>(loaded->ClipAt(walk));
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->GetCurveFlags(), KeyframeAnimation::kCurveZ);
  EXPECT_FALSE(loaded->shapes[1].visible);
  EXPECT_TRUE(loaded->shadowWanted);
  EXPECT_EQ(loaded->GetPosition(), Vector(1, 2, 3));

  // The demo frame through the demo player's frame reader, then the
  // creation record's model part.
  Model* played = Make(other, "played");
  copy = frame;
  Reading in(copy);
  ASSERT_TRUE(ReadEntityDemoFrame(&in.file, played));
  EXPECT_EQ(DemoFrame(*played), frame);
  copy = creation;
  Reading full(copy);
  EntityCreation head;
  ASSERT_TRUE(ReadEntityCreation(&full.file, head));
  EXPECT_EQ(head.scale, model->GetMesh()->scale);
  ASSERT_TRUE(played->DemoReadFull(&full.file));
  EXPECT_EQ(full.file.Tell(), int64_t(creation.size()));
  played->name = model->name;
  played->flags = model->flags;
  EXPECT_EQ(Creation(*played), creation);
}

// The frame's count is the bytes that follow it, with a parent too (its
// entity part is then 56 bytes): a player without the model skips exactly
// the frame and reads the next one.
TEST_F(ModelRecordsTest, TheDemoFrameCountIsTheBytesWrittenWithOrWithoutAParent) {
  Stride();
  Entity* carrier = world.CreateEntity(kEntityBase, nullptr, "carrier");
  world.AddEntity(carrier);
  for (const bool parented : {false, true}) {
    if (parented) carrier->RegisterChild(model, true, -1);
    const std::string frame = DemoFrame(*model);
    EXPECT_EQ(size_t(Int32At(frame, 0)) + 4, frame.size()) << parented;
    EXPECT_EQ(Int32At(frame, 0), (parented ? 56 : 50) + 3 + 4 + 15 + 14 + 4 + 46 + 1);
    std::string two = frame + frame;
    Reading in(two);
    ASSERT_TRUE(ReadEntityDemoFrame(&in.file, nullptr));
    EXPECT_EQ(in.file.Tell(), int64_t(frame.size()));
    ASSERT_TRUE(ReadEntityDemoFrame(&in.file, model)) << parented;
    EXPECT_EQ(in.file.Tell(), int64_t(two.size()));
  }
}

// A hidden model replays every shape as invisible; a model in ragdoll mode
// carries every joint's matrix, which the player takes.
TEST_F(ModelRecordsTest, HiddenModelsReplayInvisibleAndRagdollFramesCarryTheJoints) {
  Stride();
  model->EnableDraw(false);
  Model* played = Make(world, "played");
  std::string frame = DemoFrame(*model);
  Reading in(frame);
  ASSERT_TRUE(ReadEntityDemoFrame(&in.file, played));
  for (int i = 0; i < played->shapes.Size(); ++i) EXPECT_FALSE(played->shapes[i].visible) << i;

  model->EnableDraw(true);
  model->SetRagdoll(true, 6);
  ASSERT_TRUE(model->IsRagdoll());
  model->joints[2].matrix.m[3][1] = 7.0f;
  const std::string limp = DemoFrame(*model);
  model->ragdollMode = false;
  const std::string animated = DemoFrame(*model);
  model->ragdollMode = true;
  const int jointCount = model->joints.Size();
  ASSERT_EQ(jointCount, 3);
  EXPECT_EQ(limp.size(), animated.size() + 4 + 64 * jointCount);
  frame = limp;
  Reading again(frame);
  ASSERT_TRUE(ReadEntityDemoFrame(&again.file, played));
  EXPECT_EQ(played->joints[2].matrix.m[3][1], 7.0f);
  EXPECT_FALSE(played->IsRagdoll()) << "the mode itself is not switched";
  EXPECT_EQ(played->layers[0].clip, played->ClipAt(0));
}

// A model in ragdoll mode without a ragdoll has no ragdoll record to
// write: it saves as a model without one, and the record loads back.
TEST_F(ModelRecordsTest, RagdollModeWithoutARagdollSavesAsNoRagdollAndLoadsBack) {
  model->SetRagdoll(true, 6);
  ASSERT_TRUE(model->IsRagdoll());
  ASSERT_EQ(model->ragdoll, nullptr);
  std::string record = SaveRecord(*model);
  EXPECT_EQ(record.substr(record.size() - 3), std::string("\0\0\0", 3));
  World other;
  Model* loaded = Unloaded(other);
  ASSERT_TRUE(Load(*loaded, record));
  EXPECT_EQ(loaded->layers[0].clip, loaded->ClipAt(0)) << "the ragdoll's clip comes back";
}

// Layers whose clip index names no clip of the list read back (255, or
// past it) are dropped; a clip count past the cap or below 0 refuses the
// record.
TEST_F(ModelRecordsTest, LayersOnNoClipAreDroppedAndClipListsAreCapped) {
  Stride();
  const std::string record = SaveRecord(*model);
  const size_t countAt = RecordHeadLength(record) + 2 + kEntityRecordSize + 12 + 16 + 4 + 4 + 1 + 3;
  const size_t layersAt = countAt + 4 + 15 + 14 + 4;
  struct Case {
    const char* what;
    uint8_t top, under;
    int layers;  // left after loading
  };
  const Case cases[] = {{"both kept", 2, 1, 2},
                        {"the top on none", kModelNoClip, 1, 1},
                        {"the top past the list", 9, 1, 1},
                        {"both on none", kModelNoClip, 200, 0}};
  for (const Case& c : cases) {
    std::string damaged = record;
    damaged[layersAt] = char(c.top);
    damaged[layersAt + kModelLayerEntrySize] = char(c.under);
    World other;
    Model* loaded = Unloaded(other);
    ASSERT_TRUE(Load(*loaded, damaged)) << c.what;
    EXPECT_EQ(loaded->layers.Count(), c.layers) << c.what;
    for (int k = 0; k < loaded->layers.Count(); ++k) EXPECT_NE(loaded->layers[k].clip, nullptr);
    other.Tick(0.1f);
    DynamicArray<Matrix> pose;
    loaded->posedFrame = -1;
    EXPECT_TRUE(loaded->ComputeFrameMatrix(pose, loaded->worldMatrix)) << c.what;
  }
  // The clip section replaced by count entries, all absent: up to the cap
  // it reads (the stride's layers then name no clip and go); past it, or
  // below 0, the record is refused and the mesh's list never grows.
  const size_t clipsEnd = countAt + 4 + 15 + 14;
  const struct {
    int32_t count;
    size_t entries;
    bool accepted;
  } lists[] = {{kMaxRecordClips, size_t(kMaxRecordClips) - 1, true},
               {kMaxRecordClips + 1, size_t(kMaxRecordClips), false},
               {int32_t(0x7FFFFFFF), size_t(kMaxRecordClips) * 4, false},
               {-1, 0, false}};
  for (const auto& list : lists) {
    std::string damaged = record.substr(0, countAt);
    damaged.append(reinterpret_cast<const char*>(&list.count), 4);
    damaged.append(list.entries, '\0');
    damaged += record.substr(clipsEnd);
    World other;
    Model* loaded = Unloaded(other);
    const std::string before = SaveRecord(*loaded);
    EXPECT_EQ(Load(*loaded, damaged), list.accepted) << list.count;
    if (!list.accepted) {
      EXPECT_EQ(SaveRecord(*loaded), before) << list.count;
    }
    EXPECT_EQ(loaded->GetMesh()->clips.Size(), 1) << "no clip slot was made";
    EXPECT_TRUE(loaded->layers.Empty()) << list.count;
  }
}

// Damaged or cut records of each kind are refused whole: the model keeps
// its id, its values and its clip list.
// The looks and animation setters keep what the record's reader takes: a
// number that is not finite or a material name longer than the record holds
// changes nothing; a layer's speed is held, so its time stays finite however
// long it runs. The record then reads back.
TEST_F(ModelRecordsTest, SettersKeepWhatTheRecordHolds) {
  Stride();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const String tooLong('m', Model::kMaxMaterialName);
  const struct {
    const char* what;
    std::function<void()> set;
  } refused[] = {
      {"a blend alpha of no number", [&] { model->SetBlendAlpha(nan); }},
      {"a material name too long", [&] { model->SetMaterial(tooLong); }},
      {"a clip speed of no number", [&] { model->ActivateAnimation(walk, true, nan, 0, false); }},
      {"an infinite fade", [&] { model->ActivateAnimation(walk, true, 1, inf, false); }},
      {"a layer time of no number", [&] { model->SetAnimationFrameTime(run, nan); }},
      {"an infinite layer speed", [&] { model->SetAnimationTimeScale(run, -inf); }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string before = SaveRecord(*model);
    c.set();
    EXPECT_EQ(SaveRecord(*model), before);
  }
  EXPECT_EQ(model->ActivateAnimation(walk, true, nan, 0, false), -1);
  model->SetAnimationTimeScale(run, 1e38f);
  EXPECT_EQ(model->GetAnimationTimeScale(run), AnimationLayer::kMaxSpeed);
  model->ActivateAnimation(run, false, -1e38f, 0.5f, false);
  EXPECT_EQ(model->GetAnimationTimeScale(run), -AnimationLayer::kMaxSpeed);
  for (int tick = 0; tick < 100; ++tick) world.Tick(60);
  std::string record = SaveRecord(*model);
  World other;
  Model* loaded = Unloaded(other);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(Load(*loaded, record));
}

TEST_F(ModelRecordsTest, DamagedRecordsOfEveryKindAreRefusedWhole) {
  Stride();
  model->SetBlendAlpha(0.25f);
  const std::string record = SaveRecord(*model);
  const size_t head = RecordHeadLength(record);
  const size_t valuesAt = head + 2 + kEntityRecordSize;
  const size_t flagAt = valuesAt + 12 + 16 + 4 + 4;
  const size_t layersAt = flagAt + 1 + 3 + 4 + 15 + 14;
  const float notFinite = NAN;
  const int32_t tooMany = 1 << 20;
  auto records = DamagedRecords(record,
                                {{"a wrong tag", head, "\x53\x5E", 2},
                                 {"a position not finite", valuesAt + 4, &notFinite, 4},
                                 {"a blend alpha not finite", valuesAt + 28, &notFinite, 4},
                                 {"a shadow flag of 2", flagAt, "\x02", 1},
                                 {"a clip present flag of 7", flagAt + 1 + 3 + 4, "\x07", 1},
                                 {"a layer count past the record", layersAt, &tooMany, 4},
                                 {"a layer weight not finite", layersAt + 4 + 5, &notFinite, 4},
                                 {"a ragdoll record without a ragdoll", record.size() - 2,
                                  "\x01", 1}},
                                head);
  for (auto& [what, damaged] : records) {
    World other;
    Model* loaded = Unloaded(other);
    const std::string before = SaveRecord(*loaded);
    EXPECT_FALSE(Load(*loaded, damaged)) << what;
    EXPECT_EQ(loaded->id, 0) << what;
    EXPECT_EQ(SaveRecord(*loaded), before) << what;
  }

  // Demo frames: cut anywhere (the count then runs past the end, or says
  // fewer bytes than the model reads); the model keeps its frame.
  const std::string frame = DemoFrame(*model);
  Model* played = Make(world, "played");
  const std::string playedBefore = DemoFrame(*played);
  for (size_t n = 4; n < frame.size(); ++n) {
    std::string cut = frame.substr(0, n);
    Reading in(cut);
    EXPECT_FALSE(ReadEntityDemoFrame(&in.file, played)) << n;
    std::string shortCount = frame;
    const int32_t fewer = int32_t(n) - 4;
    std::memcpy(&shortCount[0], &fewer, 4);
    Reading counted(shortCount);
    EXPECT_FALSE(ReadEntityDemoFrame(&counted.file, played)) << n;
    EXPECT_EQ(DemoFrame(*played), playedBefore) << n;
  }

  // Creation records cut inside the model's part.
  const std::string creation = Creation(*model);
  std::string whole = creation;
  Reading headOnly(whole);
  EntityCreation base;
  ASSERT_TRUE(ReadEntityCreation(&headOnly.file, base));
  const size_t modelPart = size_t(headOnly.file.Tell());
  for (size_t n = modelPart; n < creation.size(); ++n) {
    std::string cut = creation.substr(0, n);
    Reading in(cut);
    in.file.Seek(long(modelPart), SEEK_SET);
    EXPECT_FALSE(played->DemoReadFull(&in.file)) << n;
    EXPECT_EQ(played->blendAlpha, 1.0f) << n;
  }
}

// A figure saved mid-stride through the world's entity section loads back
// in the same place, on the same clips at the same times and weights, in
// the same pose, and walks on in step.
TEST_F(ModelRecordsTest, AFigureSavedMidStrideLoadsBackInTheSamePoseAndClips) {
  Stride();
  model->SetPositionAndRotation(Vector(4, 0, -2), Quaternion(0.6f, 0.0f, 0.8f, 0.0f));
  GMemFile file;
  ASSERT_TRUE(file.OpenGrowable("save", "", nullptr));
  ASSERT_TRUE(world.SaveEntities(&file));
  std::string saved(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.Tell()));
  World other;
  Reading in(saved);
  ASSERT_TRUE(other.LoadEntities(&in.file));
  Entity* entity = other.GetEntityByIndex(model->id);
  ASSERT_NE(entity, nullptr);
  Model* loaded = entity->AsModel();
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded->GetWorld(), nullptr) << "placed, as it was";
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(loaded->layers.Count(), model->layers.Count()) << step;
    for (int k = 0; k < model->layers.Count(); ++k) {
      EXPECT_EQ(loaded->layers[k].clip->name, model->layers[k].clip->name) << step;
      EXPECT_EQ(loaded->layers[k].time, model->layers[k].time) << step;
      EXPECT_EQ(loaded->layers[k].weight, model->layers[k].weight) << step;
    }
    DynamicArray<Matrix> pose, loadedPose;
    model->posedFrame = loaded->posedFrame = -1;
    ASSERT_TRUE(model->ComputeFrameMatrix(pose, model->worldMatrix));
    ASSERT_TRUE(loaded->ComputeFrameMatrix(loadedPose, loaded->worldMatrix));
    ASSERT_EQ(pose.Size(), loadedPose.Size());
    for (int j = 0; j < pose.Size(); ++j)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(pose[j].m[r][c], loadedPose[j].m[r][c], 1e-5f) << step << " " << j;
    world.Tick(0.15f);
    other.Tick(0.15f);
  }
}

// A ragdoll's records go through the model's links: its state in ragdoll
// mode, its collision settings otherwise; a reader that refuses fails the
// load.
class FakeRagdollLinks : public ModelLinks {
 public:
  bool SaveRagdoll(Model&, GFile* file) override { return file->Write("STAT", 4) > 0; }
  bool LoadRagdoll(Model&, GFile* file, RecordPass) override { return Expect(file, "STAT"); }
  bool SaveRagdollCollisionGroups(Model&, GFile* file) override {
    return file->Write("GRPS", 4) > 0;
  }
  bool LoadRagdollCollisionGroups(Model&, GFile* file, RecordPass) override {
    return Expect(file, "GRPS");
  }
  void DeleteRagdoll(Model& model) override { model.ragdoll = nullptr; }
  bool Expect(GFile* file, const char* tag) {
    char read[4] = {};
    loads += std::string(tag) + " ";
    return file->Read(read, 4) == 4 && std::memcmp(read, tag, 4) == 0;
  }
  std::string loads;
};

TEST_F(ModelRecordsTest, TheRagdollsRecordsGoThroughTheLinks) {
  FakeRagdollLinks links;
  ModelLinks* previous = SetModelLinks(&links);
  int body = 0;
  model->ragdoll = &body;
  const std::string groups = SaveRecord(*model);
  EXPECT_EQ(groups.substr(groups.size() - 6), std::string("\0\1GRPS", 6));
  model->SetRagdoll(true, 6);
  const std::string state = SaveRecord(*model);
  EXPECT_EQ(state.substr(state.size() - 5), std::string("\1STAT", 5));
  for (const std::string& record : {groups, state}) {
    World other;
    Model* loaded = Unloaded(other);
    loaded->ragdoll = &body;
    std::string copy = record;
    ASSERT_TRUE(Load(*loaded, copy));
    EXPECT_EQ(loaded->IsRagdoll(), record == state);
    std::string damaged = record;
    damaged[damaged.size() - 1] = '?';
    Model* refused = Unloaded(other);
    refused->ragdoll = &body;
    EXPECT_FALSE(Load(*refused, damaged));
  }
  EXPECT_EQ(links.loads, "GRPS GRPS STAT STAT ");
  model->ragdoll = nullptr;
  SetModelLinks(previous);
}

}  // namespace
