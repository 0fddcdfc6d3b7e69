#include "scene/lib/ModelLibrary.h"

#include <cfloat>
#include <cmath>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/script/ScriptNumbers.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/model/AnimatedMesh.h"
#include "scene/model/Model.h"
#include "scene/model/ModelLinks.h"
#include "scene/model/RagdollControl.h"
#include "world/World.h"
#include "world/registry/RenderScriptLink.h"
#include "world/registry/ScriptEntities.h"

namespace {

// Colour bytes 0 to 255 as 0 to 1.
constexpr float kColourScale = 0.003921569f;
// The joint movement curves are made from unless a script names another.
const char* const kDefaultCurveJoint = "ROOOT";
// What GetClosestJoint answers without a joint of the ragdoll.
constexpr float kNoDistance = 9999999.0f;

// Reads an entry's arguments by position with their defaults, never
// raising: nil or a missing argument takes the default; a value of the
// wrong type takes it too and marks the call bad, and Target then names no
// model, so the entry answers neutrally.
class Args {
 public:
  explicit Args(lua_State* state) : L(state) {}

  bool Given(int slot) const { return !lua_isnoneornil(L, slot); }
  double Number(int slot, double def) {
    if (!Given(slot)) return def;
    if (lua_isnumber(L, slot)) return lua_tonumber(L, slot);
    bad = true;
    return def;
  }
  int Int(int slot, int def) { return ScriptNumberToInt(Number(slot, def)); }
  // A number no float holds (infinite, not a number, past the float range)
  // is a bad argument: the model's records refuse such values, so one set
  // here would make every later save of the world fail to load.
  float Float(int slot, float def) {
    const double value = Number(slot, def);
    if (std::fabs(value) <= double(FLT_MAX)) return float(value);
    bad = true;
    return def;
  }
  // Any value is a truth value; only nil or none take the default.
  bool Bool(int slot, bool def) { return Given(slot) ? lua_toboolean(L, slot) != 0 : def; }
  // Text (a number as its text); def when missing.
  const char* Text(int slot, const char* def) {
    if (!Given(slot)) return def;
    if (lua_type(L, slot) == LUA_TSTRING || lua_type(L, slot) == LUA_TNUMBER)
      return lua_tostring(L, slot);
    bad = true;
    return def;
  }
  // A text the function cannot do without: missing marks the call bad.
  const char* Required(int slot) {
    const char* text = Text(slot, nullptr);
    if (!text) bad = true;
    return text;
  }
  Vector Point(int slot) {
    const float x = Float(slot, 0), y = Float(slot + 1, 0), z = Float(slot + 2, 0);
    return Vector(x, y, z);
  }
  void* Body(int slot) {
    if (!Given(slot)) return nullptr;
    if (lua_islightuserdata(L, slot)) return lua_touserdata(L, slot);
    bad = true;
    return nullptr;
  }
  // The model named by the id in the slot; null for a missing id, another
  // kind, or a call with a bad argument. Asked after every other argument.
  Model* Target(int slot = 1) {
    const int id = Int(slot, 0);
    World* world = EngineWorld();
    Entity* entity = world && !bad ? world->GetEntityByIndex(id) : nullptr;
    return entity ? entity->AsModel() : nullptr;
  }

  bool bad = false;

 private:
  lua_State* L;
};

bool IsJoint(const Model* model, int joint) {
  return model && joint >= 0 && joint < model->joints.Size();
}

RagdollControl* RagdollOf(Model* model) {
  return model && model->ragdoll ? GetModelLinks().Ragdoll(*model) : nullptr;
}

// Whether a joint is refused to a caller that asks for ragdoll joints only:
// the model hangs from its active ragdoll and the joint has no body.
bool OutsideActiveRagdoll(Model& model, int joint) {
  RagdollControl* ragdoll = RagdollOf(&model);
  return ragdoll && model.IsRagdoll() && ragdoll->IsActive() && !ragdoll->JointInRagdoll(joint);
}

template <class Fn>
int WithModel(Args& args, Fn fn) {
  if (Model* model = args.Target()) fn(*model);
  return 0;
}

template <class Fn>
int WithRagdoll(Args& args, Fn fn) {
  if (RagdollControl* ragdoll = RagdollOf(args.Target())) fn(*ragdoll);
  return 0;
}

// A ragdoll entry on one joint of the skeleton.
template <class Fn>
int WithRagdollJoint(Args& args, int joint, Fn fn) {
  Model* model = args.Target();
  RagdollControl* ragdoll = RagdollOf(model);
  if (ragdoll && IsJoint(model, joint)) fn(*ragdoll);
  return 0;
}

int PushInt(lua_State* L, int value) {
  lua_pushnumber(L, value);
  return 1;
}
int PushFloat(lua_State* L, float value) {
  lua_pushnumber(L, value);
  return 1;
}
int PushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return 1;
}
int PushModelVector(lua_State* L, const Vector& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  return 3;
}
int PushQuaternion(lua_State* L, const Quaternion& q) {
  lua_pushnumber(L, q.w);
  lua_pushnumber(L, q.x);
  lua_pushnumber(L, q.y);
  lua_pushnumber(L, q.z);
  return 4;
}

