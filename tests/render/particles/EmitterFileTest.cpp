// Emitter files: what a file's keys make of an emitter, the file written
// back in its section and key order with every default, and the particle
// system handing out masters and instances by file name (names that would
// leave the emitter folder refused).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/objects/ConfigFile.h"
#include "render/particles/ParticleSystem.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"

namespace {

// Parses the text from memory and applies it to a freshly constructed emitter, so a field the text
// doesn't name still holds its default. The case table relies on this: a check can mix values from
// the text with defaults. The emitter is not attached to a particle system here; a test that wants
// to simulate it must set that itself.
ParticleEmitter Read(const std::string& text) {
  ConfigFile config;
  config.Parse(text.data(), text.size());
  ParticleEmitter emitter;
  ReadEmitterConfig(config, emitter);
  return emitter;
}

// Reads in binary mode so that the \r\n line ends reach the comparison unchanged. A path that
// cannot be opened gives an empty string, which then fails the comparison in the calling test.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EmitterFile, AFileWithOnlyATextureSavesBackWithEverySectionInOrderAndEveryDefault) {
  TempFolder folder;
  const std::string in = folder.Path() + "/spark_in", out = folder.Path() + "/spark_out";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load below opens it.
  std::ofstream(in) << "[General]\r\nTexture = spark\r\n";
  ParticleSystem particles;
  ParticleEmitter emitter;
  ASSERT_EQ(particles.LoadEmitter(emitter, in.c_str()), 1);
  ASSERT_NE(particles.SaveEmitter(emitter, out.c_str()), 0);
  // Several lines show derived values. The end velocity repeats the velocity and AccelMax repeats
  // Acceleration because the input names neither, and SpawnRate comes back as 100.00 although the
  // emitter holds an interval. Material and WarpTex have no line here, while an emitter with a
  // material writes both.
  const char* expected =
      "[General]\r\nTexture = spark\r\nTexAnimFPS = 10\r\nType = 1\r\nBlendMode = 1\r\n"
      "UseColorRange = 1\r\nDepthTest = 1\r\nUseRandomNormal = 0\r\nEvolve = 1\r\nWarp = 0\r\n"
      "MaxParticles = 128\r\nSpawnRate = 100.00\r\nKillDist = 0.00\r\n\r\n"
      "[EditorPosition]\r\nPos.X = 0.00\r\nPos.Y = 0.00\r\nPos.Z = 0.00\r\n\r\n"
      "[PosRange]\r\nMin.X = -1.00\r\nMin.Y = -1.00\r\nMin.Z = -1.00\r\nMax.X = 1.00\r\n"
      "Max.Y = 1.00\r\nMax.Z = 1.00\r\n\r\n"
      "[Velocity]\r\nMin.X = -80.00\r\nMin.Y = -6.00\r\nMin.Z = 0.00\r\nMax.X = -64.00\r\n"
      "Max.Y = 6.00\r\nMax.Z = 0.00\r\nAcceleration.X = 0.00\r\nAcceleration.Y = -0.10\r\n"
      "Acceleration.Z = 0.00\r\nAccelMax.X = 0.00\r\nAccelMax.Y = -0.10\r\nAccelMax.Z = 0.00\r\n"
      "\r\n"
      "[VelocityEnd]\r\nMin.X = -80.00\r\nMin.Y = -6.00\r\nMin.Z = 0.00\r\nMax.X = -64.00\r\n"
      "Max.Y = 6.00\r\nMax.Z = 0.00\r\n\r\n"
      "[Color]\r\nMin.X = 0.50\r\nMin.Y = 0.10\r\nMin.Z = 0.00\r\nMax.X = 1.00\r\n"
      "Max.Y = 0.50\r\nMax.Z = 0.00\r\nAlphaMin = 0.80\r\nAlphaMax = 0.00\r\nAlphaMid = 0.00\r\n"
      "FadeTimeMin = 100.00\r\nFadeTimeMax = 100.00\r\nVelBlendMin = 100.00\r\n"
      "VelBlendMax = 100.00\r\nRotationMin = 0.00\r\nRotationMax = 0.00\r\n\r\n"
      "[SizeLife]\r\nStartSizeMin = 2.00\r\nStartSizeMax = 4.00\r\nEndSizeMin = 8.00\r\n"
      "EndSizeMax = 12.00\r\nLifeTimeMin = 0.50\r\nLifeTimeMax = 0.80\r\nImmortal = 0\r\n\r\n"
      "[SparkEmitter]\r\nThicknessMin = 0.30\r\nThicknessMax = 0.50\r\nLengthMin = 0.30\r\n"
      "LengthMax = 0.50\r\n\r\n";
  // The whole file is compared, so key order, number format, blank lines and the empty line after
  // the last section all count. A new key or a changed default has to be entered in the text
  // above.
  EXPECT_EQ(Slurp(out), expected);

