/*
 * Plays sounds through OpenAL Soft, to an output device or into memory. FileRead decodes a file
 * into a Block owned by blocks_, a Voice wraps one OpenAL source, and SetSampleFile joins them,
 * making the block's OpenAL buffer on first use. Loop count and position setters only mark the
 * voice dirty; Play rebuilds the source's queue from them, and Refill tops it up from Render and
 * the sample queries. The 3D calls need a driver, then the provider, then the listener. Closing
 * the driver drops voices and buffers but keeps decoded blocks for the next one.
 */
#include "platform/sound/OpenALSoundLibrary.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/sound/OpenALFedStream.h"
#include "platform/sound/OpenALStream.h"
#include "platform/sound/SoundFileDecoder.h"

namespace {

// A machine without a sound card would get a dozen lines of complaints from
// the back ends OpenAL Soft tries before the engine can say "no sound
// output" itself. Both libraries let a program quiet them: OpenAL Soft reads
// ALSOFT_LOGLEVEL when it first starts (a value the user set is kept), and
// ALSA takes an error handler that prints nothing (set on the same library
// instance OpenAL Soft loads, which stays loaded from here on).
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The static initialiser runs the body once in the process, however often a driver is opened. It
// has to come before alcOpenDevice. Without libasound or its handler function, nothing is changed
// there.
void QuietBackEnds() {
  static const bool done = [] {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
      using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
      using SetHandler = int (*)(Handler);
      if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsaError);
    }
    return true;
  }();
  (void)done;
}

// The 3D setters take the listener or a voice in the same argument, so voice handles must stay
// clear of these fixed values.
constexpr SoundHandle kDriver = 1;
constexpr SoundHandle kProvider = 2;
constexpr SoundHandle kListener = 3;
constexpr const char* kProviderName = "OpenAL Soft";
constexpr int kHeadphones = 1;  // speaker type
// Passes queued ahead of a voice with a finite loop count.
constexpr int kQueueWindow = 64;

// Room types 1-25 in the classic environment order; 0 is dry.
const EFXEAXREVERBPROPERTIES kRooms[26] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM,       EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,
    EFX_REVERB_PRESET_CAVE,       EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR,     EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY,      EFX_REVERB_PRESET_FOREST,
    EFX_REVERB_PRESET_CITY,       EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,
    EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

float Clamp01(float value) {
  // Written as a negated test so that NaN, which fails every comparison, becomes 0.
  if (!(value > 0)) return 0;
  return value < 1 ? value : 1;
}

// Library coordinates (z away from the listener) to OpenAL's and back.
void ToAL(SoundVector v, float out[3]) {
  // Flipping z twice gives the first value back, which is why Position3D and Velocity3D negate it
  // again.
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

}  // namespace

// ---------------------------------------------------------------- state

struct OpenALSoundLibrary::Device {
  // Destroying a Device releases neither pointer: CloseDevice does it, or the failure paths of
  // OpenDigitalDriver.
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  // Also turned off when the slots or effects cannot be made. Rooms and filters are skipped
  // without it, and the zero filter ids of the voices are then never used.
  bool efx = false;
  ALuint slots[2] = {0, 0};  // 0: the driver's room, 1: the provider's
  ALuint effects[2] = {0, 0};
  // What the context was made with (no terminator), for a reset.
  std::vector<ALCint> attributes;
};

class OpenALSoundLibrary::Block : public SoundBlock {
 public:
  // Zero means not made yet. Both buffers belong to the open device and go back to zero in
  // DropBuffers, while the decoded samples stay.
  ALuint buffer = 0;      // as decoded
  ALuint monoBuffer = 0;  // stereo blocks in 3D

  // Makes the wanted buffer on first use and returns the same one afterwards. OpenAL positions
  // only mono sounds in space, so a stereo block gets a mixed-down copy for 3D voices. Returns 0
  // without samples or when OpenAL fails; the next call then tries again.
  ALuint BufferFor(bool is3D) {
    if (!Samples()) return 0;
    const ALsizei bytes = ALsizei(Bytes());
    if (!is3D || Channels() == 1) {
      if (!buffer)
        buffer = Make(Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, Samples(), bytes);
      return buffer;
    }
    if (!monoBuffer) {
      std::vector<int16_t> mono(static_cast<size_t>(Frames()));
      const int16_t* in = Samples();
      // The sum is made in int, so two full-scale samples do not overflow: (32767 + 32767) / 2 is
      // 32767.
      for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t((in[2 * i] + in[2 * i + 1]) / 2);
      monoBuffer = Make(AL_FORMAT_MONO16, mono.data(), ALsizei(mono.size() * 2));
    }
    return monoBuffer;
  }

  // No source may still hold these buffers, or OpenAL refuses to delete them. MemFree detaches the
  // voices first and CloseDevice frees them first.
  void DropBuffers() {
    if (buffer) alDeleteBuffers(1, &buffer);
    if (monoBuffer) alDeleteBuffers(1, &monoBuffer);
    buffer = monoBuffer = 0;
  }

 private:
  // Clears any older error before it starts, so the checks below see only its own calls. A buffer
  // that could not be filled is deleted again.
  ALuint Make(ALenum format, const void* data, ALsizei bytes) {
    alGetError();
    ALuint id = 0;
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return 0;
    alBufferData(id, format, data, bytes, info.rate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &id);
      return 0;
    }
    return id;
  }
};

