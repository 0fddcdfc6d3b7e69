#include "netgame/demo/DemoRecording2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/system/diagnostics/EngineLog.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/GameHooks.h"
#include "netgame/demo/DemoLinks.h"
#include "render/camera/Camera.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "world/World.h"
#include "world/entities/EntityRecords.h"
#include "world/level/WorldMesh.h"

DemoRecording2* gDemoRec = nullptr;

namespace {

constexpr const char* kFolder = "../Recordings/";
constexpr const char* kScreenshotFolder = "../Data/DemoScreenshots";
// The smallest entity entry (id, kind, new, update) and deletion entry.
constexpr int64_t kEntryMin = 7;
constexpr int64_t kDeletionSize = 4;

// A record's fields packed in order into bytes of its own, so that the
// file takes them in one call. A field past the capacity is not put and
// spoils the record (ok false).
template <int kCapacity>
struct PackedFields {
  unsigned char bytes[kCapacity];
  int used = 0;
  bool ok = true;
  template <class T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (used + int(sizeof value) > kCapacity) {
      ok = false;
      return;
    }
    std::memcpy(bytes + used, &value, sizeof value);
    used += int(sizeof value);
  }
};

// Little-endian values in and out of the demo file, remembering the first
// failure so that a frame is checked once at its end.
struct Out {
  GFile* file;
  bool ok = true;
  void Bytes(const void* data, int n) {
    if (ok && n > 0) ok = file->Write(data, n) > 0;
  }
  template <int kCapacity>
  void Record(const PackedFields<kCapacity>& record) {
    if (!record.ok) ok = false;
    Bytes(record.bytes, record.used);
  }
  template <class T>
  void Put(T value) {
    Bytes(&value, sizeof value);
  }
};

struct In {
  GFile* file;
  bool ok = true;
  bool Bytes(void* data, int n) {
    if (ok && n > 0) ok = file->Read(data, n) == n;
    return ok;
  }
  template <class T>
  T Get() {
    T value{};
    if (!Bytes(&value, sizeof value)) value = T{};
    return value;
  }
};

// Reads n bytes of file into block a slice at a time through a small
// buffer, so that the block's pages are first touched by this copy rather
// than by the system's read. On virtual machines a page that the system
// filled can cost tens of microseconds the first time the program reads it,
// and a time demo would pay that in the middle of its frames, a page every
// frame or so; here it costs no more than the read itself.
bool ReadDemoInSlices(GFile& file, unsigned char* block, int32_t n) {
  unsigned char slice[16 << 10];
  for (int32_t at = 0; at < n;) {
    const int part = int(std::min<int32_t>(n - at, int32_t(sizeof slice)));
    if (file.Read(slice, part) != part) return false;
    std::memcpy(block + at, slice, size_t(part));
    at += part;
  }
  return true;
}

// A global of the scripts as text (a number as Lua writes it), "" when it
// is neither.
String GlobalText(const char* name) {
  lua_State* L = GScript.GetState();
  if (!L) return "";
  lua_getglobal(L, name);
  size_t length = 0;
  const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  String result = text ? String(text, int(length)) : String("");
  lua_pop(L, 1);
  return result;
}

// Whether the scripts' "Game_DemoGetMapName"(), the map being recorded,
// differs from current ("" when the function is missing or answers no
// text); the new name then goes to changed. A frame asks each time, and
// the answer is mostly the same: no copy is made of it then.
bool ScriptMapNameChanged(const String& current, String& changed) {
  lua_State* L = GScript.GetState();
  const int top = L ? lua_gettop(L) : 0;
  const char* text = "";
  size_t length = 0;
  if (L) {
    // script calls Game_DemoGetMapName(): Each frame recorded, where the game defines it: the map
    //   being played (a change is written into the recording).
    lua_getglobal(L, "Game_DemoGetMapName");
    if (lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
      text = lua_tolstring(L, -1, &length);
  }
  const bool differs = length != size_t(current.Len()) ||
                       (length > 0 && std::memcmp(text, current.AsChar(), length) != 0);
  if (differs) changed = String(text, int(length));
  if (L) lua_settop(L, top);
  return differs;
}

void Run(const char* chunk) {
  if (GScript.GetState()) GScript.DoString("%s", chunk);
}

// CONSOLE.AddMessage(text), the text passed as a value.
void ConsoleMessage(const char* text) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, "CONSOLE");
  if (lua_istable(L, -1)) lua_getfield(L, -1, "AddMessage");
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, text);
    if (lua_pcall(L, 1, 0, 0) != 0)
      GEngineLog.Print("Demo: CONSOLE.AddMessage failed: %s",
                       lua_isstring(L, -1) ? lua_tostring(L, -1) : "an error");
  }
  lua_settop(L, top);
}

