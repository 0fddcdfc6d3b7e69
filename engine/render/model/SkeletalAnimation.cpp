/*
 * Turns keyed joint tracks or ragdoll records into one absolute matrix per skeleton joint.
 * LoadAnimation opens a clip and hands it to Load, which reads the tracks into per-joint slots,
 * makes the keys relative and scaled, and shifts their times. Evaluate then finds one key pair and
 * blend for the whole skeleton and walks the joints parents first, so a parent's finished matrix
 * is ready for its children. SetMovementCurve edits the prepared keys, so it has to follow Load;
 * after it, the motion it took out is available through GetMovement and GetMovementRotation. Joint
 * 0's track sets the timing for all of them.
 */
#include "render/model/SkeletalAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/files/BoundedReader.h"
#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "render/model/AnimatedMesh.h"
#include "render/model/ModelPose.h"

namespace {

constexpr int64_t kKeyBytes = 4 + 64;
constexpr int64_t kTrackHeaderBytes = 4 + 4;
const Quaternion kIdentityRotation(1, 0, 0, 0);

float& Axis(Vector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The fourth column is reset to 0, 0, 0, 1 after the product, so rounding errors there cannot
// build up from joint to joint down a long chain.
Matrix Hung(const Matrix& local, const Matrix& parent) {
  Matrix m = local * parent;
  m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// One track as the file holds it; false when it runs past the bytes left
// or a key holds a number that is not finite (it would reach the root's
// drift and every joint the clip moves).
bool ReadTrack(BoundedReader& reader, AnimationTrack& track) {
  int32_t length = 0;
  if (!reader.Int32(length)) return false;
  if (length < 0 || length > KeyframeAnimation::kMaxTrackName) return reader.Fail();
  // One byte longer than the longest name and zero-filled, so strlen below finds an end even for a
  // name of 256 bytes. A zero inside the stored name cuts it there.
  char stored[KeyframeAnimation::kMaxTrackName + 1] = {};
  if (!reader.Bytes(stored, length)) return false;
  track.jointName = String(stored, int(std::strlen(stored)));
  if (track.jointName == String("test_root")) track.jointName = "root";

  int32_t keyCount = 0;
  if (!reader.Int32(keyCount)) return false;
  // The count is held against the bytes left before Resize allocates for it: with 680 bytes left,
  // 10 keys pass and 11 are refused.
  if (keyCount < 0 || keyCount > reader.Remaining() / kKeyBytes) return reader.Fail();
  track.keys.Resize(keyCount);
  for (int k = 0; k < keyCount; ++k) {
    AnimationKey& key = track.keys[k];
    // The matrix is read straight into memory, which relies on Matrix being 16 packed floats, the
    // 64 bytes counted in kKeyBytes.
    if (!reader.Float(key.time) || !reader.Bytes(&key.local, sizeof(Matrix))) return false;
    if (!std::isfinite(key.time) || !AllFinite(&key.local.m[0][0], 16)) return reader.Fail();
  }
  return reader.Ok();
}

}  // namespace

// ---------------------------------------------------------------------------
// SkeletalAnimation

SkeletalAnimation::SkeletalAnimation(const String& clipName, AnimatedMesh* owner)
    : name(clipName), mesh(owner) {}

void SkeletalAnimation::Evaluate(DynamicArray<Matrix>& out, float, const ModelPose*,
                                 const Matrix* root) const {
  out = mesh->ComputeBindMatrix(root ? *root : GIdentityMatrix);
}

// ---------------------------------------------------------------------------
// KeyframeAnimation

KeyframeAnimation::KeyframeAnimation(const String& clipName, AnimatedMesh* owner)
    : SkeletalAnimation(clipName, owner), curveVelocity(0, 0, 0) {}

// Zero when joint 0 has no track, which makes FindKeys answer key 0 and PrepareKeys do nothing.
// For a looping clip the closing key counts once Load has added it.
int KeyframeAnimation::KeyCount() const {
  return tracks.Size() > 0 && tracks[0].joint >= 0 ? tracks[0].keys.Size() : 0;
}

// The range check also covers a clip that has loaded nothing: its track list is empty, so each
// joint gets null and falls back to its bind pose.
const AnimationTrack* KeyframeAnimation::FindTrack(int joint) const {
  if (joint < 0 || joint >= tracks.Size() || tracks[joint].joint < 0) return nullptr;
  return &tracks[joint];
}

const AnimationTrack* KeyframeAnimation::FindTrackByName(const String& jointName) const {
  for (int j = 0; j < tracks.Size(); ++j)
    if (tracks[j].joint >= 0 && tracks[j].jointName == jointName) return &tracks[j];
  return nullptr;
}

// Expects the file to stand just after the magic. A clip with a track count of zero loads
// successfully, with a duration of 0.
bool KeyframeAnimation::Load(GFile* file, bool loopClip, float meshScale) {
  if (!file) return false;
  const BindSkeleton& skeleton = mesh->skeleton;
  BoundedReader reader(*file);
  float length = 0.0f;
  int32_t trackCount = 0;
  reader.Float(length);
  reader.Int32(trackCount);
  if (!reader.Ok() || !std::isfinite(length) || trackCount > reader.Remaining() / kTrackHeaderBytes)
    return false;

  // Tracks gather in a local list and the members are assigned after the last check, so a refused
  // file leaves the clip as it was.
  DynamicArray<AnimationTrack> slots;
  slots.Resize(skeleton.JointCount());
  AnimationTrack track;
  for (int t = 0; t < trackCount; ++t) {
    // Read before the joint is looked up, because a dropped track's bytes must still be passed to
    // reach the next one.
    if (!ReadTrack(reader, track)) return false;
    const int joint = skeleton.JointIndex(track.jointName.AsChar());
    if (joint < 0) continue;
    track.joint = joint;
    slots[joint] = track;
  }

  // Every track is sampled at the key indices of joint 0's track: a clip
  // with tracks needs joint 0's, and no track may have fewer keys. Keys past
  // joint 0's count are never reached and go.
  bool anyTrack = false;
  for (int j = 0; j < slots.Size(); ++j) anyTrack = anyTrack || slots[j].joint >= 0;
  if (anyTrack) {
    if (slots[0].joint < 0) return false;
    const int keys = slots[0].keys.Size();
    for (int j = 0; j < slots.Size(); ++j) {
      if (slots[j].joint < 0) continue;
      // The minimum of one also refuses a joint 0 track without keys. If joint 0 has 10 keys, a
      // track of 12 is cut to 10 and a track of 8 refuses the file.
      if (slots[j].keys.Size() < std::max(keys, 1)) return false;
      slots[j].keys.Resize(keys);
    }
  }

  loop = loopClip;
  duration = length;
  tracks = static_cast<DynamicArray<AnimationTrack>&&>(slots);
  // Must run before the closing key is added, so that the closing key copies a first key whose
  // rotation and position are already resolved.
  PrepareKeys(meshScale);

  if (KeyCount() > 0) {
    // Copied by value, since the loop below changes this very key first. Joint 0 keys at 0.5, 1.0
    // and 1.5 become 0, 0.5 and 1.0; looping with length 1.5 adds a key at 1.5, and the duration
    // is 1.5 instead of 1.0.
    const float start = tracks[0].keys[0].time;
    for (int j = 0; j < tracks.Size(); ++j) {
      DynamicArray<AnimationKey>& keys = tracks[j].keys;
      for (int k = 0; k < keys.Size(); ++k) keys[k].time -= start;
      // Empty slots hold no keys, so there is no first key to copy.
      if (loop && tracks[j].joint >= 0) {
        AnimationKey closing = keys[0];
        closing.time = length;
        keys.Add(closing);
      }
    }
    duration = tracks[0].keys[tracks[0].keys.Size() - 1].time;
  } else {
    duration = 0.0f;
  }
  return true;
}

void KeyframeAnimation::ComputeKeyPose(int key, float meshScale, const std::vector<bool>& needed,
                                       DynamicArray<Matrix>& out) const {
  const BindSkeleton& skeleton = mesh->skeleton;
  Matrix scaling;
  scaling.UniformScaling(meshScale);
  out.Resize(skeleton.JointCount());
  // Parents come before their children in depth-first order; a needed
  // joint's parent is needed too.
  for (int j = 0; j < skeleton.JointCount(); ++j) {
    if (!needed[size_t(j)]) continue;
    const SkeletonJoint& joint = skeleton.joints[j];
    const AnimationTrack* track = FindTrack(j);
    const Matrix& local = track ? track->keys[key].local : joint.localBind;
    // The mesh scale enters at the roots and travels down through the products. With scale 0.5, a
    // root at height 10 lands at 5, and an unrotated child 4 above it lands at 7.
    out[j] = local * (joint.parent >= 0 ? out[joint.parent] : scaling);
  }
  // Has to wait for a second pass: normalising a parent before its children are multiplied would
  // strip the scale from their translations.
  for (int j = 0; j < out.Size(); ++j)
    if (needed[size_t(j)]) out[j].Orthonormalize();
}

// One key index at a time over one pose: the keys of every track at that
// index are made relative once the pose at it is known, which reads only
// that index's keys. Holding every key's pose at once cost joints x keys
// matrices (a chained model of a few thousand joints and a clip of a few
// thousand keys took gigabytes). Only joints that have a track, or hang
// below one that does, are posed: the others' matrices are never read.
void KeyframeAnimation::PrepareKeys(float meshScale) {
  // Overwrites each key's local matrix with the scaled one, so it may run just once per load; a
  // second run would apply the mesh scale again.
  const int n = KeyCount();
  if (tracks.Size() == 0 || n == 0) return;
  const BindSkeleton& skeleton = mesh->skeleton;
  std::vector<bool> needed(size_t(skeleton.JointCount()), false);
  // Walking backwards meets children before parents, so a single pass carries the flag up to the
  // root. In a chain 0-1-2-3 with tracks on 0 and 2, joints 2, 1 and 0 are flagged and 3 is not.
  for (int j = skeleton.JointCount() - 1; j >= 0; --j) {
    if (j < tracks.Size() && tracks[j].joint >= 0) needed[size_t(j)] = true;
    const int parent = skeleton.joints[j].parent;
    if (needed[size_t(j)] && parent >= 0) needed[size_t(parent)] = true;
  }
  DynamicArray<Matrix> pose;
  for (int i = 0; i < n; ++i) {
    ComputeKeyPose(i, meshScale, needed, pose);
    for (int j = 0; j < tracks.Size(); ++j) {
      if (tracks[j].joint < 0) continue;
      const int parent = skeleton.joints[j].parent;
      AnimationKey& key = tracks[j].keys[i];
      // Undoes the local * parent product that built the pose. A root keeps its absolute matrix,
      // scale already in its translation, so Evaluate needs no scaling of its own.
      key.local = parent >= 0 ? pose[j] * pose[parent].Inverse() : pose[j];
      key.rotation = Quaternion::FromMatrix(key.local);
      key.position = key.local.GetRow(3);
    }
  }
}

void KeyframeAnimation::FindKeys(float time, float& factor, int& k0, int& k1) const {
  factor = 0.0f;
  k0 = k1 = 0;
  const int k = KeyCount();
  // Written as a negated comparison so that a time that is not a number also ends at key 0.
  if (!(time > 0.0f) || k == 0) return;
  if (time >= duration) {
    k0 = k1 = k - 1;
    return;
  }
  if (k < 2) return;
  const DynamicArray<AnimationKey>& keys = tracks[0].keys;
  k0 = k - 1;
  k1 = 0;
  for (int i = 1; i < k; ++i) {
    if (time <= keys[i].time) {
      k1 = i;
      k0 = i - 1;
      break;
    }
  }
  // The first two keys' spacing is every key's; none never divides.
  const float spacing = keys[1].time - keys[0].time;
  // With keys at 0, 0.5 and 1.0, time 0.6 gives k0 = 1, k1 = 2 and factor 0.1 / 0.5 = 0.2. The
  // clamp matters for a closing key further off: if it sits at 2.0, time 1.8 gives 1.6, held to 1.
  if (!(spacing > 0.0f)) return;
  factor = std::clamp((time - keys[k0].time) / spacing, 0.0f, 1.0f);
}

Matrix KeyframeAnimation::SampleJoint(int joint, const Matrix& parent, const ModelPose* model,
                                      float factor, int k0, int k1) const {
  const AnimationTrack* track = FindTrack(joint);
  if (!track) return mesh->skeleton.joints[joint].localBind * parent;
  const AnimationKey& a = track->keys[k0];
  const AnimationKey& b = track->keys[k1];
  // Reads the rotation and position split off by PrepareKeys, not the key's local matrix, so
  // changes made by SetMovementCurve show here.
  Quaternion rotation = Quaternion::Slerp(a.rotation, b.rotation, factor);
  Quaternion turn;
  if (model && model->GetJointRotation(joint, turn)) rotation = turn * rotation;
  Matrix local = rotation.ToMatrix();
  local.SetRow(3, a.position * (1.0f - factor) + b.position * factor, 1.0f);
  return Hung(local, parent);
}

void KeyframeAnimation::Evaluate(DynamicArray<Matrix>& out, float time, const ModelPose* model,
                                 const Matrix* root) const {
  const BindSkeleton& skeleton = mesh->skeleton;
  if (out.Size() < skeleton.JointCount()) out.Resize(skeleton.JointCount());
  float factor;
  int k0, k1;
  FindKeys(time, factor, k0, k1);
  const Matrix& top = root ? *root : GIdentityMatrix;
  // With no overrides to apply, a null pose spares SampleJoint a virtual call per joint.
  const ModelPose* turns = model && model->HasJointRotations() ? model : nullptr;
  for (int j = 0; j < skeleton.JointCount(); ++j) {
    const int parent = skeleton.joints[j].parent;
    out[j] = SampleJoint(j, parent >= 0 ? out[parent] : top, turns, factor, k0, k1);
  }
}

// Splits one track into two complementary ones. With flags 5 (x and z), keys (0, 1, 0) and (2, 3,
// 4) leave (0, 1, 0) and (0, 3, 0) in the joint's track and (0, 1, 0) and (2, 1, 4) in the curve.
// A second call does nothing, whatever joint it names.
void KeyframeAnimation::SetMovementCurve(const String& jointName, int flags) {
  if (curve) return;
  const AnimationTrack* found = FindTrackByName(jointName);
  if (!found) return;
  // The lookup returns a const track, so the writable one is reached through its joint number,
  // which is also its slot.
  AnimationTrack& own = tracks[found->joint];
  curve = std::make_unique<AnimationTrack>(own);
  curveFlags = flags;
  curveVelocity = Vector(0, 0, 0);

  DynamicArray<AnimationKey>& keys = curve->keys;
  const int count = keys.Size();
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      if (flags & (1 << axis))
        Axis(own.keys[i].position, axis) = Axis(own.keys[0].position, axis);
      else
        Axis(keys[i].position, axis) = Axis(keys[0].position, axis);
    }
    if (flags & kCurveRotation)
      own.keys[i].rotation = kIdentityRotation;
    else
      keys[i].rotation = kIdentityRotation;
  }
  if (flags & (kCurveX | kCurveY | kCurveZ)) {
    int drifting = count;
    // The closing key stands at the start position, so it is left out when measuring the drift;
    // the last key before it shows how far the clip travels.
    if (loop) {
      keys[count - 1].position = keys[0].position;
      drifting = count - 1;
    }
    // A clip without length drifts nowhere.
    if (duration > 0.0f && drifting >= 1)
      curveVelocity = (keys[drifting - 1].position - keys[0].position) * (1.0f / duration);
    // Takes the steady drift out, leaving the deviation that GetMovement adds back. Looping x keys
    // 0 and 4 at times 0 and 1 with duration 2 give velocity 2 and deviations 0 and 2, with 0 at
    // the closing key.
    for (int i = 0; i < drifting; ++i) keys[i].position -= curveVelocity * keys[i].time;
  }
  if ((flags & kCurveRotation) && loop) keys[count - 1].rotation = keys[0].rotation;
}

