// MilesEngine's table of loaded sound files.
#include "audio/engine/MilesEngine.h"
#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"

MilesLoadedFile* MilesEngine::FindRecord(const String& normalisedName) const {
  const int32_t* at = fileIndex.Find(normalisedName);
  return at ? files[*at] : nullptr;
}

MilesLoadedFile* MilesEngine::GetFileByName(const char* name) {
  MilesLoadedFile* file = FindRecord(GFileManager::NormalizePath(name));
  return file && file->InMemory() ? file : nullptr;
}

MilesLoadedFile* MilesEngine::GetEmptyFileByName(const char* name) {
  MilesLoadedFile* file = FindRecord(GFileManager::NormalizePath(name));
  return file && !file->InMemory() ? file : nullptr;
}

MilesLoadedFile* MilesEngine::AddFile(const String& normalisedName) {
  auto* file =
      new MilesLoadedFile(normalisedName, defaultVoiceLimit, defaultRestartInterval, Now());
  *fileIndex.Insert(normalisedName) = files.Add(file);
  return file;
}

MilesLoadedFile* MilesEngine::SureGetFile(const char* name) {
  const String key = GFileManager::NormalizePath(name);
  MilesLoadedFile* file = FindRecord(key);
  return file ? file : AddFile(key);
}

void MilesEngine::FreeFileData(MilesLoadedFile* file) {
  if (!file->data) return;
  ail->MemFree(file->data);
  file->data = nullptr;
}

void MilesEngine::PreloadFile(const char* name) {
  Record(0, name);
  if (MilesLoadedFile* file = PrepareSample(name)) --file->users;
}

void MilesEngine::LoadFilesOffMemory() {
  Record(19);
  for (int i = 0; i < files.Size(); ++i) {
    MilesLoadedFile* file = files[i];
    if (file->users > 0 || !file->data) continue;
    FreeFileData(file);
    --filesInMemory;
  }
}

void MilesEngine::SetSoundProperties(String name, int voiceLimit, int restartInterval) {
  Record(20, name, voiceLimit, restartInterval);
  if (name == String("default")) {
    defaultVoiceLimit = voiceLimit;
    defaultRestartInterval = uint32_t(restartInterval);
    return;
  }
  MilesLoadedFile* file = SureGetFile(name.AsChar() ? name.AsChar() : "");
  file->voiceLimit = voiceLimit;
  file->restartInterval = uint32_t(restartInterval);
}

MilesLoadedFile* MilesEngine::PrepareSample(const char* name) {
  const String key = GFileManager::NormalizePath(name);
  MilesLoadedFile* file = FindRecord(key);
  if (file && file->InMemory()) {
    ++file->users;
    return file;
  }
  if (!file) file = AddFile(key);
  int32_t size = 0;
  SoundBlock* data = LoadAndUnpackFile(key.AsChar(), size);
  if (!data) {
    // Said once a name: a game that asks for it every tick is not drowned.
    if (!file->failureSaid)
      GEngineLog.Print("sound: %s not played: the file is missing or holds no sound this "
                       "engine plays (said once)",
                       PrintableText(name ? name : "").c_str());
    file->failureSaid = true;
    return nullptr;
  }
  // Held from here, so the eviction below cannot pick it.
  ++file->users;
  if (filesInMemory > maxFilesInMemory) EvictOneFile();
  file->data = data;
  file->lastUsedTick = Now();
  file->lastStartTick = 0;
  file->users = 1;
  file->playingVoices = 0;
  file->fileSize = size;
  ail->WavInfo(data, file->info);
  ++filesInMemory;
  return file;
}

// The file held by no sound and unused the longest (before this tick) loses
// its data; none when every file in memory is held.
void MilesEngine::EvictOneFile() {
  const uint32_t now = Now();
  MilesLoadedFile* oldest = nullptr;
  uint32_t oldestTick = now;
  for (int i = 0; i < files.Size(); ++i) {
    MilesLoadedFile* file = files[i];
    if (!file->data || file->users > 0 || file->lastUsedTick >= oldestTick) continue;
    oldest = file;
    oldestTick = file->lastUsedTick;
  }
  if (!oldest) return;
  FreeFileData(oldest);
  --filesInMemory;
}

// The library reads the file through the callbacks and reports a missing or
// empty file as a failed read; the file's size comes back with the block, so
// the file is opened once.
SoundBlock* MilesEngine::LoadAndUnpackFile(const char* name, int32_t& size) {
  SoundBlock* raw = ail->FileRead(name);
  if (!raw) {
    ail->LastError();
    ail->FileError();
    return nullptr;
  }
  size = ail->BlockFileSize(raw);
  switch (ail->FileType(raw)) {
    case kSoundFilePCM:
    case kSoundFileADPCM:
    case kSoundFileCodec:
      // The library decoded PCM, ADPCM and codec files alike as it read.
      return raw;
    default:
      ail->MemFree(raw);
      return nullptr;
  }
}
