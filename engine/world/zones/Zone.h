#pragma once
// Zone: a convex region of the level, made from a closed level mesh whose
// name says "zone" (or read from an object package as a box). The world
// keeps its normal zones, through which the level is seen and in which
// entities live, and its death, ladder, ice and switch zones, which only
// answer questions (World.h, zones/ZoneGraph.cpp).
//
// Shape. A box zone answers every test with its box; any other with its
// planes, one per triangle of its mesh, normals facing out: a point is
// inside when n . p - d <= 0 for every plane (on a plane counts as inside;
// a zone without planes holds every point). The loader makes a zone a box
// zone when all its planes are axis-aligned (IsABoxReally). The shape (box,
// planes, box or not) changes only through the zone's own functions: a zone
// in a world's normal list tells the world, which keeps a packed copy of
// its zones' shapes for point look-ups (ZonePack.h).
//
// Entities. A normal zone lists the entities inside it through the links
// in the entities themselves (slot `index`, the zone's place in the
// world's normal-zone list): adding and removing cost no allocation.
// Zones outside the normal list (index -1) list nobody.
//
// Portals and anti-portals are not owned: the world owns them and fills the
// zone's lists in BuildZones. Copies take the shape and the lists but not
// the entity list (a copy starts with nobody in it).
//
// Object-stream record (an object package's zone, always a box zone):
//   int32 n and n name bytes (the zero included; nothing when n <= 0),
//   box minimum (3 floats), box maximum (3 floats).

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/BoundingBox.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"
#include "core/objects/Object.h"

class AntiPortal;
class Entity;
class Portal;
class World;

class Zone : public Object {
 public:
  static const char* const ClassName;  // "Zone"
  static FactoryRegistration registration;

  enum ZoneFlags : uint8_t {
    kZoneWalked = 2,       // the scene renderer's walk is inside it
    kZoneHighlighted = 4,  // the debug view draws it brighter
    kZoneEnabled = 8,      // a death zone counts only while set
  };

  Zone();
  ~Zone() override;
  Zone(const Zone& other);
  Zone& operator=(const Zone& other);

  bool Load(GFile* file) override;
  bool Save(GFile* file) override;
  const char* GetClassName() const override { return ClassName; }

  // One plane per triangle (a, b, c) through a, c, b.
  void BuildConvex();
  // The box of the points.
  void BuildBox();
  // Every plane has a normal component above 0.99 in size (true without
  // planes).
  bool IsABoxReally() const;
  // Scales the points (or, for a box zone without triangles, the box) and
  // builds the planes again.
  void Scale(float factor);

  // The shape. A new zone is a box zone with an empty box.
  const BoundingBox& Box() const { return box; }
  const ConvexVolumeResizable& Planes() const { return planes; }
  bool IsBoxZone() const { return boxShape; }
  void SetBox(const BoundingBox& value);
  // Whether tests use the box (true) or the planes.
  void SetBoxShape(bool value);

  bool PointTest(const Vector& point) const {
    return IsBoxZone() ? box.Contains(point) : planes.PointTest(point);
  }
  bool BoxTest(const BoundingBox& box) const;
  // 0 outside, 1 crossing, 2 wholly inside.
  int BoxTestExact(const BoundingBox& box) const;
  // Whether the portal's polygon, moved distance along its normal either
  // way, lies in the zone.
  bool PortalTest(const Portal& portal, float distance) const;
  bool HasPlane(const Plane& plane) const;

  // The entity list (see the header). AddEntity does nothing when the
  // entity is listed already or the zone is not a normal zone.
  void AddEntity(Entity* entity);
  void RemoveEntity(Entity* entity);
  void ClearEntityList();
  Entity* FirstEntity() const { return entityHead; }
  Entity* NextEntity(const Entity* entity) const;

  // The text of the name between its first "_" and the next "_" (or the
  // end): "zone_lift2_switch" gives "lift2". Empty without a "_".
  String GetSwitchZoneName() const;

  uint8_t zoneFlags = kZoneEnabled;
  DynamicArray<Vector> points;
  DynamicArray<uint16_t> triangles;
  DynamicArray<int32_t> portalIndices;
  DynamicArray<Portal*> portals;
  DynamicArray<AntiPortal*> antiPortals;
  // The zones that may be seen from this one, itself first (filled by the
  // scene renderer's SceneRender::RecalculateWorldPVS; not owned).
  DynamicArray<Zone*> visibleZones;
  // The zone's place in the world's normal-zone list, -1 outside it.
  int32_t index = -1;

 private:
  friend class World;

  // Tells the world holding the zone in its normal list that the shape
  // changed.
  void ShapeChanged();

  BoundingBox box;
  ConvexVolumeResizable planes;
  bool boxShape = true;
  // The world whose normal list holds the zone (set by World::AddNormalZone).
  World* world = nullptr;
  Entity* entityHead = nullptr;
};
