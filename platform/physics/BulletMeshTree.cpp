// A kit mesh's quantised tree in bytes and back (the form is laid out in
// PhysicsKit.h). Loading trusts nothing: every count, index and number is
// checked against the bytes and the mesh before the tree is filled in, so
// Bullet's walks (which follow escape indices and triangle indices without a
// check of their own) only ever see a tree it could have built.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "platform/physics/BulletInternal.h"

static_assert(std::endian::native == std::endian::little, "the tree form is little-endian");
static_assert(sizeof(btScalar) == 4, "the tree form keeps single-precision bounds");
static_assert(sizeof(btQuantizedBvhNode) == 16 &&
                  offsetof(btQuantizedBvhNode, m_quantizedAabbMax) == 6 &&
                  offsetof(btQuantizedBvhNode, m_escapeIndexOrTriangleIndex) == 12,
              "a node of the tree form is Bullet's quantised node as it lies in memory");

namespace {

constexpr uint32_t kTreeFormVersion = 1;
constexpr size_t kHeaderSize = 52;
constexpr size_t kNodeSize = 16;
constexpr size_t kSubtreeSize = 20;
// A leaf keeps its part in the bits above these (always part 0 here).
constexpr int kTriangleBits = 31 - MAX_NUM_PARTS_IN_BITS;

void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

template <class T>
T Take(const uint8_t*& at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

void PutVector(std::vector<uint8_t>& out, const btVector3& v) {
  const float xyz[3] = {float(v.x()), float(v.y()), float(v.z())};
  Put(out, xyz, sizeof xyz);
}

btVector3 TakeVector(const uint8_t*& at) {
  const float x = Take<float>(at), y = Take<float>(at), z = Take<float>(at);
  return btVector3(x, y, z);
}

// Whether the nodes are one tree in Bullet's depth-first layout whose
// leaves name each of triangleCount triangles once.
bool WellFormed(const btQuantizedBvhNode* nodes, int count, int triangleCount) {
  struct Open {
    int end;       // one past the node's subtree
    int children;  // subtrees seen so far
  };
  // A level's hundreds of small trees are checked in room on the stack; a
  // larger or deeper one spills to the heap.
  std::byte room[2048];
  std::pmr::monotonic_buffer_resource arena(room, sizeof room);
  std::pmr::vector<Open> open({{count, 0}}, &arena);  // the whole array holds one tree
  open.reserve(64);
  std::pmr::vector<bool> named(size_t(triangleCount), false, &arena);
  int leaves = 0;
  for (int i = 0; i < count; ++i) {
    Open& parent = open.back();
    if (++parent.children > (open.size() == 1 ? 1 : 2)) return false;
    const int word = nodes[i].m_escapeIndexOrTriangleIndex;
    int end;
    if (word >= 0) {
      const int triangle = word & ((1 << kTriangleBits) - 1);
      if ((word >> kTriangleBits) != 0 || triangle >= triangleCount || named[triangle])
        return false;
      named[triangle] = true;
      ++leaves;
      end = i + 1;
    } else {
      // An inner node spans itself and two subtrees of a node at least.
      if (word == INT32_MIN || -word < 3 || -word > parent.end - i) return false;
      end = i - word;
      open.push_back({end, 0});
    }
    if (word >= 0)
      // Close every subtree that ends with this leaf; each inner one must
      // have been filled by exactly two.
      while (open.size() > 1 && open.back().end == end) {
        if (open.back().children != 2) return false;
        open.pop_back();
      }
  }
  return open.size() == 1 && open.back().children == 1 && leaves == triangleCount;
}

}  // namespace

bool KitBvh::Save(std::vector<uint8_t>& out) const {
  if (!m_useQuantization || m_curNodeIndex <= 0) return false;
  const uint32_t version = kTreeFormVersion;
  Put(out, &version, 4);
  // The triangles the tree covers: one leaf each.
  uint32_t leaves = 0;
  for (int i = 0; i < m_curNodeIndex; ++i)
    leaves += m_quantizedContiguousNodes[i].isLeafNode() ? 1 : 0;
  Put(out, &leaves, 4);
  PutVector(out, m_bvhAabbMin);
  PutVector(out, m_bvhAabbMax);
  PutVector(out, m_bvhQuantization);
  const int32_t nodeCount = m_curNodeIndex;
  const int32_t subtreeCount = m_SubtreeHeaders.size();
  Put(out, &nodeCount, 4);
  Put(out, &subtreeCount, 4);
  for (int i = 0; i < nodeCount; ++i) {
    const btQuantizedBvhNode& node = m_quantizedContiguousNodes[i];
    Put(out, node.m_quantizedAabbMin, 6);
    Put(out, node.m_quantizedAabbMax, 6);
    Put(out, &node.m_escapeIndexOrTriangleIndex, 4);
  }
  for (int i = 0; i < subtreeCount; ++i) {
    const btBvhSubtreeInfo& subtree = m_SubtreeHeaders[i];
    Put(out, subtree.m_quantizedAabbMin, 6);
    Put(out, subtree.m_quantizedAabbMax, 6);
    Put(out, &subtree.m_rootNodeIndex, 4);
    Put(out, &subtree.m_subtreeSize, 4);
  }
  return true;
}

bool KitBvh::Load(std::span<const uint8_t> bytes, int triangleCount) {
  if (bytes.size() < kHeaderSize || triangleCount <= 0) return false;
  const uint8_t* at = bytes.data();
  if (Take<uint32_t>(at) != kTreeFormVersion) return false;
  if (Take<uint32_t>(at) != uint32_t(triangleCount)) return false;
  const btVector3 min = TakeVector(at), max = TakeVector(at), quantisation = TakeVector(at);
  const int32_t nodeCount = Take<int32_t>(at), subtreeCount = Take<int32_t>(at);
  if (nodeCount < 1 || subtreeCount < 0) return false;
  if (bytes.size() != kHeaderSize + size_t(nodeCount) * kNodeSize +
                          size_t(subtreeCount) * kSubtreeSize)
    return false;
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(min[axis]) || !std::isfinite(max[axis]) ||
        !std::isfinite(quantisation[axis]) || !(max[axis] > min[axis]) ||
        !(quantisation[axis] > 0))
      return false;
    // Bullet quantises a point clamped to the bounds and adds one: the
    // largest value must still fit 16 bits.
    if (!((max[axis] - min[axis]) * quantisation[axis] + btScalar(1) <= btScalar(65535)))
      return false;
  }

  // Filled in place, and emptied again when the bytes fail a check.
  const auto refuse = [this] {
    m_quantizedContiguousNodes.clear();
    m_SubtreeHeaders.clear();
    return false;
  };
  // A node's bytes are Bullet's node as it lies in memory: copied over
  // room that is not filled first.
  QuantizedNodeArray& nodes = m_quantizedContiguousNodes;
  nodes.resizeNoInitialize(nodeCount);
  std::memcpy(&nodes[0], at, size_t(nodeCount) * kNodeSize);
  at += size_t(nodeCount) * kNodeSize;
  if (!WellFormed(&nodes[0], nodeCount, triangleCount)) return refuse();
  // Every field of each header is set below.
  BvhSubtreeInfoArray& subtrees = m_SubtreeHeaders;
  subtrees.resizeNoInitialize(subtreeCount);
  for (int i = 0; i < subtreeCount; ++i) {
    btBvhSubtreeInfo& subtree = subtrees[i];
    std::memcpy(subtree.m_quantizedAabbMin, at, 6);
    std::memcpy(subtree.m_quantizedAabbMax, at + 6, 6);
    at += 12;
    subtree.m_rootNodeIndex = Take<int32_t>(at);
    subtree.m_subtreeSize = Take<int32_t>(at);
    if (subtree.m_rootNodeIndex < 0 || subtree.m_subtreeSize < 1 ||
        subtree.m_subtreeSize > nodeCount - subtree.m_rootNodeIndex)
      return refuse();
  }

  m_bvhAabbMin = min;
  m_bvhAabbMax = max;
  m_bvhQuantization = quantisation;
  m_useQuantization = true;
  m_curNodeIndex = nodeCount;
  m_subtreeHeaderCount = subtreeCount;
  return true;
}
