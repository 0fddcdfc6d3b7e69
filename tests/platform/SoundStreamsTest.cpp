// Streams of the sound library: the feed that decodes them, the in-memory
// library on a hand-moved clock and OpenAL Soft's loopback device, which
// must tell the same story, and what OpenAL plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/sound/FakeSoundLibrary.h"
#include "platform/sound/OpenALSoundLibrary.h"
#include "platform/sound/SoundStreamFeed.h"
#include "tests/support/StdioSoundCallbacks.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToneFiles.h"

namespace {

using Piece = SoundStreamFeed::Piece;

// A mono file whose sample n holds n: what a run holds shows where it came
// from.
std::string WriteRamp(const TempFolder& folder, const std::string& name, int frames) {
  const std::string path = folder / name;
  SF_INFO info = {};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) samples[size_t(i)] = int16_t(i);
  sf_writef_short(file, samples.data(), frames);
  sf_close(file);
  return path;
}

void OpenFeed(SoundStreamFeed& feed, const std::string& path) {
  std::string error;
  ASSERT_TRUE(feed.Open(StdioSoundCallbacks(), path.c_str(), error)) << error;
}

}  // namespace

// ---------------------------------------------------------------- the feed

TEST(SoundStreamFeed, RunsGoOnIntoTheNextPassAndSayWhereTheyStart) {
  TempFolder folder;
  SoundStreamFeed feed;
  OpenFeed(feed, WriteRamp(folder, "ramp.wav", 1000));
  feed.SetLoops(3);
  struct Run {
    Piece start;
    int64_t frames;
  };
  // Three passes of 1000 frames in runs of 700.
  const Run runs[] = {{{0, 0}, 700},   {{0, 700}, 700}, {{1, 400}, 700},
                      {{2, 100}, 700}, {{2, 800}, 200}, {{2, 1000}, 0}};
  int16_t out[700];
  for (const Run& run : runs) {
    Piece start;
    ASSERT_EQ(feed.Fill(out, 700, start), run.frames);
    if (run.frames == 0) break;
    EXPECT_EQ(start, run.start);
    for (int i = 0; i < run.frames; ++i)
      ASSERT_EQ(out[i], (run.start.frame + i) % 1000) << run.start.pass << "/" << run.start.frame;
  }
  EXPECT_TRUE(feed.Finished());
  EXPECT_EQ(feed.PassFrames(), 1000);
  EXPECT_EQ(feed.Advance({0, 700}, 350), (Piece{1, 50}));
  EXPECT_EQ(feed.Advance({1, 400}, 2600), (Piece{4, 0}));
}

TEST(SoundStreamFeed, RewindsIntoAPassAndFollowsTheLoopsItIsGiven) {
  TempFolder folder;
  SoundStreamFeed feed;
  OpenFeed(feed, WriteRamp(folder, "ramp.wav", 1000));
  int16_t out[3000];
  Piece start;
  feed.SetLoops(2);
  feed.Rewind({1, 250});
  ASSERT_EQ(feed.Fill(out, 3000, start), 750);  // the rest of the last pass
  EXPECT_EQ(start, (Piece{1, 250}));
  EXPECT_EQ(out[0], 250);
  EXPECT_TRUE(feed.Finished());
  // More passes after the end: the feed goes on with the next.
  feed.SetLoops(0);
  EXPECT_FALSE(feed.Finished());
  ASSERT_EQ(feed.Fill(out, 3000, start), 3000);
  EXPECT_EQ(start, (Piece{2, 0}));
  EXPECT_EQ(feed.Pass(), 4);
  // A frame past the end is the last one.
  feed.Rewind({0, 5000});
  ASSERT_EQ(feed.Fill(out, 1, start), 1);
  EXPECT_EQ(start, (Piece{0, 999}));
  EXPECT_EQ(out[0], 999);
}

TEST(SoundStreamFeed, AnEndlessLoopOfOneFrameFillsWholeRuns) {
  TempFolder folder;
  SoundStreamFeed feed;
  OpenFeed(feed, WriteRamp(folder, "one.wav", 1));
  feed.SetLoops(0);
  int16_t out[100];
  Piece start;
  ASSERT_EQ(feed.Fill(out, 100, start), 100);
  EXPECT_EQ(start, (Piece{0, 0}));
  EXPECT_EQ(feed.Pass(), 99);
  EXPECT_EQ(feed.Advance(start, 99), (Piece{99, 0}));
}

