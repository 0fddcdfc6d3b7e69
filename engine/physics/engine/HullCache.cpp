/*
 * Stores hulls in two vectors and finds them through indexes that hold positions, not pointers,
 * because a growing vector moves its records. Named hulls go by a joined string key. Level hulls
 * go by a hash of their points, and a full comparison then settles whether the hit is real.
 */
#include "physics/engine/HullCache.h"

#include <cstring>

namespace {

// The points' bits, mixed a word at a time.
uint64_t PointsKey(const std::vector<Vector>& points) {
  // Starting from the count makes lists of different length begin from different states. Only x, y
  // and z are copied out, so nothing else a Vector may hold reaches the key.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ points.size();
  for (const Vector& p : points) {
    const float xyz[3] = {p.x, p.y, p.z};
    uint32_t bits[3];
    std::memcpy(bits, xyz, sizeof bits);
    for (uint32_t b : bits) {
      h = (h ^ b) * 0xFF51AFD7ED558CCDull;
      // The multiplication carries changes upwards only; this shift brings high bits back down
      // before the next word.
      h ^= h >> 29;
    }
  }
  return h;
}

bool SameBits(const std::vector<Vector>& a, const std::vector<Vector>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Comparing bits sets 0.0 and -0.0 apart, as PointsKey does, so equal lists have equal keys.
    const float x[3] = {a[i].x, a[i].y, a[i].z}, y[3] = {b[i].x, b[i].y, b[i].z};
    if (std::memcmp(x, y, sizeof x) != 0) return false;
  }
  return true;
}

}  // namespace

String HullCache::Key(const char* ownerName, const char* partName, bool variantC) {
  // Null names count as empty: owner "a", null part and variantC give "a::C".
  String key(ownerName ? ownerName : "");
  key += ":";
  key += partName ? partName : "";
  if (variantC) key += ":C";
  return key;
}

const HullRecord* HullCache::Find(const char* ownerName, const char* partName,
                                  bool variantC) const {
  const int* at = index.Find(Key(ownerName, partName, variantC));
  return at ? &records[size_t(*at)] : nullptr;
}

void HullCache::Insert(const char* ownerName, const char* partName,
                       const std::vector<Plane>& planes, const std::vector<Vector>& vertices,
                       float scale, bool variantC) {
  records.push_back(HullRecord{planes, vertices, scale});
  *index.Insert(Key(ownerName, partName, variantC)) = int(records.size()) - 1;
}

void HullCache::Rescale(std::vector<Plane>& planes, std::vector<Vector>& vertices, float from,
                        float to) {
  // A scale of 0 has no ratio to carry over, so the hull stays as it is.
  if (to == from || !(from != 0)) return;
  const float f = to / from;
  for (Vector& v : vertices) v = v * f;
  // Uniform scaling moves a face without turning it: from 2 to 3, f is 1.5 and an offset of 4
  // becomes 6.
  for (Plane& p : planes) p.d *= f;
}

LevelHullRecord* HullCache::FindLevelHull(const std::vector<Vector>& points) {
  // Different point lists may share a key, so each entry under it is compared in full.
  const auto [first, last] = levelIndex.equal_range(PointsKey(points));
  for (auto at = first; at != last; ++at)
    if (SameBits(levelHulls[at->second].points, points)) return &levelHulls[at->second];
  return nullptr;
}

LevelHullRecord& HullCache::InsertLevelHull(std::vector<Vector> points, std::vector<Plane> planes,
                                            std::vector<Vector> corners) {
  if (levelHulls.size() >= size_t(kMaxLevelHulls)) {
    // Both go together, since the index holds positions in levelHulls. The 4097th hull therefore
    // ends up alone, and earlier pointers are dead.
    levelHulls.clear();
    levelIndex.clear();
  }
  // The key must be worked out before the points are moved away.
  const uint64_t key = PointsKey(points);
  LevelHullRecord record;
  record.points = std::move(points);
  record.planes = std::move(planes);
  record.corners = std::move(corners);
  levelHulls.push_back(std::move(record));
  levelIndex.emplace(key, levelHulls.size() - 1);
  return levelHulls.back();
}
