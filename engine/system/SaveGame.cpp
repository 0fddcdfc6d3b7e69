// Save games and screenshots: the stream's header, its fixed order of
// sections and the audio chunk around the sound state (ORVSystem.h).
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/MessageSink.h"
#include "core/files/DataPath.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/files/NamedChunk.h"
#include "core/files/ReadRefusal.h"
#include "core/files/RecordPass.h"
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
// What a save game's file name ends in: the start looks for the leftovers
// of such files.
constexpr const char* kSaveEnding = ".sav";

bool Put(GFile* file, const void* data, int n) { return file->Write(data, n) > 0; }

// The world's sections after the sound state, in their order, with the
// physics section before them.
constexpr WorldSaveSection kLaterWorldSections[] = {WorldSaveSection::Entities,
                                                    WorldSaveSection::PortalState,
                                                    WorldSaveSection::ZoneState};
// The switches that end the stream, read after the scripts' hook.
constexpr WorldSaveSection kSwitchSections[] = {WorldSaveSection::PortalState,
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
  const EngineLinks links = GetEngineLinks();
  // A level unloaded (by WORLD.Release, or a load that failed after its
  // check) leaves a world with nothing a save could restore into a level.
  if (!world || !links.world->HoldsLevel(world)) {
    GEngineLog.Write("save game not written: no level is loaded");
    return false;
  }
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

bool ORVSystem::ReadSaveGame(GFile* file, SectionPass pass, const char*& refusedSection) {
  const EngineLinks links = GetEngineLinks();
  const RecordPass records = pass == SectionPass::kApply ? RecordPass::kApply : RecordPass::kCheck;
  Steps steps;
  steps.Run(SectionName(WorldSaveSection::Glass),
            links.world->LoadSection(world, WorldSaveSection::Glass, file, pass));
  NamedChunk chunk;
  steps.Run("the sound state", steps.Ok() && chunk.Read(file));
  if (steps.Ok() && sound) {
    if (chunk.Empty()) {
      // A save made without sound empties the sound state.
      if (pass == SectionPass::kApply) links.sound->LoadReset(sound);
    } else {
      steps.Run("the sound state",
                links.sound->LoadAudio(sound, file, records) && chunk.Contains(file));
    }
  }
  // The next section begins where the chunk says it ends, whatever the
  // sound engine read of it.
  steps.Run("the sound state", steps.Ok() && chunk.Skip(file));
  steps.Run("the physics section",
            steps.Ok() && (!physics || links.physics->LoadPhysics(physics, file, records)));
  steps.Run(SectionName(WorldSaveSection::Pathfinding),
            steps.Ok() && links.world->LoadSection(world, WorldSaveSection::Pathfinding, file, pass));
  steps.Run(SectionName(WorldSaveSection::Entities),
            steps.Ok() && links.world->LoadSection(world, WorldSaveSection::Entities, file, pass));
  if (steps.Ok() && pass == SectionPass::kApply) {
    World* level = world;
    const uint32_t released = links.world->LevelsReleased(world);
    // script calls SaveGame:AfterLoadEntities(), required: When a save game is loaded
    //   (WORLD.LoadGame), after its entities are back: the game makes its own things again. It
    //   must not unload or play a level there (WORLD.Release, WORLD.LoadMap): the load then
    //   answers false, the restored entities gone with their level. Portals, anti-portals and
    //   death zones it deletes there leave their switches unrestored. A script error in it is
    //   said as any other and the load still answers true.
    GScript.DoString("SaveGame:AfterLoadEntities()");
    // Scripts that dropped the level meanwhile leave nothing to restore
    // the switches into.
    if (ScriptsDroppedLevel(level, released)) {
      refusedSection = "the portal section: the scripts unloaded the level while it loaded";
      return false;
    }
    // The switches were checked against the level before the scripts ran;
    // lists the scripts changed meanwhile (a deleted anti-portal) no longer
    // match them, and the switches stay as the scripts left them.
    const int64_t switchesAt = file->Tell();
    bool fit = true;
    for (const WorldSaveSection section : kSwitchSections)
      fit = fit && links.world->LoadSection(world, section, file, SectionPass::kCheck);
    if (!fit) {
      ClearRefusal();
      GEngineLog.Write(
          "save game: the scripts changed the level's portals or death zones while it loaded: "
          "their switches stay as the scripts left them");
      return true;
    }
    steps.Run("the portal section", file->Seek(switchesAt, SEEK_SET) == 0);
  }
  for (const WorldSaveSection section : kSwitchSections)
    steps.Run(SectionName(section),
              steps.Ok() && links.world->LoadSection(world, section, file, pass));
  refusedSection = steps.Failed();
  return steps.Ok();
}

bool ORVSystem::ScriptsDroppedLevel(const World* level, uint32_t released) const {
  return world != level || GetEngineLinks().world->LevelsReleased(world) != released;
}

namespace {

// "<name>: <section>, <record>: <value>" for the log, from the notes the
// readers left (ReadRefusal.h), or where the reading stopped.
std::string DescribeRefusal(const char* name, const char* section, GFile* file) {
  const ReadRefusal notes = TakeRefusal();
  std::string text = PrintableText(name && *name ? name : "the save").c_str();
  text += std::string(": ") + section;
  if (!notes.record.empty()) text += ", " + notes.record;
  if (!notes.value.empty())
    text += ": " + notes.value;
  else if (file->Tell() >= int64_t(file->GetSize()))
    text += ": the file ends inside it";
  else
    text += ": a value it cannot take before byte " + std::to_string(file->Tell());
  return text;
}

}  // namespace

bool ORVSystem::LoadGame(GFile* file) { return LoadGameNamed(file, file ? file->GetName() : ""); }

bool ORVSystem::LoadGameNamed(GFile* file, const char* name) {
  if (!file || !world) return false;
  const EngineLinks links = GetEngineLinks();
  ClearRefusal();
  uint16_t token = 0;
  int32_t version = 0;
  if (file->Read(&token, 2) != 2 || token != kSaveGameToken || file->Read(&version, 4) != 4) {
    GEngineLog.Print("save game refused: %s: the file is no save game (the level runs on)",
                     PrintableText(name && *name ? name : "the save").c_str());
    return false;
  }
  if (version != kSaveGameVersion)
    ShowMessageBox("Different save version! Crash possible!", "Error", kMsgTopMost);
  // Every section is read and checked before any is applied: a save
  // refused anywhere leaves the level as it was.
  const int64_t start = file->Tell();
  const char* refused = "";
  if (!ReadSaveGame(file, SectionPass::kCheck, refused)) {
    links.world->DropCheckedEntities(world);
    GEngineLog.Print("save game refused: %s (the level runs on)",
                     DescribeRefusal(name, refused, file).c_str());
    return false;
  }
  ClearRefusal();
  World* level = world;
  const uint32_t released = links.world->LevelsReleased(world);
  if (file->Seek(start, SEEK_SET) == 0 && ReadSaveGame(file, SectionPass::kApply, refused))
    return true;
  // The scripts' AfterLoadEntities dropped the level (or played one again
  // in the same world): whatever is there now is theirs.
  if (ScriptsDroppedLevel(level, released)) {
    GEngineLog.Print("save game refused: %s: %s",
                     PrintableText(name && *name ? name : "the save").c_str(), refused);
    return false;
  }
  // The check passed and the apply did not: part of the state is already
  // restored, and the level cannot go on half restored.
  GEngineLog.Print("save game refused: %s: the level was unloaded",
                   DescribeRefusal(name, refused, file).c_str());
  links.world->DropCheckedEntities(world);
  if (sound) links.sound->LoadReset(sound);
  links.world->Release(world);
  return false;
}

bool ORVSystem::SaveGameFile(const char* path) {
  if (!path || !*path) return false;
  GMemFile stream;
  if (!stream.OpenGrowable(path, "", nullptr)) return false;
  if (!SaveGame(&stream)) return false;
  // Read back through the checks a load makes, against the level that
  // wrote it: a save its load would refuse never replaces the last one.
  GMemFile written;
  const char* refused = "";
  ClearRefusal();
  if (!written.Open(stream.GetPtr(), long(stream.GetSize()), false)) return false;
  written.Seek(6, SEEK_SET);
  if (!ReadSaveGame(&written, SectionPass::kReadBack, refused)) {
    GEngineLog.Print("save game not written: %s would not load (the last save stays)",
                     DescribeRefusal(path, refused, &written).c_str());
    return false;
  }
  const String resolved(disk::ResolveForWrite(path).c_str());
  // What a save killed while it wrote left beside the file goes now.
  disk::RemoveLeftoverTemporaries(resolved.AsChar());
  errno = 0;
  if (disk::ReplaceFile(resolved.AsChar(), stream.GetPtr(), size_t(stream.GetSize()))) return true;
  // A full disk, a folder that is not there or cannot be written.
  const int error = errno;
  GEngineLog.Print("save game not written to %s: %s", PrintableText(path).c_str(),
                   error ? std::strerror(error) : "the file could not be replaced");
  return false;
}

void ORVSystem::RemoveSaveLeftovers() {
  // The folder is looked for as the saves' own paths are (the default
  // "../data/" is the sample's "Data" on disk): listed as named, it would
  // not be there.
  std::string data = GetDataFolder();
  std::string named = data, onDisk;
  while (named.size() > 1 && (named.back() == '/' || named.back() == '\\')) named.pop_back();
  if (named != "/" && disk::Resolve(named, onDisk)) data = onDisk + "/";
  int removed = disk::RemoveLeftoverTemporariesIn(data.c_str(), kSaveEnding);
  std::vector<disk::Entry> entries;
  if (disk::List(data.c_str(), entries))
    for (const disk::Entry& entry : entries)
      if (entry.isDirectory && entry.name != "." && entry.name != "..")
        removed += disk::RemoveLeftoverTemporariesIn((data + entry.name).c_str(), kSaveEnding);
  if (removed > 0)
    GEngineLog.Print("removed %d temporary file(s) of saves that did not finish", removed);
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
    const bool ok = LoadGameNamed(file, path);
    GFileMan.Close(file);
    return ok;
  }
  GMemFile* bytes = ReadIntoMemory(*file);
  GFileMan.Close(file);
  const bool ok = bytes && LoadGameNamed(bytes, path);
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
