/*
 * Holds the steps that scene actions share: finding a named body, giving up when it is absent, and
 * closing the section after a build. FindBody and Abandon both work on the name in nameBuffer_, so
 * it must still hold the failed name when Abandon runs. The registry maps each action keyword to a
 * maker or to a message.
 */
#include "physicskit/scene/actions/HkeAction.h"

#include <cstdio>
#include <string>

#include "physicskit/scene/actions/HkeActions.h"
#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"

// A body found by name but without a kit body counts as not found, so callers get either null or a
// body with a kit body behind it.
RigidBody* HkeAction::FindBody() const {
  RigidBody* body = owner_.FindRigidBody(nameBuffer_);
  return body && body->GetKitBody() ? body : nullptr;
}

// The format must take exactly one string, the action's name. With twice set, the same text goes
// to the report once more, ahead of the recovery call.
bool HkeAction::Abandon(const char* format, bool twice, HkeTokenReader& reader, HkeReport& report) {
  owner_.GetWorld().LeaveOut(
      "action", GetName(),
      "it names the body \"" + std::string(nameBuffer_) + "\", which the scene does not hold");
  char text[320];
  std::snprintf(text, sizeof text, format, GetName().c_str());
  if (twice) report.AddMessage(text);
  HkeReportAndRecover(text, reader, hke::END_ACTION, report, true);
  return report.EndSection();
}

// The end keyword is expected first, built or not, so the reader moves past the action either way.
// A refused build adds a message and a left-out entry, but the result is still whatever EndSection
// returns.
bool HkeAction::Finish(bool built, HkeTokenReader& reader, HkeReport& report) {
  reader.Expect(hke::END_ACTION);
  if (!built) {
    report.AddMessage("The physics kit refused the action's values; it is not built.");
    owner_.GetWorld().LeaveOut("action", GetName(), "the physics kit refused its values");
  }
  return report.EndSection();
}

const HkeRegistry<HkeAction, Subspace>& HkeActionRegistry() {
  using Registry = HkeRegistry<HkeAction, Subspace>;
  // Built on the first call and shared afterwards. Entries with a null maker create no element and
  // carry the message for their keyword instead.
  static const Registry registry{
      {hke::Spring, &Registry::MakeElement<Spring>},
      {hke::Dashpot, &Registry::MakeElement<Dashpot>},
      {hke::AngularDashpot, &Registry::MakeElement<AngularDashpot>},
      {hke::Motor, &Registry::MakeElement<Motor>},
      {hke::FastConstraintSolver, &Registry::MakeElement<FastConstraintSolver>},
      {hke::SuspensionDashpot, nullptr,
       "ACTION: Suspension Dashpot not supported in Havok 2 and ignored on import."},
      {hke::SpinDashpot, nullptr,
       "ACTION: Spin Dashpot not supported in Havok 2 and ignored on import."},
      {hke::Drag, nullptr, "ACTION: Drag action not supported in Havok 2 and ignored on import."},
      {hke::Deactivator, nullptr,
       "ACTION: Old deactivator not supported in Havok 2 and ignored on import."},
      {hke::KeyFrame, nullptr, "ACTION: Keyframes for unyielding bodies not imported."},
  };
  return registry;
}
