// Arbitrary bytes as the sound blocks of a demo's frames, played back.
//
// The first byte chooses: bit 0 set, every other frame is skipped (as a
// demo played faster than it was recorded skips); bit 1 set, the starting
// state is discarded (a reset start). The rest is one frame's block after
// another, replayed by an audio recorder into a sound engine over the
// in-memory library that holds a 2D and a 3D sound, a stream and a file,
// so recorded handles find sounds to act on. Between frames the engine
// runs its frame update and the clock moves on. Playback stops at the
// first refused block, as the demo's would. Nothing may crash or leak.
//
// The seeds (written into an empty corpus folder) are blocks the recorder
// itself wrote while the engine made every kind of call it records, with
// stream calls and unknown opcodes added by hand.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "audio/recorder/AudioCallCodec.h"
#include "audio/recorder/AudioRecorder.h"
#include "core/files/GFile.h"
#include "core/system/diagnostics/EngineLog.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "tests/fuzz/FuzzToneFile.h"

namespace {

// The sound every seed names, in the folder each input runs in.
constexpr const char* kTonePath = fuzztone::kName;

// The engine a demo plays into: a file, a playing 2D sound (handle 0), a
// placed 3D sound (handle 0) and a stream (slot 0).
void SetUpGame(MilesEngine& engine) {
  engine.Set3DSoundProvider(0);
  engine.PreloadFile(kTonePath);
  engine.Sound2D_Play(engine.Sound2D_Create(kTonePath, 3));
  engine.Sound3D_SetPosition(engine.Sound3D_Create(kTonePath, 1), Vector(3, 0, 4));
  engine.StreamingSound_Create(kTonePath);
}

void Play(const uint8_t* bytes, size_t size) {
  FakeSoundLibrary library;
  library.voiceCap2D = 2;
  library.voiceCap3D = 2;
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  SetUpGame(engine);
  GMemFile state;
  state.OpenGrowable("state", "", nullptr);
  engine.SaveAudio(&state);
  GMemFile start;
  start.Open(state.GetPtr(), long(state.GetSize()), false);

  AudioRecorder recorder(&engine);
  recorder.StartPlaying(&start, (bytes[0] & 2) != 0);
  const std::span<const uint8_t> blocks(bytes + 1, size - 1);
  size_t at = 0;
  for (int frame = 0; frame < 64 && at < blocks.size(); ++frame) {
    size_t consumed = 0;
    const bool skip = (bytes[0] & 1) && frame % 2 == 1;
    if (recorder.UpdatePlaying(blocks.subspan(at), skip, consumed) == AudioBlockResult::kRefused)
      break;
    at += consumed;
    engine.Tick(0.04f);
    engine.StopFinishedSounds();
    clock.Advance(40);
  }
}

void Append(std::vector<uint8_t>& to, const DynamicArray<uint8_t>& block) {
  to.insert(to.end(), block.Elements(), block.Elements() + block.Size());
}

void WriteSeeds(const std::string& corpus) {
  FakeSoundLibrary library;
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  SetUpGame(engine);
  AudioRecorder recorder(&engine);
  GMemFile state;
  state.OpenGrowable("state", "", nullptr);
  recorder.StartRecording(&state);

  // Frame 1: the mix, the room, the listener and the files.
  engine.SetSpeed(0.5f, 1);
  engine.SetLowPass(0.4f);
  engine.SetMasterVolumeLevel(0.8f);
  engine.SetFalloffSpeed(2);
  engine.SetStreamingVolume(0.5f);
  engine.Set3DDigitalEffectsVolume(0.7f);
  engine.SetSpeakerType(4);
  engine.SetSpeakersFlip(true);
  engine.SetSoundSpeedRandomizer(0.1f);
  engine.SetAllSoundsToLowPass(0.9f);
  engine.SetDefaultObstruction(true);
  engine.SetObstructionProperties(0.2f, 0.5f, 0.5f, 1, 0.3f, 14, 100);
  engine.SetRoom(7, false);
  engine.SetRoomIntensity2D(0.5f, 1);
  engine.SetRoomIntensity3D(0.25f, 2);
  engine.SetPlayerPosition(Vector(1, 2, 3));
  engine.SetPlayerVelocity(Vector(0, 0, 4));
  engine.SetPlayerOrientation(Vector(0, 0, 1), Vector(0, 1, 0));
  engine.SetSoundProperties(kTonePath, 2, 100);
  engine.PreloadFile(kTonePath);
  DynamicArray<uint8_t> mix;
  recorder.UpdateRecording(mix);

  // Frame 2: 2D sounds.
  const int made2D = engine.Sound2D_CreateEx(kTonePath, 4, 0.5f, false, true, false, 0.3f, false);
  for (int h : {0, made2D}) {
    engine.Sound2D_SetLoopCount(h, 3);
    engine.Sound2D_SetVolume(h, 0.25f, 0.5f);
    engine.Sound2D_NoSpeedRandomize(h);
    engine.Sound2D_SetSoundSpeed(h, 1.5f);
    engine.Sound2D_SetAlwaysSameSpeed(h, true);
    engine.Sound2D_SetLowPass(h, 0.6f);
    engine.Sound2D_SetDontSave(h);
    engine.Sound2D_Play(h);
    engine.Sound2D_Stop(h);
    engine.Sound2D_Resume(h);
  }
  engine.Sound2D_PlayAndForget(engine.Sound2D_Create(kTonePath, 2));
  engine.Sound2D_Forget(made2D);
  engine.Sound2D_Delete(0);
  DynamicArray<uint8_t> flat;
  recorder.UpdateRecording(flat);

  // Frame 3: 3D sounds.
  const int made3D = engine.Sound3D_CreateEx(kTonePath, 2, true, 2, Vector(5, 0, 5), 1, 40, 0.9f,
                                             false, false, true, 0.5f);
  for (int h : {0, made3D}) {
    engine.Sound3D_SetPosition(h, Vector(-4, 1, 8));
    engine.Sound3D_SetLoopCount(h, 0);
    engine.Sound3D_SetVolume(h, 0.5f, 1);
    engine.Sound3D_SetIntensity(h, 0.5f, 0);
    engine.Sound3D_SetHearingDistance(h, 2, 60);
    engine.Sound3D_SetObstructed(h, true);
    engine.Sound3D_SetNoSpeedRandomize(h);
    engine.Sound3D_SetSoundSpeed(h, 0.75f);
    engine.Sound3D_SetVelocity(h, Vector(1, 0, -1));
    engine.Sound3D_SetLowPass(h, 0.5f);
    engine.Sound3D_SetOrientation(h, Vector(1, 0, 0), Vector(0, 1, 0));
    engine.Sound3D_SetDontSave(h);
    engine.Sound3D_Play(h);
    engine.Sound3D_Stop(h);
    engine.Sound3D_Resume(h);
  }
  engine.Sound3D_PlayAndForget(engine.Sound3D_Create(kTonePath, 1));
  engine.Sound3D_Forget(made3D);
  engine.Sound3D_Delete(0);
  DynamicArray<uint8_t> spatial;
  recorder.UpdateRecording(spatial);

  // Frame 4: pause levels and the end of a level.
  const int level = engine.PauseCurrentlyPlayingSounds();
  engine.ResumeSounds(level);
  engine.StopAllSounds();
  engine.LoadFilesOffMemory();
  DynamicArray<uint8_t> levels;
  recorder.UpdateRecording(levels);

  // Streams record nothing: their calls, and unknown opcodes, by hand.
  const std::vector<uint8_t> streams = {
      1,    42,  0,                          // one packet of 42 bytes
      0x38, 'x', 0,                          // 56 create "x"
      0x3d, 0,   0, 0, 0, 2, 0, 0,    0,     // 61 slot 0 loops 2
      0x3e, 0,   0, 0, 0, 0, 0, 0,    0x3f,  // 62 slot 0 volume 0.5
      0x3f, 0,   0, 0, 0, 0, 0, 0x80, 0x3e,  // 63 slot 0 low pass 0.25
      0x39, 0,   0, 0, 0,                    // 57 play
      0x3b, 0,   0, 0, 0,                    // 59 stop
      0xc8, 0x43};                           // unknown opcodes
  const std::vector<uint8_t> endStreams = {1, 10, 0, 0x3a, 0, 0, 0, 0, 0x3c, 0, 0, 0, 0};

  std::vector<uint8_t> all = {0};
  for (const DynamicArray<uint8_t>* block : {&mix, &flat, &spatial, &levels}) Append(all, *block);
  all.insert(all.end(), streams.begin(), streams.end());
  all.insert(all.end(), endStreams.begin(), endStreams.end());
  fuzztone::WriteBytes(corpus + "/seed_game", all);
  all[0] = 1;
  fuzztone::WriteBytes(corpus + "/seed_game_skipping", all);
  all[0] = 2;
  fuzztone::WriteBytes(corpus + "/seed_game_reset_start", all);
  for (const auto& [name, block] :
       {std::pair{"seed_mix", &mix}, std::pair{"seed_2d", &flat}, std::pair{"seed_3d", &spatial},
        std::pair{"seed_levels", &levels}}) {
    std::vector<uint8_t> one = {0};
    Append(one, *block);
    fuzztone::WriteBytes(corpus + "/" + name, one);
  }
  std::vector<uint8_t> withStreams = {0};
  withStreams.insert(withStreams.end(), streams.begin(), streams.end());
  withStreams.insert(withStreams.end(), endStreams.begin(), endStreams.end());
  fuzztone::WriteBytes(corpus + "/seed_streams", withStreams);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  GEngineLog.SetTerminal(false);
  fuzztone::Start(argc, argv, fuzztone::WriteTone, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const fuzzscratch::WorkIn scratch;
  Play(bytes, size);
  return 0;
}
