#include "render/lines/LineRender.h"

#include <cmath>
#include <cstring>

#include "core/math/ConvexPolygon.h"
#include "core/math/VertexTypes.h"
#include "pathfinding/floors/Pathfinder2FloorSet.h"
#include "pathfinding/graph/Pathfinder.h"
#include "pathfinding/graph/Pathfinder2.h"
#include "pathfinding/graph/WaypointSet.h"
#include "pathfinding/route/WaypointGPath.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "world/level/WorldMesh.h"
#include "world/zones/AntiPortal.h"
#include "world/zones/Zone.h"

namespace {

constexpr uint8_t kTestDepthWrite = kStateDepthTest | kStateDepthWrite | kStateColorWrite;  // 7
constexpr uint8_t kTestDepth = kStateDepthTest | kStateColorWrite;                          // 5
constexpr uint8_t kTestColour = kStateColorWrite;                                           // 4
const Matrix kIdentity = render_detail::kIdentity;

void Put(float*& out, const Vector& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out += 3;
}

// The eight corners, bit 0 x, bit 1 y, bit 2 z of the maximum.
Vector Corner(const BoundingBox& box, int i) {
  return Vector(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                i & 4 ? box.max.z : box.min.z);
}

// The 12 triangles of a box's faces, counter-clockwise seen from outside.
constexpr int kBoxTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

// The least magnitude axis of v.
Vector MinorAxis(const Vector& v) {
  const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
  if (x <= y && x <= z) return Vector(1, 0, 0);
  if (y <= z) return Vector(0, 1, 0);
  return Vector(0, 0, 1);
}

Vector Normalized(Vector v) {
  v.Normalize();
  return v;
}

}  // namespace

bool LineRender::Init(GraphicsDevice& owner) {
  graphics = &owner;
  device = owner.device;
  cursor = start = 0;
  if (!device) return false;
  if (buffer == -1) buffer = device->CreateBuffer(nullptr, kVertexFormat, kRingVertices, kVertexBytes);
  return buffer != -1;
}

void LineRender::RenderCleanup() {
  if (buffer != -1 && device) device->Release(kReleaseBuffers, &buffer, 1);
  buffer = -1;
}

void LineRender::SetState(RenderDevice* target) {
  target->SetUntexturedStages();
  TextureStage stage;
  InitTextureStage(stage, 0, -1);
  target->SetTextureStages(&stage, 1);
  InitTextureStage(stage, 1, -1);
  target->SetTextureStages(&stage, 1);
  if (DeviceView* view = graphics ? graphics->GetActiveView() : nullptr) {
    target->SetViewMatrix(&view->GetViewport().view);
    target->SetProjectionMatrix(&view->GetViewport().projection);
  }
  target->SetStreams(&buffer, 1, -1, 0);
  const MaterialSystem* materials = graphics ? graphics->materials : nullptr;
  target->SetShader(materials ? materials->GetFixedShader(MaterialSystem::kFixedPos) : -1,
                    kVertexShader);
  target->SetShader(-1, kPixelShader);
}

void LineRender::ApplyStates(uint8_t testFlags, uint8_t blend, uint8_t cull, uint32_t colour) {
  RenderStateBlock states;
  states.testFlags = testFlags;
  states.blend = blend;
  states.cull = cull;
  states.color = colour;
  device->SetRenderStates(&states);
}

float* LineRender::Reserve(int n) {
  if (!device || buffer == -1 || n < 1 || n > kRingVertices) return nullptr;
  start = cursor;
  cursor += n;
  if (cursor > kRingVertices) {
    start = 0;
    cursor = n;
  }
  return static_cast<float*>(device->LockVertexBuffer(buffer, start, n));
}

void LineRender::Flush(int kind, int primitives) {
  device->UnlockVertexBuffer(buffer);
  device->Draw(kind, start, primitives, -1, -1, 0);
}