// The rotation of a joint's matrix, its scale taken out.
Quaternion RotationOf(const Matrix& m) { return Quaternion::FromMatrix(m.GetRotationPart()); }

// --- Clips ------------------------------------------------------------------------

int SetAnim(lua_State* L) {
  Args a(L);
  const char* name = a.Text(2, "???");
  const bool loop = a.Bool(3, true);
  const float speed = a.Float(4, 1.0f), fade = a.Float(5, 0.2f);
  const int curveFlags = a.Int(6, 0);
  const char* curveJoint = a.Text(7, kDefaultCurveJoint);
  const bool wait = a.Bool(8, false);
  Model* model = a.Target();
  if (!model) return PushInt(L, -1);
  int clip = model->FindAnimation(name);
  if (clip < 0) clip = model->LoadAnimation(name, loop, -1);
  if (curveFlags > 0 && clip >= 0) model->SetAnimationMovementCurve(clip, curveJoint, curveFlags);
  return PushInt(L, model->ActivateAnimation(clip, loop, speed, fade, wait));
}

int LoadAnim(lua_State* L) {
  Args a(L);
  const char* name = a.Text(2, "???");
  const bool loop = a.Bool(3, false);
  Model* model = a.Target();
  return PushInt(L, model ? model->LoadAnimation(name, loop, -1) : -1);
}

int GetAnim(lua_State* L) {
  Args a(L);
  const char* name = a.Required(2);
  Model* model = a.Target();
  return PushInt(L, model ? model->FindAnimation(name) : -1);
}

int GetAnimLength(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  Model* model = a.Target();
  return PushFloat(L, model ? model->GetAnimationTotalTime(clip) : 0.0f);
}

int GetAnimTime(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  Model* model = a.Target();
  return PushFloat(L, model && clip >= 0 ? model->GetAnimationFrameTime(clip) : 0.0f);
}

int SetAnimTime(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  const float time = a.Float(3, 0);
  return WithModel(a, [&](Model& m) {
    if (clip >= 0) m.SetAnimationFrameTime(clip, time);
  });
}

int SetAnimTimeScale(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  const float speed = a.Float(3, 0);
  return WithModel(a, [&](Model& m) { m.SetAnimationTimeScale(clip, speed); });
}

int GetAnimTimeScale(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  Model* model = a.Target();
  return PushFloat(L, model ? model->GetAnimationTimeScale(clip) : 1.0f);
}

int SetAnimMovementCurve(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  return WithModel(a, [&](Model& m) { m.SetAnimationMovementCurve(clip, kDefaultCurveJoint, 4); });
}

int GetAnimMovement(lua_State* L) {
  Args a(L);
  const int clip = a.Int(2, -1);
  const float dt = a.Float(3, 0);
  Model* model = a.Target();
  return PushModelVector(L, model ? model->GetAnimationMovement(clip, dt) : Vector(0, 0, 0));
}

int ResetFrame(lua_State* L) {
  Args a(L);
  return WithModel(a, [](Model& m) { m.posedFrame = -1; });
}

// --- Ragdoll mode and gibs ----------------------------------------------------------

int EnableRagdoll(lua_State* L) {
  Args a(L);
  const bool on = a.Bool(2, false);
  const int mode = a.Int(3, 6);
  return WithModel(a, [&](Model& m) { m.SetRagdoll(on, mode); });
}

// The second argument is the gib's mode (its ragdoll's collision group),
// not a joint: the joint is named by the third.
int MakeGib(lua_State* L) {
  Args a(L);
  const int mode = a.Int(2, 0);
  const char* joint = a.Text(3, "");
  Model* model = a.Target();
  const int gib = model ? GetModelLinks().MakeGib(*model, mode, joint) : 0;
  if (gib <= 0) {
    lua_pushnil(L);
    return 1;
  }
  return PushInt(L, gib);
}

int IsRagdoll(lua_State* L) {
  Args a(L);
  Model* model = a.Target();
  return PushBool(L, model && model->IsRagdoll());
}

// --- The ragdoll as a whole ------------------------------------------------------------

int GetRagdollCollisionGroup(lua_State* L) {
  Args a(L);
  RagdollControl* ragdoll = RagdollOf(a.Target());
  return PushInt(L, ragdoll ? ragdoll->GetCollisionGroup() : 0);
}

int SetRagdollCollisionGroup(lua_State* L) {
  Args a(L);
  const int group = a.Int(2, 0);
  return WithRagdoll(a, [&](RagdollControl& r) { r.SetCollisionGroup(group); });
}

int ApplyPointImpulseToRagdoll(lua_State* L) {
  Args a(L);
  const Vector point = a.Point(2), impulse = a.Point(5);
  return WithRagdoll(a, [&](RagdollControl& r) { r.ApplyPointImpulse(point, impulse); });
}

int ApplyVelocitiesToAllJoints(lua_State* L) {
  Args a(L);
  const Vector linear = a.Point(2), angular = a.Point(5);
  return WithRagdoll(a, [&](RagdollControl& r) { r.SetVelocities(linear, angular); });
}