  // A file that cannot be opened leaves the emitter as it was.
  emitter.particleLimit = 7;
  EXPECT_EQ(particles.LoadEmitter(emitter, (folder.Path() + "/missing").c_str()), 0);
  // 7 differs from the default of 128, so a load that reset the emitter before finding the file
  // missing would show here.
  EXPECT_EQ(emitter.particleLimit, 7);
  EXPECT_EQ(emitter.textureName, String("spark"));
}

// Each row is read into its own emitter, so rows cannot affect one another and may stand in any
// order. The lambdas capture nothing, which lets them convert to the plain function pointer in the
// table.
TEST(EmitterFile, KeysAndTheirReadingRules) {
  const struct {
    const char* text;
    const char* check;
    bool (*holds)(const ParticleEmitter&);
  } cases[] = {
      {"[General]\nBlendMode = 128", "128 reads as add",
       [](const ParticleEmitter& e) { return e.blendMode == 2; }},
      {"[General]\nBlendMode = 3", "other numbers stay",
       [](const ParticleEmitter& e) { return e.blendMode == 3; }},
      {"[General]\nBlendMode = 64", "64 reads as 4",
       [](const ParticleEmitter& e) { return e.blendMode == 4; }},
      {"[General]\nBlendMode = 256", "256 reads as 5",
       [](const ParticleEmitter& e) { return e.blendMode == 5; }},
      {"[General]\nKillDist = 10", "the kill distance is kept squared",
       [](const ParticleEmitter& e) { return e.killDistanceSquared == 100; }},
      {"[General]\nSpawnRate = 50", "the interval is 1 / rate",
       [](const ParticleEmitter& e) { return std::fabs(e.spawnInterval - 0.02f) < 1e-7f; }},
      {"[General]\nSpawnRate = 0", "rate 0 never spawns",
       [](const ParticleEmitter& e) { return std::isinf(e.spawnInterval); }},
      {"[General]\nEvolve = 2\nWarp = 3\nUseRandomNormal = 1", "flags take the lowest bit",
       [](const ParticleEmitter& e) {
         // Evolve = 2 is binary 10, whose lowest bit is 0, so it clears a flag that is on by
         // default. Warp = 3 is binary 11 and sets one that is off by default. All three flags
         // thus move away from their defaults.
         return !(e.flags & kEmitterEvolve) && (e.flags & kEmitterWarp) &&
                (e.flags & kEmitterRandomNormal);
       }},
      {"[General]\nMaterial = particle_warp", "the warp material brings the warp texture",
       [](const ParticleEmitter& e) { return e.warpTextureName == String("warp"); }},
      {"[General]\nMaterial = particle_warp\nWarpTex = ripple", "unless one is named",
       [](const ParticleEmitter& e) { return e.warpTextureName == String("ripple"); }},
      {"[Velocity]\nAcceleration.Y = -5", "an acceleration sets both ends",
       [](const ParticleEmitter& e) {
         // Only the named component changes: x keeps its default of 0, while y goes from -0.1 to
         // -5 at both ends.
         return e.accelerationMin.y == -5 && e.accelerationMax.y == -5 &&
                e.accelerationMin.x == 0;
       }},
      {"[Velocity]\nAcceleration.Y = -5\nAccelMax.Y = 5", "AccelMax then sets the maximum",
       [](const ParticleEmitter& e) {
         return e.accelerationMin.y == -5 && e.accelerationMax.y == 5;
       }},
      {"[Velocity]\nMin.X = 3\nMax.Z = 4\n[VelocityEnd]\nMin.Y = 9",
       "an absent end velocity takes the velocity",
       [](const ParticleEmitter& e) {
         // The fallback works per component. The minimum takes x = 3 from [Velocity], y = 9 from
         // [VelocityEnd] and z = 0 from the defaults; the maximum takes -64 and 6 from the
         // defaults and z = 4 from [Velocity].
         return e.endVelocityMin == Vector(3, 9, 0) && e.endVelocityMax == Vector(-64, 6, 4);
       }},
      {"[Color]\nAlphaMax = 0.25", "the middle alpha defaults to the alpha at death",
       [](const ParticleEmitter& e) { return e.alphaMiddle == 0.25f && e.alphaDeath == 0.25f; }},
      {"[color]\nrotationmax = 2", "names match without case; the rotation range starts at 0",
       [](const ParticleEmitter& e) { return e.rotationSpeedMin == 0 && e.rotationSpeedMax == 2; }},
      {"[SizeLife]\nLifeTimeMin = nan\nLifeTimeMax = inf\nStartSizeMin = 1e39",
       "numbers that are not finite are ignored",
       [](const ParticleEmitter& e) {
         // 1e39 is a finite number as written but lies beyond the largest float, about 3.4e38, so
         // it counts as not finite too. The defaults 0.5, 0.8 and 2 remain.
         return e.lifeTimeMin == 0.5f && e.lifeTimeMax == 0.8f && e.startSizeMin == 2;
       }},
      {"[General]\nMaxParticles = 99999999999", "integers saturate",
       [](const ParticleEmitter& e) { return e.particleLimit == INT32_MAX; }},
  };
  // EXPECT lets the remaining rows run after a failure, and the message names the rule and the
  // text that broke it.
  for (const auto& c : cases) EXPECT_TRUE(c.holds(Read(c.text))) << c.check << "\n" << c.text;
}

