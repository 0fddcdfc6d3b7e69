#include "physics/events/HardDeactivator.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/KitWorld.h"

namespace {

constexpr uint8_t kStillSamples = 3;

bool HasIsland(const KitBody& body) { return body.GetWorld() != nullptr; }

// Islands found by one test, each once, as their members.
struct Islands {
  std::vector<std::vector<KitBody*>> list;
  void Add(const KitBody& body) {
    for (const std::vector<KitBody*>& island : list)
      if (std::find(island.begin(), island.end(), &body) != island.end()) return;
    std::vector<KitBody*> members;
    body.GetWorld()->GetIsland(body, members);
    if (!members.empty()) list.push_back(std::move(members));
  }
};

void Deactivate(const std::vector<KitBody*>& island) {
  for (KitBody* member : island) member->Deactivate();
}

bool Advance(float& clock, float period, float dt) {
  clock += dt;
  if (clock < period) return false;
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
}

void HardDeactivator::RemoveBody(KitBody& body) {
  const auto it = std::find(bodies.begin(), bodies.end(), &body);
  if (it == bodies.end()) return;
  const size_t i = size_t(it - bodies.begin());
  bodies[i] = bodies.back();
  stillCounts[i] = stillCounts.back();
  lastPositions[i] = lastPositions.back();
  bodies.pop_back();
  stillCounts.pop_back();
  lastPositions.pop_back();
}

void HardDeactivator::Update(float dt) {
  PositionTest(dt);
  VelocityTest(dt);
}

void HardDeactivator::PositionTest(float dt) {
  if (!(positionPeriod > 0) || !Advance(positionClock, positionPeriod, dt)) return;
  std::vector<KitBody*> candidates;
  Islands islands;
  for (size_t i = 0; i < bodies.size(); ++i) {
    KitBody& body = *bodies[i];
    if (!HasIsland(body)) continue;
    const Vector p = body.GetCentreOfMassInWorld();
    if (body.IsActive() && (p - lastPositions[i]).LengthSq() < positionThreshold) {
      candidates.push_back(&body);
      islands.Add(body);
    }
    lastPositions[i] = p;
  }
  for (const std::vector<KitBody*>& island : islands.list) {
    const bool still = std::all_of(island.begin(), island.end(), [&](KitBody* m) {
      return m->GetMotion() == KitMotion::Keyframed ||
             std::find(candidates.begin(), candidates.end(), m) != candidates.end();
    });
    if (still) Deactivate(island);
  }
}

void HardDeactivator::VelocityTest(float dt) {
  if (!Advance(velocityClock, kVelocityPeriod, dt)) return;
  Islands islands;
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
      islands.Add(body);
    } else {
      ++stillCounts[i];
    }
  }
  const float limit = linearThreshold * 10.0f;
  for (const std::vector<KitBody*>& island : islands.list) {
    const bool slow = std::all_of(island.begin(), island.end(), [&](KitBody* m) {
      const float inverse = m->GetInverseMass();
      const float speedSq = m->GetLinearVelocity().LengthSq();
      // Squared speed over mass: a member without mass that moves at all
      // is above any limit.
      if (inverse == 0) return speedSq == 0;
      return 30.0f * speedSq * inverse <= limit;
    });
    if (slow) Deactivate(island);
  }
}
