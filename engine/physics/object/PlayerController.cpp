#include "physics/object/PlayerController.h"

#include <cmath>

#include "core/files/GFile.h"
#include "physics/character/MPPlayerController.h"

namespace {

template <class T>
bool Put(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof value)) == int(sizeof value);
}
bool PutVector(GFile* file, const Vector& v) {
  return Put(file, v.x) && Put(file, v.y) && Put(file, v.z);
}

template <class T>
bool Get(GFile* file, T& value) {
  return file->Read(&value, int(sizeof value)) == int(sizeof value);
}
bool GetFloat(GFile* file, float& value) { return Get(file, value) && std::isfinite(value); }
bool GetVector(GFile* file, Vector& v) {
  return GetFloat(file, v.x) && GetFloat(file, v.y) && GetFloat(file, v.z);
}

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
  const uint8_t lastFlags = uint8_t((positionRestored ? kRestoredFlag : 0) |
                                    (Has(kRiding) || Has(kAttachRequested) ? kRideFlag : 0));
  return Put(file, stepTime) && Put(file, bits) && Put(file, uint8_t(shockedInAir)) &&
         Put(file, jumpKeyTimer) && Put(file, airTimer) && Put(file, groundTimer) &&
         PutVector(file, takeoffDirection) && Put(file, takeoffActions) && Put(file, word) &&
         Put(file, shockDuration) && Put(file, shockTimer) && Put(file, bunnyHopTimer) &&
         PutVector(file, lastVelocity) && Put(file, speed) && Put(file, slideCounter) &&
         Put(file, timeMultiplier) && Put(file, carried1) && Put(file, carried2) &&
         Put(file, carried3) && Put(file, carried4) && Put(file, reserved) &&
         Put(file, reserved) && Put(file, reserved) && Put(file, landingSpeed) &&
         PutVector(file, storedPosition) && Put(file, int32_t(uint32_t(frame) - uint32_t(frameNumber))) &&
         Put(file, lastFlags);
}

bool PlayerController::Read(GFile* file, Record& r) {
  uint8_t shocked = 0;
  int32_t reserved[3];
  bool ok = GetFloat(file, r.stepTime) && Get(file, r.bits) && Get(file, shocked) &&
            shocked <= 1 && GetFloat(file, r.jumpKeyTimer) && GetFloat(file, r.airTimer) &&
            GetFloat(file, r.groundTimer) && GetVector(file, r.takeoffDirection) &&
            Get(file, r.takeoffActions) && Get(file, r.word) && GetFloat(file, r.shockDuration) &&
            GetFloat(file, r.shockTimer) && GetFloat(file, r.bunnyHopTimer) &&
            GetVector(file, r.lastVelocity) && GetFloat(file, r.speed) &&
            Get(file, r.slideCounter) && r.slideCounter <= kMaxSlideCounter &&
            GetFloat(file, r.timeMultiplier);
  for (float& value : r.carried) ok = ok && GetFloat(file, value);
  ok = ok && Get(file, reserved) && GetFloat(file, r.landingSpeed) &&
       GetVector(file, r.storedPosition) && Get(file, r.frameAge) && Get(file, r.lastFlags) &&
       r.lastFlags <= (kRestoredFlag | kRideFlag);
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
  frameNumber = int32_t(uint32_t(frame) - uint32_t(r.frameAge));
  positionRestored = (r.lastFlags & kRestoredFlag) != 0;
  underbody = nullptr;
}