// The widest ranges a file can give, run through the simulation: the
// numbers saturate, so every particle's curves and the emitter's bounds stay
// numbers (a size from 3e38 to -3e38 was not one).
TEST(EmitterFile, TheWidestRangesAFileGivesKeepEveryParticleANumber) {
  // Declared before the emitter so that it is destroyed after it: the emitter's particles belong
  // to this system's pool.
  ParticleSystem particles;
  ParticleEmitter wild = Read(
      "[General]\nSpawnRate = 1e30\nMaxParticles = 64\nType = 2\n"
      "[PosRange]\nMin.X = -3e38\nMax.X = 3e38\n"
      "[Velocity]\nMin.Y = -3e38\nMax.Y = 3e38\nAcceleration.Z = -3e38\nAccelMax.Z = 3e38\n"
      "[Color]\nAlphaMin = 1\nAlphaMid = 1\nAlphaMax = 1\nRotationMin = -3e38\n"
      "RotationMax = 3e38\n"
      "[SizeLife]\nStartSizeMin = 3e38\nStartSizeMax = -3e38\nEndSizeMin = -3e38\n"
      "EndSizeMax = 3e38\nLifeTimeMin = 3e38\nLifeTimeMax = -3e38\n"
      "[SparkEmitter]\nThicknessMin = -3e38\nThicknessMax = 3e38\n");
  // Held to 1e18, a range spans at most 2e18 and even a square, 1e36, fits a float. Unclamped,
  // 3e38 - (-3e38) = 6e38 would already overflow to infinity.
  EXPECT_EQ(wild.spawnMin.x, -1e18f);
  // The start size runs from high to low in the text, and the clamp keeps that order: the minimum
  // stays the larger end.
  EXPECT_EQ(wild.startSizeMin, 1e18f);
  // The system has to be set before Restart and Tick, because births draw their particles from its
  // pool.
  wild.system = &particles;
  wild.Restart();
  for (int tick = 0; tick < 4; ++tick) wild.Tick(0.05f);
  // Without a live particle the loop below would pass without checking anything.
  ASSERT_GT(wild.liveCount, 0);
  for (const Particle* p = wild.firstParticle; p; p = p->next) {
    ASSERT_TRUE(std::isfinite(p->size) && std::isfinite(p->alpha) && std::isfinite(p->thickness))
        << p->size << " " << p->alpha << " " << p->thickness;
    ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y) &&
                std::isfinite(p->position.z));
  }
  EXPECT_TRUE(std::isfinite(wild.bounds.min.x) && std::isfinite(wild.bounds.max.z));
  // Gives the particles back to the pool while the system still exists.
  wild.Restart();
}