// ---------------------------------------------------------------- files refused

// Each library opens streams through the same feed; a file that cannot be
// streamed fails its open with a reason and leaves no stream behind.
TEST(SoundStreams, FilesThatCannotBeStreamedFailTheirOpen) {
  TempFolder folder;
  ToneSpec tone;
  tone.frames = 2000;
  ASSERT_TRUE(WriteTone(folder / "whole.wav", tone));
  const std::string whole = TempFolder::Read(folder / "whole.wav");
  ToneSpec empty;
  empty.frames = 0;
  ASSERT_TRUE(WriteTone(folder / "empty.wav", empty));
  ToneSpec quad;
  quad.channels = 4;
  quad.frames = 100;
  ASSERT_TRUE(WriteTone(folder / "quad.wav", quad));
  folder.Write("text.wav", "these are words, not the sound of anything");
  folder.Write("zero.wav", "");
  folder.Write("cut-header.wav", whole.substr(0, 30));
  folder.Write("cut-before-data.wav", whole.substr(0, whole.find("data") + 8));
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 7919 % 251);
  folder.Write("garbage.wav", garbage);

  FakeSoundLibrary fake;
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary openal(options);
  for (SoundLibrary* library :
       {static_cast<SoundLibrary*>(&fake), static_cast<SoundLibrary*>(&openal)}) {
    ASSERT_TRUE(library->Startup());
    library->SetFileCallbacks(StdioSoundCallbacks());
    const SoundHandle driver = library->OpenDigitalDriver(44100, 16, 2);
    ASSERT_NE(driver, 0u);
    for (const char* name : {"missing.wav", "zero.wav", "text.wav", "garbage.wav", "cut-header.wav",
                             "cut-before-data.wav", "empty.wav", "quad.wav"}) {
      EXPECT_EQ(library->OpenStream(driver, (folder / name).c_str()), 0u) << name;
      EXPECT_STRNE(library->LastError(), "") << name;
    }
    const SoundHandle good = library->OpenStream(driver, (folder / "whole.wav").c_str());
    EXPECT_NE(good, 0u);
    EXPECT_EQ(library->StreamStatus(good), kSoundStopped);
    EXPECT_EQ(library->OpenStream(driver + 1, (folder / "whole.wav").c_str()), 0u);
    library->Shutdown();
  }
}

// A file cut inside its data streams what it holds and ends there.
TEST(SoundStreams, AFileCutInItsDataPlaysWhatItHolds) {
  TempFolder folder;
  ToneSpec tone;
  tone.frames = 44100;
  ASSERT_TRUE(WriteTone(folder / "whole.wav", tone));
  const std::string whole = TempFolder::Read(folder / "whole.wav");
  const size_t data = whole.find("data") + 8;
  folder.Write("cut.wav", whole.substr(0, data + 2 * 11025));  // a quarter second of a second

  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  ASSERT_TRUE(library.Startup());
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(44100, 16, 2);
  const SoundHandle stream = library.OpenStream(driver, (folder / "cut.wav").c_str());
  ASSERT_NE(stream, 0u) << library.LastError();
  library.StartStream(stream);
  std::vector<int16_t> out(2 * 44100);
  library.Render(out.data(), 44100 / 5);
  EXPECT_EQ(library.StreamStatus(stream), kSoundPlaying);
  library.Render(out.data(), 44100 / 10);
  EXPECT_EQ(library.StreamStatus(stream), kSoundDone);
  EXPECT_FALSE(library.StreamFailed(stream));  // it played what its file holds
}

// A looping stream whose file is emptied under it ends at the end of the
// pass it played, and says that it failed; the library goes on.
TEST(SoundStreams, AFileEmptiedWhileItLoopsEndsItsStream) {
  TempFolder folder;
  ToneSpec tone;
  tone.frames = 44100 / 4;
  ASSERT_TRUE(WriteTone(folder / "loop.wav", tone));
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  ASSERT_TRUE(library.Startup());
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(44100, 16, 2);
  const SoundHandle stream = library.OpenStream(driver, (folder / "loop.wav").c_str());
  ASSERT_NE(stream, 0u) << library.LastError();
  library.SetStreamLoopCount(stream, 0);
  library.StartStream(stream);
  ASSERT_EQ(truncate((folder / "loop.wav").c_str(), 0), 0);
  std::vector<int16_t> out(2 * 44100);
  for (int i = 0; i < 10 && library.StreamStatus(stream) == kSoundPlaying; ++i)
    library.Render(out.data(), 44100 / 4);
  EXPECT_EQ(library.StreamStatus(stream), kSoundDone);
  EXPECT_TRUE(library.StreamFailed(stream));
}

