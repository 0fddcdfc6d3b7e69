/*
 * Builds a fresh MilesEngine for each test over a fake library and a manual clock, so a test can
 * follow a sound from a file on disk to the library's voice record. The usual path is to write a
 * tone, create a sound from its path, act on the engine, then compare the engine's fields with
 * what the library holds. The fixtures own the library and clock that the engine works on, so the
 * engine has to go first. The call recorder and the scratch game tree stand apart from the
 * fixtures and can be used without them.
 */
#pragma once
// Shared by the sound engine's tests: a fixture with the engine over the
// in-memory sound library and a hand-moved clock, test tones in a scratch
// folder, and a door into the engine's private state.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/MilesEngine.h"
#include "audio/engine/SoundClock.h"
#include "core/files/GFileManager.h"
#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/OpenALSoundLibrary.h"
#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToneFiles.h"

// Stateless: each method takes the engine it works on. Those that return a non-const reference
// expose the live field, so a test can write it directly and skip whatever the engine's own
// setters would do.
class MilesEngineTestAccess {
 public:
  static int FilesInMemory(const MilesEngine& e) { return e.filesInMemory; }
  static int FileCount(const MilesEngine& e) { return e.files.Size(); }
  // The name is normalised before the lookup, so a test may pass a path as it wrote it; Prepare
  // hands its name on unchanged.
  static MilesLoadedFile* File(const MilesEngine& e, const char* name) {
    return e.FindRecord(GFileManager::NormalizePath(name));
  }
  static MilesLoadedFile* Prepare(MilesEngine& e, const char* name) {
    return e.PrepareSample(name);
  }
  static int Voices2D(const MilesEngine& e) { return e.voices2D.Size(); }
  static int Voices3D(const MilesEngine& e) { return e.voices3D.Size(); }
  static int VoiceLimit2D(const MilesEngine& e) { return e.voiceLimit2D; }
  static int VoiceLimit3D(const MilesEngine& e) { return e.voiceLimit3D; }
  // The index is a sound's voice field, not its handle, and must be below Voices2D.
  static SoundHandle Voice2D(const MilesEngine& e, int i) { return e.voices2D[i]; }
  static SoundHandle Voice3D(const MilesEngine& e, int i) { return e.voices3D[i]; }
  static SoundHandle Listener(const MilesEngine& e) { return e.listener; }
  static DynamicArray<PauseLevel*>& PauseStack(MilesEngine& e) { return e.pauseStack; }
  static void Delete(MilesEngine& e, Miles2DSound* s) { e.Delete2DSound(s); }
  static bool Start(MilesEngine& e, Miles2DSound* s) { return e.Start2DSample(s, -1); }
  static void Delete(MilesEngine& e, Miles3DSound* s) { e.Delete3DSound(s); }
  static float& CurrentSpeed(MilesEngine& e) { return e.currentSpeed; }
  static float& GlobalLowPass(MilesEngine& e) { return e.globalLowPass; }
  static int Sounds2D(const MilesEngine& e) { return e.sounds2D.Size(); }
  // Writes all four fields as given, without checking that the near distance lies below the far
  // one.
  static void SetObstructionRamp(MilesEngine& e, float nearLevel, float farLevel, float nearD,
                                 float farD) {
    e.obstructionNearLevel = nearLevel;
    e.obstructionFarLevel = farLevel;
    e.obstructionNearDistance = nearD;
    e.obstructionFarDistance = farD;
  }
  static int Sounds3D(const MilesEngine& e) { return e.sounds3D.Size(); }
  static void SetObstructionTimes(MilesEngine& e, float rise, float fall) {
    e.obstructionRiseTime = rise;
    e.obstructionFallTime = fall;
  }
  static bool& DefaultObstruction(MilesEngine& e) { return e.defaultObstruction; }
  static DynamicArray<int32_t>& FreePauseLevels(MilesEngine& e) { return e.freePauseLevels; }
  static float EffectsVolume(const MilesEngine& e) { return e.effectsVolume; }
  static float ObstructionFarDistance(const MilesEngine& e) { return e.obstructionFarDistance; }
  static const StreamingSound& Stream(const MilesEngine& e, int i) { return e.streams[i]; }
  static int StreamSlots(const MilesEngine& e) { return e.streams.Size(); }
  static int32_t NextHandle2D(const MilesEngine& e) { return e.nextHandle2D; }
  static float& SpeedRandomizer(MilesEngine& e) { return e.speedRandomizer; }
};

using Access = MilesEngineTestAccess;

