/*
 * Turns one decoded call back into a call on the engine, with nothing remembered between calls.
 * RecordCall first has the arguments checked against the opcode, then dispatches on the opcode and
 * picks the arguments by position through small readers. No result is kept, so the handles in
 * later calls fit only while creations are replayed in their recorded order.
 */
#include "audio/recorder/AudioCallPlayer.h"

#include "audio/engine/MilesEngine.h"
#include "audio/recorder/AudioCallCodec.h"

void AudioCallPlayer::RecordCall(uint8_t opcode, const AudioCallArg* a, int count) {
  // The range test runs first, so AudioCallMatches is asked only about opcodes up to
  // kLastAudioOpcode. This check must stay ahead of the switch: the readers below index a without
  // testing k against count or the argument's kind.
  if (opcode > kLastAudioOpcode || !AudioCallMatches(opcode, a, count)) return;
  const auto I = [a](int k) { return int(a[k].integer); };
  // Keeps the low eight bits: 257 reads as 1 and 256 as 0, whereas B tests the whole number and
  // takes 256 as true.
  const auto U = [a](int k) { return static_cast<unsigned char>(a[k].integer); };
  const auto B = [a](int k) { return a[k].integer != 0; };
  const auto F = [a](int k) { return float(a[k].real); };
  const auto S = [a](int k) { return a[k].text; };
  // The return type is spelled out because a deduced one would copy the Vector. The reference
  // points into a, so it is good only while the caller's array lives.
  const auto V = [a](int k) -> const Vector& { return a[k].vector; };
  MilesEngine& e = engine;
  // One line an opcode, as the opcode table reads.
  // clang-format off
  switch (opcode) {
    // The case numbers are the recorded ones: renumbering them would make existing demos replay
    // other operations.
    case 0: e.PreloadFile(S(0)); break;
    case 1: e.SetSpeed(F(0), F(1)); break;
    case 2: e.SetLowPass(F(0)); break;
    case 3: e.SetMasterVolumeLevel(F(0)); break;
    case 4: e.SetFalloffSpeed(F(0)); break;
    case 5: e.SetStreamingVolume(F(0)); break;
    case 6: e.Set3DDigitalEffectsVolume(F(0)); break;
    case 7: e.SetSpeakerType(I(0)); break;
    case 8: e.SetSpeakersFlip(B(0)); break;
    case 9: e.SetSoundSpeedRandomizer(F(0)); break;
    case 10: e.SetAllSoundsToLowPass(F(0)); break;
    case 11: e.SetDefaultObstruction(B(0)); break;
    case 12: e.SetObstructionProperties(F(0), F(1), F(2), F(3), F(4), F(5), F(6)); break;
    case 13: e.SetRoom(I(0), B(1)); break;
    case 14: e.SetRoomIntensity2D(F(0), F(1)); break;
    case 15: e.SetRoomIntensity3D(F(0), F(1)); break;
    case 16: e.PauseCurrentlyPlayingSounds(); break;
    case 17: e.ResumeSounds(I(0)); break;
    case 18: e.StopAllSounds(); break;
    case 19: e.LoadFilesOffMemory(); break;
    case 20: e.SetSoundProperties(String(S(0)), I(1), I(2)); break;
    case 21: e.Sound2D_Create(S(0), U(1)); break;
    case 22: e.Sound2D_CreateEx(S(0), U(1), F(2), B(3), B(4), B(5), F(6), B(7)); break;
    // From the next case on, calls on an existing 2D sound carry its handle as argument 0, so
    // their own values start at 1.
    case 23: e.Sound2D_Play(I(0)); break;
    case 24: e.Sound2D_PlayAndForget(I(0)); break;
    case 25: e.Sound2D_Resume(I(0)); break;
    case 26: e.Sound2D_Stop(I(0)); break;
    case 27: e.Sound2D_Forget(I(0)); break;
    case 28: e.Sound2D_Delete(I(0)); break;
    case 29: e.Sound2D_SetDontSave(I(0)); break;
    case 30: e.Sound2D_SetLoopCount(I(0), I(1)); break;
    case 31: e.Sound2D_SetVolume(I(0), F(1), F(2)); break;
    case 32: e.Sound2D_NoSpeedRandomize(I(0)); break;
    case 33: e.Sound2D_SetSoundSpeed(I(0), F(1)); break;
    case 34: e.Sound2D_SetAlwaysSameSpeed(I(0), B(1)); break;
    case 35: e.Sound2D_SetLowPass(I(0), F(1)); break;
    case 36: e.Sound3D_Create(S(0), U(1)); break;
    // Twelve arguments, 0 to 11: a Vector counts as one, so V(4) is followed by F(5).
    case 37:
      e.Sound3D_CreateEx(S(0), U(1), B(2), F(3), V(4), F(5), F(6), F(7), B(8), B(9), B(10), F(11));
      break;
    case 38: e.Sound3D_Play(I(0)); break;
    case 39: e.Sound3D_PlayAndForget(I(0)); break;
    case 40: e.Sound3D_Resume(I(0)); break;
    case 41: e.Sound3D_Stop(I(0)); break;
    case 42: e.Sound3D_Forget(I(0)); break;
    case 43: e.Sound3D_Delete(I(0)); break;
    case 44: e.Sound3D_SetDontSave(I(0)); break;
    case 45: e.Sound3D_SetPosition(I(0), V(1)); break;
    case 46: e.Sound3D_SetLoopCount(I(0), I(1)); break;
    case 47: e.Sound3D_SetVolume(I(0), F(1), F(2)); break;
    case 48: e.Sound3D_SetIntensity(I(0), F(1), F(2)); break;
    case 49: e.Sound3D_SetHearingDistance(I(0), F(1), F(2)); break;
    case 50: e.Sound3D_SetObstructed(I(0), B(1)); break;
    case 51: e.Sound3D_SetNoSpeedRandomize(I(0)); break;
    case 52: e.Sound3D_SetSoundSpeed(I(0), F(1)); break;
    case 53: e.Sound3D_SetVelocity(I(0), V(1)); break;
    case 54: e.Sound3D_SetLowPass(I(0), F(1)); break;
    case 55: e.Sound3D_SetOrientation(I(0), V(1), V(2)); break;
    case 56: e.StreamingSound_Create(S(0)); break;
    case 57: e.StreamingSound_Play(I(0)); break;
    case 58: e.StreamingSound_Resume(I(0)); break;
    case 59: e.StreamingSound_Stop(I(0)); break;
    case 60: e.StreamingSound_Delete(I(0)); break;
    case 61: e.StreamingSound_SetLoopCount(I(0), I(1)); break;
    case 62: e.StreamingSound_SetVolume(I(0), F(1)); break;
    case 63: e.StreamingSound_SetLowPass(I(0), F(1)); break;
    case 64: e.SetPlayerPosition(V(0)); break;
    case 65: e.SetPlayerVelocity(V(0)); break;
    case 66: e.SetPlayerOrientation(V(0), V(1)); break;
    // Reached only by an opcode that passes the range test but has no case; it is dropped
    // silently.
    default: break;
  }
  // clang-format on
}
