#pragma once
// OpenALSoundLibrary: the sound library over OpenAL Soft.
//
// One digital driver is one OpenAL device with its context: the default
// output device (OpenAL Soft honours ALSOFT_DRIVERS, so "null" gives a
// silent device that needs no sound card), a device named in the options,
// or a loopback device that mixes only when Render asks, into memory, at
// 44.1 kHz stereo 16-bit: the tests listen through it.
//
// Voices are OpenAL sources taken from two capped pools (2D and 3D); a pool
// refuses at its cap, so the engine learns the same voice limit on every
// machine. 2D voices play relative to the listener (stereo files as
// recorded); 3D voices play a mono mix-down of the file. Each decoded block
// gets one OpenAL buffer (and one mono buffer when a stereo block plays in
// 3D) the first time a voice takes it; the buffers go with the block.
// A loop count of n queues the buffer n times (endless loops use OpenAL's
// looping); counts beyond a queue window are topped up whenever the
// voice's status, position or loop count is asked and before each
// loopback render.
//
// The one 3D provider is "OpenAL Soft". Its speaker types: 1 (headphones)
// resets the device with HRTF on, any other turns HRTF off; OpenAL Soft 1.19
// cannot change a playing device's channel layout, so the surround layouts
// (2-5) are stored and reported but the output keeps the layout the device
// opened with. Rooms (types 1-25, the classic
// environment list from padded cell to psychotic; 0 is dry) are EFX
// reverbs: one effect slot for the driver's room (2D voices' wet level) and
// one for the provider's (3D voices' effects level). A voice's low-pass
// cut-off, occlusion and obstruction shape an EFX low-pass filter on its
// direct path. Without EFX the provider reports no rooms and the filters
// are left out. 3D coordinates cross to OpenAL with z negated.
//
// Streams (OpenALStream) are fed by one thread of the library's own, which
// lives while a stream may need it: from the first stream opened until the
// driver closes. The loopback device has none: Render feeds them.
//
// Not thread-safe: one thread drives it (OpenAL mixes on its own thread, the
// feeder refills streams under the stream lock).

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/SoundLibrary.h"

class OpenALStream;
class OpenALFedStream;

struct OpenALOptions {
  // Empty: the default device. Ignored with loopback.
  std::string device;
  bool loopback = false;
  int voices2D = 32;
  int voices3D = 32;
};

class OpenALSoundLibrary : public SoundLibrary {
 public:
  explicit OpenALSoundLibrary(OpenALOptions options = OpenALOptions());
  ~OpenALSoundLibrary() override;

  // Loopback only: mixes frames of interleaved 16-bit stereo into out.
  // False without an open loopback driver.
  bool Render(int16_t* out, int frames);
  // Whether the output goes through HRTF now (speaker type 1, headphones).
  bool HrtfActive() const;

  bool Startup() override;
  void Shutdown() override;
  const char* LastError() override { return lastError_.c_str(); }
  void SetFileCallbacks(const SoundFileCallbacks& callbacks) override { callbacks_ = callbacks; }

  SoundHandle OpenDigitalDriver(int rate, int bits, int channels) override;
  void CloseDigitalDriver(SoundHandle driver) override;
  std::string DigitalDriverName(SoundHandle driver) override;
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
  // How often the stream ran dry with data still to come (0 for none).
  int64_t StreamUnderruns(SoundHandle stream);
  bool StreamFailed(SoundHandle stream) override;
  SoundHandle OpenFedStream(SoundHandle driver, int rate, int channels) override;
  void CloseFedStream(SoundHandle stream) override;
  bool QueueFedSamples(SoundHandle stream, const int16_t* samples, int frames) override;
  void PauseFedStream(SoundHandle stream, int onOff) override;
  void FlushFedStream(SoundHandle stream) override;
  int64_t FedFramesQueued(SoundHandle stream) override;
  void SetFedStreamVolume(SoundHandle stream, float level) override;

 private:
  struct Device;
  struct Voice;
  class Block;

  Voice* Find(SoundHandle voice);
  SoundHandle NewVoice(bool is3D);
  void FreeVoice(Voice& voice);
  void DetachBlock(Voice& voice);
  void Play(Voice& voice, bool fromStart);
  void Refill(Voice& voice);
  void ApplyFilters(Voice& voice);
  void ApplyRoom(int slot, int room);
  // Resets the device with HRTF on or off; false when it cannot.
  bool SetHrtf(bool on);
  void CloseDevice();
  void DropBuffers();
  int OpenVoices(bool is3D) const;
  bool DeviceHasEfx() const;
  bool DeviceIsLoopback() const;
  // Streams.
  // The caller holds streamLock_.
  OpenALStream* FindStream(SoundHandle stream);
  void FeedStreams();
  void StartFeeder();
  void CloseStreams();

  OpenALOptions options_;
  SoundFileCallbacks callbacks_;
  std::string lastError_;
  std::string fileError_;
  bool started_ = false;
  std::unique_ptr<Device> device_;
  bool providerOpen_ = false;
  bool listenerOpen_ = false;
  SoundVector listenerFace_{0, 0, 1}, listenerUp_{0, 1, 0};
  int room2D_ = 0;
  int room3D_ = 0;
  int speakerType_ = 0;
  float rolloff_ = 1;
  float doppler_ = 1;
  float masterVolume_ = 1;
  SoundHandle nextHandle_ = 100;
  std::map<SoundHandle, std::unique_ptr<Voice>> voices_;
  std::map<SoundBlock*, std::unique_ptr<Block>> blocks_;
  // Shared with the feeder thread: the streams, and its stop flag.
  std::mutex streamLock_;
  std::map<SoundHandle, std::unique_ptr<OpenALStream>> streams_;
  // Fed streams: the main thread's alone, outside the stream lock.
  std::map<SoundHandle, std::unique_ptr<OpenALFedStream>> fedStreams_;
  OpenALFedStream* FindFedStream(SoundHandle stream);
  bool stopFeeder_ = false;
  std::condition_variable feederWake_;
  std::thread feeder_;
};
