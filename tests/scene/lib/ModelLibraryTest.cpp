// MDL from Lua against a model of the scripts' world and a recording
// ragdoll (installed through the model's seams): every entry with bad ids,
// kinds, joints and argument types answers neutrally and changes nothing;
// the ragdoll entries hand their arguments to the ragdoll; the model
// entries do what their rows say, the Part's edge cases among them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/files/GFile.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/SkeletalAnimation.h"
#include "scene/model/Model.h"
#include "scene/model/ModelSeams.h"
#include "scene/model/RagdollControl.h"
#include "tests/core/script/lib/LuaFixture.h"
#include "tests/support/TestFigure.h"
#include "world/World.h"
#include "world/registry/ScriptEntities.h"

namespace {

// Joins the values with single blanks, each printed with %g, so {1, 0, 0.2} gives "1 0 0.2" and an
// empty list gives "". %g keeps six significant digits, so a float such as 0.2f widened to double
// still prints as 0.2. The text comparisons below lean on that rounding.
std::string Numbers(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) {
    // A blank and the longest %g text, such as -1.79769e+308, fit well within 32 characters, so no
    // value is cut.
    char text[32];
    std::snprintf(text, sizeof text, "%s%g", out.empty() ? "" : " ", v);
    out += text;
  }
  return out;
}
std::string Numbers(const Vector& v) { return Numbers({v.x, v.y, v.z}); }

// Notes every call it receives; answers what the test sets.
class RecordingRagdoll : public RagdollControl {
 public:
  // The queries answer fixed values that mostly differ from the neutral answers in the table below
  // (12 against 0, pinned against not pinned). A result therefore shows whether the entry really
  // asked the ragdoll.
  bool IsActive() override { return active; }
  int GetCollisionGroup() override { return 12; }
  void SetCollisionGroup(int group) override { Note("group " + Numbers({double(group)})); }
  void ApplyPointImpulse(const Vector& p, const Vector& i) override {
    Note("impulse " + Numbers(p) + " / " + Numbers(i));
  }
  void SetVelocities(const Vector& l, const Vector& a) override {
    Note("velocities " + Numbers(l) + " / " + Numbers(a));
  }
  void Move(const Vector& offset) override { Note("move " + Numbers(offset)); }
  // The one body it knows is its own address, the same pointer LineTrace hands out as the hit
  // body. A body that has travelled through Lua and back therefore maps to joint 2, and anything
  // else to -1.
  int GetJointFromBody(void* body) override { return body == this ? 2 : -1; }
  void SetMovedByExplosions(bool on) override { Note(on ? "explosions on" : "explosions off"); }
  void SetHardDeactivator() override { Note("hard deactivator"); }
  void SetPinned(bool on) override { Note(on ? "pinned" : "unpinned"); }
  bool IsPinned() override { return true; }
  void EternalFreeze() override { Note("freeze"); }
  void SetBreakablesThreshold(float v) override { Note("breakables " + Numbers({v})); }
  void SetFriction(float v) override { Note("friction " + Numbers({v})); }
  void SetRestitution(float v) override { Note("restitution " + Numbers({v})); }
  void SetLinearDamping(float v) override { Note("linear damping " + Numbers({v})); }
  void SetAngularDamping(float v) override { Note("angular damping " + Numbers({v})); }
  void SetDeactivationHardness(float v) override { Note("hardness " + Numbers({v})); }
  // The start point picks the answer: x = 1 hits, any other x misses and leaves the hit untouched.
  // On a hit, y = 1 gives entity id 0 and any other y gives 44. So (1, 0, 0) hits entity 44, (1,
  // 1, 0) hits with id 0, and (2, 0, 0) misses.
  bool LineTrace(const Vector& from, const Vector& to, RagdollHit& hit) override {
    // Noted before the miss check, so that a trace that hits nothing still leaves its note for the
    // test to compare.
    Note("trace " + Numbers(from) + " / " + Numbers(to));
    if (from.x != 1.0f) return false;
    hit.distance = 2.5f;
    hit.point = Vector(1, 2, 3);
    hit.normal = Vector(0, 1, 0);
    hit.body = this;
    hit.entityId = from.y == 1.0f ? 0 : 44;
    return true;
  }
  void SelfExplosion(const Vector& c, float s, float r) override {
    Note("self explosion " + Numbers(c) + " / " + Numbers({s, r}));
  }
  // Joint 1, the figure's leg, is the one without a body; the ragdoll-only queries in the tests
  // rely on it being refused.
  bool JointInRagdoll(int joint) override { return joint != 1; }
  // The joint index comes back as x, so the result also proves which joint was asked for: joint 2
  // gives 2 5 6.
  Vector JointPosition(int joint) override { return Vector(float(joint), 5, 6); }
  // A half turn with w = 0, which cannot be mistaken for the neutral rotation 1 0 0 0.
  Quaternion JointRotation(int) override { return Quaternion(0, 1, 0, 0); }
  // Notes just row 3 of the matrix, the row that holds the position; the rotation rows do not show
  // up in the note.
  void SetJointMatrix(int joint, const Matrix& m) override {
    Note("matrix " + Numbers({double(joint)}) + " at " + Numbers(m.GetRow(3)));
  }
  void BreakJointConstraints(int joint) override { Note("break " + Numbers({double(joint)})); }
  void SetJointVelocities(int joint, const Vector& l, const Vector& a) override {
    Note("joint velocities " + Numbers({double(joint)}) + ": " + Numbers(l) + " / " + Numbers(a));
  }
  void SetLinkedJointVelocities(int joint, const Vector& l, const Vector& a) override {
    Note("linked velocities " + Numbers({double(joint)}) + ": " + Numbers(l) + " / " +
         Numbers(a));
  }
  void SetJointPositionLowLevel(int joint, const Vector& p) override {
    Note("low-level place " + Numbers({double(joint)}) + ": " + Numbers(p));
  }
  void SetJointPosition(int joint, const Vector& p) override {
    Note("place " + Numbers({double(joint)}) + ": " + Numbers(p));
  }
  void SetJointRotation(int joint, const Quaternion& q) override {
    // Three fixed decimals instead of %g, so that tiny rounding left by turning angles into a
    // quaternion does not show in the note.
    char text[96];
    std::snprintf(text, sizeof text, "turn %d: %.3f %.3f %.3f %.3f", joint, double(q.w),
                  double(q.x), double(q.y), double(q.z));
    Note(text);
  }
  // The lengths are whole numbers, 5 for (3, 0, 4) and 2 for (0, 0, 2). MDL.GetVelocitiesFromJoint
  // returns each vector followed by its length, which makes 3 0 4 5 0 0 2 2.
  Vector JointLinearVelocity(int) override { return Vector(3, 0, 4); }
  Vector JointAngularVelocity(int) override { return Vector(0, 0, 2); }
  void SetJointPinned(int joint, bool on) override {
    Note("pin " + Numbers({double(joint)}) + (on ? " on" : " off"));
  }
  bool IsJointPinned(int joint) override { return joint == 2; }
  void EnableJoint(int joint, bool on) override {
    Note("enable " + Numbers({double(joint)}) + (on ? " on" : " off"));
  }
  // Not symmetric on purpose of the check: joints 1 and 2 count as linked, 2 and 1 do not, so an
  // entry that swaps its two arguments gives a different answer.
  bool JointsLinked(int joint, int other) override { return joint + 1 == other; }

