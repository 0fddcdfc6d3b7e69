// MilesEngine's 3D providers, speakers and listener.
#include <cmath>

#include "audio/engine/MilesEngine.h"

namespace {

// Tried in this order by SetMostSuitableProvider: ours, then the names the
// classic providers report.
const char* const kPreferredProviders[] = {
    "OpenAL Soft",
    "Creative Labs EAX 3 (TM)",
    "Creative Labs EAX 2 (TM)",
    "Creative Labs EAX (TM)",
    "DirectSound3D Hardware Support",
    "Miles Fast 2D Positional Audio",
    "Dolby Surround Filter",
    "DirectSound3D 7+ Software - Full HRTF",
    "DirectSound3D 7+ Software - Light HRTF",
    "DirectSound3D 7+ Software - Pan and Volume",
    "DirectSound3D Software Emulation",
    "RAD Game Tools RSX 3D Audio",
};

}  // namespace

// Fills providers and providerNames in step, so an index found in one is valid in the other; the
// selection methods depend on that. A provider reported without a name still gets an empty entry,
// which keeps the two aligned.
void MilesEngine::Enumerate3DSoundProviders() {
  int32_t next = 0;
  SoundHandle provider = 0;
  const char* name = nullptr;
  while (ail->Enumerate3DProviders(next, provider, name)) {
    providers.Add(provider);
    providerNames.Add(String(name ? name : ""));
  }
}

// Closes the current provider before the index is checked, so a bad index or a failed open leaves
// none open and voice starts still blocked.
bool MilesEngine::Set3DSoundProvider(int index) {
  Release3DSoundProvider();
  if (index < 0 || index >= providers.Size() || ail->Open3DProvider(providers[index]) != 0) {
    currentProvider = -1;
    return false;
  }
  noVoiceStarts = false;
  provider3D = providers[index];
  // A newly opened provider has none of the engine's settings, so the stored falloff, and below it
  // the room type, are sent again.
  ail->SetRolloffFactor3D(provider3D, falloffSpeed);
  // A room type of -1 is taken to mean that the provider has no rooms.
  providerHasRooms = ail->RoomType3D(provider3D) != -1;
  listener = ail->Open3DListener(provider3D);
  if (providerHasRooms) ail->SetRoomType3D(provider3D, roomType);
  currentProvider = index;
  return true;
}

// An unknown name returns false without touching the current provider, because releasing happens
// only in the overload that takes an index.
bool MilesEngine::Set3DSoundProvider(String name) {
  for (int i = 0; i < providerNames.Size(); ++i)
    if (providerNames[i] == name) return Set3DSoundProvider(i);
  return false;
}

bool MilesEngine::SetMostSuitableProvider() {
  if (providers.Size() == 0) return false;
  for (const char* name : kPreferredProviders)
    if (Set3DSoundProvider(String(name))) return true;
  return false;
}

// Each provider is tried once, so a machine where every provider fails ends
// with false instead of walking round for ever.
bool MilesEngine::SetFirstSuccesfulProvider(int start) {
  const int count = providers.Size();
  if (count == 0) return false;
  // An out-of-range start becomes the last index, so the walk begins at 0. With three providers
  // and start 1 the order is 2, 0, 1: start itself comes last.
  if (start < 0 || start >= count) start = count - 1;
  for (int step = 1; step <= count; ++step)
    if (Set3DSoundProvider((start + step) % count)) return true;
  return false;
}

// Tears down in order of dependence: voices, then the listener, then the provider. Voice starts
// stay blocked until Set3DSoundProvider succeeds.
void MilesEngine::Release3DSoundProvider() {
  noVoiceStarts = true;
  while (voices3D.Size()) {
    if (Miles3DSound* owner = voiceOwners3D[0]) owner->StopVoice();
    ail->ReleaseSample(voices3D[0]);
    // The loop looks at entry 0 each time, so this removal is what lets it end.
    Remove3DVoice(0);
  }
  if (listener) {
    ail->Close3DListener(listener);
    listener = 0;
  }
  if (provider3D) {
    ail->Close3DProvider(provider3D);
    provider3D = 0;
    currentProvider = -1;
  }
}

