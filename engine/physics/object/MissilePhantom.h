#pragma once
// MissilePhantom: what a multiplayer missile's box may hit during its next
// step. Like the character's phantom it covers a box-shaped region of the
// kit world (set before every step to everything the step can reach);
// setting the region compares the world's bodies inside it, by id, with
// those inside before, and a body that comes in is admitted or not at that
// moment, once:
//   - never the missile's own body;
//   - only when the world's group filter lets the phantom's filter word
//     (the missile body's, see MPMissileController) collide with it;
//   - while the phantom is not armed (the missile's first 50 ms), never a
//     player body (group 23) or a ragdoll body (group 6): a missile leaving
//     its shooter passes through him, and can hit such a body only after it
//     has left the region and come in again.
// An admitted body gets a cast pair; it loses it when it leaves the region
// or the world, whatever its group has become meanwhile.
//
// CastClosest sweeps the missile's box through every pair (KitBody::CastBox)
// from the last pair down and answers the pair with the strictly nearest
// hit, so ties go to the pair added later; -1 for none.
//
// The phantom holds a reference on every body inside its region; Release
// drops them all, after which it lists nothing and takes no further part in
// the world. Main thread only, outside kit steps; nothing is allocated once
// the lists have grown.

#include <cstdint>
#include <vector>

#include "physics/collide/RegionBodies.h"
#include "platform/physics/KitWorld.h"

class MissilePhantom {
 public:
  struct CastPair {
    KitRef<KitBody> other;
    // After a cast: hit (0) or none (-1), and the fraction.
    int hitIndex = -1;
    float hitFraction = 3.4028235e38f;
    KitBoxHit point;
  };

  MissilePhantom(KitWorld& world, KitBody& own, uint32_t filterWord, const Vector& halfExtents,
                 const KitAabb& region);
  ~MissilePhantom() { Release(); }
  MissilePhantom(const MissilePhantom&) = delete;
  MissilePhantom& operator=(const MissilePhantom&) = delete;

  // Moves the region; the pairs follow (see above). Nothing once released.
  void SetRegion(const KitAabb& region);
  const KitAabb& Region() const { return region_; }
  int CastClosest(const Vector& from, const Vector& to);
  const CastPair& Pair(int i) const { return pairs_[size_t(i)]; }
  int PairCount() const { return int(pairs_.size()); }
  // The bodies inside the region, by id.
  const std::vector<KitBody*>& Inside() const { return inside_.Bodies(); }
  uint32_t FilterWord() const { return filterWord_; }
  void Release();
  bool IsReleased() const { return !world_; }

  // Player and ragdoll bodies are admitted only while armed.
  bool armed = false;
  // Benchmark hook: told every box cast against one pair.
  void (*onPairCast)(void* context, const KitBody& body) = nullptr;
  void* onPairCastContext = nullptr;

 private:
  bool Admits(const KitBody& body) const;
  void OnBodyRemoved(KitBody& body);

  KitRef<KitWorld> world_;
  KitBody* own_;
  uint32_t filterWord_;
  Vector halfExtents_;
  KitAabb region_;
  std::vector<CastPair> pairs_;
  RegionBodies inside_;
};
