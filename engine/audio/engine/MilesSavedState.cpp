// MilesEngine's saved audio state: settings, file records, pause levels,
// streams and logical sounds, written into a save game's audio chunk or a
// demo's start and read back so that the game sounds as it did.
//
//   uint16 0x5E60; 21 four-byte settings (falloff, files in memory, world
//   and default low pass, privileged multiplier, target speed, speed start
//   and end ticks (raw), current speed, obstruction rise, fall, reserved,
//   near and far level, near and far distance, next 2D and 3D handle, the
//   sleep, menu and save-game pause levels);
//   int32 file count, per file: name, age of last use, age of last start,
//   restart interval, voice limit, playing voices, users (both recounted on
//   loading), uint8 in memory;
//   int32 pause-stack length, per entry: uint8 1 for a level (then int32 n,
//   n slot indices, int32 n, n was-playing bytes), 0 for a free number;
//   uint16 0x5F00, int32 slot count, per slot: uint8 used, and for a used
//   one its name, low pass, base rate, volume, loop count, position (ms);
//   4 x int32 the SOUND library's stream slots;
//   uint16 0x5F01, int32 n, n 2D sound records; uint16 0x5F02, int32 n, n 3D
//   sound records; uint16 0x5F03. Sounds marked don't-save are left out.
//
// The state comes from outside (save files, demos): every count is checked
// against the bytes left before anything is allocated, every value against
// its range, and a state that fails anywhere leaves the engine empty (as
// LoadReset leaves it), never half restored.
#include <cmath>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundRecordIO.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"

namespace {

constexpr uint16_t kStateTag = 0x5E60;
constexpr uint16_t kStreamsTag = 0x5F00;
constexpr uint16_t kSounds2DTag = 0x5F01;
constexpr uint16_t kSounds3DTag = 0x5F02;
constexpr uint16_t kEndTag = 0x5F03;

// The smallest record of each kind, for the checks of counts.
constexpr int kFileRecordMin = 4 + 1 + 6 * 4 + 1;
constexpr int kSoundRecordMin = 2 + 40;

struct SavedFile {
  String name;
  uint32_t lastUsed = 0, lastStart = 0;
  int32_t restartInterval = 0, voiceLimit = 0;
  bool inMemory = false;
};

struct SavedSlot {
  bool used = false;
  String name;
  float lowPass = 1, volume = 0;
  int32_t baseRate = 0, loopCount = 1, position = 0;
};

// The count that follows, refused when even records of the least size
// would not fit in what is left.
int32_t Count(SoundRecordReader& in, int leastRecord) {
  const int32_t n = in.Int();
  in.Check(n >= 0 && int64_t(n) * leastRecord <= in.Left());
  return in.Ok() ? n : 0;
}

// The sound records after the streams, each checked against the pause
// levels given, as LoadAudio reads them.
bool CheckSoundRecords(GFile* in, SoundRecordReader& r, const DynamicArray<PauseLevel*>& levels) {
  if (!ReadTag(in, kSounds2DTag)) return false;
  const int32_t count2D = Count(r, kSoundRecordMin);
  for (int i = 0; r.Ok() && i < count2D; ++i)
    if (!Miles2DSound::CheckRecord(in, r.Now(), levels)) return false;
  if (!r.Ok() || !ReadTag(in, kSounds3DTag)) return false;
  const int32_t count3D = Count(r, kSoundRecordMin);
  for (int i = 0; r.Ok() && i < count3D; ++i)
    if (!Miles3DSound::CheckRecord(in, r.Now(), levels)) return false;
  return r.Ok() && ReadTag(in, kEndTag);
}

}  // namespace

