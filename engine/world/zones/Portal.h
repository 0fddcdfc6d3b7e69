#pragma once
// Portal: a convex opening between two zones, its outline cut from a level
// mesh whose name says "portal" (or read from an object package). The scene
// renderer walks from zone to zone through the portals in view; the world
// links each portal to the zones it lies in (BuildZones) and deletes those
// that join fewer than two.
//
// The polygon is ordered around the outline; the back polygon holds the
// same points reversed (the portal seen from its other side); planeIndex
// is the polygon's plane in the world's plane table. Zones are not owned.
//
// Object-stream record: int32 n and n name bytes (nothing when n <= 0),
// box minimum and maximum (6 floats), int32 point count m (0 to 32; more
// is refused), m points of 3 floats. A loaded portal gets its plane index
// and back polygon from the world.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/ConvexPolygon.h"
#include "core/objects/Object.h"

class World;
class WorldMesh;
class Zone;

class Portal : public Object {
 public:
  static const char* const ClassName;  // "Portal"
  static FactoryRegistration registration;

  enum PortalFlags : uint8_t {
    kPortalDisabled = 1,
    kPortalPassed = 2,  // the scene renderer's walk went through it
  };

  Portal();
  ~Portal() override = default;
  Portal(const Portal& other) = default;
  Portal& operator=(const Portal& other) = default;

  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  const char* GetClassName() const override { return ClassName; }

  // Name and box from the mesh, the polygon from the outline of its
  // triangles (edges no other triangle shares) put in loop order, its plane
  // in the world's table, the back polygon. False, with an empty polygon,
  // when the outline has fewer than 3 or more than 32 points.
  bool BuildFromMesh(World* world, const WorldMesh* mesh);
  // Orders the points into a loop by always walking on as straight as
  // possible from points 0 and 1.
  void FixVertexOrder();
  void BuildOtherPoly();
  void BuildBox();
  // Scales the polygon and its box (not the back polygon or the plane).
  void Scale(float factor);

  bool IsEnabled() const { return (portalFlags & kPortalDisabled) == 0; }

  BoundingBox box;
  ConvexPolygon polygon;
  ConvexPolygon backPolygon;
  int32_t planeIndex = -1;
  DynamicArray<int32_t> zoneIndices;
  DynamicArray<Zone*> zones;
  uint8_t portalFlags = 0;
};
