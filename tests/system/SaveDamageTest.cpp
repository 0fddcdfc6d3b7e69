// A save of the sample game after play, with an entity of every saved kind
// (a ragdoll simulating, sounds and the music playing, the crate broken
// into active meshes, a path follower walking), cut short at many places
// and damaged in every section. A load either goes through or is refused
// whole: a refused load leaves the level exactly as it was, described
// before and after by everything a save holds of it (its own save) and by
// every entity's id, kind, name, list, place and parent. The log's line
// names the section that refused.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "audio/engine/SoundClock.h"
#include "physics/engine/PhysicsEngine.h"
#include "system/links/MilesSoundLink.h"
#include "tests/system/SampleGame.h"
#include "world/World.h"

namespace enginetest {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr float kDamageTick = 1.0f / 30;

// An entity of every saved kind, placed where the game's own things are,
// and a model thrown limp.
constexpr const char* kDamageEntities = R"lua(
local function placed(id) if id ~= 0 then WORLD.AddEntity(id) end return id end
local light = placed(ENTITY.Create(2, "", "damage light"))
LIGHT.Setup(light, 2, 0xFFFFFFFF, 0, -1, 0, 1)
ENTITY.SetPosition(light, 3, 2, 3)
local fx = placed(ENTITY.Create(3, "", "damage effect"))
ENTITY.SetPosition(fx, 12, 1, 5)
PARTICLE.AddEmitter(fx, "sparks")
PARTICLE.AddEmitter(fx, "smoke")
local limp = placed(ENTITY.Create(4, "biped", "damage model"))
ENTITY.SetPosition(limp, 3, 1, 3)
MDL.EnableRagdoll(limp, true)
local walking = placed(ENTITY.Create(4, "biped", "damage walker"))
ENTITY.SetPosition(walking, 5, 0, 3)
MDL.SetAnim(walking, "walk")
ENTITY.RegisterChild(walking, fx, true)
placed(ENTITY.Create(8, "", "damage billboard"))
placed(ENTITY.Create(10, "boxtrail", "damage trail"))
local sound = placed(ENTITY.Create(11, "", "damage sound"))
SND.Setup3D(sound, "hum", 2, 12, 0)
SND.Play(sound)
local mesh = placed(ENTITY.Create(1, "../Data/items/boxes.dat", "box"))
ENTITY.SetPosition(mesh, 12, 2, 5)
local hit, _, px, py, pz, _, _, _, _, id = WORLD.LineTrace(5, 1.2, 4, 20, 1.2, 4)
if hit then ENTITY.SpawnDecal(id, "scorch", px, py, pz, 1, 0, 0) end
SOUND3D.Play(SOUND3D.Create("hum"))
SOUND2D.Play(SOUND2D.Create("start"))
)lua";

class SaveDamage : public SampleGameTest {
 protected:
  void SetUp() override {
    // The engine's own sound engine, on OpenAL's silent back end.
    setenv("ALSOFT_DRIVERS", "null", 1);
    gameSound = MilesSoundLink(soundClock);
    SampleGameTest::SetUp();
    ASSERT_NE(engine->sound, nullptr);
  }

  // The sound state's times are ages on this clock, which stands still
  // between a load and the description after it.
  ManualSoundClock soundClock;

  // The level as a save holds it, and its entities.
  std::string Describe() {
    GMemFile file;
    file.OpenGrowable("describe", "", nullptr);
    if (!engine->world || !engine->SaveGame(&file)) return "no level";
    std::string out(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.GetSize()));
    World& world = *engine->world;
    char line[256];
    for (int id = 1; id < world.IdTableSize(); ++id) {
      const Entity* e = world.GetEntityByIndex(id);
      if (!e) continue;
      const Vector p = e->GetPosition();
      std::snprintf(line, sizeof line, "\n%d %d %s %d %a %a %a %u %d", id, int(e->kind),
                    e->name.AsChar() ? e->name.AsChar() : "", e->GetWorld() ? 1 : 0,
                    double(p.x), double(p.y), double(p.z), unsigned(e->flags),
                    e->GetParent() ? e->GetParent()->id : 0);
      out += line;
    }
    return out;
  }

  // The save, loaded from memory; what the engine logged.
  bool Load(const Bytes& bytes, std::vector<std::string>& logged) {
    GMemFile file;
    file.Open(const_cast<unsigned char*>(bytes.data()), long(bytes.size()), false);
    logged.clear();
    GEngineLog.SetCapture(&logged);
    const bool loaded = engine->LoadGame(&file);
    GEngineLog.SetCapture(nullptr);
    return loaded;
  }

  // Each section of the save as the engine's own writers write it: their
  // lengths, from the header on.
  std::vector<std::pair<std::string, size_t>> Sections(const Bytes& save) {
    World& world = *engine->world;
    const auto length = [](auto write) {
      GMemFile file;
      file.OpenGrowable("section", "", nullptr);
      EXPECT_TRUE(write(&file));
      return size_t(file.GetSize());
    };
    std::vector<std::pair<std::string, size_t>> out;
    out.emplace_back("the header", 6);
    out.emplace_back("the glass section", length([&](GFile* f) { return world.SaveGlasses(f); }));
    int32_t chunk = 0;
    std::memcpy(&chunk, &save[6 + out[1].second + 4 + 9 + 4], 4);
    out.emplace_back("the sound state", size_t(chunk));
    out.emplace_back("the physics section",
                     length([&](GFile* f) { return engine->physics->SavePhysics(f); }));
    out.emplace_back("the pathfinding section",
                     length([&](GFile* f) { return world.SavePathfinding(f); }));
    // The sound entities' records hold their sounds as the save's pause
    // leaves them: the entity section is what the others leave.
    out.emplace_back("the entity section", 0);
    out.emplace_back("the portal section",
                     length([&](GFile* f) { return world.SavePortalState(f); }));
    out.emplace_back("the zone section", length([&](GFile* f) { return world.SaveZoneState(f); }));
    size_t others = 0;
    for (const auto& section : out) others += section.second;
    out[5].second = save.size() - others;
    return out;
  }
};

