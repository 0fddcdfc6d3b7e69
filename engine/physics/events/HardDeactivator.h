#pragma once
// HardDeactivator: puts islands of bodies to sleep that the kit would leave
// jittering (piles of debris, props, ragdolls). Registered bodies are
// sampled at fixed periods, and an island (the bodies that touch each
// other, KitWorld::GetIsland) is put to sleep when:
//   - position test, every positionPeriod: every member is a registered
//     body that is awake and moved less than sqrt(positionThreshold) since
//     the last sample (keyframed members never count against it). A body
//     registered during a period is first judged at the end of the next
//     whole one: one made just before a sample (the pieces of a broken
//     item) has not had the time to move, and slept where it was made,
//     in the air;
//   - velocity test, every 0.3 s: some registered member has been still
//     (squared speed below 0.05^2, squared spin below 0.001^2) on four
//     samples running, and every member's 30 x squared speed / mass is at
//     most 10 x 0.05^2 (a member without mass that moves keeps it awake).
// A dt that spans several periods runs a test once and keeps the rest.
//
// Bodies are not referenced: the owners unregister a body (RemoveBody)
// before it goes, and register it once. Main thread only, between steps.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/math/Vector.h"

class KitBody;

class HardDeactivator {
 public:
  static constexpr float kVelocityPeriod = 0.3f;

  HardDeactivator(float positionPeriod, float positionThreshold);

  void AddBody(KitBody& body);
  // The last body takes the removed one's place.
  void RemoveBody(KitBody& body);
  void Update(float dt);

  // The body was a candidate of the last position test: registered,
  // watched a whole period and moved less than sqrt(positionThreshold) in
  // it (a piece spinning in place), whether or not its island slept.
  bool WasStill(const KitBody& body) const { return stillAtLastSample.count(&body) != 0; }

  int BodyCount() const { return int(bodies.size()); }
  KitBody* BodyAt(int i) const { return bodies[size_t(i)]; }
  int StillCount(int i) const { return stillCounts[size_t(i)]; }
  const Vector& LastPosition(int i) const { return lastPositions[size_t(i)]; }

  const float linearThreshold;
  const float angularThreshold;

 private:
  void PositionTest(float dt);
  void VelocityTest(float dt);

  float velocityClock = 0;
  float positionClock = 0;
  const float positionPeriod;
  const float positionThreshold;
  std::vector<KitBody*> bodies;
  std::vector<uint8_t> stillCounts;
  std::vector<Vector> lastPositions;
  // 1: registered during the current position period, not yet sampled.
  std::vector<uint8_t> joinedInPeriod;
  std::unordered_set<const KitBody*> stillAtLastSample;
};
