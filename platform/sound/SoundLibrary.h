#pragma once
// SoundLibrary: the sound library the sound engine plays through.
//
// The engine's sound code was written against a C library of digital
// drivers, 2D and 3D voices ("samples"), 3D providers with a listener, rooms
// and file callbacks. This is that library's interface as the engine uses
// it, as a small C++ class of our own with two implementations:
//   OpenALSoundLibrary  OpenAL Soft (EFX rooms, a loopback device for tests);
//   FakeSoundLibrary    in memory, every call logged, statuses scripted.
// Nothing of OpenAL or libsndfile shows through this header.
//
// Handles: every object (driver, voice, provider, listener) is a non-zero
// SoundHandle; 0 means none or failure. 2D voices (from a driver) and 3D
// voices (from a provider) share one handle space, so the calls that act
// alike on both take either. Calls on handle 0 or on a handle that is not
// (or no longer) open do nothing and read back zeros.
//
// Files: FileRead opens a file through the four file callbacks (so every
// read goes through the engine's virtual file system) and decodes it as it
// reads: the block it returns already holds 16-bit PCM, whatever the file
// held; FileType tells what the file was. MemFree gives a block back and
// first detaches it from every voice still holding it.
//
// Positions in a voice are byte offsets into the block's 16-bit data (a frame
// of a stereo block is 4 bytes). Loop counts: 0 = endless, n = n passes.
// Statuses: 2 done (never started, or played to its end), 4 playing,
// 8 stopped (resumable), 16 playing after release (never reported here).
//
// 3D coordinates are the library's: x right, y up, z pointing away from
// the listener that faces (0, 0, 1) (left-handed). Velocities are given as a
// direction and a speed in units per millisecond.
//
// Threads: one thread drives the library; the file callbacks may be called
// from any thread the implementation uses and must lock for themselves.

#include <cstdint>

using SoundHandle = uint32_t;

// Sample information of a decoded block.
struct SoundInfo {
  int32_t format = 0;     // 1: PCM
  int32_t rate = 0;       // frames per second
  int32_t bits = 0;       // bits per sample of the block's data (16)
  int32_t channels = 0;   // 1 or 2
  int64_t samples = 0;    // frames
  int32_t blockSize = 0;  // bytes per frame
};

// What FileType reports.
enum SoundFileType : int {
  kSoundFileUnknown = 0,  // not playable (more than two channels ...)
  kSoundFilePCM = 1,      // PCM wave
  kSoundFileADPCM = 2,    // IMA or MS ADPCM wave
  kSoundFileCodec = 13,   // anything else the decoder reads: MP3, Ogg, FLAC, AIFF ...
};

enum SoundStatus : int {
  kSoundDone = 2,
  kSoundPlaying = 4,
  kSoundStopped = 8,
  kSoundPlayingReleased = 16,
};

// The four file callbacks. open returns 1 and a handle, or 0; seek types are
// 0 begin, 1 current, 2 end, and it returns the new position (0 after a
// failure, which rewinds); read returns the bytes read.
struct SoundFileCallbacks {
  uint32_t (*open)(const char* name, void** handle) = nullptr;
  void (*close)(void* handle) = nullptr;
  int32_t (*seek)(void* handle, int32_t offset, int32_t type) = nullptr;
  uint32_t (*read)(void* handle, void* buffer, uint32_t count) = nullptr;
};

struct SoundVector {
  float x = 0, y = 0, z = 0;
};

class SoundBlock;

class SoundLibrary {
 public:
  virtual ~SoundLibrary() = default;

  // Start and stop. Shutdown closes whatever is still open.
  virtual bool Startup() = 0;
  virtual void Shutdown() = 0;
  virtual const char* LastError() = 0;
  virtual void SetFileCallbacks(const SoundFileCallbacks& callbacks) = 0;

  // Output: one digital driver at a time.
  virtual SoundHandle OpenDigitalDriver(int rate, int bits, int channels) = 0;
  virtual void CloseDigitalDriver(SoundHandle driver) = 0;
  virtual float DigitalMasterVolume(SoundHandle driver) = 0;  // 1.0 without driver
  virtual void SetDigitalMasterVolume(SoundHandle driver, float level) = 0;
  virtual void SetDigitalMasterRoomType(SoundHandle driver, int room) = 0;

  // Files (see above). FileSize is the byte size of the file as the
  // callbacks see it, 0 when it cannot be opened.
  virtual SoundBlock* FileRead(const char* name) = 0;
  virtual const char* FileError() = 0;
  virtual int32_t FileSize(const char* name) = 0;
  virtual int FileType(const SoundBlock* block) = 0;
  virtual bool WavInfo(const SoundBlock* block, SoundInfo& info) = 0;
  // The byte size of the file a block was read from.
  virtual int32_t BlockFileSize(const SoundBlock* block) = 0;
  virtual void MemFree(SoundBlock* block) = 0;

