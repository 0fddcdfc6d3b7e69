#pragma once
// DemoRecording2: records what the local view shows into a demo file
// ("../Recordings/<name>.zjd") and plays such a file back, recreating the
// recorded entities in the current world and driving the camera, the
// scoreboard and the sounds from it. One recorder exists, gDemoRec, made by
// the network seam for the console's demo commands
// (system/seams/NetworkDeviceSeam.cpp) and freed with the engine.
//
// The file (little-endian, floats IEEE single):
//   header: uint32 n and n bytes of ZJ_VERSION, uint32 n and n bytes of
//     ZJ_NETVERSION (no terminators, each at most kMaxHeaderText), int32 0;
//   the sound state (the sound link's opening block, DemoLinks.h);
//   frames to the end of the file, each:
//     [uint8 1, int32 n, n bytes: the map name with its terminator, only
//      when the map changed; the frame's time base restarts there]
//     uint8 0, uint32 ms since the time base, uint8 scoreboard flag [and the
//     board's block], the view record, the entity block (int32 count, then
//     per entry uint32 id, uint8 kind, uint8 new, uint8 update, with new the
//     creation record (EntityRecords.h, then the class's own part), with new
//     or update the update record), the deleted block (int32 count, uint32
//     ids), the sound block.
//   The view record: int32 -1, the camera's rotation (3 floats, degrees),
//   position (3 floats, with its displacement), field of view, the world's
//   ghost, demon and super-demon bytes and the demon warp (float). An older
//   form, first int32 0 or more, is still read: uint16 pitch code, float
//   yaw (radians; 1000 keeps the camera's yaw), 3 floats position, int32
//   health, armour and one more int32 that is not used.
//
// Recording takes a frame once 40 ms or more have passed since the last one
// (none while the main menu is up). The entities it lists: meshes made at
// run time that are no glass shards, lights, particle effects, billboards,
// trails, models but "player_box", and decals but "shadow" (a decal only in
// the frame that creates it). An entity appears with its creation record
// the first frame it is listed, then with its update record while drawn and
// seen by the visibility pass, else with neither (playback hides it). A
// write that fails stops the recording with a console and a log message.
//
// Playback never trusts the file: every count and length is checked against
// its limit and against the bytes left before anything is read into or
// made from it; ids are placed only within the record id cap (IsRecordId);
// update and deletion entries naming no entity are skipped by their counts;
// a map name reaches the scripts only as a call's argument. A damaged file
// stops the playback with a console and a log message, the end of the file
// stops it quietly, and either way the game goes back to the menu. A time
// demo plays one recorded frame per engine frame and prints its frames per
// second when it stops.
//
// Main thread only.

#include <cstdint>

#include "core/base/DynamicArray.h"
#include "core/base/String.h"
#include "core/files/GFile.h"
#include "core/math/Vector.h"

class Camera;
class Entity;
class World;

class DemoRecording2 {
 public:
  enum State : int32_t { kIdle = 0, kRecording = 1, kPlaying = 2 };
  // Recorded frames are at least this far apart.
  static constexpr uint32_t kFramePeriodMs = 40;
  // The longest header text (bytes, no terminator) and the longest map
  // name (bytes, its terminator included).
  static constexpr uint32_t kMaxHeaderText = 1399;
  static constexpr int32_t kMaxMapName = 1400;
  // Playback reads a demo up to this size into memory first.
  static constexpr int32_t kMaxInMemory = 64 << 20;
  static constexpr float kMinSpeed = 0.5f;
  static constexpr float kMaxSpeed = 4.0f;

  DemoRecording2();
  ~DemoRecording2();
  DemoRecording2(const DemoRecording2&) = delete;
  DemoRecording2& operator=(const DemoRecording2&) = delete;

  // A name is a plain file name: no folder, no "..", not empty; another
  // opens nothing (the console says the file could not be opened).
  void StartRecording(const char* name);
  // True when playing started; error (may be null) gets the version
  // message. screenshots forces timeDemo on.
  bool StartPlaying(const char* name, String* error, bool timeDemo, bool screenshots);
  void Stop();
  void Update();
  // Writes the frame's view record from the current camera; the values are
  // the scripts' and are not used.
  void RecordPlayer(int, uint16_t, int, int);