// A looping stream whose file is cut to half under it ends at the short
// pass instead of looping over what is left, and says that it failed.
TEST(SoundStreams, AFileCutWhileItLoopsEndsItsStream) {
  TempFolder folder;
  ToneSpec tone;
  tone.frames = 44100 / 4;
  ASSERT_TRUE(WriteTone(folder / "loop.wav", tone));
  const std::string whole = TempFolder::Read(folder / "loop.wav");
  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  ASSERT_TRUE(library.Startup());
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(44100, 16, 2);
  const SoundHandle stream = library.OpenStream(driver, (folder / "loop.wav").c_str());
  ASSERT_NE(stream, 0u) << library.LastError();
  library.SetStreamLoopCount(stream, 0);
  library.StartStream(stream);
  std::vector<int16_t> out(2 * 44100);
  library.Render(out.data(), 44100 / 2);  // two whole passes
  ASSERT_EQ(library.StreamStatus(stream), kSoundPlaying);
  ASSERT_EQ(truncate((folder / "loop.wav").c_str(), off_t(whole.size() - 2 * 11025 / 2)), 0);
  for (int i = 0; i < 20 && library.StreamStatus(stream) == kSoundPlaying; ++i)
    library.Render(out.data(), 44100 / 4);
  EXPECT_EQ(library.StreamStatus(stream), kSoundDone);
  EXPECT_TRUE(library.StreamFailed(stream));
}

// ---------------------------------------------------------------- both libraries

namespace {

// A library with a driver and a way to let time pass: the in-memory one by
// its clock, OpenAL's loopback device by mixing that much sound.
class StreamRig {
 public:
  virtual ~StreamRig() = default;
  virtual SoundLibrary& Library() = 0;
  virtual void Advance(int ms) = 0;
  SoundHandle driver = 0;
};

class FakeRig : public StreamRig {
 public:
  FakeRig() {
    library.clock = [this] { return now; };
    library.Startup();
    library.SetFileCallbacks(StdioSoundCallbacks());
    driver = library.OpenDigitalDriver(44100, 16, 2);
  }
  SoundLibrary& Library() override { return library; }
  void Advance(int ms) override { now += uint32_t(ms); }
  FakeSoundLibrary library;
  uint32_t now = 4000000000u;  // the clock wraps during the tests
};

class LoopbackRig : public StreamRig {
 public:
  LoopbackRig() : library(Options()) {
    library.Startup();
    library.SetFileCallbacks(StdioSoundCallbacks());
    driver = library.OpenDigitalDriver(44100, 16, 2);
  }
  static OpenALOptions Options() {
    OpenALOptions options;
    options.loopback = true;
    return options;
  }
  SoundLibrary& Library() override { return library; }
  void Advance(int ms) override {
    rendered.resize(size_t(2 * 441 * ms / 10));
    library.Render(rendered.data(), 441 * ms / 10);
  }
  OpenALSoundLibrary library;
  std::vector<int16_t> rendered;
};

class BothLibraries : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::strcmp(GetParam(), "fake") == 0)
      rig = std::make_unique<FakeRig>();
    else
      rig = std::make_unique<LoopbackRig>();
    ASSERT_NE(rig->driver, 0u);
  }
  SoundLibrary& library() { return rig->Library(); }

  TempFolder folder;
  std::unique_ptr<StreamRig> rig;
};