  // Voices. AllocateSample takes a 2D voice from the driver, Allocate3DSample
  // a 3D voice from the provider; both give 0 when no more voices are left.
  virtual SoundHandle AllocateSample(SoundHandle driver) = 0;
  virtual SoundHandle Allocate3DSample(SoundHandle provider) = 0;
  virtual void ReleaseSample(SoundHandle voice) = 0;
  // Back to the defaults: no file, stopped, volume and rate neutral.
  virtual void InitSample(SoundHandle voice) = 0;
  // Attaches a decoded block (a 3D voice plays it mixed down to mono);
  // false when the block or the voice cannot take it.
  virtual bool SetSampleFile(SoundHandle voice, const char* name, SoundBlock* block) = 0;
  virtual void StartSample(SoundHandle voice) = 0;  // from the set position
  virtual void StopSample(SoundHandle voice) = 0;   // pauses; resumable
  virtual void ResumeSample(SoundHandle voice) = 0;
  virtual int SampleStatus(SoundHandle voice) = 0;
  virtual int32_t SamplePosition(SoundHandle voice) = 0;
  virtual void SetSamplePosition(SoundHandle voice, int32_t bytes) = 0;
  // Passes still to play, the current one included; 0 = endless.
  virtual int SampleLoopCount(SoundHandle voice) = 0;
  virtual void SetSampleLoopCount(SoundHandle voice, int loops) = 0;
  virtual int SamplePlaybackRate(SoundHandle voice) = 0;
  virtual void SetSamplePlaybackRate(SoundHandle voice, int rate) = 0;
  virtual void SetSampleVolume(SoundHandle voice, float left, float right) = 0;
  virtual float SampleVolume(SoundHandle voice) = 0;
  // Dry and wet (room) levels, 0 to 1.
  virtual void SetSampleReverbLevels(SoundHandle voice, float dry, float wet) = 0;
  virtual void SampleReverbLevels(SoundHandle voice, float& dry, float& wet) = 0;
  // Low-pass cut-off, 0 (muffled) to 1 (open).
  virtual float SampleLowPass(SoundHandle voice) = 0;
  virtual void SetSampleLowPass(SoundHandle voice, float cutOff) = 0;

  // 3D providers, listener and 3D voices. Enumerate3DProviders walks the
  // providers: start with next 0, call until it returns false.
  virtual bool Enumerate3DProviders(int32_t& next, SoundHandle& provider, const char*& name) = 0;
  // 0 when the provider opened, else an error number.
  virtual int Open3DProvider(SoundHandle provider) = 0;
  virtual void Close3DProvider(SoundHandle provider) = 0;
  virtual SoundHandle Open3DListener(SoundHandle provider) = 0;
  virtual void Close3DListener(SoundHandle listener) = 0;
  // -1 when the provider has no rooms.
  virtual int RoomType3D(SoundHandle provider) = 0;
  virtual void SetRoomType3D(SoundHandle provider, int room) = 0;
  virtual int SpeakerType3D(SoundHandle provider) = 0;
  virtual void SetSpeakerType3D(SoundHandle provider, int type) = 0;
  virtual float RolloffFactor3D(SoundHandle provider) = 0;
  virtual void SetRolloffFactor3D(SoundHandle provider, float factor) = 0;
  virtual float DopplerFactor3D(SoundHandle provider) = 0;
  virtual void SetDopplerFactor3D(SoundHandle provider, float factor) = 0;

  virtual void Set3DSampleDistances(SoundHandle voice, float maxDistance, float minDistance) = 0;
  virtual void Sample3DDistances(SoundHandle voice, float& maxDistance, float& minDistance) = 0;
  virtual float Sample3DEffectsLevel(SoundHandle voice) = 0;
  virtual void Set3DSampleEffectsLevel(SoundHandle voice, float level) = 0;
  virtual float Sample3DObstruction(SoundHandle voice) = 0;
  virtual void Set3DSampleObstruction(SoundHandle voice, float level) = 0;
  virtual float Sample3DOcclusion(SoundHandle voice) = 0;
  virtual void Set3DSampleOcclusion(SoundHandle voice, float level) = 0;

  // Position, orientation and velocity of a 3D voice or of the listener.
  virtual void Set3DPosition(SoundHandle object, SoundVector position) = 0;
  virtual SoundVector Position3D(SoundHandle object) = 0;
  virtual void Set3DOrientation(SoundHandle object, SoundVector face, SoundVector up) = 0;
  virtual void Orientation3D(SoundHandle object, SoundVector& face, SoundVector& up) = 0;
  virtual void Set3DVelocity(SoundHandle object, SoundVector direction, float unitsPerMs) = 0;
  // Units per millisecond.
  virtual SoundVector Velocity3D(SoundHandle object) = 0;
};
