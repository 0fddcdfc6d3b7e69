#pragma once
// SimpleMesh: the static triangle mesh that level geometry (WorldMesh) and
// the sub-meshes of skinned models are built on: vertex arrays, a triangle
// list and an optional strip list, material groups (index ranges with their
// textures), the names and textures of the mesh's maps, and the device
// buffers its subclasses make.
//
// Body format (the part both subclasses embed in their object streams;
// int32 little-endian counts; a "name" is an int32 count including the
// terminating zero, then that many bytes, an empty name the count 0):
//
//   1  body name                     name
//   2  light-map name                name
//   3  normal-map name               name
//   4  group count g                 int32, then per group: texture name
//                                    (name), first index (int32), primitive
//                                    count (int32)
//   5  triangle indices              int32 n, n x uint16
//   6  strip indices                 int32 n, n x uint16
//   7  vertices                      int32 n, n x 32 bytes (MeshVertex)
//   8  per-vertex vectors            int32 n, n x 12 bytes
//   9  tangent records               int32 n, n x 32 bytes (TangentBasis)
//
// Nothing else of the mesh is in the body. A count below 1 leaves that
// array as it was. Reading is all or nothing: a count past the bytes left,
// a name over kMaxBodyName bytes, a short read, an index at or past the
// vertex count, a vertex position that is no finite number, or a group
// outside the index list in use fails the read and leaves the mesh
// untouched. Group texture names and the two map names are used as base
// names without folder or extension, their case kept; the names as read
// are kept beside them and written back while the base names stand, so a
// mesh loaded and saved gives the bytes it was loaded from ("wall.v2.tga"
// stays that, where reducing it at every load made it "wall.v2", then
// "wall").
//
// Groups. The index list in use is the strip list when it is not empty,
// else the triangle list; a group's range runs from its first index to the
// next group's first index (the last group's to the end), and Init finds
// the lowest vertex and the vertex count the range reaches. A group whose
// range holds no index gets lowest = vertex count and count = 1 - vertex
// count, as the drawing code expects of an empty group.
//
// Device buffers. The three handles (vertex, tangent, index buffer) are -1
// until a subclass makes them; the destructor releases the ones that are
// set through the engine's render device, when one exists. Copies take the
// source's arrays, names and groups but no handles: a copy makes its own
// buffers, so no buffer is ever released twice. Textures are the
// subclasses' to take and release.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Vector.h"
#include "core/math/VertexTypes.h"
#include "render/materials/MeshTextureSlot.h"

class GFile;
class RenderDevice;
class Texture;

// A packed colour: its bytes blue, green, red, alpha (0xAARRGGBB as a
// little-endian number).
struct Color {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t alpha = 0;

  // Each byte = value x 255, truncated (values outside 0..1 saturate).
  void SetFloats(float r, float g, float b, float a);
  // (red / 255, green / 255, blue / 255).
  Vector ToVector() const;
};

static_assert(sizeof(Color) == 4, "Color is one packed 32-bit word");

struct MeshMaterialGroup {
  String name = "notex";  // the base texture's name
  // The name as a body held it (folders and extensions kept), written back
  // while name is still its base name: a loaded mesh saves the bytes it was
  // loaded from.
  String storedName;
  Texture* texture = nullptr;   // colour map (a level mesh's diffuse texture)
  Texture* emissive = nullptr;  // (a level mesh's additive texture)
  Texture* gloss = nullptr;     // (a level mesh's specular texture)
  int32_t firstIndex = 0;
  int32_t primitiveCount = 0;
  int32_t lowestVertex = 0;  // set by Init
  int32_t vertexCount = 0;   // set by Init
  // The blend transform source (a level mesh's base layer).
  MeshTextureSlot firstSlot;
  // Its texture is the blend map; the alpha transform source (a level
  // mesh's second layer).
  MeshTextureSlot secondSlot;
};

class SimpleMesh {
 public:
  // Names and counts are refused past this many bytes in a body.
  static constexpr int32_t kMaxBodyName = 4096;

  // SetTextureName slots, also the bits of mapBits.
  enum MapSlot : int32_t {
    kMapAlpha = 1,
    kMapNormal = 2,
    kMapCube = 4,
    kMapDetail = 8,
  };

  SimpleMesh();
  virtual ~SimpleMesh();
  SimpleMesh(const SimpleMesh& other);
  SimpleMesh& operator=(const SimpleMesh& other);

  // Each group's lowest vertex and vertex count (see the header).
  void Init();
  // RenderDevice::SetTexturePriority for every group's texture and the
  // light-map, normal-map and cube-map textures that are set.
  void SetTexturesPriority(RenderDevice* device, uint32_t priority) const;
  // Slot 1 the alpha slot's name, 2 the normal-map name, 4 the cube-map
  // name, 8 the detail slot's name; the slot joins mapBits. Other slots do
  // nothing.
  void SetTextureName(int slot, const String& textureName);
  // The index list in use: the strip list when it is not empty.
  const DynamicArray<uint16_t>& IndicesInUse() const {
    return stripIndices.Size() > 0 ? stripIndices : indices;
  }

  String lightMapName;
  String normalMapName;
  // The two map names as a body held them (see MeshMaterialGroup's).
  String storedLightMapName;
  String storedNormalMapName;
  String cubeMapName;
  MeshTextureSlot alphaSlot;   // its texture is the alpha map
  MeshTextureSlot detailSlot;  // its texture is the detail map
  int32_t mapBits = 0;
  Texture* lightMap = nullptr;
  Texture* normalMap = nullptr;
  Texture* cubeMap = nullptr;
  // Values the subclasses' drawing reads; the mesh itself does not.
  float parameters[6] = {0.5f, 0.5f, 0.5f, 20.0f, 1.1f, 0.3f};
  float scales[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  String bodyName;
  DynamicArray<MeshMaterialGroup> groups;
  DynamicArray<uint16_t> indices;       // triangle list, three per triangle
  DynamicArray<uint16_t> stripIndices;  // a strip; preferred when not empty
  DynamicArray<MeshVertex> vertices;
  DynamicArray<Vector> vertexVectors;     // one per vertex (a second stream)
  DynamicArray<TangentBasis> tangents;    // one per vertex
  int32_t vertexBuffer = -1;
  int32_t tangentBuffer = -1;
  int32_t indexBuffer = -1;
  // The RenderDevice::Draw kind: 1 triangle list, 2 strip; -1 until a
  // subclass makes its buffers.
  int32_t primitiveKind = -1;

 protected:
  // Releases the buffers that are set (kind 2) on the device and marks
  // them -1.
  void ReleaseBuffers(RenderDevice* device);

 private:
  void CopyFrom(const SimpleMesh& other);
};

// The body writer and reader (see the header); the writer returns false
// when the file took fewer bytes than it was given.
bool WriteSimpleMesh(GFile& file, const SimpleMesh& mesh);
bool ReadSimpleMesh(GFile& file, SimpleMesh& mesh);
// int32 n and n vertices of 32 bytes, all or nothing; n below 1 leaves the
// array as it was.
bool ReadMeshVertices(GFile& file, DynamicArray<MeshVertex>& vertices);

// The base name of a path without its extension ("Walls\Brick.TGA" gives
// "Brick").
String BaseTextureName(const String& path);
