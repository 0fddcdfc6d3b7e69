/*
 * Samples the registered bodies and puts whole islands to sleep once they have all but stopped.
 * Update feeds the step's time to two separate clocks; when one runs out, its test gathers
 * candidate bodies, expands them to islands through IslandsOf and requires every member to pass
 * before Deactivate. Per-body state lives in four vectors sharing one index, so entries must be
 * added to and removed from all of them together.
 */
#include "physics/events/HardDeactivator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/physics/KitWorld.h"

namespace {

constexpr uint8_t kStillSamples = 3;

bool HasIsland(const KitBody& body) { return body.GetWorld() != nullptr; }

// The islands of the bodies a test found, each once, as their members: one
// pass over each world (a hard deactivator's bodies share one) for all of
// them, so a sample stays linear in the bodies registered.
std::vector<std::vector<KitBody*>> IslandsOf(const std::vector<KitBody*>& found) {
  std::vector<std::vector<KitBody*>> islands;
  std::vector<KitBody*> rest = found;
  while (!rest.empty()) {
    // Used unchecked, so callers pass only bodies that are in a world. The front body itself
    // always lands in here, so each pass shortens rest and the loop ends.
    KitWorld* world = rest.front()->GetWorld();
    std::vector<KitBody*> here, elsewhere;
    for (KitBody* body : rest) (body->GetWorld() == world ? here : elsewhere).push_back(body);
    std::vector<std::vector<KitBody*>> ofWorld;
    world->GetIslands(here, ofWorld);
    for (std::vector<KitBody*>& island : ofWorld)
      if (!island.empty()) islands.push_back(std::move(island));
    rest.swap(elsewhere);
  }
  return islands;
}

void Deactivate(const std::vector<KitBody*>& island) {
  for (KitBody* member : island) member->Deactivate();
}

bool Advance(float& clock, float period, float dt) {
  clock += dt;
  if (clock < period) return false;
  // Drops the whole periods and keeps the remainder: with period 0.3, a clock at 0.25 and a dt of
  // 0.4 make 0.65, so 0.6 goes and 0.05 stays.
  clock -= std::floor(clock / period) * period;
  return true;
}

}  // namespace

HardDeactivator::HardDeactivator(float period, float threshold)
    : linearThreshold(0.05f * 0.05f),
      angularThreshold(0.001f * 0.001f),
      positionPeriod(period),
      positionThreshold(threshold) {}

void HardDeactivator::AddBody(KitBody& body) {
  bodies.push_back(&body);
  stillCounts.push_back(0);
  lastPositions.push_back(body.GetCentreOfMassInWorld());
  // At clock 0 a full period still lies ahead, so the body can be judged at the very next sample.
  joinedInPeriod.push_back(positionClock > 0 ? 1 : 0);
}

void HardDeactivator::RemoveBody(KitBody& body) {
  const auto it = std::find(bodies.begin(), bodies.end(), &body);
  if (it == bodies.end()) return;
  const size_t i = size_t(it - bodies.begin());
  bodies[i] = bodies.back();
  stillCounts[i] = stillCounts.back();
  lastPositions[i] = lastPositions.back();
  joinedInPeriod[i] = joinedInPeriod.back();
  // The set is keyed by address; a stale entry would make a later body at the same address count
  // as still.
  stillAtLastSample.erase(&body);
  bodies.pop_back();
  stillCounts.pop_back();
  lastPositions.pop_back();
  joinedInPeriod.pop_back();
}

void HardDeactivator::Update(float dt) {
  PositionTest(dt);
  VelocityTest(dt);
}

void HardDeactivator::PositionTest(float dt) {
  // A period of 0 or less switches this test off, which also keeps Advance from dividing by it.
  if (!(positionPeriod > 0) || !Advance(positionClock, positionPeriod, dt)) return;
  std::vector<KitBody*> candidates;
  for (size_t i = 0; i < bodies.size(); ++i) {
    KitBody& body = *bodies[i];
    if (!HasIsland(body)) continue;
    const Vector p = body.GetCentreOfMassInWorld();
    const bool watchedWholePeriod = joinedInPeriod[i] == 0;
    joinedInPeriod[i] = 0;
    if (watchedWholePeriod && body.IsActive() &&
        (p - lastPositions[i]).LengthSq() < positionThreshold)
      candidates.push_back(&body);
    // Stored for sleeping bodies too, so one that wakes is measured from the latest sample.
    lastPositions[i] = p;
  }
  stillAtLastSample.clear();
  stillAtLastSample.insert(candidates.begin(), candidates.end());
  if (candidates.empty()) return;
  for (const std::vector<KitBody*>& island : IslandsOf(candidates)) {
    const bool still = std::all_of(island.begin(), island.end(), [&](KitBody* m) {
      return m->GetMotion() == KitMotion::Keyframed || stillAtLastSample.count(m) != 0;
    });
    if (still) Deactivate(island);
  }
}

void HardDeactivator::VelocityTest(float dt) {
  if (!Advance(velocityClock, kVelocityPeriod, dt)) return;
  std::vector<KitBody*> candidates;
  for (size_t i = 0; i < bodies.size(); ++i) {
    KitBody& body = *bodies[i];
    if (!HasIsland(body)) continue;
    if (!body.IsActive()) {
      stillCounts[i] = 0;
      continue;
    }
    const bool still = body.GetAngularVelocity().LengthSq() < angularThreshold &&
                       body.GetLinearVelocity().LengthSq() < linearThreshold;
    if (!still) {
      stillCounts[i] = 0;
    } else if (stillCounts[i] == kStillSamples) {
      // The count stays at its maximum, so a body whose island was refused is proposed again at
      // the next still sample.
      candidates.push_back(&body);
    } else {
      ++stillCounts[i];
    }
  }
  if (candidates.empty()) return;
  const float limit = linearThreshold * 10.0f;
  for (const std::vector<KitBody*>& island : IslandsOf(candidates)) {
    const bool slow = std::all_of(island.begin(), island.end(), [&](KitBody* m) {
      const float inverse = m->GetInverseMass();
      const float speedSq = m->GetLinearVelocity().LengthSq();
      // Squared speed over mass: a member without mass that moves at all
      // is above any limit.
      if (inverse == 0) return speedSq == 0;
      // Heavier members may move faster: at mass 30 the squared speed may reach 0.025, about 0.16
      // units per second, but at mass 3 only 0.0025, which is 0.05.
      return 30.0f * speedSq * inverse <= limit;
    });
    if (slow) Deactivate(island);
  }
}
