/*
 * Builds, drives, saves and destroys the physics ragdolls of models, and makes gib models that
 * start out as active ragdolls. A ragdoll sits in a wrapper that the model's ragdoll pointer owns;
 * the wrapper forwards the scripts' calls and gives the physics a way to write joint matrices back
 * into the model. Model code and physics code reach it through two interfaces of one shared
 * object, which keeps no state and finds the ragdoll through the model it is handed. A ragdoll is
 * created first, enters the physics world with the model's first pose, and is then animated or
 * activated until it is deleted.
 */
#include "worldlib/model/ModelRagdolls.h"

#include <memory>
#include <string>

#include "core/system/engine/EngineContext.h"
#include "physics/collide/RayCollectors.h"
#include "physics/object/PhysicsObject.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/ModelJoints.h"
#include "physics/world/PhysicsWorld.h"
#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "scene/model/RagdollControl.h"
#include "world/World.h"

namespace {

// The model's joint records as its ragdoll sees them.
class ModelJointRecords final : public RagdollJoints {
 public:
  explicit ModelJointRecords(Model& model) : model(model) {}
  int JointCount() const override { return model.joints.Size(); }
  // Set while a ragdoll is being built; CreateRagdollIfNone clears the marks of all joints again
  // when the build fails.
  void SetInRagdoll(int joint) override { model.joints[joint].inRagdoll = true; }
  void SetJointMatrix(int joint, const Matrix& matrix) override {
    model.joints[joint].matrix = matrix;
  }

 private:
  // A plain reference, so the model must outlive its ragdoll and these records.
  Model& model;
};

// What a model's ragdoll pointer names: the ragdoll, the model's joint
// records and the scripts' handle on it.
class ModelRagdoll final : public RagdollControl {
 public:
  // Leaves the ragdoll empty; CreateRagdollIfNone runs Init on it before the model gets to own the
  // wrapper.
  explicit ModelRagdoll(Model& model) : model(model), records(model) {}

  // --- RagdollControl ---------------------------------------------------------
  bool IsActive() override { return ragdoll.IsActive(); }
  int GetCollisionGroup() override { return ragdoll.GetCollisionGroup(); }
  void SetCollisionGroup(int group) override { ragdoll.SetCollisionGroup(group); }
  void ApplyPointImpulse(const Vector& point, const Vector& impulse) override {
    ragdoll.ApplyPointImpulse(point, impulse);
  }
  void SetVelocities(const Vector& linear, const Vector& angular) override {
    ragdoll.SetVelocities(linear, angular);
  }
  void Move(const Vector& offset) override { ragdoll.Move(offset); }
  int GetJointFromBody(void* body) override { return ragdoll.GetJointFromHavokBody(body); }
  void SetMovedByExplosions(bool on) override { ragdoll.IsMovedByExplosions(on); }
  void SetHardDeactivator() override { ragdoll.SetHardDeactivator(); }
  void SetPinned(bool on) override { ragdoll.SetPinned(on); }
  bool IsPinned() override { return ragdoll.IsPinned(); }
  void EternalFreeze() override { ragdoll.EternalFreeze(); }
  void SetBreakablesThreshold(float threshold) override {
    ragdoll.SetBreakablesThreshold(threshold);
  }
  void SetFriction(float friction) override { ragdoll.SetFriction(friction); }
  void SetRestitution(float restitution) override { ragdoll.SetRestitution(restitution); }
  void SetLinearDamping(float damping) override { ragdoll.SetLinearDamping(damping); }
  void SetAngularDamping(float damping) override { ragdoll.SetAngularDamping(damping); }
  // The kit has no per-body measure of rest to give a size to.
  void SetDeactivationHardness(float) override {}
  // On a miss out keeps whatever the caller had in it. On a hit entityId is 0 when the body
  // belongs to no entity.
  bool LineTrace(const Vector& from, const Vector& to, RagdollHit& out) override {
    HitData hit;
    if (!ragdoll.LineTrace(from, to, hit)) return false;
    out.distance = hit.distance;
    out.point = hit.point;
    out.normal = hit.normal;
    out.body = hit.body;
    out.entityId = hit.entity ? hit.entity->id : 0;
    return true;
  }
  void SelfExplosion(const Vector& centre, float strength, float radius) override {
    ragdoll.SelfExplosion(centre, strength, radius);
  }
  bool JointInRagdoll(int joint) override { return ragdoll.Joint_InRagdoll(joint); }
  Vector JointPosition(int joint) override {
    // The zero vector is the answer whenever the ragdoll writes no position for the joint.
    Vector out(0, 0, 0);
    ragdoll.Joint_GetPosition(joint, out);
    return out;
  }
  Quaternion JointRotation(int joint) override {
    Quaternion out(1, 0, 0, 0);
    ragdoll.Joint_GetRotation(joint, out);
    return out;
  }
  void SetJointMatrix(int joint, const Matrix& matrix) override {
    ragdoll.Joint_SetMatrix(joint, matrix);
  }
  void BreakJointConstraints(int joint) override { ragdoll.Joint_BreakConstraints(joint); }
  void SetJointVelocities(int joint, const Vector& linear, const Vector& angular) override {
    ragdoll.Joint_SetVelocities(joint, linear, angular);
  }
  void SetLinkedJointVelocities(int joint, const Vector& linear, const Vector& angular) override {
    ragdoll.Joint_SetVelocitiesForLinked(joint, linear, angular);
  }
  void SetJointPositionLowLevel(int joint, const Vector& position) override {
    ragdoll.Joint_SetPositionLL(joint, position);
  }
  void SetJointPosition(int joint, const Vector& position) override {
    ragdoll.Joint_SetPosition(joint, position);
  }
  void SetJointRotation(int joint, const Quaternion& rotation) override {
    ragdoll.Joint_SetRotation(joint, rotation);
  }
  Vector JointLinearVelocity(int joint) override { return ragdoll.Joint_GetLinearVelocity(joint); }
  Vector JointAngularVelocity(int joint) override {
    return ragdoll.Joint_GetAngularVelocity(joint);
  }
  void SetJointPinned(int joint, bool on) override { ragdoll.Joint_SetPinned(joint, on); }
  bool IsJointPinned(int joint) override { return ragdoll.Joint_IsPinned(joint); }
  void EnableJoint(int joint, bool on) override { ragdoll.Joint_Enable(joint, on); }
  bool JointsLinked(int joint, int other) override { return ragdoll.Joint_AreLinked(joint, other); }