  // Notes stay in call order and pile up until a test clears them, so clear them before a call
  // whose notes are compared exactly.
  void Note(const std::string& text) { notes.push_back(text); }
  std::vector<std::string> notes;
  // Set to false to play a ragdoll that exists but is not active; the end of the ragdoll test uses
  // this to see the entries fall back.
  bool active = true;
};

// Hands the same ragdoll to whichever model asks. The ragdoll is a member here, so the seams own
// it and it lives exactly as long as they do.
class RecordingSeams : public ModelSeams {
 public:
  RagdollControl* Ragdoll(Model&) override { return &ragdoll; }
  // Clears the pointer and deletes nothing, because the ragdoll is a member of this object and not
  // a heap allocation.
  void DeleteRagdoll(Model& model) override { model.ragdoll = nullptr; }
  // Notes the mode and joint name as they arrive, then answers the number the test put in gibs.
  // With the default 0 the Lua call gives nil; with 31 it gives 31. A call without a joint name
  // arrives as an empty text, hence the note "gib -1 " with its trailing blank.
  int MakeGib(Model&, int mode, const char* joint) override {
    ragdoll.Note("gib " + Numbers({double(mode)}) + " " + joint);
    return gibs;
  }
  RecordingRagdoll ragdoll;
  int gibs = 0;
};

