/*
 * Reads one subspace block: first the keys in their fixed order, then a loop that picks a reader
 * by the keyword of the next block. Collections and actions are made by registries from the kind
 * token after that keyword, and a kind no registry knows is reported and skipped to its end
 * keyword. Gravity and actions are passed on to the kit world of the owning HkeWorld.
 */
#include "physicskit/scene/world/HkeSubspace.h"

#include <cmath>
#include <cstdio>

#include "physicskit/scene/actions/HkeAction.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeRegistry.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeCollisionFilters.h"
#include "physicskit/scene/world/HkeWorld.h"

namespace {

// The registry is built on the first call, so it does not depend on the order in which static
// objects of different files are initialised.
const HkeRegistry<RigidBodyCollection, Subspace>& CollectionRegistry() {
  static const HkeRegistry<RigidBodyCollection, Subspace> registry{
      {hke::RBCollection,
       &HkeRegistry<RigidBodyCollection, Subspace>::MakeElement<RigidBodyCollection>},
  };
  return registry;
}

}  // namespace

Subspace::Subspace(HkeWorld& owner) : owner_(owner) { MakeDefaultName(instances_); }

// Defined here because the unique pointers to actions and collections need the complete types to
// delete them, and the header only declares those types.
Subspace::~Subspace() = default;

bool Subspace::Import(HkeTokenReader& reader, HkeReport& report) {
  ReadKeys(reader, report);
  reader.ReadToken(token_);
  // The missing test ends the loop when the file stops before END_SUBSPACE.
  while (!token_.Is(hke::END_SUBSPACE) && !token_.missing) {
    if (token_.Is(hke::BEGIN_COLLECTION)) {
      ReadCollection(reader, report);
    } else if (token_.Is(hke::NO_COLLISION)) {
      // Both names of the pair must be consumed even though they are not used, or the loop would
      // take them for block keywords.
      reader.ReadString(nameBuffer_);
      reader.ReadString(nameBuffer_);
      report.AddMessage("External pairwise collision disabling ignored on import.");
    } else if (token_.Is(hke::BEGIN_DISABLED_COLLISIONS_LIST)) {
      HkeReportAndRecover("Havok 1 disabled collision list ignored on import", reader,
                          hke::END_DISABLED_COLLISIONS_LIST, report, false);
    } else if (token_.Is(hke::BEGIN_ENABLED_COLLISION_GROUPS)) {
      EnabledCollisionGroups(*this).Import(reader, report);
    } else if (token_.Is(hke::BEGIN_ACTION)) {
      ReadAction(reader, report);
    } else if (token_.Is(hke::BEGIN_DEFLECTOR)) {
      HkeReportAndRecover("Fast Deformable import not supported and ignored.", reader,
                          hke::END_DEFLECTOR, report, true);
    } else {
      // Only this token is passed over and reading goes on, whereas HkeWorld::Import stops at a
      // token it does not know.
      HkePrintError("Unexpected token importing subspace");
    }
    reader.ReadToken(token_);
  }
  return false;
}

void Subspace::ReadKeys(HkeTokenReader& reader, HkeReport& report) {
  // The subspace reads its name but keeps its default one.
  reader.ReadString(nameBuffer_);
  reader.ReadKey(hke::GRAVITY, gravity_);
  // Gravity is set for the whole kit world, and before the collections are read, so their bodies
  // enter a world that already has it.
  owner_.GetKitWorld().SetGravity(gravity_);
  reader.ReadKey(hke::TOLERANCE, tolerance_);
  const float strength = gravity_.Length();
  // The two limits only raise messages; the value is used as read. A gravity of (0, -9.8, 0) has
  // length 9.8 and passes both, while zero gravity is reported as too low.
  if (strength < 4.0f)
    report.AddMessage("Gravity strength seems too low - at least for real world");
  if (strength > 20.0f)
    report.AddMessage("Gravity strength seems too high -at least for real world");
  // The version was set on the reader by HkeWorld::Import before this block. The two frequencies
  // follow only when the flag is true, and are read into a local just to move past them.
  if (reader.GetVersion() >= 1340) {
    bool hasDeactivator = false;
    reader.ReadKey(hke::HAS_DEACTIVATOR, hasDeactivator);
    if (hasDeactivator) {
      float frequency = 0;
      reader.ReadKey(hke::DEACTIVATOR_SHORT_FREQUENCY, frequency);
      reader.ReadKey(hke::DEACTIVATOR_LONG_FREQUENCY, frequency);
    }
  }
  // Read to move past the key; Import overwrites token_ with its next read.
  reader.ReadKey(hke::RESOLVER, token_);
}

void Subspace::ReadCollection(HkeTokenReader& reader, HkeReport& report) {
  HkeToken kind;
  reader.ReadToken(kind);
  std::unique_ptr<RigidBodyCollection> collection =
      CollectionRegistry().Create(kind, *this, &report);
  if (!collection) {
    char text[256];
    // snprintf cuts a long kind name so that the text and its terminating null fit in the 256
    // bytes.
    std::snprintf(text, sizeof text,
                  "Entity Collection type: %s, unrecognised and ignored on import.",
                  kind.hasText ? kind.text.c_str() : "(null)");
    HkeReportAndRecover(text, reader, hke::END_COLLECTION, report, true);
    return;
  }
  // Joins after reading, so its own blocks find only earlier collections.
  collection->Import(reader, report);
  collections_.push_back(std::move(collection));
}

void Subspace::ReadAction(HkeTokenReader& reader, HkeReport& report) {
  HkeToken kind;
  reader.ReadToken(kind);
  std::unique_ptr<HkeAction> action = HkeActionRegistry().Create(kind, *this, &report);
  if (!action) {
    HkeReportAndRecover("ACTION not imported.", reader, hke::END_ACTION, report, true);
    return;
  }
  action->Import(reader, report);
  actions_.push_back(std::move(action));
  // Asked for only after Import. An action without a kit object stays in the list but is not added
  // to the kit world, so the list can be longer than what the kit received.
  if (KitAction* kitAction = actions_.back()->GetKitObject())
    owner_.GetKitWorld().AddAction(*kitAction);
}

RigidBody* Subspace::FindRigidBody(std::string_view name) const {
  // Collections are asked in file order and the first hit wins, so an earlier collection takes
  // precedence when two hold the same name.
  for (const auto& collection : collections_)
    if (RigidBody* body = collection->FindRigidBody(name)) return body;
  return nullptr;
}
