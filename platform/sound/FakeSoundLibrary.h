#pragma once
// FakeSoundLibrary: the sound library in memory, for tests and tools.
//
// It plays nothing. Files are read and decoded for real (through the file
// callbacks and the shared decoder), so the engine's file cache behaves as it
// does over OpenAL. Every voice keeps what was last set on it, and tests
// script what the library answers: a failing start-up or driver, the number
// of voices before a refusal, the providers and which of them fail to open,
// a voice's status, position and remaining loops. State-changing calls are
// also appended to a text log ("StartSample 3", "SetSamplePosition 3 1000")
// for tests that check the order of calls.
//
// Streams open their files for real (the same checks as over OpenAL, so a
// damaged file fails alike) and then play by the clock the test hands in:
// a playing stream's position moves with it at its playback rate, passes
// follow one another and the stream ends after its last, all as
// SoundStreamControl does over OpenAL. A test may also script the status a
// stream reports.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/sound/SoundLibrary.h"
#include "platform/sound/SoundStreamControl.h"

class FakeSoundLibrary : public SoundLibrary {
 public:
  struct Voice {
    bool is3D = false;
    SoundBlock* block = nullptr;
    std::string name;
    int status = kSoundDone;
    int32_t position = 0;
    int loops = 1;
    int rate = 0;
    float left = 1, right = 1;
    float dry = 1, wet = 0;
    float lowPass = 1;
    float maxDistance = 1, minDistance = 1;
    float effects = 0, obstruction = 0, occlusion = 0;
    SoundVector position3D, face{0, 0, 1}, up{0, 1, 0}, direction;
    float unitsPerMs = 0;
  };

  class Stream : public SoundStreamControl {
   public:
    std::string name;
    SoundStreamInfo info;
    int scriptedStatus = 0;  // not 0: what StreamStatus answers
    bool failed = false;     // what StreamFailed answers
    int rate = 0;
    float left = 1, right = 1;
    float lowPass = 1;
    int32_t userData[kStreamUserDataSlots] = {};

   private:
    friend class FakeSoundLibrary;
    void Refresh() override;
    Piece Now() override { return at_; }
    void MoveTo(Piece at) override;
    void Go() override;
    void Halt() override {}
    bool SetPasses(int64_t total) override;
    int64_t Passes() const override { return passes_; }
    int FileRate() const override { return info.info.rate; }

    FakeSoundLibrary* library_ = nullptr;
    Piece at_;
    int64_t passes_ = 1;
    uint32_t lastTick_ = 0;
    int64_t carry_ = 0;  // ms x rate not yet a whole frame
  };

  // The clock streams play by, in ms; unset, time stands still.
  std::function<uint32_t()> clock;

  // Scripted answers.
  bool startupFails = false;
  bool driverFails = false;
  int voiceCap2D = 32;
  int voiceCap3D = 32;
  std::vector<std::string> providerNames{"OpenAL Soft"};
  std::set<std::string> failingProviders;
  bool providersHaveRooms = true;
  bool streamOpenFails = false;

  // What the engine left behind. Benchmarks turn the text log off.
  bool keepLog = true;
  std::vector<std::string> log;
  // Every request for a voice, granted or refused.
  int allocateCalls2D = 0;
  int allocateCalls3D = 0;
  // Every provider the engine tried to open, in order, failed ones too.
  std::vector<SoundHandle> providerAttempts;
  int fileReads = 0;
  float masterVolume = 1;
  int masterRoom = 0;

  Voice* Find(SoundHandle voice);
  Stream* FindStream(SoundHandle stream);

