#include "worldsound/SoundScriptLibraries.h"

#include <cstring>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/script/Script.h"

namespace {

String SoundPath(Script& script, int slot) {
  return String::Sprintf("../Data/Sounds/%s.wav", script.GetString(slot, ""));
}

String MusicPath(Script& script, int slot) {
  return String::Sprintf("../Data/Music/%s.mp3", script.GetString(slot, ""));
}

Vector Vec(Script& script, int first) {
  return Vector(script.GetFloat(first, 0), script.GetFloat(first + 1, 0),
                script.GetFloat(first + 2, 0));
}

int PushInt(Script& script, int value) {
  script.PushInt(value);
  return 1;
}

int PushFloat(Script& script, double value) {
  script.PushFloat(value);
  return 1;
}

int PushBool(Script& script, bool value) {
  script.PushBool(value);
  return 1;
}

int PushText(Script& script, const String& text) {
  script.PushString(text.AsChar() ? text.AsChar() : "");
  return 1;
}

// The stream slot named by the argument, null for one outside 0-3.
int32_t* StreamSlot(Script& script, int slot) {
  const int index = script.GetInt(slot, 0);
  if (index < 0 || index >= MilesEngine::kScriptStreamSlots) return nullptr;
  return &MilesEngine::ScriptStreamSlots()[index];
}

// The stream handle held in the slot, -1 for an empty or unknown slot.
int SlotStream(Script& script, int slot) {
  const int32_t* held = StreamSlot(script, slot);
  return held ? *held : -1;
}

// --- SOUND -------------------------------------------------------------------

int Play2D(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return PushInt(s, -1);
  const String path = SoundPath(s, 1);
  return PushInt(
      s, e->Sound2D_CreateEx(path.AsChar(), 0, s.GetFloat(2, 80) * 0.01f, s.GetBool(3, false),
                             s.GetBool(4, false), true, 1.0f, s.GetBool(5, false)));
}

int Play3D(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return PushInt(s, -1);
  const String path = SoundPath(s, 1);
  const float minDistance = s.GetFloat(5, 6);
  const int handle = e->Sound3D_CreateEx(path.AsChar(), 0, true, 1.0f, Vec(s, 2), minDistance,
                                         s.GetFloat(6, minDistance + 24), 1.0f, s.GetBool(7, false),
                                         false, e->GetDefaultObstruction(), 1.0f);
  if (handle != -1) e->Sound3D_Forget(handle);
  return PushInt(s, handle);
}

int SetPlayerPos(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) {
    e->SetPlayerPosition(Vec(s, 1));
    e->SetPlayerVelocity(Vec(s, 4));
  }
  return 0;
}

int SetPlayerOrientation(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->SetPlayerOrientation(Vec(s, 1), Vector(0, 1, 0));
  return 0;
}

int StreamLoad(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  int32_t* slot = StreamSlot(s, 1);
  if (!e || !slot) return 0;
  if (*slot != -1) e->StreamingSound_Delete(*slot);
  const String path = MusicPath(s, 2);
  *slot = e->StreamingSound_Create(path.AsChar());
  return 0;
}

int StreamPlay(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  const int h = SlotStream(s, 1);
  if (!e || h == -1) return 0;
  // The stream starts silent: the scripts raise it with StreamSetVolume.
  e->StreamingSound_SetVolume(h, 0);
  if (s.GetBool(2, true)) e->StreamingSound_SetLoopCount(h, 0);
  e->StreamingSound_Play(h);
  e->StreamingSound_SetVolume(h, 0);
  return 0;
}

int StreamDelete(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  int32_t* slot = StreamSlot(s, 1);
  if (!e || !slot) return 0;
  if (*slot != -1) e->StreamingSound_Delete(*slot);
  *slot = -1;
  return 0;
}

int StreamPause(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  const int h = SlotStream(s, 1);
  if (e && h != -1) e->StreamingSound_Stop(h);
  return 0;
}

int StreamResume(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  const int h = SlotStream(s, 1);
  if (e && h != -1) {
    e->StreamingSound_SetLoopCount(h, 0);
    e->StreamingSound_Resume(h);
  }
  return 0;
}

int StreamSetVolume(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  const int h = SlotStream(s, 1);
  if (e && h != -1) e->StreamingSound_SetVolume(h, s.GetFloat(2, 0) * 0.01f);
  return 0;
}

