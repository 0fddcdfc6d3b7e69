// Arbitrary bytes as a movement recording, replayed on a character standing
// on a small level (a floor and a block). The replay must stop at the first
// record it cannot take whole, never read outside the bytes, and leave the
// character at a finite place with a finite velocity; a state record it
// refuses changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files/GFile.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "platform/physics/BulletKit.h"

namespace {

struct Level {
  KitRef<KitWorld> world = GetBulletKit().CreateWorld(KitWorldDesc());
  KitRef<KitBody> character;
  Level() {
    AddBox(Vector(0, -0.5f, 0), Vector(30, 0.5f, 30), KitMotion::Fixed, 1);
    AddBox(Vector(0, 0.25f, 4), Vector(2, 0.25f, 1), KitMotion::Fixed, 1);
    character = AddBox(Vector(0, 1.101f, 0), Vector(0.4f, 1.1f, 0.4f), KitMotion::Keyframed, 23);
  }
  KitRef<KitBody> AddBox(const Vector& centre, const Vector& half, KitMotion motion, uint32_t group) {
    KitRef<KitBoxShape> shape = GetBulletKit().CreateBox(half);
    KitBodyDesc desc;
    desc.shape = shape.Get();
    desc.motion = motion;
    desc.transform.translation = centre;
    desc.filterWord = group;
    KitRef<KitBody> body = GetBulletKit().CreateBody(desc);
    world->AddBody(*body);
    return body;
  }
};

GMemFile* Open(const uint8_t* data, size_t size) {
  auto* file = new GMemFile;
  void* block = std::malloc(size + 1);
  if (size) std::memcpy(block, data, size);
  file->Open(block, long(size), true);
  return file;
}

bool Finite(const MPPlayerController& c) {
  return c.state.position.Finite() && c.state.velocity.Finite() && c.displayPosition.Finite();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Level level;
  MPPlayerControllerInfo info;
  info.position = Vec4(0, 1.101f, 0, 0);
  info.halfExtents = MPPlayerController::HalfExtentsForSize(1.0f);
  level.character->SetPosition(info.position.Xyz());
  MPPlayerController controller(info, *level.world, level.character.Get(),
                                GetEngineCharacterEnvironment());

  // The bytes as one state record's body: refused whole or taken.
  {
    GMemFile* file = Open(data, size);
    const Vec4 position = controller.state.position;
    const int32_t influences = controller.influenceCount;
    if (!controller.ApplyRecordedState(*file) &&
        (!(controller.state.position == position) || controller.influenceCount != influences))
      std::abort();
    delete file;
  }
  if (!Finite(controller)) std::abort();

  // The bytes as a whole recording.
  GMemFile* file = Open(data, size);
  const MPPlayerController::ReplayResult result = controller.ReplayMovement(*file);
  delete file;
  if (!Finite(controller) || result.commands < 0 || result.states < 0 ||
      result.snaps > result.states)
    std::abort();
  return 0;
}
