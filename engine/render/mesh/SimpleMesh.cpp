/*
 * Copies, measures, saves and loads a triangle mesh split into material groups. ReadSimpleMesh
 * reads a body into local values, checks indices, positions and group ranges against each other,
 * and changes the mesh only once all of that holds; Init then works out which span of vertices
 * each group reaches. WriteSimpleMesh puts out the same fields in the same order, so the two must
 * change together. Map and group texture names exist in two forms, the reduced one in use and the
 * one read, and NameToWrite picks between them on saving.
 */
#include "render/mesh/SimpleMesh.h"

#include <cmath>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"

namespace {

uint8_t ChannelByte(float value) {
  const float scaled = value * 255.0f;
  // The negated test also catches NaN, which fails any ordered comparison and so becomes 0. Both
  // range tests must come before the cast, since converting an out-of-range float to uint8_t is
  // undefined. 0.5 scales to 127.5 and is cut to 127.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return uint8_t(scaled);
}

bool WriteInt32(GFile& file, int32_t value) { return file.Write(&value, 4) > 0; }

template <class T>
bool WriteArray(GFile& file, const DynamicArray<T>& array) {
  return WriteInt32(file, array.Size()) && array.SaveContents(file);
}

// int32 n, then n records into array (n below 1: array as it was).
template <class T>
bool ReadCountedArray(BoundedReader& reader, DynamicArray<T>& array) {
  int32_t count = 0;
  return reader.Int32(count) && reader.Array(array, count);
}

// Every index below the vertex count.
bool IndicesFit(const DynamicArray<uint16_t>& list, int vertexCount) {
  // The indices are unsigned, so the upper bound is the one test needed. An empty list passes
  // whatever the vertex count.
  for (int i = 0; i < list.Size(); ++i)
    if (list[i] >= vertexCount) {
      NoteRefusal("index %d names vertex %d of %d", i, int(list[i]), vertexCount);
      return false;
    }
  return true;
}

}  // namespace

void Color::SetFloats(float r, float g, float b, float a) {
  red = ChannelByte(r);
  green = ChannelByte(g);
  blue = ChannelByte(b);
  alpha = ChannelByte(a);
}

// Alpha is dropped. A channel set from 0.5 holds 127 and comes back as about 0.498, so a trip
// through the bytes is not exact.
Vector Color::ToVector() const {
  return Vector(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f);
}

String BaseTextureName(const String& path) {
  // The folder goes first, so that a dot in a folder name ("maps.old\brick") is not taken for the
  // start of an extension.
  return String::StripExtension(String::BaseName(path));
}

SimpleMesh::SimpleMesh() = default;

SimpleMesh::~SimpleMesh() {
  // The graphics object and its device may both be absent; the handles then simply go away with
  // the mesh.
  RenderDevice* device = EngineGraphics() ? EngineGraphics()->device : nullptr;
  if (device) ReleaseBuffers(device);
}

// The member initialisers have already set the handles to -1 when CopyFrom runs, so the new mesh
// starts without buffers.
SimpleMesh::SimpleMesh(const SimpleMesh& other) { CopyFrom(other); }