int MoveAllJoints(lua_State* L) {
  Args a(L);
  const Vector offset = a.Point(2);
  return WithRagdoll(a, [&](RagdollControl& r) { r.Move(offset); });
}

int GetJointFromHavokBody(lua_State* L) {
  Args a(L);
  void* body = a.Body(2);
  RagdollControl* ragdoll = RagdollOf(a.Target());
  return PushInt(L, ragdoll && body ? ragdoll->GetJointFromBody(body) : -1);
}

int SetRagdollMovedByExplosions(lua_State* L) {
  Args a(L);
  const bool on = a.Bool(2, false);
  return WithRagdoll(a, [&](RagdollControl& r) { r.SetMovedByExplosions(on); });
}

int SetRagdollHardDeactivator(lua_State* L) {
  Args a(L);
  return WithRagdoll(a, [](RagdollControl& r) { r.SetHardDeactivator(); });
}

int SetPinned(lua_State* L) {
  Args a(L);
  const bool on = a.Bool(2, false);
  return WithRagdoll(a, [&](RagdollControl& r) { r.SetPinned(on); });
}

int IsPinned(lua_State* L) {
  Args a(L);
  RagdollControl* ragdoll = RagdollOf(a.Target());
  return PushBool(L, ragdoll && ragdoll->IsPinned());
}

int EternallyFreeze(lua_State* L) {
  Args a(L);
  return WithRagdoll(a, [](RagdollControl& r) { r.EternalFreeze(); });
}

// The ragdoll settings' defaults.
constexpr float kBreakablesThreshold = 10000000.0f;
constexpr float kOne = 1.0f;
constexpr float kDamping = 0.05f;
constexpr float kZero = 0.0f;

// One float setter of the ragdoll with its default.
template <void (RagdollControl::*Set)(float), const float& kDefault>
int RagdollSetting(lua_State* L) {
  Args a(L);
  const float value = a.Float(2, kDefault);
  return WithRagdoll(a, [&](RagdollControl& r) { (r.*Set)(value); });
}

int LineTrace(lua_State* L) {
  Args a(L);
  const Vector from = a.Point(2), to = a.Point(5);
  RagdollControl* ragdoll = RagdollOf(a.Target());
  RagdollHit hit;
  if (!ragdoll || !ragdoll->LineTrace(from, to, hit)) return PushBool(L, false);
  lua_pushboolean(L, 1);
  lua_pushnumber(L, hit.distance);
  PushModelVector(L, hit.point);
  PushModelVector(L, hit.normal);
  lua_pushlightuserdata(L, hit.body);
  if (hit.entityId > 0)
    lua_pushnumber(L, hit.entityId);
  else
    lua_pushnil(L);
  return 10;
}

int RagdollSelfExplosion(lua_State* L) {
  Args a(L);
  const Vector centre = a.Point(2);
  const float strength = a.Float(5, 0), radius = a.Float(6, 0);
  return WithRagdoll(a, [&](RagdollControl& r) { r.SelfExplosion(centre, strength, radius); });
}

// --- Joints ---------------------------------------------------------------------------

int GetJointIndex(lua_State* L) {
  Args a(L);
  const char* name = a.Text(2, "");
  const bool ragdollOnly = a.Bool(3, false);
  Model* model = a.Target();
  int joint = model ? model->GetJointIndex(name) : -1;
  if (joint >= 0 && ragdollOnly && OutsideActiveRagdoll(*model, joint)) joint = -1;
  return PushInt(L, joint);
}

int GetRagdollJointPos(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  Model* model = a.Target();
  RagdollControl* ragdoll = RagdollOf(model);
  const bool answers = ragdoll && model->IsRagdoll() && IsJoint(model, joint);
  return PushModelVector(L, answers ? ragdoll->JointPosition(joint) : Vector(0, 0, 0));
}

int GetJointPos(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const bool ragdollOnly = a.Bool(3, false);
  Model* model = a.Target();
  if (!IsJoint(model, joint) || (ragdollOnly && OutsideActiveRagdoll(*model, joint)))
    return PushModelVector(L, Vector(0, 0, 0));
  return PushModelVector(L, model->GetJointTransform(joint).GetRow(3));
}

int GetRagdollJointRotation(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  Model* model = a.Target();
  RagdollControl* ragdoll = RagdollOf(model);
  return PushQuaternion(L, ragdoll && IsJoint(model, joint) ? ragdoll->JointRotation(joint)
                                                            : Quaternion(1, 0, 0, 0));
}

int GetJointRotation(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  Model* model = a.Target();
  return PushQuaternion(L, IsJoint(model, joint) ? RotationOf(model->GetJointTransform(joint))
                                                 : Quaternion(1, 0, 0, 0));
}

int CopyMatrixFromJointToJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const int targetJoint = a.Int(4, 0);
  Model* target = a.Target(3);
  Model* model = a.Target();
  RagdollControl* ragdoll = RagdollOf(target);
  if (ragdoll && IsJoint(model, joint) && IsJoint(target, targetJoint))
    ragdoll->SetJointMatrix(targetJoint, model->GetJointTransform(joint));
  return 0;
}

int TransformPointByJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, -1);
  Vector point = a.Point(3);
  const bool turned = a.Given(8);
  const Vector angles = a.Point(6);
  Model* model = a.Target();
  Quaternion rotation(1, 0, 0, 0);
  if (IsJoint(model, joint)) {
    const Matrix m = model->GetJointTransform(joint);
    point = m.TransformCoord(point);
    rotation = RotationOf(m);
    if (turned) rotation = Quaternion::FromEuler(angles.x, angles.y, angles.z) * rotation;
  }
  PushModelVector(L, point);
  return 3 + PushQuaternion(L, rotation);
}

int BreakConstraintsForJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  return WithRagdollJoint(a, joint, [&](RagdollControl& r) { r.BreakJointConstraints(joint); });
}

int ApplyVelocitiesToJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const Vector linear = a.Point(3), angular = a.Point(6);
  return WithRagdollJoint(
      a, joint, [&](RagdollControl& r) { r.SetJointVelocities(joint, linear, angular); });
}

int ApplyVelocitiesToJointLinked(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const Vector linear = a.Point(3), angular = a.Point(6);
  return WithRagdollJoint(
      a, joint, [&](RagdollControl& r) { r.SetLinkedJointVelocities(joint, linear, angular); });
}

int SetJointPositionLowLevel(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const Vector position = a.Point(3);
  return WithRagdollJoint(
      a, joint, [&](RagdollControl& r) { r.SetJointPositionLowLevel(joint, position); });
}

int ApplyPositionToJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const Vector position = a.Point(3);
  return WithRagdollJoint(a, joint,
                          [&](RagdollControl& r) { r.SetJointPosition(joint, position); });
}

int ApplyRotationToJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const float p = a.Float(3, 0), q = a.Float(4, 0), s = a.Float(5, 0);
  const bool quaternion = a.Given(6);
  const float d = a.Float(6, 0);
  const Quaternion rotation = quaternion ? Quaternion(p, q, s, d) : Quaternion::FromEuler(p, q, s);
  return WithRagdollJoint(a, joint,
                          [&](RagdollControl& r) { r.SetJointRotation(joint, rotation); });
}

int ApplyRotationQuaternionToJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const float w = a.Float(3, 0), x = a.Float(4, 0), y = a.Float(5, 0), z = a.Float(6, 0);
  const Quaternion rotation(w, x, y, z);
  return WithRagdollJoint(a, joint,
                          [&](RagdollControl& r) { r.SetJointRotation(joint, rotation); });
}

int GetVelocitiesFromJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  Model* model = a.Target();
  RagdollControl* ragdoll = RagdollOf(model);
  Vector linear(0, 0, 0), angular(0, 0, 0);
  if (ragdoll && IsJoint(model, joint) && ragdoll->IsActive()) {
    linear = ragdoll->JointLinearVelocity(joint);
    angular = ragdoll->JointAngularVelocity(joint);
  }
  PushModelVector(L, linear);
  lua_pushnumber(L, linear.Length());
  PushModelVector(L, angular);
  lua_pushnumber(L, angular.Length());
  return 8;
}

int SetPinnedJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const bool on = a.Bool(3, false);
  return WithRagdollJoint(a, joint, [&](RagdollControl& r) { r.SetJointPinned(joint, on); });
}

int IsPinnedJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  bool pinned = false;
  WithRagdollJoint(a, joint, [&](RagdollControl& r) { pinned = r.IsJointPinned(joint); });
  return PushBool(L, pinned);
}

int EnableJoint(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const bool on = a.Bool(3, false);
  return WithRagdollJoint(a, joint, [&](RagdollControl& r) { r.EnableJoint(joint, on); });
}

int JointsLinked(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0), other = a.Int(3, 0);
  Model* model = a.Target();
  RagdollControl* ragdoll = RagdollOf(model);
  const bool both = IsJoint(model, joint) && IsJoint(model, other);
  return PushBool(L, ragdoll && both && ragdoll->JointsLinked(joint, other));
}

int ApplyJointRotation(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  const float x = a.Float(3, 0), z = a.Float(4, 0), y = a.Float(5, 0);
  Model* model = a.Target();
  if (IsJoint(model, joint)) model->ApplyJointRotation(joint, x, z, y);
  return 0;
}

int GetClosestJoint(lua_State* L) {
  Args a(L);
  const Vector point = a.Point(2);
  Model* model = a.Target();
  int closest = -1;
  float distance = kNoDistance;
  for (int j = 0; model && j < model->joints.Size(); ++j) {
    const ModelJoint& joint = model->joints[j];
    if (!joint.inRagdoll) continue;
    const float d = (joint.matrix.GetRow(3) - point).Length();
    if (d < distance) {
      distance = d;
      closest = j;
    }
  }
  PushInt(L, closest);
  return 1 + PushFloat(L, distance);
}

int GetJointName(lua_State* L) {
  Args a(L);
  const int joint = a.Int(2, 0);
  Model* model = a.Target();
  if (!model) {
    lua_pushstring(L, "???");
    return 1;
  }
  const String name = model->GetJointName(joint);
  lua_pushstring(L, name.AsChar() ? name.AsChar() : "");
  return 1;
}