// One story, told step by step to both libraries over a one-second file:
// after each step's call and the time it lets pass, the status, the
// position (ms into the file) and the passes left must be as written.
TEST_P(BothLibraries, AStreamPlaysPausesLoopsAndMovesAlike) {
  ToneSpec second;
  second.frames = 44100;
  ASSERT_TRUE(WriteTone(folder / "second.wav", second));
  const SoundHandle stream = library().OpenStream(rig->driver, (folder / "second.wav").c_str());
  ASSERT_NE(stream, 0u) << library().LastError();

  enum Call { kNothing, kStart, kPause, kResume, kLoops, kPosition, kRate };
  struct Step {
    Call call;
    int argument;
    int passMs;
    int status;
    int positionMs;
    int loopsLeft;
  };
  const Step steps[] = {
      {kNothing, 0, 0, kSoundStopped, 0, 1},         // opened, not started
      {kLoops, 3, 0, kSoundStopped, 0, 3},           //
      {kStart, 0, 250, kSoundPlaying, 250, 3},       //
      {kPause, 0, 500, kSoundStopped, 250, 3},       // time passes, the stream does not
      {kResume, 0, 1000, kSoundPlaying, 250, 2},     // into the second pass
      {kLoops, 1, 500, kSoundPlaying, 750, 1},       // this pass is the last
      {kNothing, 0, 500, kSoundDone, 0, 1},          // ended at 2000 ms
      {kPosition, 400, 0, kSoundStopped, 400, 1},    // a done stream waits there
      {kResume, 0, 300, kSoundPlaying, 700, 1},      // and a resume starts it
      {kRate, 88200, 100, kSoundPlaying, 900, 1},    // twice its rate
      {kRate, 44100, 0, kSoundPlaying, 900, 1},      //
      {kStart, 0, 100, kSoundPlaying, 100, 1},       // a start begins again
      {kLoops, 0, 2000, kSoundPlaying, 100, 0},      // endless
      {kPosition, 900, 200, kSoundPlaying, 100, 0},  // moved while playing
      {kLoops, 2, 1500, kSoundPlaying, 600, 1},      // two passes from the current
      {kNothing, 0, 500, kSoundDone, 0, 2},          //
  };
  int line = 0;
  for (const Step& step : steps) {
    ++line;
    switch (step.call) {
      case kNothing:
        break;
      case kStart:
        library().StartStream(stream);
        break;
      case kPause:
        library().PauseStream(stream, 1);
        break;
      case kResume:
        library().PauseStream(stream, 0);
        break;
      case kLoops:
        library().SetStreamLoopCount(stream, step.argument);
        break;
      case kPosition:
        library().SetStreamPosition(stream, step.argument);
        break;
      case kRate:
        library().SetStreamPlaybackRate(stream, step.argument);
        break;
    }
    rig->Advance(step.passMs);
    EXPECT_EQ(library().StreamStatus(stream), step.status) << "step " << line;
    EXPECT_NEAR(library().StreamPosition(stream), step.positionMs, 2) << "step " << line;
    EXPECT_EQ(library().StreamLoopCount(stream), step.loopsLeft) << "step " << line;
  }
  EXPECT_EQ(library().StreamPlaybackRate(stream), 44100);
}

TEST_P(BothLibraries, AStreamKeepsItsSettingsAndTellsItsFile) {
  ToneSpec tone;
  tone.rate = 22050;
  tone.channels = 2;
  tone.frames = 33075;
  ASSERT_TRUE(WriteTone(folder / "music.wav", tone));
  const SoundHandle stream = library().OpenStream(rig->driver, (folder / "music.wav").c_str());
  ASSERT_NE(stream, 0u) << library().LastError();
  float left = -1, right = -1;
  library().StreamVolumeLevels(stream, left, right);
  EXPECT_EQ(left, 1.0f);
  EXPECT_EQ(right, 1.0f);
  EXPECT_EQ(library().StreamLowPass(stream), 1.0f);
  EXPECT_EQ(library().StreamPlaybackRate(stream), 22050);
  library().SetStreamVolumeLevels(stream, 0.25f, 0.5f);
  library().SetStreamLowPass(stream, 0.3f);
  library().SetStreamUserData(stream, 0, 7);
  library().SetStreamUserData(stream, kStreamUserDataSlots - 1, -2);
  library().SetStreamUserData(stream, kStreamUserDataSlots, 9);  // no such slot
  library().StreamVolumeLevels(stream, left, right);
  EXPECT_EQ(left, 0.25f);
  EXPECT_EQ(right, 0.5f);
  EXPECT_FLOAT_EQ(library().StreamLowPass(stream), 0.3f);
  EXPECT_EQ(library().StreamUserData(stream, 0), 7);
  EXPECT_EQ(library().StreamUserData(stream, kStreamUserDataSlots - 1), -2);
  EXPECT_EQ(library().StreamUserData(stream, kStreamUserDataSlots), 0);
  EXPECT_EQ(library().StreamUserData(stream, -1), 0);
  SoundStreamInfo info;
  ASSERT_TRUE(library().StreamInfo(stream, info));
  EXPECT_EQ(info.info.rate, 22050);
  EXPECT_EQ(info.info.channels, 2);
  EXPECT_EQ(info.info.bits, 16);
  EXPECT_EQ(info.info.samples, 33075);
  EXPECT_EQ(info.lengthMs, 1500);
  EXPECT_EQ(info.fileType, kSoundFilePCM);
  EXPECT_EQ(info.fileBytes, int32_t(TempFolder::Read(folder / "music.wav").size()));

  // A closed stream, and a handle that never was one, read back nothing.
  library().CloseStream(stream);
  for (SoundHandle gone : {stream, SoundHandle(0), SoundHandle(12345)}) {
    library().StartStream(gone);
    EXPECT_EQ(library().StreamStatus(gone), kSoundDone);
    EXPECT_EQ(library().StreamPosition(gone), 0);
    EXPECT_EQ(library().StreamUserData(gone, 0), 0);
    EXPECT_FALSE(library().StreamInfo(gone, info));
  }
  // Closing the driver closes what streams remain.
  const SoundHandle other = library().OpenStream(rig->driver, (folder / "music.wav").c_str());
  library().CloseDigitalDriver(rig->driver);
  EXPECT_FALSE(library().StreamInfo(other, info));
}

