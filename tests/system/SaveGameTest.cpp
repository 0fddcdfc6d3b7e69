// Save games: the stream's header and its order of sections, the audio
// chunk (skipped without a sound engine, emptied into one), another
// version's warning, cut and damaged streams refused without a half
// restored level, the file written whole or not at all, and screenshot
// names counting up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/NamedChunk.h"
#include "core/files/ReadRefusal.h"
#include "core/system/diagnostics/EngineLog.h"
#include "pathfinding/route/WaypointGPath2.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "tests/pathfinding/PathfindingFixtures.h"
#include "tests/system/EngineFixture.h"
#include "tests/support/SavedEntity.h"
#include "world/World.h"
#include "system/links/GameWorldLink.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Portal.h"
#include "world/zones/Zone.h"

namespace enginetest {
namespace {

using Bytes = std::vector<unsigned char>;

std::string ReadFileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The world's own link, but for unloading the level, which is recorded:
// the world's Release reaches the sound engine itself, and the fakes'
// engines are tokens.
struct WorldLinkRecordingRelease : WorldLink {
  WorldLink& real = *GameWorldLink();
  void Release(World*) override { Record("world.Release"); }
  void DeleteDelayedEntities(World* world) override { real.DeleteDelayedEntities(world); }
  bool SaveSection(World* world, WorldSaveSection section, GFile* file) override {
    return real.SaveSection(world, section, file);
  }
  bool LoadSection(World* world, WorldSaveSection section, GFile* file,
                   SectionPass pass) override {
    return real.LoadSection(world, section, file, pass);
  }
  void DropCheckedEntities(World* world) override { real.DropCheckedEntities(world); }
  bool HoldsLevel(World* world) override { return real.HoldsLevel(world); }
  uint32_t LevelsReleased(World* world) override { return real.LevelsReleased(world); }
};

// The engine between states, holding a real world and, as a test asks,
// the fakes' physics and sound engines.
class SaveGameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    EngineLinks links = GetEngineLinks();
    links.world = &worldLink;
    SetEngineLinks(links);
    ASSERT_TRUE(GScript.DoBuffer(
        "SaveGame = {} function SaveGame:AfterLoadEntities() Record('lua AfterLoadEntities') end",
        "=save"));
    engine->world = MakeLevel();
  }
  void TearDown() override {
    DropSubsystems();
    EngineTest::TearDown();
  }

  void DropSubsystems() {
    if (engine) {
      engine->physics = nullptr;
      engine->sound = nullptr;
      delete engine->world;
      engine->world = nullptr;
    }
  }

  // The level loaded again (or another world), the engines kept.
  void NewLevel(World* world = nullptr) {
    MilesEngine* kept = engine->sound;
    engine->sound = nullptr;
    delete engine->world;
    engine->world = world ? world : MakeLevel();
    engine->sound = kept;
  }

  void WithPhysics() { engine->physics = Token<PhysicsEngine>(1); }
  void WithSound() { engine->sound = Token<MilesEngine>(2); }

  // Two portals, two anti-portals, two death zones and (after the start of
  // play) three run-time entities, a child before its parent.
  World* MakeLevel(bool played = true) {
    auto* world = new World;
    for (int i = 0; i < 2; ++i) {
      world->portals.Add(new Portal);
      world->antiPortals.Add(new AntiPortal);
      world->deathZones.Add(new Zone);
    }
    if (!played) return world;
    SavedEntity* child = SavedEntityMakers::Place(*world, kEntityBillboard, "child", 1);
    SavedEntityMakers::Place(*world, kEntityDecal, "mark", 2);
    SavedEntity* parent = SavedEntityMakers::Place(*world, kEntityBillboard, "parent", 3);
    parent->RegisterChild(child, true, -1);
    return world;
  }

  // Play changes what a save keeps.
  void Play(World& world) {
    world.portals[1]->portalFlags |= Portal::kPortalDisabled;
    world.antiPortals[0]->disabled = 1;
    world.deathZones[0]->zoneFlags &= uint8_t(~Zone::kZoneEnabled);
    world.demonEffect = true;
    SavedEntityMakers::Place(world, kEntityBillboard, "late", 4);
  }

  // The game saved into the file (false from SaveGameFile fails the test):
  // its bytes.
  std::string SavedFile(const std::string& path) {
    EXPECT_TRUE(engine->SaveGameFile(path.c_str()));
    return ReadFileContents(path);
  }