const char* KindName(uint8_t kind) {
  switch (kind) {
    case kEntityMesh:
      return "mesh";
    case kEntityLight:
      return "light";
    case kEntityModel:
      return "model";
    case kEntityDecal:
      return "decal";
    case kEntityBillboard:
      return "billboard";
    case kEntityTrail:
      return "trail";
    default:
      return "particle effect";
  }
}

// SOUND.StreamSetVolume(stream, volume) for the ambient stream (0) and the
// music (1), each volume the field of Cfg named, or 0 for a null name;
// called through the C API, since every start and stop would otherwise
// compile the same text. Nothing without SOUND.StreamSetVolume, nor for a
// named field without a Cfg table; an error goes to the log.
void SetStreamVolumes(const char* ambient, const char* music) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  const int top = lua_gettop(L);
  const char* fields[] = {ambient, music};
  for (int stream = 0; stream < 2; ++stream) {
    lua_getglobal(L, "SOUND");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "StreamSetVolume");
    if (!lua_isfunction(L, -1)) break;
    lua_pushinteger(L, stream);
    if (fields[stream]) {
      lua_getglobal(L, "Cfg");
      if (!lua_istable(L, -1)) break;
      lua_getfield(L, -1, fields[stream]);
      lua_remove(L, -2);
    } else {
      lua_pushinteger(L, 0);
    }
    if (lua_pcall(L, 2, 0, 0) != 0)
      GEngineLog.Print("Demo: SOUND.StreamSetVolume failed: %s",
                       lua_isstring(L, -1) ? lua_tostring(L, -1) : "an error");
    lua_settop(L, top);
  }
  lua_settop(L, top);
}

bool SafeName(const char* name) {
  if (!name || !*name) return false;
  if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool NamedAs(const String& name, const char* text) {
  return name.AsChar() && std::strcmp(name.AsChar(), text) == 0;
}

// Whether recording lists the entity at all (isNew: its id was not yet
// recorded).
bool Recorded(const Entity& entity, bool isNew) {
  switch (entity.kind) {
    case kEntityMesh: {
      const WorldMesh* mesh = entity.AsMesh();
      return mesh && mesh->packIndex == -1 && !mesh->glass;
    }
    case kEntityLight:
    case kEntityParticleFx:
    case kEntityBillboard:
    case kEntityTrail:
      return true;
    case kEntityModel:
      return !NamedAs(entity.fileName, "player_box");
    case kEntityDecal:
      return isNew && !NamedAs(entity.fileName, "shadow");
    default:
      return false;
  }
}

// The kinds a recording lists: no file makes any other.
bool RecordedKind(int kind) {
  switch (kind) {
    case kEntityMesh:
    case kEntityLight:
    case kEntityParticleFx:
    case kEntityModel:
    case kEntityDecal:
    case kEntityBillboard:
    case kEntityTrail:
      return true;
    default:
      return false;
  }
}

uint32_t EngineMs() { return Engine() ? Engine()->driver.GetCurrentTimeMS() : 0; }

}  // namespace

DemoRecording2::DemoRecording2() = default;

DemoRecording2::~DemoRecording2() { Stop(); }

World* DemoRecording2::GetWorld() const { return sources.world ? sources.world : EngineWorld(); }

Camera* DemoRecording2::GetCamera() const {
  if (sources.camera) return sources.camera;
  GraphicsDevice* graphics = EngineGraphics();
  DeviceView* view = graphics ? graphics->GetActiveView() : nullptr;
  return view ? &view->GetCamera() : nullptr;
}

uint32_t DemoRecording2::Now() const { return sources.clockMs ? sources.clockMs() : EngineMs(); }

int64_t DemoRecording2::Remaining() const {
  return file ? int64_t(file->GetSize()) - file->Tell() : 0;
}

