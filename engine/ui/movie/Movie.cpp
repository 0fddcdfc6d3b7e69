/*
 * Turns a video file into pictures in a texture and sound in a stream, both paced by the clock.
 * Open reads the file, opens it as a clip and makes the texture; PlayFrames then picks a range,
 * and GoTo resets frame, pace and sound together. After that an Update that finds its frame due
 * copies it into the texture, sets the next due time, tops up the sound and chooses the next
 * frame. A range that ends without looping goes through Stop, which leaves the movie paused, so a
 * later Play needs Pause(false) before frames move again.
 */
#include "ui/movie/Movie.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/driver/SystemDriver.h"
#include "input/system/InputLinks.h"
#include "platform/movie/MovieDecoder.h"
#include "render/device/RenderDevice.h"
#include "render/materials/MaterialSystem.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"

namespace {

// The largest movie file read (they are read whole).
constexpr int64_t kMaxMovieBytes = int64_t(1) << 30;

// The wait of an Update that came too early: half a millisecond a call,
// slept in whole milliseconds as the debt grows past one, the oversleep
// measured and paid back from the next debt (microseconds).
struct FrameWait {
  int64_t debt = 0;
  int64_t oversleep = 0;

  void Wait() {
    debt += 500;
    if (debt - oversleep <= 1000) return;
    debt -= oversleep;
    const double start = MenuNow();
    const uint32_t ms = uint32_t(debt / 1000);
    InputEngineLink* link = GetInputEngineLink();
    if (SystemDriver* driver = link ? link->GetDriver() : nullptr)
      driver->ExactSleep(ms);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    oversleep = int64_t((MenuNow() - start) * 1e6) - debt;
    debt %= 1000;
  }
};

FrameWait& TheWait() {
  static FrameWait wait;
  return wait;
}

}  // namespace

Movie::~Movie() { Close(); }

int Movie::TextureSideFor(int w, int h) {
  // The side can end up smaller than the video: 5000 x 300 stops at 4096, and MakeTexture then
  // scales the picture down to fit.
  int side = 512;
  while ((side < w || side < h) && side < kMaxTexture) side *= 2;
  return side;
}

bool Movie::Fail(const char* fileName, const String& why) {
  lastError = why;
  GEngineLog.Print("Movie: cannot open %s: %s", PrintableText(fileName ? fileName : "").c_str(),
                   why.AsChar());
  Close();
  return false;
}

bool Movie::Open(const char* fileName, bool, int) {
  Close();
  lastError = String();
  if (!fileName || !*fileName) return Fail("", "no file name");
  GFile* file = GFileMan.CreateFileReader(fileName, "rb");
  if (!file) return Fail(fileName, "the file is missing");
  const int64_t size = file->GetSize();
  // The upper limit also keeps the size within an int, which the Read below takes. A larger file
  // is not read at all and fails as one that cannot be read.
  bool read = size > 0 && size <= kMaxMovieBytes;
  if (read) {
    bytes.resize(size_t(size));
    read = file->Read(bytes.data(), int(size)) == int(size);
  }
  GFileMan.Close(file);
  if (!read) return Fail(fileName, size <= 0 ? "the file is empty" : "the file cannot be read");

  std::string why;
  clip = moviedecode::Open(bytes.data(), bytes.size(), &why);
  if (!clip) return Fail(fileName, String(why.c_str()));
  const moviedecode::ClipInfo& info = moviedecode::Info(clip);
  width = info.width;
  height = info.height;
  frameCount = info.frameCount;
  framesPerSecond = info.framesPerSecond;
  // Set before MakeTexture, which builds the texture's name from it.
  name = fileName;
  if (!MakeTexture())
    return Fail(fileName, String::Sprintf("the graphics device makes no texture for its "
                                          "%d x %d frames",
                                          width, height));
  if (info.decodedWidth != width || info.decodedHeight != height)
    GEngineLog.Print(
        "Movie: %s: its frames of %d x %d are decoded at %d x %d (a movie decodes "
        "frames of at most %lld pixels)",
        PrintableText(fileName).c_str(), width, height, info.decodedWidth, info.decodedHeight,
        static_cast<long long>(moviedecode::kMaxFramePixels));
  if (info.decodedWidth > kMaxTexture || info.decodedHeight > kMaxTexture)
    GEngineLog.Print("Movie: %s: its frames are shown at %d x %d (a movie's texture is at most "
                     "%d a side)",
                     PrintableText(fileName).c_str(), pictureWidth, pictureHeight, kMaxTexture);
  currentFrame = 0;
  videoFrame = 0;
  firstFrame = 0;
  lastFrame = 0;
  paused = false;
  PaceFrom(MenuNow());
  OpenSound();
  return true;
}

