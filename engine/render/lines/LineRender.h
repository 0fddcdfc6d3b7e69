#pragma once
// LineRender: the drawer of the engine's debugging and editor geometry (box
// outlines and filled boxes, lines, planes, polygons, triangle wireframes,
// spheres, ellipses and light gizmos). All of it is position-only geometry
// in one constant colour (0xAARRGGBB), written into one ring of device
// vertices and drawn at once: nothing is queued, so an operation has drawn
// everything before it returns. The layers above draw their own shapes
// (walk maps, zones, mesh edges) through the primitives at the end of the
// class; it knows none of their types.
//
// The ring is one device vertex buffer of kRingVertices vertices of 12
// bytes (format 2: x, y, z). A reservation of n vertices starts at the
// cursor; when it does not fit behind the cursor it starts again at vertex
// 0 (what was written there has been drawn). Geometry larger than the ring
// goes out in batches where its primitives allow (lists are split at whole
// primitives; edge batches are drawn in whole-buffer batches of whole
// triangles); a single fan or strip larger than the ring is not drawn.
// Nothing is ever written past the ring.
//
// Every drawing operation first sets the common state (SetState: untextured
// stages, the active view's view and projection matrices, the ring as
// stream 0, the material system's position-only vertex shader and no pixel
// shader), then its render-state block (test flags, blend, cull and the
// colour as its comment says; the rest RenderStateBlock's defaults), and
// says whether it sets the world matrix. Without a ring (no Init, or the
// device gave none) nothing is drawn.
//
// The graphics device holds one by value, initialises it after the
// material system and cleans it up before the device goes. Copies name
// the same ring. Main thread only, between BeginFrame and EndFrame.

#include <cstdint>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/Matrix.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"

class ConvexPolygon;
class GraphicsDevice;
class RenderDevice;
struct MeshVertex;

class LineRender {
 public:
  static constexpr int kRingVertices = 1024;
  static constexpr int kVertexBytes = 12;
  static constexpr int kVertexFormat = 2;
  // The test flags of the render-state blocks (RenderDevice.h's state
  // bits): depth tested and written, depth tested, neither; the colour is
  // always written.
  static constexpr uint8_t kTestDepthWrite = 7;
  static constexpr uint8_t kTestDepth = 5;
  static constexpr uint8_t kTestColour = 4;

  // The graphics device's render device, a new ring; false when the device
  // gave no buffer (or there is no device).
  bool Init(GraphicsDevice& graphics);
  // Releases the ring.
  void RenderCleanup();
  // The common state of every draw (see the header).
  void SetState(RenderDevice* target);
  // Locks n ring vertices (see the header) and returns where to write
  // them, or null when n is not 1 to kRingVertices or the lock fails; the
  // caller unlocks and draws from `start`.
  float* Reserve(int n);

  // Corner marks: from each corner of the box, 0.3 of each edge meeting
  // there (48 vertices, a line list). Depth test, colour write; caller's
  // world matrix.
  void DrawBox(const BoundingBox& box, uint32_t colour);
  // The box's faces, added to the picture without depth writes.
  void DrawTranslucentBox(const BoundingBox& box, uint32_t colour);
  // The box's faces; depth tested and written only with depth.
  void DrawFilledBox(const BoundingBox& box, uint32_t colour, bool depth);
  // The triangle's closed outline.
  void DrawTri(const Vector corners[3], uint32_t colour);
  // The polygon's edges (a line list), or its face as a fan.
  void DrawPoly(const ConvexPolygon& polygon, uint32_t colour);
  void DrawFilledPoly(const ConvexPolygon& polygon, uint32_t colour);
  // Two squares of side 60 about the plane's point nearest the origin: one
  // face green, the other red. Identity world matrix.
  void DrawPlane(const Plane& plane);
  // One segment; identity world matrix.
  void DrawLine(const Vector& from, const Vector& to, uint32_t colour, bool depth);
  // Three circles of 32 points in the planes x, y and z through the
  // centre (the origin when null).
  void DrawSphere(float radius, uint32_t colour, const Vector* centre, bool depth);
  // 32 points centre + cos(0.2 i) a + sin(0.2 i) b, joined in a loop.
  void DrawEllipse(uint32_t colour, const Vector& centre, const Vector& a, const Vector& b);
  // Two open arcs of 32 points over the angle (radians), placed by the
  // matrix.
  void DrawSphereCone(float radius, uint32_t colour, float angle, const Matrix& placement);
  // Twelve arrows around the position along the direction.
  void DrawDirLight(uint32_t colour, const Vector& position, const Vector& direction);
  // The edges of every triangle of the list (three vertices a triangle),
  // placed by the matrix; the world matrix is the identity afterwards.
  void DrawWireframe(const DynamicArray<MeshVertex>& vertices, const Matrix& placement,
                     uint32_t colour);

  // --- Primitives for the layers' own shapes ------------------------------
  // A caller sets the common state (SetState) and its render-state block
  // (ApplyStates) first, and the world matrix it wants; then it writes its
  // geometry with the list, strip, indexed or edge calls, each of which
  // draws what it wrote before it returns.

  // True while there is a ring to draw into.
  bool Ready() const { return buffer != -1 && device != nullptr; }
  // The block of the test flags (kTest...), blend, cull and colour; the
  // rest RenderStateBlock's defaults. Only while Ready.
  void ApplyStates(uint8_t testFlags, uint8_t blend, uint8_t cull, uint32_t colour);
  // The position of the active view's camera: false (position untouched)
  // without a graphics device or an active view.
  bool CameraPosition(Vector& position) const;
  // Writes the points as a list of kind (perPrimitive vertices each; a
  // trailing partial primitive is dropped) in as many reservations as the
  // ring needs, each drawn at once.
  void DrawList(int kind, int perPrimitive, const Vector* points, int count);
  // A line strip through the points in batches of at most the ring, each
  // starting at the last vertex of the one before; nothing below two.
  void DrawStrip(const Vector* points, int count);
  // The triangles of an indexed shape as a triangle list, in batches of
  // whole triangles; an index past the points ends the shape there (the
  // batches before it are drawn).
  void DrawIndexed(const DynamicArray<Vector>& points, const DynamicArray<uint16_t>& indices);
  // An edge batch: the three edges of each triangle added, as a line list
  // that fills the whole buffer from vertex 0 and is drawn whenever it is
  // full and at EndEdges (the ring's cursor is left alone). Begin only
  // while Ready; Add and End after a Begin whose lock failed draw nothing.
  void BeginEdges();
  void AddEdges(const Vector& a, const Vector& b, const Vector& c);
  void EndEdges();

  RenderDevice* device = nullptr;
  int32_t buffer = -1;
  int32_t cursor = 0;
  int32_t start = 0;
  GraphicsDevice* graphics = nullptr;

 private:
  // Unlocks the ring and draws count primitives of the kind from start.
  void Flush(int kind, int primitives);

  float* edgeWrite = nullptr;
  int edgeCount = 0;
};