// One sound channel: an OpenAL source with the settings needed to rebuild its queue or answer the
// getters. The block is borrowed from blocks_, so it must be detached before the block is freed.
struct OpenALSoundLibrary::Voice {
  bool is3D = false;
  ALuint source = 0;
  ALuint directFilter = 0;
  ALuint sendFilter = 0;
  Block* block = nullptr;
  ALuint buffer = 0;
  // What the next start builds the queue from, and what it holds now.
  int loops = 1;  // 0: endless
  // In frames, where the public position calls use bytes. Play seeks to it after building the
  // queue.
  int32_t startFrame = 0;
  bool dirty = true;  // the queue must be rebuilt before playing
  // Together with unqueued this is the number of passes handed to the source so far, which Refill
  // compares with loops.
  int queued = 0;     // passes in the queue, processed ones included
  int unqueued = 0;   // passes played and taken off the queue
  // Set by StopSample. It lets Play carry on in place and keeps Refill from waking a stopped
  // voice.
  bool paused = false;
  int rate = 0;
  float left = 1, right = 1;
  float dry = 1, wet = 0;
  float lowPass = 1;
  float maxDistance = 1, minDistance = 1;
  float effects = 0, obstruction = 0, occlusion = 0;
  SoundVector position, face{0, 0, 1}, up{0, 1, 0}, direction;
  float unitsPerMs = 0;
};

// ---------------------------------------------------------------- start and stop

OpenALSoundLibrary::OpenALSoundLibrary(OpenALOptions options) : options_(std::move(options)) {}

OpenALSoundLibrary::~OpenALSoundLibrary() { Shutdown(); }

bool OpenALSoundLibrary::Startup() {
  started_ = true;
  return true;
}

// The device goes before the blocks: voices point at blocks, and the blocks' buffers can be
// deleted only while the context exists.
void OpenALSoundLibrary::Shutdown() {
  CloseDevice();
  blocks_.clear();
  started_ = false;
}

SoundHandle OpenALSoundLibrary::OpenDigitalDriver(int rate, int bits, int channels) {
  // One driver at a time; the old one must be closed before another is opened.
  if (!started_ || device_) {
    lastError_ = started_ ? "a driver is already open" : "not started";
    return 0;
  }
  if (bits != 16 || channels != 2 || rate <= 0) {
    lastError_ = "only 16-bit stereo output";
    return 0;
  }
  auto device = std::make_unique<Device>();
  std::vector<ALCint> attributes = {ALC_FREQUENCY, rate};
  if (options_.loopback) {
    device->loopback = true;
    // A loopback device plays nothing by itself; Render draws its output. Its context needs the
    // sample format spelled out, hence the extra attributes below.
    device->device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (device->device &&
        !alcIsRenderFormatSupportedSOFT(device->device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
      // Leaves the pointer null, so an unsupported rate ends in the same error as no device.
      alcCloseDevice(device->device);
      device->device = nullptr;
    }
    attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                         ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
  } else {
    QuietBackEnds();
    device->device = alcOpenDevice(options_.device.empty() ? nullptr : options_.device.c_str());
  }
  if (!device->device) {
    lastError_ = "no output device";
    return 0;
  }
  device->efx = alcIsExtensionPresent(device->device, "ALC_EXT_EFX") == ALC_TRUE;
  // One send for each source is enough, as ApplyFilters uses only send 0.
  if (device->efx) attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, 1});
  // Saved without the closing zero, so that SetHrtf can append its own pair before ending the
  // list.
  device->attributes = attributes;
  attributes.push_back(0);
  device->context = alcCreateContext(device->device, attributes.data());
  // device_ is not set yet and CloseDevice would do nothing, so the context and device are
  // released here by hand.
  if (!device->context || !alcMakeContextCurrent(device->context)) {
    if (device->context) alcDestroyContext(device->context);
    alcCloseDevice(device->device);
    lastError_ = "the output device refused a context";
    return 0;
  }
  if (device->efx) {
    alGetError();
    alGenAuxiliaryEffectSlots(2, device->slots);
    alGenEffects(2, device->effects);
    // A failure here costs the rooms and filters, but the driver still opens.
    if (alGetError() != AL_NO_ERROR) device->efx = false;
  }
  // Volume and rooms are kept in the library, not the device, so a newly opened driver takes over
  // the last settings.
  alListenerf(AL_GAIN, masterVolume_);
  // HrtfActive and ApplyRoom look at device_, so it must be in place before they are called.
  device_ = std::move(device);
  // OpenAL Soft may have chosen HRTF itself (headphones detected, or the
  // user's configuration): report headphones then.
  speakerType_ = HrtfActive() ? kHeadphones : 0;
  ApplyRoom(0, room2D_);
  ApplyRoom(1, room3D_);
  return kDriver;
}

