// Listening through OpenAL Soft's loopback device: the mix is rendered into
// memory and searched for the tone.
#include <cstdlib>

#include "tests/audio/AudioTestSupport.h"

namespace {

constexpr int kLoopbackRate = 44100;
constexpr int kWindow = kLoopbackRate / 100;  // 10 ms

// 440 Hz power of each 10 ms window of a stereo render, channels mixed.
std::vector<double> WindowPowers(const std::vector<int16_t>& stereo) {
  std::vector<double> powers;
  std::vector<float> mono(kWindow);
  for (size_t at = 0; at + 2 * kWindow <= stereo.size(); at += 2 * kWindow) {
    for (int i = 0; i < kWindow; ++i)
      mono[size_t(i)] = (stereo[at + 2 * i] + stereo[at + 2 * i + 1]) / 65536.0f;
    powers.push_back(TonePower(mono.data(), kWindow, 440, kLoopbackRate));
  }
  return powers;
}

}  // namespace

// A one-second sample whose tone sounds from 250 to 750 ms. A sound of four
// loops that waited without a voice gets one 2.5 passes after its start: it
// starts half a pass in, with two passes left. So the render holds the tone
// from 0 to 250 ms and from 750 to 1250 ms, and nothing after 1500 ms.
TEST(LoopbackRender, AToneStartsWhereTheSoundsTimelinePutsIt) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  TempFolder folder;
  ToneSpec pass;
  pass.toneStart = kLoopbackRate / 4;
  pass.toneEnd = 3 * kLoopbackRate / 4;
  ToneSpec silence;
  silence.amplitude = 0;
  const std::string tonePath = folder / "tone.wav", silentPath = folder / "silence.wav";
  ASSERT_TRUE(WriteTone(tonePath, pass));
  ASSERT_TRUE(WriteTone(silentPath, silence));

  OpenALOptions options;
  options.loopback = true;
  options.voices2D = 1;
  OpenALSoundLibrary library(options);
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  ASSERT_TRUE(engine.StartedOk());
  Miles2DSound* holder = engine.Find2DSound(engine.Sound2D_Create(silentPath.c_str(), 0));
  Miles2DSound* waiting = engine.Find2DSound(engine.Sound2D_Create(tonePath.c_str(), 0));
  ASSERT_TRUE(holder && waiting);
  holder->Play();
  waiting->SetLoopCount(4);
  waiting->Play();
  ASSERT_EQ(waiting->voice, -1);
  clock.Advance(2500);
  holder->Pause();
  ASSERT_GE(waiting->voice, 0);

  std::vector<int16_t> render(size_t(2 * 2 * kLoopbackRate));  // two seconds
  ASSERT_TRUE(library.Render(render.data(), 2 * kLoopbackRate));
  const std::vector<double> power = WindowPowers(render);
  auto toneAt = [&](int ms) { return power[size_t(ms / 10)] > 1e-3; };
  auto silentAt = [&](int ms) { return power[size_t(ms / 10)] < 1e-6; };
  // OpenAL fades a starting source in over its first mix (about 25 ms).
  for (int ms = 30; ms < 240; ms += 10) EXPECT_TRUE(toneAt(ms)) << ms;
  for (int ms = 260; ms < 740; ms += 10) EXPECT_TRUE(silentAt(ms)) << ms;
  for (int ms = 760; ms < 1240; ms += 10) EXPECT_TRUE(toneAt(ms)) << ms;
  for (int ms = 1260; ms < 2000; ms += 10) EXPECT_TRUE(silentAt(ms)) << ms;
  // The edges to the frame: the tone's end in the first pass and its start
  // and end in the second fall where the sample has them.
  auto loud = [&](int frame) { return std::abs(render[2 * frame] + render[2 * frame + 1]) > 300; };
  auto edge = [&](int from, int to, int step) {
    for (int frame = from; frame != to; frame += step)
      if (loud(frame)) return frame;
    return -1;
  };
  EXPECT_NEAR(edge(kLoopbackRate / 2, 0, -1), kLoopbackRate / 4, kLoopbackRate / 500);
  EXPECT_NEAR(edge(kLoopbackRate / 2, kLoopbackRate, 1), 3 * kLoopbackRate / 4, kLoopbackRate / 500);
  EXPECT_NEAR(edge(3 * kLoopbackRate / 2, kLoopbackRate, -1), 5 * kLoopbackRate / 4, kLoopbackRate / 500);
  EXPECT_FALSE(waiting->IsPlaying());
}

namespace {

// Power of a frequency over a stereo render's frames [from, from + count).
double PowerAt(const std::vector<int16_t>& stereo, int from, int count, double frequency) {
  std::vector<float> mono(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    mono[size_t(i)] =
        (stereo[size_t(2 * (from + i))] + stereo[size_t(2 * (from + i) + 1)]) / 65536.0f;
  return TonePower(mono.data(), count, frequency, kLoopbackRate);
}

}  // namespace

// The world's speed is pitch and time together: at half speed a 440 Hz tone
// sounds at 220 Hz, and a blend back to full speed passes 330 Hz halfway.
TEST(LoopbackRender, WorldSpeedHalvesAToneAndBlendsItBack) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  TempFolder folder;
  const std::string tonePath = folder / "tone.wav";
  ASSERT_TRUE(WriteTone(tonePath, ToneSpec()));
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  ManualSoundClock clock(100000);
  MilesEngine engine(library, clock);
  ASSERT_TRUE(engine.StartedOk());
  const int handle =
      engine.Sound2D_CreateEx(tonePath.c_str(), 0, 1.0f, false, true, false, 0, false);
  ASSERT_GE(handle, 0);
  engine.Sound2D_SetLoopCount(handle, 0);
  engine.Sound2D_Play(handle);
  std::vector<int16_t> render(size_t(2 * kLoopbackRate / 4));
  auto listen = [&](double frequency) {
    EXPECT_TRUE(library.Render(render.data(), kLoopbackRate / 4));
    return PowerAt(render, kLoopbackRate / 8, kLoopbackRate / 10, frequency);
  };
  EXPECT_GT(listen(440), 1e-3);
  engine.SetSpeed(0.5f, 0);
  EXPECT_GT(listen(220), 1e-3);
  EXPECT_LT(listen(440), 1e-4);
  engine.SetSpeed(1, 2);
  clock.Advance(1000);
  engine.Tick(0);
  EXPECT_GT(listen(330), 1e-3);
  EXPECT_LT(listen(220), 1e-4);
  clock.Advance(1000);
  engine.Tick(0);
  EXPECT_GT(listen(440), 1e-3);
}
