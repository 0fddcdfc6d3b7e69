#include "scene/lib/CameraLibrary.h"

#include "core/math/Degrees.h"
#include "core/math/Quaternion.h"
#include "core/script/Script.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "world/registry/RenderScriptLink.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

Camera* ActiveCamera() {
  RenderScriptLink* link = GetRenderScriptLink();
  return link ? link->GetActiveCamera() : nullptr;
}

Vector ReadCameraVector(lua_State* L, int first, float scale = 1.0f) {
  Script script(L);
  return Vector(script.GetFloat(first, 0) * scale, script.GetFloat(first + 1, 0) * scale,
                script.GetFloat(first + 2, 0) * scale);
}

Quaternion ReadQuaternion(lua_State* L, int first) {
  Script script(L);
  return Quaternion(script.GetFloat(first, 1), script.GetFloat(first + 1, 0),
                    script.GetFloat(first + 2, 0), script.GetFloat(first + 3, 0));
}

int PushVector(lua_State* L, const Vector& v, float scale = 1.0f) {
  lua_pushnumber(L, v.x * scale);
  lua_pushnumber(L, v.y * scale);
  lua_pushnumber(L, v.z * scale);
  return 3;
}

// A getter of three numbers: zeros without a camera.
template <Vector (*Get)(const Camera&)>
int Vector3(lua_State* L) {
  const Camera* camera = ActiveCamera();
  return PushVector(L, camera ? Get(*camera) : Vector(0, 0, 0));
}

Vector Eye(const Camera& c) { return c.GetPosition(); }
Vector Angles(const Camera& c) { return c.GetRotation(); }
Vector AnglesInRadians(const Camera& c) { return c.GetRotation() * kRadiansPerDegree; }
Vector RawAngles(const Camera& c) { return c.GetRawRotation(); }
Vector Forward(const Camera& c) { return c.GetForwardVector(); }
Vector Right(const Camera& c) { return c.GetRightVector(); }
Vector Up(const Camera& c) { return c.GetUpVector(); }

int SetPos(lua_State* L) {
  if (Camera* camera = ActiveCamera()) {
    camera->SetPosition(ReadCameraVector(L, 1));
    camera->InverseTransform();
  }
  return 0;
}

int SetAng(lua_State* L) {
  if (Camera* camera = ActiveCamera()) {
    camera->SetRotation(ReadCameraVector(L, 1));
    camera->InverseTransform();
  }
  return 0;
}

int SetAngRad(lua_State* L) {
  if (Camera* camera = ActiveCamera()) {
    camera->SetRotation(ReadCameraVector(L, 1, kDegreesPerRadian));
    camera->InverseTransform();
  }
  return 0;
}

int LookAt(lua_State* L) {
  if (Camera* camera = ActiveCamera()) camera->LookAt(ReadCameraVector(L, 1));
  return 0;
}

int GetQuaternion(lua_State* L) {
  const Camera* camera = ActiveCamera();
  const Quaternion q =
      camera ? Quaternion::FromMatrix(camera->GetViewMatrix().Inverse()) : Quaternion(0, 0, 0, 0);
  lua_pushnumber(L, q.w);
  lua_pushnumber(L, q.x);
  lua_pushnumber(L, q.y);
  lua_pushnumber(L, q.z);
  return 4;
}

int SetPositionDisplacement(lua_State* L) {
  if (Camera* camera = ActiveCamera()) camera->SetDispPosition(ReadCameraVector(L, 1));
  return 0;
}

int SetRotationDisplacement(lua_State* L) {
  if (Camera* camera = ActiveCamera()) camera->SetDispRotation(ReadCameraVector(L, 1));
  return 0;
}

int SetTransform(lua_State* L) {
  Camera* camera = ActiveCamera();
  if (!camera) return 0;
  const Vector position = ReadCameraVector(L, 1);
  const Quaternion rotation = ReadQuaternion(L, 4);
  camera->SetViewMatrix(Matrix().Translation(-position) * rotation.ToMatrix() *
                        Matrix().Scaling(Vector(1, 1, -1)));
  return 0;
}

