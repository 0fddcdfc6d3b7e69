#pragma once
// MPPlayerController: the deterministic, command-driven movement of one
// character (a player's physics object, kind 100) in the multiplayer
// states. A server and its clients run the same commands from the same
// state and reach the same place: the movement is the engine's own code
// (the kit never simulates the character's body, which is keyframed and
// placed where the movement says), velocities are kept quantised to 16
// bits per axis between steps, commands run in sub-steps of at most 25 ms
// (a longer one is halved, recursively: 60 ms runs as 4 x 15), and the
// floating-point environment is fixed for the run (MovementFloatScope).
//
// One command (PlayerInput: milliseconds, buttons, yaw, pitch) advances the
// character: walking with acceleration and a speed register, jumping, bunny
// hopping, air control, sliding on steep slopes, ladder climbing, a shocked
// state after explosions, and the fall-impact message "PLAYER_HIT_GROUND".
// The box is swept through the world by the CharacterPhantom and moved by
// collide-and-slide with steps up and down (CharacterMoves.cpp).
//
// Inputs from outside are checked before anything moves: a time, velocity
// or position that is not finite is refused (nothing changes), a float
// time beyond a second counts as an overlong command (30 ms, as any command
// of 256 ms or more), velocities are clamped by the quantisation (about
// +-190 m/s).
//
// Ownership: the controller owns its phantom and its recording file; the
// world, the body and the environment are the caller's and must outlive it
// (the body may be set to null and changed with SetBody).
//
// Main thread only, outside kit steps.

#include <cstdint>
#include <memory>
#include <string>

#include "physics/character/CharacterMath.h"
#include "physics/character/CharacterPhantom.h"

class CharacterEnvironment;
class Entity;
class GFile;
class KitBody;
class KitWorld;
struct PhysicsTweaks;

// One movement command of a character (the network code carries it).
struct PlayerInput {
  static constexpr uint32_t kForward = 0x02;
  static constexpr uint32_t kBackward = 0x04;
  static constexpr uint32_t kLeft = 0x08;   // minus the side vector
  static constexpr uint32_t kRight = 0x10;  // plus the side vector
  static constexpr uint32_t kJump = 0x20;
  static constexpr uint32_t kMoveButtons = 0x1E;
  static constexpr uint32_t kAllButtons = 0x3E;
  // Radians per unit.
  static constexpr float kYawUnit = 9.5876727e-05f;    // pi / 32767
  static constexpr float kPitchUnit = 4.7938363e-05f;  // pi / 65534

  uint8_t msec = 0;
  uint32_t buttons = 0;
  int16_t yaw = 0;
  int16_t pitch = 0;
};

// The authoritative movement state.
struct MoveState {
  uint8_t msec = 0;  // time still to move
  Vec4 position;     // the box's centre; y is up
  Vec4 velocity;     // m/s
  uint8_t stepOffset = 0;  // cm the box stands above its ground reference
  float cameraFix = 0;     // m the view is lowered after a step up
};

// A working copy of a MoveState for one slide.
struct SlideState {
  uint8_t msec = 0;
  Vec4 position;
  Vec4 velocity;
  float referenceHeight = 0;  // the ground reference level
  float cameraFix = 0;
};

struct MPPlayerControllerInfo {
  Vec4 position{0, 0, 0, 0};
  Vec4 halfExtents{0.5f, 0.5f, 1.0f, 0};
};

class MPPlayerController {
 public:
  // The velocity is kept in 16-bit units between steps (quantVelocity,
  // CharacterMath.h).
  static constexpr float kQuantUnit = kVelocityUnit;
  static constexpr int kMaxSubStepMs = 25;
  static constexpr float kGravity = 29.43f;
  static constexpr float kOverbounce = 1.01f;
  static constexpr float kLadderStepOut = 0.7f;

  // The half extents a physics object of the given size gets.
  static Vec4 HalfExtentsForSize(float size) {
    return Vec4(0.4f * size, 1.1f * size, 0.4f * size, 0);
  }

