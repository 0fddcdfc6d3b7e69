#pragma once
// What the demo recorder (DemoRecording2.h) reaches on floors above the
// network game or beside it, each through a link it owns. Every link's base
// class is the part's absence: it writes and reads nothing, and the
// recorder runs without that part. The part installs its own link when it
// lands (tests install recording fakes); Set... returns the link installed
// before (a null argument puts the absence back). Main thread only.
//
// The sound block. A recording writes, right after the file's header, the
// opening block (the whole sound state), then one block per recorded
// frame, after the frame's deleted block; playback reads them at the same
// places. The blocks' bytes belong to the sound side alone: the recorder
// only tells it when to write or read. Any false stops the demo (a write
// that failed, a block that is damaged), so a link must leave the file
// either whole or failed.
//
// The scoreboard block. A recorded frame holds the byte 1 and the board's
// block when the board is shown, the byte 0 alone when it is hidden.
// Playback reads the block when the byte is 1 (Read shows the board); a 0
// hides a shown board. Without a board nothing is shown, so nothing is
// written; a recording holding a board block stops the playback (the block
// cannot be read without the board).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class GFile;
class GraphicsDevice;

class DemoSoundLink {
 public:
  virtual ~DemoSoundLink() = default;
  // A recording starts: writes the opening block and records the sound
  // calls from now on.
  virtual bool BeginRecording(GFile* /*file*/) { return true; }
  // A playback starts: reads the opening block; with silent (a time demo)
  // the sound state is read and dropped, else the saved sounds resume.
  virtual bool BeginPlaying(GFile* /*file*/, bool /*silent*/) { return true; }
  // The sound calls since the last frame, as this frame's block.
  virtual bool WriteFrame(GFile* /*file*/) { return true; }
  // One frame's block, replayed unless silent (then only consumed).
  virtual bool ReadFrame(GFile* /*file*/, bool /*silent*/) { return true; }
  // The demo stopped (however it ended): stop recording or replaying.
  virtual void End() {}
};

class DemoBoardLink {
 public:
  virtual ~DemoBoardLink() = default;
  virtual bool IsShown() { return false; }
  virtual bool Write(GFile* /*file*/) { return false; }
  virtual bool Read(GFile* /*file*/) { return false; }
  virtual void Hide() {}
};

// The scene's side: the visibility pass's counter, which an entity's stamp
// reaches in a frame that saw it. Without a scene every entity counts as
// seen (the counter answers the lowest stamp).
class DemoSceneLink {
 public:
  virtual ~DemoSceneLink() = default;
  virtual int32_t VisCounter() { return INT32_MIN; }
};

// The user interface's screens on a graphics device: no frame is recorded
// while the main menu is up; the multiplayer scoreboard's demo block
// (ui/scoreboard/MPStatsBoard.h has its layout): whether the board shows,
// its block as it stands (false, and nothing written, without a board),
// one block read from the start of the bytes (the bytes it took; 0 when it
// was refused or there is no board), and showing or hiding the board.
// Without a user interface there is no menu and no board.
class DemoScreenLink {
 public:
  virtual ~DemoScreenLink() = default;
  virtual bool IsMenuShown(GraphicsDevice*) { return false; }
  virtual bool IsScoreboardShown(GraphicsDevice*) { return false; }
  virtual bool WriteScoreboardBlock(GraphicsDevice*, std::vector<uint8_t>& /*out*/) {
    return false;
  }
  virtual size_t ReadScoreboardBlock(GraphicsDevice*, std::span<const uint8_t> /*bytes*/) {
    return 0;
  }
  virtual void ActivateScoreboard(GraphicsDevice*, bool /*active*/) {}
};

DemoSoundLink* SetDemoSoundLink(DemoSoundLink* link);
DemoBoardLink* SetDemoBoardLink(DemoBoardLink* link);
DemoSceneLink* SetDemoSceneLink(DemoSceneLink* link);
DemoScreenLink* SetDemoScreenLink(DemoScreenLink* link);
DemoSoundLink& DemoSound();
DemoBoardLink& DemoBoard();
DemoSceneLink& DemoScene();
DemoScreenLink& DemoScreen();