int StreamGetVolume(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return 0;
  const int h = SlotStream(s, 1);
  float volume = 0;
  if (h != -1) e->StreamingSound_GetVolume(h, volume);
  return PushFloat(s, double(volume) * 100);
}

int StreamSetLowPass(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  const int h = SlotStream(s, 1);
  if (e && h != -1) e->StreamingSound_SetLowPass(h, s.GetFloat(2, 0));
  return 0;
}

int StreamGetLowPass(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return 0;
  const int h = SlotStream(s, 1);
  return PushFloat(s, h != -1 ? e->StreamingSound_GetLowPass(h) : 1.0f);
}

int SetMasterVolume(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->SetMasterVolumeLevel(s.GetFloat(1, 0) * 0.01f);
  return 0;
}

int SpeakerType(const char* name) {
  static const char* const kNames[] = {"Two Speakers",  "Headphones", "Surround",
                                       "Four Speakers", "Five-One",   "Seven-One"};
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(name, kNames[i]) == 0) return i;
  return 0;
}

// The second and fifth arguments are not read.
int ApplySoundSettings(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return 0;
  e->SetMasterVolumeLevel(s.GetFloat(1, 100) * 0.01f);
  e->Set3DDigitalEffectsVolume(s.GetFloat(3, 100) * 0.01f);
  e->SetSpeakerType(SpeakerType(s.GetString(4, "Two Speakers")));
  e->SetSpeakersFlip(s.GetBool(6, false));
  const String provider(s.GetString(7, "None"));
  const int current = e->GetCurrentSoundProvider();
  if (current == -1) {
    e->Set3DSoundProvider(provider);
  } else if (!(e->GetProviderName(current) == provider)) {
    // The open provider comes back when the named one cannot open.
    if (!e->Set3DSoundProvider(provider)) e->Set3DSoundProvider(current);
  }
  return 0;
}

int SetObstructionProperties(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine())
    e->SetObstructionProperties(s.GetFloat(1, 4.0f), s.GetFloat(2, 0.2f), s.GetFloat(3, 0),
                                s.GetFloat(4, 0.4f), s.GetFloat(5, 0.7f), s.GetFloat(6, 14),
                                s.GetFloat(7, 30));
  return 0;
}

int GetNumOfProviders(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  return PushInt(s, e ? e->NumOfProviders() : 0);
}

int SetNextSuccesful3DSoundProvider(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return PushText(s, String("None"));
  e->SetFirstSuccesfulProvider(e->GetCurrentSoundProvider());
  return PushText(s, e->GetProviderName(e->GetCurrentSoundProvider()));
}

int Set3DSoundProvider(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  return PushBool(s, e && e->Set3DSoundProvider(String(s.GetString(1, "None"))));
}

int GetCurrent3DSoundProviderName(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  return PushText(s, e ? e->GetProviderName(e->GetCurrentSoundProvider()) : String("No Audio"));
}

int Get3DSoundProviderName(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  return PushText(s, e ? e->GetProviderName(s.GetInt(1, 0)) : String("No Audio"));
}

int Set3DSoundProviderByName(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->Set3DSoundProvider(String(s.GetString(1, "")));
  return 0;
}

int Set3DSoundFalloff(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->SetFalloffSpeed(s.GetFloat(1, 1.0f));
  return 0;
}

int Get3DSoundFalloff(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  return e ? PushFloat(s, e->GetFalloffSpeed()) : 0;
}

int SetRoomType(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return 0;
  const float level = s.GetFloat(2, 1.0f), fade = s.GetFloat(3, 2.0f);
  e->SetRoom(s.GetInt(1, 0), true);
  e->SetRoomIntensity2D(level, fade);
  e->SetRoomIntensity3D(level, fade);
  return 0;
}

int SetSoundSpeedRandomizer(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->SetSoundSpeedRandomizer(s.GetFloat(1, 0));
  return 0;
}

int SetSoundProperties(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return 0;
  const char* name = s.GetString(1, "");
  const String path = std::strcmp(name, "default") == 0 ? String("default") : SoundPath(s, 1);
  e->SetSoundProperties(path, s.GetInt(2, 0), s.GetInt(3, 0));
  return 0;
}

int GlobalSetLowPass(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->SetAllSoundsToLowPass(s.GetFloat(1, 0));
  return 0;
}