void DemoRecording2::SetSpeed(float value) {
  if (value >= kMinSpeed && value <= kMaxSpeed) speed = value;
}

// --- Header ------------------------------------------------------------------

bool DemoRecording2::WriteHeader(const String& version, const String& netVersion, int32_t value) {
  Out out{file};
  for (const String* text : {&version, &netVersion}) {
    const uint32_t length = uint32_t(std::min<int>(text->Len(), int(kMaxHeaderText)));
    out.Put(length);
    out.Bytes(text->AsChar(), int(length));
  }
  out.Put(value);
  return out.ok;
}

bool DemoRecording2::ReadHeader(String& version, String& netVersion, int32_t& value) {
  In in{file};
  for (String* text : {&version, &netVersion}) {
    const uint32_t length = in.Get<uint32_t>();
    if (!in.ok || length > kMaxHeaderText || int64_t(length) > Remaining()) return false;
    char buffer[kMaxHeaderText + 1];
    if (!in.Bytes(buffer, int(length))) return false;
    *text = String(buffer, int(length));
  }
  value = in.Get<int32_t>();
  return in.ok;
}

// --- Recording ---------------------------------------------------------------

void DemoRecording2::StartRecording(const char* name) {
  if (!IsIdle()) Stop();
  GFileMan.CreateDirectoryA(kFolder);
  disk = SafeName(name) ? GFileMan.CreateFileWriter((String(kFolder) + name + ".zjd").AsChar(), "wb")
                        : nullptr;
  if (!disk) {
    Run("CONSOLE.AddMessage('Couldn\\'t open a recording file! Not recording.')");
    return;
  }
  staging.OpenGrowable(nullptr, nullptr, nullptr);
  file = &staging;
  state = kRecording;
  ClearKnown();
  mapName = "";
  deletedIds.FastClear();
  screenshots = false;
  demoName = name;
  timeBaseSet = false;
  damaged = false;
  frameCount = 0;
  updateIds.FastClear();
  ++sessions;
  if (!WriteHeader(GlobalText("ZJ_VERSION"), GlobalText("ZJ_NETVERSION"), 0) ||
      !DemoSound().BeginRecording(file) || !Commit())
    WriteFailed();
}

void DemoRecording2::RecordPlayer(int, uint16_t, int, int) {
  if (!IsRecording() || !file || !acceptingView || viewWritten) return;
  Camera* camera = GetCamera();
  World* world = GetWorld();
  const Vector rotation = camera ? camera->GetRawRotation() : Vector(0, 0, 0);
  const Vector position = camera ? camera->GetPosition() : Vector(0, 0, 0);
  // Put together here and written in one call.
  PackedFields<39> record;
  record.Put(int32_t(-1));
  record.Put(rotation);
  record.Put(position);
  record.Put(camera ? camera->GetFOV() : 90.0f);
  record.Put(uint8_t(world && world->ghostEffect));
  record.Put(uint8_t(world && world->demonEffect));
  record.Put(uint8_t(world && world->superDemonEffect));
  record.Put(world ? world->demonParams[2] : 0.0f);
  Out out{file};
  out.Record(record);
  viewWritten = true;
  if (!out.ok) WriteFailed();
}

