#pragma once
// CAM: the camera of the active view for the scripts (render/camera/Camera.h
// says what each quantity is). Angles are degrees unless a name says
// radians; the eye is the position plus its displacement, the angles the
// rotation plus theirs; "recompute" is Camera::InverseTransform.
//
// CAM, in registration order (arguments with their defaults):
//   SetPos(x=0, y=0, z=0)          position; recompute
//   GetPos()                       -> eye x, y, z
//   SetAng(yaw=0, pitch=0, roll=0) rotation; recompute
//   SetAngRad(yaw=0, pitch=0, roll=0)   the same in radians
//   GetAng()                       -> yaw, pitch, roll
//   GetAngRad()                    -> the same in radians
//   LookAt(x=0, y=0, z=0)          Camera::LookAt
//   GetForwardVector(), GetRightVector(), GetUpVector()  -> x, y, z
//   GetRotation()                  -> as GetAng
//   GetRawRotation()               -> the rotation without displacement
//   GetQuaternion()                -> w, x, y, z of the inverse orientation
//   SetPositionDisplacement(x=0, y=0, z=0)   no recompute
//   SetRotationDisplacement(x=0, y=0, z=0)   no recompute
//   SetTransform(x=0, y=0, z=0, w=1, qx=0, qy=0, qz=0)  orientation =
//       Translate(-x, -y, -z) * rotation of the quaternion * Scale(1, 1, -1);
//       position and angles left alone
//   SetAdditionalRotation(w=1, x=0, y=0, z=0)  the additional rotation, then
//       Camera::InverseTransformWithAdditionalRotation
//   EnableInterpolation(on=true)
//   UpdateViewport()               Viewport::Update of the active view
//
// Without a graphics device or an active view (RenderScriptLink) the setters
// do nothing and the getters return zeros.

#include <lua.hpp>

extern const luaL_Reg kCameraLibrary[];