  // Half extents that are not positive finite numbers become the defaults
  // (0.5, 0.5, 1.0); a position that is not finite becomes the origin.
  MPPlayerController(const MPPlayerControllerInfo& info, KitWorld& world, KitBody* body,
                     CharacterEnvironment& environment);
  ~MPPlayerController();
  MPPlayerController(const MPPlayerController&) = delete;
  MPPlayerController& operator=(const MPPlayerController&) = delete;

  // Ends a recording; the phantom is dropped with the controller.
  void Release();

  // --- Commands ----------------------------------------------------------------
  // The body (null: none) for the phantom; called before every command.
  CharacterPhantom& SetBody(KitBody* body);
  KitBody* Body() const { return body_; }
  // Adds float seconds to the command being built (input.msec): whole
  // milliseconds, the rest carried. A time that is not a finite number of
  // zero or more adds nothing.
  void AccumulateCommandTime(float seconds);
  // The command being built (fromNetwork false) and the last one run.
  PlayerInput input;
  PlayerInput lastInput;
  // Runs input (fromNetwork false; copied to lastInput) or lastInput
  // (fromNetwork true; copied to input). Nothing without a body in a world.
  void ExecuteCommand(bool fromNetwork);
  // Moves the state on by ms without a command (no input, no acceleration):
  // the display's prediction of a copy.
  void PredictMove(MoveState& m, unsigned ms);

  // --- From outside -------------------------------------------------------------
  // Adds dv to the velocity (refused when not finite); an influence.
  void AddVelocity(const Vec4& dv);
  // Sets the velocity (refused when not finite); an influence.
  void SetVelocity(const Vec4& v);
  // Teleports the box (refused when not finite); an influence.
  void SetPosition(const Vec4& p);
  void SetShocked() { shockTimeMs = 0; }
  // The box is on something within factor x 0.18 x its half height below.
  bool FloorCheck(float factor);
  // The body's owning entity (property 1), or null.
  Entity* GetEntity() const;

  // --- Display (CharacterDisplay.cpp) --------------------------------------------
  // Eases the drawn position and yaw towards the state and decays the camera
  // fix; writes the body's place.
  void UpdateDisplay(bool smooth);
  // Takes the body out of the kit's simulation (keyframed, with no velocity
  // of its own to carry it between placings). Another player's copy runs
  // no commands: a world frame that places it pins it, or its body would
  // fall and be pushed through the level between frames.
  void PinBody();

  // --- Recording (MovementRecord.cpp) --------------------------------------------
  // Opens path for writing (an earlier recording is ended first); false,
  // with nothing recorded, when it cannot be created.
  bool StartRecording(const char* path);
  bool IsRecording() const { return recordFile_ != nullptr; }
  // Writes the end byte and closes the file.
  void EndRecording();
  struct ReplayResult {
    bool opened = false;
    int commands = 0;
    int states = 0;
    int snaps = 0;      // recorded states whose position differed (> 0.001)
    std::string error;  // empty when the file ended well
  };
  // Runs a recording's commands on this character, snapping the state to
  // each recorded one. A record that runs short, an unknown tag or a state
  // that is not finite ends the replay there (error says which), with every
  // whole record before it applied.
  ReplayResult ReplayMovement(const char* path);
  // The same from an open file, from its current position (left open).
  ReplayResult ReplayMovement(GFile& file);
  // Reads one state record's body (after its tag): false, changing nothing,
  // when it runs short or holds a position that is not finite. snapped
  // tells whether the position was replaced.
  bool ApplyRecordedState(GFile& file, bool* snapped = nullptr);