void DemoRecording2::UpdateRecording() {
  if (!file) return;
  // Most engine frames fall within the period: they return here, before
  // the menu and the world are looked at (neither changes anything then).
  const uint32_t now = Now();
  if (timeBaseSet && now - lastFrameTime < kFramePeriodMs) return;
  GraphicsDevice* graphics = EngineGraphics();
  if (graphics && DemoScreen().IsMenuShown(graphics)) return;
  World* world = GetWorld();
  if (!world) return;
  if (!timeBaseSet) {
    startTime = lastFrameTime = now;
    timeBaseSet = true;
  }
  if (now - lastFrameTime < kFramePeriodMs) return;
  staging.Seek(0, 0);
  Out out{file};
  String map;
  if (ScriptMapNameChanged(mapName, map)) {
    out.Put(uint8_t(1));
    out.Put(int32_t(map.Len() + 1));
    out.Bytes(map.AsChar() ? map.AsChar() : "", map.Len());
    out.Put(uint8_t(0));
    mapName = map;
    startTime = lastFrameTime = now;
  }
  lastFrameTime = now;
  const bool board = DemoBoard().IsShown();
  PackedFields<6> head;
  head.Put(uint8_t(0));
  head.Put(uint32_t(now - startTime));
  head.Put(uint8_t(board));
  out.Record(head);
  if (!out.ok || (board && !DemoBoard().Write(file))) return WriteFailed();
  // The scripts write the frame's view record; exactly one is taken, at
  // this place of the frame (a call at any other time would break the
  // file), and the camera's is written when they wrote none.
  const uint32_t session = sessions;
  viewWritten = false;
  acceptingView = true;
  // Called, not run as text: a frame would compile the same chunk again.
  // script calls Game:RecordPlayers(): Each frame recorded, where the game defines it: it writes
  //   the players (DEMO.*).
  gamehooks::CallGame("RecordPlayers", {});
  if (sessions != session) return;
  if (!viewWritten) RecordPlayer(0, 0, 0, 0);
  acceptingView = false;
  if (!IsRecording()) return;
  if (!WriteEntities(*world) || !DemoSound().WriteFrame(file) || !Commit()) WriteFailed();
}

bool DemoRecording2::WriteEntities(World& world) {
  // One walk over the entity table writes the entries; the count goes in
  // front of them once the walk has made it.
  const int32_t seen = DemoScene().VisCounter();
  updateIds.FastClear();
  ++frameCount;
  const int64_t countAt = staging.Tell();
  Out out{file};
  out.Put(int32_t(0));
  int32_t count = 0;
  for (int id = 1; id < world.IdTableSize() && out.ok; ++id) {
    Entity* entity = world.GetEntityByIndex(id);
    if (!entity || !entity->GetWorld()) continue;
    const bool isNew = !IsKnown(id);
    if (!Recorded(*entity, isNew)) continue;
    ++count;
    const bool update = !(entity->flags & kEntityHidden) && entity->visibleStamp >= seen;
    PackedFields<kEntryMin> entry;
    entry.Put(uint32_t(id));
    entry.Put(uint8_t(entity->kind));
    entry.Put(uint8_t(isNew));
    entry.Put(uint8_t(update));
    out.Record(entry);
    if (!out.ok) break;
    if (isNew || update) updateIds.Add(id);
    if (isNew) {
      AddKnown(id);
      out.ok = entity->DemoWriteFull(file) && entity->DemoWriteEntity(file);
    } else if (update) {
      out.ok = entity->DemoWriteEntity(file);
    }
  }
  if (!out.ok) return false;
  std::memcpy(staging.GetPtr() + countAt, &count, sizeof count);
  deletedIds.FastClear();
  for (int i = knownIds.Size() - 1; i >= 0; --i) {
    Entity* entity = world.GetEntityByIndex(knownIds[i]);
    if (entity && entity->GetWorld()) continue;
    deletedIds.Add(knownIds[i]);
    ForgetKnown(i);
  }
  out.Put(int32_t(deletedIds.Size()));
  for (int i = 0; i < deletedIds.Size(); ++i) out.Put(uint32_t(deletedIds[i]));
  return out.ok;
}

void DemoRecording2::AddKnown(int id) {
  while (knownMarks.Size() <= id) knownMarks.Add(0);
  knownMarks[id] = 1;
  knownIds.Add(id);
}

void DemoRecording2::ForgetKnown(int i) {
  knownMarks[knownIds[i]] = 0;
  knownIds.Remove(i);
}

void DemoRecording2::ClearKnown() {
  for (int i = 0; i < knownIds.Size(); ++i) knownMarks[knownIds[i]] = 0;
  knownIds.FastClear();
}

// The frame built in the staging buffer goes to the disk in one write, so
// the file holds whole frames only until a write fails.
bool DemoRecording2::Commit() {
  const int bytes = int(staging.Tell());
  staging.Seek(0, 0);
  return bytes == 0 || disk->Write(staging.GetPtr(), bytes) > 0;
}

void DemoRecording2::WriteFailed() {
  writeFailed = true;
  Stop();
}

// --- Playback ----------------------------------------------------------------