void LineRender::DrawList(int kind, int perPrimitive, const Vector* points, int count) {
  const int perBatch = (kRingVertices / perPrimitive) * perPrimitive;
  count -= count % perPrimitive;
  for (int first = 0; first < count; first += perBatch) {
    const int n = count - first < perBatch ? count - first : perBatch;
    float* out = Reserve(n);
    if (!out) return;
    for (int i = 0; i < n; ++i) Put(out, points[first + i]);
    Flush(kind, n / perPrimitive);
  }
}

void LineRender::DrawBox(const BoundingBox& box, uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepth, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(48);
  if (!out) return;
  const Vector size = box.max - box.min;
  const Vector steps[3] = {Vector(size.x * 0.3f, 0, 0), Vector(0, size.y * 0.3f, 0),
                           Vector(0, 0, size.z * 0.3f)};
  for (int corner = 0; corner < 8; ++corner) {
    const Vector p = Corner(box, corner);
    for (int axis = 0; axis < 3; ++axis) {
      // Along the edge, toward the box's inside.
      const bool atMax = (corner >> axis) & 1;
      Put(out, p);
      Put(out, atMax ? p - steps[axis] : p + steps[axis]);
    }
  }
  Flush(kLineList, 24);
}

void LineRender::DrawTranslucentBox(const BoundingBox& box, uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepth, kBlendAdd, kCullNone, colour);
  float* out = Reserve(36);
  if (!out) return;
  for (int i : kBoxTriangles) Put(out, Corner(box, i));
  Flush(kTriangleList, 12);
}

void LineRender::DrawFilledBox(const BoundingBox& box, uint32_t colour, bool depth) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(depth ? kTestDepthWrite : kTestColour, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(36);
  if (!out) return;
  for (int i : kBoxTriangles) Put(out, Corner(box, i));
  Flush(kTriangleList, 12);
}

void LineRender::DrawTri(const Vector corners[3], uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(4);
  if (!out) return;
  for (int i = 0; i < 4; ++i) Put(out, corners[i % 3]);
  Flush(kLineStrip, 3);
}

void LineRender::DrawPoly(const ConvexPolygon& polygon, uint32_t colour) {
  if (buffer == -1 || !device || polygon.count < 2) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  Vector edges[2 * ConvexPolygon::MaxPolyVerts];
  const int n = polygon.count;
  for (int i = 0; i < n; ++i) {
    edges[2 * i] = polygon.points[i];
    edges[2 * i + 1] = polygon.points[(i + 1) % n];
  }
  DrawList(kLineList, 2, edges, 2 * n);
}

void LineRender::DrawFilledPoly(const ConvexPolygon& polygon, uint32_t colour) {
  if (buffer == -1 || !device || polygon.count < 3) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(polygon.count);
  if (!out) return;
  for (int i = 0; i < polygon.count; ++i) Put(out, polygon.points[i]);
  Flush(kTriangleFan, polygon.count - 2);
}

void LineRender::DrawPlane(const Plane& plane) {
  if (buffer == -1 || !device) return;
  SetState(device);
  device->SetWorldMatrix(&kIdentity);
  const Vector n = plane.normal;
  const Vector c = n * plane.d;
  const Vector u = Normalized(n.Cross(MinorAxis(n))) * 30.0f;
  const Vector v = Normalized(n.Cross(u)) * 30.0f;
  const Vector faces[2][4] = {{c + u + v, c + u - v, c - u - v, c - u + v},
                              {c + u + v, c - u + v, c - u - v, c + u - v}};
  const uint32_t colours[2] = {0x00007F00, 0x007F0000};
  for (int f = 0; f < 2; ++f) {
    ApplyStates(kTestDepthWrite, kBlendAdd, kCullCounterClockwise, colours[f]);
    float* out = Reserve(4);
    if (!out) return;
    for (const Vector& p : faces[f]) Put(out, p);
    Flush(kTriangleFan, 2);
  }
}

