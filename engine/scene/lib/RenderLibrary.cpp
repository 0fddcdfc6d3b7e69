#include "scene/lib/RenderLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/math/Degrees.h"
#include "core/math/Quaternion.h"
#include "core/script/Script.h"
#include "core/script/ScriptNumbers.h"
#include "core/script/ScriptObject.h"
#include "core/system/window/Window.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderModule.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/graphics/RenderWindow.h"
#include "render/materials/MaterialSystem.h"
#include "scene/lib/EffectSettingsLinks.h"
#include "scene/lib/ScriptPathDrawing.h"
#include "scene/lib/SpriteLibrary.h"
#include "scene/view/View.h"
#include "world/World.h"
#include "world/registry/RenderScriptLink.h"

namespace {

const Matrix kIdentity = render_detail::kIdentity;

GraphicsDevice* ScriptGraphics() { return GetRenderScriptLink()->GetGraphicsDevice(); }

// The graphics device with its render device, else null.
GraphicsDevice* Drawing() {
  GraphicsDevice* graphics = ScriptGraphics();
  return graphics && graphics->device ? graphics : nullptr;
}

View* ActiveView() {
  GraphicsDevice* graphics = ScriptGraphics();
  return graphics ? AsView(graphics->GetActiveView()) : nullptr;
}

World* ActiveWorld() {
  View* view = ActiveView();
  return view ? view->GetWorld() : nullptr;
}

Vector ReadVector(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

uint32_t ReadColour(Script& script, int slot) {
  return uint32_t(ScriptNumberToFlags(script.GetNumber(slot, 0)));
}

int Push(lua_State* L, const Vector& v) {
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  return 3;
}

// The point through the matrix (row vector, w = 1), divided by w.
Vector Project(const Matrix& m, const Vector& p) {
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  if (w == 0.0f) return Vector(x, y, z);
  return Vector(x / w, y / w, z / w);
}

// World identity, the active view's view and projection.
void DebugMatrices(GraphicsDevice& graphics) {
  RenderDevice* device = graphics.device;
  device->SetWorldMatrix(&kIdentity);
  if (DeviceView* view = graphics.GetActiveView()) {
    device->SetViewMatrix(&view->GetViewport().view);
    device->SetProjectionMatrix(&view->GetViewport().projection);
  }
}

void ApplyLineStates(RenderDevice* device, bool depth, uint8_t cull) {
  RenderStateBlock states;
  states.testFlags = depth ? kStateDepthTest | kStateDepthWrite | kStateColorWrite : kStateColorWrite;
  states.cull = cull;
  device->SetRenderStates(&states);
}

Vector ClosestPoint(const Vector& p, const Vector& a, const Vector& b) {
  Vector d = b - a;
  const float length = d.Length();
  if (length == 0.0f) return a;
  d = d * (1.0f / length);
  const float t = d.Dot(p - a);
  if (t <= 0.0f) return a;
  if (t >= length) return b;
  return a + d * t;
}

int RenderLine(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const Vector from = ReadVector(script, 1), to = ReadVector(script, 4);
  const uint32_t colour = ReadColour(script, 7);
  const bool depth = script.GetBool(8, true);
  DebugMatrices(*graphics);
  ApplyLineStates(graphics->device, depth, kCullNone);
  graphics->lines.DrawLine(from, to, colour, depth);
  return 0;
}

int RenderBox(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const BoundingBox box(ReadVector(script, 1), ReadVector(script, 4));
  const uint32_t colour = ReadColour(script, 7);
  const bool depth = script.GetBool(8, true);
  DebugMatrices(*graphics);
  graphics->lines.DrawFilledBox(box, colour, depth);
  return 0;
}

int RenderTranslucentBox(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const BoundingBox box(ReadVector(script, 1), ReadVector(script, 4));
  const uint32_t red = uint8_t(script.GetInt(7, 0) * 255);
  const uint32_t green = uint8_t(script.GetInt(8, 0) * 255);
  const uint32_t blue = uint8_t(script.GetInt(9, 0) * 255);
  const Vector position = ReadVector(script, 10);
  Quaternion q(script.GetFloat(13, 0), script.GetFloat(14, 0), script.GetFloat(15, 0),
               script.GetFloat(16, 0));
  // No orientation given (all zeros) is no rotation rather than a matrix
  // that flattens the box to a point.
  if (q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) q = Quaternion(1, 0, 0, 0);
  Matrix world = q.ToMatrix();
  world.m[3][0] = position.x;
  world.m[3][1] = position.y;
  world.m[3][2] = position.z;
  RenderDevice* device = graphics->device;
  device->SetWorldMatrix(&world);
  if (DeviceView* view = graphics->GetActiveView()) {
    device->SetViewMatrix(&view->GetViewport().view);
    device->SetProjectionMatrix(&view->GetViewport().projection);
  }
  graphics->lines.DrawTranslucentBox(box, 0xFF000000u | red << 16 | green << 8 | blue);
  return 0;
}

int ScreenTo3D(lua_State* L) {
  Script script(L);
  View* view = ActiveView();
  if (!view) return Push(L, Vector(0, 0, 0));
  const Viewport& viewport = view->GetViewport();
  const float width = float(viewport.width > 0 ? viewport.width : 1);
  const float height = float(viewport.height > 0 ? viewport.height : 1);
  const float u = script.GetFloat(1, 0) * 2.0f / width - 1.0f;
  const float v = -(script.GetFloat(2, 0) * 2.0f / height - 1.0f);
  const Matrix inverse = viewport.worldToScreen.Inverse();
  return Push(L, Project(inverse, Vector(u, v, script.GetFloat(3, 0.5f))));
}

int DistToCamera(lua_State* L) {
  Script script(L);
  View* view = ActiveView();
  const Vector p = ReadVector(script, 1);
  lua_pushnumber(L, view ? (p - view->GetCamera().GetPosition()).Length() : 0.0f);
  return 1;
}

int ComputeSZ(lua_State* L) {
  Script script(L);
  View* view = ActiveView();
  lua_pushnumber(L, view ? Project(view->GetViewport().worldToScreen, ReadVector(script, 1)).z
                         : 0.0f);
  return 1;
}

int VectorToScreen(lua_State* L) {
  Script script(L);
  View* view = ActiveView();
  if (!view) return Push(L, Vector(0, 0, 0));
  const Viewport& viewport = view->GetViewport();
  const Vector p = Project(viewport.worldToScreen, ReadVector(script, 1));
  return Push(L, Vector((p.x + 1.0f) * float(viewport.width) * 0.5f,
                        (1.0f - p.y) * float(viewport.height) * 0.5f, p.z));
}

int DistToLine(lua_State* L) {
  Script script(L);
  const Vector p = ReadVector(script, 1), a = ReadVector(script, 4), b = ReadVector(script, 7);
  lua_pushnumber(L, (p - ClosestPoint(p, a, b)).Length());
  return 1;
}

int DistToLine2D(lua_State* L) {
  Script script(L);
  const Vector p(script.GetFloat(1, 0), script.GetFloat(2, 0), 0);
  const Vector a(script.GetFloat(3, 0), script.GetFloat(4, 0), 0);
  const Vector b(script.GetFloat(5, 0), script.GetFloat(6, 0), 0);
  lua_pushnumber(L, (p - ClosestPoint(p, a, b)).Length());
  return 1;
}

int ClosestPointOnLine(lua_State* L) {
  Script script(L);
  return Push(L, ClosestPoint(ReadVector(script, 1), ReadVector(script, 4), ReadVector(script, 7)));
}

// Only a follower the path library lists (never a pointer as such), and
// only while it walks the active world's first pathfinder: one bound to a
// world that has gone is not followed either (ScriptPathDrawing.h).
int DrawPath(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics || lua_type(L, 1) != LUA_TLIGHTUSERDATA) return 0;
  const World* world = ActiveWorld();
  const ScriptPathDrawer draw = GetScriptPathDrawer();
  if (world && draw) draw(graphics->lines, *world, lua_touserdata(L, 1));
  return 0;
}

int DrawSphere(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const float radius = script.GetFloat(1, 0);
  const uint32_t colour = ReadColour(script, 2);
  const Vector centre = ReadVector(script, 3);
  const bool depth = script.GetBool(6, true);
  DebugMatrices(*graphics);
  graphics->lines.DrawSphere(radius, colour, &centre, depth);
  return 0;
}

int DrawDirLight(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const uint32_t colour = ReadColour(script, 1);
  const Vector position = ReadVector(script, 2), direction = ReadVector(script, 5);
  DebugMatrices(*graphics);
  ApplyLineStates(graphics->device, true, kCullCounterClockwise);
  graphics->lines.DrawDirLight(colour, position, direction);
  return 0;
}

// The unit axis along which v's component is smallest in magnitude, ties
// to the later axis.
Vector SmallestAxis(const Vector& v) {
  const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
  if (x < y && x < z) return Vector(1, 0, 0);
  if (y < z) return Vector(0, 1, 0);
  return Vector(0, 0, 1);
}

int DrawSpotLight(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  const uint32_t colour = ReadColour(script, 1);
  const Vector p = ReadVector(script, 2);
  Vector d = ReadVector(script, 5);
  const float nearDistance = script.GetFloat(8, 0), farDistance = script.GetFloat(9, 0);
  const float angle = script.GetFloat(10, 0) * kRadiansPerDegree;
  d.Normalize();
  Vector a = SmallestAxis(d).Cross(d);
  a.Normalize();
  const Vector b = d.Cross(a);
  const float s = std::sin(angle), c = std::cos(angle);
  DebugMatrices(*graphics);
  ApplyLineStates(graphics->device, true, kCullCounterClockwise);
  LineRender& lines = graphics->lines;
  lines.DrawEllipse(colour, p + d * (c * nearDistance), a * (s * nearDistance),
                    b * (s * nearDistance));
  lines.DrawEllipse(colour, p + d * (c * farDistance), a * (s * farDistance),
                    b * (s * farDistance));
  const Vector farCentre = p + d * (c * farDistance);
  const Vector rims[4] = {a * (s * farDistance), a * (-s * farDistance), b * (s * farDistance),
                          b * (-s * farDistance)};
  for (const Vector& rim : rims) lines.DrawLine(p, farCentre + rim, colour, true);
  // The cone's frame: z along the direction, the up vector (0, 1, 0) unless
  // the direction is vertical.
  Vector up = std::fabs(d.y) > 0.99f ? Vector(1, 0, 0) : Vector(0, 1, 0);
  Vector x = up.Cross(d);
  x.Normalize();
  const Vector y = d.Cross(x);
  const Matrix frame(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, d.x, d.y, d.z, 0, p.x, p.y, p.z, 1);
  lines.DrawSphereCone(nearDistance, colour, 2.0f * angle, frame);
  return 0;
}

int RGB(lua_State* L) {
  Script script(L);
  lua_pushnumber(L, 4278190080.0 + double(script.GetInt(1, 0)) * 65536.0 +
                        double(script.GetInt(2, 0)) * 256.0 + double(script.GetInt(3, 0)));
  return 1;
}

int RGBA(lua_State* L) {
  Script script(L);
  lua_pushnumber(L, double(script.GetInt(4, 0)) * 16777216.0 +
                        double(script.GetInt(1, 0)) * 65536.0 +
                        double(script.GetInt(2, 0)) * 256.0 + double(script.GetInt(3, 0)));
  return 1;
}

int ScreenSize(lua_State* L) {
  View* view = ActiveView();
  const bool sized = view && view->GetViewport().width > 0;
  lua_pushnumber(L, sized ? view->GetViewport().width : 640);
  lua_pushnumber(L, sized ? view->GetViewport().height : 480);
  return 2;
}

int ClearZBuffer(lua_State*) {
  if (GraphicsDevice* graphics = Drawing()) graphics->device->ClearDepth(1.0f);
  return 0;
}

int ClearScreen(lua_State*) {
  if (GraphicsDevice* graphics = Drawing()) graphics->device->ClearColor(0);
  return 0;
}

// "WxH" or "wxh"; 640 x 480 when a side does not parse or is 0.
void ParseResolution(const char* text, int& width, int& height) {
  width = height = 0;
  if (text) {
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (end != text && (*end == 'x' || *end == 'X')) {
      const char* rest = end + 1;
      const long h = std::strtol(rest, &end, 10);
      if (end != rest && w > 0 && h > 0 && w <= 100000 && h <= 100000) {
        width = int(w);
        height = int(h);
      }
    }
  }
  if (width == 0 || height == 0) {
    width = 640;
    height = 480;
  }
}

}  // namespace

