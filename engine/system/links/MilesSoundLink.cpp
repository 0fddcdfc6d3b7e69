/*
 * Connects the engine's sound calls to a MilesEngine, which Create makes and Destroy deletes. Most
 * methods hand their arguments straight to the engine; a few turn its results into the forms the
 * interface wants, such as std::string or a plain yes or no. The one piece of state is an optional
 * clock, read when an engine is created. The two functions at the end return different link
 * objects, one without a clock and one with.
 */
#include "system/links/MilesSoundLink.h"

#include "audio/engine/MilesEngine.h"
#include "system/links/EngineLinks.h"

namespace {

class MilesSoundLinkImpl : public SoundLink {
 public:
  MilesEngine* Create() override {
    // The clock is looked at here and nowhere else in the link, so it must be set before Create is
    // called.
    return clock ? MilesEngine::Create(*clock) : MilesEngine::Create();
  }
  bool StartedOk(MilesEngine* sound) override { return sound->StartedOk(); }
  std::string OutputName(MilesEngine* sound) override {
    // The local String keeps the characters alive until they are copied into the returned
    // std::string. A null pointer becomes an empty string, because a std::string must not be built
    // from null.
    const String name = sound->OutputName();
    return name.AsChar() ? name.AsChar() : "";
  }
  std::string StartError(MilesEngine* sound) override {
    return sound->StartError().AsChar() ? sound->StartError().AsChar() : "";
  }
  void Destroy(MilesEngine* sound) override { delete sound; }
  bool Set3DSoundProvider(MilesEngine* sound, const char* name) override {
    return sound->Set3DSoundProvider(String(name));
  }
  bool SetMostSuitableProvider(MilesEngine* sound) override {
    return sound->SetMostSuitableProvider();
  }
  bool HasSoundProvider(MilesEngine* sound) override {
    // The engine marks "no provider" with index -1, so index 0 counts as a provider.
    return sound->GetCurrentSoundProvider() != -1;
  }
  void SetPlayerOrientation(MilesEngine* sound, const Vector& front, const Vector& up) override {
    sound->SetPlayerOrientation(front, up);
  }
  void Tick(MilesEngine* sound, float seconds) override { sound->Tick(seconds); }
  void StopFinishedSounds(MilesEngine* sound) override { sound->StopFinishedSounds(); }
  int PauseCurrentlyPlayingSounds(MilesEngine* sound) override {
    return sound->PauseCurrentlyPlayingSounds();
  }
  void ResumeSounds(MilesEngine* sound, int level) override { sound->ResumeSounds(level); }
  void SaveGamePauseSounds(MilesEngine* sound) override { sound->SaveGame_PauseSounds(); }
  void SaveGameResumeSounds(MilesEngine* sound) override { sound->SaveGame_ResumeSounds(); }
  bool SaveAudio(MilesEngine* sound, GFile* file) override { return sound->SaveAudio(file); }
  bool LoadAudio(MilesEngine* sound, GFile* file, RecordPass pass) override {
    return sound->LoadAudio(file, pass);
  }
  void LoadReset(MilesEngine* sound) override { sound->LoadReset(); }
  void SetSpeed(MilesEngine* sound, float pitch) override { sound->SetSpeed(pitch, 0.0f); }
  void SetLowPass(MilesEngine* sound, float value) override { sound->SetLowPass(value); }
  void Reset(MilesEngine* sound) override { sound->Reset(); }
  // The array must have room for six ints. The engine fills them by reference in index order, and
  // true tells the caller that they were filled.
  bool GetSoundCounts(MilesEngine* sound, int counts[6]) override {
    sound->GetSoundCounts(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    return true;
  }
  void SetDefaultObstruction(MilesEngine* sound, bool on) override {
    sound->SetDefaultObstruction(on);
  }
  void SetObstructionProperties(MilesEngine* sound, float rise, float fall, float reserved,
                                float nearLevel, float farLevel, float nearDistance,
                                float farDistance) override {
    sound->SetObstructionProperties(rise, fall, reserved, nearLevel, farLevel, nearDistance,
                                    farDistance);
  }

  // Not owned. Null means that Create uses the engine's own default clock.
  SoundClock* clock = nullptr;
};

}  // namespace

// This static is separate from the one in the overload below, so giving that one a clock does not
// change engines created through this link.
SoundLink* MilesSoundLink() {
  static MilesSoundLinkImpl link;
  return &link;
}

// Every call returns the same link object, so a second call with another clock also changes what
// earlier holders of the pointer will create with.
SoundLink* MilesSoundLink(SoundClock& clock) {
  static MilesSoundLinkImpl link;
  link.clock = &clock;
  return &link;
}