  Bytes Save() {
    GMemFile file;
    file.OpenGrowable("save", "", nullptr);
    EXPECT_TRUE(engine->SaveGame(&file));
    return Bytes(file.GetPtr(), file.GetPtr() + file.GetSize());
  }

  bool Load(const Bytes& bytes) {
    GMemFile file;
    void* block = std::malloc(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    file.Open(block, long(bytes.size()), true);
    return engine->LoadGame(&file);
  }

  // Each world section written by the loaded world, for comparing.
  static std::vector<Bytes> Sections(World& world) {
    std::vector<Bytes> out;
    for (bool (World::*write)(GFile*) : {&World::SaveGlasses, &World::SaveEntities,
                                         &World::SavePortalState, &World::SaveZoneState}) {
      GMemFile file;
      file.OpenGrowable("section", "", nullptr);
      EXPECT_TRUE((world.*write)(&file));
      out.emplace_back(file.GetPtr(), file.GetPtr() + file.GetSize());
    }
    return out;
  }

  SavedEntityMakers makers{kEntityBillboard, kEntityDecal};
  WorldLinkRecordingRelease worldLink;
};

TEST_F(SaveGameTest, TheStreamBeginsWithItsHeaderGlassAndAnEmptyAudioChunk) {
  NewLevel(new World);
  const Bytes bytes = Save();
  const Bytes expected = {
      0x43, 0x5E, 3, 0, 0, 0,                            // token, version 3
      0, 0, 0, 0,                                        // no glass panes
      9, 0, 0, 0, 'A', 'U', 'D', 'I', 'O', 'v', '0', '1', 0,  // chunk name
      10, 0, 0, 0, 21, 0, 0, 0,                          // start 10, size 21
      0, 0, 0, 0,                                        // no path followers
      0x45, 0x5E, 0, 0, 0, 0, 0, 0, 0,                   // no run-time entities
      0, 0, 0, 0, 0, 0, 0, 0,                            // no portals, no anti-portals
      0, 0, 0, 0};                                       // no death zones
  EXPECT_EQ(bytes, expected);
  // Loaded without a sound engine, the empty chunk is stepped over.
  EXPECT_TRUE(Load(bytes));
}

TEST_F(SaveGameTest, ALevelSavedAndLoadedComesBackSectionBySectionInOrder) {
  WithPhysics();
  WithSound();
  Play(*engine->world);
  engine->world->DeleteEntityDelayed(engine->world->GetEntityByName("mark"));
  Take();
  const Bytes bytes = Save();
  EXPECT_EQ(Only(Take(), {"sound.", "physics."}),
            (Log{"sound.SaveGamePause", "sound.SaveAudio", "physics.SavePhysics",
                 "sound.SaveGameResume"}));
  EXPECT_EQ(engine->world->GetEntityByName("mark"), nullptr) << "delayed deletions go first";
  const std::vector<Bytes> before = Sections(*engine->world);

  // The level loaded again, untouched by play.
  NewLevel(MakeLevel(false));
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(Only(Take(), {"sound.", "physics.", "lua AfterLoadEntities"}),
            (Log{"sound.LoadAudio", "physics.LoadPhysics", "lua AfterLoadEntities"}));
  EXPECT_EQ(sound.loadedState, sound.state);
  EXPECT_EQ(physics.loaded, physics.section);
  World& world = *engine->world;
  EXPECT_EQ(Sections(world), before);
  EXPECT_FALSE(world.portals[1]->IsEnabled());
  EXPECT_EQ(world.antiPortals[0]->disabled, 1);
  EXPECT_TRUE(world.demonEffect);
  ASSERT_NE(world.GetEntityByName("late"), nullptr);
  EXPECT_EQ(world.GetEntityByName("late")->id, 4);
  EXPECT_EQ(world.GetEntityByName("child")->GetParent(), world.GetEntityByName("parent"));
}

// The level's path followers go into the save between physics and the
// entities and come back under their handles, each searched again from the
// point it was heading for; a follower made after the save is gone.
// The sample figure walking in the level when the game is saved comes back
// under its id, in its place, on its clip at the same time and in the same
// pose.
TEST_F(SaveGameTest, AWalkingFigureLoadsBackMidStride) {
  SetDataFolder(VEX_BIN_DIR "/../Data/");
  Entity* made = engine->world->CreateEntity(kEntityModel, "biped", "figure");
  ASSERT_NE(made, nullptr);
  Model* figure = made->AsModel();
  ASSERT_NE(figure->GetMesh(), nullptr) << "Data/models/biped.zjmdl, written by the build";
  engine->world->AddEntity(figure);
  const int walk = figure->LoadAnimation("walk", true, -1);
  ASSERT_GT(walk, 0);
  figure->ActivateAnimation(walk, true, 1.0f, 0.0f, false);
  for (int i = 0; i < 7; ++i) engine->world->Tick(0.05f);
  figure->SetPosition(Vector(3, 0, 1));
  const int id = figure->id;
  const float time = figure->layers[0].time;
  ASSERT_GT(time, 0.0f);
  DynamicArray<Matrix> pose;
  figure->posedFrame = -1;
  ASSERT_TRUE(figure->ComputeFrameMatrix(pose, figure->worldMatrix));

  const Bytes saved = Save();
  NewLevel();
  ASSERT_TRUE(Load(saved));
  Entity* back = engine->world->GetEntityByIndex(id);
  ASSERT_NE(back, nullptr);
  Model* loaded = back->AsModel();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPosition(), Vector(3, 0, 1));
  ASSERT_EQ(loaded->layers.Count(), 1);
  EXPECT_EQ(loaded->layers[0].clip->name, String("walk"));
  EXPECT_EQ(loaded->layers[0].time, time);
  DynamicArray<Matrix> loadedPose;
  loaded->posedFrame = -1;
  ASSERT_TRUE(loaded->ComputeFrameMatrix(loadedPose, loaded->worldMatrix));
  ASSERT_EQ(loadedPose.Size(), pose.Size());
  for (int j = 0; j < pose.Size(); ++j)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(loadedPose[j].m[r][c], pose[j].m[r][c], 1e-5f) << j;
  SetDataFolder(nullptr);
}