void Movie::OpenSound() {
  const moviedecode::ClipInfo& info = moviedecode::Info(clip);
  if (!info.soundError.empty())
    GEngineLog.Print("Movie: %s: its sound: %s", PrintableText(MenuText(name)).c_str(),
                     info.soundError.c_str());
  MilesEngine* sound = GameSoundEngine();
  if (info.soundChannels <= 0 || !sound) return;
  soundFeed = sound->FedStream_Create(info.soundRate, info.soundChannels);
  if (soundFeed < 0) {
    GEngineLog.Print("Movie: %s plays silent: the sound engine takes no stream of %d Hz",
                     PrintableText(MenuText(name)).c_str(), info.soundRate);
    return;
  }
  soundHandle = sound->FedStreamHandle(soundFeed);
  // Nothing is queued until RestartSound names a frame, which Play, PlayFrames and Seek do through
  // GoTo.
  soundNext = -1;
  soundDraining = false;
}

void Movie::CloseSound() {
  MilesEngine* sound = GameSoundEngine();
  if (sound && soundFeed >= 0 && sound->FedStreamHandle(soundFeed) == soundHandle)
    sound->FedStream_Delete(soundFeed);
  soundFeed = -1;
  soundHandle = 0;
  soundNext = -1;
  soundDraining = false;
}

void Movie::ApplySoundPause() {
  MilesEngine* sound = GameSoundEngine();
  if (!sound || soundFeed < 0 || soundDraining) return;
  // Both flags count: after Stop, Pause(false) alone must not start the sound, since playing is
  // still false.
  sound->FedStream_Pause(soundFeed, paused || !playing);
}

void Movie::RestartSound(int frame) {
  MilesEngine* sound = GameSoundEngine();
  if (!sound || soundFeed < 0) return;
  sound->FedStream_Flush(soundFeed);
  soundNext = frame;
  soundDraining = false;
  ApplySoundPause();
}

void Movie::FeedSound() {
  MilesEngine* sound = GameSoundEngine();
  if (!sound || soundFeed < 0) return;
  const moviedecode::ClipInfo& info = moviedecode::Info(clip);
  // The lead in samples per channel: 0.25 s of a 48000 Hz track is 12000. At 25 frames a second
  // the loop below then runs at most ceil(6.25) + 2 = 9 times.
  const int64_t lead = int64_t(kSoundLead * info.soundRate);
  // At most the frames the lead spans (and two for rounding) a call: a
  // range past the track's end gives no samples and must not spin.
  const int most = int(std::ceil(kSoundLead * framesPerSecond)) + 2;
  for (int n = 0; n < most && soundNext >= 0 && sound->FedStream_Queued(soundFeed) < lead; ++n) {
    const moviedecode::SoundSpan span = moviedecode::SoundOfFrames(clip, soundNext, 1);
    if (span.frames > 0) sound->FedStream_Queue(soundFeed, span.samples, span.frames);
    // The sound runs ahead of the picture, so when looping it wraps to the range's start before
    // the picture does.
    if (soundNext < lastFrame)
      ++soundNext;
    else
      soundNext = loop ? firstFrame : -1;
  }
}