TEST(EmitterFile, WrittenNumbersReadBackTheSame) {
  TempFolder folder;
  const std::string in = folder.Path() + "/in", out = folder.Path() + "/out";
  // These values are stored in another form than they are written: 10 becomes 100 (squared), 50
  // becomes 0.02 (1 / rate) and blend mode 128 becomes 2. Saving has to undo the first two; the
  // blend mode is written as 2, which reads back as 2.
  std::ofstream(in) << "[General]\nKillDist = 10\nSpawnRate = 50\nTexAnimFPS = 12\n"
                       "BlendMode = 128\nMaterial = particle_warp\n";
  ParticleSystem particles;
  ParticleEmitter emitter;
  ASSERT_EQ(particles.LoadEmitter(emitter, in.c_str()), 1);
  ASSERT_NE(particles.SaveEmitter(emitter, out.c_str()), 0);
  const std::string text = Slurp(out);
  // The line ends on both sides pin the whole line: without the closing one, "BlendMode = 2" would
  // also match a value of 256.
  for (const char* line : {"\r\nKillDist = 10.00\r\n", "\r\nSpawnRate = 50.00\r\n",
                           "\r\nTexAnimFPS = 12\r\n", "\r\nBlendMode = 2\r\n",
                           "\r\nMaterial = particle_warp\r\n", "\r\nWarpTex = warp\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // A fresh emitter, so the values checked below can only come from the saved file or the
  // defaults, not from the first load.
  ParticleEmitter again;
  ASSERT_EQ(particles.LoadEmitter(again, out.c_str()), 1);
  EXPECT_EQ(again.killDistanceSquared, 100);
  EXPECT_EQ(again.blendMode, 2);
  EXPECT_EQ(again.textureAnimationRate, 12);
  // The rate has been through 1 / x more than once, so the interval is compared with a tolerance.
  EXPECT_NEAR(again.spawnInterval, 0.02f, 1e-7);
}

// The system reads ../Data/Scripts/Emitters/<name> from the program's
// folder: a scratch tree with bin/ and data/scripts/emitters/.
class EmitterFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("mkdir -p " + folder.Path() + "/bin " + folder.Path() +
                           "/data/scripts/emitters")
                              .c_str()),
              0);
    // A limit of 40 can be told apart from the default of 128, which is what a master without a
    // file gets.
    Write("sparks", "[General]\r\nTexture = spark\r\nMaxParticles = 40\r\n");
  }
  // Opening the stream truncates an existing file, so writing the same name again replaces its
  // contents; the reload test depends on that.
  void Write(const char* name, const char* text) {
    std::ofstream(folder.Path() + "/data/scripts/emitters/" + name, std::ios::binary) << text;
  }

  TempFolder folder;
};