int DrawJointNames(lua_State* L) {
  Args a(L);
  return WithModel(a, [](Model& m) { m.DrawJointNames(0xFFFFFFFFu); });
}

int Nothing(lua_State*) { return 0; }

// --- Looks ------------------------------------------------------------------------------

int SetMaterialSpecular(lua_State* L) {
  Args a(L);
  const char* shape = a.Required(2);
  const Vector colour = a.Point(3) * kColourScale;
  const float power = a.Float(6, 0);
  return WithModel(a, [&](Model& m) { m.SetMaterialSpecular(shape, colour, power); });
}

int SetBlendAlpha(lua_State* L) {
  Args a(L);
  const float alpha = a.Float(2, 0);
  return WithModel(a, [&](Model& m) { m.SetBlendAlpha(alpha); });
}

int SetMaterialRefractFresnel(lua_State* L) {
  Args a(L);
  const char* shape = a.Required(2);
  const float first = a.Float(3, 0), second = a.Float(4, 0);
  const Vector c = a.Point(5) * kColourScale, d = a.Point(8) * kColourScale;
  return WithModel(a, [&](Model& m) { m.SetMaterialRefractFresnel(shape, first, second, c, d); });
}

int SetMeshVisibility(lua_State* L) {
  Args a(L);
  const char* shape = a.Required(2);
  const bool visible = a.Bool(3, false);
  return WithModel(a, [&](Model& m) { m.SetMeshVisibility(shape, visible); });
}

int SetMeshLighting(lua_State* L) {
  Args a(L);
  const char* shape = a.Required(2);
  const bool lit = a.Bool(3, true);
  const bool coloured = a.Given(6);
  const Vector colour = coloured ? a.Point(4) * kColourScale : Vector(1, 1, 1);
  return WithModel(a, [&](Model& m) { m.SetMeshLighting(shape, lit, colour); });
}

int SetTexture(lua_State* L) {
  Args a(L);
  const char* oldName = a.Required(2);
  const char* newName = a.Required(3);
  return WithModel(a, [&](Model& m) { m.SetTexture(oldName, newName); });
}

int SetTexturesPriority(lua_State* L) {
  Args a(L);
  const int priority = a.Int(2, 0);
  return WithModel(a, [&](Model& m) {
    GraphicsDevice* graphics = GetRenderScriptLink()->GetGraphicsDevice();
    AnimatedMesh* mesh = m.GetMesh();
    if (!mesh || !graphics) return;
    for (int i = 0; i < mesh->shapes.Size(); ++i)
      mesh->shapes[i].SetTexturesPriority(graphics->device, uint32_t(priority));
  });
}

int EnableNormalMaps(lua_State* L) {
  Args a(L);
  const bool on = a.Bool(2, false);
  return WithModel(a, [&](Model& m) {
    AnimatedMesh* mesh = m.GetMesh();
    if (!mesh || mesh->normalMapsEnabled == on) return;
    mesh->normalMapsEnabled = on;
    mesh->RenderCleanup();
    mesh->RenderInitialize();
  });
}

int SetMaterial(lua_State* L) {
  Args a(L);
  const char* name = a.Required(2);
  return WithModel(a, [&](Model& m) { m.SetMaterial(name); });
}

// SetWaterImpact and UpdateWaterImpact: their arguments and the model.
template <void (Model::*Set)(int, const Vector&, float, float, float, float)>
int PlaceWaterImpact(lua_State* L) {
  Args a(L);
  const Vector point = a.Point(2);
  const float p1 = a.Float(5, 1.0f), p2 = a.Float(6, 1.0f), p3 = a.Float(7, 20.0f),
              p4 = a.Float(8, 6.0f);
  const int slot = a.Int(9, 0);
  return WithModel(a, [&](Model& m) { (m.*Set)(slot, point, p1, p2, p3, p4); });
}

int ResetMaterialSpecular(lua_State* L) {
  Args a(L);
  return WithModel(a, [](Model& m) { m.ResetMaterialSpecular(); });
}

int CreateShadowMap(lua_State* L) {
  Args a(L);
  const int on = a.Int(2, 128);
  return WithModel(a, [&](Model& m) { m.CreateShadowMap(on != 0); });
}

}  // namespace

