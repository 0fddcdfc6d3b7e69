#pragma once
// What the scene importer's tests share: one import of scene bytes into a
// fresh kit world (Bullet's unless a test passes another kit), with the
// report and the lines printed on the kit's error output.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "physicskit/scene/bodies/HkeGeometry.h"
#include "physicskit/scene/bodies/HkePrimitive.h"
#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/constraints/HkeConstraint.h"
#include "physicskit/scene/reader/HkeReport.h"
#include "physicskit/scene/world/HkeImporter.h"
#include "physicskit/scene/world/HkeSubspace.h"
#include "physicskit/scene/world/HkeWorld.h"
#include "tests/platform/physics/KitTestSupport.h"
#include "tests/support/HkeSceneWriter.h"

inline void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

inline std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct SceneImport {
  explicit SceneImport(PhysicsKit& kit = GetBulletKit())
      : world(kit.CreateWorld(KitWorldDesc{})), scene(*world) {}

  bool Run(const std::string& bytes) { return HkeImporter::Import(Bytes(bytes), scene, report); }

  // The texts printed on the kit's error output, in order.
  std::vector<std::string> Printed() const {
    std::vector<std::string> lines;
    for (const auto& entry : printed.reports->entries) lines.push_back(entry.message);
    return lines;
  }
  bool WasPrinted(const std::string& text) const {
    for (const std::string& line : Printed())
      if (line == text) return true;
    return false;
  }
  bool Reported(const std::string& text) const {
    for (const std::string& line : report.GetLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  RigidBody* Body(int i) const { return scene.GetRigidBody(i); }

  ReportScope printed;
  KitRef<KitWorld> world;
  HkeWorld scene;
  HkeReport report;
};

// The parameters a constraint's kit constraint was built from (a default
// set, and a failure, when they are of another type).
template <class Params>
const Params& ParamsOf(const HkeConstraint& constraint) {
  const Params* params = constraint.GetKitObject()->GetParamsOf<Params>();
  EXPECT_NE(params, nullptr) << constraint.GetName();
  static const Params none{};
  return params ? *params : none;
}

// Bodies "a" (turned a quarter about z) and "b" (its kit origin moved by a
// displacement of (0, 0.1, 0)), and a solver of the given constraints.
inline hkewrite::Scene Joined(std::vector<hkewrite::Constraint> constraints,
                              int32_t version = 1370) {
  hkewrite::Body a = hkewrite::SphereBody("a"), b = hkewrite::SphereBody("b");
  a.translation = Vector(0, 2, 0);
  a.rotation = {1.5707964f, Vector(0, 0, 1)};
  b.translation = Vector(1, 2, 0);
  b.displacement = Vector(0, 0.1f, 0);
  hkewrite::Scene scene = hkewrite::SceneOf({a, b});
  scene.version = version;
  hkewrite::SolverAction solver;
  solver.constraints = std::move(constraints);
  scene.subspaces[0].actions = {solver};
  return scene;
}

using hkewrite::PrimitiveOver;
using hkewrite::SceneOf;
using hkewrite::SphereBody;