std::string OpenALSoundLibrary::DigitalDriverName(SoundHandle driver) {
  if (driver != kDriver || !device_) return std::string();
  if (device_->loopback) return "OpenAL Soft loopback (into memory)";
  const ALCchar* name = nullptr;
  if (alcIsExtensionPresent(device_->device, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
    name = alcGetString(device_->device, ALC_ALL_DEVICES_SPECIFIER);
  // Falls back to the plain device name when the longer one cannot be had or is empty.
  if (!name || !*name) name = alcGetString(device_->device, ALC_DEVICE_SPECIFIER);
  return std::string("OpenAL Soft on \"") + (name ? name : "") + "\"";
}

void OpenALSoundLibrary::CloseDevice() {
  if (!device_) return;
  // The order matters. Voices go before the buffers their sources hold and before the effect slots
  // their sends point to, and all of it happens while the context is still current.
  CloseStreams();
  for (auto& [handle, voice] : voices_) FreeVoice(*voice);
  voices_.clear();
  DropBuffers();
  if (device_->efx) {
    alDeleteAuxiliaryEffectSlots(2, device_->slots);
    alDeleteEffects(2, device_->effects);
  }
  // A context must not be current when it is destroyed.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(device_->context);
  alcCloseDevice(device_->device);
  device_.reset();
  // Provider and listener fall with the device and must be opened again. Code that finds
  // providerOpen_ set can therefore count on device_.
  providerOpen_ = listenerOpen_ = false;
}

bool OpenALSoundLibrary::DeviceHasEfx() const { return device_ && device_->efx; }

bool OpenALSoundLibrary::DeviceIsLoopback() const { return device_ && device_->loopback; }

void OpenALSoundLibrary::DropBuffers() {
  for (auto& [key, block] : blocks_) block->DropBuffers();
}

void OpenALSoundLibrary::CloseDigitalDriver(SoundHandle driver) {
  if (driver == kDriver) CloseDevice();
}

float OpenALSoundLibrary::DigitalMasterVolume(SoundHandle driver) {
  // Without the driver the answer is full volume, though the stored level is kept for the next
  // one.
  return driver == kDriver && device_ ? masterVolume_ : 1.0f;
}

void OpenALSoundLibrary::SetDigitalMasterVolume(SoundHandle driver, float level) {
  if (driver != kDriver || !device_) return;
  masterVolume_ = Clamp01(level);
  alListenerf(AL_GAIN, masterVolume_);
}

// Loads a room into one of two effect slots: 0 serves 2D voices, 1 serves 3D voices. Without a
// device or EFX it does nothing; the callers' stored room number is applied when a driver opens.
void OpenALSoundLibrary::ApplyRoom(int slot, int room) {
  if (!device_ || !device_->efx) return;
  const ALuint effect = device_->effects[slot];
  // Numbers outside 1 to 25 give no reverb, so entry 0 of the table is never read.
  if (room <= 0 || room > 25) {
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_NULL);
  } else {
    const EFXEAXREVERBPROPERTIES& r = kRooms[room];
    // The type is set first, because the reverb properties are valid only on an effect of that
    // type.
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    alEffectf(effect, AL_EAXREVERB_DENSITY, r.flDensity);
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, r.flDiffusion);
    alEffectf(effect, AL_EAXREVERB_GAIN, r.flGain);
    alEffectf(effect, AL_EAXREVERB_GAINHF, r.flGainHF);
    alEffectf(effect, AL_EAXREVERB_GAINLF, r.flGainLF);
    alEffectf(effect, AL_EAXREVERB_DECAY_TIME, r.flDecayTime);
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
    alEffectf(effect, AL_EAXREVERB_ECHO_TIME, r.flEchoTime);
    alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth);
    alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, r.flModulationTime);
    alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth);
    alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, r.flHFReference);
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, r.flLFReference);
    alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  }
  // A slot takes a copy of the effect's settings when it is attached, so the changes above are
  // heard only after this call.
  alAuxiliaryEffectSloti(device_->slots[slot], AL_EFFECTSLOT_EFFECT, ALint(effect));
}

void OpenALSoundLibrary::SetDigitalMasterRoomType(SoundHandle driver, int room) {
  if (driver != kDriver || !device_) return;
  room2D_ = room;
  ApplyRoom(0, room);
}

bool OpenALSoundLibrary::Render(int16_t* out, int frames) {
  // The caller's buffer must hold 2 * frames samples, as the output is interleaved stereo. Asking
  // for zero frames succeeds and writes nothing.
  if (!device_ || !device_->loopback || !out || frames < 0) return false;
  // Small slices, so that queued loops are topped up and streams refilled
  // in time.
  constexpr int kSlice = 1024;
  // A request for 2500 frames is rendered as 1024, 1024 and 452.
  for (int done = 0; done < frames;) {
    for (auto& [handle, voice] : voices_) Refill(*voice);
    {
      // The lock covers the feeding alone and is released before the slice is rendered.
      std::lock_guard<std::mutex> lock(streamLock_);
      FeedStreams();
    }
    const int n = std::min(kSlice, frames - done);
    alcRenderSamplesSOFT(device_->device, out + 2 * done, n);
    done += n;
  }
  return true;
}

// ---------------------------------------------------------------- files

SoundBlock* OpenALSoundLibrary::FileRead(const char* name) {
  auto block = std::make_unique<Block>();
  if (!DecodeSoundFile(callbacks_, name, *block, fileError_)) {
    lastError_ = fileError_;
    return nullptr;
  }
  // Taken before the move empties the unique_ptr. The address is also the map key, and it stays
  // valid until MemFree or Shutdown.
  SoundBlock* key = block.get();
  blocks_[key] = std::move(block);
  return key;
}

int32_t OpenALSoundLibrary::FileSize(const char* name) { return SoundFileSize(callbacks_, name); }