SimpleMesh& SimpleMesh::operator=(const SimpleMesh& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Handles stay the target's own: two meshes never hold one buffer.
void SimpleMesh::CopyFrom(const SimpleMesh& other) {
  lightMapName = other.lightMapName;
  normalMapName = other.normalMapName;
  storedLightMapName = other.storedLightMapName;
  storedNormalMapName = other.storedNormalMapName;
  cubeMapName = other.cubeMapName;
  alphaSlot = other.alphaSlot;
  detailSlot = other.detailSlot;
  mapBits = other.mapBits;
  // Texture pointers are copied as they stand and no reference is taken here; the same goes for
  // the pointers inside groups.
  lightMap = other.lightMap;
  normalMap = other.normalMap;
  cubeMap = other.cubeMap;
  for (int i = 0; i < 6; ++i) {
    parameters[i] = other.parameters[i];
    scales[i] = other.scales[i];
  }
  bodyName = other.bodyName;
  groups = other.groups;
  indices = other.indices;
  stripIndices = other.stripIndices;
  vertices = other.vertices;
  vertexVectors = other.vertexVectors;
  tangents = other.tangents;
}

void SimpleMesh::ReleaseBuffers(RenderDevice* device) {
  // A handle becomes -1 even when there is no device, so a second call finds nothing left to
  // release.
  for (int32_t* handle : {&indexBuffer, &vertexBuffer, &tangentBuffer}) {
    if (*handle != -1 && device) device->Release(kReleaseBuffers, handle, 1);
    *handle = -1;
  }
}

void SimpleMesh::Init() {
  const DynamicArray<uint16_t>& list = IndicesInUse();
  // With no indices at all, the groups keep whatever lowestVertex and vertexCount they had.
  if (list.Size() == 0) return;
  const int vertexTotal = vertices.Size();
  for (int g = 0; g < groups.Size(); ++g) {
    MeshMaterialGroup& group = groups[g];
    const int begin = group.firstIndex < 0 ? 0 : group.firstIndex;
    // The range ends where the next group starts, not where primitiveCount would put it. Groups
    // therefore have to stand in ascending order of firstIndex: one that starts after its
    // successor gets an empty range.
    int end = g + 1 < groups.Size() ? groups[g + 1].firstIndex : list.Size();
    if (end > list.Size()) end = list.Size();
    // The seeds lie at the opposite ends, so the first index replaces them. Indices 4, 7, 5 give
    // lowest 4 and highest 7, a count of 4; vertices 5 and 6 count whether or not they are used.
    int lowest = vertexTotal;
    int highest = 0;
    for (int i = begin; i < end; ++i) {
      const int index = list[i];
      if (index < lowest) lowest = index;
      if (index > highest) highest = index;
    }
    group.lowestVertex = lowest;
    group.vertexCount = highest - lowest + 1;
  }
}

void SimpleMesh::SetTexturesPriority(RenderDevice* device, uint32_t priority) const {
  if (!device) return;
  const int level = int(priority);
  for (int g = 0; g < groups.Size(); ++g)
    if (groups[g].texture) device->SetTexturePriority(groups[g].texture, level);
  for (Texture* texture : {lightMap, normalMap, cubeMap})
    if (texture) device->SetTexturePriority(texture, level);
}

void SimpleMesh::SetTextureName(int slot, const String& textureName) {
  switch (slot) {
    case kMapAlpha:
      alphaSlot.name = textureName;
      break;
    case kMapNormal:
      normalMapName = textureName;
      break;
    case kMapCube:
      cubeMapName = textureName;
      break;
    case kMapDetail:
      detailSlot.name = textureName;
      break;
    default:
      return;
  }
  // Reached by the four known slots alone, as the default case returns first. Slots 2 and 8 set in
  // turn leave mapBits at 10, while a combined value such as 3 matches no case and changes
  // nothing. An empty name still sets the bit.
  mapBits |= slot;
}

// --- Body ---------------------------------------------------------------------

namespace {

// The name as read while the name in use is still what reading made of it;
// else the name in use (set since, or never read).
const String& NameToWrite(const String& inUse, const String& stored) {
  // With "Walls\Brick.TGA" stored and "Brick" in use, the stored path is written; once the name in
  // use is changed to "Stone", "Stone" is written. The result refers to one of the arguments, so
  // both must outlive its use.
  return stored.Len() > 0 && BaseTextureName(stored) == inUse ? stored : inUse;
}

bool AllPositionsFinite(const DynamicArray<MeshVertex>& vertices) {
  for (int i = 0; i < vertices.Size(); ++i) {
    const Vector& p = vertices[i].position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      NoteRefusal("vertex %d is at %g %g %g, a number that is not finite", i, double(p.x),
                  double(p.y), double(p.z));
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteSimpleMesh(GFile& file, const SimpleMesh& mesh) {
  // The chain stops at the first failed write, and what was written before it stays in the file.
  bool ok = SaveString(file, mesh.bodyName) &&
            SaveString(file, NameToWrite(mesh.lightMapName, mesh.storedLightMapName)) &&
            SaveString(file, NameToWrite(mesh.normalMapName, mesh.storedNormalMapName)) &&
            WriteInt32(file, mesh.groups.Size());
  for (int g = 0; ok && g < mesh.groups.Size(); ++g) {
    const MeshMaterialGroup& group = mesh.groups[g];
    ok = SaveString(file, NameToWrite(group.name, group.storedName)) &&
         WriteInt32(file, group.firstIndex) && WriteInt32(file, group.primitiveCount);
  }
  // An empty array still writes its count of 0, because the reader expects all five counts to be
  // there.
  return ok && WriteArray(file, mesh.indices) && WriteArray(file, mesh.stripIndices) &&
         WriteArray(file, mesh.vertices) && WriteArray(file, mesh.vertexVectors) &&
         WriteArray(file, mesh.tangents);
}

bool ReadMeshVertices(GFile& file, DynamicArray<MeshVertex>& vertices) {
  // Unlike ReadSimpleMesh, this path does not test the positions for finite values.
  BoundedReader reader(file);
  return ReadCountedArray(reader, vertices);
}

bool ReadSimpleMesh(GFile& file, SimpleMesh& mesh) {
  constexpr int32_t kCap = SimpleMesh::kMaxBodyName;
  BoundedReader reader(file);
  String bodyName = mesh.bodyName;
  String lightMapName = mesh.lightMapName;
  String normalMapName = mesh.normalMapName;
  reader.CountedName(bodyName, kCap);
  reader.CountedName(lightMapName, kCap);
  reader.CountedName(normalMapName, kCap);

  DynamicArray<MeshMaterialGroup> groups;
  int32_t groupCount = 0;
  // A group takes at least 12 bytes.
  if (reader.Int32(groupCount) && groupCount > 0) {
    // The 12 bytes are an empty name's count, the first index and the primitive count. Dividing
    // the bytes left, instead of multiplying the count, cannot overflow and refuses a huge count
    // before Resize allocates for it.
    if (groupCount > reader.Remaining() / 12) return false;
    groups.Resize(groupCount);
    for (int g = 0; g < groupCount && reader.Ok(); ++g) {
      MeshMaterialGroup& group = groups[g];
      reader.CountedName(group.storedName, kCap);
      reader.Int32(group.firstIndex);
      reader.Int32(group.primitiveCount);
      group.name = BaseTextureName(group.storedName);
    }
  }

  // The working copies start from the mesh's own arrays because a count below 1 keeps the old
  // contents. The checks below then judge the mix that would result, such as new indices against
  // kept vertices.
  DynamicArray<uint16_t> indices = mesh.indices;
  DynamicArray<uint16_t> stripIndices = mesh.stripIndices;
  DynamicArray<MeshVertex> vertices = mesh.vertices;
  DynamicArray<Vector> vertexVectors = mesh.vertexVectors;
  DynamicArray<TangentBasis> tangents = mesh.tangents;
  const bool arraysRead = ReadCountedArray(reader, indices) &&
                          ReadCountedArray(reader, stripIndices) &&
                          ReadCountedArray(reader, vertices) &&
                          ReadCountedArray(reader, vertexVectors) && ReadCountedArray(reader, tangents);
  if (!arraysRead) return false;

  if (!IndicesFit(indices, vertices.Size()) || !IndicesFit(stripIndices, vertices.Size()) ||
      !AllPositionsFinite(vertices))
    return false;
  // A group draws its primitives from its first index on: a list takes
  // three indices a primitive, a strip two more than its primitives.
  const bool strips = stripIndices.Size() > 0;
  const int64_t listSize = strips ? stripIndices.Size() : indices.Size();
  // Groups kept from before are checked as well, since the index list under them may have been
  // replaced.
  const DynamicArray<MeshMaterialGroup>& groupsRead = groupCount > 0 ? groups : mesh.groups;
  for (int g = 0; g < groupsRead.Size(); ++g) {
    const MeshMaterialGroup& group = groupsRead[g];
    // The sum is done in 64 bits, as three times a large primitive count overflows 32. A strip
    // group of 5 primitives from index 10 reaches 17, so the list needs at least 17 entries. Zero
    // primitives reach nothing, which keeps the strip's extra two from refusing an empty group at
    // the end of the list.
    const int64_t reach = group.primitiveCount == 0 ? 0
                          : strips                   ? int64_t(group.primitiveCount) + 2
                                                     : int64_t(group.primitiveCount) * 3;
    if (group.firstIndex < 0 || group.primitiveCount < 0 || group.firstIndex + reach > listSize) {
      NoteRefusal("material group %d draws indices %d to %lld of %lld", g, int(group.firstIndex),
                  static_cast<long long>(group.firstIndex + reach),
                  static_cast<long long>(listSize));
      return false;
    }
  }

  // Nothing from here on can refuse the body, so the mesh never ends up half replaced.
  mesh.bodyName = bodyName;
  mesh.lightMapName = BaseTextureName(lightMapName);
  mesh.normalMapName = BaseTextureName(normalMapName);
  mesh.storedLightMapName = lightMapName;
  mesh.storedNormalMapName = normalMapName;
  if (groupCount > 0) mesh.groups = static_cast<DynamicArray<MeshMaterialGroup>&&>(groups);
  mesh.indices = static_cast<DynamicArray<uint16_t>&&>(indices);
  mesh.stripIndices = static_cast<DynamicArray<uint16_t>&&>(stripIndices);
  mesh.vertices = static_cast<DynamicArray<MeshVertex>&&>(vertices);
  mesh.vertexVectors = static_cast<DynamicArray<Vector>&&>(vertexVectors);
  mesh.tangents = static_cast<DynamicArray<TangentBasis>&&>(tangents);
  // Init needs the final groups, indices and vertices, so it runs after all of them are in place.
  mesh.Init();
  return true;
}
