#pragma once
// HkeWorld: an imported physics scene (".hke") over a kit world, and the
// reader of the scene's outermost block.
//
// The caller makes a kit world and an HkeWorld over it, imports (HkeImporter
// or Import with a token reader and a report), reads the result through the
// queries below, then destroys the HkeWorld. The import leaves the kit world
// with the scene's bodies (and actions), its gravity and the scene's
// collision filter (the pair filter, then the group filter, in one filter
// list); all of it stays in the kit world when the element tree is gone.
// The HkeWorld holds no reference on the kit world, which must outlive it.
//
// The element tree keeps, in file order: at most one subspace (a second is
// reported and skipped), the geometries and the marker lists. A subspace
// keeps its actions and rigid body collections, a collection its rigid
// bodies (only those that got a kit body), a constraint solver (an action)
// its constraints (only those that built a kit constraint). Importing again replaces the
// tree. Whatever the file holds, the import ends normally: problems are in
// the report (HkeReport) and on the kit's error output.
//
// The parts a block named and the import left out are also listed
// (GetLeftOut): a rigid body that got no kit body, and a constraint or
// action that got no kit object because a body it names is not in the scene
// or the kit refused its values. A caller that needs the scene whole (a
// ragdoll, whose parts hang together) refuses it on them; a constraint of a
// kind no reader has is not listed (the report says it).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"
#include "physicskit/scene/world/HkeCollisionFilters.h"
#include "platform/physics/PhysicsKit.h"

class Geometry;
class HkeAction;
class HkeConstraint;
class MarkerList;
class RigidBody;
class Subspace;

class HkeWorld final : public HkeElement {
 public:
  explicit HkeWorld(KitWorld& kitWorld);
  ~HkeWorld() override;

  const char* GetTypeName() const override { return "World"; }
  int GetInstanceCount() const override { return instances_; }
  // Reads the whole scene; true when the world's report section received a
  // message.
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // Bodies over all subspaces and collections, in that order; null for an
  // index out of range.
  int CountRigidBodies() const;
  RigidBody* GetRigidBody(int index) const;
  // Actions over all subspaces.
  int CountActions() const;
  HkeAction* GetAction(int index) const;
  // Constraints over the constraint solvers of all subspaces, in the order
  // subspace, action, constraint.
  int CountConstraints() const;
  HkeConstraint* GetConstraint(int index) const;
  // The first geometry of exactly that name, or null.
  Geometry* FindGeometry(std::string_view name) const;

  const std::vector<std::unique_ptr<Subspace>>& GetSubspaces() const { return subspaces_; }
  const std::vector<std::unique_ptr<Geometry>>& GetGeometries() const { return geometries_; }
  const std::vector<std::unique_ptr<MarkerList>>& GetMarkerLists() const { return markerLists_; }
  float GetWorldScale() const { return worldScale_; }

  KitWorld& GetKitWorld() const { return kitWorld_; }
  PhysicsKit& GetKit() const { return kitWorld_.GetKit(); }
  HkePairCollisionFilter& GetPairFilter() const { return *pairFilter_; }
  HkeGroupCollisionFilter& GetGroupFilter() const { return *groupFilter_; }
  KitFilterList& GetFilterList() const { return *filterList_; }

  // A part of the scene that its block named and the import left out.
  struct LeftOut {
    const char* what;  // "body", "constraint" or "action"
    std::string name;
    std::string why;
  };
  const std::vector<LeftOut>& GetLeftOut() const { return leftOut_; }
  void LeaveOut(const char* what, std::string_view name, std::string_view why);

  // Enables groups in the group filter; bodies already in the kit world are
  // filtered again at the end of the import.
  void EnableGroups(uint32_t a, uint32_t b);
  // Adds a scene body to the kit world.
  bool AddBody(KitBody& body);

 private:
  void Clear();
  void SkipDisplayWorlds(HkeTokenReader& reader, HkeReport& report);
  void ReadGeometry(HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  KitWorld& kitWorld_;
  std::vector<std::unique_ptr<Subspace>> subspaces_;
  std::vector<std::unique_ptr<Geometry>> geometries_;
  std::vector<std::unique_ptr<MarkerList>> markerLists_;
  std::unordered_map<std::string, Geometry*> geometryIndex_;  // the first of each name
  std::vector<LeftOut> leftOut_;
  float worldScale_ = 1.0f;
  KitRef<HkePairCollisionFilter> pairFilter_;
  KitRef<HkeGroupCollisionFilter> groupFilter_;
  KitRef<KitFilterList> filterList_;
  bool bodiesAdded_ = false;
  bool refilter_ = false;
};
