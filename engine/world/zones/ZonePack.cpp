/*
 * Copies the shapes of a list of zones into flat arrays and finds the first zone holding a point.
 * Build appends in list order, so a position in ends_ is also the zone's index, which Find
 * returns. Changed shapes show up after the next Build.
 */
#include "world/zones/ZonePack.h"

#include "world/zones/Zone.h"

void ZonePack::Build(const DynamicArray<Zone*>& zones) {
  Clear();
  ends_.reserve(size_t(zones.Size()));
  boxes_.reserve(size_t(zones.Size()));
  for (int z = 0; z < zones.Size(); ++z) Append(*zones[z]);
}

void ZonePack::Append(const Zone& zone) {
  if (zone.IsBoxZone()) {
    boxes_.push_back(zone.Box());
    ends_.push_back(uint32_t(planes_.size()) | kBox);
    return;
  }
  // An unused box keeps boxes_ in step with ends_, since Find indexes both by z.
  boxes_.emplace_back();
  const ConvexVolumeResizable& planes = zone.Planes();
  for (int i = 0; i < planes.Size(); ++i) planes_.push_back(planes[i]);
  ends_.push_back(uint32_t(planes_.size()));
}

void ZonePack::Clear() {
  ends_.clear();
  planes_.clear();
  boxes_.clear();
}

int ZonePack::Find(const Vector& point) const {
  const Plane* plane = planes_.data();
  const Plane* const first = plane;
  for (size_t z = 0; z < ends_.size(); ++z) {
    const uint32_t word = ends_[z];
    // Planes run from the previous end to this one: ends 6 and 11 give the second zone planes 6 to
    // 10. A box zone repeats the previous end, so plane need not move past it.
    const Plane* const end = first + (word & ~kBox);
    if (word & kBox) {
      if (boxes_[z].Contains(point)) return int(z);
      continue;
    }
    // Written as the zones write it, so that a point that is not a number
    // answers as it does there.
    while (plane != end && !(plane->Distance(point) > 0.0f)) ++plane;
    if (plane == end) return int(z);
    plane = end;
  }
  return -1;
}
