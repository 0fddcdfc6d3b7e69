#pragma once
// ZonePack: the world's normal zones packed for the point look-up
// (World::FindZone), which walks every zone for every query. The planes of
// all zones lie in one array, zone after zone, and each zone is one word
// (where its planes end, and whether it is a box zone), so the walk reads
// memory in order and never goes through a zone object.
//
// It is a copy: a zone that joins the end of the list is appended to it,
// and the world builds it again whenever zones leave the list or one of
// them changes shape (Zone's shape setters tell the world they belong
// to). Answers are the zones' own: a box zone tests its
// box, any other its planes, n . p - d <= 0 for every plane (on a plane
// counts as inside, no planes holds every point).

#include <cstdint>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

class Zone;

class ZonePack {
 public:
  void Build(const DynamicArray<Zone*>& zones);
  // The zone packed after the others (a zone that joins the end of the
  // list: no need to pack the others again).
  void Append(const Zone& zone);
  void Clear();
  // The first zone holding the point, -1 for none.
  int Find(const Vector& point) const;

 private:
  static constexpr uint32_t kBox = 0x80000000u;

  // Per zone: where its planes end in planes_, kBox set for a box zone
  // (which has no planes here; its box is in boxes_ at the zone's place).
  std::vector<uint32_t> ends_;
  std::vector<Plane> planes_;
  std::vector<BoundingBox> boxes_;
};
