/*
 * Turns simple shapes into position-only vertices and draws them immediately from one shared
 * vertex buffer. A shape method checks for the ring, sets the common state and a render-state
 * block, then calls Reserve, writes through Put and ends with Flush. Reserve leaves the buffer
 * locked and records `start`, which Flush uses to unlock and draw, so the two must stay paired
 * with no second Reserve between them. Edge batches bypass that pair: they lock from vertex 0 and
 * keep their own write pointer and count.
 */
#include "render/lines/LineRender.h"

#include <cmath>
#include <cstring>

#include "core/math/ConvexPolygon.h"
#include "core/math/VertexTypes.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"

namespace {

// The header spells these flags as plain numbers and only forward-declares RenderDevice. These
// checks stop the build if the device's state bits ever stop matching them.
static_assert(LineRender::kTestDepthWrite == (kStateDepthTest | kStateDepthWrite | kStateColorWrite));
static_assert(LineRender::kTestDepth == (kStateDepthTest | kStateColorWrite));
static_assert(LineRender::kTestColour == kStateColorWrite);
const Matrix kIdentity = render_detail::kIdentity;

// Takes the pointer by reference and moves it on three floats, the 12 bytes of kVertexBytes, so
// successive calls fill consecutive vertices. It does no bounds check: the number of calls must
// match the count given to Reserve.
void Put(float*& out, const Vector& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out += 3;
}

// The eight corners, bit 0 x, bit 1 y, bit 2 z of the maximum.
Vector Corner(const BoundingBox& box, int i) {
  // For example, i = 5 (binary 101) gives max.x, min.y, max.z.
  return Vector(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                i & 4 ? box.max.z : box.min.z);
}

// The 12 triangles of a box's faces, counter-clockwise seen from outside.
constexpr int kBoxTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

// The least magnitude axis of v.
Vector MinorAxis(const Vector& v) {
  // Crossing a nonzero v with this axis cannot give zero, because the axis of the smallest
  // component is never parallel to v. DrawPlane and DrawDirLight rely on that to build
  // perpendicular vectors. Ties go to x, then y.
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
  // An existing ring is kept, so calling Init again without RenderCleanup only rewinds the cursor
  // and does not create a second buffer.
  if (buffer == -1) buffer = device->CreateBuffer(nullptr, kVertexFormat, kRingVertices, kVertexBytes);
  return buffer != -1;
}

void LineRender::RenderCleanup() {
  if (buffer != -1 && device) device->Release(kReleaseBuffers, &buffer, 1);
  // With -1 here Ready turns false and the drawing operations return early, even though `device`
  // keeps its value.
  buffer = -1;
}

void LineRender::SetState(RenderDevice* target) {
  target->SetUntexturedStages();
  TextureStage stage;
  InitTextureStage(stage, 0, -1);
  target->SetTextureStages(&stage, 1);
  InitTextureStage(stage, 1, -1);
  target->SetTextureStages(&stage, 1);
  // Without an active view, neither matrix is set here and the draw goes ahead with whatever the
  // device already holds. The world matrix is not touched in either case; that is left to the
  // caller or the shape method.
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

bool LineRender::CameraPosition(Vector& position) const {
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  if (!view) return false;
  position = view->GetCamera().GetPosition();
  return true;
}

void LineRender::ApplyStates(uint8_t testFlags, uint8_t blend, uint8_t cull, uint32_t colour) {
  RenderStateBlock states;
  states.testFlags = testFlags;
  states.blend = blend;
  states.cull = cull;
  states.color = colour;
  device->SetRenderStates(&states);
}

// Only whole reservations are handed out, never one split across the end of the ring. With the
// cursor at 1000, a request for 48 would end at 1048, past 1024, so it starts at 0 and leaves the
// cursor at 48. A request ending exactly at 1024 still fits, and the next one wraps. A non-null
// result means the buffer is locked until Flush.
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

// Takes a count of primitives, not vertices: 48 line-list vertices are 24 primitives, while a
// strip of n vertices is n - 1 and a fan n - 2. The buffer is unlocked before the draw reads from
// it.
void LineRender::Flush(int kind, int primitives) {
  device->UnlockVertexBuffer(buffer);
  device->Draw(kind, start, primitives, -1, -1, 0);
}

void LineRender::DrawList(int kind, int perPrimitive, const Vector* points, int count) {
  // Rounded down so that no primitive straddles two batches: triangles get 341 * 3 = 1023
  // vertices, lines the full 1024. perPrimitive must be from 1 to kRingVertices, as zero would
  // divide by zero.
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
  // Marks come from both ends of an edge, so the middle 0.4 stays open: an edge from 0 to 10 is
  // drawn from 0 to 3 and from 7 to 10.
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
  // With culling off, the far faces are added as well as the near ones.
  ApplyStates(kTestDepth, kBlendAdd, kCullNone, colour);
  float* out = Reserve(36);
  if (!out) return;
  for (int i : kBoxTriangles) Put(out, Corner(box, i));
  Flush(kTriangleList, 12);
}

void LineRender::DrawFilledBox(const BoundingBox& box, uint32_t colour, bool depth) {
  if (buffer == -1 || !device) return;
  SetState(device);
  // Without depth the box is drawn over whatever is already there, since the depth test is off
  // too.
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
  // The fourth vertex wraps round to corner 0, which closes the strip with its third segment.
  for (int i = 0; i < 4; ++i) Put(out, corners[i % 3]);
  Flush(kLineStrip, 3);
}

void LineRender::DrawPoly(const ConvexPolygon& polygon, uint32_t colour) {
  if (buffer == -1 || !device || polygon.count < 2) return;
  SetState(device);
  ApplyStates(kTestDepthWrite, kBlendNone, kCullCounterClockwise, colour);
  // Two vertices per edge, with the modulo joining the last point to the first. The array is sized
  // for MaxPolyVerts points, so polygon.count must not exceed that.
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
  // The fan needs one reservation, because later triangles all refer back to its first vertex. It
  // covers the face correctly because the polygon is convex.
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
  // u and v are perpendicular to the normal and to each other, each 30 long, so c ± u ± v are the
  // corners of a square of side 60.
  const Vector u = Normalized(n.Cross(MinorAxis(n))) * 30.0f;
  const Vector v = Normalized(n.Cross(u)) * 30.0f;
  // The same four corners in opposite orders. With culling on, each side of the plane therefore
  // shows a different one of the two colours.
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
    // Steps of 0.2 radians reach 6.2 at point 31, just short of a full turn (about 6.283), so the
    // closing segment is shorter than the others. Three circles of 32 segments take 192 vertices.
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
      // Runs from -angle/2 at i = 0 to +angle/2 at i = 31, centred on the placement's z axis. The
      // arcs stay open, so each has 31 segments: 2 * 31 * 2 = 124 vertices.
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
    // The step is pi / 6, so twelve arrows stand 30 degrees apart on a circle of radius 1 around
    // the position.
    const float a = float(k) * 0.5235988f;
    const Vector base = position + u * std::sin(a) + w * std::cos(a);
    // The tangent of the circle at this arrow, used to spread the arrowhead sideways.
    const Vector t = u * std::cos(a) - w * std::sin(a);
    const Vector mid = base + d * 0.5f;
    // One strip draws shaft and head: from the tail to mid, out to one barb, to the tip, back by
    // the other barb and to mid again. The arrow is 2 long, and its head takes the last 0.5.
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
    // The whole batch is checked before Reserve, so a bad index returns with the buffer unlocked
    // and nothing of that batch drawn.
    for (int i = 0; i < n; ++i)
      if (indices[first + i] >= points.Size()) return;
    float* out = Reserve(n);
    if (!out) return;
    for (int i = 0; i < n; ++i) Put(out, points[indices[first + i]]);
    Flush(kTriangleList, n / 3);
  }
}

void LineRender::BeginEdges() {
  edgeCount = 0;
  edgeWrite = static_cast<float*>(device->LockVertexBuffer(buffer, 0, 0));
}

void LineRender::AddEdges(const Vector& a, const Vector& b, const Vector& c) {
  if (!edgeWrite) return;
  // A batch goes out at 1020 vertices, which is 170 whole triangles or 510 lines, because six more
  // would pass 1024. BeginEdges then locks again and restarts the count at zero.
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
  // Clearing the pointer makes a later AddEdges or EndEdges do nothing until the next BeginEdges.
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
  // One or two leftover vertices at the end of the list are ignored.
  for (int i = 0; i + 2 < vertices.Size(); i += 3)
    AddEdges(vertices[i].position, vertices[i + 1].position, vertices[i + 2].position);
  EndEdges();
  // Must follow EndEdges, since the last batch is drawn there and still needs the placement
  // matrix.
  device->SetWorldMatrix(&kIdentity);
}

void LineRender::DrawStrip(const Vector* points, int count) {
  // Advancing by 1023 repeats the last vertex of a batch as the first of the next, so the line has
  // no gap. For 2000 points, the batches are points 0 to 1023 and 1023 to 1999.
  for (int first = 0; first + 1 < count; first += kRingVertices - 1) {
    const int n = count - first < kRingVertices ? count - first : kRingVertices;
    float* out = Reserve(n);
    if (!out) return;
    for (int i = 0; i < n; ++i) Put(out, points[first + i]);
    Flush(kLineStrip, n - 1);
  }
}