void KeyframeAnimation::CurveKeysAt(float time, float& factor, int& k0, int& k1) const {
  // fmod keeps the sign, so a negative time reaches FindKeys negative and gives key 0. A time of
  // exactly the duration wraps to 0, not to the last key.
  if (duration > 0.0f && std::isfinite(duration) && std::isfinite(time)) {
    FindKeys(std::fmod(time, duration), factor, k0, k1);
    return;
  }
  factor = 0.0f;
  k0 = k1 = 0;
}

Vector KeyframeAnimation::GetMovement(float time) const {
  if (!curve || curve->keys.Size() == 0) return Vector(0, 0, 0);
  float factor;
  int k0, k1;
  CurveKeysAt(time, factor, k0, k1);
  const DynamicArray<AnimationKey>& keys = curve->keys;
  // The drift uses the full time and the deviation the wrapped one. For velocity 2, duration 2 and
  // a deviation of 2 at time 1, time 1 gives 4, time 2 gives 4 and time 3 gives 8, without a jump
  // at the wrap.
  return curveVelocity * time + keys[k0].position * (1.0f - factor) + keys[k1].position * factor;
}

// Unlike the position, the rotation comes from the wrapped time alone, so turning does not add up
// from one pass to the next.
Quaternion KeyframeAnimation::GetMovementRotation(float time) const {
  if (!curve || curve->keys.Size() == 0) return kIdentityRotation;
  float factor;
  int k0, k1;
  CurveKeysAt(time, factor, k0, k1);
  return Quaternion::Slerp(curve->keys[k0].rotation, curve->keys[k1].rotation, factor);
}