int32_t OpenALSoundLibrary::BlockFileSize(const SoundBlock* block) {
  if (!block) return 0;
  // Sizes beyond the 32-bit range are reported as INT32_MAX.
  return block->fileBytes > INT32_MAX ? INT32_MAX : int32_t(block->fileBytes);
}

int OpenALSoundLibrary::FileType(const SoundBlock* block) {
  return block ? block->fileType : kSoundFileUnknown;
}

bool OpenALSoundLibrary::WavInfo(const SoundBlock* block, SoundInfo& info) {
  // On failure info is left as the caller had it.
  if (!block || !block->Samples()) return false;
  info = block->info;
  return true;
}

void OpenALSoundLibrary::MemFree(SoundBlock* block) {
  // The pointer is only looked up, not followed, so null or an already freed block is ignored.
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return;
  // Voices using this block are stopped and cut loose first: they hold a bare pointer to it, and
  // its buffers cannot be deleted while a source has them.
  for (auto& [handle, voice] : voices_)
    if (voice->block == it->second.get()) DetachBlock(*voice);
  // With no device the buffers are already gone, dropped by CloseDevice.
  if (device_) it->second->DropBuffers();
  blocks_.erase(it);
}

// ---------------------------------------------------------------- voices

OpenALSoundLibrary::Voice* OpenALSoundLibrary::Find(SoundHandle voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : it->second.get();
}

int OpenALSoundLibrary::OpenVoices(bool is3D) const {
  int n = 0;
  for (const auto& [handle, voice] : voices_) n += voice->is3D == is3D;
  return n;
}