  Model& model;
  // The ragdoll is handed this member's address at Init. Members are destroyed in reverse order,
  // so declaring it before the ragdoll keeps the records alive until the ragdoll is gone.
  ModelJointRecords records;
  Ragdoll ragdoll;
};

// The downcast is unchecked: it holds only as long as whatever is stored in model.ragdoll is a
// ModelRagdoll, as CreateRagdollIfNone does. A model without a ragdoll gives null.
ModelRagdoll* Of(const Model& model) { return static_cast<ModelRagdoll*>(model.ragdoll); }

// The physics world a model's ragdoll lives in: its own world's, else the
// current one's.
PhysicsWorld* PhysicsWorldOf(const Model& model) {
  const World* world = model.GetWorld() ? model.GetWorld() : EngineWorld();
  return world ? world->GetPhysicsWorld() : nullptr;
}

// One object behind both interfaces: ModelLinks is handed models, ModelJoints is handed entities
// of any kind and has to turn them into models first. It has no fields, so one instance can serve
// every model.
class ModelRagdollLinks final : public ModelLinks, public ModelJoints {
 public:
  // --- ModelLinks ---------------------------------------------------------------
  void CreateRagdollIfNone(Model& model) override {
    const AnimatedMesh* mesh = model.GetMesh();
    // An existing ragdoll is kept, which makes repeated calls harmless; without a mesh there is
    // nothing to build from.
    if (model.ragdoll || !mesh) return;
    auto made = std::make_unique<ModelRagdoll>(model);
    const RagdollModel view{&model, mesh, &made->records};
    const std::string path = view.ModelFile(".hke");
    // A model is made at the origin and placed after (by a script, by a
    // load): its ragdoll's bodies wait outside the physics world until the
    // model's first pose, or every figure made would meet every other
    // there, in the broadphase and at every step.
    if (!made->ragdoll.Init(PhysicsWorldOf(model), view, path.c_str(), mesh->scale, -1, false)) {
      // A build that failed half-way leaves no joint marked.
      for (int j = 0; j < model.joints.Size(); ++j) model.joints[j].inRagdoll = false;
      // The unique_ptr still owns the wrapper, so returning destroys the failed build.
      // model.ragdoll stays null, and a later call tries again.
      return;
    }
    // From here the model owns the wrapper until DeleteRagdoll. The pointer is set before
    // ProcessRagdoll so that the ragdoll can already be found through the model during that call.
    model.ragdoll = made.release();
    model.ProcessRagdoll();
  }
  void DeleteRagdoll(Model& model) override {
    delete Of(model);
    // Clearing the pointer makes later calls see a model without a ragdoll and lets
    // CreateRagdollIfNone build a new one.
    model.ragdoll = nullptr;
  }
  void AnimateRagdoll(Model& model, const DynamicArray<Matrix>& frames) override {
    if (ModelRagdoll* r = Of(model)) r->ragdoll.Animate(frames);
  }
  void PlaceRagdoll(Model& model, const DynamicArray<Matrix>& frames) override {
    if (ModelRagdoll* r = Of(model)) r->ragdoll.EnterWorld(frames);
  }
  void ActivateRagdoll(Model& model, const DynamicArray<Matrix>& frames, int mode) override {
    if (ModelRagdoll* r = Of(model)) {
      // Animate comes first with the same frames, since it is also what unparks a resting ragdoll
      // (see RagdollRests); Activate then works on one that is up to date.
      r->ragdoll.Animate(frames);
      r->ragdoll.Activate(frames, mode);
    }
  }
  void DeactivateRagdoll(Model& model) override {
    if (ModelRagdoll* r = Of(model)) r->ragdoll.Deactivate();
  }
  bool SaveRagdoll(Model& model, GFile* file) override {
    // False means either no ragdoll or a failed write; the three calls below answer in the same
    // way.
    return Of(model) && Of(model)->ragdoll.SaveRagdoll(file);
  }
  bool LoadRagdoll(Model& model, GFile* file, RecordPass pass) override {
    return Of(model) && Of(model)->ragdoll.LoadRagdoll(file, pass);
  }
  bool SaveRagdollCollisionGroups(Model& model, GFile* file) override {
    return Of(model) && Of(model)->ragdoll.SaveRagdollCollisionGroups(file);
  }
  bool LoadRagdollCollisionGroups(Model& model, GFile* file, RecordPass pass) override {
    return Of(model) && Of(model)->ragdoll.LoadRagdollCollisionGroups(file, pass);
  }
  // Inside this class the method's name hides the type Ragdoll, which is why the type is written
  // ::Ragdoll here.
  RagdollControl* Ragdoll(Model& model) override { return Of(model); }
  int MakeGib(Model& model, int mode, const char* joint) override {
    // The gib's file is the model's file name plus a suffix: "crate" gives "crate_gib". A null
    // name is replaced first because std::string must not be built from a null pointer.
    const std::string file =
        std::string(model.fileName.AsChar() ? model.fileName.AsChar() : "") + "_gib";
    Model* gib = GibModel(model, file.c_str(), mode, joint);
    return gib ? gib->id : 0;
  }

