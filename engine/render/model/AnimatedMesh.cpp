/*
 * Loads, prepares and saves a skinned mesh: a tree of joints stored depth-first with child counts,
 * and shapes that carry a mesh body plus joint influences per vertex. Load fills local arrays,
 * derives the parents from the counts, and replaces the object's data only after the last shape
 * has passed its checks. LoadPreprocess belongs after a load: it scales vertices and skeleton,
 * rebuilds the inverse bind matrices, calls RenderInitialize and adds a ragdoll clip. The matrix
 * code relies on parents standing before their children in the joint array, which the depth-first
 * order provides.
 */
#include "render/model/AnimatedMesh.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "render/materials/Material.h"
#include "render/model/SkeletalAnimation.h"

// Both registrations are static objects, so they are constructed during static initialisation and
// not by a call from this code.
FactoryRegistration AnimatedMesh::registration(AnimatedMesh::ClassName,
                                               &CreateObjectOf<AnimatedMesh>);
FactoryRegistration AnimatedMeshMatPal::registration(AnimatedMeshMatPal::ClassName,
                                                     &CreateObjectOf<AnimatedMeshMatPal>);

namespace {

// The smallest records the stream can hold: a joint with an empty name, a
// shape with an empty name, an empty body and no influence lists.
constexpr int64_t kJointRecordBytes = 4 + 64 + 1;
// The name count, then the body's three name counts, group count and five array counts, then the
// influence list count: 44 bytes in all.
constexpr int64_t kShapeRecordBytes = 4 + (3 * 4 + 4 + 5 * 4) + 4;
// A 2-byte joint index followed by a 4-byte weight, with no padding between them.
constexpr int64_t kInfluenceBytes = 6;

// The parents the child counts give, depth-first; false when the root
// count and the child counts do not describe exactly these joints.
bool ParentsFromCounts(uint16_t rootCount, const DynamicArray<uint8_t>& childCounts,
                       DynamicArray<int32_t>* parents) {
  // Child counts 2, 1, 0, 0 under one root give the parents -1, 0, 1, 0: joint 1 takes joint 2 as
  // its child before joint 0 gets its second, joint 3. On failure the parents may be partly
  // filled, so callers must drop them.
  const int total = childCounts.Size();
  if (parents) parents->Resize(total);
  // Each open joint with the children it still expects.
  struct Open {
    int joint;
    int childrenLeft;
  };
  std::vector<Open> open;
  int visited = 0;
  for (int root = 0; root < rootCount; ++root) {
    if (visited >= total) return false;
    if (parents) (*parents)[visited] = -1;
    open.push_back({visited, childCounts[visited]});
    ++visited;
    while (!open.empty()) {
      Open& top = open.back();
      if (top.childrenLeft == 0) {
        open.pop_back();
        continue;
      }
      // Both the count and top.joint have to be used before the push below, which may move the
      // vector's storage and leave top dangling.
      --top.childrenLeft;
      if (visited >= total) return false;
      if (parents) (*parents)[visited] = top.joint;
      open.push_back({visited, childCounts[visited]});
      ++visited;
    }
  }
  // Joints left over after the last root make the counts wrong just as missing ones do. No roots
  // and no joints is a valid, empty tree.
  return visited == total;
}

DynamicArray<uint8_t> ChildCounts(const DynamicArray<SkeletonJoint>& joints) {
  DynamicArray<uint8_t> counts;
  counts.Resize(joints.Size());
  for (int j = 0; j < joints.Size(); ++j) counts[j] = joints[j].childCount;
  return counts;
}

// A shape's influence lists, checked against its vertices and the skeleton.
bool ReadInfluences(GFile& file, int vertexCount, int jointCount,
                    DynamicArray<DynamicArray<VertexInfluence>>& out) {
  BoundedReader reader(file);
  int32_t lists = 0;
  if (!reader.Int32(lists)) return false;
  // Without lists every vertex has none (and the shape is reported when its
  // weights are made).
  if (lists <= 0) {
    out.Resize(vertexCount);
    return true;
  }
  // Each list takes at least the 4 bytes of its own count, which bounds the number of lists before
  // anything is allocated.
  if (lists != vertexCount || lists > reader.Remaining() / 4) {
    NoteRefusal("it holds %d influence lists for %d vertices", int(lists), vertexCount);
    return false;
  }
  out.Resize(lists);
  DynamicArray<uint8_t> pairs;
  for (int v = 0; v < lists; ++v) {
    int32_t count = 0;
    if (!reader.Int32(count)) return false;
    // A vertex without influences keeps its empty list, and no record bytes follow its count.
    if (count <= 0) continue;
    if (count > reader.Remaining() / kInfluenceBytes) {
      NoteRefusal("vertex %d's %d influences run past the end of the file", v, int(count));
      return false;
    }
    if (!reader.Array(pairs, int32_t(count * kInfluenceBytes))) return false;
    DynamicArray<VertexInfluence>& list = out[v];
    list.Resize(count);
    for (int k = 0; k < count; ++k) {
      // The two fields are copied one by one, so the layout of VertexInfluence in memory need not
      // match the 6-byte record.
      std::memcpy(&list[k].joint, &pairs[k * kInfluenceBytes], 2);
      std::memcpy(&list[k].weight, &pairs[k * kInfluenceBytes + 2], 4);
      if (list[k].joint >= jointCount) {
        NoteRefusal("vertex %d's influence names joint %d of %d", v, int(list[k].joint),
                    jointCount);
        return false;
      }
      if (!std::isfinite(list[k].weight)) {
        NoteRefusal("vertex %d's weight %g is not a finite number", v, double(list[k].weight));
        return false;
      }
    }
  }
  return true;
}

bool AllFinite(const Matrix& m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(m.m[r][c])) return false;
  return true;
}