// The places inside [from, to) a test looks at: every byte of a short
// stretch, else both ends and evenly spaced ones between.
std::vector<size_t> Places(size_t from, size_t to) {
  std::vector<size_t> out;
  if (to - from <= 48) {
    for (size_t at = from; at < to; ++at) out.push_back(at);
    return out;
  }
  for (size_t k = 0; k < 12; ++k) out.push_back(from + k);
  for (size_t k = 1; k < 24; ++k) out.push_back(from + 12 + (to - from - 24) * k / 24);
  for (size_t k = 12; k > 0; --k) out.push_back(to - k);
  return out;
}

TEST_F(SaveDamage, EveryRefusedLoadLeavesTheLevelAsItWas) {
  const auto play = [this](int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      soundClock.Advance(uint32_t(kDamageTick * 1000));
      GameTick(kDamageTick);
    }
  };
  play(60);
  ASSERT_TRUE(Run(kDamageEntities));
  play(20);
  ASSERT_EQ(LuaText("MDL.IsRagdoll(WORLD.FindEntityByName('damage model'))"), "true");

  GMemFile written;
  written.OpenGrowable("save", "", nullptr);
  ASSERT_TRUE(engine->SaveGame(&written));
  const Bytes save(written.GetPtr(), written.GetPtr() + written.GetSize());
  const std::vector<std::pair<std::string, size_t>> sections = Sections(save);
  // The physics section and the entity section begin with their tags.
  size_t at = 0;
  for (int s = 0; s < 5; ++s) at += sections[size_t(s)].second;
  ASSERT_EQ(save[at], 0x45);
  ASSERT_EQ(save[at + 1], 0x5E);
  at = sections[0].second + sections[1].second + sections[2].second;
  ASSERT_EQ(save[at], 0x47);
  ASSERT_EQ(save[at + 1], 0x5E);
  for (const auto& [name, size] : sections) EXPECT_GT(size, 0u) << name;

  // The good save loads (onto the level it was made of), and gives the
  // level back when a damaged one went through.
  std::vector<std::string> logged;
  ASSERT_TRUE(Load(save, logged));
  std::string before = Describe();
  const auto restore = [&] {
    if (!Load(save, logged)) {
      EXPECT_TRUE(Run("Game:Load()"));  // the level loaded again, then the save
      GMemFile file;
      file.Open(const_cast<unsigned char*>(save.data()), long(save.size()), false);
      EXPECT_TRUE(engine->LoadGame(&file));
    }
    before = Describe();
  };

  // Four kinds of damage at a place: its byte inverted, and four bytes
  // from it made -1, the largest float and a NaN.
  const uint32_t words[] = {0xFFFFFFFFu, 0x7F7FFFFFu, 0x7FC00000u};
  std::set<std::string> refusedIn;
  int cuts = 0, damaged = 0, refused = 0;
  size_t from = 0;
  for (const auto& [name, size] : sections) {
    SCOPED_TRACE(name);
    for (const size_t at : Places(from, from + size)) {
      std::vector<Bytes> tries;
      tries.emplace_back(save.begin(), save.begin() + long(at));
      Bytes flipped = save;
      flipped[at] ^= 0xFF;
      tries.push_back(flipped);
      for (const uint32_t word : words) {
        Bytes changed = save;
        std::memcpy(&changed[at], &word, std::min<size_t>(4, save.size() - at));
        tries.push_back(changed);
      }
      for (size_t t = 0; t < tries.size(); ++t) {
        (t == 0 ? cuts : damaged)++;
        if (Load(tries[t], logged)) {
          ASSERT_NE(t, 0u) << "a save cut at " << at << " loaded";
          ASSERT_NE(engine->world, nullptr);
          restore();
          continue;
        }
        ++refused;
        ASSERT_NE(engine->world, nullptr) << "at " << at << ", try " << t;
        const std::string after = Describe();
        ASSERT_TRUE(after == before) << "a refused load changed the level: " << name << ", at "
                                     << at << ", try " << t << "; the log said "
                                     << (logged.empty() ? "nothing" : logged.back());
        ASSERT_FALSE(logged.empty());
        const std::string& line = logged.back();
        EXPECT_NE(line.find("(the level runs on)"), std::string::npos) << line;
        for (const auto& section : sections)
          if (line.find(": " + section.first) != std::string::npos) refusedIn.insert(section.first);
      }
    }
    from += size;
  }
  std::printf("save damage: %zu bytes, %d cuts, %d damaged copies, %d refused\n", save.size(),
              cuts, damaged, refused);
  for (size_t s = 1; s < sections.size(); ++s)
    EXPECT_EQ(refusedIn.count(sections[s].first), 1u) << "nothing refused in " << sections[s].first;
}

}  // namespace
}  // namespace enginetest