bool DemoRecording2::StartPlaying(const char* name, String* error, bool timeDemoOn,
                                  bool screenshotsOn) {
  if (!IsIdle()) Stop();
  damaged = false;
  screenshots = screenshotsOn;
  timeDemo = timeDemoOn || screenshotsOn;
  framesPlayed = 0;
  speed = 1.0f;
  file = SafeName(name) ? GFileMan.CreateFileReader((String(kFolder) + name + ".zjd").AsChar(), "rb")
                        : nullptr;
  if (!file) {
    const std::string shown = PrintableText(name ? name : "");
    if (SafeName(name))
      GEngineLog.Print("Demo \"%s\": %s%s.zjd is not there (or cannot be read); not playing.",
                       shown.c_str(), kFolder, shown.c_str());
    else
      GEngineLog.Print("Demo \"%s\": no recording's name (a name without folders); not playing.",
                       shown.c_str());
    Run("CONSOLE.AddMessage('Couldn\\'t open a recording file! Not playing.')");
    return false;
  }
  // A demo that fits inMemoryLimit is read whole and played from memory:
  // a frame is many small reads, which a stream would pay for one by one.
  const int32_t size = file->GetSize();
  if (!file->IsMemFile() && size > 0 && size <= inMemoryLimit) {
    void* block = std::malloc(size_t(size));
    if (block && ReadDemoInSlices(*file, static_cast<unsigned char*>(block), size) &&
        inMemory.Open(block, size, true)) {
      GFileMan.Close(file);
      file = &inMemory;
    } else {
      std::free(block);
      file->Seek(0, 0);
    }
  }
  String version, netVersion;
  int32_t value = 0;
  if (!ReadHeader(version, netVersion, value)) {
    damaged = true;
    GEngineLog.Print("Demo \"%s\": the header is damaged; not playing.",
                     PrintableText(name).c_str());
    Run("CONSOLE.AddMessage('The recording is damaged. Not playing.')");
    CloseReader();
    return false;
  }
  if (!(version == GlobalText("ZJ_VERSION"))) {
    if (error)
      *error =
          "Vexador can't play this recording. This Vexador version differs from the one that it "
          "was recorded in.\n";
    Run("CONSOLE.AddMessage('Vexador can\\'t play this recording. This Vexador version differs "
        "from the one that it was recorded in.')");
    CloseReader();
    return false;
  }
  SetStreamVolumes(nullptr, nullptr);
  ClearKnown();
  state = kPlaying;
  mapName = "";
  frameHeaderRead = false;
  framesPlayed = 0;
  fps = 0.0f;
  demoName = name;
  damaged = false;
  timeBaseSet = false;
  frameCount = 0;
  updateIds.FastClear();
  const uint32_t session = ++sessions;
  // script writes Game.CameraFromPlayer: false while a recording plays.
  // script writes Hud.Enabled: false while a recording plays.
  // script calls GlobalAIDisable(), required: When a recording starts playing.
  Run("Game.CameraFromPlayer = false; Hud.Enabled = false; GlobalAIDisable()");
  if (sessions != session) return false;
  if (!DemoSound().BeginPlaying(file, timeDemo)) {
    ReadFailed();
    return false;
  }
  return true;
}

void DemoRecording2::CloseReader() {
  if (file == &inMemory)
    inMemory.Close();
  else if (file)
    GFileMan.Close(file);
  file = nullptr;
}

void DemoRecording2::ReadFailed() {
  const std::string name = PrintableText(demoName.AsChar() ? demoName.AsChar() : "");
  if (unplayable.Len() > 0) {
    // A whole recording this world cannot show: not a damaged file.
    const std::string why = PrintableText(unplayable.AsChar());
    GEngineLog.Print("Demo \"%s\" cannot be played here: %s; playback stopped.", name.c_str(),
                     why.c_str());
    ConsoleMessage(("The recording cannot be played here: " + why).c_str());
    unplayable = String("");
    Stop();
    return;
  }
  damaged = true;
  GEngineLog.Print("Demo \"%s\": the recording is damaged at byte %lld; playback stopped.",
                   name.c_str(), static_cast<long long>(file ? file->Tell() : 0));
  Run("CONSOLE.AddMessage('The recording is damaged. Playback stopped.')");
  Stop();
}