void LineRender::DrawLine(const Vector& from, const Vector& to, uint32_t colour, bool depth) {
  if (buffer == -1 || !device) return;
  SetState(device);
  device->SetWorldMatrix(&kIdentity);
  ApplyStates(depth ? kTestDepthWrite : kTestColour, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(2);
  if (!out) return;
  Put(out, from);
  Put(out, to);
  Flush(kLineList, 1);
}

void LineRender::DrawSphere(float radius, uint32_t colour, const Vector* centre, bool depth) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(depth ? kTestDepthWrite : kTestColour, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(192);
  if (!out) return;
  const Vector c = centre ? *centre : Vector(0, 0, 0);
  for (int circle = 0; circle < 3; ++circle) {
    Vector points[32];
    for (int i = 0; i < 32; ++i) {
      const float s = std::sin(0.2f * float(i)) * radius, k = std::cos(0.2f * float(i)) * radius;
      points[i] = circle == 0 ? c + Vector(0, s, k) : circle == 1 ? c + Vector(s, 0, k)
                                                                  : c + Vector(s, k, 0);
    }
    for (int i = 0; i < 32; ++i) {
      Put(out, points[i]);
      Put(out, points[(i + 1) % 32]);
    }
  }
  Flush(kLineList, 96);
}

void LineRender::DrawEllipse(uint32_t colour, const Vector& centre, const Vector& a,
                             const Vector& b) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(64);
  if (!out) return;
  Vector points[32];
  for (int i = 0; i < 32; ++i)
    points[i] = centre + a * std::cos(0.2f * float(i)) + b * std::sin(0.2f * float(i));
  for (int i = 0; i < 32; ++i) {
    Put(out, points[i]);
    Put(out, points[(i + 1) % 32]);
  }
  Flush(kLineList, 32);
}

void LineRender::DrawSphereCone(float radius, uint32_t colour, float angle,
                                const Matrix& placement) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  float* out = Reserve(124);
  if (!out) return;
  for (int arc = 0; arc < 2; ++arc) {
    Vector points[32];
    for (int i = 0; i < 32; ++i) {
      const float t = (float(i) / 31.0f - 0.5f) * angle;
      const float s = radius * std::sin(t), k = radius * std::cos(t);
      points[i] = placement.TransformPoint(arc == 0 ? Vector(0, s, k) : Vector(s, 0, k));
    }
    for (int i = 0; i < 31; ++i) {
      Put(out, points[i]);
      Put(out, points[i + 1]);
    }
  }
  Flush(kLineList, 62);
}

void LineRender::DrawDirLight(uint32_t colour, const Vector& position, const Vector& direction) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  const Vector d = Normalized(direction);
  const Vector u = Normalized(direction.Cross(MinorAxis(direction)));
  const Vector w = Normalized(u.Cross(direction));
  for (int k = 0; k < 12; ++k) {
    const float a = float(k) * 0.5235988f;
    const Vector base = position + u * std::sin(a) + w * std::cos(a);
    const Vector t = u * std::cos(a) - w * std::sin(a);
    const Vector mid = base + d * 0.5f;
    const Vector strip[6] = {base - d, mid, mid + t * 0.1f, base + d, mid - t * 0.1f, mid};
    float* out = Reserve(6);
    if (!out) return;
    for (const Vector& p : strip) Put(out, p);
    Flush(kLineStrip, 5);
  }
}

void LineRender::DrawIndexed(const DynamicArray<Vector>& points,
                             const DynamicArray<uint16_t>& indices) {
  // Whole triangles per batch; an index past the points ends the shape.
  constexpr int kPerBatch = (kRingVertices / 3) * 3;
  const int count = indices.Size() - indices.Size() % 3;
  for (int first = 0; first < count; first += kPerBatch) {
    const int n = count - first < kPerBatch ? count - first : kPerBatch;
    for (int i = 0; i < n; ++i)
      if (indices[first + i] >= points.Size()) return;
    float* out = Reserve(n);
    if (!out) return;
    for (int i = 0; i < n; ++i) Put(out, points[indices[first + i]]);
    Flush(kTriangleList, n / 3);
  }
}

