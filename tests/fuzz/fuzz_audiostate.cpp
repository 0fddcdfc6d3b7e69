// Arbitrary bytes as the saved audio state (the audio chunk of a save game,
// the state a demo starts from), read by the sound engine over the
// in-memory library the way a demo's start reads it (LoadAudio, then the
// save game's pause level resumed).
//
// What the reader promises, checked on every input:
//   - a state it refuses leaves the engine as LoadReset leaves it (the
//     state it saves then is that of an engine just emptied);
//   - a state it takes saves, what it saved loads into a second engine, and
//     that engine's save loads into a third and saves back byte for byte;
//   - whatever it took then plays: the sounds, streams and pause levels go
//     through the engine's frame updates, the levels are resumed, the
//     engine reset and emptied. Nothing may crash or leak.
//
// The seeds (written into an empty corpus folder) are states the engine
// itself saved: an empty engine, and one with files in memory, playing and
// paused 2D and 3D sounds, streams named by the SOUND library's slots, the
// owners' pause levels (one freed in the middle) and a speed blend under way.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "tests/fuzz/FuzzToneFile.h"

namespace {

// The sound every seed names, in the folder each input runs in.
constexpr const char* kTonePath = fuzztone::kName;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "saved audio state: %s\n", what);
  std::abort();
}

std::vector<uint8_t> Saved(MilesEngine& engine) {
  GMemFile out;
  out.OpenGrowable("state", "", nullptr);
  Require(engine.SaveAudio(&out), "a state that loaded does not save");
  return std::vector<uint8_t>(out.GetPtr(), out.GetPtr() + out.GetSize());
}

// A save game and a demo's start save with every sound paused in the save
// game's level, and resume after.
std::vector<uint8_t> SavedAsTheGameSaves(MilesEngine& engine) {
  engine.SaveGame_PauseSounds();
  std::vector<uint8_t> bytes = Saved(engine);
  engine.SaveGame_ResumeSounds();
  return bytes;
}

bool Load(MilesEngine& engine, const uint8_t* bytes, size_t size) {
  GMemFile in;
  in.Open(const_cast<uint8_t*>(bytes), long(size), false);
  return engine.LoadAudio(&in);
}

// An engine over the in-memory library with its 3D provider open and two
// voices of each kind, so loaded sounds compete for them.
struct Rig {
  FakeSoundLibrary library;
  ManualSoundClock clock{100000};
  MilesEngine engine{library, clock};
  Rig() {
    library.voiceCap2D = 2;
    library.voiceCap3D = 2;
    library.clock = [this] { return clock.Now(); };
    engine.Set3DSoundProvider(0);
  }
};

// What a loaded state goes through in a game: frames with the listener
// walking, the script slots' streams played, every level resumed, a reset,
// and a save game's pause and resume.
void Play(Rig& rig) {
  MilesEngine& engine = rig.engine;
  for (int i = 0; i < MilesEngine::kScriptStreamSlots; ++i) {
    const int slot = MilesEngine::ScriptStreamSlots()[i];
    engine.StreamingSound_Resume(slot);
    engine.StreamingSound_SetVolume(slot, 0.5f);
  }
  for (int frame = 0; frame < 6; ++frame) {
    engine.SetPlayerPosition(Vector(3, 0, -25.0f * float(frame)));
    engine.Tick(0.04f);
    engine.StopFinishedSounds();
    rig.clock.Advance(frame == 3 ? 5000 : 300);
    if (frame == 2)
      for (int level = 0; level < 4; ++level) engine.ResumeSounds(level);
  }
  engine.Reset();
  engine.SaveGame_PauseSounds();
  engine.SaveGame_ResumeSounds();
  engine.Tick(0.04f);
  engine.StopFinishedSounds();
}

void WriteSeeds(const std::string& corpus) {
  {
    Rig empty;
    fuzztone::WriteBytes(corpus + "/seed_empty", Saved(empty.engine));
  }
  Rig rig;
  MilesEngine& engine = rig.engine;
  engine.SetSoundProperties(kTonePath, 3, 50);
  engine.PreloadFile(kTonePath);
  engine.SetSpeed(0.5f, 2);
  engine.SetLowPass(0.6f);
  engine.SetObstructionProperties(0.2f, 0.5f, 0.5f, 0.8f, 0.3f, 10, 80);
  const int flat = engine.Sound2D_Create(kTonePath, 3);
  engine.Sound2D_SetLoopCount(flat, 2);
  engine.Sound2D_Play(flat);
  const int kept = engine.Sound2D_CreateEx(kTonePath, 1, 0.5f, true, true, false, 0.2f, false);
  engine.Sound2D_SetVolume(kept, 0.25f, 1);
  engine.Sound2D_Play(kept);
  const int spatial = engine.Sound3D_CreateEx(kTonePath, 2, true, 0, Vector(5, 0, 5), 1, 40, 0.9f,
                                              false, false, true, 0.5f);
  engine.Sound3D_SetVelocity(spatial, Vector(1, 0, -1));
  engine.Sound3D_PlayAndForget(engine.Sound3D_Create(kTonePath, 1));
  const int music = engine.StreamingSound_Create(kTonePath);
  engine.StreamingSound_SetLoopCount(music, 0);
  engine.StreamingSound_Play(music);
  const int quiet = engine.StreamingSound_Create(kTonePath);
  engine.StreamingSound_SetLowPass(quiet, 0.5f);
  MilesEngine::ScriptStreamSlots()[0] = music;
  MilesEngine::ScriptStreamSlots()[3] = quiet;
  rig.clock.Advance(250);
  // The menu's level, one freed in the middle, the sleeping window's and
  // the save game's own.
  engine.menuPauseLevel = engine.PauseCurrentlyPlayingSounds();
  engine.Sound2D_Play(flat);
  const int freed = engine.PauseCurrentlyPlayingSounds();
  engine.Sound3D_Play(spatial);
  engine.sleepPauseLevel = engine.PauseCurrentlyPlayingSounds();
  engine.ResumeSounds(freed);
  engine.Sound2D_Resume(kept);
  fuzztone::WriteBytes(corpus + "/seed_game", SavedAsTheGameSaves(engine));
  engine.LoadReset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GEngineLog.SetTerminal(false);
  fuzztone::Start(argc, argv, fuzztone::WriteTone, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fuzzscratch::WorkIn scratch;
  Rig rig;
  if (!Load(rig.engine, bytes, size)) {
    Rig emptied;
    emptied.engine.LoadReset();
    Require(Saved(rig.engine) == Saved(emptied.engine), "a refused state left something behind");
    return 0;
  }
  rig.engine.SaveGame_ResumeSounds();
  std::vector<uint8_t> saved = SavedAsTheGameSaves(rig.engine);
  // The first save may differ from the next: it leaves out what the input
  // held that a save does not keep (sounds marked don't-save, whose holds
  // on their files it still writes; streams whose files did not open).
  // From then on a state saves back what it loaded.
  for (int generation = 0; generation < 2; ++generation) {
    Rig again;
    Require(Load(again.engine, saved.data(), saved.size()), "a saved state does not load");
    again.engine.SaveGame_ResumeSounds();
    const std::vector<uint8_t> next = SavedAsTheGameSaves(again.engine);
    Require(generation == 0 || next == saved, "a saved state does not save back the same");
    saved = next;
  }
  Play(rig);
  SavedAsTheGameSaves(rig.engine);
  rig.engine.LoadReset();
  return 0;
}
