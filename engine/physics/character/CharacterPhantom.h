#pragma once
// CharacterPhantom: what a character's box may run into during its next
// move. The phantom covers a box-shaped region of the kit world (set before
// each move to everything the move can reach); setting the region compares
// the world's bodies inside it (by id, the kit's stable order) with those
// inside before and tells OnBodyAdded and OnBodyRemoved about the change,
// in id order, so two worlds built alike keep their lists alike.
//
// By the body's collision group (the low 5 bits of its filter word):
//   1, 22   level geometry and barriers: a cast pair
//   3       moving level parts: a cast pair when the body is keyframed
//           (counted: KeyframedCount)
//   23      other characters: listed in Characters (push-apart), when the
//           phantom knows its own body
//   other   ignored
// The phantom's own body is never listed. A body leaves the lists when it
// leaves the region or the world, whatever its group has become meanwhile.
//
// Cast sweeps the character's box from a start to an end through every
// pair (KitBody::CastBox) and answers the pair with the nearest hit: the
// smallest fraction; ties go to the pair added later. A start inside a body
// answers a negative fraction (minus the depth).
//
// The phantom holds a reference on every body it lists. Main thread only,
// outside kit steps; nothing is allocated once the lists have grown.

#include <cstdint>
#include <vector>

#include "physics/collide/RegionBodies.h"
#include "platform/physics/KitWorld.h"

class CharacterPhantom {
 public:
  static constexpr int kFilterWord = 8;

  struct CastPair {
    KitRef<KitBody> other;
    bool keyframed = false;  // counted in KeyframedCount
    // After a cast: the hit (hitIndex 0) or none (-1), and its fraction.
    int hitIndex = -1;
    float hitFraction = 3.4028235e38f;
    KitBoxHit point;
  };

  CharacterPhantom(KitWorld& world, const Vector& halfExtents, const KitAabb& region);
  ~CharacterPhantom();
  CharacterPhantom(const CharacterPhantom&) = delete;
  CharacterPhantom& operator=(const CharacterPhantom&) = delete;

  // The character's own body (null: none; the character list empties).
  void SetBody(KitBody* body);
  KitBody* Body() const { return body_; }
  // Moves the region; the lists follow (see above).
  void SetRegion(const KitAabb& region);
  const KitAabb& Region() const { return region_; }
  const Vector& HalfExtents() const { return halfExtents_; }

  // The pair with the nearest hit of the box swept from -> to, -1 for none.
  int Cast(const Vector& from, const Vector& to);
  const CastPair& Pair(int i) const { return pairs_[size_t(i)]; }
  int PairCount() const { return int(pairs_.size()); }
  const std::vector<KitBody*>& Characters() const { return characters_; }
  // Benchmark hook: told every box cast against one pair.
  void (*onPairCast)(void* context, const KitBody& body, const Vector& from,
                     const Vector& to) = nullptr;
  void* onPairCastContext = nullptr;
  int KeyframedCount() const { return keyframedCount_; }

 private:
  void OnBodyAdded(KitBody& body);
  void OnBodyRemoved(KitBody& body);

  KitRef<KitWorld> world_;
  Vector halfExtents_;
  KitAabb region_;
  KitBody* body_ = nullptr;
  std::vector<CastPair> pairs_;
  std::vector<KitBody*> characters_;  // a reference each
  int keyframedCount_ = 0;
  // The bodies inside the region.
  RegionBodies inside_;
};