void LineRender::DrawTranslucentZones(const DynamicArray<Zone*>& zones, uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestColour, kBlendAdd, kCullCounterClockwise, colour);
  for (int z = 0; z < zones.Size(); ++z) {
    const Zone* zone = zones[z];
    if (!zone || !(zone->zoneFlags & Zone::kZoneHighlighted) || zone->triangles.Size() == 0)
      continue;
    DrawIndexed(zone->points, zone->triangles);
  }
}

void LineRender::DrawAntiPortals(const DynamicArray<AntiPortal*>& antiPortals, uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  ApplyStates(kTestColour, kBlendAdd, kCullCounterClockwise, colour);
  for (int i = 0; i < antiPortals.Size(); ++i) {
    const AntiPortal* antiPortal = antiPortals[i];
    if (!antiPortal || antiPortal->disabled || antiPortal->hullTriangles.Size() == 0) continue;
    DrawIndexed(antiPortal->hullPoints, antiPortal->hullTriangles);
  }
}

void LineRender::BeginEdges() {
  edgeCount = 0;
  edgeWrite = static_cast<float*>(device->LockVertexBuffer(buffer, 0, 0));
}

void LineRender::AddEdges(const Vector& a, const Vector& b, const Vector& c) {
  if (!edgeWrite) return;
  if (edgeCount + 6 >= kRingVertices) {
    device->UnlockVertexBuffer(buffer);
    device->Draw(kLineList, 0, edgeCount / 2, -1, -1, 0);
    BeginEdges();
    if (!edgeWrite) return;
  }
  float* out = edgeWrite + edgeCount * 3;
  Put(out, a);
  Put(out, b);
  Put(out, b);
  Put(out, c);
  Put(out, c);
  Put(out, a);
  edgeCount += 6;
}

void LineRender::EndEdges() {
  if (!edgeWrite) return;
  device->UnlockVertexBuffer(buffer);
  if (edgeCount > 0) device->Draw(kLineList, 0, edgeCount / 2, -1, -1, 0);
  edgeWrite = nullptr;
  edgeCount = 0;
}

void LineRender::DrawWireframe(const DynamicArray<MeshVertex>& vertices, const Matrix& placement,
                               uint32_t colour) {
  if (buffer == -1 || !device) return;
  SetState(device);
  device->SetUntexturedStages();
  ApplyStates(kTestDepth, kBlendAdd, kCullCounterClockwise, colour);
  device->SetWorldMatrix(&placement);
  BeginEdges();
  for (int i = 0; i + 2 < vertices.Size(); i += 3)
    AddEdges(vertices[i].position, vertices[i + 1].position, vertices[i + 2].position);
  EndEdges();
  device->SetWorldMatrix(&kIdentity);
}

void LineRender::DrawMesh(WorldMesh* mesh, uint32_t colour) {
  if (buffer == -1 || !device || !mesh) return;
  SetState(device);
  ApplyStates(kTestColour, kBlendAdd, kCullCounterClockwise, colour);
  device->SetWorldMatrix(mesh->flags & kMeshDynamic ? &mesh->worldMatrix : &kIdentity);
  const DynamicArray<uint16_t>& indices = mesh->indices;
  const DynamicArray<MeshVertex>& vertices = mesh->vertices;
  BeginEdges();
  for (int i = 0; i + 2 < indices.Size(); i += 3) {
    const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.Size() || b >= vertices.Size() || c >= vertices.Size()) continue;
    AddEdges(vertices[a].position, vertices[b].position, vertices[c].position);
  }
  EndEdges();
  device->SetWorldMatrix(&kIdentity);
}

