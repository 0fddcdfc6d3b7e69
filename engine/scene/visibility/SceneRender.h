#pragma once
// SceneRender: the visibility pass of one picture. Once per picture it
// decides which entities of the level the view draws and in which order,
// which zones and portals were seen and which reflecting or refracting
// level meshes are in sight.
//
// The pass (Occlude). Starting in the zone that holds the eye, it walks
// from zone to zone through the portals the eye sees, narrowing the view
// volume at every portal (the eye, the portal's clipped outline and the
// far plane), and lists the entities of every zone it reaches whose boxes
// lie in the current volume (and, for a box crossing a narrowed volume,
// in the frustum: a box near the eye can cross every plane of a thin
// volume while lying outside it) and are not wholly hidden behind an
// anti-portal. A zone is never entered again while it is on the walk's
// path, which ends portal loops: a portal leading only into zones on the
// path is not walked at all (neither tested, clipped, counted nor marked
// passed), and the portals after it in its zone's list that lead into the
// same zone are skipped with it. A zone may be walked again through another
// path (its entities are listed once: the stamp stops the second listing).
// With the eye in no zone, or without usePortals, one pass over the
// world's entities tests them against the frustum instead (the world
// pass).
//
// Listing an entity stamps it with VisCounter and puts {entity, squared
// distance from the eye to its box centre} into the visible list; after
// the pass the list stands nearest first. An always-listed entity (flag
// 0x20) is listed untested and uncounted, once per zone walk that reaches
// it; an entity with drawing disabled (0x40) is never listed. A level mesh
// with a reflection kind (Entity::aux3: 1 reflecting, 4 refracting) also
// joins the reflecting surfaces (the first 16), its squared eye distance
// stored on the mesh.
//
// Marks on the world: zone flag 0x04 (seen) and portal state 0x02 (passed)
// describe the last pass of any SceneRender; zone flag 0x02 is set only
// while the walk is inside the zone.
//
// Anti-portals (AntiPortalOcclusion.cpp): for every walked zone (or the
// world pass) the enabled anti-portals in view are chosen nearest first,
// each with its occlusion volume for the eye (cached on the anti-portal,
// dropped at the start of a pass whose eye moved), and an anti-portal
// wholly inside a nearer one's volume drops out. A portal that crosses an
// occluder carries that volume on into the zones beyond it (the path
// occluders); a portal wholly behind one, or whose outline is covered by
// the path occluders together, is not walked through.
//
// The visible list holds every entity listed (it keeps its room from pass
// to pass, so a pass listing no more than one before allocates nothing).
// Fixed limits, never written past: the reflecting surfaces 16; a portal's view volume 16 planes (an outline clipped to more
// than 14 points keeps its first 14 edges, which only widens the volume);
// the polygon test's work list 100 fragments (a full list counts the
// polygon as visible). An outline cut that would need more than 32 points
// keeps the outline whole (wider, never narrower).
//
// VisCounter counts 0, 1, ... 2147483646 and goes on at 0; every Occlude
// and OccludeReflection advances it, so IsVisible is true exactly for the
// entities the latest Occlude of any SceneRender listed.
//
// The static queries (ZoneQueries.cpp) need no view: whether an entity can
// be seen from a point through the zones and portals between them, and the
// zones' potentially-visible-zone lists.
//
// Main thread only; two passes never run at the same time (they share
// VisCounter, the marks on the world and the cached volumes).

#include <cstdint>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/ConvexPolygon.h"
#include "core/math/ConvexVolume.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

class AntiPortal;
class Entity;
class Portal;
class World;
class WorldMesh;
class Zone;
struct Viewport;

class SceneRender {
 public:
  static constexpr int MaxCoronas = 256;
  static constexpr int MaxReflecting = 16;
  static constexpr int MaxFragments = 100;
  static constexpr int32_t MaxVisCounter = 2147483646;

  struct VisibleEntry {
    Entity* entity;
    float key;  // squared distance from the eye to the box centre
  };

  // Shared by every SceneRender (see the header).
  static int32_t VisCounter;
  // Moves VisCounter on by one, past MaxVisCounter to 0.
  static void AdvanceVisCounter();

  // The viewport is not owned and stays fixed; the world is set before
  // every pass.
  explicit SceneRender(Viewport& viewport);
  SceneRender(const SceneRender& other) = default;
  SceneRender& operator=(const SceneRender&) = delete;

  void Occlude(bool usePortals, bool skipAntiPortals);
  // A reflection picture: the meshes in the frustum, then the world's
  // entities that may show in the mirror (the box overlaps `box`, models
  // no more than 10 units in front of `plane`); appended in the list's
  // heap order, unsorted, without stamps, counters or occluders.
  void OccludeReflection(const DynamicArray<WorldMesh*>& meshes, const Plane& plane,
                         const BoundingBox& box);
  // The first normal zone of the world holding the eye, or null.
  Zone* GetEyeZone() const;
  static bool IsVisible(const Entity* entity);
  // Every listed entity's camera depth: the smallest camera-space depth of
  // its world box's corners.
  void UpdateDistanceFromCam();
  void Dump() {}