void ReadCoronaSetting(lua_State* L, GraphicsDevice& graphics) {
  const ScriptObject coronas = Script(L).Globals()["Cfg"]["Coronas"];
  if (!coronas.IsNil()) graphics.coronas = coronas.GetBool();
}

namespace {

void SetResolutionOf(lua_State* L, GraphicsDevice& graphics, const char* resolution,
                     bool fullScreen) {
  int width, height;
  ParseResolution(resolution, width, height);
  int multisamples = 0;
  const ScriptObject cfg = Script(L).Globals()["Cfg"];
  const ScriptObject multisample = cfg["Multisample"];
  if (!multisample.IsNil()) {
    const char* text = multisample.GetString();
    if (!text || std::sscanf(text, "x%d", &multisamples) != 1 || multisamples < 0)
      multisamples = 0;
  }
  ReadCoronaSetting(L, graphics);
  graphics.SetRes(kRenderModuleDevice, width, height, fullScreen ? 1 : 0, multisamples);
  // The render window stays shown in a window too: it is the window the
  // engine's own view draws into.
  if (graphics.window && graphics.window->GetWindow() != 0) graphics.window->Show();
}

// A Cfg value: a number as it is, anything else (a missing key among them)
// the default.
float CfgNumber(const ScriptObject& value, float missing) {
  return value.IsNumber() ? value.GetFloat() : missing;
}

int CfgInt(const ScriptObject& value) { return value.IsNumber() ? value.GetInt() : 0; }

// What the video settings apply to: the graphics device with its render
// device, its active view and that view's world; all null when one is
// missing.
struct VideoTargets {
  GraphicsDevice* graphics = nullptr;
  View* view = nullptr;
  World* world = nullptr;
};

VideoTargets FindVideoTargets() {
  VideoTargets targets;
  GraphicsDevice* graphics = Drawing();
  View* view = graphics ? AsView(graphics->GetActiveView()) : nullptr;
  World* world = view ? view->GetWorld() : nullptr;
  if (world) targets = {graphics, view, world};
  return targets;
}

// R3D.SetResolution as the scripts see it, with the text and the switch as
// its arguments: the configured text never becomes Lua source.
void CallSetResolution(lua_State* L, const char* resolution, bool fullScreen) {
  lua_getfield(L, LUA_GLOBALSINDEX, "R3D");
  if (lua_istable(L, -1))
    lua_getfield(L, -1, "SetResolution");
  else
    lua_pushnil(L);
  lua_remove(L, -2);
  lua_pushstring(L, resolution);
  lua_pushboolean(L, fullScreen);
  Script(L).Call(2, 0);
}

int ApplyVideoSettings(lua_State* L) {
  if (!FindVideoTargets().world) return 0;
  Script script(L);
  const char* resolution = script.GetString(1, "640X480");
  CallSetResolution(L, resolution, script.GetBool(2, false));
  // Whatever the mode change did, the rest goes to what is there now.
  const VideoTargets targets = FindVideoTargets();
  if (!targets.world) return 0;
  GraphicsDevice& graphics = *targets.graphics;
  RenderDevice* device = graphics.device;
  World& world = *targets.world;

  const WindowHandle handle = targets.view->GetActiveWindow();
  if (Window* window = Window::FromHandle(handle)) window->BringToFront();
  if (InputSystem* input = GetRenderScriptLink()->GetInputSystem()) {
    input->SetWindow(handle);
    input->Reset();
    input->UpdateMousePosition();
    input->CenterMouse();
  }
  Viewport& viewport = targets.view->GetViewport();
  viewport.Resize(handle);
  viewport.SetCameraToScreen(1.0f, false);
  // One blank frame in the new mode.
  if (device->BeginFrame(&viewport)) {
    device->ClearColor(0);
    device->EndFrame();
    device->Present(handle);
  }

  const ScriptObject cfg = script.Globals()["Cfg"];
  device->SetContrastGammaAndBrightness(CfgNumber(cfg["Contrast"], 0.5f),
                                        CfgNumber(cfg["Gamma"], 1.0f),
                                        CfgNumber(cfg["Brightness"], 0.5f));
  const bool qualityChanged = MaterialSystem::ReadTextureQuality(*device, cfg);
  graphics.shadows = unsigned(CfgInt(cfg["Shadows"]) & 1);
  const EffectSettingsLinks& links = GetEffectSettingsLinks();
  links.particles->SetDetailLevel(graphics, CfgInt(cfg["ParticlesDetail"]));
  links.decals->SetStayTime(graphics, CfgNumber(cfg["DecalsStayTime"], 0.0f));
  graphics.bloom = ScriptSwitch(cfg["Bloom"], false) ? 1 : 0;
  graphics.warpEffects = ScriptSwitch(cfg["WarpEffects"], false) ? 1 : 0;
  world.waterQuality = CfgInt(cfg["WaterFX"]);
  if (device->hwClass < kHwClassNV30) graphics.warpEffects = 0;
  if (qualityChanged && graphics.materials) graphics.materials->SetTextureLOD();
  if (!(device->caps & kCapsWater)) world.waterQuality = 0;

  View::SetScreenConstants(*device, viewport);
  device->EnableFog(false);
  world.OnSettingsChanged();
  return 0;
}

int SetResolution(lua_State* L) {
  GraphicsDevice* graphics = ScriptGraphics();
  if (!graphics) return 0;
  Script script(L);
  const char* resolution = script.GetString(1, "640X480");
  SetResolutionOf(L, *graphics, resolution, script.GetBool(2, false));
  return 0;
}

int GetAvailableResolutions(lua_State* L) {
  lua_newtable(L);
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 1;
  const RenderDevice* device = graphics->device;
  for (int i = 0; i < device->displayModeCount; ++i) {
    char text[32];
    std::snprintf(text, sizeof(text), "%dx%d", device->displayModes[i].width,
                  device->displayModes[i].height);
    lua_pushstring(L, text);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int SetContrastGammaAndBrightness(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  if (!graphics) return 0;
  Script script(L);
  graphics->device->SetContrastGammaAndBrightness(
      script.GetFloat(1, 1.0f), script.GetFloat(2, 0.2f), script.GetFloat(3, 1.0f));
  return 0;
}

int SetCameraFOV(lua_State* L) {
  Script script(L);
  View* view = ActiveView();
  if (!view) return 0;
  float degrees = script.GetFloat(1, 90.0f);
  if (!(degrees >= 1.0f)) degrees = 1.0f;
  if (degrees > 179.0f) degrees = 179.0f;
  view->GetCamera().SetFOV(degrees);
  return 0;
}

int GetCameraFOV(lua_State* L) {
  View* view = ActiveView();
  lua_pushnumber(L, view ? view->GetCamera().GetFOV() : 90.0f);
  return 1;
}

int EnableShadows(lua_State* L) {
  if (GraphicsDevice* graphics = ScriptGraphics())
    graphics->shadows = unsigned(Script(L).GetInt(1, 0) & 1);
  return 0;
}

int EnableBloom(lua_State* L) {
  if (GraphicsDevice* graphics = ScriptGraphics())
    graphics->bloom = Script(L).GetBool(1, false) ? 1 : 0;
  return 0;
}

int EnableWarpEffects(lua_State* L) {
  GraphicsDevice* graphics = ScriptGraphics();
  if (!graphics) return 0;
  const bool on = Script(L).GetBool(1, false);
  graphics->warpEffects = on && graphics->device && graphics->device->hwClass >= kHwClassNV30;
  return 0;
}

int SetWaterQuality(lua_State* L) {
  World* world = ScriptGraphics() ? ActiveWorld() : nullptr;
  if (world) world->waterQuality = Script(L).GetInt(1, 0);
  return 0;
}

int IsFullscreen(lua_State* L) {
  GraphicsDevice* graphics = ScriptGraphics();
  lua_pushboolean(L, graphics && graphics->fullScreen);
  return 1;
}

int GetHWClass(lua_State* L) {
  GraphicsDevice* graphics = Drawing();
  lua_pushnumber(L, graphics ? graphics->device->hwClass : 0);
  return 1;
}

int SetTexFiltering(lua_State*) {
  GraphicsDevice* graphics = ScriptGraphics();
  if (graphics && graphics->materials) graphics->materials->SetTexFiltering();
  return 0;
}

int SetParticlesDetail(lua_State* L) {
  if (GraphicsDevice* graphics = ScriptGraphics())
    GetEffectSettingsLinks().particles->SetDetailLevel(*graphics, Script(L).GetInt(1, 0));
  return 0;
}

int KeepDecals(lua_State* L) {
  if (GraphicsDevice* graphics = ScriptGraphics())
    GetEffectSettingsLinks().decals->SetKeepDecals(*graphics, Script(L).GetBool(1, false));
  return 0;
}

int Flip(lua_State*) {
  GraphicsDevice* graphics = Drawing();
  View* view = ActiveView();
  if (graphics && view) graphics->device->Present(view->GetActiveWindow());
  return 0;
}

int GetFPS(lua_State* L) {
  lua_pushnumber(L, GetRenderScriptLink()->FramesPerSecond());
  return 1;
}

}  // namespace

// lua library: Debug drawing in the 3D scene, projections between the
//   screen and the world, geometric helpers, colours and the video
//   settings. Drawing functions do nothing without a graphics device (a
//   dedicated server); the active view's functions answer zeros without one.
const luaL_Reg kRenderLibrary[] = {
    // lua (x1, y1, z1, x2, y2, z2; all 0, colour = 0, depthTest = true) -> nothing: Draws a
    //   line in the colour (0xAARRGGBB).
    {"RenderLine", RenderLine},
    // lua (minX, minY, minZ, maxX, maxY, maxZ; all 0, colour = 0, depth = true) -> nothing:
    //   Draws the box's faces in the colour.
    {"RenderBox", RenderBox},
    // lua (minX, minY, minZ, maxX, maxY, maxZ, red, green, blue, x, y, z, w, qx, qy, qz) -> nothing:
    //   Adds the box's faces to the picture, placed at the position and turned by the quaternion
    //   (every argument 0 by default; all zeros: not turned); red, green and blue 0 or 1.
    {"RenderTranslucentBox", RenderTranslucentBox},
    // lua (x = 0, y = 0, depth = 0.5) -> x, y, z: The world point under the screen pixel at that
    //   depth (0 near, 1 far).
    {"ScreenTo3D", ScreenTo3D},
    // lua (x = 0, y = 0, z = 0) -> distance: From the camera's eye to the point.
    {"DistToCamera", DistToCamera},
    // lua (x = 0, y = 0, z = 0) -> depth: The point's depth on the screen (0 near, 1 far).
    {"ComputeSZ", ComputeSZ},
    // lua (x = 0, y = 0, z = 0) -> x, y, depth: The world point in screen pixels.
    {"VectorToScreen", VectorToScreen},
    // lua (px, py, pz, ax, ay, az, bx, by, bz; all 0) -> distance: From the point to the segment
    //   from a to b.
    {"DistToLine", DistToLine},
    // lua (px, py, ax, ay, bx, by; all 0) -> distance: As DistToLine in the plane.
    {"DistToLine2D", DistToLine2D},
    // lua (px, py, pz, ax, ay, az, bx, by, bz; all 0) -> x, y, z: The point of the segment from a
    //   to b closest to the point.
    {"ClosestPointOnLine", ClosestPointOnLine},
    // lua (path = nil) -> nothing: Draws the route of a path the path library handed out (its
    //   points ahead, its current leg and the portals still to cross); anything else draws
    //   nothing.
    {"DrawPath", DrawPath},
    // lua (radius = 0, colour = 0, x = 0, y = 0, z = 0, depth = true) -> nothing: Draws three
    //   circles of the sphere.
    {"DrawSphere", DrawSphere},
    // lua (colour = 0, x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0) -> nothing: Draws the gizmo of
    //   a directional light at the position.
    {"DrawDirLight", DrawDirLight},
    // lua (colour, x, y, z, dx, dy, dz, near, far, angle; all 0) -> nothing: Draws the gizmo of
    //   a spot light (angle in degrees).
    {"DrawSpotLight", DrawSpotLight},
    // lua (red = 0, green = 0, blue = 0) -> colour: 0xFF000000 + red * 65536 + green * 256 + blue.
    {"RGB", RGB},
    // lua (red = 0, green = 0, blue = 0, alpha = 0) -> colour: alpha * 16777216 + red * 65536 +
    //   green * 256 + blue.
    {"RGBA", RGBA},
    // lua () -> width, height: The active view's size in pixels (640, 480 without one).
    {"ScreenSize", ScreenSize},
    // lua () -> nothing: Clears the depth buffer.
    {"ClearZBuffer", ClearZBuffer},
    // lua () -> nothing: Clears the picture to black.
    {"ClearScreen", ClearScreen},
    // lua (resolution = "640X480", fullScreen = false) -> nothing: Applies the video settings:
    //   the mode through R3D.SetResolution (the window brought to the front and handed to the
    //   input system, the view sized to it), then from Cfg the picture (Gamma, Brightness,
    //   Contrast), the four TextureQuality... keys, Shadows, ParticlesDetail, DecalsStayTime,
    //   Bloom, WarpEffects (off below hardware class 5) and WaterFX (0 where the device draws
    //   no water); a missing key reads as 0 or false (Contrast and Brightness as 0.5, Gamma as
    //   1). Nothing without a view and its world.
    {"ApplyVideoSettings", ApplyVideoSettings},
    // lua () -> table: The display's modes as texts "<width>x<height>": the sizes to offer for
    //   the game's window.
    {"GetAvailableResolutions", GetAvailableResolutions},
    // lua (resolution = "640X480", fullScreen = false) -> nothing: Changes the mode: in a window
    //   the window takes the size ("800x600"; 640 x 480 when the text does not parse); full
    //   screen the window covers the screen, drawn at the screen's own size on the OpenGL
    //   module (the display's mode is never changed); multisampling from Cfg.Multisample ("x4").
    {"SetResolution", SetResolution},
    // lua (contrast = 1.0, gamma = 0.2, brightness = 1.0) -> nothing: The device's picture
    //   settings.
    {"SetContrastGammaAndBrightness", SetContrastGammaAndBrightness},
    // lua (degrees = 90) -> nothing: The camera's field of view, kept within 1 to 179.
    {"SetCameraFOV", SetCameraFOV},
    // lua () -> degrees: The camera's field of view (90 without a view).
    {"GetCameraFOV", GetCameraFOV},
    // lua (x, y, z, size, rotation, colour; all 0, texture = nil, world = false, w = 1, qx, qy, qz) -> nothing:
    //   Draws a textured square now: camera-facing, turned by the rotation (radians) about the
    //   line of sight, or (world) turned by the quaternion (qx, qy, qz 0 by default).
    {"DrawSprite", R3DDrawSprite},
    // lua (x1, y1, z1, x2, y2, z2, width, colour; all 0, texture = nil, mode = 0) -> nothing:
    //   Draws a textured ribbon between the two points now (modes: 0 across the line of sight,
    //   1 along the camera's right axis, 2 its up axis; 10 to 12 the same with the texture
    //   repeated per point).
    {"DrawSprite1DOF", R3DDrawSprite1DOF},
    // lua (on = 0) -> nothing: Shadows on when bit 0 of the number is set.
    {"EnableShadows", EnableShadows},
    // lua (on = false) -> nothing: Bloom on or off.
    {"EnableBloom", EnableBloom},
    // lua (on = false) -> nothing: Warp effects on or off (always off below hardware class 5).
    {"EnableWarpEffects", EnableWarpEffects},
    // lua (quality = 0) -> nothing: The world's water quality.
    {"SetWaterQuality", SetWaterQuality},
    // lua () -> boolean: Whether the device runs full screen.
    {"IsFullscreen", IsFullscreen},
    // lua (width = 0, colour = 0, texture = nil, mode = 0) -> sprite: A new, empty ribbon (modes
    //   as DrawSprite1DOF) for Spr_AddPoint and Spr_Render; nothing without a graphics device.
    //   Until Spr_Render frees it, the ribbon and its points count against the scripts' memory
    //   limit ("not enough memory" past it); one never rendered is kept until the state closes.
    {"Spr_Create", R3DSprCreate},
    // lua (sprite, x = 0, y = 0, z = 0) -> nothing: Adds a point to the ribbon's path; nothing
    //   for a sprite already rendered or any other value.
    {"Spr_AddPoint", R3DSprAddPoint},
    // lua (sprite) -> nothing: Draws the ribbon (two points at least) and frees it: the sprite
    //   is gone afterwards, and a second Spr_Render of it does nothing.
    {"Spr_Render", R3DSprRender},
    // lua () -> class: The device's hardware class (1 to 6; 0 without a device).
    {"GetHWClass", GetHWClass},
    // lua () -> nothing: Applies the configured texture filtering to every texture.
    {"SetTexFiltering", SetTexFiltering},
    // lua (level = 0) -> nothing: The particle system's detail: 0 no emitter spawns (immortal
    //   particles die), 1 every emitter's limit halved, 2 all (nothing without a graphics device).
    {"SetParticlesDetail", SetParticlesDetail},
    // lua () -> nothing: Presents the picture into the active view's window.
    {"Flip", Flip},
    // lua (keep = false) -> nothing: While kept, decals without animation stop ageing
    //   (nothing without a graphics device).
    {"KeepDecals", KeepDecals},
    // lua () -> fps: The engine's frames per second.
    {"GetFPS", GetFPS},
    {nullptr, nullptr},
};
