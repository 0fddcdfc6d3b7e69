#pragma once
// Animation clips: a clip turns a time into one matrix per joint of its
// mesh's skeleton (AnimatedMesh.h). Clips belong to the mesh, which owns them
// in its clip list; the models that play them keep the playback state, so a
// clip holds none.
//
//   SkeletalAnimation   the abstract clip; its own evaluation is the bind
//                       pose
//   KeyframeAnimation   read from an ".ani" file; interpolates its keys and
//                       may carry a root-movement curve
//   RagdollAnimation    the pose the model's ragdoll drives; one per mesh,
//                       "$ragdoll", made when the mesh is prepared
//
// The animation file "models/<model>.<clip>.ani" (little-endian):
//
//   magic        4 bytes "skel"
//   length       float32: the time of the closing key a looping clip gets
//   track count  int32 T, then T tracks:
//     name length  int32 L (0 to kMaxTrackName), L bytes of name (no zero)
//     key count    int32 K, then K keys of 68 bytes: time (float32) and the
//                  joint's local matrix relative to its parent (16 float32,
//                  row by row)
//
// A track names its joint ("test_root" names "root"); a track of a joint the
// skeleton lacks is dropped, and a later track of a joint replaces an earlier
// one. Keys are resolved against the skeleton's bind pose and the mesh scale
// (translations scaled, rotations orthonormal), then shifted so that joint
// 0's first key is at time 0; a looping clip gets a closing key (a copy of
// its first) at the length. The duration is joint 0's last key time.
//
// Sampling reads every track at the key indices found on joint 0's track, so
// the file is untrusted on that point too: it is refused whole (Load false)
// when it is cut short, a count or length runs past the bytes left, a name is
// too long, the length, a key time or a matrix entry (of any track, kept or
// not) is not a finite number, or a kept track has fewer keys than joint 0's
// track (or none at all). Key times are taken as evenly spaced (the first two keys' spacing is
// every key's); a spacing of 0 never divides, and the blend factor stays
// between its two keys. A duration of 0 never divides either: the movement
// curve then stands at its first key and drifts nowhere.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class AnimatedMesh;
class GFile;
class ModelPose;

struct AnimationKey {
  float time = 0.0f;  // seconds from the clip's start
  Matrix local = GIdentityMatrix;  // relative to the parent joint
  Quaternion rotation{1, 0, 0, 0};  // of local (w, x, y, z)
  Vector position;                  // local's translation row
};

struct AnimationTrack {
  int32_t joint = -1;  // -1: an empty slot
  String jointName;
  DynamicArray<AnimationKey> keys;
};

class SkeletalAnimation {
 public:
  SkeletalAnimation(const String& clipName, AnimatedMesh* owner);
  virtual ~SkeletalAnimation() = default;
  SkeletalAnimation(const SkeletalAnimation&) = delete;
  SkeletalAnimation& operator=(const SkeletalAnimation&) = delete;

  // One absolute matrix per joint, in skeleton order, the roots hanging
  // from *root (the identity when null); the caller sizes out to the joint
  // count (the bind pose resizes it itself). model may be null.
  virtual void Evaluate(DynamicArray<Matrix>& out, float time, const ModelPose* model,
                        const Matrix* root) const;
  // The clip's body after its magic (see the header); all or nothing.
  virtual bool Load(GFile* file, bool loopClip, float meshScale) = 0;
  // Moves a joint's motion on the flagged axes (1 x, 2 y, 4 z, 8 rotation)
  // out of its track into the clip's movement curve; once per clip.
  virtual void SetMovementCurve(const String& jointName, int flags) = 0;
  // The root movement at a clip time ((0, 0, 0) without a curve); the
  // unwrapped time drives the curve's drift, so a looping clip keeps moving.
  virtual Vector GetMovement(float time) const = 0;
  // The curve's rotation at a clip time (the identity without a curve).
  virtual Quaternion GetMovementRotation(float time) const = 0;

  String name;            // as requested, case kept
  float duration = 0.0f;  // seconds
  bool loop = false;      // loaded for looping (a closing key was added)
  AnimatedMesh* mesh = nullptr;  // the owning mesh
};

class KeyframeAnimation : public SkeletalAnimation {
 public:
  // Track names are refused past this many bytes.
  static constexpr int32_t kMaxTrackName = 256;
  // SetMovementCurve flags.
  enum CurveFlags : int { kCurveX = 1, kCurveY = 2, kCurveZ = 4, kCurveRotation = 8 };

  KeyframeAnimation(const String& clipName, AnimatedMesh* owner);
  ~KeyframeAnimation() override = default;

  void Evaluate(DynamicArray<Matrix>& out, float time, const ModelPose* model,
                const Matrix* root) const override;
  bool Load(GFile* file, bool loopClip, float meshScale) override;
  void SetMovementCurve(const String& jointName, int flags) override;
  Vector GetMovement(float time) const override;
  Quaternion GetMovementRotation(float time) const override;

  // The two keys around a time on joint 0's track and the blend between
  // them: key 0 at time 0 or before, the last key at the duration or after.
  void FindKeys(float time, float& factor, int& k0, int& k1) const;
  // The track of the joint's slot, or null when the slot is empty.
  const AnimationTrack* FindTrack(int joint) const;
  // The first track of exactly that joint name, or null.
  const AnimationTrack* FindTrackByName(const String& jointName) const;
  const AnimationTrack* GetCurve() const { return curve.get(); }
  int GetCurveFlags() const { return curveFlags; }
  const Vector& GetCurveVelocity() const { return curveVelocity; }
  const DynamicArray<AnimationTrack>& GetTracks() const { return tracks; }

 protected:
  // The joint's matrix hung from its parent's: its track blended between
  // keys k0 and k1 (the model's rotation override in front), or its bind
  // pose without a track.
  Matrix SampleJoint(int joint, const Matrix& parent, const ModelPose* model, float factor,
                     int k0, int k1) const;
  // The absolute matrix at key index key of every joint flagged in needed
  // (bind pose for joints without a track), the roots hanging from a
  // scaling by the mesh scale; the other joints' entries are left as they
  // were.
  void ComputeKeyPose(int key, float meshScale, const std::vector<bool>& needed,
                      DynamicArray<Matrix>& out) const;
  // Keys made relative to their parents at each pose, with their rotation
  // and position.
  void PrepareKeys(float meshScale);

  DynamicArray<AnimationTrack> tracks;  // one slot per skeleton joint
  std::unique_ptr<AnimationTrack> curve;
  int curveFlags = 0;
  Vector curveVelocity;

 private:
  int KeyCount() const;
  // Position and rotation of the curve at a clip time, wrapped into the
  // clip (key 0 when the duration is 0).
  void CurveKeysAt(float time, float& factor, int& k0, int& k1) const;
};

class RagdollAnimation : public KeyframeAnimation {
 public:
  static constexpr const char ClipName[] = "$ragdoll";

  explicit RagdollAnimation(AnimatedMesh* owner) : KeyframeAnimation(ClipName, owner) {}
  // The model's ragdoll records, depth-first: a record the ragdoll drives
  // taken as it is, the others hung from their parent's matrix; joints the
  // model keeps no record of hang in their bind pose.
  void Evaluate(DynamicArray<Matrix>& out, float time, const ModelPose* model,
                const Matrix* root) const override;
};
