/*
 * Keeps drivers, providers, voices and file blocks as plain records and answers the engine from
 * them. A 2D voice needs the open driver and a 3D voice the open provider; closing either one
 * drops its voices. Blocks made by FileRead belong to this object and voices merely point at them,
 * so a block is detached from its voices before it goes. Setters look up the handle, store the
 * value and mostly add a log line, while an unknown handle changes nothing. Starting a voice marks
 * it as playing but does not move its position.
 */
#include "platform/sound/FakeSoundLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/sound/SoundFileDecoder.h"

namespace {

constexpr SoundHandle kFakeDriver = 1;
constexpr SoundHandle kFakeListener = 900;

// Uses %g so that log lines stay short and predictable: 1.0 is written as "1" and 0.5 as "0.5",
// with at most six significant digits.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

}  // namespace

// Joins the parts with single spaces and adds none when rest is empty, as in "StartSample 1000".
// HasLog compares whole lines, so a change of format breaks the tests that look for them.
void FakeSoundLibrary::AddLine(const char* call, SoundHandle handle, const std::string& rest) {
  std::string line = call;
  line += " " + std::to_string(handle);
  if (!rest.empty()) line += " " + rest;
  log.push_back(line);
}

// Matches a complete line, not a part: "SetSampleVolume 1000" does not find "SetSampleVolume 1000
// 0.5 1".
bool FakeSoundLibrary::HasLog(const std::string& line) const {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The pointer leads into the map and holds until that voice is erased; adding or erasing other
// voices does not move it.
FakeSoundLibrary::Voice* FakeSoundLibrary::Find(SoundHandle voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

// The test for 0 matters because listener_ is 0 while no listener is open; without it handle 0
// would reach the closed listener's state.
FakeSoundLibrary::Voice* FakeSoundLibrary::FindObject(SoundHandle object) {
  if (object != 0 && object == listener_) return &listenerState_;
  return Find(object);
}

// Counts voices whatever their status, so a finished voice takes up a place under the cap until it
// is released.
int FakeSoundLibrary::OpenVoices(bool is3D) const {
  int n = 0;
  for (const auto& [handle, voice] : voices_) n += voice.is3D == is3D;
  return n;
}

// The map is sorted by handle and handles count up, so the list comes out in order of allocation.
std::vector<SoundHandle> FakeSoundLibrary::VoiceHandles(bool is3D) const {
  std::vector<SoundHandle> handles;
  for (const auto& [handle, voice] : voices_)
    if (voice.is3D == is3D) handles.push_back(handle);
  return handles;
}

bool FakeSoundLibrary::Startup() {
  if (startupFails) {
    lastError_ = "start-up refused (scripted)";
    return false;
  }
  started_ = true;
  return true;
}

// Also deletes blocks the caller never freed, so pointers from FileRead end here. The log, the
// counters and the scripted answers are kept for the test to read.
void FakeSoundLibrary::Shutdown() {
  voices_.clear();
  streams_.clear();
  for (SoundBlock* block : blocks_) delete block;
  blocks_.clear();
  driver_ = openProvider_ = listener_ = 0;
  started_ = false;
}

// One driver at a time: a second open answers 0 until CloseDigitalDriver has run.
SoundHandle FakeSoundLibrary::OpenDigitalDriver(int rate, int bits, int channels) {
  if (!started_ || driverFails || driver_) {
    lastError_ = "no output device (scripted)";
    return 0;
  }
  Log("OpenDigitalDriver", kFakeDriver, [&] {
    return std::to_string(rate) + " " + std::to_string(bits) + " " + std::to_string(channels);
  });
  driver_ = kFakeDriver;
  return driver_;
}

// Takes the 2D voices and the streams along; 3D voices hang on the provider and stay. Handle 0 is
// turned away first because it would equal driver_ when none is open.
void FakeSoundLibrary::CloseDigitalDriver(SoundHandle driver) {
  if (driver == 0 || driver != driver_) return;
  Log("CloseDigitalDriver", driver);
  // erase returns the next element, so the loop never steps from an erased one.
  for (auto it = voices_.begin(); it != voices_.end();)
    it = it->second.is3D ? std::next(it) : voices_.erase(it);
  streams_.clear();
  driver_ = 0;
}

float FakeSoundLibrary::DigitalMasterVolume(SoundHandle driver) {
  return driver && driver == driver_ ? masterVolume : 1.0f;
}

// The level is kept on the library rather than on the driver, so it outlasts a close and reopen.
void FakeSoundLibrary::SetDigitalMasterVolume(SoundHandle driver, float level) {
  if (driver && driver == driver_) masterVolume = level;
}

void FakeSoundLibrary::SetDigitalMasterRoomType(SoundHandle driver, int room) {
  if (!driver || driver != driver_) return;
  Log("SetDigitalMasterRoomType", driver, [&] { return std::to_string(room); });
  masterRoom = room;
}

// Counts failed reads too. A block joins blocks_ once it is decoded, and from then on it must go
// back through MemFree or wait for Shutdown, not be deleted by the caller.
SoundBlock* FakeSoundLibrary::FileRead(const char* name) {
  ++fileReads;
  auto* block = new SoundBlock;
  if (!DecodeSoundFile(callbacks_, name, *block, fileError_)) {
    delete block;
    lastError_ = fileError_;
    return nullptr;
  }
  blocks_.insert(block);
  return block;
}

int32_t FakeSoundLibrary::FileSize(const char* name) { return SoundFileSize(callbacks_, name); }

// Clamps to what the return type can hold: a file of 3000000000 bytes answers 2147483647.
int32_t FakeSoundLibrary::BlockFileSize(const SoundBlock* block) {
  if (!block) return 0;
  return block->fileBytes > INT32_MAX ? INT32_MAX : int32_t(block->fileBytes);
}

int FakeSoundLibrary::FileType(const SoundBlock* block) {
  return block ? block->fileType : kSoundFileUnknown;
}

// On false, info is left as the caller had it.
bool FakeSoundLibrary::WavInfo(const SoundBlock* block, SoundInfo& info) {
  if (!block || !block->Samples()) return false;
  info = block->info;
  return true;
}

// The erase doubles as the ownership check: a pointer not in blocks_, such as one freed before, is
// ignored without being read. Several voices may share the block, so each of them is detached and
// marked done before the delete; the voices themselves stay allocated.
void FakeSoundLibrary::MemFree(SoundBlock* block) {
  if (!block || !blocks_.erase(block)) return;
  for (auto& [handle, voice] : voices_)
    if (voice.block == block) {
      voice.block = nullptr;
      voice.status = kSoundDone;
    }
  delete block;
}

// Indexing the map creates the voice with its defaults. Numbers count up instead of being reused,
// so a released handle finds no voice rather than a newer one.
SoundHandle FakeSoundLibrary::AddVoice(bool is3D) {
  const SoundHandle handle = nextHandle_++;
  voices_[handle].is3D = is3D;
  return handle;
}

// The request is counted before any refusal. With a cap of 32, a 33rd 2D voice is refused until
// one is released.
SoundHandle FakeSoundLibrary::AllocateSample(SoundHandle driver) {
  ++allocateCalls2D;
  if (!driver || driver != driver_ || OpenVoices(false) >= voiceCap2D) return 0;
  const SoundHandle handle = AddVoice(false);
  Log("AllocateSample", handle);
  return handle;
}

SoundHandle FakeSoundLibrary::Allocate3DSample(SoundHandle provider) {
  ++allocateCalls3D;
  if (!provider || provider != openProvider_ || OpenVoices(true) >= voiceCap3D) return 0;
  const SoundHandle handle = AddVoice(true);
  Log("Allocate3DSample", handle);
  return handle;
}

// The voice's block stays loaded, as other voices may use it.
void FakeSoundLibrary::ReleaseSample(SoundHandle voice) {
  if (voices_.erase(voice)) Log("ReleaseSample", voice);
}

// Puts everything back to defaults, the block included, but keeps is3D: the caps and the closing
// of driver or provider sort voices by it.
void FakeSoundLibrary::InitSample(SoundHandle voice) {
  if (Voice* v = Find(voice)) {
    const bool is3D = v->is3D;
    *v = Voice();
    v->is3D = is3D;
    Log("InitSample", voice);
  }
}

// Membership in blocks_ is checked before Samples() is called, so a freed block is not touched.
// Success rewinds the voice and resets its loops and rate but leaves volume, reverb and low pass;
// a refusal leaves the earlier file in place.
bool FakeSoundLibrary::SetSampleFile(SoundHandle voice, const char* name, SoundBlock* block) {
  Voice* v = Find(voice);
  if (!v || !block || !blocks_.count(block) || !block->Samples()) return false;
  v->block = block;
  v->name = name ? name : "";
  v->status = kSoundDone;
  v->position = 0;
  v->loops = 1;
  v->rate = block->info.rate;
  Log("SetSampleFile", voice, [&] { return v->name; });
  return true;
}

// A voice without a block is neither started nor logged.
void FakeSoundLibrary::StartSample(SoundHandle voice) {
  if (Voice* v = Find(voice); v && v->block) {
    v->status = kSoundPlaying;
    Log("StartSample", voice);
  }
}

// Only a playing voice becomes stopped; one that is done stays done, though the call is logged
// either way.
void FakeSoundLibrary::StopSample(SoundHandle voice) {
  if (Voice* v = Find(voice)) {
    if (v->status == kSoundPlaying) v->status = kSoundStopped;
    Log("StopSample", voice);
  }
}

// Has the same effect on the voice as StartSample and differs in the log line.
void FakeSoundLibrary::ResumeSample(SoundHandle voice) {
  if (Voice* v = Find(voice); v && v->block) {
    v->status = kSoundPlaying;
    Log("ResumeSample", voice);
  }
}

// A released or unknown voice reads as done, so code polling for the end of a sound also finishes
// when the voice is gone.
int FakeSoundLibrary::SampleStatus(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->status : kSoundDone;
}

int32_t FakeSoundLibrary::SamplePosition(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->position : 0;
}

void FakeSoundLibrary::SetSamplePosition(SoundHandle voice, int32_t bytes) {
  if (Voice* v = Find(voice)) {
    v->position = bytes;
    Log("SetSamplePosition", voice, [&] { return std::to_string(bytes); });
  }
}

// Answers 0 for an unknown voice, while a fresh one has 1.
int FakeSoundLibrary::SampleLoopCount(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->loops : 0;
}

void FakeSoundLibrary::SetSampleLoopCount(SoundHandle voice, int loops) {
  if (Voice* v = Find(voice)) {
    v->loops = loops;
    Log("SetSampleLoopCount", voice, [&] { return std::to_string(loops); });
  }
}

int FakeSoundLibrary::SamplePlaybackRate(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->rate : 0;
}

void FakeSoundLibrary::SetSamplePlaybackRate(SoundHandle voice, int rate) {
  if (Voice* v = Find(voice)) {
    v->rate = rate;
    Log("SetSamplePlaybackRate", voice, [&] { return std::to_string(rate); });
  }
}

void FakeSoundLibrary::SetSampleVolume(SoundHandle voice, float left, float right) {
  if (Voice* v = Find(voice)) {
    v->left = left;
    v->right = right;
    Log("SetSampleVolume", voice, [&] { return Number(left) + " " + Number(right); });
  }
}

// Answers the louder side: 0.25 left and 0.75 right give 0.75.
float FakeSoundLibrary::SampleVolume(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? std::max(v->left, v->right) : 0;
}

void FakeSoundLibrary::SetSampleReverbLevels(SoundHandle voice, float dry, float wet) {
  if (Voice* v = Find(voice)) {
    v->dry = dry;
    v->wet = wet;
    Log("SetSampleReverbLevels", voice, [&] { return Number(dry) + " " + Number(wet); });
  }
}

// Both outputs are written even for an unknown voice, which gives 0 and 0.
void FakeSoundLibrary::SampleReverbLevels(SoundHandle voice, float& dry, float& wet) {
  Voice* v = Find(voice);
  dry = v ? v->dry : 0;
  wet = v ? v->wet : 0;
}

float FakeSoundLibrary::SampleLowPass(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->lowPass : 0;
}

void FakeSoundLibrary::SetSampleLowPass(SoundHandle voice, float cutOff) {
  if (Voice* v = Find(voice)) {
    v->lowPass = cutOff;
    Log("SetSampleLowPass", voice, [&] { return Number(cutOff); });
  }
}

// next is the caller's cursor, starting at 0: a call with 1 gives provider 102 and leaves 2. name
// points into providerNames and holds until that list is changed.
bool FakeSoundLibrary::Enumerate3DProviders(int32_t& next, SoundHandle& provider,
                                            const char*& name) {
  if (next < 0 || size_t(next) >= providerNames.size()) return false;
  provider = kFirstProvider + SoundHandle(next);
  name = providerNames[size_t(next)].c_str();
  ++next;
  return true;
}

// Answers 0 when opened, 1 for a handle outside the list, and 2 when the provider is scripted to
// fail or another is already open. The attempt is recorded before these checks.
int FakeSoundLibrary::Open3DProvider(SoundHandle provider) {
  providerAttempts.push_back(provider);
  const size_t index = provider - kFirstProvider;
  // A handle below kFirstProvider makes the subtraction above meaningless as an index, so it is
  // rejected before index is used.
  if (provider < kFirstProvider || index >= providerNames.size()) return 1;
  if (failingProviders.count(providerNames[index]) || openProvider_) return 2;
  Log("Open3DProvider", provider);
  openProvider_ = provider;
  return 0;
}

// The counterpart of CloseDigitalDriver: 3D voices go, 2D voices stay.
void FakeSoundLibrary::Close3DProvider(SoundHandle provider) {
  if (!provider || provider != openProvider_) return;
  Log("Close3DProvider", provider);
  for (auto it = voices_.begin(); it != voices_.end();)
    it = it->second.is3D ? voices_.erase(it) : std::next(it);
  openProvider_ = 0;
}

// The handle is the same at every open, but the state starts afresh, so an earlier position does
// not carry over.
SoundHandle FakeSoundLibrary::Open3DListener(SoundHandle provider) {
  if (!provider || provider != openProvider_) return 0;
  listenerState_ = Voice();
  listener_ = kFakeListener;
  return listener_;
}

void FakeSoundLibrary::Close3DListener(SoundHandle listener) {
  if (listener && listener == listener_) listener_ = 0;
}

// -1 stands for no answer, since 0 is a room value; SetRoomType3D still stores and logs a room
// while providersHaveRooms is false.
int FakeSoundLibrary::RoomType3D(SoundHandle provider) {
  if (!provider || provider != openProvider_ || !providersHaveRooms) return -1;
  return providerRoom_;
}

void FakeSoundLibrary::SetRoomType3D(SoundHandle provider, int room) {
  if (!provider || provider != openProvider_) return;
  Log("SetRoomType3D", provider, [&] { return std::to_string(room); });
  providerRoom_ = room;
}

int FakeSoundLibrary::SpeakerType3D(SoundHandle provider) {
  return provider && provider == openProvider_ ? speakerType_ : 0;
}

void FakeSoundLibrary::SetSpeakerType3D(SoundHandle provider, int type) {
  if (provider && provider == openProvider_) speakerType_ = type;
}

// Reads 0 without the open provider, though the stored factor starts at 1; the Doppler factor
// behaves alike.
float FakeSoundLibrary::RolloffFactor3D(SoundHandle provider) {
  return provider && provider == openProvider_ ? rolloff_ : 0;
}

void FakeSoundLibrary::SetRolloffFactor3D(SoundHandle provider, float factor) {
  if (provider && provider == openProvider_) rolloff_ = factor;
}

float FakeSoundLibrary::DopplerFactor3D(SoundHandle provider) {
  return provider && provider == openProvider_ ? doppler_ : 0;
}

void FakeSoundLibrary::SetDopplerFactor3D(SoundHandle provider, float factor) {
  if (provider && provider == openProvider_) doppler_ = factor;
}

// The maximum comes before the minimum, in the arguments and in the log line.
void FakeSoundLibrary::Set3DSampleDistances(SoundHandle voice, float maxDistance,
                                            float minDistance) {
  if (Voice* v = Find(voice)) {
    v->maxDistance = maxDistance;
    v->minDistance = minDistance;
    Log("Set3DSampleDistances", voice,
        [&] { return Number(maxDistance) + " " + Number(minDistance); });
  }
}

void FakeSoundLibrary::Sample3DDistances(SoundHandle voice, float& maxDistance,
                                         float& minDistance) {
  Voice* v = Find(voice);
  maxDistance = v ? v->maxDistance : 0;
  minDistance = v ? v->minDistance : 0;
}

float FakeSoundLibrary::Sample3DEffectsLevel(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->effects : 0;
}

void FakeSoundLibrary::Set3DSampleEffectsLevel(SoundHandle voice, float level) {
  if (Voice* v = Find(voice)) {
    v->effects = level;
    Log("Set3DSampleEffectsLevel", voice, [&] { return Number(level); });
  }
}

float FakeSoundLibrary::Sample3DObstruction(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->obstruction : 0;
}

void FakeSoundLibrary::Set3DSampleObstruction(SoundHandle voice, float level) {
  if (Voice* v = Find(voice)) {
    v->obstruction = level;
    Log("Set3DSampleObstruction", voice, [&] { return Number(level); });
  }
}

float FakeSoundLibrary::Sample3DOcclusion(SoundHandle voice) {
  Voice* v = Find(voice);
  return v ? v->occlusion : 0;
}

void FakeSoundLibrary::Set3DSampleOcclusion(SoundHandle voice, float level) {
  if (Voice* v = Find(voice)) {
    v->occlusion = level;
    Log("Set3DSampleOcclusion", voice, [&] { return Number(level); });
  }
}

// Serves voices and the listener alike, so a listener move is logged under its own handle, as in
// "Set3DPosition 900 1 2 3".
void FakeSoundLibrary::Set3DPosition(SoundHandle object, SoundVector position) {
  if (Voice* v = FindObject(object)) {
    v->position3D = position;
    Log("Set3DPosition", object,
        [&] { return Number(position.x) + " " + Number(position.y) + " " + Number(position.z); });
  }
}

SoundVector FakeSoundLibrary::Position3D(SoundHandle object) {
  Voice* v = FindObject(object);
  return v ? v->position3D : SoundVector();
}

// Stored without a log line, as is the velocity; tests read these back through the getters.
void FakeSoundLibrary::Set3DOrientation(SoundHandle object, SoundVector face, SoundVector up) {
  if (Voice* v = FindObject(object)) {
    v->face = face;
    v->up = up;
  }
}

void FakeSoundLibrary::Orientation3D(SoundHandle object, SoundVector& face, SoundVector& up) {
  Voice* v = FindObject(object);
  face = v ? v->face : SoundVector();
  up = v ? v->up : SoundVector();
}

void FakeSoundLibrary::Set3DVelocity(SoundHandle object, SoundVector direction, float unitsPerMs) {
  if (Voice* v = FindObject(object)) {
    v->direction = direction;
    v->unitsPerMs = unitsPerMs;
  }
}

// Scales the stored direction by the speed without normalising it, so its length counts: (0, 0, 2)
// at 0.5 units per ms gives (0, 0, 1).
SoundVector FakeSoundLibrary::Velocity3D(SoundHandle object) {
  Voice* v = FindObject(object);
  if (!v) return SoundVector();
  return {v->direction.x * v->unitsPerMs, v->direction.y * v->unitsPerMs,
          v->direction.z * v->unitsPerMs};
}