// Returns 0 when the limit for this kind is reached or OpenAL has no source left; 2D and 3D voices
// are counted apart. Callers must have checked device_, which is read here without a test.
SoundHandle OpenALSoundLibrary::NewVoice(bool is3D) {
  if (OpenVoices(is3D) >= (is3D ? options_.voices3D : options_.voices2D)) return 0;
  auto voice = std::make_unique<Voice>();
  voice->is3D = is3D;
  alGetError();
  alGenSources(1, &voice->source);
  if (alGetError() != AL_NO_ERROR) return 0;
  if (device_->efx) {
    alGenFilters(1, &voice->directFilter);
    alGenFilters(1, &voice->sendFilter);
    alFilteri(voice->directFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilteri(voice->sendFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
  }
  const ALuint source = voice->source;
  if (is3D) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(source, AL_ROLLOFF_FACTOR, rolloff_);
    // A 3D voice starts with its full level sent to the room, while a 2D voice starts with a wet
    // level of 0.
    voice->effects = 1;
  } else {
    // A 2D voice sits on the listener with no rolloff, so neither distance nor the listener's
    // movement changes it.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  const SoundHandle handle = nextHandle_++;
  voices_[handle] = std::move(voice);
  // The local pointer was emptied by the move, so the voice is reached through the map.
  ApplyFilters(*voices_[handle]);
  return handle;
}

SoundHandle OpenALSoundLibrary::AllocateSample(SoundHandle driver) {
  if (driver != kDriver || !device_) return 0;
  return NewVoice(false);
}

SoundHandle OpenALSoundLibrary::Allocate3DSample(SoundHandle provider) {
  if (provider != kProvider || !providerOpen_ || !device_) return 0;
  return NewVoice(true);
}

// Frees only the OpenAL objects; the caller removes the entry from voices_.
void OpenALSoundLibrary::FreeVoice(Voice& voice) {
  alSourceStop(voice.source);
  alSourcei(voice.source, AL_BUFFER, 0);
  alDeleteSources(1, &voice.source);
  if (voice.directFilter) alDeleteFilters(1, &voice.directFilter);
  if (voice.sendFilter) alDeleteFilters(1, &voice.sendFilter);
}

void OpenALSoundLibrary::ReleaseSample(SoundHandle voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  FreeVoice(*it->second);
  voices_.erase(it);
}

// Stops the source and empties it, leaving the voice with no sound. Setting buffer 0 takes the
// whole queue off, which OpenAL allows only on a stopped source. Loop count and start frame are
// left for the callers to reset.
void OpenALSoundLibrary::DetachBlock(Voice& voice) {
  alSourceStop(voice.source);
  alSourcei(voice.source, AL_BUFFER, 0);
  voice.block = nullptr;
  voice.buffer = 0;
  voice.queued = voice.unqueued = 0;
  voice.paused = false;
  voice.dirty = true;
}

// Returns the sample settings to their defaults and drops the sound. Distances, position, effects,
// obstruction and occlusion of a 3D voice are left as they are.
void OpenALSoundLibrary::InitSample(SoundHandle handle) {
  Voice* voice = Find(handle);
  if (!voice) return;
  DetachBlock(*voice);
  voice->loops = 1;
  voice->startFrame = 0;
  voice->left = voice->right = 1;
  voice->dry = 1;
  voice->wet = 0;
  voice->lowPass = 1;
  alSourcef(voice->source, AL_GAIN, 1);
  alSourcef(voice->source, AL_PITCH, 1);
  ApplyFilters(*voice);
}

bool OpenALSoundLibrary::SetSampleFile(SoundHandle handle, const char*, SoundBlock* block) {
  Voice* voice = Find(handle);
  auto it = blocks_.find(block);
  if (!voice || it == blocks_.end()) return false;
  // The buffer is made before the old sound is detached, so a failure leaves the voice as it was.
  const ALuint buffer = it->second->BufferFor(voice->is3D);
  if (!buffer) return false;
  DetachBlock(*voice);
  voice->block = it->second.get();
  voice->buffer = buffer;
  voice->loops = 1;
  voice->startFrame = 0;
  voice->rate = block->info.rate;
  alSourcef(voice->source, AL_PITCH, 1);
  return true;
}

// Resumes a paused source in place when its queue is still good; otherwise builds the queue anew
// and starts at startFrame. Resuming a voice that is not paused therefore also starts over from
// startFrame, not from where it is playing.
void OpenALSoundLibrary::Play(Voice& voice, bool fromStart) {
  if (!voice.block) return;
  if (fromStart) voice.startFrame = 0;
  // A loop count or position set during the pause makes the queue stale, so such a voice takes the
  // longer way.
  if (voice.paused && !voice.dirty && !fromStart) {
    alSourcePlay(voice.source);
    voice.paused = false;
    return;
  }
  alSourceStop(voice.source);
  // Clearing the buffer lets the source change between a single looping buffer and a queue; OpenAL
  // does not let the two mix.
  alSourcei(voice.source, AL_BUFFER, 0);
  voice.unqueued = 0;
  // Endless sounds loop one buffer inside OpenAL and never need Refill.
  if (voice.loops <= 0) {
    alSourcei(voice.source, AL_BUFFER, ALint(voice.buffer));
    alSourcei(voice.source, AL_LOOPING, AL_TRUE);
    voice.queued = 1;
  } else {
    alSourcei(voice.source, AL_LOOPING, AL_FALSE);
    // The passes are the same buffer queued several times, so no samples are copied. For 100
    // loops, 64 are queued now and Refill adds the other 36.
    const int n = std::min(voice.loops, kQueueWindow);
    const std::vector<ALuint> copies(size_t(n), voice.buffer);
    alSourceQueueBuffers(voice.source, n, copies.data());
    voice.queued = n;
  }
  // The seek needs the buffers in place; on a stopped source it takes effect when play begins.
  alSourcei(voice.source, AL_SAMPLE_OFFSET, voice.startFrame);
  alSourcePlay(voice.source);
  voice.dirty = false;
  voice.paused = false;
}

// Swaps played passes for new ones until all loops have been handed over. It must be called often
// enough while a long loop plays, or the source runs dry until the next call.
void OpenALSoundLibrary::Refill(Voice& voice) {
  if (!voice.block || voice.loops <= 0 || voice.queued == 0) return;
  ALint processed = 0;
  alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
  const int total = voice.unqueued + voice.queued;
  // With 100 loops, 64 queued and 10 played, 36 are left to add, so 10 are swapped: unqueued
  // becomes 10 and queued stays 64. Once all 100 are handed over, played passes stay in the queue.
  const int wanted = std::min(voice.loops - total, int(processed));
  if (wanted <= 0) return;
  // Take off as many played passes as there are passes left to add.
  std::vector<ALuint> done(static_cast<size_t>(wanted));
  alSourceUnqueueBuffers(voice.source, wanted, done.data());
  voice.unqueued += wanted;
  voice.queued -= wanted;
  const std::vector<ALuint> copies(size_t(wanted), voice.buffer);
  alSourceQueueBuffers(voice.source, wanted, copies.data());
  voice.queued += wanted;
  ALint state = 0;
  alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
  // Starved before the top-up: go on with the passes just added.
  if (state == AL_STOPPED && !voice.paused) alSourcePlay(voice.source);
}

void OpenALSoundLibrary::StartSample(SoundHandle handle) {
  if (Voice* voice = Find(handle)) Play(*voice, true);
}

void OpenALSoundLibrary::ResumeSample(SoundHandle handle) {
  if (Voice* voice = Find(handle)) Play(*voice, false);
}

void OpenALSoundLibrary::StopSample(SoundHandle handle) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return;
  ALint state = 0;
  alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
  // Only a playing source is paused; a sound that has ended stays done instead of turning into a
  // stopped one.
  if (state != AL_PLAYING) return;
  // Pausing instead of stopping keeps the place, so ResumeSample can go on from it.
  alSourcePause(voice->source);
  voice->paused = true;
}

int OpenALSoundLibrary::SampleStatus(SoundHandle handle) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return kSoundDone;
  // Without the top-up a voice that had used up its 64 queued passes would be reported as done
  // with loops still to play.
  Refill(*voice);
  ALint state = 0;
  alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return kSoundPlaying;
  if (state == AL_PAUSED) return kSoundStopped;
  // Covers a source that has not been started as well as one that ran out.
  return kSoundDone;
}

int32_t OpenALSoundLibrary::SamplePosition(SoundHandle handle) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return 0;
  Refill(*voice);
  const int64_t frames = voice->block->Frames();
  ALint offset = 0;
  alGetSourcei(voice->source, AL_SAMPLE_OFFSET, &offset);
  // A new position or loop count waits for the next Play, and until then the pending start is
  // reported instead of the old queue's offset.
  if (voice->dirty || voice->queued == 0) offset = voice->startFrame;
  // The offset runs over all queued passes, so the remainder gives the place within one: at 1000
  // frames a pass, offset 2300 is frame 300, or byte 1200 with 4-byte frames.
  return int32_t((offset % frames) * voice->block->info.blockSize);
}