// Zero bytes count as success here, because a Write that returns 0 is otherwise taken for a
// failure.
bool WriteBytes(GFile& file, const void* bytes, int n) { return n == 0 || file.Write(bytes, n) > 0; }
bool WriteInt(GFile& file, int32_t value) { return WriteBytes(file, &value, 4); }

}  // namespace

// ---------------------------------------------------------------------------
// BindSkeleton

int BindSkeleton::JointIndex(const char* jointName) const {
  if (!jointName) return -1;
  const String wanted(jointName);
  // When several joints share a name, the first in depth-first order is found.
  for (int j = 0; j < joints.Size(); ++j)
    if (joints[j].name == wanted) return j;
  return -1;
}

bool BindSkeleton::DescribesTree(uint16_t roots, const DynamicArray<uint8_t>& childCounts) {
  return ParentsFromCounts(roots, childCounts, nullptr);
}

void BindSkeleton::ProcessRelations() {
  DynamicArray<int32_t> parents;
  // Counts that do not describe a tree leave the joints' parents as they were.
  if (!ParentsFromCounts(rootCount, ChildCounts(joints), &parents)) return;
  for (int j = 0; j < joints.Size(); ++j) joints[j].parent = parents[j];
}

// Scales the skeleton without leaving the scale in the joint matrices. With unrotated joints
// offset by 5 and then 3 along one axis, the child chains to 8; a scale of 2 puts the two at 10
// and 16, and the child's new local offset is 6. The result replaces localBind, so a second call
// scales again.
void BindSkeleton::NormalizeJoints(float scale) {
  const int n = joints.Size();
  // Depth-first order puts every parent before its children, so one pass
  // in order multiplies each local matrix by its whole chain of parents.
  DynamicArray<Matrix> chain;
  chain.Resize(n);
  Matrix scaling;
  scaling.UniformScaling(scale);
  for (int j = 0; j < n; ++j) {
    const int parent = joints[j].parent;
    // The unscaled chain is kept apart from absoluteBind. Building a child on its parent's scaled
    // matrix would apply the scale once more at every level of the tree.
    chain[j] = parent >= 0 ? joints[j].localBind * chain[parent] : joints[j].localBind;
    joints[j].absoluteBind = chain[j] * scaling;
    joints[j].absoluteBind.Orthonormalize();
  }
  for (int j = 0; j < n; ++j) {
    const int parent = joints[j].parent;
    // Multiplying by the parent's inverse undoes the chain: localBind times the parent's
    // absoluteBind gives the joint's own absoluteBind again. A root has no parent to take out.
    joints[j].localBind = parent >= 0
                              ? joints[j].absoluteBind * joints[parent].absoluteBind.Inverse()
                              : joints[j].absoluteBind;
  }
}

// ---------------------------------------------------------------------------
// AnimatedMesh

AnimatedMesh::AnimatedMesh() { boundingBox.Reset(); }