  // --- ModelJoints ----------------------------------------------------------------
  bool IsModel(const Entity& entity) override { return entity.AsModel() != nullptr; }
  // A null or unknown joint, or an entity that is not a model, gives false and leaves position
  // untouched. Row 3 of the joint's transform holds its translation.
  bool JointPosition(const Entity& entity, const char* joint, Vector& position) override {
    Model* model = const_cast<Entity&>(entity).AsModel();
    const int index = model && joint ? model->GetJointIndex(joint) : -1;
    if (index < 0) return false;
    position = model->GetJointTransform(index).GetRow(3);
    return true;
  }
  // Returns the previous setting so that a caller can switch traces off for a while and put them
  // back: if they were on, a call with false returns true, and passing that true restores them.
  // Without a ragdoll the answer is false.
  bool EnableRagdollLineTraces(Entity& entity, bool on) override {
    ::Ragdoll* ragdoll = RagdollOf(entity);
    if (!ragdoll) return false;
    const bool traced = ragdoll->CanLineTraceCollision();
    ragdoll->EnableLineTraceCollision(on);
    return traced;
  }
  ::Ragdoll* RagdollOf(Entity& entity) override {
    const Model* model = entity.AsModel();
    return model ? ModelRagdollOf(*model) : nullptr;
  }
  void DropRagdoll(Entity& entity) override {
    if (Model* model = entity.AsModel()) DeleteRagdoll(*model);
  }
  // Counterpart of DropRagdoll. The new ragdoll keeps nothing of the dropped one and again waits
  // outside the physics world for the model's next pose.
  void RecreateRagdollIfNone(Entity& entity) override {
    if (Model* model = entity.AsModel()) CreateRagdollIfNone(*model);
  }
  // Asks for the model's own ragdoll state, not whether a ragdoll object exists; RagdollOf answers
  // that.
  bool IsRagdoll(const Entity& entity) override {
    const Model* model = entity.AsModel();
    return model && model->IsRagdoll();
  }
  // An animated model that nobody has seen for more than a second: its
  // next pose is asked for when it is drawn (or by a script), and that
  // pose's Animate unparks the ragdoll before it moves.
  bool RagdollRests(const Entity& entity) override {
    const Model* model = entity.AsModel();
    // A model with no animation layers never rests, and at exactly 1.0 seconds it does not rest
    // yet.
    return model && !model->layers.Empty() && model->timeSinceDrawn > 1.0f;
  }
};

}  // namespace