TEST_F(SaveGameTest, PathFollowersComeBackUnderTheirHandles) {
  const auto line = [](World& world) {
    for (int x = 0; x < 10; ++x) AddAt(*world.pathfinder2, float(x), 0, 0);
    for (int x = 0; x + 1 < 10; ++x) Link(*world.pathfinder2, x, x + 1);
  };
  WithPhysics();
  line(*engine->world);
  Pathfinder2& saved = *engine->world->pathfinder2;
  const int walking = saved.CreatePath();
  const int released = saved.CreatePath();
  const int idle = saved.CreatePath();
  saved.ReleasePath(released);
  ASSERT_GT(saved.GetShortestPath(Vector(0, 0, 0), Vector(9, 0, 0), *saved.GetPath(walking)),
            0.0f);
  Vector heading;
  saved.GetPath(walking)->Next(heading);
  saved.GetPath(walking)->Next(heading);  // heading for (3, 0, 0)
  const Bytes bytes = Save();

  World* level = MakeLevel(false);
  line(*level);
  level->pathfinder2->CreatePath();  // replaced by the saved table
  NewLevel(level);
  Take();
  ASSERT_TRUE(Load(bytes));
  // Physics read its section and the entities theirs: the followers' bytes
  // lay between them.
  EXPECT_EQ(physics.loaded, physics.section);
  ASSERT_NE(engine->world->GetEntityByName("parent"), nullptr);

  Pathfinder2& loaded = *engine->world->pathfinder2;
  ASSERT_EQ(loaded.GetPathTableSize(), 3);
  EXPECT_EQ(loaded.GetPath(released), nullptr);
  ASSERT_NE(loaded.GetPath(idle), nullptr);
  EXPECT_TRUE(loaded.GetPath(idle)->Finished());
  WaypointGPath2* rebuilt = loaded.GetPath(walking);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->GetPathfinder(), &loaded);
  EXPECT_EQ(rebuilt->GetStartPosition(), Vector(3, 0, 0));
  EXPECT_EQ(rebuilt->GetDestination(), Vector(9, 0, 0));
  Vector p;
  ASSERT_EQ(rebuilt->PeekPos(0, p), 1);
  EXPECT_EQ(p, Vector(4, 0, 0));
  EXPECT_EQ(loaded.CreatePath(), released) << "the handle freed before saving comes first";
}

