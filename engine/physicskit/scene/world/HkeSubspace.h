#pragma once
// Subspace: the scene's simulation island (BEGIN_SUBSPACE): gravity, the
// collision group settings, the rigid body collections and the actions. It
// keeps its default name (Subspace_N) whatever name the block gives, and
// has no report section of its own: its messages land in the world's.

#include <memory>
#include <string_view>
#include <vector>

#include "physicskit/scene/reader/HkeElement.h"

class HkeAction;
class HkeWorld;
class RigidBody;
class RigidBodyCollection;

class Subspace final : public HkeElement {
 public:
  explicit Subspace(HkeWorld& owner);
  ~Subspace() override;

  const char* GetTypeName() const override { return "Subspace"; }
  int GetInstanceCount() const override { return instances_; }
  bool Import(HkeTokenReader& reader, HkeReport& report) override;

  // The body of that name in the collections read so far: the exact name,
  // else the name lower-cased (RigidBodyCollection::FindRigidBody).
  RigidBody* FindRigidBody(std::string_view name) const;

  HkeWorld& GetWorld() const { return owner_; }
  const Vector& GetGravity() const { return gravity_; }
  float GetTolerance() const { return tolerance_; }
  const std::vector<std::unique_ptr<HkeAction>>& GetActions() const { return actions_; }
  const std::vector<std::unique_ptr<RigidBodyCollection>>& GetCollections() const {
    return collections_;
  }

 private:
  void ReadKeys(HkeTokenReader& reader, HkeReport& report);
  void ReadCollection(HkeTokenReader& reader, HkeReport& report);
  void ReadAction(HkeTokenReader& reader, HkeReport& report);

  static inline int instances_ = 1;
  HkeWorld& owner_;
  Vector gravity_{0, 0, 0};
  float tolerance_ = 0;
  std::vector<std::unique_ptr<HkeAction>> actions_;
  std::vector<std::unique_ptr<RigidBodyCollection>> collections_;
};
