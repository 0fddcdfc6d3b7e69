/*
 * Turns a PlayerController into a fixed-size record and back. Saving is one chain of field writes;
 * loading is split in two, with Read filling and checking a separate Record and Apply copying it
 * into the live object. The order of fields in Save and Read is the format itself, so a change to
 * one needs the same change in the other. Apply checks nothing and relies on Read having returned
 * true.
 */
#include "physics/object/PlayerController.h"

#include <cmath>

#include "core/files/GFile.h"
#include "physics/character/MPPlayerController.h"

namespace {

template <class T>
bool SaveField(GFile* file, const T& value) {
  // A short write counts as failure. The byte count comes from T, so the argument's exact type
  // decides how much room the field takes in the record.
  return file->Write(&value, int(sizeof value)) == int(sizeof value);
}
bool SaveVector(GFile* file, const Vector& v) {
  return SaveField(file, v.x) && SaveField(file, v.y) && SaveField(file, v.z);
}

template <class T>
bool LoadField(GFile* file, T& value) {
  return file->Read(&value, int(sizeof value)) == int(sizeof value);
}
// The target is overwritten even when the finite test fails, so it must be something the caller
// can throw away, as Read's Record is.
bool LoadFloat(GFile* file, float& value) { return LoadField(file, value) && std::isfinite(value); }
bool LoadVector(GFile* file, Vector& v) {
  return LoadFloat(file, v.x) && LoadFloat(file, v.y) && LoadFloat(file, v.z);
}

// In the record's bits byte, 0x20 and 0x40 differ in meaning from stateBits, where they are
// kAttachRequested and kRiding; masking with kControllerBits keeps those two out.
constexpr uint8_t kJumpHeldBit = 0x20;
constexpr uint8_t kCarriedFlagBit = 0x40;
constexpr uint8_t kGravityCancelBit = 0x80;
constexpr uint8_t kControllerBits = 0x1F;
constexpr uint8_t kRestoredFlag = 0x01;
constexpr uint8_t kRideFlag = 0x02;

}  // namespace

PlayerController::PlayerController() = default;
PlayerController::~PlayerController() = default;

bool PlayerController::Save(GFile* file, int32_t frame) const {
  uint8_t bits = stateBits & kControllerBits;
  if (jumpHeldThroughLanding) bits |= kJumpHeldBit;
  if (carriedFlag) bits |= kCarriedFlagBit;
  if (gravityCancel) bits |= kGravityCancelBit;
  const int32_t reserved = 0;
  // Riding and asking to ride share one flag. With stateBits 0x42 (riding, in air), bits gets 0x02
  // and lastFlags gets 0x02 from the ride; Apply turns them into 0x22, in air and asking to ride.
  const uint8_t lastFlags = uint8_t((positionRestored ? kRestoredFlag : 0) |
                                    (Has(kRiding) || Has(kAttachRequested) ? kRideFlag : 0));
  // The chain stops at the first failed write, so a false result can leave part of a record in the
  // file.
  return SaveField(file, stepTime) && SaveField(file, bits) &&
         SaveField(file, uint8_t(shockedInAir)) && SaveField(file, jumpKeyTimer) &&
         SaveField(file, airTimer) && SaveField(file, groundTimer) &&
         SaveVector(file, takeoffDirection) && SaveField(file, takeoffActions) &&
         SaveField(file, word) && SaveField(file, shockDuration) && SaveField(file, shockTimer) &&
         SaveField(file, bunnyHopTimer) && SaveVector(file, lastVelocity) &&
         SaveField(file, speed) && SaveField(file, slideCounter) &&
         SaveField(file, timeMultiplier) && SaveField(file, carried1) &&
         SaveField(file, carried2) && SaveField(file, carried3) && SaveField(file, carried4) &&
         SaveField(file, reserved) && SaveField(file, reserved) && SaveField(file, reserved) &&
         SaveField(file, landingSpeed) && SaveVector(file, storedPosition) &&
         SaveField(file, int32_t(uint32_t(frame) - uint32_t(frameNumber))) &&
         SaveField(file, lastFlags);
}

bool PlayerController::Read(GFile* file, Record& r) {
  uint8_t shocked = 0;
  int32_t reserved[3];
  bool ok = LoadFloat(file, r.stepTime) && LoadField(file, r.bits) && LoadField(file, shocked) &&
            shocked <= 1 && LoadFloat(file, r.jumpKeyTimer) && LoadFloat(file, r.airTimer) &&
            LoadFloat(file, r.groundTimer) && LoadVector(file, r.takeoffDirection) &&
            LoadField(file, r.takeoffActions) && LoadField(file, r.word) &&
            LoadFloat(file, r.shockDuration) && LoadFloat(file, r.shockTimer) &&
            LoadFloat(file, r.bunnyHopTimer) && LoadVector(file, r.lastVelocity) &&
            LoadFloat(file, r.speed) && LoadField(file, r.slideCounter) &&
            r.slideCounter <= kMaxSlideCounter && LoadFloat(file, r.timeMultiplier);
  for (float& value : r.carried) ok = ok && LoadFloat(file, value);
  ok = ok && LoadField(file, reserved) && LoadFloat(file, r.landingSpeed) &&
       LoadVector(file, r.storedPosition) && LoadField(file, r.frameAge) &&
       LoadField(file, r.lastFlags) && r.lastFlags <= (kRestoredFlag | kRideFlag);
  r.shockedInAir = shocked != 0;
  return ok;
}

void PlayerController::Apply(const Record& r, int32_t frame) {
  stepTime = r.stepTime;
  stateBits = uint8_t((r.bits & kControllerBits) | ((r.lastFlags & kRideFlag) ? kAttachRequested : 0));
  jumpHeldThroughLanding = (r.bits & kJumpHeldBit) != 0;
  carriedFlag = (r.bits & kCarriedFlagBit) != 0;
  shockedInAir = r.shockedInAir;
  jumpKeyTimer = r.jumpKeyTimer;
  airTimer = r.airTimer;
  groundTimer = r.groundTimer;
  takeoffDirection = r.takeoffDirection;
  takeoffActions = r.takeoffActions;
  word = r.word;
  shockDuration = r.shockDuration;
  shockTimer = r.shockTimer;
  bunnyHopTimer = r.bunnyHopTimer;
  lastVelocity = r.lastVelocity;
  speed = r.speed;
  slideCounter = r.slideCounter;
  timeMultiplier = r.timeMultiplier;
  carried1 = r.carried[0];
  carried2 = r.carried[1];
  carried3 = r.carried[2];
  carried4 = r.carried[3];
  landingSpeed = r.landingSpeed;
  storedPosition = r.storedPosition;
  // Unsigned arithmetic keeps a wrapping counter well defined. Saved at frame 1000 with
  // frameNumber 990, the age is 10; loaded at frame 5, this gives -5, which is still 10 frames
  // ago.
  frameNumber = int32_t(uint32_t(frame) - uint32_t(r.frameAge));
  positionRestored = (r.lastFlags & kRestoredFlag) != 0;
  underbody = nullptr;
}