TEST_F(SaveGameTest, TheAudioChunkIsSkippedWithoutASoundEngineAndEmptiesOneWithout) {
  WithPhysics();
  WithSound();
  const Bytes withSound = Save();
  // The chunk: its header at 10, the state after it, the next section at
  // start + size.
  int32_t size = 0;
  std::memcpy(&size, &withSound[27], 4);
  EXPECT_EQ(size, 21 + int32_t(sound.state.size()));
  engine->sound = nullptr;
  Take();
  ASSERT_TRUE(Load(withSound));
  EXPECT_EQ(Only(Take(), {"sound.", "physics."}), (Log{"physics.LoadPhysics"}));
  EXPECT_EQ(physics.loaded, physics.section);

  const Bytes withoutSound = Save();
  WithSound();
  Take();
  ASSERT_TRUE(Load(withoutSound));
  EXPECT_EQ(Only(Take(), {"sound."}), (Log{"sound.LoadReset"}));
}

TEST_F(SaveGameTest, SoundReadingPastItsChunkFailsTheLoad) {
  WithSound();
  const Bytes bytes = Save();
  sound.state = "SOUNDSTATE+MORE";  // reads five bytes past the chunk
  EXPECT_FALSE(Load(bytes));
}

TEST_F(SaveGameTest, AnotherVersionWarnsOnceAndGoesOnAReversedTokenIsRefusedAtOnce) {
  Bytes bytes = Save();
  bytes[2] = 2;
  ASSERT_TRUE(Load(bytes));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Different save version! Crash possible!");
  EXPECT_EQ(boxes.shown[0].caption, "Error");

  Bytes reversed = bytes;
  std::swap(reversed[0], reversed[1]);
  const int entities = engine->world->IdTableSize();
  EXPECT_FALSE(Load(reversed));
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(engine->world->IdTableSize(), entities) << "the level runs on";
  EXPECT_NE(engine->world->GetEntityByName("parent"), nullptr);
}

