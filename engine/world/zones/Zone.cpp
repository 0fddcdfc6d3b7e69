/*
 * Holds a zone's shape as a box or as planes and answers the containment tests with whichever
 * boxShape selects. The functions here that change the shape end in ShapeChanged, directly or
 * through BuildConvex, so the world's packed copy follows. The entity list is a head pointer plus
 * links inside the entities, followed through slot index; that number therefore has to stay the
 * same while entities are listed.
 */
#include "world/zones/Zone.h"

#include <cmath>
#include <cstring>

#include "core/files/GFile.h"
#include "core/math/ConvexPolygon.h"
#include "core/math/Matrix.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/zones/Portal.h"

const char* const Zone::ClassName = "Zone";
FactoryRegistration Zone::registration(Zone::ClassName, CreateObjectOf<Zone>);

namespace {

bool ReadBox(GFile* file, BoundingBox& box) { return file->Read(&box, 24) == 24; }

}  // namespace

Zone::Zone() { box.Reset(); }

// Listed entities still refer to this zone, so they are unlinked before it goes.
Zone::~Zone() { ClearEntityList(); }

// world and entityHead start as null and the assignment copies neither, so a new copy belongs to
// no world and triggers no repacking.
Zone::Zone(const Zone& other) : Object(other) { *this = other; }

Zone& Zone::operator=(const Zone& other) {
  if (this == &other) return *this;
  name = other.name;
  box = other.box;
  planes = other.planes;
  boxShape = other.boxShape;
  zoneFlags = other.zoneFlags;
  points = other.points;
  triangles = other.triangles;
  portalIndices = other.portalIndices;
  portals = other.portals;
  antiPortals = other.antiPortals;
  visibleZones = other.visibleZones;
  index = other.index;
  ShapeChanged();
  return *this;
}

void Zone::ShapeChanged() {
  if (world) world->RepackZones();
}

void Zone::SetBox(const BoundingBox& value) {
  box = value;
  ShapeChanged();
}

void Zone::SetBoxShape(bool value) {
  boxShape = value;
  ShapeChanged();
}

bool Zone::Load(GFile* file) {
  if (!file) return false;
  const String oldName = name;
  BoundingBox read;
  if (!Object::Load(file) || !ReadBox(file, read)) {
    name = oldName;
    return false;
  }
  box = read;
  boxShape = true;
  // The old mesh data is dropped with the old shape. Without triangles, Scale takes its box branch
  // and scales the box just read.
  planes.Clear();
  points.Clear();
  triangles.Clear();
  ShapeChanged();
  return true;
}

bool Zone::Save(GFile* file) {
  return file && Object::Save(file) && file->Write(&box, 24) > 0;
}

void Zone::BuildConvex() {
  planes.Clear();
  // An incomplete last triple is ignored: 7 indices give 2 planes.
  for (int t = 0; t + 2 < triangles.Size(); t += 3) {
    const Vector& a = points[triangles[t]];
    const Vector& b = points[triangles[t + 1]];
    const Vector& c = points[triangles[t + 2]];
    // Passing c before b turns the normal round compared with a, b, c.
    planes.Add(Plane(a, c, b));
  }
  ShapeChanged();
}

void Zone::BuildBox() {
  box.Reset();
  for (int i = 0; i < points.Size(); ++i) box.AddPoint(points[i]);
  ShapeChanged();
}

bool Zone::IsABoxReally() const {
  for (int i = 0; i < planes.Size(); ++i) {
    const Vector& n = planes[i].normal;
    // The test is negated so that a normal that is not a number also answers false. A slanted
    // normal such as (0.6, 0.8, 0) fails as well.
    if (!(std::fabs(n.x) > 0.99f || std::fabs(n.y) > 0.99f || std::fabs(n.z) > 0.99f))
      return false;
  }
  return true;
}

void Zone::Scale(float factor) {
  // Such a zone has no mesh to rebuild from, so its box is scaled directly.
  if (IsBoxZone() && triangles.Size() == 0) {
    Matrix scaling;
    scaling.UniformScaling(factor);
    box = box.Transform(scaling);
    ShapeChanged();
    return;
  }
  if (factor != 1.0f) {
    for (int i = 0; i < points.Size(); ++i) points[i] *= factor;
    BuildBox();
  }
  // The planes come from the points, so they are built after the scaling; this happens with a
  // factor of 1 too.
  BuildConvex();
}

bool Zone::BoxTest(const BoundingBox& other) const {
  if (IsBoxZone()) return box.Intersects(other);
  return planes.BoxTest(other.GetCenter(), other.GetHalfSize()) != 0;
}

int Zone::BoxTestExact(const BoundingBox& other) const {
  if (IsBoxZone()) return box.Classify(other);
  return planes.BoxTest(other.GetCenter(), other.GetHalfSize());
}

bool Zone::PortalTest(const Portal& portal, float distance) const {
  if (IsBoxZone()) return portal.polygon.BoxTestForBoxTypeZonePortalInclusion(box, distance);
  return portal.polygon.ConvexVolumeTest(planes, distance);
}

bool Zone::HasPlane(const Plane& plane) const {
  if (!IsBoxZone()) {
    for (int i = 0; i < planes.Size(); ++i)
      if (planes[i].Equals(plane)) return true;
    return false;
  }
  // The origin projected onto the plane, compared on one axis with the
  // box's faces on that axis.
  const Vector q = plane.normal * plane.d;
  float value, least, most;
  if (plane.normal.x != 0.0f) {
    value = q.x, least = box.min.x, most = box.max.x;
  } else if (plane.normal.y != 0.0f) {
    value = q.y, least = box.min.y, most = box.max.y;
  } else {
    value = q.z, least = box.min.z, most = box.max.z;
  }
  return std::fabs(value - least) < 0.0001f || std::fabs(value - most) < 0.0001f;
}

void Zone::AddEntity(Entity* entity) {
  if (!entity || entity->ZoneAt(index) == this) return;
  entity->LinkIntoZone(index, this, &entityHead);
}

void Zone::RemoveEntity(Entity* entity) {
  if (entity && entity->ZoneAt(index) == this) entity->UnlinkFromZone(index);
}

void Zone::ClearEntityList() {
  // The head is read afresh each round, so the loop relies on UnlinkFromZone moving entityHead on.
  while (Entity* entity = entityHead) {
    if (entity->ZoneAt(index) != this) {
      // Not linked through this zone's slot: nothing to unlink, the list
      // is simply let go.
      entityHead = nullptr;
      break;
    }
    entity->UnlinkFromZone(index);
  }
}

Entity* Zone::NextEntity(const Entity* entity) const {
  return entity ? entity->NextInZone(index) : nullptr;
}

String Zone::GetSwitchZoneName() const {
  const char* text = name.AsChar();
  const char* first = text ? std::strchr(text, '_') : nullptr;
  if (!first) return String("");
  ++first;
  const char* second = std::strchr(first, '_');
  // Two underscores in a row, as in "zone__x", give an empty name, which TestSwitchZones ignores.
  return second ? String(first, int(second - first)) : String(first);
}
