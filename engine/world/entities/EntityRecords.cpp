// The entity's records: the level and save-game record, the per-frame demo
// record and the demo creation record. The base entity has no record
// format yet: writing and reading fail (false), so a save or a demo that
// holds entities is refused rather than written short. The creation
// record's base part is read by the demo player itself, so DemoReadFull
// has nothing of its own to read.
#include "world/entities/Entity.h"

bool Entity::LoadEntity(GFile*) { return false; }
bool Entity::SaveEntity(GFile*) { return false; }
bool Entity::DemoReadEntity(GFile*) { return false; }
bool Entity::DemoWriteEntity(GFile*) { return false; }
bool Entity::DemoReadFull(GFile*) { return true; }
bool Entity::DemoWriteFull(GFile*) { return false; }
