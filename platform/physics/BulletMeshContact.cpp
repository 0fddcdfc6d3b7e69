// Convex shapes against kit meshes. Every pair of a convex shape (a body's
// own, or a part of a compound) and a mesh meets the mesh's triangles
// thickened by a shell: the mesh's radius (Bullet's margin), or the thinner
// radius a body asks for (KitBodyDesc::meshContactRadius), fixed when
// Bullet makes the algorithm for the pair.
//
// Bullet's own convex-against-mesh algorithm passes over a triangle whose
// plane the convex shape lies farther from than the contact threshold (a
// millimetre for a small body), measured from the bare triangle: the
// triangle's shell is not counted. A body then sank through the shell
// unheld until it reached the bare triangle, was thrown back out by as
// much as the shell is thick, and sank again; a small one sank past the
// triangle in one step and fell through the floor. Here the triangles are
// walked as Bullet walks them, and a triangle is passed over only when the
// convex lies farther than the threshold from its shell.
//
// A convex reaching across a triangle's plane is put out on the side its
// body's centre lies on, the triangle's front for a centre on the plane.
// Bullet's tests push a shape whose core crosses the triangle out the
// shortest way, which for a body made half in the floor, or squeezed into
// a wall, may be through. A contact pushing it through to the other side
// is replaced by one along the triangle's normal from the convex's deepest
// point (one at an edge, along the surface, is left as it is).
//
// The triangles reach the same triangle agents as Bullet's (the kit's
// sphere-against-triangle test, Bullet's convex tests) with one manifold per
// pair. A body of the kit's wrapper compound (an off-centre mass) meets the
// mesh through its child, whose collision object is still the body's.

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConcaveCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>

#include "platform/physics/BulletInternal.h"

namespace {

// A contact point lasts while it stays within the pair's breaking threshold
// of where it was made; Bullet's is 2 % of the body's size. A small body
// meets the shell through one point a step (the closest one), so with a
// millimetre's threshold it lost its points at the least slide or rock and
// sank into the shell on one point at a time. A mesh pair's points last
// within this share of the shell at least.
constexpr btScalar kLastingShare = 0.2f;

// A contact whose normal has at least this much of the other side's: it
// pushes the convex through the triangle (cos 60 degrees).
constexpr btScalar kThrough = 0.5f;

// The shell the convex side meets the mesh's triangles through.
btScalar ShellRadius(const btCollisionObjectWrapper* convex, const btCollisionObjectWrapper* mesh) {
  const btScalar margin = mesh->getCollisionShape()->getMargin();
  const BulletBody* body = BulletBody::Of(convex->getCollisionObject());
  if (!body || body->GetMeshContactRadius() < 0) return margin;
  return std::min(margin, btScalar(body->GetMeshContactRadius()));
}

// The side a convex is put out to from a triangle: the unit normal
// pointing there, and a point of the triangle's plane.
struct OutSide {
  btVector3 normal;
  btVector3 corner;
};

// The deepest point of the convex towards the side's plane (its radius
// counted), and how far it lies out from the triangle's shell along the
// side's normal (negative: inside).
btScalar DepthBeyond(const btCollisionObjectWrapper* convex, const OutSide& side, btScalar shell,
                     btVector3& deepest) {
  const auto* shape = static_cast<const btConvexShape*>(convex->getCollisionShape());
  const btTransform& place = convex->getWorldTransform();
  deepest = place * shape->localGetSupportingVertex(-side.normal * place.getBasis());
  return side.normal.dot(deepest - side.corner) - shell;
}

// A result that turns a contact pushing the convex through to the other
// side of the triangle (its normal within 60 degrees of the other side's:
// one along the surface, as at an edge, stays) into one along the side's
// normal.
class SidedResult final : public btManifoldResult {
 public:
  SidedResult(const btManifoldResult& result, const btCollisionObjectWrapper* convex,
              const OutSide& side, btScalar shell)
      : btManifoldResult(result), convex_(convex), side_(side), shell_(shell) {}

