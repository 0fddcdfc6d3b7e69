// The life of particles: spawning between the previous and the current
// position, the detail level's limits, death and rebirth, the curves of
// opacity and velocity (never NaN), warp and the bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "render/particles/ParticleSystem.h"

namespace {

// An emitter of the system whose particles stand still, are born at the
// origin of the spawn box and live long, so that each test sets only what
// it looks at.
class Simulation : public testing::Test {
 protected:
  void SetUp() override {
    emitter.system = &particles;
    emitter.spawnMin = emitter.spawnMax = Vector(0, 0, 0);
    emitter.velocityMin = emitter.velocityMax = Vector(0, 0, 0);
    emitter.endVelocityMin = emitter.endVelocityMax = Vector(0, 0, 0);
    emitter.accelerationMin = emitter.accelerationMax = Vector(0, 0, 0);
    emitter.lifeTimeMin = emitter.lifeTimeMax = 100;
    emitter.startSizeMin = emitter.startSizeMax = 1;
    emitter.endSizeMin = emitter.endSizeMax = 1;
    emitter.alphaBirth = emitter.alphaMiddle = emitter.alphaDeath = 1;
  }
  void TearDown() override { emitter.Restart(); }
  int Listed() const {
    int n = 0;
    for (const Particle* p = emitter.firstParticle; p; p = p->next) ++n;
    return n;
  }

  ParticleSystem particles;
  ParticleEmitter emitter;
};

TEST_F(Simulation, ATickSpreadsItsBirthsBetweenThePreviousAndTheCurrentPosition) {
  emitter.previousPosition = Vector(0, 0, 0);
  emitter.position = Vector(6, 0, 0);
  emitter.Restart();
  const float dt = 0.05f;
  emitter.Tick(dt);
  ASSERT_EQ(emitter.liveCount, 6);
  EXPECT_EQ(Listed(), 6);
  EXPECT_EQ(particles.Pool().count, 6);
  EXPECT_NEAR(emitter.spawnTimer, 0, 1e-6);
  int i = 0;
  for (const Particle* p = emitter.firstParticle; p; p = p->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p->position.x, float(i + 1), 1e-5);  // fraction (i + 1) / 6 of the way
    EXPECT_NEAR(p->age, float(i) * dt / 6, 1e-7);    // its first step
    EXPECT_EQ(p->firstStep, -2);
  }
}

TEST_F(Simulation, DetailLevelOneHalvesTheLimitOfEvolvingAndBurstEmitters) {
  particles.detailLevel = 1;
  emitter.particleLimit = 128;
  emitter.Restart();
  for (int t = 0; t < 50; ++t) {
    emitter.Tick(0.05f);
    ASSERT_LE(emitter.liveCount, 64);
  }
  EXPECT_EQ(emitter.liveCount, 64);

  // A burst: 64 births after the restart, then it ends with its last
  // particle.
  emitter.flags &= ~kEmitterEvolve;
  emitter.lifeTimeMin = emitter.lifeTimeMax = 1;
  emitter.Restart();
  for (int t = 0; t < 50; ++t) emitter.Tick(0.05f);
  EXPECT_EQ(emitter.spawnedCount, 64);
  EXPECT_EQ(emitter.liveCount, 0);
  EXPECT_FALSE(emitter.IsActive());
  EXPECT_EQ(particles.Pool().count, 0);

  // Level 0: nothing spawns.
  particles.detailLevel = 0;
  emitter.flags |= kEmitterEvolve;
  emitter.Restart();
  emitter.Tick(0.05f);
  EXPECT_EQ(emitter.liveCount, 0);
}

// A life of 0, and a particle whose age reaches its life exactly with the
// fade-out starting at 100 %, divide by empty spans: the curves end there
// instead (alpha on its plateau), and alpha, size, velocity and bounds stay
// numbers.
TEST_F(Simulation, EmptyCurveSpansNeverGiveNaN) {
  const struct {
    float life;
    float dt;
  } cases[] = {{0, 0.05f}, {1, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.life);
    emitter.lifeTimeMin = emitter.lifeTimeMax = c.life;
    emitter.alphaBirth = 0.8f;
    emitter.alphaMiddle = 0.4f;
    emitter.alphaDeath = 0;
    emitter.endSizeMin = emitter.endSizeMax = 3;
    emitter.velocityBlendStart = 50;
    emitter.velocityBlendEnd = 150;
    emitter.particleLimit = 1;
    emitter.flags &= ~kEmitterEvolve;
    emitter.Restart();
    int atTheEnd = 0;
    for (int t = 0; t < 6; ++t) {
      emitter.Tick(c.dt);
      for (const Particle* p = emitter.firstParticle; p; p = p->next) {
        EXPECT_FALSE(std::isnan(p->alpha));
        EXPECT_FALSE(std::isnan(p->size));
        EXPECT_FALSE(std::isnan(p->velocity.x));
        if (p->age == p->lifeTime) {
          ++atTheEnd;
          EXPECT_EQ(p->alpha, 0.4f);
          EXPECT_EQ(p->size, 3);
        }
      }
      if (emitter.liveCount > 0) {
        EXPECT_TRUE(std::isfinite(emitter.bounds.min.x));
        EXPECT_TRUE(std::isfinite(emitter.bounds.max.x));
      }
    }
    EXPECT_EQ(atTheEnd, 1);
    EXPECT_EQ(emitter.liveCount, 0);
  }
}

