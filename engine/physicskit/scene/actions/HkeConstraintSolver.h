#pragma once
// FastConstraintSolver: the action block (BEGIN_ACTION FastConstraintSolver)
// that carries a scene's constraints.
//
//   name { BEGIN_CONSTRAINT kind ... END_CONSTRAINT } RB_COLLECTION name
//   [DEACTIVATION_THRESHOLD float (1340)] END_ACTION
//
// Each constraint block goes to the constraint registry (HkeConstraint.h);
// a kind it does not know is reported ("Import of constraint type: %s
// unsupported in Havok 2.") and skipped. A constraint that built its kit
// constraint is kept and its constraint (or its breakable wrapper) enters
// the kit world at once; one that built nothing is dropped. The solver
// itself builds no kit action; callers reach its constraints through
// HkeWorld::CountConstraints and GetConstraint.

#include <memory>
#include <vector>

#include "physicskit/scene/actions/HkeAction.h"

class HkeConstraint;

class FastConstraintSolver final : public HkeAction {
 public:
  explicit FastConstraintSolver(Subspace& owner);
  ~FastConstraintSolver() override;

  const char* GetTypeName() const override { return "FastConstraintSolver"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;
  KitAction* GetKitObject() const override { return nullptr; }

  const std::vector<std::unique_ptr<HkeConstraint>>& GetConstraints() const { return constraints_; }

 private:
  void ReadConstraint(HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  std::vector<std::unique_ptr<HkeConstraint>> constraints_;
};