bool Movie::MakeTexture() {
  MaterialSystem* materials = MenuMaterials();
  if (!materials) return false;
  const moviedecode::ClipInfo& info = moviedecode::Info(clip);
  const int w = info.decodedWidth, h = info.decodedHeight;
  for (int side = TextureSideFor(w, h); side >= kSmallestTexture; side /= 2) {
    // One name a size: a size the device refused stays cached as refused.
    const String textureName = String::Sprintf("movie%d:%s", side, name.AsChar());
    Texture* made = materials->CreateEmptyTexture(textureName.AsChar(), side, side, 32,
                                                  kTexMovieFrame | kTexHint2 | kTexBlank32);
    if (made && made->handle > 0) {
      texture = made;
      // The 1.0 keeps small videos from being enlarged. If 2048 x 1024 frames are refused a side
      // of 2048 and get 1024, the scale is 0.5 and the picture 1024 x 512. The clamps keep a very
      // flat or narrow picture at least one pixel thick.
      const double scale = std::min({1.0, double(side) / w, double(side) / h});
      pictureWidth = std::clamp(int(std::floor(w * scale)), 1, side);
      pictureHeight = std::clamp(int(std::floor(h * scale)), 1, side);
      return true;
    }
    materials->ReleaseTexture(made, false);
  }
  return false;
}

void Movie::Close() {
  CloseSound();
  // The clip is closed before the bytes it was opened on are freed.
  moviedecode::Close(clip);
  clip = nullptr;
  if (texture) {
    if (MaterialSystem* materials = MenuMaterials()) materials->ReleaseTexture(texture, false);
    texture = nullptr;
  }
  bytes.clear();
  bytes.shrink_to_fit();
  width = height = frameCount = 0;
  pictureWidth = pictureHeight = 0;
  playing = false;
  currentFrame = -1;
}

void Movie::PaceFrom(double time) {
  paceStart = time;
  pacedFrames = 0;
  due = time;
}

void Movie::GoTo(int frame) {
  videoFrame = std::clamp(frame, 0, std::max(frameCount - 1, 0));
  PaceFrom(MenuNow());
  // A frame chosen while paused owes nothing of the old frame's wait, so it is due as soon as the
  // pause ends.
  heldEarly = 0.0;
  RestartSound(videoFrame);
}

void Movie::Play(bool loopIt) { PlayFrames(0, -1, loopIt); }

void Movie::PlayFrames(int first, int last, bool loopIt) {
  loop = loopIt;
  const int end = std::max(frameCount - 1, 0);
  firstFrame = std::min(std::max(first, 0), end);
  lastFrame = last < 0 ? end : std::min(last, end);
  // Must be set before GoTo: RestartSound ends in ApplySoundPause, which would keep the stream
  // paused while playing is false.
  playing = true;
  GoTo(firstFrame);
}

void Movie::Stop() {
  playing = false;
  currentFrame = 0;
  GoTo(0);
  Pause(true);
}

void Movie::Pause(bool pause) {
  // A repeated Pause(true) must not get past here: due would be measured against a later time and
  // the remaining wait lost.
  if (pause == paused) return;
  paused = pause;
  // The clock stops while paused: the frame keeps what was left of its wait.
  const double now = MenuNow();
  // At 25 frames a second, a pause 10 ms after a frame was shown on time holds 30 ms; on resuming,
  // the next frame is due 30 ms from then, however long the pause was.
  if (pause)
    heldEarly = std::max(due - now, 0.0);
  else
    PaceFrom(now + heldEarly);
  if (pause) soundDraining = false;
  ApplySoundPause();
}

bool Movie::Seek(int frame, bool pause) {
  if (!clip) return false;
  currentFrame = std::clamp(frame, 0, std::max(frameCount - 1, 0));
  // The range stays as it was: a frame at or past lastFrame is shown once, then playback wraps to
  // firstFrame or stops.
  GoTo(currentFrame);
  if (pause) Pause(true);
  return true;
}