int SetAdditionalRotation(lua_State* L) {
  Camera* camera = ActiveCamera();
  if (!camera) return 0;
  Matrix turn = ReadQuaternion(L, 1).ToMatrix();
  turn.SetRow(3, Vector(0, 0, 0), 1);
  camera->SetAdditionalRotation(turn);
  camera->InverseTransformWithAdditionalRotation();
  return 0;
}

int EnableInterpolation(lua_State* L) {
  if (Camera* camera = ActiveCamera()) camera->interpolation = Script(L).GetBool(1, true);
  return 0;
}

int UpdateViewport(lua_State*) {
  RenderScriptLink* link = GetRenderScriptLink();
  Camera* camera = link ? link->GetActiveCamera() : nullptr;
  Viewport* viewport = link ? link->GetActiveViewport() : nullptr;
  if (camera && viewport) viewport->Update(*camera);
  return 0;
}

}  // namespace

// lua library: The camera of the active view. Angles are degrees unless a name says radians (yaw,
// pitch, roll); the eye is the position plus its displacement, the angles the rotation plus theirs.
// Without a graphics device or an active view (no view hands its camera over yet, and -script runs
// have neither) the setters do nothing and the getters answer zeros.
const luaL_Reg kCameraLibrary[] = {
    // lua (x = 0, y = 0, z = 0) -> nothing: Moves the camera and recomputes its view.
    {"SetPos", SetPos},
    // lua () -> x, y, z: The eye: the position plus its displacement.
    {"GetPos", Vector3<Eye>},
    // lua (yaw = 0, pitch = 0, roll = 0) -> nothing: Turns the camera (degrees) and recomputes its
    //   view.
    {"SetAng", SetAng},
    // lua (yaw = 0, pitch = 0, roll = 0) -> nothing: As SetAng, in radians.
    {"SetAngRad", SetAngRad},
    // lua () -> yaw, pitch, roll: The angles in degrees, displacement included.
    {"GetAng", Vector3<Angles>},
    // lua () -> yaw, pitch, roll: As GetAng, in radians.
    {"GetAngRad", Vector3<AnglesInRadians>},
    // lua (x = 0, y = 0, z = 0) -> nothing: Sets the view's rotation from the eye toward the
    //   point, without the eye's translation (the next SetPos or SetAng rebuilds it); the stored
    //   angles stay, and GetForwardVector then points from the point back to the eye. A point at
    //   the eye changes nothing.
    {"LookAt", LookAt},
    // lua () -> x, y, z: The unit vector the camera looks along.
    {"GetForwardVector", Vector3<Forward>},
    // lua () -> x, y, z: The camera's unit right vector.
    {"GetRightVector", Vector3<Right>},
    // lua () -> x, y, z: The camera's unit up vector.
    {"GetUpVector", Vector3<Up>},
    // lua () -> yaw, pitch, roll: As GetAng.
    {"GetRotation", Vector3<Angles>},
    // lua () -> yaw, pitch, roll: The rotation without its displacement.
    {"GetRawRotation", Vector3<RawAngles>},
    // lua () -> w, x, y, z: The camera's orientation (the inverse of its view); zeros without a
    //   camera.
    {"GetQuaternion", GetQuaternion},
    // lua (x = 0, y = 0, z = 0) -> nothing: The offset added to the position (a shake); the view is
    //   not recomputed.
    {"SetPositionDisplacement", SetPositionDisplacement},
    // lua (yaw = 0, pitch = 0, roll = 0) -> nothing: The offset added to the angles; the view is
    //   not recomputed.
    {"SetRotationDisplacement", SetRotationDisplacement},
    // lua (x = 0, y = 0, z = 0, w = 1, qx = 0, qy = 0, qz = 0) -> nothing: Sets the view from a
    //   position and a quaternion directly; the stored position and angles are left alone.
    {"SetTransform", SetTransform},
    // lua (w = 1, x = 0, y = 0, z = 0) -> nothing: A rotation applied on top of the camera's own,
    //   then the view is recomputed with it (a later SetPos or SetAng recomputes it without).
    {"SetAdditionalRotation", SetAdditionalRotation},
    // lua (on = true) -> nothing: Whether the camera interpolates between game ticks.
    {"EnableInterpolation", EnableInterpolation},
    // lua () -> nothing: Brings the active view's viewport up to date with the camera.
    {"UpdateViewport", UpdateViewport},
    {nullptr, nullptr},
};