void LineRender::DrawWaypointSet(const WaypointSet& set) {
  if (buffer == -1 || !device) return;
  SetState(device);
  device->SetWorldMatrix(&kIdentity);
  // The boxes in four passes: neither selected nor for all monsters, only
  // selected, only for all monsters, both.
  constexpr uint32_t kBoxColours[4] = {0x000000FFu, 0x0000FF00u, 0x00A00000u, 0x00FF0000u};
  const Vector half(0.1f, 0.1f, 0.1f);
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i < set.NumberOfWaypoints(); ++i)
      if ((set.IsSelected(i) ? 1 : 0) + (set.IsAllMonsters(i) ? 2 : 0) == pass)
        DrawFilledBox(BoundingBox(set[i] - half, set[i] + half), kBoxColours[pass], true);

  // The connections, one segment per stored one.
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, 0x00FF0000u);
  if (set.Form() == WaypointSet::kNoTable) return;
  std::vector<Vector> segments;
  for (int i = 0; i < set.NumberOfWaypoints(); ++i) {
    int cursor = 0;
    float length;
    for (int j; (j = set.GetNextAvailableFrom(i, cursor, length)) >= 0;) {
      segments.push_back(set[i]);
      segments.push_back(set[j]);
    }
  }
  DrawList(kLineList, 2, segments.data(), int(segments.size()));
}

void LineRender::DrawStrip(const Vector* points, int count) {
  for (int first = 0; first + 1 < count; first += kRingVertices - 1) {
    const int n = count - first < kRingVertices ? count - first : kRingVertices;
    float* out = Reserve(n);
    if (!out) return;
    for (int i = 0; i < n; ++i) Put(out, points[first + i]);
    Flush(kLineStrip, n - 1);
  }
}

void LineRender::DrawWaypointSet2(const Pathfinder2& pathfinder) {
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (buffer == -1 || !device || !view) return;
  SetState(device);
  device->SetWorldMatrix(&kIdentity);
  const Vector eye = view->GetCamera().GetPosition();
  const float reach = pathfinder.GetViewLimits();
  const BoundingBox near(eye - Vector(reach, reach, reach), eye + Vector(reach, reach, reach));
  const DynamicArray<Waypoint2>& waypoints = pathfinder.GetWaypoints();
  const int current = pathfinder.GetCurrentSet();
  const bool showOff = pathfinder.GetShowDisabled();
  const auto setColour = [&](int set) {
    return pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + set % 6));
  };

  std::vector<int> collected;
  for (int i = 0; i < waypoints.Size(); ++i)
    if (near.Contains(waypoints[i].pos)) collected.push_back(i);

  const Vector half(0.1f, 0.1f, 0.1f);
  for (int i : collected) {
    const Waypoint2& w = waypoints[i];
    uint32_t colour;
    if (w.Has(kWaypointSelected))
      colour = pathfinder.GetColour(Pathfinder2::kColourSelected);
    else if (pathfinder.SetEnabled(w.set))
      colour = w.set == current ? pathfinder.GetColour(Pathfinder2::kColourChosenSet)
                                : setColour(w.set);
    else if (showOff)
      colour = pathfinder.GetColour(Pathfinder2::kColourDisabled);
    else
      continue;
    DrawFilledBox(BoundingBox(w.pos - half, w.pos + half), colour, true);
  }

  // The connections of the collected waypoints, one pass per colour.
  const int32_t* targets = pathfinder.GetConnectionTargets();
  const int connections = pathfinder.GetConnectionCount();
  std::vector<Vector> segments;
  const auto pass = [&](uint32_t colour, auto&& wanted) {
    segments.clear();
    for (int i : collected) {
      const Waypoint2& from = waypoints[i];
      if (from.first < 0 || from.count <= 0 || from.count > connections - from.first) continue;
      for (int k = from.first; k < from.first + from.count; ++k) {
        const int j = targets[k];
        if (j < 0 || j >= waypoints.Size()) continue;
        const Waypoint2& to = waypoints[j];
        if (!wanted(from, to, from.Has(kWaypointSelected) || to.Has(kWaypointSelected))) continue;
        segments.push_back(from.pos);
        segments.push_back(to.pos);
      }
    }
    if (segments.empty()) return;
    ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
    DrawList(kLineList, 2, segments.data(), int(segments.size()));
  };
  pass(pathfinder.GetColour(Pathfinder2::kColourBorder),
       [](const Waypoint2& a, const Waypoint2& b, bool selected) {
         return a.set != b.set && !selected;
       });
  for (int o = 0; o < 6; ++o)
    pass(pathfinder.GetColour(Pathfinder2::Colour(Pathfinder2::kColourSet1 + o)),
         [&](const Waypoint2& a, const Waypoint2& b, bool selected) {
           return a.set == b.set && a.set % 6 == o && a.set != current &&
                  pathfinder.SetEnabled(a.set) && !selected;
         });
  if (showOff)
    pass(pathfinder.GetColour(Pathfinder2::kColourDisabled),
         [&](const Waypoint2& a, const Waypoint2& b, bool) {
           return a.set == b.set && !pathfinder.SetEnabled(a.set);
         });
  pass(pathfinder.GetColour(Pathfinder2::kColourChosenSet),
       [&](const Waypoint2& a, const Waypoint2& b, bool selected) {
         return a.set == current && b.set == current && !selected;
       });
  pass(pathfinder.GetColour(Pathfinder2::kColourSelected),
       [](const Waypoint2&, const Waypoint2&, bool selected) { return selected; });
}