// lua library: Models: animations, joints, ragdolls, gibs and looks. The first argument is the id of
// a model; any other id (none, another kind, gone) makes every function do nothing and answer its
// neutral result, as does an argument of the wrong type, a real number (a place, speed, time,
// colour) that is not finite, a joint outside the skeleton or a required text not given. Ragdoll
// functions also need the model to have a ragdoll (none without a physics world). "clip" is an index into the mesh's clip list (0 is the ragdoll's);
// "joint" an index into its skeleton; colours are 0 to 255. A model gets its ragdoll as it loads
// from the ragdoll scene (".hke") beside its mesh; a scene the importer could not read whole gives
// none, with a line in the log saying why. Its bodies wait outside the physics world until the
// model's first pose (its animation posed, its ragdoll switched on, a load that placed it) and
// enter it there. A ragdoll's bodies are held inside
// the physics world's cube (-1500 .. 1500 m on each axis) and to speeds and spins of at most
// 10000 (m/s, rad/s), whoever sets them; a body's mass in the ragdoll's ".rde" settings is held
// to 0.1 .. 1000 kg, with a line in the log naming the file.
const luaL_Reg kModelLibrary[] = {
    // lua (id, name = "???", loop = true, speed = 1, fade = 0.2, curveFlags = 0, curveJoint = "ROOOT", wait = false) -> clip:
    //   Plays the clip of that name (ignoring case; loaded first when absent) on top of the
    //   layers, fading in; curve flags above 0 give it a movement curve from the joint. -1, and
    //   no layer left, when the clip cannot be had; -1 for no model, and -1 with nothing changed
    //   for a speed or fade that is not a finite number. Speeds are held to -100 .. 100.
    {"SetAnim", SetAnim},
    // lua (id, name = "???", loop = false) -> clip: Loads the clip; -1 when it cannot be had
    //   (also when the model's mesh already holds 1,024 clips, as many as a save lists).
    {"LoadAnim", LoadAnim},
    // lua (id, name) -> clip: The clip of that name, ignoring case; -1 when none.
    {"GetAnim", GetAnim},
    // lua (id, on = false, mode = 6) -> nothing: Ragdoll mode on (the ragdoll's clip alone, the
    //   ragdoll activated with mode) or off (clip 1 fades in over 0.5 s). A model without a
    //   ragdoll switches mode all the same (nothing moves it then).
    {"EnableRagdoll", EnableRagdoll},
    // lua (id, mode = 0, joint = "") -> id: A gib of the model's "<file>_gib" posed like it, its
    //   ragdoll activated with mode as its collision group and moving as the model (or the named
    //   joint of its active ragdoll) moves; nil when none is made (no such file, or no ragdoll).
    //   The model's own physics object is switched off, even when no gib is made.
    {"MakeGib", MakeGib},
    // lua (id) -> boolean: Whether the model is in ragdoll mode, which EnableRagdoll switches on
    //   with or without a ragdoll (GetRagdollCollisionGroup is 0 for a model without one).
    {"IsRagdoll", IsRagdoll},
    // lua (id) -> boolean: The same as IsRagdoll.
    {"IsRagdollActive", IsRagdoll},
    // lua (id) -> group: The ragdoll's collision group; 0 without a ragdoll.
    {"GetRagdollCollisionGroup", GetRagdollCollisionGroup},
    // lua (id, group = 0) -> nothing: The ragdoll's collision group (0 to 31; another number
    //   changes nothing). Each of 10 to 19 takes the next of the ten groups from 10 in turn.
    {"SetRagdollCollisionGroup", SetRagdollCollisionGroup},
    // lua (id, x = 0, y = 0, z = 0, ix = 0, iy = 0, iz = 0) -> nothing: An impulse shared equally
    //   by the ragdoll's bodies, each at its centre (the point is not used; a pinned body's share
    //   is lost).
    {"ApplyPointImpulseToRagdoll", ApplyPointImpulseToRagdoll},
    // lua (id, clip = -1) -> seconds: The clip's length; 0 for no clip.
    {"GetAnimLength", GetAnimLength},
    // lua (id, clip = -1) -> seconds: The time of the layer playing the clip; 0 when none plays it.
    {"GetAnimTime", GetAnimTime},
    // lua (id, clip = -1, time = 0) -> nothing: The time of the layer playing the clip.
    {"SetAnimTime", SetAnimTime},
    // lua (id, clip = -1, speed = 0) -> nothing: The speed of the layer playing the clip, held to
    //   -100 .. 100; one that is not finite changes nothing (nor does such a time in SetAnimTime).
    {"SetAnimTimeScale", SetAnimTimeScale},
    // lua (id, clip = -1) -> speed: The speed of the layer playing the clip; 1 when none plays it.
    {"GetAnimTimeScale", GetAnimTimeScale},
    // lua (id, name = "", ragdollOnly = false) -> joint: The joint of that name (case counts); -1
    //   when none, or with ragdollOnly for a joint without a body while the active ragdoll holds
    //   the model.
    {"GetJointIndex", GetJointIndex},
    // lua (id, joint = 0) -> x, y, z: The joint's body's place in ragdoll mode; zeros otherwise.
    {"GetRagdollJointPos", GetRagdollJointPos},
    // lua (id, joint = 0, ragdollOnly = false) -> x, y, z: The joint's place in this frame's pose;
    //   zeros for a joint refused as GetJointIndex refuses it.
    {"GetJointPos", GetJointPos},
    // lua (id, joint = 0) -> w, x, y, z: The rotation of the joint's body; 1, 0, 0, 0 without a
    //   ragdoll.
    {"GetRagdollJointRotation", GetRagdollJointRotation},
    // lua (id, joint = 0) -> w, x, y, z: The joint's rotation in this frame's pose.
    {"GetJointRotation", GetJointRotation},
    // lua (id, joint = 0, targetId = 0, targetJoint = 0) -> nothing: The target model's ragdoll
    //   body of the target joint takes this model's joint's matrix.
    {"CopyMatrixFromJointToJoint", CopyMatrixFromJointToJoint},
    // lua (id, joint = -1, x = 0, y = 0, z = 0[, ax, ay, az]) -> x, y, z, w, qx, qy, qz: The
    //   point through the joint's matrix and the joint's rotation (turned first by the angles,
    //   radians, when given); the point unchanged and 1, 0, 0, 0 without a joint.
    {"TransformPointByJoint", TransformPointByJoint},
    // lua (id, joint = 0) -> nothing: Breaks the constraints of the joint's body.
    {"BreakConstraintsForJoint", BreakConstraintsForJoint},
    // lua (id, vx = 0, vy = 0, vz = 0, ax = 0, ay = 0, az = 0) -> nothing: Every body's linear and
    //   angular velocity.
    {"ApplyVelocitiesToAllJoints", ApplyVelocitiesToAllJoints},
    // lua (id, x = 0, y = 0, z = 0) -> nothing: Moves every body by the offset.
    {"MoveAllJoints", MoveAllJoints},
    // lua (id, body) -> joint: The joint whose body that is (light user data); -1 when none.
    {"GetJointFromHavokBody", GetJointFromHavokBody},
    // lua (id, joint = 0, vx = 0, vy = 0, vz = 0, ax = 0, ay = 0, az = 0) -> nothing: The joint's
    //   body's velocities.
    {"ApplyVelocitiesToJoint", ApplyVelocitiesToJoint},
    // lua (id, joint = 0, vx = 0, vy = 0, vz = 0, ax = 0, ay = 0, az = 0) -> nothing: The same for
    //   every body linked with it.
    {"ApplyVelocitiesToJointLinked", ApplyVelocitiesToJointLinked},
    // lua (id, joint = 0, x = 0, y = 0, z = 0) -> nothing: Places the joint's body alone.
    {"SetJointPositionLowLevel", SetJointPositionLowLevel},
    // lua (id, joint = 0, x = 0, y = 0, z = 0) -> nothing: Places the joint's body.
    {"ApplyPositionToJoint", ApplyPositionToJoint},
    // lua (id, joint = 0, a = 0, b = 0, c = 0[, d]) -> nothing: Turns the joint's body: to the
    //   quaternion w = a, x = b, y = c, z = d when d is given, else to the Euler angles a, b, c.
    {"ApplyRotationToJoint", ApplyRotationToJoint},
    // lua (id, joint = 0, w = 0, x = 0, y = 0, z = 0) -> nothing: Turns the joint's body.
    {"ApplyRotationQuaternionToJoint", ApplyRotationQuaternionToJoint},
    // lua (id, joint = 0) -> vx, vy, vz, speed, ax, ay, az, angularSpeed: The joint's body's
    //   velocities and their lengths while the ragdoll is active; zeros otherwise.
    {"GetVelocitiesFromJoint", GetVelocitiesFromJoint},
    // lua (id, clip = -1) -> nothing: The clip's z movement of the joint "ROOOT" becomes its
    //   movement curve.
    {"SetAnimMovementCurve", SetAnimMovementCurve},
    // lua (id, clip = -1, dt = 0) -> x, y, z: How far the clip's curve moves over the next dt
    //   seconds of the layer playing it; zeros when none.
    {"GetAnimMovement", GetAnimMovement},
    // lua (id, shape, r = 0, g = 0, b = 0, power = 0) -> nothing: The shape's specular colour and
    //   power (every model of the mesh).
    {"SetMaterialSpecular", SetMaterialSpecular},
    // lua (id, alpha = 0) -> nothing: The model's blend alpha; one that is not finite changes
    //   nothing.
    {"SetBlendAlpha", SetBlendAlpha},
    // lua (id, shape, a = 0, b = 0, r1 = 0, g1 = 0, b1 = 0, r2 = 0, g2 = 0, b2 = 0) -> nothing: The
    //   shape's refraction and Fresnel values and colours (every model of the mesh).
    {"SetMaterialRefractFresnel", SetMaterialRefractFresnel},
    // lua (id, shape, visible = false) -> nothing: Shows or hides the shape ("-all-" every shape,
    //   "-invert-" toggles each).
    {"SetMeshVisibility", SetMeshVisibility},
    // lua (id, shape, lit = true[, r, g, b]) -> nothing: Lighting of the shape ("*" every shape;
    //   every model of the mesh) and the model's light colour (white without one).
    {"SetMeshLighting", SetMeshLighting},
    // lua (id, oldName, newName) -> nothing: The model's textures of that name replaced.
    {"SetTexture", SetTexture},
    // lua (id, priority = 0) -> nothing: The device's priority of every texture of the mesh.
    {"SetTexturesPriority", SetTexturesPriority},
    // lua (id, on = false) -> nothing: Normal maps of the mesh on or off (every model of it).
    {"EnableNormalMaps", EnableNormalMaps},
    // lua (id, name) -> nothing: The material over every shape of the model; a name of 1024 bytes
    //   or more changes nothing.
    {"SetMaterial", SetMaterial},
    // lua (id, x = 0, y = 0, z = 0, p1 = 1, p2 = 1, p3 = 20, p4 = 6, slot = 0) -> nothing: A new
    //   water ripple in the slot (0 to 3).
    {"SetWaterImpact", PlaceWaterImpact<&Model::SetWaterImpact>},
    // lua (id, x = 0, y = 0, z = 0, p1 = 1, p2 = 1, p3 = 20, p4 = 6, slot = 0) -> nothing: The
    //   slot's ripple moved, its clock running on.
    {"UpdateWaterImpact", PlaceWaterImpact<&Model::UpdateWaterImpact>},
    // lua (id, on = false) -> nothing: Whether explosions push the ragdoll.
    {"SetRagdollMovedByExplosions", SetRagdollMovedByExplosions},
    // lua (id) -> nothing: The ragdoll's bodies are deactivated hard.
    {"SetRagdollHardDeactivator", SetRagdollHardDeactivator},
    // lua (id) -> nothing: Every shape's specular and Fresnel values back to the defaults (every
    //   model of the mesh).
    {"ResetMaterialSpecular", ResetMaterialSpecular},
    // lua (id) -> nothing: The joints' names on the screen this frame (ragdoll joints yellow).
    {"DrawJointNames", DrawJointNames},
    // lua (...) -> nothing: Takes anything and does nothing.
    {"SetHeadTrackCurve", Nothing},
    // lua (...) -> nothing: Takes anything and does nothing.
    {"SetHeadTrackRot", Nothing},
    // lua (id, joint = 0, x = 0, z = 0, y = 0) -> nothing: A rotation (radians about x, z, y) put
    //   before the joint's animation; all three 0 remove it.
    {"ApplyJointRotation", ApplyJointRotation},
    // lua (id, on = false) -> nothing: Pins the ragdoll.
    {"SetPinned", SetPinned},
    // lua (id) -> boolean: Whether the ragdoll is pinned.
    {"IsPinned", IsPinned},
    // lua (id, joint = 0, on = false) -> nothing: Pins the joint's body.
    {"SetPinnedJoint", SetPinnedJoint},
    // lua (id, joint = 0) -> boolean: Whether the joint's body is pinned.
    {"IsPinnedJoint", IsPinnedJoint},
    // lua (id, joint = 0, on = false) -> nothing: The joint's body in the simulation or not.
    {"EnableJoint", EnableJoint},
    // lua (id, joint = 0, other = 0) -> boolean: Whether the two joints' bodies are linked.
    {"JointsLinked", JointsLinked},
    // lua (id) -> nothing: Freezes the ragdoll for good.
    {"EternallyFreeze", EternallyFreeze},
    // lua (id) -> nothing: The next pose query of this frame computes the pose again.
    {"ResetFrame", ResetFrame},
    // lua (id, threshold = 10000000) -> nothing: What breaks the ragdoll's breakables.
    {"SetRagdollBreakablesThreshold",
     RagdollSetting<&RagdollControl::SetBreakablesThreshold, kBreakablesThreshold>},
    // lua (id, friction = 1) -> nothing: The ragdoll's friction.
    {"SetRagdollFriction", RagdollSetting<&RagdollControl::SetFriction, kOne>},
    // lua (id, restitution = 1) -> nothing: The ragdoll's restitution.
    {"SetRagdollRestitution", RagdollSetting<&RagdollControl::SetRestitution, kOne>},
    // lua (id, damping = 0.05) -> nothing: The ragdoll's linear damping, held to 0 .. 1.
    {"SetRagdollLinearDamping", RagdollSetting<&RagdollControl::SetLinearDamping, kDamping>},
    // lua (id, damping = 0.05) -> nothing: The ragdoll's angular damping, held to 0 .. 1.
    {"SetRagdollAngularDamping", RagdollSetting<&RagdollControl::SetAngularDamping, kDamping>},
    // lua (id, hardness = 0) -> nothing: Does nothing (the physics has no measure of rest to set).
    {"SetRagdollDeactivationHardness",
     RagdollSetting<&RagdollControl::SetDeactivationHardness, kZero>},
    // lua (id, x = 0, y = 0, z = 0) -> joint, distance: The ragdoll joint nearest the point (the
    //   first of equals); -1, 9999999 when the model has none.
    {"GetClosestJoint", GetClosestJoint},
    // lua (id, joint = 0) -> name: The joint's name; "<none>" for no such joint, "???" for no
    //   model.
    {"GetJointName", GetJointName},
    // lua (id, x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0) -> hit, distance, x, y, z, nx, ny, nz, body, entity:
    //   The segment against the ragdoll's bodies: true and where it hits (the
    //   entity's id, nil for none); false when it hits none.
    {"LineTrace", LineTrace},
    // lua (id, x = 0, y = 0, z = 0, strength = 0, radius = 0) -> nothing: An explosion that
    //   pushes this ragdoll's bodies alone.
    {"RagdollSelfExplosion", RagdollSelfExplosion},
    // lua (id, on = 128) -> nothing: The model's shadow map on (anything but 0) or off.
    {"CreateShadowMap", CreateShadowMap},
    {nullptr, nullptr}};