void DemoRecording2::UpdatePlaying() {
  if (!file) return;
  const uint32_t now = Now();
  if (!timeBaseSet) {
    startTime = now;
    timeBaseSet = true;
  }
  const uint32_t session = sessions;
  World* world = GetWorld();
  if (!frameHeaderRead) {
    if (Remaining() <= 0) return Stop();  // the end of the demo
    In in{file};
    const uint8_t mark = in.Get<uint8_t>();
    if (!in.ok || mark > 1) return ReadFailed();
    if (mark == 1) {
      const int32_t count = in.Get<int32_t>();
      if (!in.ok || count < 1 || count > kMaxMapName || count > Remaining()) return ReadFailed();
      char buffer[kMaxMapName];
      if (!in.Bytes(buffer, count)) return ReadFailed();
      mapName = String(buffer, int(strnlen(buffer, size_t(count))));
      // script calls Game_DemoLoadLevel(map): When a recording played reaches a map change, where
      //   the game defines it.
      gamehooks::CallGlobal("Game_DemoLoadLevel", {mapName});
      if (sessions != session) return;
      world = GetWorld();
      if (world) {
        world->DeleteDelayedEntities();
        for (int id = 1; id < world->IdTableSize(); ++id) {
          Entity* entity = world->GetEntityByIndex(id);
          if (entity && (entity->kind == kEntityModel || entity->kind == kEntityLight))
            world->DeleteEntity(entity);
        }
        world->MeshCache().Clear();
      }
      startTime = Now();
      frameTime = 0;
      return;
    }
    frameTime = in.Get<uint32_t>();
    const uint8_t board = in.Get<uint8_t>();
    if (!in.ok || board > 1) return ReadFailed();
    if (board == 1) {
      if (!DemoBoard().Read(file)) return ReadFailed();
    } else if (DemoBoard().IsShown()) {
      DemoBoard().Hide();
    }
    frameHeaderRead = true;
  }
  const uint32_t playTime = uint32_t(double(now - startTime) * speed);
  if (!timeDemo && frameTime > playTime) return;
  ++framesPlayed;
  if (screenshots) {
    GraphicsDevice* graphics = EngineGraphics();
    if (graphics && graphics->device) {
      GFileMan.CreateDirectoryA(kScreenshotFolder);
      graphics->device->SaveScreenshot(
          String::Sprintf("%s/%s%04d.bmp", kScreenshotFolder, demoName.AsChar(), framesPlayed - 1)
              .AsChar());
    }
  }
  if (!ReadViewRecord()) return ReadFailed();
  if (sessions != session) return;
  if (!world) return ReadFailed();
  if (!ReadEntities(*world) || !ReadDeleted(*world)) return ReadFailed();
  if (!DemoSound().ReadFrame(file, timeDemo)) return ReadFailed();
  frameHeaderRead = false;
  if (frameTime == 0) startTime = now;
}

bool DemoRecording2::ReadViewRecord() {
  In in{file};
  const int32_t form = in.Get<int32_t>();
  if (!in.ok) return false;
  if (form < 0) {
    const Vector rotation = in.Get<Vector>();
    const Vector position = in.Get<Vector>();
    const float fov = in.Get<float>();
    const uint8_t ghost = in.Get<uint8_t>();
    const uint8_t demon = in.Get<uint8_t>();
    const uint8_t superDemon = in.Get<uint8_t>();
    const float warp = in.Get<float>();
    if (!in.ok) return false;
    if (Camera* camera = GetCamera()) {
      camera->SetRotation(rotation);
      camera->SetPosition(position);
      camera->SetFOV(fov);
      camera->InverseTransform();
    }
    if (World* world = GetWorld()) {
      world->ghostEffect = ghost != 0;
      world->demonEffect = demon != 0;
      world->superDemonEffect = superDemon != 0;
      world->demonParams[2] = warp;
    }
    return true;
  }
  const uint16_t pitchCode = in.Get<uint16_t>();
  const float yaw = in.Get<float>();
  const Vector position = in.Get<Vector>();
  const int32_t health = in.Get<int32_t>();
  const int32_t armour = in.Get<int32_t>();
  in.Get<int32_t>();
  if (!in.ok) return false;
  UpdateView(position, (float(pitchCode) - 32767.0f) * 90.0f / 32768.0f, yaw);
  if (GScript.GetState())
    // script writes Player.Health: the recorded player's health, each frame of a recording played
    //   (where a Player table exists).
    // script writes Player.Armor: the recorded player's armour, each frame of a recording played
    //   (where a Player table exists).
    GScript.DoString("if Player then\nPlayer.Health = %d\nPlayer.Armor = %d\nend", health, armour);
  return true;
}