bool Movie::CopyFrame(int frame) {
  MaterialSystem* materials = MenuMaterials();
  RenderDevice* device = materials ? materials->GetDevice() : nullptr;
  if (!texture || !device) return false;
  int pitch = 0;
  unsigned char* pixels = device->LockTexture(texture, &pitch);
  if (!pixels) return false;
  std::string why;
  // The pitch is checked first, at 4 bytes a pixel, so that the decoder never writes rows longer
  // than the locked texture has.
  const bool ok =
      pitch >= pictureWidth * 4 &&
      moviedecode::DecodeFrame(clip, frame, pixels, pitch, pictureWidth, pictureHeight, &why);
  device->UnlockTexture(texture);
  if (!ok) {
    GEngineLog.Print("Movie: %s: frame %d: %s", PrintableText(MenuText(name)).c_str(), frame,
                     why.c_str());
    // A video that breaks off stops rather than failing every frame.
    Stop();
  }
  return ok;
}

bool Movie::Update() {
  if (!playing || !clip) return false;
  const double now = MenuNow();
  // A microsecond early is on time: the clock's and the sum's rounding.
  if (paused || now + 1e-6 < due) {
    TheWait().Wait();
    return false;
  }
  currentFrame = videoFrame;
  if (!CopyFrame(currentFrame)) return false;
  // The next frame is due one period after this one was (counted from where
  // the pace began, so no rounding adds up); a movie that fell behind (a
  // slow frame, a long pause of the caller) starts afresh rather than
  // racing to catch up.
  const double period = 1.0 / framesPerSecond;
  // With the pace begun at 10.00 s and 25 frames a second, the due times are 10.04, 10.08 and so
  // on, even if the first frame was shown at 10.01.
  due = paceStart + double(++pacedFrames) * period;
  // Less than one period of lag is made up by showing the next frames early. With the next frame
  // due at 10.04 and the time already 10.09, the pace restarts and that frame is due at 10.13.
  if (due < now - period) PaceFrom(now + period);
  // Comes before the end of the range is handled, because the last frames' sound has to be queued
  // while soundFeed still names the stream.
  FeedSound();
  if (currentFrame < lastFrame) {
    videoFrame = currentFrame + 1;
  } else if (loop) {
    videoFrame = firstFrame;
  } else {
    // The sound of the last frames plays out; the next start drops it.
    const int feed = soundFeed;
    // Hiding the stream makes Stop's RestartSound and ApplySoundPause return early; otherwise they
    // would flush and pause the sound still queued. soundDraining then keeps ApplySoundPause off
    // the stream until a restart or a new pause clears it.
    soundFeed = -1;
    Stop();
    soundFeed = feed;
    soundDraining = true;
  }
  return true;
}

bool Movie::Draw() {
  Update();
  DrawPicture();
  return true;
}

void Movie::DrawPicture() {
  HUD* hud = MenuHud();
  if (!hud || !texture || width <= 0 || height <= 0) return;
  const float W = float(MenuViewWidth()), H = float(MenuViewHeight());
  // Only the texture's top left part holds the picture: 640 x 480 in a 1024 square gives u = 0.625
  // and v = 0.46875.
  const float u = float(pictureWidth) / float(texture->surfaceWidth > 0 ? texture->surfaceWidth : 1);
  const float v =
      float(pictureHeight) / float(texture->surfaceHeight > 0 ? texture->surfaceHeight : 1);
  // One coordinate other than 0 is enough. In a 1280 x 960 view the scale is 1.25, so a 640 x 480
  // movie at (100, 0) is drawn at (125, 0), 800 x 600 in size.
  if (posX != 0 || posY != 0) {
    hud->DrawQuad(texture, posX * W / 1024.0f, posY * H / 768.0f, width * W / 1024.0f,
                  height * H / 768.0f, 0xFFFFFFFF, 0.0f, 0.0f, u, v);
  } else {
    // In a 1024 x 768 view a 640 x 360 movie becomes 576 high and starts at 96. A square one
    // becomes 1024 high and starts at -128, so its top and bottom fall outside the view.
    const float h = (H / 768.0f) * (1024.0f / float(width) * float(height));
    hud->DrawQuad(texture, 0.0f, std::trunc((H - h) / 2.0f), W, h, 0xFFFFFFFF, 0.0f, 0.0f, u, v);
  }
}