int PreloadFile(lua_State* L) {
  Script s(L);
  if (MilesEngine* e = GameSoundEngine()) e->PreloadFile(s.GetString(1, ""));
  return 0;
}

template <void (MilesEngine::*op)()>
int EngineCall(lua_State*) {
  if (MilesEngine* e = GameSoundEngine()) (e->*op)();
  return 0;
}

// --- SOUND3D and SOUND2D -----------------------------------------------------

// The engine and the handle in the first argument, or null when either is
// missing.
MilesEngine* Handled(Script& s, int& handle) {
  handle = s.GetInt(1, -1);
  return handle == -1 ? nullptr : GameSoundEngine();
}

template <void (MilesEngine::*op)(int)>
int HandleCall(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) (e->*op)(h);
  return 0;
}

template <bool (MilesEngine::*op)(int)>
int HandleBool(lua_State* L) {
  Script s(L);
  int h;
  MilesEngine* e = Handled(s, h);
  return PushBool(s, e && (e->*op)(h));
}

template <float (MilesEngine::*op)(int)>
int HandleLowPass(lua_State* L) {
  Script s(L);
  int h;
  MilesEngine* e = Handled(s, h);
  return PushFloat(s, e ? (e->*op)(h) : 1.0f);
}

template <void (MilesEngine::*op)(int, int)>
int HandleLoops(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) (e->*op)(h, s.GetInt(2, 0));
  return 0;
}

template <void (MilesEngine::*op)(int, float)>
int HandleValue(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) (e->*op)(h, s.GetFloat(2, 0));
  return 0;
}

template <void (MilesEngine::*op)(int, float, float)>
int HandleVolume(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) (e->*op)(h, s.GetFloat(2, 0) * 0.01f, s.GetFloat(3, 0));
  return 0;
}

int Create3D(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return PushInt(s, -1);
  const String path = SoundPath(s, 1);
  return PushInt(s, e->Sound3D_Create(path.AsChar(), 0));
}

int SetPosition3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) e->Sound3D_SetPosition(h, Vec(s, 2));
  return 0;
}

int SetOrientation3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) e->Sound3D_SetOrientation(h, Vec(s, 2), Vector(0, 1, 0));
  return 0;
}

int SetVelocity3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) e->Sound3D_SetVelocity(h, Vec(s, 2));
  return 0;
}

int SetHearingDistance3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h))
    e->Sound3D_SetHearingDistance(h, s.GetFloat(2, 0), s.GetFloat(3, 0));
  return 0;
}

int SetObstructed3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) e->Sound3D_SetObstructed(h, s.GetBool(2, false));
  return 0;
}

int SetIntensity3D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h))
    e->Sound3D_SetIntensity(h, s.GetFloat(2, 0), s.GetFloat(3, 0));
  return 0;
}

int Create2D(lua_State* L) {
  Script s(L);
  MilesEngine* e = GameSoundEngine();
  if (!e) return PushInt(s, -1);
  const String path = SoundPath(s, 1);
  return PushInt(s, e->Sound2D_CreateEx(path.AsChar(), 0, 1.0f, s.GetBool(2, false),
                                        s.GetBool(3, false), false, 1.0f, s.GetBool(4, false)));
}

int SetSoundSpeed2D(lua_State* L) {
  Script s(L);
  int h;
  if (MilesEngine* e = Handled(s, h)) e->Sound2D_SetSoundSpeed(h, s.GetFloat(2, 1.0f));
  return 0;
}

}  // namespace

