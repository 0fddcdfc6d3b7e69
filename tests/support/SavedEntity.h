#pragma once
// An entity that writes and reads a save-game record, for kinds whose
// class is not built (a billboard, a decal): the record's header (kind,
// file name, name, scale, creation flag), its own tag, the base record and
// one float of its own. SavedEntityMakers installs its maker for the kinds
// while it lives.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "world/World.h"
#include "world/entities/Entity.h"
#include "world/entities/EntityRecords.h"

struct SavedEntity : Entity {
  static constexpr uint16_t kTag = 0x7A11;
  explicit SavedEntity(int entityKind) : Entity(entityKind) {}
  float own = 0.0f;
  // Its reader refuses a negative value of its own, which its writer
  // writes all the same (what a setter that takes more than its record's
  // reader once left in a save).
  bool refusesNegative = false;
  bool SaveEntity(GFile* file) override {
    const int32_t k = kind;
    const float s = scale;
    const uint8_t created = 0;
    const bool ok = file->Write(&k, 4) > 0 && SaveString(*file, fileName) &&
                    SaveString(*file, name) && file->Write(&s, 4) > 0 &&
                    file->Write(&created, 1) > 0 && file->PutToken(kTag);
    return ok && Entity::SaveEntity(file) && file->Write(&own, 4) > 0;
  }
  bool SavedRecordStaysInEntity() const override { return true; }
  // Read whole before anything changes, as the engine's classes read theirs.
  bool ReadSavedRecord(GFile* file, RecordPass pass) override {
    uint16_t tag = 0;
    EntityRecord base;
    float value = 0;
    if (file->Read(&tag, 2) != 2 || tag != kTag || !ReadEntityRecord(file, base) ||
        file->Read(&value, 4) != 4)
      return false;
    if (refusesNegative && value < 0) {
      NoteRefusal("its value %g", double(value));
      return false;
    }
    if (pass == RecordPass::kCheck) return CanTakeEntityRecord(base);
    if (!ApplyEntityRecord(base)) return false;
    own = value;
    return true;
  }
};

class SavedEntityMakers {
 public:
  explicit SavedEntityMakers(std::initializer_list<int> entityKinds) : kinds(entityKinds) {
    for (int k : kinds) previous.push_back(World::SetEntityMaker(k, Make<>));
  }
  ~SavedEntityMakers() {
    for (size_t i = 0; i < kinds.size(); ++i) World::SetEntityMaker(kinds[i], previous[i]);
  }
  SavedEntityMakers(const SavedEntityMakers&) = delete;
  SavedEntityMakers& operator=(const SavedEntityMakers&) = delete;

  // Made, placed (unless place is false) and given its float.
  static SavedEntity* Place(World& world, int kind, const char* name, float own,
                            bool place = true) {
    auto* entity = static_cast<SavedEntity*>(world.CreateEntity(kind, "file.bb", name));
    entity->own = own;
    if (place) world.AddEntity(entity);
    return entity;
  }

  // The maker of a saved entity's class (SavedEntity or one derived from it).
  template <class Class = SavedEntity>
  static Entity* Make(World&, EntityCreateArgs& args) {
    auto* entity = new Class(args.kind);
    entity->SetFileAndName(args.fileName, args.fileLength, args.name, args.nameLength);
    return entity;
  }

 private:
  std::vector<int> kinds;
  std::vector<EntityMaker> previous;
};