// ---------------------------------------------------------------- speakers

void MilesEngine::SetSpeakerType(int type) {
  if (!provider3D) return;
  Record(7, type);
  // Types outside 1 to 5 fall back to 0, after the raw value has been recorded.
  if (type < 1 || type > 5) type = 0;
  if (ail->SpeakerType3D(provider3D) != type) ail->SetSpeakerType3D(provider3D, type);
}

// Sends nothing to the library; the flag is applied by the next SetPlayerOrientation.
void MilesEngine::SetSpeakersFlip(bool flipped) {
  Record(8, flipped);
  speakersFlipped = flipped;
}

void MilesEngine::SetFalloffSpeed(float value) {
  if (!digitalDriver) return;
  Record(4, value);
  // The saved state refuses a factor that is not finite: it changes nothing.
  if (!std::isfinite(value)) return;
  ail->SetRolloffFactor3D(provider3D, value);
  // Kept so that a provider opened later starts with the same factor.
  falloffSpeed = value;
}

float MilesEngine::GetFalloffSpeed() {
  return provider3D ? ail->RolloffFactor3D(provider3D) : falloffSpeed;
}

void MilesEngine::SetDopplerFactor(float value) { ail->SetDopplerFactor3D(provider3D, value); }

// ---------------------------------------------------------------- listener

// The library takes a unit direction and a speed per millisecond, taken in
// double (in float, components past 1.8e19 gave a zero direction and an
// infinite speed).
void MilesEngine::SendVelocity(SoundHandle object, const Vector& velocity) {
  const Vector still(0, 0, 0);
  // A velocity of (3, 4, 0) per second has length 5, so it goes out as direction (0.6, 0.8, 0)
  // with speed 0.005.
  ail->Set3DVelocity(object, ToLibrary(Vector::Direction(still, velocity)),
                     float(Vector::Distance(still, velocity) * 0.001));
}

void MilesEngine::SetPlayerPosition(const Vector& position) {
  Record(64, position);
  // Without a listener the position is recorded but not stored for one opened later.
  if (listener) ail->Set3DPosition(listener, ToLibrary(position));
}

void MilesEngine::SetPlayerVelocity(const Vector& velocity) {
  Record(65, velocity);
  if (listener) SendVelocity(listener, velocity);
}

// Flipped speakers: the listener faces backwards, so left and right swap.
void MilesEngine::SetPlayerOrientation(const Vector& forward, const Vector& up) {
  Record(66, forward, up);
  if (!listener) return;
  const SoundVector face =
      speakersFlipped ? SoundVector{-forward.x, -forward.y, forward.z} : ToLibrary(forward);
  ail->Set3DOrientation(listener, face, ToLibrary(up));
}

Vector MilesEngine::GetPlayerPosition() { return ListenerPosition(); }

Vector MilesEngine::GetPlayerVelocity() {
  if (!listener) return Vector(0, 0, 0);
  const SoundVector v = ail->Velocity3D(listener);
  // Undoes SendVelocity's scaling to milliseconds and turns z back to the engine's sign.
  return Vector(v.x * 1000, v.y * 1000, -v.z * 1000);
}

void MilesEngine::GetPlayerOrientation(Vector& forward, Vector& up) {
  if (!listener) {
    forward = up = Vector(0, 0, 0);
    return;
  }
  SoundVector face, top;
  ail->Orientation3D(listener, face, top);
  // Mirrors SetPlayerOrientation: a flipped forward of (1, 0, 2) was sent as (-1, 0, 2), and
  // negating x and y again restores it.
  forward = speakersFlipped ? Vector(-face.x, -face.y, face.z) : FromLibrary(face);
  up = FromLibrary(top);
}