  // A fed stream keeps every sample handed in (a flush does not take them
  // back), with the frame count at each call, and plays by the clock: the
  // frames waiting go down at its rate while it is not paused.
  struct FedStream {
    int rate = 0;
    int channels = 0;
    bool paused = true;
    float volume = 1;
    std::vector<int16_t> received;
    std::vector<int> calls;
    int64_t waiting = 0;
    int flushes = 0;
    uint32_t lastTick = 0;
    int64_t carry = 0;
  };
  // Null for a handle that is no fed stream.
  FedStream* FindFedStream(SoundHandle stream);
  const std::map<SoundHandle, FedStream>& FedStreams() const { return fedStreams_; }
  bool StreamFailed(SoundHandle stream) override {
    Stream* s = FindStream(stream);
    return s && s->failed;
  }
  int OpenVoices(bool is3D) const;
  std::vector<SoundHandle> VoiceHandles(bool is3D) const;
  SoundHandle Driver() const { return driver_; }
  SoundHandle OpenProvider() const { return openProvider_; }
  SoundHandle Listener() const { return listener_; }
  // Providers are numbered from this handle in the order of providerNames.
  static constexpr SoundHandle kFirstProvider = 101;
  bool HasLog(const std::string& line) const;
  int Started() const { return started_; }

  // SoundLibrary
  bool Startup() override;
  void Shutdown() override;
  const char* LastError() override { return lastError_.c_str(); }
  void SetFileCallbacks(const SoundFileCallbacks& callbacks) override { callbacks_ = callbacks; }

  SoundHandle OpenDigitalDriver(int rate, int bits, int channels) override;
  void CloseDigitalDriver(SoundHandle driver) override;
  float DigitalMasterVolume(SoundHandle driver) override;
  void SetDigitalMasterVolume(SoundHandle driver, float level) override;
  void SetDigitalMasterRoomType(SoundHandle driver, int room) override;

  SoundBlock* FileRead(const char* name) override;
  const char* FileError() override { return fileError_.c_str(); }
  int32_t FileSize(const char* name) override;
  int FileType(const SoundBlock* block) override;
  bool WavInfo(const SoundBlock* block, SoundInfo& info) override;
  int32_t BlockFileSize(const SoundBlock* block) override;
  void MemFree(SoundBlock* block) override;

  SoundHandle AllocateSample(SoundHandle driver) override;
  SoundHandle Allocate3DSample(SoundHandle provider) override;
  void ReleaseSample(SoundHandle voice) override;
  void InitSample(SoundHandle voice) override;
  bool SetSampleFile(SoundHandle voice, const char* name, SoundBlock* block) override;
  void StartSample(SoundHandle voice) override;
  void StopSample(SoundHandle voice) override;
  void ResumeSample(SoundHandle voice) override;
  int SampleStatus(SoundHandle voice) override;
  int32_t SamplePosition(SoundHandle voice) override;
  void SetSamplePosition(SoundHandle voice, int32_t bytes) override;
  int SampleLoopCount(SoundHandle voice) override;
  void SetSampleLoopCount(SoundHandle voice, int loops) override;
  int SamplePlaybackRate(SoundHandle voice) override;
  void SetSamplePlaybackRate(SoundHandle voice, int rate) override;
  void SetSampleVolume(SoundHandle voice, float left, float right) override;
  float SampleVolume(SoundHandle voice) override;
  void SetSampleReverbLevels(SoundHandle voice, float dry, float wet) override;
  void SampleReverbLevels(SoundHandle voice, float& dry, float& wet) override;
  float SampleLowPass(SoundHandle voice) override;
  void SetSampleLowPass(SoundHandle voice, float cutOff) override;

  bool Enumerate3DProviders(int32_t& next, SoundHandle& provider, const char*& name) override;
  int Open3DProvider(SoundHandle provider) override;
  void Close3DProvider(SoundHandle provider) override;
  SoundHandle Open3DListener(SoundHandle provider) override;
  void Close3DListener(SoundHandle listener) override;
  int RoomType3D(SoundHandle provider) override;
  void SetRoomType3D(SoundHandle provider, int room) override;
  int SpeakerType3D(SoundHandle provider) override;
  void SetSpeakerType3D(SoundHandle provider, int type) override;
  float RolloffFactor3D(SoundHandle provider) override;
  void SetRolloffFactor3D(SoundHandle provider, float factor) override;
  float DopplerFactor3D(SoundHandle provider) override;
  void SetDopplerFactor3D(SoundHandle provider, float factor) override;