// A position set is the position read back (the saved audio state writes
// what it reads and sets what it loads): at rates whose ms are no whole
// number of frames, and for a stream waiting to start or paused.
TEST_P(BothLibraries, APositionSetReadsBackTheSame) {
  for (const int rate : {8000, 11025, 22050, 44100}) {
    ToneSpec tone;
    tone.rate = rate;
    tone.frames = rate * 2;
    const std::string path = folder / ("tone" + std::to_string(rate) + ".wav");
    ASSERT_TRUE(WriteTone(path, tone));
    const SoundHandle stream = library().OpenStream(rig->driver, path.c_str());
    ASSERT_NE(stream, 0u) << library().LastError();
    for (const bool paused : {false, true}) {
      if (paused) {
        library().StartStream(stream);
        library().PauseStream(stream, 1);
      }
      for (const int ms : {0, 1, 47, 48, 333, 999, 1001, 1999}) {
        library().SetStreamPosition(stream, ms);
        EXPECT_EQ(library().StreamPosition(stream), ms) << rate << " Hz, paused " << paused;
      }
    }
    library().CloseStream(stream);
  }
}

// A fed stream, told the same story by both libraries: it refuses formats
// and queues out of range, holds what it is handed while paused, plays it
// in order at its rate, runs dry and goes on with what comes next, and a
// flush drops what waits. Over OpenAL the mix is heard only while it plays.
TEST_P(BothLibraries, AFedStreamPlaysWhatIsQueuedAndPausesAndFlushes) {
  struct Format {
    int rate, channels;
  } refused[] = {{7999, 1}, {48001, 1}, {22050, 0}, {22050, 3}, {-22050, 1}};
  for (const Format& f : refused)
    EXPECT_EQ(library().OpenFedStream(rig->driver, f.rate, f.channels), 0u)
        << f.rate << " Hz, " << f.channels;
  EXPECT_EQ(library().OpenFedStream(rig->driver + 77, 22050, 1), 0u) << "no such driver";
  const SoundHandle fed = library().OpenFedStream(rig->driver, 22050, 2);
  ASSERT_NE(fed, 0u) << library().LastError();
  std::vector<int16_t> tone(2 * 22050);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(i / 2) / 22050.0));
  struct Refused {
    const int16_t* samples;
    int frames;
    SoundHandle stream;
  } queues[] = {{nullptr, 100, fed},
                {tone.data(), 0, fed},
                {tone.data(), -5, fed},
                {tone.data(), SoundLibrary::kMostFedFrames + 1, fed},
                {tone.data(), 100, fed + 1000}};
  for (const Refused& q : queues)
    EXPECT_FALSE(library().QueueFedSamples(q.stream, q.samples, q.frames)) << q.frames;
  EXPECT_EQ(library().FedFramesQueued(fed), 0);

  // The peak of the second half of what OpenAL mixed last (the first
  // holds its short fade after a pause); -1 for the fake.
  auto loud = [&] {
    auto* loopback = dynamic_cast<LoopbackRig*>(rig.get());
    if (!loopback) return -1;
    int peak = 0;
    const std::vector<int16_t>& mixed = loopback->rendered;
    for (size_t i = mixed.size() / 2; i < mixed.size(); ++i)
      peak = std::max(peak, std::abs(int(mixed[i])));
    return peak;
  };
  const int kQuiet = 50, kHeard = 4000;
  // Queued while paused: nothing plays however long.
  ASSERT_TRUE(library().QueueFedSamples(fed, tone.data(), 22050));
  rig->Advance(200);
  EXPECT_EQ(library().FedFramesQueued(fed), 22050);
  EXPECT_LE(loud(), kQuiet);
  // Playing: the queue goes down at the stream's rate.
  library().PauseFedStream(fed, 0);
  rig->Advance(250);
  EXPECT_NEAR(double(library().FedFramesQueued(fed)), 22050 - 22050 / 4, 22050 * 0.03);
  EXPECT_TRUE(loud() < 0 || loud() > kHeard);
  library().PauseFedStream(fed, 1);
  const int64_t held = library().FedFramesQueued(fed);
  rig->Advance(300);
  EXPECT_EQ(library().FedFramesQueued(fed), held);
  EXPECT_LE(loud(), kQuiet);
  // Runs dry, then plays on with what comes.
  library().PauseFedStream(fed, 0);
  rig->Advance(1000);
  EXPECT_EQ(library().FedFramesQueued(fed), 0);
  ASSERT_TRUE(library().QueueFedSamples(fed, tone.data(), 11025));
  rig->Advance(100);
  EXPECT_NEAR(double(library().FedFramesQueued(fed)), 11025 - 2205, 22050 * 0.03);
  EXPECT_TRUE(loud() < 0 || loud() > kHeard);
  library().FlushFedStream(fed);
  EXPECT_EQ(library().FedFramesQueued(fed), 0);
  rig->Advance(100);
  EXPECT_LE(loud(), kQuiet);
  library().CloseFedStream(fed);
  EXPECT_FALSE(library().QueueFedSamples(fed, tone.data(), 100)) << "closed";
}

