#pragma once
// PlayMovieModal: plays one movie full screen inside the caller's frame and
// returns when it ends or a key is released (holding a key does not end it;
// the input system is reset after the release, so the key does not go on
// to the game). The engine's frame does not advance meanwhile.
//
// It plays only while the program's window is in front (not minimised, with
// the focus); a movie that cannot be opened returns false at once (Movie
// says why in the engine log). With the scripts' Cfg.Language "polish" the
// subtitle file beside the movie (the name with ".srt" for its extension,
// Subtitles.h) is read through the file manager and its lines are printed
// over the movie in the HUD font "timesbd" of size 30, timed from the start
// of playback; a missing subtitle file means no subtitles, and no file is
// looked for in another language. The view's clear colour is black while
// the movie plays and comes back afterwards.
//
// The view calls it for a queued movie through its frame's effects seam
// (scene/view/FrameSeams.h), whose modal movie player the engine's wiring
// makes PlayMenuMovieModal (system/wiring/EngineWiring.cpp); the menu library's
// PlayMovie goes the same way.
//
// The loop reads the program through ModalMovieHost, which tests replace.
// Main thread only.

#include <bitset>
#include <cstdint>
#include <functional>

#include "core/base/String.h"
#include "render/device/RenderDevice.h"

class View;

class ModalMovieHost {
 public:
  virtual ~ModalMovieHost() = default;
  // The program's window is not minimised and has the focus.
  virtual bool InFront();
  // One pass of the input system.
  virtual void TickInput();
  // True when a key (not a mouse button) that was down at the last call is
  // up now.
  virtual bool KeyReleased();
  // Forgets every held key.
  virtual void ResetInput();

 private:
  static constexpr double kLookSeconds = 0.01;

  std::bitset<256> down;
  bool primed = false;
  double lastLook = 0.0;
};

// The frames of a modal loop (the movie player's, the menu's credits):
// drawn into the active view's viewport (one of the HUD's size without a
// view) cleared to black, presented to the view's window; the viewport's
// clear colour comes back at the end. Each Pass reads the input through
// the current host: a key's release resets the input and ends the loop
// (false); otherwise the frame is drawn by `draw` between BeginFrame and
// EndFrame (nothing is drawn when BeginFrame fails: the loop's movies are
// then moved on without drawing, so the loop still comes to its end).
class ModalScreen {
 public:
  ModalScreen();
  ~ModalScreen();
  ModalScreen(const ModalScreen&) = delete;
  ModalScreen& operator=(const ModalScreen&) = delete;

  bool Pass(const std::function<void()>& draw);
  // Whether the last Pass drew its frame.
  bool Drew() const { return drew; }

 private:
  ModalMovieHost& host;
  View* view = nullptr;
  Viewport own;
  Viewport& frame;
  uint32_t clear = 0;
  bool drew = false;
};

// True when the movie was played.
bool PlayMovieModal(const char* fileName, int unused = -1);

// Installs a host (not owned; null brings the default back); returns the
// one installed before.
ModalMovieHost* SetModalMovieHost(ModalMovieHost* host);
// The installed host, else the default one (the menu's credits loop reads
// the program through it too).
ModalMovieHost& CurrentModalMovieHost();

class String;

// The frames' modal movie player (SetModalMoviePlayer): the file named as the menus name it. The
// engine's wiring installs it (system/wiring/EngineWiring.cpp).
bool PlayMenuMovieModal(const String& file, int n);
