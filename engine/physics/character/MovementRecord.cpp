// Movement recordings: a character's commands and its state after each,
// written while recording and re-run by a replay that snaps the state back
// to every recorded one, so that a divergence between two runs shows at the
// command where it arises.
//
// File (little-endian): records, each opened by a one-byte tag, ended by a
// single byte 0.
//   command record, tag 0xBA, 10 bytes: msec u8, buttons u32, yaw i16,
//     pitch i16
//   state record, tag 0xAB, 47 bytes: quantised velocity x, y, z i16,
//     step offset u8, position x, y, z, w (4 floats), speed limit u16,
//     landed ms u8, jump held ms u8, shock time ms u16, on ground u8, air
//     control u8, hop window u8, in air u8, jump locked u8, air buttons u32,
//     move buttons u32, influence count i32
// A recording of n commands is n x 57 + 1 bytes.
//
// The file comes from outside when replayed: every record is read whole
// before any of it is used, and a state's position must be finite.

#include <cmath>
#include <cstring>

#include "core/system/diagnostics/EngineLog.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "physics/character/MPPlayerController.h"

namespace {

constexpr uint8_t kCommandTag = 0xBA;
constexpr uint8_t kStateTag = 0xAB;
constexpr uint8_t kEndTag = 0;
constexpr int kCommandBody = 9;
constexpr int kStateBody = 46;

// Little-endian packing of the records.
class Packer {
 public:
  explicit Packer(uint8_t* out) : p_(out) {}
  template <class T>
  void Put(T value) {
    std::memcpy(p_, &value, sizeof value);
    p_ += sizeof value;
  }

 private:
  uint8_t* p_;
};

class Unpacker {
 public:
  explicit Unpacker(const uint8_t* in) : p_(in) {}
  template <class T>
  T Get() {
    T value;
    std::memcpy(&value, p_, sizeof value);
    p_ += sizeof value;
    return value;
  }

 private:
  const uint8_t* p_;
};

bool ReadWhole(GFile& file, uint8_t* buffer, int n) { return file.Read(buffer, n) == n; }

}  // namespace

bool MPPlayerController::StartRecording(const char* path) {
  EndRecording();
  if (!path) return false;
  recordFile_ = GFileMan.CreateFileWriter(path, "wb");
  return recordFile_ != nullptr;
}

void MPPlayerController::EndRecording() {
  if (!recordFile_) return;
  const uint8_t end = kEndTag;
  recordFile_->Write(&end, 1);
  if (!GFileMan.Close(recordFile_)) GEngineLog.Write("movement recording: the file was not written whole");
  recordFile_ = nullptr;
}

void MPPlayerController::RecordCommand() {
  if (!recordFile_) return;
  uint8_t record[1 + kCommandBody];
  Packer out(record);
  out.Put(kCommandTag);
  out.Put(input.msec);
  out.Put(input.buttons);
  out.Put(input.yaw);
  out.Put(input.pitch);
  recordFile_->Write(record, sizeof record);
}

void MPPlayerController::RecordState() {
  if (!recordFile_) return;
  uint8_t record[1 + kStateBody];
  Packer out(record);
  out.Put(kStateTag);
  for (int16_t q : quantVelocity) out.Put(q);
  out.Put(state.stepOffset);
  out.Put(state.position.x);
  out.Put(state.position.y);
  out.Put(state.position.z);
  out.Put(state.position.w);
  out.Put(speedLimit);
  out.Put(landedMs);
  out.Put(jumpHeldMs);
  out.Put(shockTimeMs);
  out.Put(onGround);
  out.Put(airControl);
  out.Put(hopWindow);
  out.Put(inAir);
  out.Put(jumpLocked);
  out.Put(airButtons);
  out.Put(moveButtons);
  out.Put(influenceCount);
  recordFile_->Write(record, sizeof record);
}

bool MPPlayerController::ApplyRecordedState(GFile& file, bool* snapped) {
  uint8_t record[kStateBody];
  if (!ReadWhole(file, record, kStateBody)) return false;
  Unpacker in(record);
  int16_t quant[3];
  for (int16_t& q : quant) q = in.Get<int16_t>();
  const auto stepOffset = in.Get<uint8_t>();
  Vec4 position;
  position.x = in.Get<float>();
  position.y = in.Get<float>();
  position.z = in.Get<float>();
  position.w = in.Get<float>();
  if (!position.Finite()) return false;
  const auto limit = in.Get<uint16_t>();
  const auto landed = in.Get<uint8_t>();
  const auto jumpHeld = in.Get<uint8_t>();
  const auto shock = in.Get<uint16_t>();
  const auto ground = in.Get<uint8_t>();
  const auto control = in.Get<uint8_t>();
  const auto hop = in.Get<uint8_t>();
  const auto air = in.Get<uint8_t>();
  const auto locked = in.Get<uint8_t>();
  const auto airMoves = in.Get<uint32_t>();
  const auto moves = in.Get<uint32_t>();
  const auto influences = in.Get<int32_t>();

  for (int i = 0; i < 3; ++i) quantVelocity[i] = quant[i];
  state.stepOffset = stepOffset;
  const bool snap = std::fabs(position.x - state.position.x) > 0.001f ||
                    std::fabs(position.y - state.position.y) > 0.001f ||
                    std::fabs(position.z - state.position.z) > 0.001f;
  if (snap) state.position = position;
  if (snapped) *snapped = snap;
  speedLimit = limit;
  landedMs = landed;
  jumpHeldMs = jumpHeld;
  shockTimeMs = shock;
  onGround = ground;
  airControl = control;
  hopWindow = hop;
  inAir = air;
  jumpLocked = locked;
  airButtons = airMoves;
  moveButtons = moves;
  influenceCount = influences;
  return true;
}

MPPlayerController::ReplayResult MPPlayerController::ReplayMovement(const char* path) {
  EndRecording();
  GFile* file = path ? GFileMan.CreateFileReader(path, "rb") : nullptr;
  if (!file) {
    ReplayResult result;
    result.error = "cannot open the recording";
    return result;
  }
  ReplayResult result = ReplayMovement(*file);
  GFileMan.Close(file);
  if (!result.error.empty())
    GEngineLog.Write("movement replay of " + PrintableText(path) + ": " + result.error);
  return result;
}

MPPlayerController::ReplayResult MPPlayerController::ReplayMovement(GFile& file) {
  ReplayResult result;
  EndRecording();
  result.opened = true;
  for (;;) {
    uint8_t tag;
    if (!ReadWhole(file, &tag, 1) || tag == kEndTag) break;
    if (tag == kStateTag) {
      bool snapped = false;
      if (!ApplyRecordedState(file, &snapped)) {
        result.error = "a state record runs short or holds a position that is not finite";
        break;
      }
      ++result.states;
      if (snapped) ++result.snaps;
    } else if (tag == kCommandTag) {
      uint8_t record[kCommandBody];
      if (!ReadWhole(file, record, kCommandBody)) {
        result.error = "a command record runs short";
        break;
      }
      Unpacker in(record);
      input.msec = in.Get<uint8_t>();
      input.buttons = in.Get<uint32_t>();
      input.yaw = in.Get<int16_t>();
      input.pitch = in.Get<int16_t>();
      ExecuteCommand(false);
      ++result.commands;
    } else {
      result.error = "an unknown record tag";
      break;
    }
  }
  return result;
}
