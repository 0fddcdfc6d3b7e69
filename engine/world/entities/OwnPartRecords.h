#pragma once
// The records of an entity class whose own part follows the base part
// (decals, trails): the level and save-game record is the head the world's
// loader reads, the class's tag, the base record and the own part; the demo
// creation record is the base creation part and the own part. The own part
// is read and checked whole before anything changes, the base record's
// fields are applied only then.
//
// The class (a friend of OwnPartRecords<Class>) has: struct OwnPart,
// bool WriteOwnPart(GFile*) const, static bool ReadOwnPart(GFile*,
// OwnPart&) and void ApplyOwnPart(OwnPart&).
#include <cstdint>

#include "core/base/String.h"
#include "core/files/GFile.h"
#include "world/entities/Entity.h"
#include "world/entities/EntityRecords.h"

// Whether every value is finite.
bool AllFinite(const float* values, int n);
// int32 count with the terminator, then the bytes and the terminator.
bool PutCountedText(GFile* file, const String& text);

template <class Class>
struct OwnPartRecords {
  static bool Save(Class& entity, GFile* file, uint16_t tag) {
    return file && WriteEntityRecordHead(file, entity, entity.scale, 0, tag) &&
           entity.WriteOwnPart(file);
  }
  static bool Load(Class& entity, GFile* file, uint16_t tag, RecordPass pass) {
    if (!file) return false;
    uint16_t read = 0;
    EntityRecord base;
    typename Class::OwnPart part;
    if (file->Read(&read, 2) != 2 || read != tag || !ReadEntityRecord(file, base) ||
        !Class::ReadOwnPart(file, part))
      return false;
    if (pass == RecordPass::kCheck) return entity.CanTakeEntityRecord(base);
    if (!entity.ApplyEntityRecord(base)) return false;
    entity.ApplyOwnPart(part);
    return true;
  }
  static bool DemoWrite(Class& entity, GFile* file) {
    return file && entity.Entity::DemoWriteFull(file) && entity.WriteOwnPart(file);
  }
  static bool DemoRead(Class& entity, GFile* file) {
    typename Class::OwnPart part;
    if (!file || !entity.Entity::DemoReadFull(file) || !Class::ReadOwnPart(file, part))
      return false;
    entity.ApplyOwnPart(part);
    return true;
  }
};
