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
// (Rescale).
//
// The hulls of level meshes are kept apart, keyed by the points they were
// built from (the mesh's positions at its scale, compared bit for bit), not
// by name: two levels may name different meshes alike, and a level loaded
// again (the same level, a save game of it, its physics world remade)
// finds each of its hulls without building it, and the mass its body was
// given. At most kMaxLevelHulls are kept: one more empties them first.
// Main thread only.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/base/HashMap.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"
#include "platform/physics/KitMass.h"

struct HullRecord {
  std::vector<Plane> planes;
  std::vector<Vector> vertices;
  float scale = 1.0f;
};

struct LevelHullRecord {
  std::vector<Vector> points;  // what the hull was built from
  std::vector<Plane> planes;
  std::vector<Vector> corners;
  // The mass a body of the hull was given, once one was made.
  bool weighed = false;
  float reportedMass = 0;
  KitMassProperties mass;
};

class HullCache {
 public:
  static constexpr int kMaxLevelHulls = 4096;

  // The record of the key, or null. The pointer stays valid until the next
  // Insert.
  const HullRecord* Find(const char* ownerName, const char* partName, bool variantC) const;
  // Appends a record with copies of both lists and maps the key to it.
  void Insert(const char* ownerName, const char* partName, const std::vector<Plane>& planes,
              const std::vector<Vector>& vertices, float scale, bool variantC);
  int Count() const { return int(records.size()); }

  // The level hull built from exactly these points, or null. The pointer
  // stays valid until the next InsertLevelHull.
  LevelHullRecord* FindLevelHull(const std::vector<Vector>& points);
  LevelHullRecord& InsertLevelHull(std::vector<Vector> points, std::vector<Plane> planes,
                                   std::vector<Vector> corners);
  int LevelHullCount() const { return int(levelHulls.size()); }

  // Carries a hull built at scale `from` to scale `to`: every vertex and
  // every plane's offset times to / from; the normals stay.
  static void Rescale(std::vector<Plane>& planes, std::vector<Vector>& vertices, float from,
                      float to);

  static String Key(const char* ownerName, const char* partName, bool variantC);

 private:
  std::vector<HullRecord> records;
  HashMap<int, 32> index;
  std::vector<LevelHullRecord> levelHulls;
  std::unordered_multimap<uint64_t, size_t> levelIndex;
};