void OpenALSoundLibrary::SetSamplePosition(SoundHandle handle, int32_t bytes) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return;
  const int64_t frames = voice->block->Frames();
  // Bytes are rounded down to a whole frame, so 10 bytes at 4 a frame is frame 2. Negative
  // positions mean the start, and those past the end mean the last frame.
  int64_t frame = bytes > 0 ? bytes / voice->block->info.blockSize : 0;
  if (frame >= frames) frame = frames - 1;
  voice->startFrame = int32_t(frame);
  // The source plays on undisturbed; the new place counts from the next resume. StartSample sets
  // it back to 0.
  voice->dirty = true;
}

int OpenALSoundLibrary::SampleLoopCount(SoundHandle handle) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return 0;
  if (voice->loops <= 0) return 0;
  // Nothing of the present setting has been played yet, so the full count is left.
  if (voice->dirty || voice->queued == 0) return voice->loops;
  Refill(*voice);
  ALint offset = 0;
  alGetSourcei(voice->source, AL_SAMPLE_OFFSET, &offset);
  // Passes taken off plus whole passes in the offset: with 5 loops, 1 taken off and an offset of
  // 2.5 passes, 3 are played and 2 are left, the current one included.
  const int played = voice->unqueued + int(offset / voice->block->Frames());
  return std::max(1, voice->loops - played);
}

void OpenALSoundLibrary::SetSampleLoopCount(SoundHandle handle, int loops) {
  if (Voice* voice = Find(handle)) {
    // Negative counts are stored as 0, which means endless.
    voice->loops = loops < 0 ? 0 : loops;
    voice->dirty = true;
  }
}

int OpenALSoundLibrary::SamplePlaybackRate(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? voice->rate : 0;
}

void OpenALSoundLibrary::SetSamplePlaybackRate(SoundHandle handle, int rate) {
  Voice* voice = Find(handle);
  if (!voice || !voice->block) return;
  voice->rate = rate;
  // OpenAL has no rate setting for a source, so the ratio becomes its pitch: 44100 asked of a
  // 22050 block is 2.0. The pitch is kept within bounds, but the getter returns the rate as given.
  const float pitch = float(rate) / float(voice->block->info.rate);
  alSourcef(voice->source, AL_PITCH, std::clamp(pitch, 0.001f, 100.0f));
}

void OpenALSoundLibrary::SetSampleVolume(SoundHandle handle, float left, float right) {
  Voice* voice = Find(handle);
  if (!voice) return;
  voice->left = Clamp01(left);
  voice->right = Clamp01(right);
  // A source has one gain for all its channels, so the two levels are averaged: left 1 and right 0
  // give 0.5, with no shift to the left.
  alSourcef(voice->source, AL_GAIN, (voice->left + voice->right) / 2);
}

float OpenALSoundLibrary::SampleVolume(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? (voice->left + voice->right) / 2 : 0;
}

void OpenALSoundLibrary::SetSampleReverbLevels(SoundHandle handle, float dry, float wet) {
  Voice* voice = Find(handle);
  if (!voice) return;
  voice->dry = Clamp01(dry);
  voice->wet = Clamp01(wet);
  ApplyFilters(*voice);
}

void OpenALSoundLibrary::SampleReverbLevels(SoundHandle handle, float& dry, float& wet) {
  Voice* voice = Find(handle);
  dry = voice ? voice->dry : 0;
  wet = voice ? voice->wet : 0;
}

float OpenALSoundLibrary::SampleLowPass(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? voice->lowPass : 0;
}

void OpenALSoundLibrary::SetSampleLowPass(SoundHandle handle, float cutOff) {
  Voice* voice = Find(handle);
  if (!voice) return;
  voice->lowPass = Clamp01(cutOff);
  ApplyFilters(*voice);
}

// The direct path carries the dry level, the low pass, the occlusion and the
// obstruction (which also takes some of the level); the send carries the wet
// (2D) or effects (3D) level into the matching room.
void OpenALSoundLibrary::ApplyFilters(Voice& voice) {
  // Levels set without EFX are still stored in the voice for the getters.
  if (!device_ || !device_->efx) return;
  // A 3D voice with obstruction 0.5 and occlusion 0.2 gets gain 0.75 and, at low pass 1, a
  // high-frequency gain of 0.8 * 0.5 = 0.4.
  const float gain = voice.is3D ? 1 - 0.5f * voice.obstruction : voice.dry;
  const float gainHF = voice.lowPass * (1 - voice.occlusion) * (1 - voice.obstruction);
  alFilterf(voice.directFilter, AL_LOWPASS_GAIN, Clamp01(gain));
  alFilterf(voice.directFilter, AL_LOWPASS_GAINHF, Clamp01(gainHF));
  // A source copies the filter's values when it is attached, so it must be attached again after
  // each change.
  alSourcei(voice.source, AL_DIRECT_FILTER, ALint(voice.directFilter));
  alFilterf(voice.sendFilter, AL_LOWPASS_GAIN, Clamp01(voice.is3D ? voice.effects : voice.wet));
  alFilterf(voice.sendFilter, AL_LOWPASS_GAINHF, 1);
  alSource3i(voice.source, AL_AUXILIARY_SEND_FILTER, ALint(device_->slots[voice.is3D ? 1 : 0]), 0,
             ALint(voice.sendFilter));
}

// ---------------------------------------------------------------- 3D

