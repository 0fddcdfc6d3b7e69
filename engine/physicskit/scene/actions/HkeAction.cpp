#include "physicskit/scene/actions/HkeAction.h"

#include <cstdio>

#include "physicskit/scene/actions/HkeActions.h"
#include "physicskit/scene/actions/HkeConstraintSolver.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeSubspace.h"

RigidBody* HkeAction::FindBody() const {
  RigidBody* body = owner_.FindRigidBody(nameBuffer_);
  return body && body->GetKitBody() ? body : nullptr;
}

bool HkeAction::Abandon(const char* format, bool twice, HkeTokenReader& reader, HkeReport& report) {
  char text[320];
  std::snprintf(text, sizeof text, format, GetName().c_str());
  if (twice) report.AddMessage(text);
  HkeReportAndRecover(text, reader, hke::END_ACTION, report, true);
  return report.EndSection();
}

const HkeRegistry<HkeAction, Subspace>& HkeActionRegistry() {
  using Registry = HkeRegistry<HkeAction, Subspace>;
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