bool MilesEngine::SaveAudio(GFile* out) {
  if (!out || !out->PutToken(kStateTag)) return false;
  const uint32_t now = Now();
  SoundRecordWriter w(out, now);
  w.Float(falloffSpeed);
  w.Int(filesInMemory);
  w.Float(globalLowPass);
  w.Float(defaultLowPass);
  w.Float(privilegedMultiplier);
  w.Float(targetSpeed);
  w.Int(int32_t(speedStartTick));
  w.Int(int32_t(speedEndTick));
  w.Float(currentSpeed);
  w.Float(obstructionRiseTime);
  w.Float(obstructionFallTime);
  w.Float(obstructionReserved);
  w.Float(obstructionNearLevel);
  w.Float(obstructionFarLevel);
  w.Float(obstructionNearDistance);
  w.Float(obstructionFarDistance);
  w.Int(nextHandle2D);
  w.Int(nextHandle3D);
  w.Int(sleepPauseLevel);
  w.Int(menuPauseLevel);
  w.Int(saveGamePauseLevel);

  w.Int(files.Size());
  for (int i = 0; i < files.Size(); ++i) {
    const MilesLoadedFile* file = files[i];
    SoundRecordWriter at(out, Now());
    at.Text(file->name);
    at.Age(file->lastUsedTick);
    at.Age(file->lastStartTick);
    at.Int(int32_t(file->restartInterval));
    at.Int(file->voiceLimit);
    at.Int(file->playingVoices);
    at.Int(file->users);
    at.Byte(file->InMemory() ? 1 : 0);
  }

  w.Int(pauseStack.Size());
  for (int i = 0; i < pauseStack.Size(); ++i) {
    const PauseLevel* level = pauseStack[i];
    w.Byte(level ? 1 : 0);
    if (!level) continue;
    w.Int(level->streams.Size());
    for (int j = 0; j < level->streams.Size(); ++j) w.Int(level->streams[j]);
    w.Int(level->streamsPlaying.Size());
    for (int j = 0; j < level->streamsPlaying.Size(); ++j) w.Byte(level->streamsPlaying[j]);
  }

  if (!out->PutToken(kStreamsTag)) return false;
  w.Int(streams.Size());
  for (int i = 0; i < streams.Size(); ++i) {
    const StreamingSound& slot = streams[i];
    w.Byte(slot.used);
    if (!slot.used) continue;
    w.Text(slot.name);
    w.Float(slot.lowPass);
    w.Int(slot.baseRate);
    w.Float(slot.volume);
    w.Int(slot.loopCount);
    w.Int(ail->StreamPosition(slot.stream));
  }
  for (int i = 0; i < kScriptStreamSlots; ++i) w.Int(ScriptStreamSlots()[i]);

  bool ok = out->PutToken(kSounds2DTag);
  int count = 0;
  for (int i = 0; i < sounds2D.Size(); ++i)
    if (!(sounds2D[i]->flags & MilesSound::kDontSave)) ++count;
  w.Int(count);
  for (int i = 0; ok && i < sounds2D.Size(); ++i)
    if (!(sounds2D[i]->flags & MilesSound::kDontSave)) ok = sounds2D[i]->Save(out);
  ok = ok && out->PutToken(kSounds3DTag);
  count = 0;
  for (int i = 0; i < sounds3D.Size(); ++i)
    if (!(sounds3D[i]->flags & MilesSound::kDontSave)) ++count;
  if (ok) w.Int(count);
  for (int i = 0; ok && i < sounds3D.Size(); ++i)
    if (!(sounds3D[i]->flags & MilesSound::kDontSave)) ok = sounds3D[i]->Save(out);
  return ok && out->PutToken(kEndTag);
}

