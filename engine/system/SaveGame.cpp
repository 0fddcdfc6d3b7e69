// Save games and screenshots: the stream's header, its fixed order of
// sections and the audio chunk around the sound state (ORVSystem.h).
#include <climits>
#include <cstdint>

#include "core/base/MessageSink.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/WholeFile.h"
#include "core/files/NamedChunk.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/files/DiskFiles.h"
#include "render/device/RenderDevice.h"
#include "core/system/engine/EngineSeams.h"
#include "system/ORVSystem.h"

namespace {

constexpr const char* kAudioChunkName = "AUDIOv01";
constexpr const char* kScreenshotFolder = "../Data/Screenshots";

bool Put(GFile* file, const void* data, int n) { return file->Write(data, n) > 0; }

// The world's sections after the sound state, in their order, with the
// physics section before them.
constexpr WorldSaveSection kLaterWorldSections[] = {WorldSaveSection::Entities,
                                                    WorldSaveSection::PortalState,
                                                    WorldSaveSection::ZoneState};

}  // namespace

bool ORVSystem::SaveGame(GFile* file) {
  if (!file || !world) return false;
  const EngineSeams& seams = GetEngineSeams();
  seams.world->DeleteDelayedEntities(world);
  if (sound) seams.sound->SaveGamePauseSounds(sound);
  bool ok = Put(file, &kSaveGameToken, 2) && Put(file, &kSaveGameVersion, 4);
  ok = ok && seams.world->SaveSection(world, WorldSaveSection::Glass, file);
  if (ok) {
    NamedChunk chunk(file, kAudioChunkName);
    ok = chunk.Ok() && (!sound || seams.sound->SaveAudio(sound, file)) && chunk.End(file);
  }
  ok = ok && (!physics || seams.physics->SavePhysics(physics, file));
  ok = ok && seams.world->SaveSection(world, WorldSaveSection::Pathfinding, file);
  for (const WorldSaveSection section : kLaterWorldSections)
    ok = ok && seams.world->SaveSection(world, section, file);
  if (sound) seams.sound->SaveGameResumeSounds(sound);
  return ok;
}

bool ORVSystem::LoadGame(GFile* file) {
  if (!file || !world) return false;
  const EngineSeams& seams = GetEngineSeams();
  uint16_t token = 0;
  int32_t version = 0;
  if (file->Read(&token, 2) != 2 || token != kSaveGameToken) return false;
  if (file->Read(&version, 4) != 4) return false;
  if (version != kSaveGameVersion)
    ShowMessageBox("Different save version! Crash possible!", "Error", kMsgTopMost);
  // A glass section naming no pane changes nothing when it is refused, nor
  // does a refused chunk header: the level runs on. A pane refuses its
  // record only once it has been cleared to read it, so a refused section
  // naming panes unloads the level like any later section: a window must
  // not stand open as a hole while play goes on.
  const int64_t glassStart = file->Tell();
  int32_t panes = 0;
  const bool panesRead = file->Read(&panes, 4) == 4;
  if (!panesRead || file->Seek(glassStart, SEEK_SET) != 0) return false;
  bool ok = seams.world->LoadSection(world, WorldSaveSection::Glass, file);
  if (!ok && panes <= 0) return false;
  NamedChunk chunk;
  if (ok && !chunk.Read(file)) return false;

  if (ok && sound) {
    if (chunk.Empty())
      seams.sound->LoadReset(sound);
    else
      ok = seams.sound->LoadAudio(sound, file) && chunk.Contains(file);
  }
  // The next section begins where the chunk says it ends, whatever the
  // sound engine read of it.
  ok = ok && chunk.Skip(file);
  ok = ok && (!physics || seams.physics->LoadPhysics(physics, file));
  ok = ok && seams.world->LoadSection(world, WorldSaveSection::Pathfinding, file);
  ok = ok && seams.world->LoadSection(world, WorldSaveSection::Entities, file);
  if (ok) {
    World* level = world;
    GScript.DoString("SaveGame:AfterLoadEntities()");
    // Scripts that dropped the level meanwhile leave nothing to restore
    // the switches into.
    if (world != level) return false;
  }
  ok = ok && seams.world->LoadSection(world, WorldSaveSection::PortalState, file);
  ok = ok && seams.world->LoadSection(world, WorldSaveSection::ZoneState, file);
  if (!ok) {
    // Part of the state is already restored: the level cannot go on half
    // restored, so it ends here and the scripts load a level again.
    GEngineLog.Write("save game refused: the level was unloaded");
    if (sound) seams.sound->LoadReset(sound);
    seams.world->Release(world);
  }
  return ok;
}

bool ORVSystem::SaveGameFile(const char* path) {
  if (!path || !*path) return false;
  GMemFile stream;
  if (!stream.OpenGrowable(path, "", nullptr)) return false;
  if (!SaveGame(&stream)) return false;
  const String resolved(disk::ResolveForWrite(path).c_str());
  return disk::ReplaceFile(resolved.AsChar(), stream.GetPtr(), size_t(stream.GetSize()));
}

bool ORVSystem::LoadGameFile(const char* path) {
  if (!path || !*path) return false;
  GFile* file = GFileMan.CreateFileReader(path, "rb");
  if (!file) return false;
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
