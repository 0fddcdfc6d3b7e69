#pragma once
// HkeAction: the base of a subspace's action elements (BEGIN_ACTION blocks:
// forces between bodies, motors, the constraint solver; HkeActions.h and
// HkeConstraintSolver.h). The subspace asks the action registry for the
// class of a block's kind; a kind with no creator, or one the registry
// refuses with its own message, is reported ("ACTION not imported.") and
// skipped to END_ACTION. The subspace keeps every action made, whether or
// not it built a kit action, and adds its kit action (when there is one) to
// the kit world right after the block.

#include "physicskit/scene/reader/HkeElement.h"
#include "physicskit/scene/reader/HkeRegistry.h"
#include "platform/physics/KitWorld.h"

class RigidBody;
class Subspace;

class HkeAction : public HkeElement {
 public:
  // The kit action the block built, or null.
  virtual KitAction* GetKitObject() const = 0;
  Subspace& GetOwner() const { return owner_; }

 protected:
  explicit HkeAction(Subspace& owner) : owner_(owner) {}

  // The body named in the name buffer, or null when no body of that name
  // has a kit body (the subspace's lookup).
  RigidBody* FindBody() const;
  // Ends a block that names an unknown body: the message (format with the
  // action's own name for %s), given once more first when twice is set,
  // the skip past END_ACTION and the end of the action's section. Answers
  // the section's EndSection.
  bool Abandon(const char* format, bool twice, HkeTokenReader& reader, HkeReport& report);
  // The section's end for a block that read whole: END_ACTION, then a word
  // on values the kit would not take (and the action listed as left out).
  bool Finish(bool built, HkeTokenReader& reader, HkeReport& report);

 private:
  Subspace& owner_;
};

// The action classes, by kind keyword, in the order they are asked, then the
// kinds refused with a message of their own.
const HkeRegistry<HkeAction, Subspace>& HkeActionRegistry();
