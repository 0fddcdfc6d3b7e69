#pragma once
// HkeAction: the base of a subspace's action elements (BEGIN_ACTION blocks:
// forces between bodies, motors, the constraint solver). The subspace asks
// the action registry for the class of a block's kind; a kind with no
// creator is reported ("ACTION not imported.") and skipped to END_ACTION.
// The subspace keeps every action made, and adds its kit action (when it
// built one) to the kit world.

#include "physics/scene/HkeElement.h"
#include "physics/scene/HkeRegistry.h"
#include "platform/physics/KitWorld.h"

class Subspace;

class HkeAction : public HkeElement {
 public:
  // The kit action the block built, or null.
  virtual KitAction* GetKitObject() const = 0;
  Subspace& GetOwner() const { return owner_; }

 protected:
  explicit HkeAction(Subspace& owner) : owner_(owner) {}

 private:
  Subspace& owner_;
};

// The action classes, by kind keyword, in the order they are asked.
const HkeRegistry<HkeAction, Subspace>& HkeActionRegistry();