bool MilesEngine::LoadAudio(GFile* in, RecordPass pass) {
  if (pass == RecordPass::kApply) LoadReset();
  if (!in || !ReadTag(in, kStateTag)) return false;
  SoundRecordReader r(in, Now());

  // Settings, into locals first.
  const float falloff = r.Float();
  const int32_t inMemory = r.Int();
  const float worldLowPass = r.Float(), ownLowPass = r.Float(), multiplier = r.Float();
  const float target = r.Float();
  const uint32_t speedStart = uint32_t(r.Int()), speedEnd = uint32_t(r.Int());
  const float speed = r.Float();
  float obstruction[7];
  for (float& value : obstruction) value = r.Float();
  const int32_t next2D = r.Int(), next3D = r.Int();
  int32_t outsideLevels[3];
  for (int32_t& level : outsideLevels) level = r.Int();
  r.Check(target > 0 && speed > 0 && next2D >= 0 && next3D >= 0);

  DynamicArray<SavedFile> savedFiles;
  const int32_t fileCount = Count(r, kFileRecordMin);
  for (int i = 0; r.Ok() && i < fileCount; ++i) {
    SavedFile file;
    file.name = r.Name();
    file.lastUsed = r.Tick();
    file.lastStart = r.Tick();
    file.restartInterval = r.Int();
    file.voiceLimit = r.Int();
    r.Int();  // playing voices and users: recounted on loading
    r.Int();
    const uint8_t memory = r.Byte();
    r.Check(memory <= 1);
    file.inMemory = memory == 1;
    savedFiles.Add(file);
  }

  DynamicArray<PauseLevel*> levels;
  const int32_t levelCount = Count(r, 1);
  for (int i = 0; r.Ok() && i < levelCount; ++i) {
    const uint8_t held = r.Byte();
    r.Check(held <= 1);
    if (held != 1) {
      levels.Add(nullptr);
      continue;
    }
    auto* level = new PauseLevel;
    levels.Add(level);
    const int32_t slots = Count(r, 4);
    for (int j = 0; r.Ok() && j < slots; ++j) level->streams.Add(r.Int());
    const int32_t bytes = Count(r, 1);
    r.Check(bytes == slots);
    for (int j = 0; r.Ok() && j < bytes; ++j) {
      const uint8_t playing = r.Byte();
      r.Check(playing <= 1);
      level->streamsPlaying.Add(playing);
    }
  }
  for (const int32_t level : outsideLevels)
    r.Check(level == -1 || (level >= 0 && level < levels.Size() && levels[level]));

  DynamicArray<SavedSlot> slots;
  r.Check(r.Ok() && ReadTag(in, kStreamsTag));
  const int32_t slotCount = Count(r, 1);
  for (int i = 0; r.Ok() && i < slotCount; ++i) {
    SavedSlot slot;
    const uint8_t used = r.Byte();
    r.Check(used <= 1);
    slot.used = used == 1;
    if (slot.used) {
      slot.name = r.Name();
      slot.lowPass = r.Float();
      slot.baseRate = r.Int();
      slot.volume = r.Float();
      slot.loopCount = r.Int();
      slot.position = r.Int();
      r.Check(slot.baseRate >= 0 && slot.volume >= 0 && slot.position >= 0);
    }
    slots.Add(slot);
  }
  int32_t scriptSlots[kScriptStreamSlots];
  for (int32_t& slot : scriptSlots) {
    slot = r.Int();
    r.Check(slot >= -1 && slot < slots.Size());
  }

  if (!r.Ok() || pass == RecordPass::kCheck) {
    // The check reads the sounds too, each against the levels read.
    const bool ok = r.Ok() && CheckSoundRecords(in, r, levels);
    for (int i = 0; i < levels.Size(); ++i) delete levels[i];
    return ok;
  }

  // Everything before the sounds has been read whole: it goes in now.
  falloffSpeed = falloff;
  filesInMemory = inMemory;
  globalLowPass = worldLowPass;
  defaultLowPass = ownLowPass;
  privilegedMultiplier = multiplier;
  targetSpeed = target;
  speedStartTick = speedStart;
  speedEndTick = speedEnd;
  currentSpeed = speed;
  obstructionRiseTime = obstruction[0];
  obstructionFallTime = obstruction[1];
  obstructionReserved = obstruction[2];
  obstructionNearLevel = obstruction[3];
  obstructionFarLevel = obstruction[4];
  obstructionNearDistance = obstruction[5];
  obstructionFarDistance = obstruction[6];
  nextHandle2D = next2D;
  nextHandle3D = next3D;
  sleepPauseLevel = outsideLevels[0];
  menuPauseLevel = outsideLevels[1];
  saveGamePauseLevel = outsideLevels[2];

  for (int i = 0; i < savedFiles.Size(); ++i) {
    const SavedFile& saved = savedFiles[i];
    const String key = GFileManager::NormalizePath(saved.name.AsChar() ? saved.name.AsChar() : "");
    // A name twice in a damaged state keeps its first record.
    if (FindRecord(key)) continue;
    MilesLoadedFile* file = AddFile(key);
    file->lastUsedTick = saved.lastUsed;
    file->lastStartTick = saved.lastStart;
    file->restartInterval = uint32_t(saved.restartInterval);
    file->voiceLimit = saved.voiceLimit;
    // The counts of the voices playing the file and of the sounds holding
    // it are the loaded state's own, whatever the record says: every sound
    // loads virtual, and each adds itself as it names the file below. A
    // count taken from the record would overflow, or would let the file go
    // from memory while a sound still holds it.
    file->playingVoices = 0;
    file->users = 0;
    if (!saved.inMemory) continue;
    int32_t size = 0;
    // A file that cannot be decoded again stays empty: its sounds are
    // silent until it can be prepared again.
    if (SoundBlock* data = LoadAndUnpackFile(key.AsChar(), size)) {
      file->data = data;
      file->fileSize = size;
      ail->WavInfo(data, file->info);
    }
  }

  for (int i = 0; i < levels.Size(); ++i) {
    pauseStack.Add(levels[i]);
    if (!levels[i]) freePauseLevels.Add(i);
  }

  for (int i = 0; i < slots.Size(); ++i) {
    const SavedSlot& saved = slots[i];
    StreamingSound slot;
    slot.lowPass = defaultLowPass;
    const SoundHandle stream =
        saved.used && digitalDriver ? ail->OpenStream(digitalDriver, saved.name.AsChar()) : 0;
    if (!stream) {
      // A stream whose file cannot be opened again is gone: its slot is
      // free, and the levels that held it skip it.
      streams.Add(slot);
      freeStreamSlots.Add(i);
      continue;
    }
    slot.used = 1;
    slot.stream = stream;
    slot.name = saved.name;
    slot.lowPass = saved.lowPass;
    slot.baseRate = saved.baseRate;
    slot.volume = saved.volume;
    slot.loopCount = saved.loopCount;
    streams.Add(slot);
    ail->SetStreamLoopCount(stream, saved.loopCount);
    SetUpStream(i);
    ail->SetStreamPosition(stream, saved.position);
  }
  for (int i = 0; i < kScriptStreamSlots; ++i) ScriptStreamSlots()[i] = scriptSlots[i];

  // The sounds: each record enters its handle, finds its file and joins the
  // level it names. A record refused (or a tag missing) empties everything.
  bool ok = ReadTag(in, kSounds2DTag);
  handles2D.Clear();
  const int32_t count2D = ok ? Count(r, kSoundRecordMin) : 0;
  ok = ok && r.Ok();
  for (int i = 0; ok && i < count2D; ++i) {
    const int before = sounds2D.Size();
    Sound2D_Create(in);
    ok = sounds2D.Size() > before;
  }
  ok = ok && ReadTag(in, kSounds3DTag);
  const int32_t count3D = ok ? Count(r, kSoundRecordMin) : 0;
  ok = ok && r.Ok();
  for (int i = 0; ok && i < count3D; ++i) {
    const int before = sounds3D.Size();
    Sound3D_Create(in);
    ok = sounds3D.Size() > before;
  }
  ok = ok && ReadTag(in, kEndTag);
  if (!ok) {
    LoadReset();
    return false;
  }
  // Handles read from outside never meet the next ones given.
  for (int i = 0; i < sounds2D.Size(); ++i)
    if (sounds2D[i]->handle >= nextHandle2D && sounds2D[i]->handle < INT32_MAX)
      nextHandle2D = sounds2D[i]->handle + 1;
  for (int i = 0; i < sounds3D.Size(); ++i)
    if (sounds3D[i]->handle >= nextHandle3D && sounds3D[i]->handle < INT32_MAX)
      nextHandle3D = sounds3D[i]->handle + 1;
  return true;
}
