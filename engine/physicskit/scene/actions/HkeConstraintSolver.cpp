/*
 * Reads the solver's block and moves its constraints into the kit world. Import hands over one
 * constraint block after another until a token other than BEGIN_CONSTRAINT ends the list.
 * ReadConstraint makes the element through the registry, lets it import itself, and keeps it only
 * when it built a kit constraint.
 */
#include "physicskit/scene/actions/HkeConstraintSolver.h"

#include <cstdio>

#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"

FastConstraintSolver::FastConstraintSolver(Subspace& owner) : HkeAction(owner) {
  MakeDefaultName(instances_);
}

// Defined here, where HkeConstraint is a complete type, because destroying the vector deletes its
// elements.
FastConstraintSolver::~FastConstraintSolver() = default;

bool FastConstraintSolver::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("FAST CONSTRAINT SOLVER", GetName().c_str());
  reader.ReadToken(token_);
  while (token_.Is(hke::BEGIN_CONSTRAINT)) {
    ReadConstraint(reader, report);
    reader.ReadToken(token_);
  }
  if (!token_.Is(hke::RB_COLLECTION)) HkePrintError("Unexpected token. RB_COLLECTION was expected");
  // The collection the solver acts on: every constraint names its bodies.
  reader.ReadString(nameBuffer_);
  if (reader.GetVersion() >= 1340) {
    // Read only to bring the stream to END_ACTION; the value is dropped.
    float threshold = 0;
    reader.ReadKey(hke::DEACTIVATION_THRESHOLD, threshold);
  }
  reader.Expect(hke::END_ACTION);
  return report.EndSection();
}

void FastConstraintSolver::ReadConstraint(HkeTokenReader& reader, HkeReport& report) {
  HkeToken kind;
  reader.ReadToken(kind);
  std::unique_ptr<HkeConstraint> constraint = HkeConstraintRegistry().Create(kind, *this, &report);
  if (!constraint) {
    char text[256];
    std::snprintf(text, sizeof text, "Import of constraint type: %s unsupported in Havok 2.",
                  kind.hasText ? kind.text.c_str() : "(null)");
    HkeReportAndRecover(text, reader, hke::END_CONSTRAINT, report, false);
    return;
  }
  constraint->Import(reader, report);
  KitConstraint* joint = constraint->GetKitObject();
  if (!joint) return;
  // Just one of the two enters the world: the wrapper for a breakable constraint, otherwise the
  // joint itself.
  KitConstraint& added = constraint->IsBreakable() ? *constraint->GetBreakableKitObject() : *joint;
  GetOwner().GetWorld().GetKitWorld().AddConstraint(added);
  constraints_.push_back(std::move(constraint));
}