// lua library: The sound engine: one-shot 2D and 3D sounds, the listener, four stream slots
// (0-3) for music, the master volumes, speakers and 3D providers, rooms and the global resets.
// Volumes are percentages; sound names become "../Data/Sounds/<name>.wav", stream names
// "../Data/Music/<name>.mp3", which the engine opens in lower case, as every path in the
// data folder: the files lie in Data/sounds/ and Data/music/, named in lower case. The sound
// engine opens at the start on the 3D provider the configuration's Cfg.SoundProvider3D names
// ("OpenAL Soft"); without that setting, or when no provider opens, there is none. Without a
// sound engine every function does nothing and answers its neutral value (Play2D and Play3D
// -1); a slot outside 0-3 is an empty slot.
const luaL_Reg kSoundLibrary[] = {
    // lua (name, volume = 80, sameSpeed = false, noRandom = false, dontSave = false) -> handle:
    //   Plays a 2D sound once; it deletes itself at its end. -1 on failure (a file that is missing
    //   or no sound is named on the terminal and in the log, once). sameSpeed: the world's speed
    //   and low pass leave it alone; noRandom: no speed spread; dontSave: not saved.
    {"Play2D", Play2D},
    // lua (name, x = 0, y = 0, z = 0, min = 6, max = min + 24, noRandom = false) -> handle:
    //   Plays a 3D sound once at the point, full volume within min, heard to max (obstructable
    //   when the engine's default says so); it deletes itself at its end. -1 on failure.
    {"Play3D", Play3D},
    // lua (x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0) -> nothing: The listener's position
    //   and velocity (units per second).
    {"SetPlayerPos", SetPlayerPos},
    // lua (fx = 0, fy = 0, fz = 0) -> nothing: The listener faces the direction, up (0, 1, 0).
    {"SetPlayerOrientation", SetPlayerOrientation},
    // lua (slot = 0, name) -> nothing: Opens the music file in the slot (not started), deleting
    //   the slot's stream first; the slot is empty when the file cannot be opened.
    {"StreamLoad", StreamLoad},
    // lua (slot = 0, loop = true) -> nothing: Starts the slot's stream at volume 0 (endless when
    //   loop); raise it with StreamSetVolume.
    {"StreamPlay", StreamPlay},
    // lua (slot = 0) -> nothing: Deletes the slot's stream; the slot is empty.
    {"StreamDelete", StreamDelete},
    // lua (slot = 0) -> nothing: Pauses the slot's stream.
    {"StreamPause", StreamPause},
    // lua (slot = 0) -> nothing: Makes the slot's stream endless and goes on with it.
    {"StreamResume", StreamResume},
    // lua (slot = 0, volume = 0) -> nothing: The stream's volume in percent.
    {"StreamSetVolume", StreamSetVolume},
    // lua (slot = 0) -> volume: The stream's volume in percent; 0 for an empty slot, nothing
    //   without a sound engine.
    {"StreamGetVolume", StreamGetVolume},
    // lua (slot = 0, value = 0) -> nothing: The stream's own low-pass cut-off (0-1).
    {"StreamSetLowPass", StreamSetLowPass},
    // lua (slot = 0) -> value: The stream's low-pass cut-off; 1.0 for an empty slot, nothing
    //   without a sound engine.
    {"StreamGetLowPass", StreamGetLowPass},
    // lua (volume = 0) -> nothing: The master volume in percent (at least 0.01 %).
    {"SetMasterVolume", SetMasterVolume},
    // lua (master = 100, _, effects = 100, speakers, _, flip = false, provider) -> nothing:
    //   Master and effects volume (percent), the speaker layout ("Two Speakers", the default,
    //   "Headphones", "Surround", "Four Speakers", "Five-One", "Seven-One"), flipped speakers and
    //   the 3D provider by name, "None" by default (the open one stays when the named one cannot
    //   open).
    {"ApplySoundSettings", ApplySoundSettings},
    // lua (rise = 4, fall = 0.2, _ = 0, near = 0.4, far = 0.7, nearD = 14, farD = 30) -> nothing:
    //   How obstructed sounds are muffled: rise and fall times (s), the levels at and within the
    //   near distance and at and beyond the far one.
    {"SetObstructionProperties", SetObstructionProperties},
    // lua () -> count: The number of 3D providers; 0 without a sound engine.
    {"GetNumOfProviders", GetNumOfProviders},
    // lua () -> name: Opens the next provider that works (wrapping round, each tried once) and
    //   names the one then open ("" when none opened); "None" without a sound engine.
    {"SetNextSuccesful3DSoundProvider", SetNextSuccesful3DSoundProvider},
    // lua (name = "None") -> ok: Opens the 3D provider of that name (names are exact): false
    //   for a name no provider bears (the open one stays) and for one that fails to open (then
    //   none is open).
    {"Set3DSoundProvider", Set3DSoundProvider},
    // lua () -> name: The open 3D provider's name ("" when none); "No Audio" without a sound
    //   engine.
    {"GetCurrent3DSoundProviderName", GetCurrent3DSoundProviderName},
    // lua (index = 0) -> name: The name of a 3D provider (from 0; "" past the last); "No Audio"
    //   without a sound engine.
    {"Get3DSoundProviderName", Get3DSoundProviderName},
    // lua (name = "") -> nothing: Opens the 3D provider of that name, as Set3DSoundProvider.
    {"Set3DSoundProviderByName", Set3DSoundProviderByName},
    // lua (factor = 1.0) -> nothing: The 3D rolloff factor; one that is not finite changes
    //   nothing.
    {"Set3DSoundFalloff", Set3DSoundFalloff},
    // lua () -> factor: The 3D rolloff factor; nothing without a sound engine.
    {"Get3DSoundFalloff", Get3DSoundFalloff},
    // lua (type = 0, level = 1.0, fadeSeconds = 2.0) -> nothing: The reverb room (1-25, else
    //   none) and the room intensity (0-1) of every sound, faded over the time.
    {"SetRoomType", SetRoomType},
    // lua (spread = 0) -> nothing: New sounds get a speed of 1 +- up to the spread (at most
    //   0.99).
    {"SetSoundSpeedRandomizer", SetSoundSpeedRandomizer},
    // lua (name, voiceLimit = 0, restartInterval = 0) -> nothing: How many voices may play the
    //   sound at once (100 until set; 0 keeps it silent) and the least time (ms) between two
    //   starts; "default" sets both for the files the engine meets from then on.
    {"SetSoundProperties", SetSoundProperties},
    // lua (value = 0) -> nothing: Every sound's own low-pass cut-off (0-1).
    {"GlobalSetLowPass", GlobalSetLowPass},
    // lua (path) -> nothing: Loads the sound file (the path as given) into memory.
    {"PreloadFile", PreloadFile},
    // lua () -> nothing: Pauses and resumes every sound, which hands the voices out again.
    {"Reset", EngineCall<&MilesEngine::Reset>},
    // lua () -> nothing: Brings back the sounds a save game paused (after loading one).
    {"SaveGame_ResumeSounds", EngineCall<&MilesEngine::SaveGame_ResumeSounds>},
    // lua () -> nothing: Pauses every sound and stream (they come back by their own handles).
    {"StopAllSounds", EngineCall<&MilesEngine::StopAllSounds>},
    {nullptr, nullptr}};