// Emitters are compared by address. A let-go instance is handed out again at the same address, so
// a pointer kept after clearing the active bit may later refer to someone else's emitter.
TEST_F(EmitterFolder, InstancesShareTheirMasterAndAFreeInstanceIsTakenAgain) {
  ScopedDirectory bin(folder.Path() + "/bin");
  ASSERT_TRUE(bin.entered);
  ParticleSystem particles;
  ParticleEmitter* first = particles.CreateEmitter("sparks", false);
  ASSERT_NE(first, nullptr);
  // The master was made by the CreateEmitter call above. This call only looks it up, and returns
  // null for a name that was never created.
  ParticleEmitter* master = particles.GetMasterEmitter("sparks");
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->particleLimit, 40);
  EXPECT_EQ(first->master, master);
  EXPECT_EQ(first->particleLimit, 40);
  EXPECT_EQ(first->system, &particles);
  EXPECT_TRUE(first->IsActive());

  ParticleEmitter* second = particles.CreateEmitter("sparks", false);
  EXPECT_NE(second, first);  // the first is active
  EXPECT_EQ(second->master, master);

  first->flags &= ~kEmitterActive;  // let go by its effect (no owner)
  EXPECT_EQ(particles.CreateEmitter("sparks", false), first);
  EXPECT_TRUE(first->IsActive());

  // A reload reads the file into the master only; instances keep their
  // copies until they are updated with the master.
  Write("sparks", "[General]\r\nTexture = spark\r\nMaxParticles = 12\r\n");
  // The second argument asks for the reload. The first two instances are still active, so neither
  // is reused and their old limits can be checked below.
  ParticleEmitter* third = particles.CreateEmitter("sparks", true);
  EXPECT_EQ(master->particleLimit, 12);
  EXPECT_EQ(third->particleLimit, 12);  // made from the reloaded master
  EXPECT_EQ(first->particleLimit, 40);
  particles.UpdateAllEmittersWithMaster(master);
  EXPECT_EQ(first->particleLimit, 12);
  EXPECT_EQ(second->particleLimit, 12);
  // Null is accepted here and must simply return.
  particles.UpdateAllEmittersWithMaster(nullptr);

  // A missing file gives a master of defaults.
  ParticleEmitter* missing = particles.CreateEmitter("nothing_here", false);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->particleLimit, 128);
  EXPECT_EQ(particles.GetMasterEmitter(nullptr), nullptr);
  EXPECT_EQ(particles.GetMasterEmitter("unknown"), nullptr);
}

// Names come from level records, saves and scripts: one that would lead
// out of the emitter folder makes nothing and reads nothing.
TEST_F(EmitterFolder, NamesLeavingTheEmitterFolderAreRefused) {
  std::ofstream(folder.Path() + "/data/secret", std::ios::binary)
      << "[General]\r\nMaxParticles = 1\r\n";
  ScopedDirectory bin(folder.Path() + "/bin");
  ASSERT_TRUE(bin.entered);
  ParticleSystem particles;
  // Covers no name, an empty one, a direct climb, a climb hidden behind a subfolder, the backslash
  // form and an absolute path.
  const char* const refused[] = {nullptr, "", "../secret", "sub/../../secret",
                                 "..\\secret", "/etc/passwd"};
  for (const char* name : refused) {
    SCOPED_TRACE(name ? name : "(null)");
    // A missing file would still give an emitter with defaults, so null here means that the name
    // itself was refused.
    EXPECT_EQ(particles.CreateEmitter(name, false), nullptr);
    // A refused name must not leave a master behind either.
    EXPECT_EQ(particles.GetMasterEmitter(name), nullptr);
  }
  // A good name still works after the refusals.
  EXPECT_NE(particles.CreateEmitter("sparks", false), nullptr);
}

}  // namespace
