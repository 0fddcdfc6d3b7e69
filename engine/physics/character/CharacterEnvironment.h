#pragma once
// What the character movement asks of the engine around it: the movement
// tweaks, the level's ladder zones, the clock of the display smoothing and
// the fall-impact message. The engine's own environment reads them from the
// engine system object (the physics engine's tweaks, the loaded world's
// zones, the system driver's clock, the script's message queue); without an
// engine, a physics engine or a world it answers the tweaks' defaults, no
// ladder, time 0 and sends nothing. Tests pass their own.
//
// Main thread only.

#include <cstdint>

#include "core/math/Vector.h"

class Entity;
struct PhysicsTweaks;

class CharacterEnvironment {
 public:
  virtual ~CharacterEnvironment() = default;
  virtual const PhysicsTweaks& Tweaks() const = 0;
  // The point lies in a ladder zone of the level.
  virtual bool NearLadder(const Vector& point) const = 0;
  // The point lies in an ice zone of the level (single-player movement).
  virtual bool OnIce(const Vector&) const { return false; }
  // The level's frame counter (one more each frame).
  virtual int32_t FrameCounter() const { return 0; }
  // Milliseconds of the engine's clock.
  virtual uint32_t NowMs() const = 0;
  // "PLAYER_HIT_GROUND" for the entity (may be null) with the impact, the
  // vertical speed before the landing minus the speed after it.
  virtual void HitGround(Entity* entity, float impact) = 0;
};

// The engine's own environment (never null).
CharacterEnvironment& GetEngineCharacterEnvironment();
// The environment of the players made from now on and of the single-player
// movement: the engine's own unless another is installed.
CharacterEnvironment& GetCharacterEnvironment();
// Installs one (null: the engine's own) and returns the one before. Not
// owned.
CharacterEnvironment* SetCharacterEnvironment(CharacterEnvironment* environment);
