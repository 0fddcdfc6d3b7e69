// Save games and screenshots: the stream's header, its fixed order of
// sections and the audio chunk around the sound state (ORVSystem.h).
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/NamedChunk.h"
#include "core/files/WholeFile.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/files/DiskFiles.h"
#include "render/device/RenderDevice.h"
#include "system/ORVSystem.h"
#include "system/links/EngineLinks.h"

namespace {

constexpr const char* kAudioChunkName = "AUDIOv01";
constexpr const char* kScreenshotFolder = "../Data/Screenshots";

bool Put(GFile* file, const void* data, int n) { return file->Write(data, n) > 0; }

// The world's sections after the sound state, in their order, with the
// physics section before them.
constexpr WorldSaveSection kLaterWorldSections[] = {WorldSaveSection::Entities,
                                                    WorldSaveSection::PortalState,
                                                    WorldSaveSection::ZoneState};

// What the log calls a section.
const char* SectionName(WorldSaveSection section) {
  switch (section) {
    case WorldSaveSection::Glass: return "the glass section";
    case WorldSaveSection::Pathfinding: return "the pathfinding section";
    case WorldSaveSection::Entities: return "the entity section";
    case WorldSaveSection::PortalState: return "the portal section";
    case WorldSaveSection::ZoneState: return "the zone section";
  }
  return "a section";
}

// Runs one part of a save or a load while none has failed; the first that
// fails is named.
class Steps {
 public:
  bool Run(const char* part, bool ok) {
    if (failed_) return false;
    if (!ok) failed_ = part;
    return ok;
  }
  bool Ok() const { return !failed_; }
  const char* Failed() const { return failed_ ? failed_ : ""; }

 private:
  const char* failed_ = nullptr;
};

}  // namespace

bool ORVSystem::SaveGame(GFile* file) {
  if (!file) return false;
  if (!world) {
    GEngineLog.Write("save game not written: no level is loaded");
    return false;
  }
  const EngineLinks links = GetEngineLinks();
  links.world->DeleteDelayedEntities(world);
  if (sound) links.sound->SaveGamePauseSounds(sound);
  Steps steps;
  steps.Run("the header", Put(file, &kSaveGameToken, 2) && Put(file, &kSaveGameVersion, 4));
  steps.Run(SectionName(WorldSaveSection::Glass),
            steps.Ok() && links.world->SaveSection(world, WorldSaveSection::Glass, file));
  if (steps.Ok()) {
    NamedChunk chunk(file, kAudioChunkName);
    steps.Run("the sound state",
              chunk.Ok() && (!sound || links.sound->SaveAudio(sound, file)) && chunk.End(file));
  }
  steps.Run("the physics section",
            steps.Ok() && (!physics || links.physics->SavePhysics(physics, file)));
  steps.Run(SectionName(WorldSaveSection::Pathfinding),
            steps.Ok() && links.world->SaveSection(world, WorldSaveSection::Pathfinding, file));
  for (const WorldSaveSection section : kLaterWorldSections)
    steps.Run(SectionName(section),
              steps.Ok() && links.world->SaveSection(world, section, file));
  if (sound) links.sound->SaveGameResumeSounds(sound);
  if (!steps.Ok())
    GEngineLog.Print("save game not written: %s could not be written", steps.Failed());
  return steps.Ok();
}