  void addContactPoint(const btVector3& normalOnB, const btVector3& pointOnB,
                       btScalar depth) override {
    if (normalOnB.dot(side_.normal) >= -kThrough) {
      btManifoldResult::addContactPoint(normalOnB, pointOnB, depth);
      return;
    }
    btVector3 deepest;
    const btScalar beyond = DepthBeyond(convex_, side_, shell_, deepest);
    btManifoldResult::addContactPoint(side_.normal, deepest - side_.normal * beyond, beyond);
  }

 private:
  const btCollisionObjectWrapper* convex_;
  const OutSide& side_;
  const btScalar shell_;
};

// Each triangle of the mesh near the convex, thickened by the shell, meets
// the convex through the dispatcher's algorithm for the pair (as Bullet's
// btConvexTriangleCallback does, with the shell counted in its early out
// and the side the convex is put out to held).
class ShellTriangles final : public btTriangleCallback {
 public:
  ShellTriangles(btDispatcher& dispatcher, const btCollisionObjectWrapper* convex,
                 const btCollisionObjectWrapper* mesh, const btDispatcherInfo& info,
                 btManifoldResult& result, btPersistentManifold& manifold, btScalar shell,
                 const btVector3& aabbMin, const btVector3& aabbMax)
      : dispatcher_(dispatcher),
        convex_(convex),
        mesh_(mesh),
        info_(info),
        result_(result),
        manifold_(manifold),
        shell_(shell),
        aabbMin_(aabbMin),
        aabbMax_(aabbMax) {
    const BulletBody* body = BulletBody::Of(convex->getCollisionObject());
    centre_ =
        body ? body->Rigid().getCenterOfMassPosition() : convex->getWorldTransform().getOrigin();
  }

  void processTriangle(btVector3* triangle, int part, int index) override {
    if (!TestTriangleAgainstAabb2(triangle, aabbMin_, aabbMax_)) return;
    const btTransform& place = mesh_->getWorldTransform();
    const btVector3 a = place * triangle[0], b = place * triangle[1], c = place * triangle[2];
    btVector3 normal = (b - a).cross(c - a);
    const bool flat = !(normal.length2() > 0);
    if (!flat) normal.normalize();
    if (!flat && Apart(a, normal)) return;
    // The side of the triangle's plane the body's centre is on (of a
    // triangle of a plane: over one of its neighbours in that plane too).
    const bool sided = !flat;
    const OutSide side{normal.dot(centre_ - a) >= 0 ? normal : -normal, a};

    btTriangleShape shape(triangle[0], triangle[1], triangle[2]);
    shape.setMargin(shell_);
    btCollisionObjectWrapper wrap(mesh_, &shape, mesh_->getCollisionObject(), place, part, index);
    // The result names the triangle for the mesh's side while it is met.
    const bool meshFirst = result_.getBody0Internal() == mesh_->getCollisionObject();
    const btCollisionObjectWrapper* kept =
        meshFirst ? result_.getBody0Wrap() : result_.getBody1Wrap();
    if (meshFirst) {
      result_.setBody0Wrap(&wrap);
      result_.setShapeIdentifiersA(part, index);
    } else {
      result_.setBody1Wrap(&wrap);
      result_.setShapeIdentifiersB(part, index);
    }
    btCollisionAlgorithm* algorithm =
        dispatcher_.findAlgorithm(convex_, &wrap, &manifold_, BT_CONTACT_POINT_ALGORITHMS);
    if (sided) {
      SidedResult held(result_, convex_, side, shell_);
      algorithm->processCollision(convex_, &wrap, info_, &held);
    } else {
      algorithm->processCollision(convex_, &wrap, info_, &result_);
    }
    algorithm->~btCollisionAlgorithm();
    dispatcher_.freeCollisionAlgorithm(algorithm);
    if (meshFirst)
      result_.setBody0Wrap(kept);
    else
      result_.setBody1Wrap(kept);
  }