// Every section is checked before any is applied: a cut or damaged save
// is refused with the level running as it was, never unloaded.
TEST_F(SaveGameTest, ACutOrDamagedSaveIsRefusedAndLeavesTheLevelAsItWas) {
  WithPhysics();
  WithSound();
  Play(*engine->world);
  const Bytes bytes = Save();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    NewLevel();
    Take();
    EXPECT_FALSE(Load(Bytes(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    const Log events = Take();
    World& world = *engine->world;
    EXPECT_EQ(Only(events, {"sound.Load", "physics.Load", "world.Release", "lua"}), Log{}) << cut;
    EXPECT_EQ(world.GetEntityByName("late"), nullptr) << cut;
    EXPECT_TRUE(world.portals[1]->IsEnabled()) << cut;
    EXPECT_FALSE(world.demonEffect) << cut;
  }
  // Random damage: refused or read, never a crash, a read past the end or
  // a level left half restored.
  std::mt19937 random(49);
  for (int round = 0; round < 300; ++round) {
    NewLevel();
    Bytes damaged = bytes;
    const int changes = 1 + int(random() % 4);
    for (int c = 0; c < changes; ++c) damaged[random() % damaged.size()] = uint8_t(random());
    Take();
    if (Load(damaged)) continue;
    EXPECT_EQ(Only(Take(), {"sound.Load", "physics.Load", "world.Release", "lua"}), Log{}) << round;
    EXPECT_EQ(engine->world->GetEntityByName("late"), nullptr) << round;
  }
}

// A save of another level is told by its physics section, which comes after
// the sound state: it is looked at first, and the level runs on untouched.
TEST_F(SaveGameTest, ASaveOfAnotherLevelIsRefusedBeforeAnythingChanges) {
  WithPhysics();
  WithSound();
  Play(*engine->world);
  const Bytes bytes = Save();
  NewLevel();
  physics.section = "PHYZ";  // the level loaded now is another one
  Take();
  EXPECT_FALSE(Load(bytes));
  const Log events = Take();
  EXPECT_EQ(Only(events, {"sound.", "physics.", "world.Release"}), Log{});
  EXPECT_EQ(engine->world->GetEntityByName("late"), nullptr);
  EXPECT_TRUE(engine->world->portals[1]->IsEnabled());
}

// The panes' records are read whole before any pane changes, so a refused
// glass section, naming panes or not, leaves the level running as it was.
TEST_F(SaveGameTest, ARefusedGlassSectionLeavesTheLevelRunning) {
  WithSound();
  const Bytes saved = Save();
  for (const int32_t panes : {1, 7, -1, INT32_MIN}) {
    NewLevel();
    Take();
    Bytes bytes(saved.begin(), saved.begin() + 6);
    const auto* count = reinterpret_cast<const unsigned char*>(&panes);
    bytes.insert(bytes.end(), count, count + 4);
    bytes.insert(bytes.end(), 64, 0xEE);
    EXPECT_FALSE(Load(bytes)) << panes;
    const Log events = Take();
    EXPECT_EQ(std::find(events.begin(), events.end(), "world.Release"), events.end()) << panes;
    EXPECT_NE(engine->world->GetEntityByName("parent"), nullptr) << panes;
  }
}

TEST_F(SaveGameTest, AFailedSaveResumesTheSoundsAndLeavesTheOldFileWhole) {
  WithPhysics();
  WithSound();
  TempFolder folder;
  const std::string path = folder / "slot1.sav";
  const std::string good = SavedFile(path);
  ASSERT_FALSE(good.empty());

  physics.saves = false;
  Take();
  Play(*engine->world);
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  EXPECT_FALSE(engine->SaveGameFile(path.c_str()));
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(logged, std::vector<std::string>{
                        "save game not written: the physics section could not be written"});
  EXPECT_EQ(Only(Take(), {"sound.SaveGame"}), (Log{"sound.SaveGamePause", "sound.SaveGameResume"}));
  EXPECT_EQ(ReadFileContents(path), good);
  EXPECT_FALSE(std::ifstream(path + ".tmp").good());

  physics.saves = true;
  NewLevel(MakeLevel(false));
  ASSERT_TRUE(engine->LoadGameFile(path.c_str()));
  EXPECT_NE(engine->world->GetEntityByName("parent"), nullptr);
  EXPECT_EQ(engine->world->GetEntityByName("late"), nullptr) << "the old save had none";
  EXPECT_FALSE(engine->LoadGameFile((folder / "missing.sav").c_str()));
}

// A saved entity whose reader refuses a negative value of its own.
struct FussyEntity : SavedEntity {
  explicit FussyEntity(int kind) : SavedEntity(kind) { refusesNegative = true; }
};

// The save is read back through the checks a load makes before it
// replaces the last one: one its load would refuse is not written, the
// log says why, and the last save stays whole.
TEST_F(SaveGameTest, ASaveItsLoadWouldRefuseFailsSaysWhyAndKeepsTheLastSave) {
  const EntityMaker previous = World::SetEntityMaker(kEntityTrail, SavedEntityMakers::Make<FussyEntity>);
  WithPhysics();
  WithSound();
  TempFolder folder;
  const std::string path = folder / "slot1.sav";
  const std::string good = SavedFile(path);
  ASSERT_FALSE(good.empty());

  auto* fussy = static_cast<FussyEntity*>(engine->world->CreateEntity(kEntityTrail, "", "fussy"));
  engine->world->AddEntity(fussy);
  fussy->own = -1;
  Take();
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  EXPECT_FALSE(engine->SaveGameFile(path.c_str()));
  GEngineLog.SetCapture(nullptr);
  const std::string why = "save game not written: " + path + ": the entity section, record 3 (entity " +
                          std::to_string(fussy->id) + ", a trail): its value -1 would not load (the last save stays)";
  EXPECT_EQ(logged, std::vector<std::string>{why});
  EXPECT_EQ(Only(Take(), {"sound.SaveGame"}), (Log{"sound.SaveGamePause", "sound.SaveGameResume"}));
  EXPECT_EQ(ReadFileContents(path), good);

  // Held to what its reader takes, it saves and loads.
  fussy->own = 2;
  ASSERT_TRUE(engine->SaveGameFile(path.c_str()));
  NewLevel(MakeLevel(false));
  ASSERT_TRUE(engine->LoadGameFile(path.c_str()));
  ASSERT_NE(engine->world->GetEntityByName("fussy"), nullptr);
  World::SetEntityMaker(kEntityTrail, previous);
}

// Once its level is unloaded (by WORLD.Release or a load that failed), a
// world holds nothing a save could bring back into a level: no save is
// made of it, and the last one stays.
TEST_F(SaveGameTest, NoSaveIsMadeOnceTheLevelIsUnloaded) {
  WithPhysics();
  TempFolder folder;
  const std::string path = folder / "slot1.sav";
  const std::string good = SavedFile(path);
  ASSERT_FALSE(good.empty());
  engine->world->Release(nullptr);
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  EXPECT_FALSE(engine->SaveGameFile(path.c_str()));
  GMemFile stream;
  stream.OpenGrowable("save", "", nullptr);
  EXPECT_FALSE(engine->SaveGame(&stream));
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(logged, (std::vector<std::string>{"save game not written: no level is loaded",
                                              "save game not written: no level is loaded"}));
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(ReadFileContents(path), good);
}

// A refused load's line names the file, the section, the record and the
// value refused.
TEST_F(SaveGameTest, ARefusedLoadNamesTheFileSectionRecordAndValue) {
  WithPhysics();
  Play(*engine->world);
  TempFolder folder;
  const std::string path = folder / "slot1.sav";
  const std::string saved = SavedFile(path);
  const Bytes bytes(saved.begin(), saved.end());
  ASSERT_FALSE(bytes.empty());
  // The entity section's tag, its first record's kind and id after it.
  const size_t section = 6 + 4 + 21 + physics.section.size() + 4;
  ASSERT_EQ(bytes[section], 0x45);
  const size_t kind = section + 9;
  const auto text = [&bytes](size_t at) {
    int32_t count = 0;
    std::memcpy(&count, &bytes[at], 4);
    return at + 4 + size_t(count);
  };
  // Kind, file name, name, scale, creation flag, the class's and the base
  // record's tags.
  const size_t id = text(text(kind + 4)) + 4 + 1 + 2 + 2;
  int32_t firstId = 0;
  std::memcpy(&firstId, &bytes[id], 4);
  ASSERT_EQ(engine->world->GetEntityByIndex(firstId)->name, String("child"));
  // The portal section: 2 portals and 2 anti-portals, then 2 death zones.
  const size_t portals = bytes.size() - (4 + 2) - (4 + 2 + 4 + 2);
  const struct {
    const char* what;
    size_t at;
    std::vector<unsigned char> value;
    std::string said;
  } cases[] = {
      {"a tag", section, {0x46}, "the entity section: its tag is 0x5E46, not 0x5E45"},
      {"a count", section + 5, {0xFF, 0xFF, 0xFF, 0x7F},
       "the entity section: it holds 2147483647 records in"},
      {"a kind", kind, {77},
       "the entity section, record 0 (entity " + std::to_string(firstId) + ", of kind 77): its kind 77"},
      {"an id", id, {0, 0, 0, 0x40},
       "the entity section, record 0 (entity 1073741824, a billboard): its id 1073741824 is out "
       "of range"},
      {"a portal count", portals, {9}, "the portal section: it holds 9 portals, the level 2"},
      {"a cut", bytes.size() - 1, {}, "the zone section: the file ends 1 byte short of it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = bytes;
    if (c.value.empty())
      damaged.resize(c.at);
    else
      std::copy(c.value.begin(), c.value.end(), damaged.begin() + long(c.at));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()),
                                                 long(damaged.size()));
    NewLevel();
    std::vector<std::string> logged;
    GEngineLog.SetCapture(&logged);
    EXPECT_FALSE(engine->LoadGameFile(path.c_str()));
    GEngineLog.SetCapture(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("save game refused: " + path + ": " + c.said, 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find("(the level runs on)"), std::string::npos) << logged[0];
  }
}

// A process that has ended: its pid names no process (until the system
// gives it out again, which it does only after many others).
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A save killed while it wrote left its temporary file beside the save: the
// next save of that name removes it (and keeps another name's).
TEST_F(SaveGameTest, ALaterSaveRemovesTheTemporaryFileAKilledSaveLeft) {
  TempFolder folder;
  const std::string ended = std::to_string(EndedProcess());
  const std::string mine = folder.Write("slot1.sav.tmp." + ended + ".4", "cut short");
  const std::string other = folder.Write("slot2.sav.tmp." + ended + ".5", "cut short");
  ASSERT_TRUE(engine->SaveGameFile((folder / "slot1.sav").c_str()));
  EXPECT_FALSE(std::ifstream(mine).good());
  EXPECT_TRUE(std::ifstream(other).good());
}

// Scripts whose AfterLoadEntities puts another level in place leave the
// load nothing to restore the switches into: it says so and leaves their
// level alone.
TEST_F(SaveGameTest, ALevelTheScriptsPutInPlaceWhileItLoadsIsLeftToThem) {
  const Bytes bytes = Save();
  static World* replaced = nullptr;
  lua_register(GScript.GetState(), "PutLevelInPlace", [](lua_State*) -> int {
    replaced = GEngine->world;
    GEngine->world = new World;
    return 0;
  });
  ASSERT_TRUE(GScript.DoBuffer("function SaveGame:AfterLoadEntities() PutLevelInPlace() end", "=t"));
  Take();
  std::vector<std::string> logged;
  GEngineLog.SetCapture(&logged);
  EXPECT_FALSE(Load(bytes));
  GEngineLog.SetCapture(nullptr);
  EXPECT_EQ(Only(Take(), {"world.Release"}), Log{});
  EXPECT_EQ(logged, std::vector<std::string>{
                        "save game refused: the save: the portal section: the scripts unloaded "
                        "the level while it loaded"});
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(engine->world, replaced);
  delete replaced;
  replaced = nullptr;
}

TEST_F(SaveGameTest, NamedChunksCheckTheirHeaderAgainstTheStream) {
  GMemFile file;
  file.OpenGrowable("chunk", "", nullptr);
  file.Write("xx", 2);
  NamedChunk written(&file, "AUDIOv01");
  file.Write("content", 7);
  ASSERT_TRUE(written.End(&file));
  file.Write("after", 5);
  Bytes bytes(file.GetPtr(), file.GetPtr() + file.GetSize());

  auto read = [](Bytes stream, bool expectOk) {
    GMemFile in;
    void* block = std::malloc(stream.size());
    std::memcpy(block, stream.data(), stream.size());
    in.Open(block, long(stream.size()), true);
    in.Seek(2, 0);
    NamedChunk chunk;
    EXPECT_EQ(chunk.Read(&in), expectOk);
    if (!expectOk) return;
    EXPECT_EQ(std::string(chunk.Name().AsChar()), "AUDIOv01");
    EXPECT_EQ(chunk.Start(), 2);
    EXPECT_EQ(chunk.Size(), 28);
    EXPECT_EQ(chunk.HeaderLength(), 21);
    EXPECT_TRUE(chunk.Skip(&in));
    char after[5];
    EXPECT_EQ(in.Read(after, 5), 5);
    EXPECT_EQ(std::string(after, 5), "after");
  };
  read(bytes, true);
  Bytes moved = bytes;
  moved[2 + 13] = 9;  // the start field names another place
  read(moved, false);
  Bytes tooLong = bytes;
  tooLong[2 + 17] = 100;  // the size runs past the stream
  read(tooLong, false);
  Bytes tooShort = bytes;
  tooShort[2 + 17] = 20;  // the size does not cover the header
  read(tooShort, false);
  Bytes longName = bytes;
  longName[2 + 1] = 1;  // a name of 265 bytes
  read(longName, false);
}

TEST_F(SaveGameTest, ScreenshotNamesTakeTheFirstFreeNumber) {
  TempFolder folder;
  const std::string base = folder.Path();
  EXPECT_EQ(std::string(FirstFreeScreenshotName(base.c_str()).AsChar()), base + "/Shot0000.bmp");
  for (int n = 0; n < 5; ++n) std::ofstream(base + "/Shot000" + std::to_string(n) + ".bmp") << "x";
  EXPECT_EQ(std::string(FirstFreeScreenshotName(base.c_str()).AsChar()), base + "/Shot0005.bmp");
  std::remove((base + "/Shot0000.bmp").c_str());
  EXPECT_EQ(std::string(FirstFreeScreenshotName(base.c_str()).AsChar()), base + "/Shot0000.bmp");
  // Past the four digits the number grows one.
  char name[32];
  for (int n = 0; n < 10000; ++n) {
    std::snprintf(name, sizeof name, "/Shot%04d.bmp", n);
    std::ofstream(base + name) << "x";
  }
  EXPECT_EQ(std::string(FirstFreeScreenshotName(base.c_str()).AsChar()), base + "/Shot10000.bmp");
  std::ofstream(base + "/Shot10000.bmp") << "x";
  EXPECT_EQ(std::string(FirstFreeScreenshotName(base.c_str()).AsChar()), base + "/Shot10001.bmp");
  // Without a graphics device nothing is saved.
  EXPECT_EQ(engine->TakeScreenshot().Len(), 0);
}

}  // namespace
}  // namespace enginetest