  bool IsPlaying() const { return state == kPlaying; }
  bool IsIdle() const { return state == kIdle; }
  bool IsRecording() const { return state == kRecording; }
  // Taken only within kMinSpeed .. kMaxSpeed.
  void SetSpeed(float value);
  float GetSpeed() const { return speed; }
  float GetFPS() const { return fps; }
  void AddToDelete(int id) { deletedIds.Add(id); }

  // What the recorder works on; null members (the default) are the
  // running engine's world, the active view's camera and the driver's
  // millisecond clock. Tests point them elsewhere.
  struct Sources {
    World* world = nullptr;
    Camera* camera = nullptr;
    uint32_t (*clockMs)() = nullptr;
  };
  Sources sources;

  // For tests and tools: whether the last playback stopped on a damaged
  // file; the frames the current or last demo recorded or played; the ids
  // whose update records the last of them held, in file order.
  bool StoppedOnDamage() const { return damaged; }
  // Playback reads demos up to this size into memory and streams larger
  // ones from the disk; tests lower it to stream small files.
  int32_t inMemoryLimit = kMaxInMemory;
  bool PlayingFromMemory() const { return IsPlaying() && file == &inMemory; }
  int32_t FrameCount() const { return frameCount; }
  const DynamicArray<int>& FrameUpdateIds() const { return updateIds; }

 private:
  bool WriteHeader(const String& version, const String& netVersion, int32_t value);
  bool ReadHeader(String& version, String& netVersion, int32_t& value);
  void UpdateRecording();
  void UpdatePlaying();
  void UpdateView(const Vector& position, float pitch, float yaw);
  // One frame's parts; false: the file failed.
  bool WriteEntities(World& world);
  // The ids recorded so far: knownIds in the order they were first
  // recorded, knownMarks one byte per id for the frame's walk over the
  // entity table.
  bool IsKnown(int id) const { return id < knownMarks.Size() && knownMarks[id] != 0; }
  void AddKnown(int id);
  void ForgetKnown(int i);
  void ClearKnown();
  bool ReadViewRecord();
  bool ReadEntities(World& world);
  // From the in-memory demo: reads the entry at the current place when it
  // hides an entity or updates one (or names none) whose fields alone make
  // its record, else leaves it to the file's reader.
  enum class InPlace { kRead, kLeft, kDamaged };
  InPlace ReadEntryInPlace(World& world);
  bool ReadDeleted(World& world);
  // Stops a recording whose write failed, or a playback whose file is
  // damaged, saying so.
  void WriteFailed();
  // Writes what the staging buffer holds to the disk and empties it.
  bool Commit();
  // Closes the demo being played, on disk or in memory.
  void CloseReader();
  void ReadFailed();

  World* GetWorld() const;
  Camera* GetCamera() const;
  uint32_t Now() const;
  // Bytes left in the file being played.
  int64_t Remaining() const;

  int32_t state = kIdle;
  // Playing: the demo file. Recording: the staging buffer a frame is built
  // in before it goes to the disk file in one write.
  GFile* file = nullptr;
  GFile* disk = nullptr;
  GMemFile staging;
  // Playing: the demo read whole, when it fits kMaxInMemory.
  GMemFile inMemory;
  uint32_t startTime = 0;
  String mapName;
  DynamicArray<int> deletedIds;
  DynamicArray<int> knownIds;
  DynamicArray<uint8_t> knownMarks;
  float speed = 1.0f;
  bool frameHeaderRead = false;
  bool timeDemo = false;
  int32_t framesPlayed = 0;
  float fps = 0.0f;
  bool screenshots = false;
  String demoName;
  // The frame being played: its time and whether it waits.
  uint32_t frameTime = 0;
  uint32_t lastFrameTime = 0;
  bool damaged = false;
  // Why the frame being read cannot be played in this world (an entity it
  // shows cannot be made), when that is why; empty otherwise.
  String unplayable;
  bool writeFailed = false;
  bool timeBaseSet = false;
  // The view record: taken only while the scripts' RecordPlayers runs, once.
  bool acceptingView = false;
  bool viewWritten = false;
  // Counts starts and stops: a script that stops or restarts the demo from
  // inside a frame ends that frame's work.
  uint32_t sessions = 0;
  int32_t frameCount = 0;
  DynamicArray<int> updateIds;
};

// The one recorder; null until a console demo command makes it.
extern DemoRecording2* gDemoRec;