TEST_F(Simulation, OpacityRunsLinearlyOverTheLifeWithTheDefaultFades) {
  emitter.lifeTimeMin = emitter.lifeTimeMax = 1;
  emitter.alphaBirth = 1;
  emitter.alphaMiddle = emitter.alphaDeath = 0;
  emitter.particleLimit = 1;
  emitter.Restart();
  emitter.Tick(0.01f);  // born with first step 0
  for (float age : {0.25f, 0.5f, 0.75f}) {
    emitter.Tick(0.25f);
    ASSERT_EQ(emitter.liveCount, 1);
    EXPECT_NEAR(emitter.firstParticle->alpha, 1 - age, 1e-5) << age;
  }
}

TEST_F(Simulation, APassedLifeEndsAParticleBeforeItMovesAndAnImmortalOneStartsAgain) {
  emitter.velocityMin = emitter.velocityMax = Vector(1, 0, 0);
  emitter.endVelocityMin = emitter.endVelocityMax = Vector(1, 0, 0);
  emitter.lifeTimeMin = emitter.lifeTimeMax = 0.5f;
  emitter.particleLimit = 1;
  emitter.Restart();
  emitter.Tick(0.01f);
  emitter.Tick(0.4f);
  ASSERT_EQ(emitter.liveCount, 1);
  EXPECT_NEAR(emitter.firstParticle->position.x, 0.4f, 1e-5);
  emitter.flags &= ~kEmitterEvolve;  // no new birth to take its place
  emitter.Tick(0.2f);
  EXPECT_EQ(emitter.liveCount, 0);

  emitter.flags |= kEmitterEvolve;
  emitter.immortal = 1;
  emitter.Restart();
  emitter.Tick(0.01f);
  emitter.Tick(0.4f);
  emitter.Tick(0.2f);  // past its life: reborn at age 0, and it moves
  ASSERT_EQ(emitter.liveCount, 1);
  EXPECT_EQ(emitter.firstParticle->age, 0);
  EXPECT_NEAR(emitter.firstParticle->position.x, 0.6f, 1e-5);

  // Deactivate(0): no births, the immortal particle dies at the end of its
  // life, then the emitter goes inactive.
  emitter.Deactivate(0);
  EXPECT_TRUE(emitter.IsActive());
  emitter.Tick(0.3f);
  EXPECT_EQ(emitter.liveCount, 1);
  emitter.Tick(0.3f);
  EXPECT_EQ(emitter.liveCount, 0);
  EXPECT_FALSE(emitter.IsActive());
  EXPECT_EQ(particles.Pool().count, 0);
}

TEST_F(Simulation, WarpWrapsParticlesLeavingTheSpawnBoxAndFadedOnesStayOutOfTheBounds) {
  emitter.position = emitter.previousPosition = Vector(10, 0, 0);
  emitter.spawnMin = Vector(-1, -1, -1);
  emitter.spawnMax = Vector(1, 1, 1);
  emitter.flags |= kEmitterWarp;
  emitter.particleLimit = 2;
  emitter.Restart();
  emitter.Tick(0.02f);
  ASSERT_EQ(emitter.liveCount, 2);
  Particle* wrapped = emitter.firstParticle;
  wrapped->position = Vector(11.5f, 0, 0);
  emitter.alphaBirth = emitter.alphaMiddle = emitter.alphaDeath = 0.001f;
  emitter.Tick(0.01f);
  EXPECT_NEAR(wrapped->position.x, 9.5f, 1e-5);
  EXPECT_GT(emitter.bounds.min.x, emitter.bounds.max.x);  // nothing visible: still empty
}

TEST_F(Simulation, RestartGivesEveryParticleBackAndAssigningAMasterEmptiesTheCopy) {
  emitter.particleLimit = 10;
  emitter.Restart();
  emitter.Tick(0.1f);
  ASSERT_EQ(particles.Pool().count, 10);
  ParticleEmitter copy;
  copy.system = &particles;
  copy.particleLimit = 10;
  copy.Restart();
  copy.Tick(0.1f);
  ASSERT_EQ(particles.Pool().count, 20);
  copy = emitter;  // the overwritten copy's particles go back to the pool
  EXPECT_EQ(particles.Pool().count, 10);
  EXPECT_EQ(copy.liveCount, 0);
  EXPECT_EQ(copy.firstParticle, nullptr);
  EXPECT_EQ(copy.particleLimit, 10);
  emitter.Restart();
  EXPECT_EQ(particles.Pool().count, 0);
  EXPECT_EQ(emitter.firstParticle, nullptr);
}

}  // namespace