// ---------------------------------------------------------------------------
// RagdollAnimation

void RagdollAnimation::Evaluate(DynamicArray<Matrix>& out, float, const ModelPose* model,
                                const Matrix* root) const {
  const BindSkeleton& skeleton = mesh->skeleton;
  // Sized before the loop, because above refers to an element of out and a resize could move it.
  if (out.Size() < skeleton.JointCount()) out.Resize(skeleton.JointCount());
  const Matrix& top = root ? *root : GIdentityMatrix;
  for (int j = 0; j < skeleton.JointCount(); ++j) {
    const int parent = skeleton.joints[j].parent;
    const Matrix& above = parent >= 0 ? out[parent] : top;
    Matrix record;
    bool inRagdoll = false;
    // A driven record ignores both its parent and root, yet its children still hang from it: if
    // joint 1 is driven and its child 2 is not, joint 2 becomes its own record times joint 1's.
    if (model && model->GetRagdollJoint(j, record, inRagdoll))
      out[j] = inRagdoll ? record : record * above;
    else
      out[j] = skeleton.joints[j].localBind * above;
  }
}

// ---------------------------------------------------------------------------
// AnimatedMesh::LoadAnimation

int AnimatedMesh::LoadAnimation(const String& clipName, bool loopClip, int index) {
  // A clip already in the list is returned at its present index; loopClip and index are then
  // ignored.
  const int existing = FindAnimationByName(clipName);
  if (existing >= 0) return existing;
  // A save lists at most kMaxClips clips a mesh: a full list takes no more.
  if (clipName.Len() == 0 || index >= kMaxClips || (index < 0 && clips.Size() >= kMaxClips))
    return -1;
  const String relative = String("models/") + modelName + "." + clipName + ".ani";
  // The clip name is part of the path, so this check comes before any file is opened.
  if (!PathStaysInside(relative.AsChar())) return -1;
  GFile* file = GFileMan.CreateFileReader((String(GetDataFolder()) + relative).AsChar(), "rb");
  if (!file) return -1;
  char magic[4] = {};
  KeyframeAnimation* clip = nullptr;
  bool ok = file->Read(magic, 4) == 4 && std::memcmp(magic, "skel", 4) == 0;
  if (ok) {
    clip = new KeyframeAnimation(clipName, this);
    ok = clip->Load(file, loopClip, scale);
  }
  // Closed on success and failure alike, before the result is examined; a wrong magic leaves clip
  // null, which delete accepts.
  GFileMan.Close(file);
  if (!ok) {
    delete clip;
    return -1;
  }
  // A negative index appends. Otherwise the list is padded with nulls up to the index: index 5 in
  // a list of 2 leaves slots 2 to 4 null, so readers of the list must expect null entries.
  if (index < 0) return clips.Add(clip);
  while (clips.Size() <= index) clips.Add(nullptr);
  // The displaced clip moves to replacedClips and is not deleted here, so a pointer to it held
  // elsewhere does not dangle through this call.
  if (clips[index]) replacedClips.Add(clips[index]);
  clips[index] = clip;
  return index;
}
