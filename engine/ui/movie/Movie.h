#pragma once
// Movie: one video played into a texture that the HUD draws, at the video's
// own pace. The main menu plays its background movies with it (frame ranges
// for the items' exit movies, the credits' three movies), and
// PlayMovieModal (ModalMovie.h) one movie full screen.
//
// The video is read whole through the engine's file manager (packs and
// folders alike) and decoded by FFmpeg's libraries behind our own layer
// (platform/movie/MovieDecoder.h): any container and codec they open.
// Frames are numbered from 0 to GetFrameCount() - 1.
//
// Sound: a clip with a sound track plays it through the sound engine's fed
// streams (audio/engine/MilesEngine.h) while the picture plays. Each frame
// shown keeps about kSoundLead seconds of the track queued from that frame
// on, following the range (round to its first frame when looping), so the
// sound runs in step with the pictures; a seek, Play or PlayFrames drops
// what was queued and starts the sound at the new frame; Pause and Stop
// pause it, and a range that ends lets the sound of its last frames play
// out. Close deletes the stream. Without a sound engine, or one that takes
// no fed stream, the movie plays silent; a track the decoder could not play
// leaves it silent with a line in the engine log. The stream volume, the
// master level and the game's pause levels apply as to any stream.
//
// The frame texture is square, a power of two: 512 for videos up to 512 a
// side, else the next power of two that holds the video (640 x 480 gets
// 1024, 1920 x 1080 gets 2048), at most kMaxTexture. A device that refuses
// that size is asked for the halves in turn down to 64, and the frame is
// scaled into the one it makes, keeping its shape; a video no texture can
// be made for, a file that is missing, truncated or no video fails Open
// with a message in the engine log (and LastError).
//
// What a movie holds is bounded: frames larger than the decoder keeps
// (moviedecode::kMaxFramePixels) are decoded at a half, a quarter or an
// eighth of their size (a video whose decoder cannot is refused), and
// frames larger than kMaxTexture are scaled into it; either says so in the
// engine log. The movie still draws at the video's own size.
//
// Playing: Play and PlayFrames choose a range and start at its first frame
// without touching the pause switch (Stop pauses; Pause(false) resumes).
// Update, called once a frame by the owner, shows the next frame when its
// time has come (1 / frames per second after the one before, the clock
// stopping while paused): decodes it into the texture, then moves on, or at
// the range's last frame goes back to its first (looping) or stops. An
// Update that finds it too early waits about half a millisecond, averaged
// over calls (whole milliseconds are slept as the debt reaches them), so a
// modal loop does not spin. Draw updates, then draws the texture: at a
// position other than (0, 0) at the video's own size on the 1024 x 768
// screen the menus lay out on; at (0, 0) across the view's width, centred
// vertically.
//
// The clock and the sleep are those of the input engine link's system
// driver (ui/menu/MenuLink.h MenuNow), so tests drive them. Main thread
// only; movies are never copied.

#include <cstdint>
#include <vector>

#include "core/base/String.h"

class Texture;

namespace moviedecode {
struct Clip;
}

class Movie {
 public:
  // The smallest frame texture a device is asked for, and the largest.
  static constexpr int kSmallestTexture = 64;
  static constexpr int kMaxTexture = 4096;
  // Seconds of sound kept queued ahead of the picture.
  static constexpr double kSoundLead = 0.25;

  Movie() = default;
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // Opens the video (closing any open one) and makes its frame texture.
  // preload and the int are kept for callers; every video is read whole.
  bool Open(const char* fileName, bool preload = false, int unused = -1);
  // The video and its texture go.
  void Close();
  void Play(bool loop);
  // A negative first is 0; a negative last, or one past the video, is the
  // last frame.
  void PlayFrames(int first, int last, bool loop);
  // Not playing, back at frame 0, paused.
  void Stop();
  void Pause(bool pause);
  // The current frame becomes the frame (at most the last one); the next
  // Update shows it. Pauses when asked. False without a video.
  bool Seek(int frame, bool pause);
  void Loop(bool on) { loop = on; }
  bool IsPlaying() const { return playing; }
  bool IsPaused() const { return paused; }
  void SetPosition(int x, int y) {
    posX = x;
    posY = y;
  }
  int GetCurrentFrame() const { return currentFrame; }
  Texture* GetTexture() const { return texture; }

  // True when a frame went into the texture.
  bool Update();
  bool Draw();
  // Draw without the Update: the texture as it is.
  void DrawPicture();

  bool IsOpen() const { return clip != nullptr; }
  // The file name the open video came from.
  const String& GetName() const { return name; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetFrameCount() const { return frameCount; }
  double GetFramesPerSecond() const { return framesPerSecond; }
  int GetFirstFrame() const { return firstFrame; }
  int GetLastFrame() const { return lastFrame; }
  // The frame's size inside the texture (smaller than the video's when the
  // video's frames are decoded smaller, or the texture could not hold it).
  int GetPictureWidth() const { return pictureWidth; }
  int GetPictureHeight() const { return pictureHeight; }
  // Why the last Open failed; empty after one that succeeded.
  const String& LastError() const { return lastError; }

  // The sound engine's fed stream the movie's sound plays through (-1:
  // silent).
  int GetSoundStream() const { return soundFeed; }

  // The texture side a video (its frames as decoded) of that size asks for
  // first.
  static int TextureSideFor(int width, int height);

 private:
  bool Fail(const char* fileName, const String& why);
  bool MakeTexture();
  void GoTo(int frame);
  // The frames from now on are due at time, then one period apart.
  void PaceFrom(double time);
  bool CopyFrame(int frame);
  // Sound: the fed stream made and deleted, its queue restarted at a frame,
  // topped up after a frame was shown, paused with the movie.
  void OpenSound();
  void CloseSound();
  void RestartSound(int frame);
  void FeedSound();
  void ApplySoundPause();

  int width = 0;
  int height = 0;
  bool loop = false;
  bool playing = false;
  Texture* texture = nullptr;
  int currentFrame = -1;
  int firstFrame = 0;
  int lastFrame = 0;
  int posX = 0;
  int posY = 0;
  int frameCount = 0;
  moviedecode::Clip* clip = nullptr;

  double framesPerSecond = 0.0;
  bool paused = false;
  // The frame the next Update shows, and when it is due: pacedFrames
  // periods after paceStart.
  int videoFrame = 0;
  double due = 0.0;
  double paceStart = 0.0;
  int pacedFrames = 0;
  // While paused: how long before its time the frame was held.
  double heldEarly = 0.0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  std::vector<uint8_t> bytes;
  int soundFeed = -1;
  // The sound engine's own handle of the stream: a slot another owner took
  // since (a new sound engine) is not ours to delete.
  uint32_t soundHandle = 0;
  // The frame whose sound is queued next (-1: the range's sound is all
  // queued); true while a range that ended plays its last sound out.
  int soundNext = -1;
  bool soundDraining = false;
  String name;
  String lastError;
};