// lua library: The sound engine's 3D sounds by handle (-1: none). Volumes are percentages; names
// become "../Data/Sounds/<name>.wav" (on disk Data/sounds/<name>.wav, in lower case). Without
// a sound engine or a handle nothing happens.
const luaL_Reg kSound3DLibrary[] = {
    // lua (name) -> handle: A 3D sound, not started; -1 on failure.
    {"Create", Create3D},
    // lua (handle = -1) -> nothing: Deletes the sound.
    {"Delete", HandleCall<&MilesEngine::Sound3D_Delete>},
    // lua (handle = -1) -> nothing: Plays the sound from its start.
    {"Play", HandleCall<&MilesEngine::Sound3D_Play>},
    // lua (handle = -1) -> nothing: Plays the sound; it deletes itself at its end.
    {"PlayAndForget", HandleCall<&MilesEngine::Sound3D_PlayAndForget>},
    // lua (handle = -1) -> nothing: The sound deletes itself at its end.
    {"Forget", HandleCall<&MilesEngine::Sound3D_Forget>},
    // lua (handle = -1) -> nothing: Pauses the sound where it is.
    {"Pause", HandleCall<&MilesEngine::Sound3D_Stop>},
    // lua (handle = -1) -> nothing: Goes on from where the sound was paused.
    {"Resume", HandleCall<&MilesEngine::Sound3D_Resume>},
    // lua (handle = -1) -> nothing: Pauses the sound where it is (as Pause).
    {"Stop", HandleCall<&MilesEngine::Sound3D_Stop>},
    // lua (handle = -1) -> playing: Whether the sound plays; false without it.
    {"IsPlaying", HandleBool<&MilesEngine::Sound3D_IsPlaying>},
    // lua (handle = -1, loops = 0) -> nothing: Passes to play; 0 endless.
    {"SetLoopCount", HandleLoops<&MilesEngine::Sound3D_SetLoopCount>},
    // lua (handle = -1, volume = 0, fadeSeconds = 0) -> nothing: The volume in percent, faded.
    {"SetVolume", HandleVolume<&MilesEngine::Sound3D_SetVolume>},
    // lua (handle = -1, value = 0) -> nothing: The sound's low-pass cut-off (0-1).
    {"SetLowPass", HandleValue<&MilesEngine::Sound3D_SetLowPass>},
    // lua (handle = -1) -> value: The sound's low-pass cut-off; 1.0 without it.
    {"GetLowPass", HandleLowPass<&MilesEngine::Sound3D_GetLowPass>},
    // lua (handle = -1, x = 0, y = 0, z = 0) -> nothing: Moves the sound.
    {"SetPosition", SetPosition3D},
    // lua (handle = -1, fx = 0, fy = 0, fz = 0) -> nothing: The sound faces the direction.
    {"SetOrientation", SetOrientation3D},
    // lua (handle = -1, x = 0, y = 0, z = 0) -> nothing: The sound's velocity (units per
    //   second).
    {"SetVelocity", SetVelocity3D},
    // lua (handle = -1, minDistance = 0, maxDistance = 0) -> nothing: Full-volume and hearing
    //   distance.
    {"SetHearingDistance", SetHearingDistance3D},
    // lua (handle = -1, obstructed = false) -> nothing: Whether level geometry muffles it.
    {"SetObstructed", SetObstructed3D},
    // lua (handle = -1, level = 0, fadeSeconds = 0) -> nothing: The sound's room-effects level.
    {"SetIntensity", SetIntensity3D},
    // lua (handle = -1) -> nothing: The sound keeps its file's own speed.
    {"DisableRandomize", HandleCall<&MilesEngine::Sound3D_SetNoSpeedRandomize>},
    {nullptr, nullptr}};