void DemoRecording2::UpdateView(const Vector& position, float pitch, float yaw) {
  static Vector previous(0, 0, 0);
  Camera* camera = GetCamera();
  if (!camera) return;
  float degrees = camera->GetRawRotation().x;
  if (yaw != 1000.0f && std::isfinite(yaw)) {
    degrees = 180.0f - yaw * 57.29577951f;
    if (degrees < 0.0f)
      degrees += 360.0f;
    else if (degrees >= 360.0f)
      degrees -= 360.0f;
  }
  Vector eye = position;
  const Vector step = position - previous;
  if (camera->interpolation && step.Length() < 3.0f) eye = previous + step * 0.33f;
  camera->SetPosition(eye);
  previous = eye;
  camera->SetRotation(Vector(degrees, std::clamp(pitch, -80.0f, 80.0f), 0.0f));
  camera->InverseTransform();
}

bool DemoRecording2::ReadEntities(World& world) {
  In in{file};
  const int32_t count = in.Get<int32_t>();
  if (!in.ok || count < 0 || int64_t(count) * kEntryMin > Remaining()) return false;
  updateIds.FastClear();
  ++frameCount;
  for (int32_t i = 0; i < count; ++i) {
    // From memory an entry that hides an entity, or updates one whose class
    // reads nothing but the frame's fields, is decoded in place; any other
    // entry is read through the file.
    if (file == &inMemory) {
      const InPlace read = ReadEntryInPlace(world);
      if (read == InPlace::kDamaged) return false;
      if (read == InPlace::kRead) continue;
    }
    // An entry's head (uint32 id, uint8 kind, new and update) in one read.
    unsigned char entry[kEntryMin];
    if (!in.Bytes(entry, int(kEntryMin))) return false;
    uint32_t id;
    std::memcpy(&id, entry, 4);
    const uint8_t kind = entry[4];
    const uint8_t isNew = entry[5];
    const uint8_t update = entry[6];
    Entity* entity = IsRecordId(id) ? world.GetEntityByIndex(int(id)) : nullptr;
    if (isNew) {
      EntityCreation creation;
      if (!IsRecordId(id) || !RecordedKind(kind) || !ReadEntityCreation(file, creation))
        return false;
      const bool reuse = entity && entity->kind == kind && entity->name == creation.name &&
                         entity->fileName == creation.fileName;
      if (!reuse) {
        entity = world.CreateEntity(kind, creation.fileName.AsChar(), creation.name.AsChar(),
                                    creation.scale, (creation.flags & kEntityCentred) != 0);
        if (!entity) {
          unplayable = String::Sprintf("it shows a %s \"%s\" (%s) that this game cannot make",
                                       KindName(kind), creation.fileName.AsChar(),
                                       creation.name.AsChar());
          return false;
        }
      }
      entity->flags = creation.flags;
      entity->timeToDie = creation.timeToDie;
      entity->auxFloat = creation.auxFloat;
      entity->gunPass = creation.gunPass;
      world.AddEntity(entity);
      // What already holds the recorded id (something the scripts made
      // where the recording's side had it) moves out of its way, to a new
      // id at the table's end, and lives on.
      Entity* holder = world.GetEntityByIndex(int(id));
      if (holder && holder != entity)
        world.PlaceEntityAtId(holder, int32_t(std::max(world.IdTableSize(), 1)));
      if (entity->id != int32_t(id) && !world.PlaceEntityAtId(entity, int32_t(id))) {
        unplayable = String::Sprintf("the id %u it gives an entity cannot be freed", unsigned(id));
        world.DeleteEntity(entity);
        return false;
      }
      if (!entity->DemoReadFull(file)) return false;
    } else if (!update) {
      if (entity) entity->EnableDraw(false);
      continue;
    }
    if (!ReadEntityDemoFrame(file, entity)) return false;
    if (entity) updateIds.Add(int(id));
  }
  return true;
}