void LineRender::DrawWaypointPath(const WaypointSet& set, const WaypointPath& path) {
  if (buffer == -1 || !device || path.Size() < 2) return;
  std::vector<Vector> points;
  points.reserve(size_t(path.Size()));
  for (int index : path.indices) {
    // A path left over from an edited set draws nothing.
    if (!set.Valid(index)) return;
    points.push_back(set[index] + Vector(0, 0.5f, 0));
  }
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, 0x0000FF00u);
  device->SetWorldMatrix(&kIdentity);
  DrawStrip(points.data(), int(points.size()));
}

void LineRender::DrawGlobalWaypointPath(const WaypointGPath& path) {
  if (buffer == -1 || !device || !path.Active()) return;
  const Pathfinder* pathfinder = path.GetPathfinder();
  const WaypointSet* legSet =
      pathfinder ? pathfinder->GetWaypointsInZone(path.GetCurrentZone()) : nullptr;
  const WaypointPath* leg = path.GetLeg();
  const Vector up(0, 0.5f, 0);

  const std::vector<Vector>& ahead = path.GetLookahead();
  if (!ahead.empty()) {
    std::vector<Vector> points;
    points.reserve(ahead.size() + 1);
    for (const Vector& p : ahead) points.push_back(p + up);
    // Closed by the leg's next waypoint; the last point again when there
    // is none (or it stands at the origin).
    const int next = leg && !leg->Empty() ? leg->PeekNextIndex() : -1;
    const Vector end = legSet && legSet->Valid(next) ? (*legSet)[next] : Vector(0, 0, 0);
    points.push_back(end == Vector(0, 0, 0) ? points.back() : end + up);
    SetState(device);
    ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, 0x0000FFFFu);
    device->SetWorldMatrix(&kIdentity);
    DrawStrip(points.data(), int(points.size()));
  }
  if (leg && legSet) DrawWaypointPath(*legSet, *leg);

  const std::vector<int>& portals = path.GetPortalPath();
  if (pathfinder && portals.size() >= 2) {
    std::vector<Vector> points;
    for (int node : portals)
      if (const PathfinderPortalNode* n = pathfinder->GetNodeForPortal(node))
        points.push_back(pathfinder->PortalCentre(*n));
    if (points.size() < 2) return;
    SetState(device);
    ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, 0x0000A000u);
    device->SetWorldMatrix(&kIdentity);
    DrawStrip(points.data(), int(points.size()));
  }
}

void LineRender::DrawFloor(const Pathfinder2Floor& floor, uint32_t colour) {
  if (buffer == -1 || !device || floor.vertices.size() < 3) return;
  SetState(device);
  device->SetWorldMatrix(&kIdentity);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  // A hair above the level's floor, so the two do not fight for depth.
  std::vector<Vector> raised(floor.vertices.begin(), floor.vertices.end());
  for (Vector& v : raised) v.y += 0.1f;
  DrawList(kTriangleList, 3, raised.data(), int(raised.size()));
}
