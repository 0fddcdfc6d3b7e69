#pragma once
// CollisionReporter: collision reporting of one body. While a body has one,
// the kit reports its contacts after every step; the world hands each
// contact to the reporter after the step (PhysicsWorldImpl), which sends
// the scripts "COLLISION_WITH_OTHER_ENTITY" (own entity; contact point x y
// z; the contact normal turned towards the other body x y z; other entity;
// own body; other body) when:
//   - the contact has 1 to 210 points (more makes the body reject new
//     contact points until a contact with 1 to 210 is seen) and its
//     normal's x is a number within [-1, 1];
//   - the speed of the body against the other as they met (the velocities
//     at the start of the step; its own speed against a fixed body) is at
//     least minSpeed;
//   - both bodies have entities, at least messageInterval seconds passed
//     since the last message (the interval is used up by a contact that
//     passes the tests above even when the next test refuses it), and the
//     own entity's physics object is in the world with reporting on (flag
//     8) or, without an object in the world, the own entity is a model.
// Glass: a body that had a Glass property when the reporter was made breaks
// when a body heavier than glassBreakMass touches it fast enough: the pane
// is hit (PhysicsWorldListener::GlassHit), a fixed pane leaves the kit world,
// no message is sent, and from then on only a body over 10000 breaks it.
//
// The reporter does not own or reference its body. Main thread only.

#include <cstdint>

#include "platform/physics/KitWorld.h"

class PhysicsWorldImpl;
class CollisionReporter;

// The reporter installed on a body, or null; installing null removes it.
CollisionReporter* ReporterOf(const KitBody& body);
void SetBodyReporter(KitBody& body, CollisionReporter* reporter);

class CollisionReporter {
 public:
  static constexpr int kMaxContactPoints = 210;

  CollisionReporter(KitBody& body, float messageInterval, float minSpeed, float glassBreakMass,
                    double now);

  KitBody& Body() const { return body; }
  void GetSettings(float& messageInterval, float& minSpeed, float& glassBreakMass) const;
  bool RejectsContacts() const { return rejectContacts; }
  bool HasGlass() const { return hasGlass; }

  // One processed contact of the body (a kit event of type Contact with the
  // body as a or b) at the engine time now. The world the body is in
  // handles a glass pane's removal.
  void OnContact(const KitEvent& contact, double now, PhysicsWorldImpl* world);

 private:
  KitBody& body;
  double lastMessageTime;
  double messageInterval;
  double minSpeed;
  double glassBreakMass;
  bool hasGlass;
  bool rejectContacts = false;
};
