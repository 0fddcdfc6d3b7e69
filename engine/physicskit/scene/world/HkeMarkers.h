/*
 * Declares an ownership tree of two levels: a list owns its markers, while a marker refers back to
 * its list and the list to its world by plain references, so an owner must outlive what it holds.
 */
#pragma once
// Marker lists (BEGIN_MARKER_LIST) and their markers: named frames of the
// scene, kept in the element tree and used by nothing else.

#include <memory>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"
#include "platform/physics/KitMath.h"

class HkeWorld;
class MarkerList;

class Marker final : public HkeElement {
 public:
  explicit Marker(MarkerList& owner);

  const char* GetTypeName() const override { return "Marker"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  const KitTransform& GetTransform() const { return transform_; }
  MarkerList& GetOwner() const { return owner_; }

 private:
  // Handed to MakeDefaultName by the constructor; being static, it is shared by the markers of all
  // lists.
  static inline int instances_ = 1;
  MarkerList& owner_;
  KitTransform transform_;
};

class MarkerList final : public HkeElement {
 public:
  explicit MarkerList(HkeWorld& owner);

  const char* GetTypeName() const override { return "MarkerList"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  const std::vector<std::unique_ptr<Marker>>& GetMarkers() const { return markers_; }
  HkeWorld& GetOwner() const { return owner_; }

 private:
  static inline int instances_ = 1;
  HkeWorld& owner_;
  // The unique pointers keep a marker at a fixed address when the vector grows.
  std::vector<std::unique_ptr<Marker>> markers_;
};