  void Set3DSampleDistances(SoundHandle voice, float maxDistance, float minDistance) override;
  void Sample3DDistances(SoundHandle voice, float& maxDistance, float& minDistance) override;
  float Sample3DEffectsLevel(SoundHandle voice) override;
  void Set3DSampleEffectsLevel(SoundHandle voice, float level) override;
  float Sample3DObstruction(SoundHandle voice) override;
  void Set3DSampleObstruction(SoundHandle voice, float level) override;
  float Sample3DOcclusion(SoundHandle voice) override;
  void Set3DSampleOcclusion(SoundHandle voice, float level) override;

  void Set3DPosition(SoundHandle object, SoundVector position) override;
  SoundVector Position3D(SoundHandle object) override;
  void Set3DOrientation(SoundHandle object, SoundVector face, SoundVector up) override;
  void Orientation3D(SoundHandle object, SoundVector& face, SoundVector& up) override;
  void Set3DVelocity(SoundHandle object, SoundVector direction, float unitsPerMs) override;
  SoundVector Velocity3D(SoundHandle object) override;

  SoundHandle OpenStream(SoundHandle driver, const char* name) override;
  void CloseStream(SoundHandle stream) override;
  void StartStream(SoundHandle stream) override;
  void PauseStream(SoundHandle stream, int onOff) override;
  int StreamStatus(SoundHandle stream) override;
  int32_t StreamPosition(SoundHandle stream) override;
  void SetStreamPosition(SoundHandle stream, int32_t ms) override;
  int StreamLoopCount(SoundHandle stream) override;
  void SetStreamLoopCount(SoundHandle stream, int loops) override;
  int StreamPlaybackRate(SoundHandle stream) override;
  void SetStreamPlaybackRate(SoundHandle stream, int rate) override;
  void SetStreamVolumeLevels(SoundHandle stream, float left, float right) override;
  void StreamVolumeLevels(SoundHandle stream, float& left, float& right) override;
  float StreamLowPass(SoundHandle stream) override;
  void SetStreamLowPass(SoundHandle stream, float cutOff) override;
  void SetStreamUserData(SoundHandle stream, int index, int32_t value) override;
  int32_t StreamUserData(SoundHandle stream, int index) override;
  bool StreamInfo(SoundHandle stream, SoundStreamInfo& info) override;
  SoundHandle OpenFedStream(SoundHandle driver, int rate, int channels) override;
  void CloseFedStream(SoundHandle stream) override;
  bool QueueFedSamples(SoundHandle stream, const int16_t* samples, int frames) override;
  void PauseFedStream(SoundHandle stream, int onOff) override;
  void FlushFedStream(SoundHandle stream) override;
  int64_t FedFramesQueued(SoundHandle stream) override;
  void SetFedStreamVolume(SoundHandle stream, float level) override;

 private:
  // Plays a fed stream's waiting frames up to the clock's time.
  void PlayFed(FedStream& fed);
  void Log(const char* call, SoundHandle handle) {
    Log(call, handle, [] { return std::string(); });
  }
  // Formats the rest of the line only while the log is kept.
  template <class F>
  void Log(const char* call, SoundHandle handle, F&& rest) {
    if (keepLog) AddLine(call, handle, rest());
  }
  void AddLine(const char* call, SoundHandle handle, const std::string& rest);
  SoundHandle AddVoice(bool is3D);
  // The listener is kept as a voice-like object for positions.
  Voice* FindObject(SoundHandle object);

  SoundFileCallbacks callbacks_;
  std::string lastError_;
  std::string fileError_;
  bool started_ = false;
  SoundHandle driver_ = 0;
  SoundHandle openProvider_ = 0;
  SoundHandle listener_ = 0;
  Voice listenerState_;
  int providerRoom_ = 0;
  int speakerType_ = 0;
  float rolloff_ = 1;
  float doppler_ = 1;
  SoundHandle nextHandle_ = 1000;
  std::map<SoundHandle, Voice> voices_;
  std::set<SoundBlock*> blocks_;
  std::map<SoundHandle, std::unique_ptr<Stream>> streams_;
  std::map<SoundHandle, FedStream> fedStreams_;
};