// Gives each test a Lua state, a world of its own and the recording seams. The world holds one
// model, the Lua global M, and one entity that is no model, the global E. The model's three joints
// include leg at index 1 and arm at index 2. model->ragdoll is left for the tests to set.
class ModelLibrary : public LuaTest {
 protected:
  void SetUp() override {
    // The base comes first because Define below needs its Lua state.
    LuaTest::SetUp();
    ASSERT_TRUE(figure.ok);
    // Both setters return what was installed before; TearDown puts it back, so one test's world
    // and seams do not leak into the next.
    previousWorld = SetEngineWorld(&world);
    previousSeams = SetModelSeams(&seams);
    Entity* entity = world.CreateEntity(kEntityModel, TestFigure::kName, "walker");
    ASSERT_NE(entity, nullptr);
    world.AddEntity(entity);
    model = entity->AsModel();
    ASSERT_NE(model, nullptr);
    // The tests use 3 as the first joint index past the end, so a figure with another joint count
    // would break their bad cases.
    ASSERT_EQ(model->joints.Size(), 3);
    // A real entity of another kind: its id is found in the world, yet the model entries must
    // still refuse it.
    plain = world.CreateEntity(kEntityBase, nullptr, "crate");
    world.AddEntity(plain);
    Define("M", model->id);
    Define("E", plain->id);
  }
  void TearDown() override {
    // The pointer leads into seams, which is destroyed before world. Clearing it here keeps the
    // model from holding a ragdoll that is already gone.
    model->ragdoll = nullptr;
    // The globals must go back before the fixture's members are destroyed, or they would point at
    // dead objects.
    SetModelSeams(previousSeams);
    SetEngineWorld(previousWorld);
    LuaTest::TearDown();
  }
  void Define(const char* global, int value) {
    // Pushes one value and setglobal pops it, so the Lua stack is left at the height it had.
    lua_pushnumber(script.GetState(), value);
    lua_setglobal(script.GetState(), global);
  }
  // The call's results as texts joined by blanks ("" for none); "error"
  // when it raised.
  std::string Results(const std::string& call) {
    lua_State* L = script.GetState();
    const int top = lua_gettop(L);
    // The call is pasted in as an argument list, so it must be an expression, or several separated
    // by commas: "MDL.IsRagdoll(M), MDL.IsRagdollActive(M)" can give "false false". select('#')
    // counts nil results too, and tostring is needed because table.concat refuses nil and
    // booleans. No results give "", while a single nil gives "nil".
    const std::string chunk =
        "local function pack(...) return {n = select('#', ...), ...} end local r = pack(" + call +
        ") local t = {} for i = 1, r.n do t[i] = tostring(r[i]) end return table.concat(t, ' ')";
    // Stays in place if the chunk does not compile, raises or returns no string. No expected
    // answer in this file is "error", so a raising call fails its comparison.
    std::string out = "error";
    if (luaL_loadstring(L, chunk.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_isstring(L, -1))
      out = lua_tostring(L, -1);
    // Drops the result or the error message, whichever was left, so many calls can run on one
    // state without the stack growing.
    lua_settop(L, top);
    return out;
  }
  // What an entry may change: the model's save record, the mesh's shape
  // values, its joint rotations, water impacts, pose stamp and ragdoll
  // mode, and the ragdoll's notes.
  std::string Snapshot() {
    // Builds one string out of everything watched. It is meant for comparing with an earlier
    // snapshot and not for reading, which is why the parts are joined without separators.
    GMemFile file;
    file.OpenGrowable("record", "", nullptr);
    model->SaveEntity(&file);
    // The length is passed explicitly because the record may hold zero bytes, at which a plain C
    // string would end.
    std::string out(reinterpret_cast<const char*>(file.GetPtr()), size_t(file.Tell()));
    const DynamicArray<MeshShape>& shapes = model->GetMesh()->shapes;
    for (int i = 0; i < shapes.Size(); ++i) {
      const MeshShape& shape = shapes[i];
      // A sample of each group of values: the specular entry writes parameters 0 to 3, and the
      // refraction entry writes 4 and 5.
      out += Numbers({shape.parameters[0], shape.parameters[3], shape.parameters[4]});
      out += Numbers({shape.scales[3], shape.scales[4], shape.scales[5]}) + (shape.lit ? "lit" : "unlit");
    }
    out += Numbers({double(model->jointRotations.Size()), double(model->posedFrame)});
    // Slot 0 is the one the water entries use when no slot is given, as in most of the table's
    // calls.
    out += Numbers(model->waterImpacts[0].point) + Numbers(model->lightColour);
    out += model->GetMesh()->normalMapsEnabled ? "normal maps" : "none";
    // Any call that reached the ragdoll and was noted lengthens the text, so the snapshot also
    // shows calls passed on by mistake.
    for (const std::string& note : seams.ragdoll.notes) out += note;
    return out;
  }

  // Members are destroyed from the bottom up: the seams with their ragdoll first, then the world,
  // then the figure. Keep this order, since the world's model is made from the figure.
  TestFigure figure;
  World world;
  RecordingSeams seams;
  Model* model = nullptr;
  Entity* plain = nullptr;
  World* previousWorld = nullptr;
  ModelSeams* previousSeams = nullptr;
};

// Every entry, in registration order, with its neutral result. ID stands
// for the id, each bad call for the model's id with a joint outside the
// skeleton, a required text missing or an argument of the wrong type.
struct NeutralCase {
  // Lua text in which the first "ID" is replaced by each bad id in turn.
  const char* call;
  // Written as Results gives it: "" for no result at all, "nil" for one nil, and several results
  // joined by blanks.
  const char* neutral;
  // Calls with the valid id M, so that the other argument alone is at fault. Empty where the row
  // has no such call to try.
  std::vector<const char*> bad;
};

const NeutralCase kNeutralCases[] = {
    {"MDL.SetAnim(ID, 'walk')", "-1", {"MDL.SetAnim(M, 'walk', true, 'fast')", "MDL.SetAnim(M, {})"}},
    {"MDL.LoadAnim(ID, 'run')", "-1", {"MDL.LoadAnim(M, print)"}},
    {"MDL.GetAnim(ID, 'walk')", "-1", {"MDL.GetAnim(M)", "MDL.GetAnim(M, {})"}},
    {"MDL.EnableRagdoll(ID, true)", "", {"MDL.EnableRagdoll(M, true, 'six')"}},
    {"MDL.MakeGib(ID, 1, 'x')", "nil", {"MDL.MakeGib(M, {})", "MDL.MakeGib(M, 1, {})"}},
    {"MDL.IsRagdoll(ID)", "false", {}},
    {"MDL.IsRagdollActive(ID)", "false", {}},
    {"MDL.GetRagdollCollisionGroup(ID)", "0", {}},
    {"MDL.SetRagdollCollisionGroup(ID, 5)", "", {"MDL.SetRagdollCollisionGroup(M, {})"}},
    {"MDL.ApplyPointImpulseToRagdoll(ID, 1, 2, 3, 4, 5, 6)", "",
     {"MDL.ApplyPointImpulseToRagdoll(M, 1, 2, 3, 4, 5, 'six')"}},
    {"MDL.GetAnimLength(ID, 1)", "0", {"MDL.GetAnimLength(M, {})"}},
    {"MDL.GetAnimTime(ID, 1)", "0", {"MDL.GetAnimTime(M, true)"}},
    {"MDL.SetAnimTime(ID, 1, 0.5)", "", {"MDL.SetAnimTime(M, 1, {})"}},
    {"MDL.SetAnimTimeScale(ID, 1, 2)", "", {"MDL.SetAnimTimeScale(M, {}, 2)"}},
    {"MDL.GetAnimTimeScale(ID, 1)", "1", {"MDL.GetAnimTimeScale(M, {})"}},
    {"MDL.GetJointIndex(ID, 'leg')", "-1", {"MDL.GetJointIndex(M, {})"}},
    {"MDL.GetRagdollJointPos(ID, 1)", "0 0 0", {"MDL.GetRagdollJointPos(M, 3)"}},
    {"MDL.GetJointPos(ID, 1)", "0 0 0", {"MDL.GetJointPos(M, 3)", "MDL.GetJointPos(M, -1)"}},
    {"MDL.GetRagdollJointRotation(ID, 1)", "1 0 0 0", {"MDL.GetRagdollJointRotation(M, 9)"}},
    {"MDL.GetJointRotation(ID, 1)", "1 0 0 0", {"MDL.GetJointRotation(M, 3)"}},
    {"MDL.CopyMatrixFromJointToJoint(ID, 0, M, 1)", "",
     {"MDL.CopyMatrixFromJointToJoint(M, 0, M, 3)", "MDL.CopyMatrixFromJointToJoint(M, 3, M, 1)",
      "MDL.CopyMatrixFromJointToJoint(M, 0, E, 1)"}},
    {"MDL.TransformPointByJoint(ID, 1, 1, 2, 3)", "1 2 3 1 0 0 0",
     {"MDL.TransformPointByJoint(M, 3, 1, 2, 3)", "MDL.TransformPointByJoint(M, {}, 1, 2, 3)"}},
    {"MDL.BreakConstraintsForJoint(ID, 1)", "", {"MDL.BreakConstraintsForJoint(M, 3)"}},
    {"MDL.ApplyVelocitiesToAllJoints(ID, 1, 2, 3, 4, 5, 6)", "",
     {"MDL.ApplyVelocitiesToAllJoints(M, {})"}},
    {"MDL.MoveAllJoints(ID, 1, 2, 3)", "", {"MDL.MoveAllJoints(M, 1, 'two', 3)"}},
    {"MDL.GetJointFromHavokBody(ID, ToLightUD(1))", "-1", {"MDL.GetJointFromHavokBody(M, 7)"}},
    {"MDL.ApplyVelocitiesToJoint(ID, 1, 1, 2, 3, 4, 5, 6)", "",
     {"MDL.ApplyVelocitiesToJoint(M, 3, 1)", "MDL.ApplyVelocitiesToJoint(M, 1, {})"}},
    {"MDL.ApplyVelocitiesToJointLinked(ID, 1, 1, 2, 3, 4, 5, 6)", "",
     {"MDL.ApplyVelocitiesToJointLinked(M, -1, 1)"}},
    {"MDL.SetJointPositionLowLevel(ID, 1, 1, 2, 3)", "",
     {"MDL.SetJointPositionLowLevel(M, 5, 1, 2, 3)"}},
    {"MDL.ApplyPositionToJoint(ID, 1, 1, 2, 3)", "", {"MDL.ApplyPositionToJoint(M, 3, 1, 2, 3)"}},
    {"MDL.ApplyRotationToJoint(ID, 1, 1, 2, 3)", "",
     {"MDL.ApplyRotationToJoint(M, 3, 1, 2, 3)", "MDL.ApplyRotationToJoint(M, 1, 1, 2, 3, {})"}},
    {"MDL.ApplyRotationQuaternionToJoint(ID, 1, 1, 0, 0, 0)", "",
     {"MDL.ApplyRotationQuaternionToJoint(M, 3, 1, 0, 0, 0)"}},
    {"MDL.GetVelocitiesFromJoint(ID, 1)", "0 0 0 0 0 0 0 0", {"MDL.GetVelocitiesFromJoint(M, 3)"}},
    {"MDL.SetAnimMovementCurve(ID, 1)", "", {"MDL.SetAnimMovementCurve(M, {})"}},
    {"MDL.GetAnimMovement(ID, 1, 0.5)", "0 0 0", {"MDL.GetAnimMovement(M, 1, {})"}},
    {"MDL.SetMaterialSpecular(ID, 'a', 255, 0, 0, 8)", "",
     {"MDL.SetMaterialSpecular(M)", "MDL.SetMaterialSpecular(M, 'a', {})"}},
    {"MDL.SetBlendAlpha(ID, 0.5)", "", {"MDL.SetBlendAlpha(M, 'half')"}},
    {"MDL.SetMaterialRefractFresnel(ID, 'a', 1, 2, 255, 255, 255, 0, 0, 0)", "",
     {"MDL.SetMaterialRefractFresnel(M)", "MDL.SetMaterialRefractFresnel(M, 'a', {})"}},
    {"MDL.SetMeshVisibility(ID, 'a', false)", "",
     {"MDL.SetMeshVisibility(M)", "MDL.SetMeshVisibility(M, {}, false)"}},
    {"MDL.SetMeshLighting(ID, '*', false)", "",
     {"MDL.SetMeshLighting(M)", "MDL.SetMeshLighting(M, '*', false, 1, 2, {})"}},
    {"MDL.SetTexture(ID, 'skin', 'rust')", "", {"MDL.SetTexture(M, 'skin')"}},
    {"MDL.SetTexturesPriority(ID, 3)", "", {"MDL.SetTexturesPriority(M, {})"}},
    {"MDL.EnableNormalMaps(ID, false)", "", {}},
    {"MDL.SetMaterial(ID, 'blendpalskinned')", "", {"MDL.SetMaterial(M)"}},
    {"MDL.SetWaterImpact(ID, 1, 2, 3)", "", {"MDL.SetWaterImpact(M, 1, 2, 3, {})"}},
    {"MDL.UpdateWaterImpact(ID, 1, 2, 3)", "", {"MDL.UpdateWaterImpact(M, 1, 2, 3, 1, 1, 1, 1, {})"}},
    {"MDL.SetRagdollMovedByExplosions(ID, true)", "", {}},
    {"MDL.SetRagdollHardDeactivator(ID)", "", {}},
    {"MDL.ResetMaterialSpecular(ID)", "", {}},
    {"MDL.DrawJointNames(ID)", "", {}},
    {"MDL.SetHeadTrackCurve(ID, 1)", "", {}},
    {"MDL.SetHeadTrackRot(ID, 1)", "", {}},
    {"MDL.ApplyJointRotation(ID, 1, 0.5, 0, 0)", "",
     {"MDL.ApplyJointRotation(M, 3, 0.5, 0, 0)", "MDL.ApplyJointRotation(M, 1, {}, 0, 0)"}},
    {"MDL.SetPinned(ID, true)", "", {}},
    {"MDL.IsPinned(ID)", "false", {}},
    {"MDL.SetPinnedJoint(ID, 1, true)", "", {"MDL.SetPinnedJoint(M, 3, true)"}},
    {"MDL.IsPinnedJoint(ID, 2)", "false", {"MDL.IsPinnedJoint(M, 3)"}},
    {"MDL.EnableJoint(ID, 1, true)", "", {"MDL.EnableJoint(M, -2, true)"}},
    {"MDL.JointsLinked(ID, 0, 1)", "false", {"MDL.JointsLinked(M, 2, 3)"}},
    {"MDL.EternallyFreeze(ID)", "", {}},
    {"MDL.ResetFrame(ID)", "", {}},
    {"MDL.SetRagdollBreakablesThreshold(ID, 5)", "", {"MDL.SetRagdollBreakablesThreshold(M, {})"}},
    {"MDL.SetRagdollFriction(ID, 0.5)", "", {"MDL.SetRagdollFriction(M, {})"}},
    {"MDL.SetRagdollRestitution(ID, 0.5)", "", {"MDL.SetRagdollRestitution(M, {})"}},
    {"MDL.SetRagdollLinearDamping(ID, 0.5)", "", {"MDL.SetRagdollLinearDamping(M, {})"}},
    {"MDL.SetRagdollAngularDamping(ID, 0.5)", "", {"MDL.SetRagdollAngularDamping(M, {})"}},
    {"MDL.SetRagdollDeactivationHardness(ID, 0.5)", "",
     {"MDL.SetRagdollDeactivationHardness(M, {})"}},
    {"MDL.GetClosestJoint(ID, 0, 1, 0)", "-1 9999999", {"MDL.GetClosestJoint(M, {}, 1, 0)"}},
    {"MDL.GetJointName(ID, 1)", "???", {}},
    {"MDL.LineTrace(ID, 1, 0, 0, 1, 5, 0)", "false", {"MDL.LineTrace(M, 1, 0, 0, 1, 5, {})"}},
    {"MDL.RagdollSelfExplosion(ID, 1, 2, 3, 4, 5)", "",
     {"MDL.RagdollSelfExplosion(M, 1, 2, 3, 4, {})"}},
    {"MDL.CreateShadowMap(ID)", "", {"MDL.CreateShadowMap(M, {})"}},
};

std::string WithId(std::string call, const std::string& id) {
  // Replaces the first "ID" in its own copy of the text. The text must contain one: otherwise find
  // returns npos and replace throws.
  return call.replace(call.find("ID"), 2, id);
}

TEST_F(ModelLibrary, EveryEntryAnswersNeutrallyForBadIdsKindsJointsAndArguments) {
  // Pins the size of the table, so a row lost or added by accident is noticed; change the number
  // together with the rows.
  EXPECT_EQ(std::size(kNeutralCases), 72u);
  model->ragdoll = &seams.ragdoll;  // bad calls must not reach it either
  // Ragdoll mode with an active ragdoll is the state in which the entries are readiest to pass
  // calls on, so a refusal here comes from the bad argument and not from a missing ragdoll.
  model->SetRagdoll(true, 6);
  // Drops whatever switching the mode may have noted, so the reference snapshot starts with no
  // notes.
  seams.ragdoll.notes.clear();
  const std::string before = Snapshot();
  for (const NeutralCase& c : kNeutralCases) {
    std::vector<std::string> calls;
    // In turn: zero, an entity of the wrong kind, an id nobody holds, a negative one, three wrong
    // Lua types, and a number too large for a 32-bit int.
    for (const char* id : {"0", "E", "9999", "-3", "nil", "'x'", "{}", "2^40"})
      calls.push_back(WithId(c.call, id));
    for (const char* bad : c.bad) calls.push_back(bad);
    for (const std::string& call : calls) {
      EXPECT_EQ(Results(call), c.neutral) << call;
      // Compared after each call and not once at the end, so a failure names the very call that
      // changed something.
      EXPECT_EQ(Snapshot(), before) << call;
    }
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// With the model's id and its ragdoll, the ragdoll entries hand it their
// arguments (defaults filled in) and answer what it answers.
TEST_F(ModelLibrary, RagdollEntriesPassTheirArgumentsToTheRagdoll) {
  // Attached without switching ragdoll mode on. Most entries need just the pointer;
  // MDL.GetRagdollJointPos also needs the mode and so answers zeros in this table.
  model->ragdoll = &seams.ragdoll;
  // Rows with missing arguments pin the defaults: velocities given as 1, 2 arrive as 1 2 0 / 0 0
  // 0, and a friction left out arrives as 1. A gib mode of 2^40 is clamped to the largest int,
  // 2147483647, which %g prints as 2.14748e+09.
  const struct {
    const char* call;
    const char* result;
    // The exact notes expected, in order. An empty list means that no noting method was called,
    // which is also right for the plain queries.
    std::vector<std::string> notes;
  } cases[] = {
      {"MDL.GetRagdollCollisionGroup(M)", "12", {}},
      {"MDL.SetRagdollCollisionGroup(M, 5)", "", {"group 5"}},
      {"MDL.SetRagdollCollisionGroup(M)", "", {"group 0"}},
      {"MDL.ApplyPointImpulseToRagdoll(M, 1, 2, 3, 4, 5, 6)", "", {"impulse 1 2 3 / 4 5 6"}},
      {"MDL.ApplyVelocitiesToAllJoints(M, 1, 2)", "", {"velocities 1 2 0 / 0 0 0"}},
      {"MDL.MoveAllJoints(M, 0, 1)", "", {"move 0 1 0"}},
      {"MDL.GetJointFromHavokBody(M)", "-1", {}},
      {"MDL.BreakConstraintsForJoint(M, 2)", "", {"break 2"}},
      {"MDL.ApplyVelocitiesToJoint(M, 1, 1, 2, 3, 4, 5, 6)", "",
       {"joint velocities 1: 1 2 3 / 4 5 6"}},
      {"MDL.ApplyVelocitiesToJointLinked(M, 0, 1)", "", {"linked velocities 0: 1 0 0 / 0 0 0"}},
      {"MDL.SetJointPositionLowLevel(M, 1, 7, 8, 9)", "", {"low-level place 1: 7 8 9"}},
      {"MDL.ApplyPositionToJoint(M, 2, 7, 8, 9)", "", {"place 2: 7 8 9"}},
      // Three numbers are Euler angles, four a quaternion (w first).
      {"MDL.ApplyRotationToJoint(M, 1, 0, 0, 0)", "", {"turn 1: 1.000 0.000 0.000 0.000"}},
      {"MDL.ApplyRotationToJoint(M, 1, 0, 1, 0, 0)", "", {"turn 1: 0.000 1.000 0.000 0.000"}},
      {"MDL.ApplyRotationQuaternionToJoint(M, 0, 0.5, 0.5, 0.5, 0.5)", "",
       {"turn 0: 0.500 0.500 0.500 0.500"}},
      {"MDL.GetVelocitiesFromJoint(M, 1)", "3 0 4 5 0 0 2 2", {}},
      {"MDL.SetRagdollMovedByExplosions(M, true)", "", {"explosions on"}},
      {"MDL.SetRagdollMovedByExplosions(M)", "", {"explosions off"}},
      {"MDL.SetRagdollHardDeactivator(M)", "", {"hard deactivator"}},
      {"MDL.SetPinned(M, 1)", "", {"pinned"}},
      {"MDL.IsPinned(M)", "true", {}},
      {"MDL.SetPinnedJoint(M, 2, true)", "", {"pin 2 on"}},
      {"MDL.IsPinnedJoint(M, 2)", "true", {}},
      {"MDL.IsPinnedJoint(M, 1)", "false", {}},
      {"MDL.EnableJoint(M, 0)", "", {"enable 0 off"}},
      {"MDL.JointsLinked(M, 1, 2)", "true", {}},
      {"MDL.JointsLinked(M, 2, 1)", "false", {}},
      {"MDL.EternallyFreeze(M)", "", {"freeze"}},
      {"MDL.SetRagdollBreakablesThreshold(M)", "", {"breakables 1e+07"}},
      {"MDL.SetRagdollFriction(M)", "", {"friction 1"}},
      {"MDL.SetRagdollRestitution(M, 0.25)", "", {"restitution 0.25"}},
      {"MDL.SetRagdollLinearDamping(M)", "", {"linear damping 0.05"}},
      {"MDL.SetRagdollAngularDamping(M)", "", {"angular damping 0.05"}},
      {"MDL.SetRagdollDeactivationHardness(M)", "", {"hardness 0"}},
      {"MDL.LineTrace(M, 2, 0, 0, 2, 5, 0)", "false", {"trace 2 0 0 / 2 5 0"}},
      {"MDL.RagdollSelfExplosion(M, 1, 2, 3, 4, 5)", "", {"self explosion 1 2 3 / 4 5"}},
      {"MDL.GetRagdollJointRotation(M, 1)", "0 1 0 0", {}},
      {"MDL.GetRagdollJointPos(M, 1)", "0 0 0", {}},  // not in ragdoll mode
      // The second argument is the gib's mode (its ragdoll's collision
      // group), whatever the model's joint count (three here).
      {"MDL.MakeGib(M, 2, 'arm')", "nil", {"gib 2 arm"}},
      {"MDL.MakeGib(M, 15, 'arm')", "nil", {"gib 15 arm"}},
      {"MDL.MakeGib(M, -1)", "nil", {"gib -1 "}},
      {"MDL.MakeGib(M, 2^40, 'knee')", "nil", {"gib 2.14748e+09 knee"}},
      // The model prints the names itself (ModelDrawTest); without a
      // graphics device, nothing.
      {"MDL.DrawJointNames(M)", "", {}},
  };
  for (const auto& c : cases) {
    seams.ragdoll.notes.clear();
    EXPECT_EQ(Results(c.call), c.result) << c.call;
    EXPECT_EQ(seams.ragdoll.notes, c.notes) << c.call;
  }
  // A hit gives ten values: the body as light user data, the entity's id or
  // nil.
  const std::vector<double> hit = Values("MDL.LineTrace(M, 1, 0, 0, 1, 5, 0)");
  ASSERT_EQ(hit.size(), 10u);
  // The leading 1 is the call's true, followed by the distance, the point and the normal. The
  // ninth value is a pointer with no fixed number, so it is checked by its type below.
  EXPECT_EQ(std::vector<double>(hit.begin(), hit.begin() + 8),
            (std::vector<double>{1, 2.5, 1, 2, 3, 0, 1, 0}));
  // select(9, ...) returns the ninth value and those after it; the extra parentheses cut that down
  // to the body alone.
  EXPECT_EQ(Results("type((select(9, MDL.LineTrace(M, 1, 0, 0, 1, 5, 0))))"), "userdata");
  EXPECT_EQ(hit[9], 44);
  // A start with y = 1 makes the ragdoll report entity id 0, which Lua must see as nil and not as
  // 0.
  EXPECT_EQ(Results("select(10, MDL.LineTrace(M, 1, 1, 0, 1, 5, 0))"), "nil");
  // A round trip: the body from a hit goes back in and is recognised as joint 2. The end point
  // lacks its last number, which does not matter because the recording ragdoll decides by the
  // start point.
  EXPECT_EQ(Results("MDL.GetJointFromHavokBody(M, select(9, MDL.LineTrace(M, 1, 0, 0, 1, 5)))"),
            "2");
  seams.gibs = 31;
  EXPECT_EQ(Results("MDL.MakeGib(M)"), "31");

  // In ragdoll mode with the ragdoll active, ragdoll-only joint queries
  // refuse a joint without a body (joint 1 here).
  model->SetRagdoll(true, 6);
  EXPECT_EQ(Results("MDL.GetRagdollJointPos(M, 2)"), "2 5 6");
  // The third argument, true, limits the search to joints that have a body: leg is joint 1 and is
  // refused, arm is joint 2 and is found.
  EXPECT_EQ(Results("MDL.GetJointIndex(M, 'leg', true)"), "-1");
  EXPECT_EQ(Results("MDL.GetJointIndex(M, 'arm', true)"), "2");
  EXPECT_EQ(Results("MDL.GetJointPos(M, 1, true)"), "0 0 0");
  // With the ragdoll inactive the limit no longer applies, so leg is found again at 1, while the
  // joint's velocities turn to zeros.
  seams.ragdoll.active = false;
  EXPECT_EQ(Results("MDL.GetJointIndex(M, 'leg', true)"), "1");
  EXPECT_EQ(Results("MDL.GetVelocitiesFromJoint(M, 1)"), "0 0 0 0 0 0 0 0");

  // CopyMatrixFromJointToJoint keys the target's body to this joint's
  // place in the pose.
  seams.ragdoll.notes.clear();
  Run("MDL.CopyMatrixFromJointToJoint(M, 0, M, 2)");
  ASSERT_EQ(seams.ragdoll.notes.size(), 1u);
  // The expected place is taken from the model's own pose for joint 0, so the check holds whatever
  // the figure's measurements are.
  EXPECT_EQ(seams.ragdoll.notes[0], "matrix 2 at " + Numbers(model->GetJointTransform(0).GetRow(3)));
}

// Clips: loaded once, found ignoring case, played, timed; a missing clip
// leaves the bind pose.
TEST_F(ModelLibrary, ClipEntriesPlayFindAndTimeTheClips) {
  // Slot 0 is already taken by the clip that ragdoll mode plays, so the first clip loaded by name
  // gets index 1 and the next one 2.
  EXPECT_EQ(Value("MDL.SetAnim(M, 'walk')"), 1);
  AnimatedMesh* mesh = model->GetMesh();
  SkeletalAnimation* walk = mesh->clips[1];
  ASSERT_EQ(model->layers.Count(), 1);
  // The loop argument was left out, so this pins its default.
  EXPECT_TRUE(model->layers[0].loop);
  // Gives the clip a curve, so that the second SetAnim with flags 0 has something to keep. The
  // movement check further down needs it too.
  Run("MDL.SetAnimMovementCurve(M, 1)");
  // Already loaded: the same clip, not read again, and curve flags 0 keep
  // its curve.
  EXPECT_EQ(Value("MDL.SetAnim(M, 'WALK', false, 2, 0)"), 1);
  // The same pointer and an unchanged count together show that WALK found the loaded walk instead
  // of adding a second copy.
  EXPECT_EQ(mesh->clips[1], walk);
  EXPECT_EQ(mesh->clips.Size(), 2);
  ASSERT_NE(dynamic_cast<KeyframeAnimation*>(walk)->GetCurve(), nullptr);
  EXPECT_EQ(Value("MDL.GetAnim(M, 'Walk')"), 1);
  // Loads without playing: the clip gets an index but no layer, which is why its time scale still
  // reads 1 further down.
  EXPECT_EQ(Value("MDL.LoadAnim(M, 'run')"), 2);
  EXPECT_EQ(Value("MDL.GetAnim(M, 'run')"), 2);
  EXPECT_FLOAT_EQ(float(Value("MDL.GetAnimLength(M, 1)")), walk->duration);
  EXPECT_EQ(Value("MDL.GetAnimLength(M, 7)"), 0);

  // 0.25 and 0.5 are exact in a float, so the checks can compare for equality after the trip
  // through the layer.
  Run("MDL.SetAnimTime(M, 1, 0.25) MDL.SetAnimTimeScale(M, 1, 0.5)");
  EXPECT_EQ(Value("MDL.GetAnimTime(M, 1)"), 0.25);
  EXPECT_EQ(Value("MDL.GetAnimTimeScale(M, 1)"), 0.5);
  EXPECT_EQ(Value("MDL.GetAnimTime(M, -1)"), 0) << "-1 names no clip, even while clips play";
  EXPECT_EQ(Value("MDL.GetAnimTimeScale(M, 2)"), 1) << "no layer plays run";
  EXPECT_NE(Results("MDL.GetAnimMovement(M, 1, 0.5)"), "0 0 0");

  // Numbers no float holds never reach a layer: its save record refuses them.
  for (const char* bad : {"0/0", "1/0", "-1e300"}) {
    SCOPED_TRACE(bad);
    Run(std::string("MDL.SetAnimTime(M, 1, ") + bad + ") MDL.SetAnimTimeScale(M, 1, " + bad + ")");
    EXPECT_EQ(Value("MDL.GetAnimTime(M, 1)"), 0.25);
    EXPECT_EQ(Value("MDL.GetAnimTimeScale(M, 1)"), 0.5);
  }

  EXPECT_EQ(Value("MDL.SetAnim(M, 'limp')"), -1);
  EXPECT_TRUE(model->layers.Empty()) << "the bind pose";
  // Slot 0, walk and run: the failed load of limp left no empty slot behind.
  EXPECT_EQ(mesh->clips.Size(), 3);
}

// Joints, ragdoll mode without a ragdoll, looks and shadows.
TEST_F(ModelLibrary, ModelEntriesDoWhatTheirRowsSay) {
  // Joints by name and index, through this frame's pose.
  EXPECT_EQ(Value("MDL.GetJointIndex(M, 'arm')"), 2);
  EXPECT_EQ(Value("MDL.GetJointIndex(M, 'ARM')"), -1) << "case counts";
  EXPECT_EQ(Text("MDL.GetJointName(M, 1)"), "leg");
  EXPECT_EQ(Text("MDL.GetJointName(M, 3)"), "<none>");
  // Moved off the origin before the expected place is read, so both sides of the comparisons use
  // the new position.
  model->SetPosition(Vector(2, 0, 0));
  const Vector leg = model->GetJointTransform(1).GetRow(3);
  const std::vector<double> legAt{leg.x, leg.y, leg.z};
  EXPECT_EQ(Values("MDL.GetJointPos(M, 1)"), legAt);
  // The entry returns seven numbers, the point and then a rotation with w first. The point 0 0 0
  // in the joint's space is the joint's own place.
  std::vector<double> through = legAt;
  through.insert(through.end(), {1, 0, 0, 0});
  EXPECT_EQ(Values("MDL.TransformPointByJoint(M, 1, 0, 0, 0)"), through);
  EXPECT_EQ(Results("MDL.GetJointRotation(M, 1)"), "1 0 0 0");
  // With angles the rotation is turned by them first.
  const std::vector<double> turned =
      Values("MDL.TransformPointByJoint(M, 1, 0, 0, 0, 0, 3.14159265, 0)");
  ASSERT_EQ(turned.size(), 7u);
  // Turning a zero offset moves nothing, so the place stays the same and just the rotation part
  // may differ.
  EXPECT_EQ(std::vector<double>(turned.begin(), turned.begin() + 3), legAt);
  EXPECT_NE(turned, through);

  // No joint of the model belongs to a ragdoll: no closest joint. One that
  // does is found.
  EXPECT_EQ(Results("MDL.GetClosestJoint(M, 0, 1, 0)"), "-1 9999999");
  // Flag and matrix are set by hand to get a known distance: from (0, 1, 0) to (0, 4, 0) is 3,
  // hence "2 3". The model's own position of (2, 0, 0) does not enter into it.
  model->joints[2].inRagdoll = true;
  model->joints[2].matrix.SetRow(3, Vector(0, 4, 0), 1);
  EXPECT_EQ(Results("MDL.GetClosestJoint(M, 0, 1, 0)"), "2 3");

  // Ragdoll mode without a ragdoll: the mode and the clips switch.
  Run("MDL.SetAnim(M, 'walk')");
  EXPECT_EQ(Results("MDL.IsRagdoll(M), MDL.IsRagdollActive(M)"), "false false");
  Run("MDL.EnableRagdoll(M, true)");
  EXPECT_EQ(Results("MDL.IsRagdoll(M), MDL.IsRagdollActive(M)"), "true true");
  // Entering ragdoll mode moves the layer from walk to clip 0, and leaving it brings back clip 1.
  EXPECT_EQ(model->layers[0].clip, model->ClipAt(0));
  // Without a second argument the entry switches the mode off.
  Run("MDL.EnableRagdoll(M)");
  EXPECT_FALSE(model->IsRagdoll());
  EXPECT_EQ(model->layers[0].clip, model->ClipAt(1));
  EXPECT_EQ(Results("MDL.MakeGib(M)"), "nil");

  // Looks.
  Run("MDL.SetMeshVisibility(M, 'b', false) MDL.SetBlendAlpha(M, 0.5)");
  // Visibility is kept in the model's own shape list, while the material values and the lit flag
  // checked below sit in the mesh's.
  EXPECT_FALSE(model->shapes[1].visible);
  EXPECT_EQ(model->blendAlpha, 0.5f);
  // Colours are given as 0 to 255 and stored as 0 to 1: 255, 0, 51 becomes 1, 0, 0.2. The last
  // number, 8, is stored as it is.
  Run("MDL.SetMaterialSpecular(M, 'c', 255, 0, 51, 8)");
  const MeshShape& c = model->GetMesh()->shapes[2];
  EXPECT_EQ(Numbers({c.parameters[0], c.parameters[1], c.parameters[2], c.parameters[3]}),
            Numbers({1.0f, 0.0f, 0.2f, 8.0f}));
  // 1.5 and 0.5 land in parameters 4 and 5, and the first colour, 0 255 0, in scales 0 to 2 as 0 1
  // 0.
  Run("MDL.SetMaterialRefractFresnel(M, 'c', 1.5, 0.5, 0, 255, 0, 255, 255, 255)");
  EXPECT_EQ(Numbers({c.parameters[4], c.parameters[5]}), "1.5 0.5");
  EXPECT_EQ(Numbers({c.scales[0], c.scales[1], c.scales[2]}), Numbers(Vector(0, 1.0f, 0)));
  Run("MDL.ResetMaterialSpecular(M)");
  // Each of these defaults differs from the value set just above (1, 8 and 1.5), so a reset that
  // skipped one would show.
  EXPECT_EQ(Numbers({c.parameters[0], c.parameters[3], c.parameters[4]}),
            Numbers({0.5f, 20.0f, 1.1f}));
  EXPECT_EQ(Numbers({c.scales[0], c.scales[1], c.scales[2]}), "1 1 1");
  Run("MDL.SetMeshLighting(M, 'a', false, 255, 0, 0)");
  EXPECT_FALSE(model->GetMesh()->shapes[0].lit);
  EXPECT_EQ(Numbers(model->lightColour), Numbers(Vector(1.0f, 0, 0)));
  // Leaving out the flag and the colour means lit, with white light.
  Run("MDL.SetMeshLighting(M, 'a')");
  EXPECT_TRUE(model->GetMesh()->shapes[0].lit);
  EXPECT_EQ(Numbers(model->lightColour), "1 1 1");
  // The point comes first, then four values, then the slot: 7 is the fourth value and ends up in
  // p4 of slot 2. The update below names no slot and no values, so it goes to slot 0 with p3 at
  // its default of 20.
  Run("MDL.SetWaterImpact(M, 1, 2, 3, 4, 5, 6, 7, 2)");
  EXPECT_EQ(Numbers(model->waterImpacts[2].point), "1 2 3");
  EXPECT_EQ(model->waterImpacts[2].p4, 7.0f);
  Run("MDL.UpdateWaterImpact(M, 4, 5, 6)");
  EXPECT_EQ(Numbers(model->waterImpacts[0].point), "4 5 6");
  EXPECT_EQ(model->waterImpacts[0].p3, 20.0f);
  Run("MDL.ApplyJointRotation(M, 1, 0.5, 0, 0)");
  EXPECT_EQ(model->jointRotations.Size(), 1);
  // A rotation of all zeros removes the joint's entry instead of storing one that does nothing.
  Run("MDL.ApplyJointRotation(M, 1, 0, 0, 0)");
  EXPECT_EQ(model->jointRotations.Size(), 0);
  // Planted so that the -1 afterwards can come from nothing but the reset.
  model->posedFrame = 5;
  Run("MDL.ResetFrame(M)");
  EXPECT_EQ(model->posedFrame, -1);
  Run("MDL.EnableNormalMaps(M, false)");
  EXPECT_FALSE(model->GetMesh()->normalMapsEnabled);

  // The shadow map: on without a second argument, off with 0.
  Run("MDL.CreateShadowMap(M)");
  EXPECT_TRUE(model->shadowWanted);
  Run("MDL.CreateShadowMap(M, 0)");
  EXPECT_FALSE(model->shadowWanted);
  // A number other than 0 switches the map on, so the argument is not limited to 0 and 1.
  Run("MDL.CreateShadowMap(M, 128)");
  EXPECT_TRUE(model->shadowWanted);
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
