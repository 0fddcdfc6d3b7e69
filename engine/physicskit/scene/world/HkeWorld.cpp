/*
 * Reads a scene's outermost block into an element tree and a kit world. Import drops the previous
 * tree, reads the leading keys, installs the filter list and then hands each block to its reader,
 * which must leave the token reader just past that block. During this, bodies enter through
 * AddBody and collision groups through EnableGroups, and the flags these two share decide whether
 * the filter list is set once more at the end. The indexed queries then present the nested tree as
 * flat lists.
 */
#include "physicskit/scene/world/HkeWorld.h"

#include <cstdio>
#include <cstring>

#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeRegistry.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeMarkers.h"
#include "physicskit/scene/world/HkeSubspace.h"

namespace {

const HkeRegistry<Geometry, HkeWorld>& GeometryRegistry() {
  static const HkeRegistry<Geometry, HkeWorld> registry{
      {hke::Inline, &HkeRegistry<Geometry, HkeWorld>::MakeElement<Geometry>},
  };
  return registry;
}

// The keywords that end a run of display worlds.
bool EndsDisplayWorlds(const HkeToken& token) {
  return token.Is(hke::BEGIN_MARKER_LIST) || token.Is(hke::END_WORLD) ||
         token.Is(hke::FAST_SUBSPACE) || token.Is(hke::BEGIN_SUBSPACE) ||
         token.Is(hke::BEGIN_GEOMETRY);
}

}  // namespace

HkeWorld::HkeWorld(KitWorld& kitWorld)
    : kitWorld_(kitWorld),
      pairFilter_(KitRef<HkePairCollisionFilter>::Adopt(new HkePairCollisionFilter)),
      groupFilter_(KitRef<HkeGroupCollisionFilter>::Adopt(new HkeGroupCollisionFilter)),
      filterList_(KitRef<KitFilterList>::Adopt(new KitFilterList)) {
  MakeDefaultName(instances_);
  filterList_->Add(pairFilter_.Get());
  filterList_->Add(groupFilter_.Get());
}

// Without this call the members would go in reverse order of declaration, the geometries before
// the subspaces; Clear destroys the subspaces first.
HkeWorld::~HkeWorld() { Clear(); }

void HkeWorld::Clear() {
  subspaces_.clear();
  // The index holds plain pointers to geometries owned by geometries_, so it is emptied before
  // they are destroyed.
  geometryIndex_.clear();
  geometries_.clear();
  markerLists_.clear();
  leftOut_.clear();
}

// The name and the reason are copied, so they may come from temporary buffers. The pointer in what
// is stored as it is and must outlive the entry, as a string literal does.
void HkeWorld::LeaveOut(const char* what, std::string_view name, std::string_view why) {
  leftOut_.push_back({what, std::string(name), std::string(why)});
}

bool HkeWorld::Import(HkeTokenReader& reader, HkeReport& report) {
  // Opened before the name is read, so the section carries the name held until now, which on a
  // first import is the default one.
  report.BeginSection("WORLD", GetName().c_str());
  Clear();
  reader.ReadKey(hke::BEGIN_WORLD, nameBuffer_);
  SetName(nameBuffer_);
  int32_t version = 0;
  reader.ReadKey(hke::VERSION, version);
  // Must come before the blocks, since Subspace::ReadKeys decides by version which keys to expect.
  reader.SetVersion(version);
  reader.ReadKey(hke::WORLD_SCALE, worldScale_);
  reader.ReadToken(token_);
  // Installed before any block is read, so bodies added by this import meet the scene's filters
  // from the start.
  kitWorld_.SetCollisionFilter(filterList_.Get());
  bodiesAdded_ = false;
  refilter_ = false;

  // Takes display worlds only at this point, and leaves in token_ the first keyword after them for
  // the loop below.
  SkipDisplayWorlds(reader, report);
  while (!token_.Is(hke::END_WORLD) && !token_.missing) {
    if (token_.Is(hke::FAST_SUBSPACE)) {
      bool fast = false;
      // The value is not used, but it must be consumed so that the next token is a keyword again.
      reader.ReadBool(fast);
    } else if (token_.Is(hke::BEGIN_SUBSPACE)) {
      if (!subspaces_.empty()) {
        HkeReportAndRecover("Havok 2 does not support multiple subspaces, extra subspaces ignored.",
                            reader, hke::END_SUBSPACE, report, false);
      } else {
        // The subspace joins the tree before it is read, so the world's queries can already reach
        // its content during the import.
        subspaces_.push_back(std::make_unique<Subspace>(*this));
        subspaces_.back()->Import(reader, report);
      }
    } else if (token_.Is(hke::BEGIN_GEOMETRY)) {
      ReadGeometry(reader, report);
    } else if (token_.Is(hke::BEGIN_MARKER_LIST)) {
      markerLists_.push_back(std::make_unique<MarkerList>(*this));
      markerLists_.back()->Import(reader, report);
    } else {
      // The error output may be silenced: the report says why the import
      // ended.
      HkePrintError("Unexpected token importing world");
      report.AddMessage("Unexpected token importing world; the rest of the file is not imported.");
      // Leaves the loop but not the method: the filter step and EndSection still run, and what was
      // read so far is kept.
      break;
    }
    reader.ReadToken(token_);
  }
  if (token_.missing)
    report.AddMessage("The scene file ends before END_WORLD; what was read is kept.");

  // Groups enabled after bodies entered the world change what they may hit.
  if (refilter_) kitWorld_.SetCollisionFilter(filterList_.Get());
  return report.EndSection();
}

