#pragma once
// RegionBodies: the bodies of a kit world inside a box-shaped region, kept
// from one placement of the region to the next. Update asks the world for
// the bodies in the new region (by id, the kit's stable order), walks the
// two sorted lists together and tells the caller, in id order, which bodies
// left (Left) and which came in (Came), so that two worlds built alike see
// the same changes. The list holds a reference on every body in it; Clear
// drops them. Nothing is allocated once the lists have grown.
//
// Main thread only, outside kit steps.

#include <vector>

#include "platform/physics/KitWorld.h"

class RegionBodies {
 public:
  RegionBodies() = default;
  ~RegionBodies() { Clear(); }
  RegionBodies(const RegionBodies&) = delete;
  RegionBodies& operator=(const RegionBodies&) = delete;

  template <class Left, class Came>
  void Update(const KitWorld& world, const KitAabb& region, Left&& left, Came&& came) {
    world.QueryAabb(region, query_);
    size_t i = 0, j = 0;
    while (i < inside_.size() || j < query_.size()) {
      if (j == query_.size() || (i < inside_.size() && ById(inside_[i], query_[j]))) {
        left(*inside_[i]);
        ++i;
      } else if (i == inside_.size() || ById(query_[j], inside_[i])) {
        came(*query_[j]);
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
    for (KitBody* body : query_) body->AddReference();
    for (KitBody* body : inside_) body->RemoveReference();
    inside_.swap(query_);
    query_.clear();
  }

  void Clear() {
    for (KitBody* body : inside_) body->RemoveReference();
    inside_.clear();
  }
  // The bodies inside, by id.
  const std::vector<KitBody*>& Bodies() const { return inside_; }

 private:
  static bool ById(const KitBody* a, const KitBody* b) { return a->GetId() < b->GetId(); }

  std::vector<KitBody*> inside_;
  std::vector<KitBody*> query_;
};
