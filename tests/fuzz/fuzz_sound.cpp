// Arbitrary bytes as a sound file and as saved sound records.
//
// First byte a multiple of 4: the rest is a sound file, decoded by the sound
// library's file reading (libsndfile over the four file callbacks, here over
// memory). First byte 2 (mod 4): the rest is a stream, read the way a
// stream's refill reads it: runs of changing sizes through three passes (so
// the decoder is sent back to the start at each pass's end), a rewind into
// the middle of a pass and an endless loop.
// First byte odd: the rest is a run of saved 2D and 3D sound records, read
// by the sound engine over the in-memory library; every sound read is then
// played, paused, resumed, faded and sped up, so hostile times, loops,
// positions and speeds go through the timeline arithmetic; then they compete
// for two voices of each kind over a few frames. Nothing may crash or leak.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "core/files/GFile.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/SoundFileDecoder.h"
#include "platform/sound/SoundStreamFeed.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/FuzzToneFile.h"

// The engine's private state, reached the way the engine's tests reach it.
class MilesEngineTestAccess {
 public:
  static DynamicArray<PauseLevel*>& PauseStack(MilesEngine& e) { return e.pauseStack; }
};

namespace {

void WriteText(const std::string& path, const std::string& bytes) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

// The file a record names to find a loaded sound (its seeds name it too),
// in the folder each input runs in.
constexpr const char* kTonePath = fuzztone::kName;

struct Memory {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;
} memory;

SoundFileCallbacks MemoryCallbacks() {
  SoundFileCallbacks io;
  io.open = [](const char*, void** handle) -> uint32_t {
    memory.position = 0;
    *handle = &memory;
    return 1;
  };
  io.close = [](void*) {};
  io.seek = [](void* handle, int32_t offset, int32_t type) -> int32_t {
    auto* m = static_cast<Memory*>(handle);
    const int64_t base = type == 1 ? int64_t(m->position) : type == 2 ? int64_t(m->size) : 0;
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m->size)) {
      m->position = 0;
      return 0;
    }
    m->position = size_t(target);
    return int32_t(target);
  };
  io.read = [](void* handle, void* buffer, uint32_t count) -> uint32_t {
    auto* m = static_cast<Memory*>(handle);
    const size_t n = std::min<size_t>(count, m->size - m->position);
    std::memcpy(buffer, m->bytes + m->position, n);
    m->position += n;
    return uint32_t(n);
  };
  return io;
}

void WriteTone(const char* path, int format, int channels, int frames) {
  SF_INFO info = {};
  info.samplerate = 22050;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) return;
  std::vector<short> samples(size_t(frames * channels));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = short(8000 * std::sin(double(i / size_t(channels)) * 0.125));
  sf_writef_short(file, samples.data(), frames);
  sf_close(file);
}

void Exercise(MilesSound& sound, ManualSoundClock& clock) {
  sound.IsPlaying();
  sound.Resume();
  clock.Advance(700);
  sound.UpdateVolumeFade();
  sound.IsPlaying();
  sound.Pause();
  sound.SetLoopCount(0);
  sound.Play();
  sound.SetSoundSpeed(0.5f);
  clock.Advance(1300);
  sound.IsPlaying();
}

void ReadRecords(const uint8_t* bytes, size_t size) {
  FakeSoundLibrary library;
  library.voiceCap2D = 2;
  library.voiceCap3D = 2;
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  engine.Set3DSoundProvider(0);
  engine.PreloadFile(kTonePath);
  DynamicArray<PauseLevel*>& stack = MilesEngineTestAccess::PauseStack(engine);
  stack.Add(new PauseLevel);
  stack.Add(nullptr);
  GMemFile file;
  file.Open(const_cast<uint8_t*>(bytes), long(size), false);
  for (int records = 0; records < 16 && file.Tell() < int64_t(size); ++records) {
    const int64_t at = file.Tell();
    if (Miles2DSound* sound = engine.Find2DSound(engine.Sound2D_Create(&file))) {
      Exercise(*sound, clock);
      continue;
    }
    file.Seek(at, 0);
    if (Miles3DSound* sound = engine.Find3DSound(engine.Sound3D_Create(&file))) {
      Exercise(*sound, clock);
      continue;
    }
    break;
  }
  // The sounds read compete for the few voices over some frames, with the
  // listener walking away, and finish.
  for (int frame = 0; frame < 4; ++frame) {
    engine.SetPlayerPosition(Vector(3, 0, -40.0f * float(frame)));
    engine.Tick(0);
    engine.StopFinishedSounds();
    clock.Advance(900);
  }
}