  // --- State ----------------------------------------------------------------------
  MoveState state;
  Vec4 displayPosition;
  Vec4 halfExtents;
  Vec4 lastGoodPosition;
  // The position before the current command (the player record's "position
  // before the move").
  Vec4 commandStartPosition;
  float cosMaxSlope = 0;
  float timeAccumulator = 0;
  uint32_t moveButtons = PlayerInput::kForward;
  uint32_t airButtons = 0;
  float prevVerticalVelocity = 0;
  uint8_t mpByte = 0;
  uint8_t jumpLocked = 0;
  uint8_t inAir = 1;
  uint8_t hopWindow = 0;
  uint8_t airControl = 0;
  uint8_t onGround = 0;
  int32_t influenceCount = 0;
  uint16_t shockTimeMs = 10000;
  uint8_t jumpHeldMs = 0;
  uint8_t landedMs = 0;
  uint16_t speedLimit = 0;
  int16_t quantVelocity[3] = {0, 0, 0};
  float savedVerticalVelocity = 0;
  uint8_t savedMsec = 0;
  float stepHeight = 0;
  // Display state.
  int16_t targetYaw = 0;
  int16_t displayYaw = 0;
  float displayCameraFix = 0;
  uint32_t predictionTimeMs = 0;
  uint8_t predicting = 0;
  // The stuck-position search's generator (a 31-bit LCG of the controller's
  // own, so that two worlds search alike).
  uint32_t searchSeed = 1;

  // One more event a replay of the commands alone would not reproduce
  // (saturating: a recorded count may already stand at the top).
  void CountInfluence() {
    if (influenceCount < INT32_MAX) ++influenceCount;
  }
  // Stores the velocity quantised (state.velocity is left as it is).
  void QuantizeVelocity();
  // Test hooks: every sub-step RunCommand takes, as its milliseconds.
  void (*onSubStep)(void* context, int ms) = nullptr;
  void* onSubStepContext = nullptr;

  // The fall-impact rule: a landing from prev to now (vertical speeds)
  // sends "PLAYER_HIT_GROUND" when it answers true, with impact
  // prev - now.
  static bool IsHardLanding(float prev, float now) {
    return prev < now && prev < -20.0f && (prev - now) < -20.0f;
  }

  // --- Queries (CharacterQueries.cpp) ---------------------------------------------
  // The box is free at state.position; with depth, a start that only
  // touches counts as free and a stuck one answers its depth.
  bool IsPositionFree(float* depth = nullptr);
  // Puts a stuck box back where it was last free (or near it).
  void CorrectPosition();
  // The ground right below the box: its normal (towards the box) into n.
  bool GroundTrace(Vec4& n);
  // The normal of the ground under the box by a ray; n unchanged on a miss.
  void GroundNormalByRay(Vec4& n);

  // --- Moves (CharacterMoves.cpp) ---------------------------------------------------
  void WalkMove(MoveState& m);
  void LadderMove(MoveState& m);
  bool SlideMove(SlideState& s, bool allowStep);
  bool LadderSlideMove(SlideState& s, bool allowStep);
  float StepUp(SlideState& s);
  void StepDown(SlideState& s, float height);
  bool LadderStepOut(Vec4& p, const Vec4& v, Vec4& d);
  void LadderStepBack(Vec4& p, const Vec4& d);
  void DecayCameraFix(MoveState& m);

  const PhysicsTweaks& Tweaks() const;
  CharacterEnvironment& Environment() const { return environment_; }
  CharacterPhantom& Phantom() const { return *phantom_; }

 private:
  struct Sweep {
    bool hit = false;
    float fraction = 1;
    Vec4 normal;  // unit, from the box towards what it hit
    float distance = 0;
  };
  // Sweeps the box through the phantom's current region.
  Sweep SweepBox(const Vec4& from, const Vec4& to);
  // Sets the region and sweeps.
  Sweep SweepQuery(const KitAabb& region, const Vec4& from, const Vec4& to);
  KitAabb BoxAround(const Vec4& p) const;
  bool NearLadderAt(const Vec4& p) const;
  void RunCommand();
  void RunLadder(int ms, uint32_t buttons, bool nearLadder);
  void RunWalk(int ms, uint32_t buttons, bool nearLadder);
  // Push-apart from other characters: false when boxed in (the slide stops).
  bool PushApart(SlideState& s);
  // Clips v against the normal n (its fourth component with d).
  static void Clip(Vec4& v, const Vec4& n, float d);
  void RecordCommand();
  void RecordState();
  uint32_t NextSearchRandom();

  KitWorld& world_;
  KitBody* body_;
  CharacterEnvironment& environment_;
  std::unique_ptr<CharacterPhantom> phantom_;
  GFile* recordFile_ = nullptr;
};
