#pragma once
// Points a view of the GL golden tests: the camera at a place, turned by
// the angles (yaw, pitch, roll in degrees), and the viewport over the
// 640 x 480 back buffer from 0.1 out to the far plane, cleared to black.

#include "scene/view/View.h"

inline void LookFrom(View& view, const Vector& place, const Vector& angles, float farPlane) {
  Camera& camera = view.GetCamera();
  camera.SetPosition(place);
  camera.SetRotation(angles);
  camera.InverseTransform();
  Viewport& viewport = view.GetViewport();
  viewport.Resize(640, 480);
  viewport.width = 640;
  viewport.height = 480;
  viewport.nearPlane = 0.1f;
  viewport.farPlane = farPlane;
  viewport.clearColor = 0xFF000000u;
  viewport.Update(camera);
  viewport.SetCameraToScreen(1.0f);
  viewport.Update(camera);
}