// The result points into the wrapper the model owns: don't delete it, and don't keep it past
// DeleteRagdoll.
Ragdoll* ModelRagdollOf(const Model& model) {
  ModelRagdoll* r = Of(model);
  return r ? &r->ragdoll : nullptr;
}

// Makes a gib at the source's place and passes the source's motion on to it. The velocities come
// from the source's physics object if it has one, else from the named joint of its active ragdoll,
// else they stay zero. Returns null when no world, model or ragdoll can be had; a returned gib
// already belongs to the world.
Model* GibModel(Model& source, const char* fileName, int mode, const char* joint) {
  World* world = source.GetWorld() ? source.GetWorld() : EngineWorld();
  if (!world || !fileName) return nullptr;
  Vector linear(0, 0, 0), angular(0, 0, 0);
  PhysicsObject* object = source.GetPhysicsObject();
  if (object) {
    linear = object->GetVel();
    angular = object->GetAngularVel();
  } else if (const ::Ragdoll* ragdoll = ModelRagdollOf(source);
             joint && *joint && ragdoll && ragdoll->IsActive()) {
    const int index = source.GetJointIndex(joint);
    if (index >= 0) {
      linear = ragdoll->Joint_GetLinearVelocity(index);
      angular = ragdoll->Joint_GetAngularVelocity(index);
    }
  }
  // Switched off only after its velocities were read, and before the gib appears in the same spot.
  if (object) object->Enable(false);
  const AnimatedMesh* mesh = source.GetMesh();
  Entity* made = world->CreateEntity(kEntityModel, fileName, "", mesh ? mesh->scale : 1.0f, false);
  Model* gib = made ? made->AsModel() : nullptr;
  if (!gib) {
    // Not yet added to the world, so it can be deleted directly; after AddEntity the removal has
    // to go through DeleteEntityDelayed, as below.
    delete made;
    return nullptr;
  }
  // Placed before it is added, so that it joins the world at the source's position.
  gib->SetPositionAndRotation(source.position, source.rotation);
  world->AddEntity(gib);
  source.SetupGib(gib);
  gib->ragdollMode = true;
  ::Ragdoll* ragdoll = ModelRagdollOf(*gib);
  // This function builds no ragdoll itself; the gib must have got one by now, or it is of no use.
  if (!ragdoll) {
    world->DeleteEntityDelayed(gib);
    return nullptr;
  }
  ragdoll->Activate(gib->frameMatrices, mode);
  gib->ActivateAnimation(0, false, 1.0f, 0.5f, false);
  // A fixed cube, 84 units a side around the gib's origin, whatever the size or scale of its mesh.
  gib->localBox = BoundingBox(Vector(-42, -42, -42), Vector(42, 42, 42));
  gib->UpdateTransform(true);
  // Given after the activation and to the whole ragdoll, even when both are zero.
  ragdoll->SetVelocities(linear, angular);
  return gib;
}

namespace {

// Created at the first call and kept until the program ends. Both accessors below hand out this
// one object, so callers must not delete it.
ModelRagdollLinks& RagdollLinks() {
  static ModelRagdollLinks links;
  return links;
}

}  // namespace

ModelLinks* RagdollModelLinks() { return &RagdollLinks(); }
ModelJoints* RagdollModelJoints() { return &RagdollLinks(); }