// lua library: The sound engine's 2D sounds by handle (-1: none). Volumes are percentages; names
// become "../Data/Sounds/<name>.wav" (on disk Data/sounds/<name>.wav, in lower case). Without
// a sound engine or a handle nothing happens.
const luaL_Reg kSound2DLibrary[] = {
    // lua (name, sameSpeed = false, noRandom = false, dontSave = false) -> handle: A 2D sound at
    //   full volume, not started; -1 on failure.
    {"Create", Create2D},
    // lua (handle = -1) -> nothing: Deletes the sound.
    {"Delete", HandleCall<&MilesEngine::Sound2D_Delete>},
    // lua (handle = -1) -> nothing: Plays the sound from its start.
    {"Play", HandleCall<&MilesEngine::Sound2D_Play>},
    // lua (handle = -1) -> nothing: The sound deletes itself at its end.
    {"Forget", HandleCall<&MilesEngine::Sound2D_Forget>},
    // lua (handle = -1) -> nothing: Plays the sound; it deletes itself at its end.
    {"PlayAndForget", HandleCall<&MilesEngine::Sound2D_PlayAndForget>},
    // lua (handle = -1) -> nothing: Pauses the sound where it is.
    {"Pause", HandleCall<&MilesEngine::Sound2D_Stop>},
    // lua (handle = -1) -> nothing: Goes on from where the sound was paused.
    {"Resume", HandleCall<&MilesEngine::Sound2D_Resume>},
    // lua (handle = -1) -> nothing: Pauses the sound where it is (as Pause).
    {"Stop", HandleCall<&MilesEngine::Sound2D_Stop>},
    // lua (handle = -1) -> playing: Whether the sound plays; false without it.
    {"IsPlaying", HandleBool<&MilesEngine::Sound2D_IsPlaying>},
    // lua (handle = -1, loops = 0) -> nothing: Passes to play; 0 endless.
    {"SetLoopCount", HandleLoops<&MilesEngine::Sound2D_SetLoopCount>},
    // lua (handle = -1, volume = 0, fadeSeconds = 0) -> nothing: The volume in percent, faded.
    {"SetVolume", HandleVolume<&MilesEngine::Sound2D_SetVolume>},
    // lua (handle = -1, value = 0) -> nothing: The sound's low-pass cut-off (0-1).
    {"SetLowPass", HandleValue<&MilesEngine::Sound2D_SetLowPass>},
    // lua (handle = -1) -> value: The sound's low-pass cut-off; 1.0 without it.
    {"GetLowPass", HandleLowPass<&MilesEngine::Sound2D_GetLowPass>},
    // lua (handle = -1) -> nothing: The sound keeps its file's own speed.
    {"DisableRandomize", HandleCall<&MilesEngine::Sound2D_NoSpeedRandomize>},
    // lua (handle = -1, speed = 1.0) -> nothing: The sound's own speed factor.
    {"SetSoundSpeed", SetSoundSpeed2D},
    {nullptr, nullptr}};