void HkeWorld::SkipDisplayWorlds(HkeTokenReader& reader, HkeReport& report) {
  if (!token_.Is(hke::BEGIN_DISPLAY_WORLD)) return;
  report.AddMessage("Havok 2 hke import does not support display worlds. Display world ignored.");
  const HkeToken end(hke::END_DISPLAY_WORLD);
  // With two display worlds before a BEGIN_SUBSPACE, the first pass ends on the second
  // BEGIN_DISPLAY_WORLD, which does not end the run, and the second pass ends on BEGIN_SUBSPACE.
  // The single message above covers them all.
  do {
    reader.SkipTo(end);
    reader.ReadToken(token_);
  } while (!EndsDisplayWorlds(token_) && !token_.missing);
}

void HkeWorld::ReadGeometry(HkeTokenReader& reader, HkeReport& report) {
  HkeToken kind;
  reader.ReadToken(kind);
  std::unique_ptr<Geometry> geometry = GeometryRegistry().Create(kind, *this, &report);
  if (!geometry) {
    char text[256];
    std::snprintf(text, sizeof text, "Geometry type: %s unknown or unsupported in Havok 2.",
                  kind.hasText ? kind.text.c_str() : "(null)");
    HkeReportAndRecover(text, reader, hke::END_GEOMETRY, report, true);
    return;
  }
  geometry->Import(reader, report);
  // Done after Import, which reads the geometry's block. try_emplace leaves an existing entry
  // alone, so of two geometries with one name the first is found, though both are kept. The plain
  // pointer stays valid after the move below, which moves only the ownership.
  geometryIndex_.try_emplace(geometry->GetName(), geometry.get());
  geometries_.push_back(std::move(geometry));
}

int HkeWorld::CountRigidBodies() const {
  int count = 0;
  for (const auto& subspace : subspaces_)
    for (const auto& collection : subspace->GetCollections())
      count += static_cast<int>(collection->GetBodies().size());
  return count;
}

RigidBody* HkeWorld::GetRigidBody(int index) const {
  // Needed because a negative index would pass the comparison with count and reach outside the
  // vector.
  if (index < 0) return nullptr;
  // The index is reduced by the size of each collection passed. With collections of 3 and 2
  // bodies, index 4 becomes 1 and gives the second body of the second collection; index 5 becomes
  // 2, then 0, and gives null.
  for (const auto& subspace : subspaces_) {
    for (const auto& collection : subspace->GetCollections()) {
      const int count = static_cast<int>(collection->GetBodies().size());
      if (index < count) return collection->GetBodies()[index].get();
      index -= count;
    }
  }
  return nullptr;
}

int HkeWorld::CountActions() const {
  int count = 0;
  for (const auto& subspace : subspaces_) count += static_cast<int>(subspace->GetActions().size());
  return count;
}

HkeAction* HkeWorld::GetAction(int index) const {
  if (index < 0) return nullptr;
  for (const auto& subspace : subspaces_) {
    const int count = static_cast<int>(subspace->GetActions().size());
    if (index < count) return subspace->GetActions()[index].get();
    index -= count;
  }
  return nullptr;
}

namespace {

// The constraint solver an action is, or null.
const FastConstraintSolver* SolverOf(const HkeAction& action) {
  // The type name decides the cast, so no other class may return this name from GetTypeName.
  return std::strcmp(action.GetTypeName(), "FastConstraintSolver") == 0
             ? static_cast<const FastConstraintSolver*>(&action)
             : nullptr;
}

}  // namespace

int HkeWorld::CountConstraints() const {
  int count = 0;
  for (const auto& subspace : subspaces_)
    for (const auto& action : subspace->GetActions())
      if (const FastConstraintSolver* solver = SolverOf(*action))
        count += static_cast<int>(solver->GetConstraints().size());
  return count;
}

HkeConstraint* HkeWorld::GetConstraint(int index) const {
  if (index < 0) return nullptr;
  for (const auto& subspace : subspaces_) {
    for (const auto& action : subspace->GetActions()) {
      const FastConstraintSolver* solver = SolverOf(*action);
      // Other actions use up no index, which matches CountConstraints: valid indexes run from 0 to
      // its result minus 1.
      if (!solver) continue;
      const int count = static_cast<int>(solver->GetConstraints().size());
      if (index < count) return solver->GetConstraints()[index].get();
      index -= count;
    }
  }
  return nullptr;
}

Geometry* HkeWorld::FindGeometry(std::string_view name) const {
  // The map is keyed by std::string without a transparent hash, so the lookup needs a string built
  // from the view.
  const auto it = geometryIndex_.find(std::string(name));
  return it == geometryIndex_.end() ? nullptr : it->second;
}

void HkeWorld::EnableGroups(uint32_t a, uint32_t b) {
  groupFilter_->EnableGroups(a, b);
  // Groups enabled before the first body need no second filtering, as later bodies meet them on
  // entry. Once a body is in, the flag is set and stays set until the next import.
  refilter_ = refilter_ || bodiesAdded_;
}

bool HkeWorld::AddBody(KitBody& body) {
  const bool added = kitWorld_.AddBody(body);
  // A body the kit did not add leaves the flag as it was.
  bodiesAdded_ = bodiesAdded_ || added;
  return added;
}