void DecodeFile(const uint8_t* bytes, size_t size) {
  memory.bytes = bytes;
  memory.size = size;
  FakeSoundLibrary library;
  library.SetFileCallbacks(MemoryCallbacks());
  SoundBlock* block = library.FileRead("input");
  SoundInfo info;
  if (block && library.WavInfo(block, info)) {
    int64_t sum = 0;
    for (int64_t i = 0; i < info.samples * info.channels; ++i) sum += block->Samples()[i];
    (void)sum;
  }
  library.MemFree(block);
}

void StreamFile(const uint8_t* bytes, size_t size) {
  memory.bytes = bytes;
  memory.size = size;
  SoundStreamFeed feed;
  std::string error;
  if (!feed.Open(MemoryCallbacks(), "input", error)) return;
  constexpr int64_t kRun = 4096;
  std::vector<int16_t> out(size_t(2 * kRun));
  SoundStreamFeed::Piece start;
  feed.SetLoops(3);
  // A few bytes of a compressed format may decode to hours: a cap on frames.
  int64_t total = 0;
  for (int64_t run = 1; total < (1 << 20); run = run * 5 % kRun + 1) {
    const int64_t got = feed.Fill(out.data(), run, start);
    if (got == 0) break;
    total += got;
    feed.Advance(start, got - 1);
  }
  feed.Rewind({1, feed.PassFrames() / 2});
  feed.SetLoops(0);
  for (int i = 0; i < 4 && !feed.Finished(); ++i) feed.Fill(out.data(), kRun, start);
}

std::string ReadFileBytes(const std::string& path) {
  std::string out;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof(block), file)) > 0;) out.append(block, got);
    std::fclose(file);
  }
  return out;
}

std::string Prefixed(char kind, const std::string& bytes) { return std::string(1, kind) + bytes; }

void WriteSeeds(const std::string& corpus) {
  struct Seed {
    const char* name;
    int format;
    int channels;
  };
  for (const Seed& s : {Seed{"pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                        Seed{"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
                        Seed{"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1},
                        Seed{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
                        Seed{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
                        Seed{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
                        Seed{"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1}}) {
    const std::string path = fuzzscratch::Path(s.name);
    WriteTone(path.c_str(), s.format, s.channels, 300);
    WriteText(corpus + "/seed_" + s.name, Prefixed('\0', ReadFileBytes(path)));
    WriteText(corpus + "/seed_stream_" + s.name, Prefixed('\2', ReadFileBytes(path)));
  }
  // Records of a playing 2D sound in a pause level and of a moving 3D sound.
  FakeSoundLibrary library;
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  engine.Set3DSoundProvider(0);
  MilesEngineTestAccess::PauseStack(engine).Add(new PauseLevel);
  GMemFile records;
  records.OpenGrowable("records", "", nullptr);
  if (Miles2DSound* flat = engine.Find2DSound(engine.Sound2D_Create(kTonePath, 3))) {
    flat->SetLoopCount(3);
    flat->Play();
    clock.Advance(250);
    flat->SetVolume(0.5f, 2);
    MilesEngineTestAccess::PauseStack(engine)[0]->sounds2D.Add(flat);
    MilesEngineTestAccess::PauseStack(engine)[0]->forget2D.Add(1);
    flat->Save(&records);
  }
  if (Miles3DSound* spatial = engine.Find3DSound(engine.Sound3D_Create(kTonePath, 1))) {
    spatial->SetPosition(Vector(3, 0, 4));
    spatial->SetVelocity(Vector(1, 2, 3));
    spatial->Play();
    spatial->Save(&records);
  }
  const std::string bytes(reinterpret_cast<const char*>(records.GetPtr()),
                          size_t(records.GetSize()));
  WriteText(corpus + "/seed_records", Prefixed('\1', bytes));
}

}  // namespace

// libsndfile 1.2.0 leaves the Vorbis decoder's state behind when it gives up
// on a damaged Ogg stream: a leak inside the library, not in the engine.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzztone::Start(
      argc, argv,
      [](const char* path) { WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 2205); },
      WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const fuzzscratch::WorkIn scratch;
  if (bytes[0] % 2 == 1)
    ReadRecords(bytes + 1, size - 1);
  else if (bytes[0] % 4 == 2)
    StreamFile(bytes + 1, size - 1);
  else
    DecodeFile(bytes + 1, size - 1);
  return 0;
}