// A recorder that keeps each call as a line: the opcode and its arguments
// (floats with two decimals, vectors as three numbers).
class CallLog : public AudioCallSink {
 public:
  // Arguments keep their order, each after one space: opcode 7 with the integer 3 and the float
  // 0.5 gives "7 3 0.50". Tests compare whole lines, so a change of format here changes what they
  // must expect.
  void RecordCall(uint8_t opcode, const AudioCallArg* args, int count) override {
    std::string line = std::to_string(opcode);
    char number[64];
    for (int i = 0; i < count; ++i) {
      const AudioCallArg& arg = args[i];
      switch (arg.kind) {
        case AudioCallArg::kText:
          // A null text is written as "(null)", since appending a null pointer to a string is
          // undefined.
          line += std::string(" ") + (arg.text ? arg.text : "(null)");
          break;
        case AudioCallArg::kFloat:
          std::snprintf(number, sizeof(number), " %.2f", arg.real);
          line += number;
          break;
        case AudioCallArg::kVector:
          std::snprintf(number, sizeof(number), " (%g %g %g)", arg.vector.x, arg.vector.y,
                        arg.vector.z);
          line += number;
          break;
        default:
          line += " " + std::to_string(arg.integer);
      }
    }
    calls.push_back(line);
  }
  std::vector<std::string> calls;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { engine = std::make_unique<MilesEngine>(library, clock); }
  // Ends the engine while the library and clock it was built on still exist.
  void TearDown() override { engine.reset(); }

  // Writes folder/<name>.wav and returns its full path.
  std::string Tone(const std::string& name, const ToneSpec& spec = ToneSpec()) {
    const std::string path = folder / (name + ".wav");
    // A failed write marks the test as failed but does not stop it; the path is returned either
    // way.
    EXPECT_TRUE(WriteTone(path, spec)) << path;
    return path;
  }

  // Goes from path to handle to object. A negative handle means the engine refused the sound, and
  // the caller gets null.
  Miles2DSound* New2D(const std::string& path, unsigned char priority = 0) {
    const int handle = engine->Sound2D_Create(path.c_str(), priority);
    return handle < 0 ? nullptr : engine->Find2DSound(handle);
  }
  Miles3DSound* New3D(const std::string& path, unsigned char priority = 0) {
    const int handle = engine->Sound3D_Create(path.c_str(), priority);
    return handle < 0 ? nullptr : engine->Find3DSound(handle);
  }
  // A sound's voice is an index into one of two separate lists, so Is3D has to pick the list
  // first: index 2 means voices3D[2] for a 3D sound and voices2D[2] for a 2D one. A null sound or
  // a negative index, which stands for no voice, gives null.
  FakeSoundLibrary::Voice* VoiceOf(const MilesSound* sound) {
    if (!sound || sound->voice < 0) return nullptr;
    return library.Find(sound->Is3D() ? Access::Voice3D(*engine, sound->voice)
                                      : Access::Voice2D(*engine, sound->voice));
  }

  TempFolder folder;
  FakeSoundLibrary library;
  ManualSoundClock clock{100000};
  // Declared after the library and clock, so it is destroyed before them even without TearDown.
  std::unique_ptr<MilesEngine> engine;
};

// The engine with its 3D provider open and a one-second 440 Hz tone.
class ToneTest : public AudioTest {
 protected:
  void SetUp() override {
    // Must come first, as it makes the engine used below. If the provider does not open, the
    // assertion leaves SetUp before the tone is written.
    AudioTest::SetUp();
    ASSERT_TRUE(engine->Set3DSoundProvider(0));
    tone = Tone("a");
  }
  std::string tone;
};

// A scratch game tree for code that names sounds the game's way: Bin/ is
// the working folder while it lives, sounds go to Data/Sounds/<name>.wav and
// music to Data/Music/<name>.mp3 (a wave file under the music's name: the
// decoder goes by the contents).
class SoundGameTree {
 public:
  SoundGameTree() {
    folder.MakeFolders("Bin");
    folder.MakeFolders("Data/Sounds");
    folder.MakeFolders("Data/Music");
    // Comes after the folders are made, because Bin must exist before it can be entered.
    bin = std::make_unique<ScopedDirectory>(folder / "Bin");
  }
  bool Entered() const { return bin->entered; }
  // A name with folders ("menu/click") has them made.
  bool AddSound(const std::string& name, const ToneSpec& spec = ToneSpec()) {
    // For "menu/click" the last slash is at 4, so Data/Sounds/menu is made before click.wav is
    // written into it. AddMusic makes no folders, so its names must be plain.
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) folder.MakeFolders("Data/Sounds/" + name.substr(0, slash));
    return WriteTone(folder / ("Data/Sounds/" + name + ".wav"), spec);
  }
  bool AddMusic(const std::string& name, const ToneSpec& spec = ToneSpec()) {
    return WriteTone(folder / ("Data/Music/" + name + ".mp3"), spec);
  }

 private:
  TempFolder folder;
  // Declared after folder so that it is destroyed first: the working folder is left before the
  // tree that holds it goes.
  std::unique_ptr<ScopedDirectory> bin;
};
