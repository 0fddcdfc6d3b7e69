#pragma once
// HullCache: every convex hull the physics layer built from a point cloud,
// kept so that the next body made from the same mesh or ragdoll part reuses
// it, also at another scale. One cache serves the whole engine: the physics
// engine makes it and frees it, and nothing empties it in between (level
// changes keep it).
//
// Keys are owner name + ":" + part name, with ":C" appended for the C
// variant (a separate entry of the same kind of hull). The owner is a
// ragdoll description's owner name or a world mesh's creation name; the
// part is the ragdoll body's or the mesh's own name. Keys are hashed into
// 32 buckets; Insert does not look for the key first (callers insert only
// after Find failed), and Find returns the newest entry of a key.
//
// A record keeps the hull as it was built: its corner points and its face
// planes (outward unit normals, Plane's convention), with the scale of the
// point cloud. A caller that wants another scale rescales its own copy
// (Rescale). Main thread only.

#include <vector>

#include "core/base/HashMap.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

struct HullRecord {
  std::vector<Plane> planes;
  std::vector<Vector> vertices;
  float scale = 1.0f;
};

class HullCache {
 public:
  // The record of the key, or null. The pointer stays valid until the next
  // Insert.
  const HullRecord* Find(const char* ownerName, const char* partName, bool variantC) const;
  // Appends a record with copies of both lists and maps the key to it.
  void Insert(const char* ownerName, const char* partName, const std::vector<Plane>& planes,
              const std::vector<Vector>& vertices, float scale, bool variantC);
  int Count() const { return int(records.size()); }

  // Carries a hull built at scale `from` to scale `to`: every vertex and
  // every plane's offset times to / from; the normals stay.
  static void Rescale(std::vector<Plane>& planes, std::vector<Vector>& vertices, float from,
                      float to);

  static String Key(const char* ownerName, const char* partName, bool variantC);

 private:
  std::vector<HullRecord> records;
  HashMap<int, 32> index;
};
