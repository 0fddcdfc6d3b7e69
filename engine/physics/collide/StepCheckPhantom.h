#pragma once
// StepCheckPhantom: which bodies occupy a volume that a character wants to
// step into. The volume is a box where the step would go; Collect lists the
// world's bodies whose shapes overlap it (the kit's yes/no overlap test: no
// body is made for the box, no contact depth worked out) and that can block
// a step:
//   - a fixed body, unless its group is 27 (monster barriers);
//   - any other (moving, or fixed of group 27) only of group 1, 3 or 10 to
//     21, and only when keyframed or heavier than massThreshold.
// Main thread only, between kit steps.

#include <vector>

#include "platform/physics/KitWorld.h"

class StepCheckPhantom {
 public:
  explicit StepCheckPhantom(float threshold) : massThreshold(threshold) {}

  bool Admits(const KitBody& body) const;
  // The admitted bodies overlapping volume, by id; out is replaced (its
  // storage kept, so a caller that keeps it allocates nothing per check).
  void Collect(const KitWorld& world, const KitAabb& volume, std::vector<KitBody*>& out) const;

  const float massThreshold;
};