INSTANTIATE_TEST_SUITE_P(Streams, BothLibraries, ::testing::Values("fake", "openal"));

// ---------------------------------------------------------------- the fake alone

TEST(FakeSoundStreams, LogTheirCallsAndReportAScriptedStatus) {
  TempFolder folder;
  ASSERT_TRUE(WriteTone(folder / "tone.wav", ToneSpec()));
  FakeSoundLibrary library;
  library.Startup();
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(44100, 16, 2);
  const std::string path = folder / "tone.wav";
  const SoundHandle stream = library.OpenStream(driver, path.c_str());
  library.SetStreamVolumeLevels(stream, 0.5f, 0.5f);
  library.StartStream(stream);
  library.PauseStream(stream, 1);
  const std::string h = std::to_string(stream);
  EXPECT_TRUE(library.HasLog("OpenStream " + h + " " + path));
  EXPECT_TRUE(library.HasLog("SetStreamVolumeLevels " + h + " 0.5 0.5"));
  EXPECT_TRUE(library.HasLog("StartStream " + h));
  EXPECT_TRUE(library.HasLog("PauseStream " + h + " 1"));
  library.FindStream(stream)->scriptedStatus = kSoundPlayingReleased;
  EXPECT_EQ(library.StreamStatus(stream), kSoundPlayingReleased);
  library.streamOpenFails = true;
  EXPECT_EQ(library.OpenStream(driver, path.c_str()), 0u);
}

// ---------------------------------------------------------------- what OpenAL plays

constexpr int kRate = 44100;

// 440 Hz power of each 10 ms window of a stereo render, channels mixed.
std::vector<double> WindowPowers(const std::vector<int16_t>& stereo) {
  constexpr int kWindow = kRate / 100;
  std::vector<double> powers;
  std::vector<float> mono(kWindow);
  for (size_t at = 0; at + 2 * kWindow <= stereo.size(); at += 2 * kWindow) {
    for (int i = 0; i < kWindow; ++i)
      mono[size_t(i)] = (stereo[at + 2 * i] + stereo[at + 2 * i + 1]) / 65536.0f;
    powers.push_back(TonePower(mono.data(), kWindow, 440, kRate));
  }
  return powers;
}

}  // namespace

