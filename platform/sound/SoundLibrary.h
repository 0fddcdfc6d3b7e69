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
// Streams are long files (music, ambience) decoded while they play rather
// than read whole; see the stream calls below.
//
// 3D coordinates are the library's: x right, y up, z pointing away from
// the listener that faces (0, 0, 1) (left-handed). Velocities are given as a
// direction and a speed in units per millisecond.
//
// Threads: one thread drives the library; the file callbacks may be called
// from any thread the implementation uses and must lock for themselves.
// Streams feed themselves (see the stream calls): never call a stream call
// while holding the lock the file callbacks take.

#include <cstdint>
#include <string>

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

// What StreamInfo tells of a stream's file. info.samples is the frames of
// one pass: the true count once the stream has played to the file's end,
// before that what the header says (0 when it does not).
struct SoundStreamInfo {
  SoundInfo info;
  int fileType = kSoundFileUnknown;
  int32_t fileBytes = 0;
  int32_t lengthMs = 0;  // info.samples in ms
};

constexpr int kStreamUserDataSlots = 8;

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
  // What the open driver plays through, in words (the start-up report);
  // empty when the library cannot say.
  virtual std::string DigitalDriverName(SoundHandle /*driver*/) { return std::string(); }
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

  // Streams. A stream plays one file on the driver, 2D (stereo files as
  // recorded), dry (no room), reading the file through the file callbacks
  // in pieces as it plays; it keeps the file open until CloseStream.
  //
  // Who feeds them: the OpenAL implementation refills every stream from one
  // worker thread of its own (started with the first stream, a pass every
  // 20 ms over a queue of about a second), not from a call the engine makes
  // each frame. The main thread stops making frames for seconds at a time
  // (a level loading, the loading screen and the credits drawing their own
  // frames) and music must go on through those; decoding a piece of MP3 is
  // also work no frame should carry. The stream calls and that thread share
  // one lock (held for a short decode at most); the thread reads through the
  // file callbacks, which is why they lock for themselves and why no caller
  // may hold the callbacks' lock while making a stream call. Only the
  // loopback device has no thread: Render refills streams before each slice
  // it mixes, so what a test renders never depends on timing.
  //
  // OpenStream gives 0 (and LastError a reason) when there is no such
  // driver or the file cannot be opened, decoded, holds no frame, or has
  // more than two channels. A new stream stands at its start with one pass,
  // volume 1, open low pass, its file's rate, and is not started.
  //
  // Statuses, as for voices: 4 playing (also while it waits for data),
  // 8 stopped (opened and not started yet, or paused), 2 done (it played its
  // passes). StartStream plays from the start of the file with all its
  // passes, or from where SetStreamPosition put it since; PauseStream(s, 1)
  // pauses a playing stream, PauseStream(s, 0) goes on with a paused one or
  // starts one not started yet (from its position: how a restored stream
  // comes back); neither acts on a done stream.
  //
  // Positions are milliseconds into the file (not into all passes) at the
  // file's own rate; a position past the end is the last frame. Loop counts
  // are passes still to play, the current one included; 0 = endless.
  // Setting one on a playing stream counts from the pass it is in.
  virtual SoundHandle OpenStream(SoundHandle driver, const char* name) = 0;
  virtual void CloseStream(SoundHandle stream) = 0;
  virtual void StartStream(SoundHandle stream) = 0;
  virtual void PauseStream(SoundHandle stream, int onOff) = 0;
  virtual int StreamStatus(SoundHandle stream) = 0;  // 2 for a handle that is no stream
  virtual int32_t StreamPosition(SoundHandle stream) = 0;
  virtual void SetStreamPosition(SoundHandle stream, int32_t ms) = 0;
  virtual int StreamLoopCount(SoundHandle stream) = 0;
  virtual void SetStreamLoopCount(SoundHandle stream, int loops) = 0;
  virtual int StreamPlaybackRate(SoundHandle stream) = 0;
  virtual void SetStreamPlaybackRate(SoundHandle stream, int rate) = 0;
  // Levels 0 to 1 (more is full volume).
  virtual void SetStreamVolumeLevels(SoundHandle stream, float left, float right) = 0;
  virtual void StreamVolumeLevels(SoundHandle stream, float& left, float& right) = 0;
  virtual float StreamLowPass(SoundHandle stream) = 0;
  virtual void SetStreamLowPass(SoundHandle stream, float cutOff) = 0;
  // kStreamUserDataSlots values kept for the caller (0 until set).
  virtual void SetStreamUserData(SoundHandle stream, int index, int32_t value) = 0;
  virtual int32_t StreamUserData(SoundHandle stream, int index) = 0;
  virtual bool StreamInfo(SoundHandle stream, SoundStreamInfo& info) = 0;
  // True once the stream's file broke off or could no longer be read (it
  // vanished, or is damaged past its start): the stream then ends there
  // and the feeding goes on with the others.
  virtual bool StreamFailed(SoundHandle /*stream*/) { return false; }

  // Fed streams: sound the caller decodes itself (a movie's track) and
  // hands in as interleaved 16-bit samples, played 2D and dry in the order
  // queued, on the main thread only. OpenFedStream gives 0 without the
  // driver, or for a rate outside kLeastFedRate .. kMostFedRate or other
  // than one or two channels; a new one is paused, empty, at volume 1.
  // QueueFedSamples appends (false, and nothing queued, for a handle that
  // is no fed stream, no samples, or more than kMostFedFrames at once); a
  // stream that ran dry while not paused plays on with what comes.
  // PauseFedStream(s, 1) pauses, (s, 0) plays; FlushFedStream drops
  // everything not yet played; FedFramesQueued tells how many frames wait
  // (the one playing included). Volume 0 to 1. A library without them
  // gives 0 from OpenFedStream: the caller's sound stays silent.
  static constexpr int kLeastFedRate = 8000;
  static constexpr int kMostFedRate = 48000;
  static constexpr int kMostFedFrames = 10 * kMostFedRate;
  virtual SoundHandle OpenFedStream(SoundHandle /*driver*/, int /*rate*/, int /*channels*/) {
    return 0;
  }
  virtual void CloseFedStream(SoundHandle /*stream*/) {}
  virtual bool QueueFedSamples(SoundHandle /*stream*/, const int16_t* /*samples*/,
                               int /*frames*/) {
    return false;
  }
  virtual void PauseFedStream(SoundHandle /*stream*/, int /*onOff*/) {}
  virtual void FlushFedStream(SoundHandle /*stream*/) {}
  virtual int64_t FedFramesQueued(SoundHandle /*stream*/) { return 0; }
  virtual void SetFedStreamVolume(SoundHandle /*stream*/, float /*level*/) {}

 protected:
  static bool FedFormatOk(int rate, int channels) {
    return rate >= kLeastFedRate && rate <= kMostFedRate && (channels == 1 || channels == 2);
  }
  static bool FedQueueOk(const int16_t* samples, int frames) {
    return samples && frames > 0 && frames <= kMostFedFrames;
  }
};
