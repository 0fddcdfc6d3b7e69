#pragma once
// HavokBody: what a physics object keeps of its kit body: the body (one
// reference), its collision reporter (owned; null while reporting is off),
// the physics world it belongs to, and its actions, at most one of each
// kind, in the order they were set.
//
// Actions act only while in a kit world: SetAction adds a new action to the
// body's world when the body is in one, AddActionsToWorld adds those still
// outside when the body enters one later. The list holds one reference on
// each action and the kit world its own, so ClearActions (which does not
// touch the world) leaves actions in a world alive until the world drops
// them.
//
// Save record (little-endian, floats IEEE single):
//
//   size       content
//   2          tag 0x5E51 (24145)
//   1          1 when the body has a collision reporter, else 0
//   12         only then: message interval, least speed, glass-break mass
//   4          int32 count of actions (0..7)
//   count x    byte kind, then by kind: 0 gravity correction x y z;
//              1 max speed, damping speed, damping; 2 direction x y z,
//              reference point x y z, byte soft; 3 4 5 7 target x y z and
//              strength
//
// Blocks are written in kind order whatever order the actions were set in.
// Load reads the whole record before it changes anything: a record that
// runs short, names an unknown kind (6, negative, above 7), more actions
// than there are kinds, or a bad reporter byte gives false with the body's
// actions and reporter as they were.
//
// Main thread only, outside kit steps.

#include <memory>
#include <vector>

#include "physics/actions/PhysicsActions.h"

class CollisionReporter;
class GFile;
class PhysicsWorldImpl;

class HavokBody {
 public:
  static constexpr uint16_t kSaveTag = 0x5E51;

  explicit HavokBody(KitBody* body, PhysicsWorldImpl* world = nullptr);
  ~HavokBody();
  HavokBody(const HavokBody&) = delete;
  HavokBody& operator=(const HavokBody&) = delete;

  KitBody* Body() const { return body.Get(); }
  PhysicsWorldImpl* World() const { return world; }
  // Drops the body (its object is going).
  void ReleaseBody();

  // --- Actions ----------------------------------------------------------------
  PhysicsAction* FindAction(ActionKind kind) const;
  // Takes the caller's reference. Replaces the action of the same kind (the
  // old one leaves the kit world before the new one enters it) or appends.
  void SetAction(KitRef<PhysicsAction> action);
  void RemoveAction(ActionKind kind);
  void AddActionsToWorld();
  void ClearActions();
  int ActionCount() const { return int(actions.size()); }
  PhysicsAction* ActionAt(int i) const { return actions[size_t(i)].Get(); }

  // --- Collision reporting --------------------------------------------------
  CollisionReporter* Reporter() const { return reporter.get(); }
  // Installs a reporter with the settings (replacing one there is) and
  // makes the kit report the body's contacts every step.
  void SetReporter(float messageInterval, float minSpeed, float glassBreakMass);
  // Removes and deletes the reporter; contact reports stop.
  void RemoveReporter();

  // --- Save games -------------------------------------------------------------
  // False when a write fails.
  bool Save(GFile* file) const;
  bool Load(GFile* file);
  // Reads a record as Load would and drops it: true when Load could take it.
  static bool Check(GFile* file);

 private:
  KitRef<KitBody> body;
  std::unique_ptr<CollisionReporter> reporter;
  PhysicsWorldImpl* world;
  std::vector<KitRef<PhysicsAction>> actions;
};