// Three seconds of silence with a tone from 2.0 to 2.5 s, streamed twice:
// longer than the queue, so what sounds has gone through the refill. The
// tone sounds at 2.0 s and again at 5.0 s, when the loop restarts the file,
// and the stream is done and silent after 6 s. As a wave file and as the
// MP3 music is kept in.
class OpenALStreamFormats : public ::testing::TestWithParam<int> {};

TEST_P(OpenALStreamFormats, AStreamedToneSoundsWhereTheFileHasItAndALoopRestartsIt) {
  TempFolder folder;
  ToneSpec spec;
  spec.format = GetParam();
  spec.frames = 3 * kRate;
  spec.toneStart = 2 * kRate;
  spec.toneEnd = 5 * kRate / 2;
  if (!WriteTone(folder / "music", spec)) GTEST_SKIP() << "libsndfile cannot write it here";

  OpenALOptions options;
  options.loopback = true;
  OpenALSoundLibrary library(options);
  ASSERT_TRUE(library.Startup());
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(kRate, 16, 2);
  ASSERT_NE(driver, 0u);
  const SoundHandle stream = library.OpenStream(driver, (folder / "music").c_str());
  ASSERT_NE(stream, 0u) << library.LastError();
  library.SetStreamLoopCount(stream, 2);
  library.StartStream(stream);

  std::vector<int16_t> render(size_t(2 * 13 * kRate / 2));  // 6.5 s
  ASSERT_TRUE(library.Render(render.data(), 13 * kRate / 2));
  const std::vector<double> power = WindowPowers(render);
  auto toneAt = [&](int ms) { return power[size_t(ms / 10)] > 1e-3; };
  auto silentAt = [&](int ms) { return power[size_t(ms / 10)] < 1e-6; };
  for (int ms = 0; ms < 6500; ms += 10) {
    const int inPass = ms % 3000;
    if (ms < 6000 && inPass >= 2020 && inPass < 2480) {
      EXPECT_TRUE(toneAt(ms)) << ms;
    } else if (inPass < 1990 || inPass >= 2510 || ms >= 6000) {
      EXPECT_TRUE(silentAt(ms)) << ms;
    }
  }
  // The tone's first frame, in both passes, where the file has it.
  auto firstLoud = [&](int from) {
    for (int frame = from; frame < from + kRate; ++frame)
      if (std::abs(render[size_t(2 * frame)] + render[size_t(2 * frame + 1)]) > 300) return frame;
    return -1;
  };
  EXPECT_NEAR(firstLoud(3 * kRate / 2), 2 * kRate, kRate / 500);
  EXPECT_NEAR(firstLoud(9 * kRate / 2), 5 * kRate, kRate / 500);
  EXPECT_EQ(library.StreamStatus(stream), kSoundDone);
}

INSTANTIATE_TEST_SUITE_P(WaveAndMp3, OpenALStreamFormats,
                         ::testing::Values(SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                           SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III));

// On a real device the streams are fed by the library's own thread. The
// null device mixes in real time without a sound card; the streams must
// open, play and close, and the library shut down with streams still
// playing, while that thread runs.
TEST(OpenALStreams, StreamsOnARealDeviceCloseCleanlyWhileTheyAreFed) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  TempFolder folder;
  ToneSpec spec;
  spec.frames = 5 * kRate;
  ASSERT_TRUE(WriteTone(folder / "music.wav", spec));
  OpenALSoundLibrary library;
  ASSERT_TRUE(library.Startup());
  library.SetFileCallbacks(StdioSoundCallbacks());
  const SoundHandle driver = library.OpenDigitalDriver(kRate, 16, 2);
  if (!driver) GTEST_SKIP() << "no null OpenAL device: " << library.LastError();
  std::vector<SoundHandle> streams;
  for (int i = 0; i < 6; ++i) {
    streams.push_back(library.OpenStream(driver, (folder / "music.wav").c_str()));
    ASSERT_NE(streams.back(), 0u) << library.LastError();
    library.SetStreamLoopCount(streams.back(), 0);
    library.StartStream(streams.back());
    EXPECT_EQ(library.StreamStatus(streams.back()), kSoundPlaying);
  }
  library.SetStreamPosition(streams[1], 4000);
  library.CloseStream(streams[0]);
  library.PauseStream(streams[2], 1);
  EXPECT_EQ(library.StreamStatus(streams[2]), kSoundStopped);
  library.Shutdown();
  EXPECT_EQ(library.StreamStatus(streams[3]), kSoundDone);
}
