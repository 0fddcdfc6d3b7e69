#include "physics/engine/HullCache.h"

String HullCache::Key(const char* ownerName, const char* partName, bool variantC) {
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
  if (to == from || !(from != 0)) return;
  const float f = to / from;
  for (Vector& v : vertices) v = v * f;
  for (Plane& p : planes) p.d *= f;
}