AnimatedMesh::~AnimatedMesh() {
  // Both lists own their clips, so a clip may stand in one of them only, or it would be deleted
  // twice. The lists are emptied before RenderCleanup so that no deleted pointer is left in them.
  for (int i = 0; i < clips.Size(); ++i) delete clips[i];
  for (int i = 0; i < replacedClips.Size(); ++i) delete replacedClips[i];
  clips.Clear();
  replacedClips.Clear();
  AnimatedMesh::RenderCleanup();
}

bool AnimatedMesh::Load(GFile* file) {
  if (!file) return false;
  String meshName = name;
  uint16_t roots = 0;
  int32_t jointCount = 0;
  int32_t shapeCount = 0;
  DynamicArray<SkeletonJoint> joints;
  {
    // The block ends this reader before ReadSimpleMesh and ReadInfluences open their own on the
    // same file.
    BoundedReader reader(*file);
    reader.CountedName(meshName, kMaxName);
    reader.UInt16(roots);
    reader.Int32(jointCount);
    if (!reader.Ok()) return false;
    if (jointCount > 0) {
      // Checked before Resize, so that a false count cannot ask for more joints than the file
      // could hold.
      if (jointCount > reader.Remaining() / kJointRecordBytes) {
        NoteRefusal("its %d joints run past the end of the file", int(jointCount));
        return false;
      }
      joints.Resize(jointCount);
      for (int j = 0; j < jointCount && reader.Ok(); ++j) {
        reader.CountedName(joints[j].name, kMaxName);
        reader.Bytes(&joints[j].localBind, sizeof(Matrix));
        reader.Bytes(&joints[j].childCount, 1);
        // A bind matrix that is no finite number would pose every joint
        // below it, and the ragdoll built on them, nowhere.
        if (reader.Ok() && !AllFinite(joints[j].localBind)) {
          NoteRefusal("joint %d (%s)'s bind matrix holds a number that is not finite", j,
                      joints[j].name.AsChar() ? joints[j].name.AsChar() : "");
          return false;
        }
      }
    }
    DynamicArray<int32_t> parents;
    // This also covers a count of 0 or less: the joint array is then empty, and the test passes
    // only if the root count is 0 too.
    if (!ParentsFromCounts(roots, ChildCounts(joints), &parents)) {
      NoteRefusal("its %d roots and their child counts do not describe its %d joints", int(roots),
                  joints.Size());
      return false;
    }
    for (int j = 0; j < joints.Size(); ++j) joints[j].parent = parents[j];
    reader.Int32(shapeCount);
    if (!reader.Ok()) return false;
    if (shapeCount > reader.Remaining() / kShapeRecordBytes) {
      NoteRefusal("its %d shapes run past the end of the file", int(shapeCount));
      return false;
    }
  }

  DynamicArray<MeshShape> read;
  if (shapeCount > 0) read.Resize(shapeCount);
  for (int s = 0; s < read.Size(); ++s) {
    MeshShape& shape = read[s];
    {
      BoundedReader reader(*file);
      if (!reader.CountedName(shape.name, kMaxName)) return false;
    }
    // The joints are complete by now, which lets ReadInfluences check joint numbers against the
    // new skeleton and not the one still in the object.
    if (!ReadSimpleMesh(*file, shape) ||
        !ReadInfluences(*file, shape.vertices.Size(), joints.Size(), shape.influences)) {
      NoteRefusedRecord("shape %d (%s)", s, shape.name.AsChar() ? shape.name.AsChar() : "");
      return false;
    }
    // Groups that draw nothing go; the others keep their order.
    for (int g = shape.groups.Size() - 1; g >= 0; --g)
      if (shape.groups[g].primitiveCount == 0) shape.groups.Remove(g);
    // ReadSimpleMesh already ran Init, but with the dropped groups in place. With groups starting
    // at 0, 30 and 60, removing the middle one stretches the first group's range from 30 to 60, so
    // its vertex span has to be found again.
    shape.Init();
  }

  // The first change to the object; each return of false above leaves it as it was.
  name = meshName;
  skeleton.rootCount = roots;
  skeleton.joints = static_cast<DynamicArray<SkeletonJoint>&&>(joints);
  // The old inverses belong to the replaced skeleton. They stay empty until LoadPreprocess
  // computes new ones.
  skeleton.inverseBind.Clear();
  shapes = static_cast<DynamicArray<MeshShape>&&>(read);
  return true;
}