bool ORVSystem::LoadGame(GFile* file) {
  if (!file || !world) return false;
  const EngineLinks links = GetEngineLinks();
  uint16_t token = 0;
  int32_t version = 0;
  if (file->Read(&token, 2) != 2 || token != kSaveGameToken || file->Read(&version, 4) != 4) {
    GEngineLog.Write("save game refused: the file is no save game");
    return false;
  }
  if (version != kSaveGameVersion)
    ShowMessageBox("Different save version! Crash possible!", "Error", kMsgTopMost);
  // A glass section is refused before it changes anything (a pane whose
  // record it refuses stands as the level made it and the load goes on),
  // and so is the chunk's header: the level runs on.
  Steps steps;
  steps.Run(SectionName(WorldSaveSection::Glass),
            links.world->LoadSection(world, WorldSaveSection::Glass, file));
  NamedChunk chunk;
  if (!steps.Ok() || !chunk.Read(file)) {
    GEngineLog.Print("save game refused at %s (the level runs on)",
                     steps.Ok() ? "the sound state" : steps.Failed());
    return false;
  }
  // A save of another level (or one without the physics section this run
  // reads) is told by its physics section, which follows the sound state:
  // it is looked at first, so such a save is refused before anything
  // changes.
  if (physics) {
    const int64_t soundAt = file->Tell();
    const bool fits = chunk.Skip(file) && links.physics->SaveFitsLevel(physics, file);
    file->Seek(soundAt, SEEK_SET);
    if (!fits) {
      GEngineLog.Write(
          "save game refused at the physics section: it was not saved on this level (the level "
          "runs on)");
      return false;
    }
  }

  if (sound) {
    if (chunk.Empty())
      links.sound->LoadReset(sound);
    else
      steps.Run("the sound state", links.sound->LoadAudio(sound, file) && chunk.Contains(file));
  }
  // The next section begins where the chunk says it ends, whatever the
  // sound engine read of it.
  steps.Run("the sound state", steps.Ok() && chunk.Skip(file));
  steps.Run("the physics section",
            steps.Ok() && (!physics || links.physics->LoadPhysics(physics, file)));
  steps.Run(SectionName(WorldSaveSection::Pathfinding),
            steps.Ok() && links.world->LoadSection(world, WorldSaveSection::Pathfinding, file));
  steps.Run(SectionName(WorldSaveSection::Entities),
            steps.Ok() && links.world->LoadSection(world, WorldSaveSection::Entities, file));
  if (steps.Ok()) {
    World* level = world;
    // script calls SaveGame:AfterLoadEntities(), required: When a save game is loaded
    //   (WORLD.LoadGame), after its entities are back: the game makes its own things again.
    GScript.DoString("SaveGame:AfterLoadEntities()");
    // Scripts that dropped the level meanwhile leave nothing to restore
    // the switches into.
    if (world != level) {
      GEngineLog.Write("save game refused: the scripts unloaded the level while it loaded");
      return false;
    }
  }
  for (const WorldSaveSection section : {WorldSaveSection::PortalState, WorldSaveSection::ZoneState})
    steps.Run(SectionName(section), steps.Ok() && links.world->LoadSection(world, section, file));
  if (!steps.Ok()) {
    // Part of the state is already restored: the level cannot go on half
    // restored, so it ends here and the scripts load a level again.
    GEngineLog.Print("save game refused at %s: the level was unloaded", steps.Failed());
    if (sound) links.sound->LoadReset(sound);
    links.world->Release(world);
  }
  return steps.Ok();
}

bool ORVSystem::SaveGameFile(const char* path) {
  if (!path || !*path) return false;
  GMemFile stream;
  if (!stream.OpenGrowable(path, "", nullptr)) return false;
  if (!SaveGame(&stream)) return false;
  const String resolved(disk::ResolveForWrite(path).c_str());
  errno = 0;
  if (disk::ReplaceFile(resolved.AsChar(), stream.GetPtr(), size_t(stream.GetSize()))) return true;
  // A full disk, a folder that is not there or cannot be written.
  const int error = errno;
  GEngineLog.Print("save game not written to %s: %s", PrintableText(path).c_str(),
                   error ? std::strerror(error) : "the file could not be replaced");
  return false;
}

bool ORVSystem::LoadGameFile(const char* path) {
  if (!path || !*path) return false;
  GFile* file = GFileMan.CreateFileReader(path, "rb");
  if (!file) {
    GEngineLog.Print("save game not loaded from %s: there is no such file",
                     PrintableText(path).c_str());
    return false;
  }
  // The sections read many small fields: they are parsed from the file's
  // bytes in memory (a file from a pack is there already), read with one
  // call.
  if (file->IsMemFile()) {
    const bool ok = LoadGame(file);
    GFileMan.Close(file);
    return ok;
  }
  GMemFile* bytes = ReadIntoMemory(*file);
  GFileMan.Close(file);
  const bool ok = bytes && LoadGame(bytes);
  delete bytes;
  return ok;
}

String ORVSystem::TakeScreenshot() const {
  RenderDevice* device = GetRenderDevice();
  if (!device) return String("");
  if (!disk::IsDirectory(kScreenshotFolder) && !disk::MakeDirectories(kScreenshotFolder)) {
    GEngineLog.Print("Screenshot: cannot make the folder %s", kScreenshotFolder);
    return String("");
  }
  const String name = FirstFreeScreenshotName(kScreenshotFolder);
  if (name.Len() == 0) {
    GEngineLog.Print("Screenshot: every name in %s is taken", kScreenshotFolder);
    return String("");
  }
  if (!device->SaveScreenshot(name.AsChar())) {
    GEngineLog.Print("Screenshot: cannot write %s", name.AsChar());
    return String("");
  }
  return name;
}

String FirstFreeScreenshotName(const char* folder) {
  // Past Shot9999 the number simply grows a digit (Shot10000.bmp).
  for (int n = 0; n < INT_MAX; ++n) {
    String name = String::Sprintf("%s/Shot%04d.bmp", folder, n);
    std::string found;
    if (!disk::Resolve(name.AsChar(), found)) return name;
  }
  return String("");
}