bool OpenALSoundLibrary::Enumerate3DProviders(int32_t& next, SoundHandle& provider,
                                              const char*& name) {
  // There is one provider. The caller begins with next at 0, and the 1 stored here ends the
  // enumeration at the following call.
  if (next != 0) return false;
  provider = kProvider;
  name = kProviderName;
  next = 1;
  return true;
}

// Returns 0 on success, 1 for an unknown provider, 2 without a driver and 3 when it is already
// open.
int OpenALSoundLibrary::Open3DProvider(SoundHandle provider) {
  if (provider != kProvider) return 1;
  if (!device_) return 2;
  if (providerOpen_) return 3;
  providerOpen_ = true;
  // The Doppler factor belongs to the context, so a new one has to be told; the rolloff is given
  // to each 3D voice as it is made.
  alDopplerFactor(doppler_);
  ApplyRoom(1, room3D_);
  return 0;
}

void OpenALSoundLibrary::Close3DProvider(SoundHandle provider) {
  if (provider != kProvider || !providerOpen_) return;
  // erase returns the next entry, so the loop steps forward by hand only when it keeps a voice. 2D
  // voices play on.
  for (auto it = voices_.begin(); it != voices_.end();) {
    if (it->second->is3D) {
      FreeVoice(*it->second);
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
  providerOpen_ = listenerOpen_ = false;
}

SoundHandle OpenALSoundLibrary::Open3DListener(SoundHandle provider) {
  if (provider != kProvider || !providerOpen_) return 0;
  // Must be set before the three calls below, which ignore the listener while it is closed.
  listenerOpen_ = true;
  Set3DPosition(kListener, SoundVector());
  Set3DOrientation(kListener, {0, 0, 1}, {0, 1, 0});
  Set3DVelocity(kListener, SoundVector(), 0);
  return kListener;
}

void OpenALSoundLibrary::Close3DListener(SoundHandle listener) {
  if (listener == kListener) listenerOpen_ = false;
}

int OpenALSoundLibrary::RoomType3D(SoundHandle provider) {
  // Without EFX no room can sound, and -1 says so.
  if (provider != kProvider || !providerOpen_ || !device_->efx) return -1;
  return room3D_;
}

void OpenALSoundLibrary::SetRoomType3D(SoundHandle provider, int room) {
  if (provider != kProvider || !providerOpen_) return;
  room3D_ = room;
  ApplyRoom(1, room);
}

int OpenALSoundLibrary::SpeakerType3D(SoundHandle provider) {
  return provider == kProvider && providerOpen_ ? speakerType_ : 0;
}

// OpenAL Soft fixes a playback device's channel layout when the device
// opens; what it switches while playing is HRTF on stereo output, which is
// what headphones want. So type 1 turns HRTF on and every other type turns
// it off; the other layouts are kept and reported as chosen.
void OpenALSoundLibrary::SetSpeakerType3D(SoundHandle provider, int type) {
  if (provider != kProvider || !providerOpen_) return;
  // The type is kept for SpeakerType3D even when the device cannot switch HRTF.
  speakerType_ = type;
  SetHrtf(type == kHeadphones);
}

bool OpenALSoundLibrary::HrtfActive() const {
  if (!device_ || !alcIsExtensionPresent(device_->device, "ALC_SOFT_HRTF")) return false;
  ALCint active = ALC_FALSE;
  alcGetIntegerv(device_->device, ALC_HRTF_SOFT, 1, &active);
  return active == ALC_TRUE;
}

bool OpenALSoundLibrary::SetHrtf(bool on) {
  if (!device_ || !alcIsExtensionPresent(device_->device, "ALC_SOFT_HRTF")) return false;
  if (HrtfActive() == on) return true;
  // Works on a copy, so repeated switches do not pile up HRTF pairs in the saved list. The full
  // list is passed again because the reset sets the context's attributes anew.
  std::vector<ALCint> attributes = device_->attributes;
  attributes.insert(attributes.end(), {ALC_HRTF_SOFT, on ? ALC_TRUE : ALC_FALSE, 0});
  // A reset can succeed while HRTF is still refused, so the state is read back.
  return alcResetDeviceSOFT(device_->device, attributes.data()) == ALC_TRUE && HrtfActive() == on;
}

float OpenALSoundLibrary::RolloffFactor3D(SoundHandle provider) {
  return provider == kProvider && providerOpen_ ? rolloff_ : 0;
}

void OpenALSoundLibrary::SetRolloffFactor3D(SoundHandle provider, float factor) {
  // NaN and infinity leave the old factor in place; negative factors become 0 below.
  if (provider != kProvider || !providerOpen_ || !std::isfinite(factor)) return;
  rolloff_ = std::max(0.0f, factor);
  // 2D voices are left out, as their rolloff has to stay 0.
  for (auto& [handle, voice] : voices_)
    if (voice->is3D) alSourcef(voice->source, AL_ROLLOFF_FACTOR, rolloff_);
}

float OpenALSoundLibrary::DopplerFactor3D(SoundHandle provider) {
  return provider == kProvider && providerOpen_ ? doppler_ : 0;
}

void OpenALSoundLibrary::SetDopplerFactor3D(SoundHandle provider, float factor) {
  if (provider != kProvider || !providerOpen_ || !std::isfinite(factor)) return;
  doppler_ = std::max(0.0f, factor);
  alDopplerFactor(doppler_);
}

void OpenALSoundLibrary::Set3DSampleDistances(SoundHandle handle, float maxDistance,
                                              float minDistance) {
  Voice* voice = Find(handle);
  if (!voice || !voice->is3D) return;
  voice->maxDistance = maxDistance;
  voice->minDistance = minDistance;
  // The voice keeps the distances as given, and only OpenAL's copies are raised to 0, since it
  // refuses negative ones.
  alSourcef(voice->source, AL_REFERENCE_DISTANCE, std::max(0.0f, minDistance));
  alSourcef(voice->source, AL_MAX_DISTANCE, std::max(0.0f, maxDistance));
}

void OpenALSoundLibrary::Sample3DDistances(SoundHandle handle, float& maxDistance,
                                           float& minDistance) {
  Voice* voice = Find(handle);
  maxDistance = voice ? voice->maxDistance : 0;
  minDistance = voice ? voice->minDistance : 0;
}

float OpenALSoundLibrary::Sample3DEffectsLevel(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? voice->effects : 0;
}

void OpenALSoundLibrary::Set3DSampleEffectsLevel(SoundHandle handle, float level) {
  Voice* voice = Find(handle);
  // A 2D voice takes its send level from wet, so this setting is not for it.
  if (!voice || !voice->is3D) return;
  voice->effects = Clamp01(level);
  ApplyFilters(*voice);
}

float OpenALSoundLibrary::Sample3DObstruction(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? voice->obstruction : 0;
}

void OpenALSoundLibrary::Set3DSampleObstruction(SoundHandle handle, float level) {
  Voice* voice = Find(handle);
  if (!voice || !voice->is3D) return;
  voice->obstruction = Clamp01(level);
  ApplyFilters(*voice);
}

float OpenALSoundLibrary::Sample3DOcclusion(SoundHandle handle) {
  Voice* voice = Find(handle);
  return voice ? voice->occlusion : 0;
}

void OpenALSoundLibrary::Set3DSampleOcclusion(SoundHandle handle, float level) {
  Voice* voice = Find(handle);
  if (!voice || !voice->is3D) return;
  voice->occlusion = Clamp01(level);
  ApplyFilters(*voice);
}

void OpenALSoundLibrary::Set3DPosition(SoundHandle object, SoundVector position) {
  float at[3];
  ToAL(position, at);
  // The handle may be the listener or a voice. A 2D voice is passed over, because it must stay at
  // the listener.
  if (object == kListener && listenerOpen_) {
    alListenerfv(AL_POSITION, at);
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    voice->position = position;
    alSourcefv(voice->source, AL_POSITION, at);
  }
}

SoundVector OpenALSoundLibrary::Position3D(SoundHandle object) {
  float at[3] = {0, 0, 0};
  if (object == kListener && listenerOpen_) {
    alGetListenerfv(AL_POSITION, at);
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    return voice->position;
  }
  // The listener's place is read back from OpenAL, so z is flipped again; a voice returned its own
  // stored copy above.
  return {at[0], at[1], -at[2]};
}

void OpenALSoundLibrary::Set3DOrientation(SoundHandle object, SoundVector face, SoundVector up) {
  if (object == kListener && listenerOpen_) {
    // Kept as given, so Orientation3D can return them without a trip through OpenAL.
    listenerFace_ = face;
    listenerUp_ = up;
    float both[6];
    // OpenAL takes one array of six values: the facing direction, then up.
    ToAL(face, both);
    ToAL(up, both + 3);
    alListenerfv(AL_ORIENTATION, both);
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    // Sources sound alike in every direction; the orientation is kept.
    voice->face = face;
    voice->up = up;
  }
}

void OpenALSoundLibrary::Orientation3D(SoundHandle object, SoundVector& face, SoundVector& up) {
  // Cleared first, so an unknown handle or a 2D voice gives zero vectors.
  face = up = SoundVector();
  if (object == kListener && listenerOpen_) {
    face = listenerFace_;
    up = listenerUp_;
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    face = voice->face;
    up = voice->up;
  }
}

void OpenALSoundLibrary::Set3DVelocity(SoundHandle object, SoundVector direction,
                                       float unitsPerMs) {
  // Callers count in units per millisecond, OpenAL in units per second: 0.5 becomes 500.
  const float perSecond = unitsPerMs * 1000;
  float velocity[3];
  ToAL({direction.x * perSecond, direction.y * perSecond, direction.z * perSecond}, velocity);
  // OpenAL does not take NaN or infinity, so such a component becomes 0 while the others are kept.
  for (float& v : velocity)
    if (!std::isfinite(v)) v = 0;
  if (object == kListener && listenerOpen_) {
    alListenerfv(AL_VELOCITY, velocity);
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    voice->direction = direction;
    voice->unitsPerMs = unitsPerMs;
    alSourcefv(voice->source, AL_VELOCITY, velocity);
  }
}

SoundVector OpenALSoundLibrary::Velocity3D(SoundHandle object) {
  float velocity[3] = {0, 0, 0};
  if (object == kListener && listenerOpen_) {
    alGetListenerfv(AL_VELOCITY, velocity);
  } else if (Voice* voice = Find(object); voice && voice->is3D) {
    alGetSourcefv(voice->source, AL_VELOCITY, velocity);
  }
  // Undoes the scaling and the z flip. Direction and speed come back as one vector: (0, 0, 1) at
  // 0.5 units per ms reads as (0, 0, 0.5).
  return {velocity[0] / 1000, velocity[1] / 1000, -velocity[2] / 1000};
}