bool AnimatedMesh::Save(GFile* file) {
  if (!file || !Object::Save(file)) return false;
  // Parents are not written, since Load derives them from the root count and the child counts.
  bool ok = WriteBytes(*file, &skeleton.rootCount, 2) && WriteInt(*file, skeleton.JointCount());
  for (int j = 0; ok && j < skeleton.JointCount(); ++j) {
    const SkeletonJoint& joint = skeleton.joints[j];
    ok = SaveString(*file, joint.name) && WriteBytes(*file, &joint.localBind, sizeof(Matrix)) &&
         WriteBytes(*file, &joint.childCount, 1);
  }
  ok = ok && WriteInt(*file, shapes.Size());
  for (int s = 0; ok && s < shapes.Size(); ++s) {
    const MeshShape& shape = shapes[s];
    ok = SaveString(*file, shape.name) && WriteSimpleMesh(*file, shape) &&
         WriteInt(*file, shape.influences.Size());
    for (int v = 0; ok && v < shape.influences.Size(); ++v) {
      const DynamicArray<VertexInfluence>& list = shape.influences[v];
      // Joint and weight are written separately below, giving the 6-byte records ReadInfluences
      // expects.
      ok = WriteInt(*file, list.Size());
      for (int k = 0; ok && k < list.Size(); ++k)
        ok = WriteBytes(*file, &list[k].joint, 2) && WriteBytes(*file, &list[k].weight, 4);
    }
  }
  return ok;
}

// Run this once per load: positions and bind matrices are scaled in place, and each call adds
// another ragdoll clip.
void AnimatedMesh::LoadPreprocess(float meshScale, const char* loadedName) {
  scale = meshScale;
  modelName = loadedName;

  boundingBox.Reset();
  for (int s = 0; s < shapes.Size(); ++s) {
    DynamicArray<MeshVertex>& vertices = shapes[s].vertices;
    for (int v = 0; v < vertices.Size(); ++v) {
      vertices[v].position *= meshScale;
      boundingBox.AddPoint(vertices[v].position);
    }
  }
  // Without vertices the box is still inverted from Reset, so it is made a single point at the
  // origin.
  if (boundingBox.min.x > boundingBox.max.x) boundingBox.AddPoint(Vector(0, 0, 0));

  // The order matters: NormalizeJoints needs the parents, and the inverses must come from the
  // local matrices it rewrites.
  skeleton.ProcessRelations();
  skeleton.NormalizeJoints(meshScale);
  // An identity root gives each joint's bind matrix in model space. Its inverse takes a
  // model-space point into that joint's own space.
  skeleton.inverseBind = ComputeBindMatrix(GIdentityMatrix);
  for (int j = 0; j < skeleton.inverseBind.Size(); ++j)
    skeleton.inverseBind[j] = skeleton.inverseBind[j].Inverse();

  RenderInitialize();

  for (int s = 0; s < shapes.Size(); ++s) {
    // One shape whose first pass blends is enough to make the whole mesh translucent; later passes
    // are not looked at.
    const Material* material = shapes[s].defaultMaterial;
    if (material && material->passCount > 0 && material->passes[0].states.blend != 0)
      renderKind = kRenderTranslucent;
  }

  // Added last, when skeleton and shapes are ready for it. The mesh owns the clip and deletes it
  // in its destructor.
  clips.Add(new RagdollAnimation(this));
}

MeshShape* AnimatedMesh::FindMeshByName(const String& shapeName) {
  // The pointer returned leads into the shapes array, so it does not survive a Load that replaces
  // the shapes.
  for (int s = 0; s < shapes.Size(); ++s)
    if (shapes[s].name == shapeName) return &shapes[s];
  return nullptr;
}

// Empty entries are skipped but still counted, so the result is a direct index into clips.
int AnimatedMesh::FindAnimationByName(const String& clipName) const {
  for (int i = 0; i < clips.Size(); ++i)
    if (clips[i] && clips[i]->name.EqualsNoCase(clipName)) return i;
  return -1;
}

DynamicArray<Matrix> AnimatedMesh::ComputeBindMatrix(const Matrix& root) const {
  DynamicArray<Matrix> out;
  out.Resize(skeleton.JointCount());
  for (int j = 0; j < skeleton.JointCount(); ++j) {
    const SkeletonJoint& joint = skeleton.joints[j];
    // out[joint.parent] is already final because the parent has the lower index. Unrotated joints
    // offset by 1 and then 2 along one axis from an identity root end up at 1 and 3.
    out[j] = joint.localBind * (joint.parent >= 0 ? out[joint.parent] : root);
  }
  return out;
}
