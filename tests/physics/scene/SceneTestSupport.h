#pragma once
// What the scene importer's tests share: one import of scene bytes into a
// fresh kit world (Bullet's unless a test passes another kit), with the
// report and the lines printed on the kit's error output.

#include <span>
#include <string>
#include <vector>

#include "physics/scene/HkeGeometry.h"
#include "physics/scene/HkeImporter.h"
#include "physics/scene/HkePrimitive.h"
#include "physics/scene/HkeReport.h"
#include "physics/scene/HkeRigidBody.h"
#include "physics/scene/HkeSubspace.h"
#include "physics/scene/HkeWorld.h"
#include "tests/platform/physics/KitTestSupport.h"
#include "tests/support/HkeSceneWriter.h"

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

// A scene of one subspace with one collection holding the bodies.
inline hkewrite::Scene SceneOf(std::vector<hkewrite::Body> bodies,
                               std::vector<hkewrite::Geometry> geometries = {}) {
  hkewrite::Scene scene;
  scene.geometries = std::move(geometries);
  scene.subspaces.emplace_back();
  scene.subspaces[0].collections.emplace_back();
  scene.subspaces[0].collections[0].bodies = std::move(bodies);
  return scene;
}

inline hkewrite::Body SphereBody(const std::string& name, float mass = 1, float radius = 0.5f) {
  hkewrite::Body body;
  body.name = name;
  hkewrite::Primitive sphere;
  sphere.name = name + "_sphere";
  sphere.mass = mass;
  sphere.radius = radius;
  body.primitives.push_back(sphere);
  return body;
}

inline hkewrite::Primitive PrimitiveOver(const std::string& geometry, float mass, bool convex) {
  hkewrite::Primitive p;
  p.kind = "GeometricPrimitive";
  p.name = geometry + "_primitive";
  p.geometry = geometry;
  p.mass = mass;
  p.convex = convex;
  return p;
}
