#pragma once
// PlayerController: what a player's physics object (kind 100) keeps between
// movement steps. The single-player movement (PhysicsObject::PlayerAction)
// reads and writes its bits and timers; in the other engine states it also
// owns the character's MPPlayerController, which moves the player from
// commands instead (the object's body is then pinned and follows it).
//
// Its save record (inside the physics object's, 120 bytes, little-endian):
//
//   size  content
//   4     float step time
//   1     state bits 0x01-0x10; 0x20 jump held through landing; 0x40 the
//         carried flag; 0x80 a gravity-cancel action exists
//   1     bool shocked in air
//   4 x 3 float jump key timer, air timer, ground timer
//   12    takeoff direction
//   4 x 2 int32 takeoff actions, word
//   4 x 3 float shock duration, shock timer, bunny-hop timer
//   12    last velocity
//   4     float speed
//   1     uint8 slide counter (0 to 10)
//   4     float time multiplier
//   4 x 4 float carried values 1 to 4
//   12    reserved (written 0, not read)
//   4     float landing speed
//   12    stored position
//   4     int32 frame age (the world's frame counter minus the frame of the
//         last anti-tunnelling test)
//   1     bit 0 position restored, bit 1 riding or asking to ride an
//         underbody
//
// Reading takes the whole record before it changes anything, and refuses
// one that runs short, holds a value that is not finite, a bool that is not
// 0 or 1, or a slide counter above 10.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include "core/math/Vector.h"
#include "physics/actions/PhysicsActions.h"
#include "platform/physics/KitBody.h"

class GFile;
class MPPlayerController;

struct PlayerController {
  // State bits.
  static constexpr uint8_t kStepping = 0x01;
  static constexpr uint8_t kInAir = 0x02;
  static constexpr uint8_t kLanded = 0x04;
  static constexpr uint8_t kDoubleJumped = 0x08;
  static constexpr uint8_t kShocked = 0x10;
  static constexpr uint8_t kAttachRequested = 0x20;
  static constexpr uint8_t kRiding = 0x40;
  static constexpr int kRecordSize = 120;
  static constexpr uint8_t kMaxSlideCounter = 10;

  PlayerController();
  ~PlayerController();
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  float stepTime = 0;
  // Cancels part of the world's gravity while the engine runs in slow
  // motion (in the kit world then).
  KitRef<GravityAction> gravityCancel;
  uint8_t stateBits = kInAir;
  KitRef<KitBody> underbody;
  Vector underbodyOffset{0, 0, 0};
  float jumpKeyTimer = 0;  // > 0 held that long; < 0 released that long
  float airTimer = 1.0f;   // since a jump began
  float groundTimer = 0;   // since the last landing
  Vector takeoffDirection{0, 0, 0};
  int32_t takeoffActions = 0;
  int32_t word = 2;
  float shockDuration = 0;
  float shockTimer = 10.0f;
  float bunnyHopTimer = 0;
  Vector lastVelocity{0, 0, 0};
  // The engine position after the last correction (multiplayer: before the
  // last command).
  Vector storedPosition{0, 0, 0};
  int32_t frameNumber = 0;
  bool positionRestored = false;
  float landingSpeed = 0;
  float speed = 0;
  uint8_t slideCounter = 0;
  float timeMultiplier = 1.0f;
  bool jumpHeldThroughLanding = false;
  bool shockedInAir = false;
  // Carried through save games unchanged.
  float carried1 = -100.0f;
  float carried2 = 0;
  bool carriedFlag = false;
  float carried3 = 0;
  float carried4 = 0;
  // Outside the single-player state: the character's command movement.
  std::unique_ptr<MPPlayerController> mpController;

  bool Has(uint8_t bit) const { return (stateBits & bit) != 0; }
  void Set(uint8_t bit, bool on) { stateBits = on ? stateBits | bit : stateBits & ~bit; }

  // Writes the record; frame is the world's frame counter.
  bool Save(GFile* file, int32_t frame) const;

  // A record read whole, applied by Apply.
  struct Record;
  // Reads the record; false (record unusable) as the header says.
  static bool Read(GFile* file, Record& record);
  // Takes the record's values. The gravity-cancel action is the caller's
  // (hasGravityCancel tells it); the underbody is not kept, a ride becomes a
  // request to ride.
  void Apply(const Record& record, int32_t frame);
};

struct PlayerController::Record {
  float stepTime = 0;
  uint8_t bits = 0;
  bool shockedInAir = false;
  float jumpKeyTimer = 0, airTimer = 0, groundTimer = 0;
  Vector takeoffDirection;
  int32_t takeoffActions = 0, word = 0;
  float shockDuration = 0, shockTimer = 0, bunnyHopTimer = 0;
  Vector lastVelocity;
  float speed = 0;
  uint8_t slideCounter = 0;
  float timeMultiplier = 1;
  float carried[4] = {};
  float landingSpeed = 0;
  Vector storedPosition;
  int32_t frameAge = 0;
  uint8_t lastFlags = 0;
  bool HasGravityCancel() const { return (bits & 0x80) != 0; }
};
