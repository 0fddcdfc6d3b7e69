#pragma once
// PhysicsTweaks: the tunable physics constants, each named by its path in
// the scripts' Tweak table (Tweak.PlayerMove.PlayerSpeed is
// playerMove.playerSpeed) or in Cfg. The physics engine holds one set;
// player movement, multiplayer movement, underwater physics, active meshes
// and breakable glass read it. A new set holds the defaults below.
//
// Reading from the scripts (ReadFromScript) takes every key of the tables
// Tweak.PlayerMove, Tweak.MultiPlayerMove, Tweak.GlobalData,
// Tweak.PromodePlayerMove, Tweak.Underwater, Tweak.ActiveMeshesDeactivator,
// Tweak.Glass and Cfg.NetcodeEnemyPredictionInterpolation as the script
// handle's conversion gives it (a missing or mistyped key reads as 0 or
// false, and that is stored), then clamps: both ShockedTime values <= 0
// become 0.00001, MultiPlayerMove.DecelerationWhenWalking is held to 0..1,
// Underwater.RaiseLinear and RaiseAngular below 1 become 1.
//
// The tweak block carries the multiplayer values from a server to its
// clients (little-endian, no gaps):
//
//   offset  size  content
//   0       2     uint16 block length in bytes, these two included: 151
//   2       4 x34 values 1 to 34 (floats, in BlockFields order)
//   138     1     value 35, PromodePlayerMove.DoubleJump (1 true, 0 false)
//   139     4     value 36
//   143     4     value 37
//   147     4     value 38, MultiPlayerMove.DecelerationWhenWalking
//
// A reader takes the values that lie wholly inside the block's length, in
// order, and leaves the rest as they were (an older sender's shorter
// block); it skips what follows them up to the length (a newer sender's
// longer block). A block whose length runs past the message's bytes is
// damaged: nothing is taken and the message is marked overrun.

#include <cstdint>

class UdpMessage;

struct TweakPlayerMove {
  float absoluteVerticalVelocityBelowWhichDoubleJumpHappens = 1.0f;
  float secondsWhenYouCanBunnyHopAfterLanding = 0.2f;
  float secondsWhenYouCanBunnyHopBeforeLanding = 0.2f;
  float playerSpeed = 9.0f;
  float bunnyHopAcceleration = 0.1f;
  float jumpStrength = 1.1f;
  float stairsUpSpeed = 1.0f;
  float stairsDownSpeed = 1.0f;
  float maximalItemPushMass = 2500.0f;
  float maximalBunnyHopSpeed = 40.0f;
  float slowdownDuringJump = 20.0f;
  float strongAirControl = 0.2f;
  float weakAirControl = 0.002f;
  float iceSlideModifier = 0.1f;
  float iceSlideAngleModifier = 0.5f;
  float playerSpeedIce = 12.0f;
  float slopeAngleToSlide = 45.0f;
  float shockedTime = 0.5f;
  float explosionShockedTime = 0.1f;
  float underwaterSpeed = 10.0f;
  float speedOfDecelerationUnderwater = 0.2f;
  bool normalizeMovementVectorUnderwater = false;
};

struct TweakGlobalData {
  float gravity = 19.62f;
  float minimalFallSpeedToDisableJump = -10.0f;
};

struct TweakMultiPlayerMove {
  float absoluteVerticalVelocityBelowWhichDoubleJumpHappens = 1.0f;
  float secondsWhenYouCanBunnyHopAfterLanding = 0.2f;
  float secondsWhenYouCanBunnyHopBeforeLanding = 0.2f;
  float playerSpeed = 9.0f;
  float accelerationWhenWalking = 1.0f;
  float decelerationWhenWalking = 1.0f;
  float bunnyHopAcceleration = 0.1f;
  float jumpStrength = 1.1f;
  float stairsUpSpeed = 1.0f;
  float stairsDownSpeed = 1.0f;
  float maximalItemPushMass = 2500.0f;
  float maximalBunnyHopSpeed = 40.0f;
  float slowdownDuringJump = 20.0f;
  float strongAirControl = 0.2f;
  float weakAirControl = 0.002f;
  float slopeAngleToSlide = 45.0f;
  float minimalTimeBetweenBunnyHops = 0.3f;
  float bunnyHopDifficulty = 0.0f;
  float shockedTime = 0.1f;
  float explosionShockedTime = 0.1f;
  float minimalExplosionImpulse = 0.9f;
  float knockbackMultiplier = 0.005f;
  float maxStepHeightWhileInAir = 0.7f;
  float maxStepHeight = 0.7f;
  float phantomTolerance = 0.1f;
  float overbounce = 1.01f;
  int32_t maxTimeToZeroCamera = 300;
  float minCameraCatchup = 0.02f;
  float maxCameraDiff = 0.5f;
  float maxCorrectPosSearchDist = 0.1f;
  bool alternateRocketJump = false;
  bool alternateRocketJumpOnlyMyRockets = false;
  float alternateRocketJumpWorkAboveThisStrength = 0.0f;
};

struct TweakPromodePlayerMove {
  float playerSpeed = 8.0f;
  float strafeSpeedModifier = 1.75f;
  float jumpStrength = 1.35f;
  float minimalFallSpeedToDisableJump = -10.0f;
  float groundFriction = 4.0f;
  float stopSpeedFactor = 0.5f;
  float groundFrictionModifierNearFalls = 2.0f;
  float airAcceleration = 10.0f;
  float groundAcceleration = 10.0f;
  float airMaxAccelerationSpeedModifier = 0.15f;
  float gravity = 19.62f;
  bool doubleJump = false;
  float secondsYouHaveSameSpeedAfterLanding = 0.1f;
  float horizontalSpeedAfterLandingMultiplier = 0.2f;
};

struct TweakUnderwater {
  float gravity = 0.1f;
  float raiseLinear = 2.0f;   // at least 1
  float raiseAngular = 1.5f;  // at least 1
};

struct TweakActiveMeshesDeactivator {
  float highFrequencyMinimalLinearVelocity = 0.5f;
  float highFrequencyMinimalAngularVelocity = 0.5f;
  float lowFrequencyMinimalLinearVelocity = 1.0f;
  float lowFrequencyMinimalAngularVelocity = 1.0f;
};

struct TweakGlass {
  float minimalGlassBreakMass = 20.0f;
  float minimalGlassBreakSpeed = 10.0f;
};

struct PhysicsTweaks {
  TweakPlayerMove playerMove;
  TweakGlobalData globalData;
  TweakMultiPlayerMove multiPlayerMove;
  // Block value 13; no Lua key: only the tweak block changes it.
  float multiPlayerMinimalFallSpeedToDisableJump = -10.0f;
  TweakPromodePlayerMove promodePlayerMove;
  TweakUnderwater underwater;
  TweakActiveMeshesDeactivator activeMeshesDeactivator;
  TweakGlass glass;
  // Cfg.NetcodeEnemyPredictionInterpolation.
  bool netcodeEnemyPredictionInterpolation = false;

  static constexpr uint16_t kBlockLength = 151;

  // Reads the tables from the scripts' state (GScript) and clamps; nothing
  // without an open state.
  void ReadFromScript();
  // Appends the tweak block at the message's write position.
  void PackIntoMessage(UdpMessage& message) const;
  // Reads a tweak block at the message's read position (see the header).
  // False, with nothing taken and the message marked overrun, when the
  // block's length runs past the message.
  bool ReadFromMessage(UdpMessage& message);
};