DemoRecording2::InPlace DemoRecording2::ReadEntryInPlace(World& world) {
  const unsigned char* data = inMemory.GetPtr();
  const int64_t at = inMemory.Tell();
  const int64_t left = int64_t(inMemory.GetSize()) - at;
  if (!data || left < kEntryMin) return InPlace::kLeft;
  const unsigned char* entry = data + at;
  if (entry[5] != 0) return InPlace::kLeft;  // a creation
  uint32_t id;
  std::memcpy(&id, entry, 4);
  Entity* entity = IsRecordId(id) ? world.GetEntityByIndex(int(id)) : nullptr;
  if (entry[6] == 0) {  // not seen: hidden
    if (entity) entity->EnableDraw(false);
    inMemory.Seek(at + kEntryMin, 0);
    return InPlace::kRead;
  }
  if (left < kEntryMin + 4 || (entity && !entity->DemoReadsFieldsOnly())) return InPlace::kLeft;
  int32_t count;
  std::memcpy(&count, entry + kEntryMin, 4);
  // A record shorter than the fields, or running past the end, is damage,
  // as the file's reader finds it (ReadEntityDemoFrame).
  const int64_t end = at + kEntryMin + 4 + int64_t(count);
  if (count < kEntityDemoCount || end > at + left ||
      (entity && !entity->DemoReadFields(entry + kEntryMin + 4, count)))
    return InPlace::kDamaged;
  inMemory.Seek(end, 0);
  if (entity) updateIds.Add(int(id));
  return InPlace::kRead;
}

bool DemoRecording2::ReadDeleted(World& world) {
  In in{file};
  const int32_t count = in.Get<int32_t>();
  if (!in.ok || count < 0 || int64_t(count) * kDeletionSize > Remaining()) return false;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t id = in.Get<uint32_t>();
    if (!in.ok) return false;
    if (Entity* entity = IsRecordId(id) ? world.GetEntityByIndex(int(id)) : nullptr)
      world.DeleteEntity(entity);
  }
  return true;
}

// --- Both --------------------------------------------------------------------

void DemoRecording2::Update() {
  if (state == kRecording)
    UpdateRecording();
  else if (state == kPlaying)
    UpdatePlaying();
}

void DemoRecording2::Stop() {
  if (state == kIdle) return;
  const bool wasPlaying = state == kPlaying;
  const uint32_t now = Now();
  // Idle first: the scripts the stop runs may ask the recorder again.
  state = kIdle;
  // A recording's last bytes reach the disk at the close: a failure there
  // is a failed write too.
  bool closed = true;
  if (wasPlaying) {
    CloseReader();
  } else {
    closed = GFileMan.Close(disk);
    disk = nullptr;
    staging.Close();
  }
  file = nullptr;
  if (!wasPlaying && (writeFailed || !closed)) {
    GEngineLog.Print("Demo \"%s\": writing the recording failed; recording stopped.",
                     PrintableText(demoName.AsChar() ? demoName.AsChar() : "").c_str());
    Run("CONSOLE.AddMessage('Couldn\\'t write the recording file! Recording stopped.')");
  }
  writeFailed = false;
  ClearKnown();
  if (wasPlaying) {
    if (timeDemo) {
      // A demo played within the clock's resolution still gives a figure.
      const uint32_t elapsed = std::max<uint32_t>(now - startTime, 1);
      fps = float(double(framesPlayed) * 1000.0 / double(elapsed));
      if (GScript.GetState()) GScript.DoString("CONSOLE.AddMessage('TimeDemo FPS: %.2f')", fps);
    }
    // script writes Game.LevelStarted: false when a recording played ends, or when a client gives
    //   up joining.
    // script writes Game.GameInProgress: false when a recording played ends, or when a client
    //   gives up joining.
    Run("Game.LevelStarted = false; Game.GameInProgress = false; VMENU.Activate(true); "
        "Game:NewLevel('NoName','','',0.3); WORLD.Release(); Game.CameraFromPlayer = true");
  }
  mapName = "";
  deletedIds.FastClear();
  speed = 1.0f;
  frameHeaderRead = false;
  timeBaseSet = false;
  framesPlayed = 0;
  screenshots = false;
  acceptingView = false;
  ++sessions;
  demoName = "";
  DemoSound().End();
  SetStreamVolumes("AmbientVolume", "MusicVolume");
}