  // --- Static queries (ZoneQueries.cpp) --------------------------------------
  // Whether the entity can be seen from the point in the world: true when
  // the point is in no zone or in a zone that holds the entity, else the
  // pyramid from the point to the entity's box is followed through the
  // portals of the point's zone (the first portal the pyramid passes
  // decides). Only the world's first 64 zones are visited.
  static bool EntityVisible(World& world, const Entity* entity, const Vector& point);
  // Fills every zone's potentially-visible-zone list (appending to it).
  static void RecalculateWorldPVS(World& world);
  // The region between the point and the box, inside the box's outline as
  // seen from the point.
  static void CreateBoxVolume(const BoundingBox& box, const Vector& point,
                              ConvexVolumeResizable& out);

  int VisibleCount() const { return int(visible.size()); }
  const VisibleEntry& VisibleAt(int i) const { return visible[size_t(i)]; }
  int ReflectingCount() const { return reflectingCount; }
  WorldMesh* ReflectingAt(int i) const { return reflecting[i]; }
  int CoronaCount() const { return coronaCount; }
  const Vector& LastEyePosition() const { return lastEye; }
  Viewport& GetViewport() const { return *viewport; }

  World* world = nullptr;
  Zone* eyeZone = nullptr;
  int32_t zonesVisited = 0;
  int32_t portalsPassed = 0;
  int32_t entitiesCounted = 0;

 private:
  struct Fragment {
    ConvexPolygon polygon;
    int volume;
  };

  // Lists the entity (stamp, the visible list, reflecting surface). An
  // entity with a positive draw distance (compared with the squared
  // distance from the eye, as a particle effect's kill distance is kept) is
  // left out beyond it.
  void List(Entity* entity);
  // List's work past its checks: key is the squared distance.
  void Take(Entity* entity, float key);
  // The reflection picture's list is a heap; the pass's is sorted once
  // listed.
  void HeapInsert(Entity* entity, float key);
  void SortVisible();
  void WorldPass(bool skipAntiPortals);
  void RecursiveWalkPortals(const Portal* from, Zone* zone, const ConvexVolume& volume,
                            bool skipAntiPortals);
  // Whether every zone the portal lies in but `zone` is on the walk's path.
  static bool LeadsOnlyIntoThePath(const Portal& portal, const Zone* zone);
  // For each portal of the zone (in its list's order), the end of the run
  // of portals from it that lead into the same one other zone (a portal
  // leading into none or several is a run of its own). Made once per pass
  // for each walked zone; empty for a zone outside the normal list.
  const std::vector<int32_t>& PortalRunsOf(const Zone& zone);
  void CreatePortalVolume(const ConvexVolume& volume, const Portal& portal, const Plane& plane,
                          ConvexVolume& out) const;
  static void CutPortalPolygonWithFrustum(const ConvexVolume& volume, ConvexPolygon& polygon);

  // Anti-portal occlusion (AntiPortalOcclusion.cpp).
  bool CutPortalPolygonWithAntiPortalVolumes(const ConvexPolygon& polygon,
                                             const DynamicArray<ConvexVolumeResizable*>& volumes);
  void CreateAntiportalVolume(AntiPortal& antiPortal, ConvexVolumeResizable& out) const;
  // Appends the occluders of the anti-portals to zoneOccluders (nearest
  // first); inWalk applies the path occluders.
  void ChooseOccluders(const DynamicArray<AntiPortal*>& antiPortals, const ConvexVolume& volume,
                       bool inWalk);
  void DropOcclusionVolumes();
  // Whether the box is wholly inside one of the volumes from index `from`.
  static bool HiddenBy(const DynamicArray<ConvexVolumeResizable*>& volumes, int from,
                       const Vector& centre, const Vector& halfSize);

  // The world pass's entities in view, found from the packed records
  // alone before any entity is read: each one's slot and squared distance
  // from the eye.
  struct InView {
    int32_t slot;
    float key;
    // Listed without the test (always visible); beyond its draw distance.
    bool always;
    bool beyond;
  };

  Viewport* viewport;
  DynamicArray<InView> inView;
  std::vector<VisibleEntry> visible;
  Entity* coronas[MaxCoronas] = {};
  int32_t coronaCount = 0;
  WorldMesh* reflecting[MaxReflecting] = {};
  int32_t reflectingCount = 0;
  // The occlusion volumes inherited from the portals on the walk's path.
  DynamicArray<ConvexVolumeResizable*> pathOccluders;
  // The occluders of the zones on the path, each zone's after its
  // parent's (a zone's own begin where the walk entered it).
  DynamicArray<ConvexVolumeResizable*> zoneOccluders;
  struct Candidate {
    AntiPortal* antiPortal;
    float distance;
  };
  DynamicArray<Candidate> candidates;
  Vector lastEye{-123456.7f, -123456.7f, -123456.7f};
  // The portal runs of the walked zones by zone index, each with the pass
  // it was made in (passes counted from 1 by passSerial).
  struct PortalRuns {
    uint32_t pass = 0;
    const Zone* zone = nullptr;
    std::vector<int32_t> ends;
  };
  std::vector<PortalRuns> portalRuns;
  uint32_t passSerial = 0;
  Fragment fragments[MaxFragments];
};