 private:
  // The convex lies wholly on one side of the triangle's plane, farther
  // from its shell than the contact threshold.
  bool Apart(const btVector3& corner, const btVector3& normal) const {
    const auto* shape = static_cast<const btConvexShape*>(convex_->getCollisionShape());
    const btTransform& convexPlace = convex_->getWorldTransform();
    const btScalar reach =
        manifold_.getContactBreakingThreshold() + result_.m_closestPointDistanceThreshold + shell_;
    for (const btScalar side : {btScalar(1), btScalar(-1)}) {
      const btVector3 towards = normal * side;
      const btVector3 farthest =
          convexPlace * shape->localGetSupportingVertex(towards * convexPlace.getBasis());
      if (towards.dot(corner - farthest) > reach) return true;
    }
    return false;
  }

  btDispatcher& dispatcher_;
  const btCollisionObjectWrapper* convex_;
  const btCollisionObjectWrapper* mesh_;
  const btDispatcherInfo& info_;
  btManifoldResult& result_;
  btPersistentManifold& manifold_;
  const btScalar shell_;
  const btVector3 aabbMin_, aabbMax_;
  // The body's centre of mass: the side it is put out to.
  btVector3 centre_;
};

class ShellMeshAlgorithm final : public btActivatingCollisionAlgorithm {
 public:
  ShellMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& info,
                     const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                     bool swapped)
      : btActivatingCollisionAlgorithm(info, body0, body1),
        triangles_(info.m_dispatcher1, body0, body1, swapped),
        swapped_(swapped) {}

  void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                        const btDispatcherInfo& dispatchInfo, btManifoldResult* result) override {
    const btCollisionObjectWrapper* convex = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* mesh = swapped_ ? body0 : body1;
    if (!convex->getCollisionShape()->isConvex() || !mesh->getCollisionShape()->isConcave()) return;
    const auto* concave = static_cast<const btConcaveShape*>(mesh->getCollisionShape());
    const btScalar shell = ShellRadius(convex, mesh);
    btPersistentManifold& manifold = *triangles_.m_manifoldPtr;
    manifold.setContactBreakingThreshold(
        std::max(manifold.getContactBreakingThreshold(), kLastingShare * shell));
    result->setPersistentManifold(&manifold);
    // The convex's bounds in the mesh's frame, grown by the shell (and the
    // closest-point distance asked for).
    triangles_.setTimeStepAndCounters(shell, dispatchInfo, convex, mesh, result);
    manifold.setBodies(convex->getCollisionObject(), mesh->getCollisionObject());
    ShellTriangles each(*m_dispatcher, convex, mesh, dispatchInfo, *result, manifold, shell,
                        triangles_.getAabbMin(), triangles_.getAabbMax());
    concave->processAllTriangles(&each, triangles_.getAabbMin(), triangles_.getAabbMax());
    result->refreshContactPoints();
    triangles_.clearWrapperData();
  }

  // Only continuous dispatch asks for a time of impact; the kit's worlds
  // step discretely.
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }

  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (triangles_.m_manifoldPtr) manifolds.push_back(triangles_.m_manifoldPtr);
  }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override {
      void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ShellMeshAlgorithm));
      return new (memory) ShellMeshAlgorithm(info, body0, body1, m_swapped);
    }
  };

 private:
  // Holds the pair's manifold and works out the convex's bounds; its own
  // walk of the triangles is not used.
  btConvexTriangleCallback triangles_;
  bool swapped_;
};

// Bullet's dispatcher hands out algorithms from a pool sized for its own
// (in a release build of Bullet nothing checks the size asked for).
static_assert(sizeof(ShellMeshAlgorithm) <= sizeof(btConvexConcaveCollisionAlgorithm));

}  // namespace

void RegisterShellMeshAgents(btCollisionDispatcher& dispatcher) {
  static ShellMeshAlgorithm::CreateFunc forward;
  static ShellMeshAlgorithm::CreateFunc reversed = [] {
    ShellMeshAlgorithm::CreateFunc f;
    f.m_swapped = true;
    return f;
  }();
  for (int convex = 0; convex < CONCAVE_SHAPES_START_HERE; ++convex) {
    if (!btBroadphaseProxy::isConvex(convex)) continue;
    dispatcher.registerCollisionCreateFunc(convex, TRIANGLE_MESH_SHAPE_PROXYTYPE, &forward);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, convex, &reversed);
  }
}
