#include "audio/recorder/AudioCallCodec.h"

#include <cstring>

#include "core/system/diagnostics/EngineLog.h"

namespace {

// Wire kinds per opcode, 0 to kLastAudioOpcode.
constexpr const char* kWireKinds[kLastAudioOpcode + 1] = {
    "s",             // 0 PreloadFile
    "ff",            // 1 SetSpeed
    "f",             // 2 SetLowPass
    "f",             // 3 SetMasterVolumeLevel
    "f",             // 4 SetFalloffSpeed
    "f",             // 5 SetStreamingVolume
    "f",             // 6 Set3DDigitalEffectsVolume
    "i",             // 7 SetSpeakerType
    "b",             // 8 SetSpeakersFlip
    "f",             // 9 SetSoundSpeedRandomizer
    "f",             // 10 SetAllSoundsToLowPass
    "b",             // 11 SetDefaultObstruction
    "fffffff",       // 12 SetObstructionProperties
    "ib",            // 13 SetRoom
    "ff",            // 14 SetRoomIntensity2D
    "ff",            // 15 SetRoomIntensity3D
    "",              // 16 PauseCurrentlyPlayingSounds
    "i",             // 17 ResumeSounds
    "",              // 18 StopAllSounds
    "",              // 19 LoadFilesOffMemory
    "sii",           // 20 SetSoundProperties
    "su",            // 21 Sound2D_Create
    "sufbbbfb",      // 22 Sound2D_CreateEx
    "i",             // 23 Sound2D_Play
    "i",             // 24 Sound2D_PlayAndForget
    "i",             // 25 Sound2D_Resume
    "i",             // 26 Sound2D_Stop
    "i",             // 27 Sound2D_Forget
    "i",             // 28 Sound2D_Delete
    "i",             // 29 Sound2D_SetDontSave
    "ii",            // 30 Sound2D_SetLoopCount
    "iff",           // 31 Sound2D_SetVolume
    "i",             // 32 Sound2D_NoSpeedRandomize
    "if",            // 33 Sound2D_SetSoundSpeed
    "ib",            // 34 Sound2D_SetAlwaysSameSpeed
    "if",            // 35 Sound2D_SetLowPass
    "su",            // 36 Sound3D_Create
    "ubfvfffbbbfs",  // 37 Sound3D_CreateEx (the name last)
    "i",             // 38 Sound3D_Play
    "i",             // 39 Sound3D_PlayAndForget
    "i",             // 40 Sound3D_Resume
    "i",             // 41 Sound3D_Stop
    "i",             // 42 Sound3D_Forget
    "i",             // 43 Sound3D_Delete
    "i",             // 44 Sound3D_SetDontSave
    "iv",            // 45 Sound3D_SetPosition
    "ii",            // 46 Sound3D_SetLoopCount
    "iff",           // 47 Sound3D_SetVolume
    "iff",           // 48 Sound3D_SetIntensity
    "iff",           // 49 Sound3D_SetHearingDistance
    "ib",            // 50 Sound3D_SetObstructed
    "i",             // 51 Sound3D_SetNoSpeedRandomize
    "if",            // 52 Sound3D_SetSoundSpeed
    "iv",            // 53 Sound3D_SetVelocity
    "if",            // 54 Sound3D_SetLowPass
    "ivv",           // 55 Sound3D_SetOrientation
    "s",             // 56 StreamingSound_Create
    "i",             // 57 StreamingSound_Play
    "i",             // 58 StreamingSound_Resume
    "i",             // 59 StreamingSound_Stop
    "i",             // 60 StreamingSound_Delete
    "ii",            // 61 StreamingSound_SetLoopCount
    "if",            // 62 StreamingSound_SetVolume
    "if",            // 63 StreamingSound_SetLowPass
    "v",             // 64 SetPlayerPosition
    "v",             // 65 SetPlayerVelocity
    "vv",            // 66 SetPlayerOrientation
};

// The one opcode whose wire order is not its call's: the name moves from
// first to last.
constexpr uint8_t kNameLastOpcode = 37;

AudioCallArg::Kind KindOf(char wire) {
  switch (wire) {
    case 'i':
      return AudioCallArg::kInt;
    case 'u':
      return AudioCallArg::kByte;
    case 'b':
      return AudioCallArg::kBool;
    case 'f':
      return AudioCallArg::kFloat;
    case 'v':
      return AudioCallArg::kVector;
    default:
      return AudioCallArg::kText;
  }
}

// The argument at wire position i of a call of n arguments.
int CallIndex(uint8_t opcode, int i, int n) {
  if (opcode != kNameLastOpcode) return i;
  return (i + 1) % n;
}

// Writes into a fixed buffer; a write that does not fit makes it fail for
// good, and nothing is written past the end.
class MessageWriter {
 public:
  MessageWriter(uint8_t* buffer, int capacity) : out(buffer), cap(capacity) {}
  bool Ok() const { return ok; }
  int Length() const { return at; }
  void Bytes(const void* data, size_t n) {
    if (!ok || n > size_t(cap - at)) {
      ok = false;
      return;
    }
    std::memcpy(out + at, data, n);
    at += int(n);
  }
  void Byte(uint8_t v) { Bytes(&v, 1); }
  void Int(int32_t v) { Bytes(&v, 4); }
  void Float(double v) {
    const float narrowed = float(v);
    Bytes(&narrowed, 4);
  }
  void Text(const char* text) {
    if (text) Bytes(text, std::strlen(text));
    Byte(0);
  }

 private:
  uint8_t* out;
  int cap;
  int at = 0;
  bool ok = true;
};

// Reads from a packet's bytes; a read past the end fails for good.
class MessageReader {
 public:
  explicit MessageReader(std::span<const uint8_t> data) : bytes(data) {}
  bool Ok() const { return ok; }
  bool AtEnd() const { return at >= bytes.size(); }
  bool Bytes(void* out, size_t n) {
    if (!ok || n > bytes.size() - at) return ok = false;
    std::memcpy(out, bytes.data() + at, n);
    at += n;
    return true;
  }
  uint8_t Byte() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  int32_t Int() {
    int32_t v = 0;
    Bytes(&v, 4);
    return v;
  }
  float Float() {
    float v = 0;
    Bytes(&v, 4);
    return v;
  }
  // A text ends at its zero byte, which must lie inside the packet.
  const char* Text() {
    if (!ok) return "";
    const void* end = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    if (!end) {
      ok = false;
      return "";
    }
    const char* text = reinterpret_cast<const char*>(bytes.data() + at);
    at = size_t(static_cast<const uint8_t*>(end) - bytes.data()) + 1;
    return text;
  }

 private:
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool ok = true;
};

// Decodes every message of a packet; hands each call to target when it is
// not null. False at the first message cut short (its opcode in cutOpcode).
bool DecodePacket(std::span<const uint8_t> packet, AudioCallSink* target, int& cutOpcode) {
  MessageReader in(packet);
  while (!in.AtEnd()) {
    const uint8_t opcode = in.Byte();
    const char* kinds = AudioCallWireKinds(opcode);
    const int n = int(std::strlen(kinds));
    AudioCallArg args[kMaxAudioCallArgs];
    for (int i = 0; i < n; ++i) {
      AudioCallArg& arg = args[CallIndex(opcode, i, n)];
      switch (kinds[i]) {
        case 'i':
          arg = AudioCallArg::Int(in.Int());
          break;
        case 'u':
          arg = AudioCallArg::Byte(in.Byte());
          break;
        case 'b':
          arg = AudioCallArg::Bool(in.Byte() != 0);
          break;
        case 'f':
          arg = AudioCallArg::Float(in.Float());
          break;
        case 'v': {
          const float x = in.Float();
          const float y = in.Float();
          const float z = in.Float();
          arg = AudioCallArg::Vec(Vector(x, y, z));
          break;
        }
        default:
          arg = AudioCallArg::Text(in.Text());
      }
    }
    if (!in.Ok()) {
      cutOpcode = opcode;
      return false;
    }
    if (target && opcode <= kLastAudioOpcode) target->RecordCall(opcode, args, n);
  }
  return true;
}

}  // namespace

const char* AudioCallWireKinds(uint8_t opcode) {
  return opcode <= kLastAudioOpcode ? kWireKinds[opcode] : "";
}

bool AudioCallMatches(uint8_t opcode, const AudioCallArg* args, int count) {
  const char* kinds = AudioCallWireKinds(opcode);
  const int n = int(std::strlen(kinds));
  if (count != n) return false;
  for (int i = 0; i < n; ++i)
    if (args[CallIndex(opcode, i, n)].kind != KindOf(kinds[i])) return false;
  return true;
}

AudioBlockWriter::AudioBlockWriter() {
  packets.reserve(4);
  packets.emplace_back();
}

void AudioBlockWriter::RecordCall(uint8_t opcode, const AudioCallArg* args, int count) {
  const char* kinds = AudioCallWireKinds(opcode);
  const int n = int(std::strlen(kinds));
  if (opcode <= kLastAudioOpcode && !AudioCallMatches(opcode, args, count)) {
    GEngineLog.Print("sound recorder: call %d left out: its arguments do not match it", opcode);
    return;
  }
  // Every message must fit an empty packet; the scratch holds no more.
  uint8_t scratch[kAudioPacketLimit - 1];
  MessageWriter out(scratch, int(sizeof(scratch)));
  out.Byte(opcode);
  for (int i = 0; i < n; ++i) {
    const AudioCallArg& arg = args[CallIndex(opcode, i, n)];
    switch (kinds[i]) {
      case 'i':
        out.Int(arg.integer);
        break;
      case 'u':
        out.Byte(uint8_t(arg.integer));
        break;
      case 'b':
        out.Byte(arg.integer ? 1 : 0);
        break;
      case 'f':
        out.Float(arg.real);
        break;
      case 'v':
        out.Float(arg.vector.x);
        out.Float(arg.vector.y);
        out.Float(arg.vector.z);
        break;
      default:
        out.Text(arg.text);
    }
  }
  if (!out.Ok()) {
    GEngineLog.Print(
        "sound recorder: call %d left out: its message would not fit a packet of %d bytes", opcode,
        kAudioPacketLimit - 1);
    return;
  }
  if (packets.back().length + out.Length() >= kAudioPacketLimit) packets.emplace_back();
  AudioPacket& newest = packets.back();
  std::memcpy(newest.bytes + newest.length, scratch, size_t(out.Length()));
  newest.length = uint16_t(newest.length + out.Length());
}

void AudioBlockWriter::TakeBlock(DynamicArray<uint8_t>& out) {
  const int n = packets.size() > size_t(kMaxAudioPackets) ? kMaxAudioPackets : int(packets.size());
  int size = 1;
  for (int i = 0; i < n; ++i) size += 2 + packets[size_t(i)].length;
  const int at = out.Grow(size);
  uint8_t* block = out.Elements() + at;
  *block++ = uint8_t(n);
  for (int i = 0; i < n; ++i) {
    const AudioPacket& packet = packets[size_t(i)];
    std::memcpy(block, &packet.length, 2);
    std::memcpy(block + 2, packet.bytes, packet.length);
    block += 2 + packet.length;
  }
  packets.erase(packets.begin(), packets.begin() + n);
  if (packets.empty()) packets.emplace_back();
}

AudioBlockResult ReadAudioBlock(std::span<const uint8_t> bytes, AudioCallSink* target,
                                size_t& consumed) {
  consumed = 0;
  // The framing first, whole: a count, then each packet's length and bytes.
  size_t at = 1;
  const int count = bytes.empty() ? 0 : bytes[0];
  bool framed = !bytes.empty();
  for (int i = 0; framed && i < count; ++i) {
    uint16_t length = 0;
    if (bytes.size() - at < 2) {
      framed = false;
      break;
    }
    std::memcpy(&length, bytes.data() + at, 2);
    at += 2;
    framed = length < kAudioPacketLimit && length <= bytes.size() - at;
    at += length;
  }
  if (!framed) {
    GEngineLog.Print(
        "sound recorder: a frame's sound block is cut or has a packet over %d bytes; "
        "refused",
        kAudioPacketLimit - 1);
    return AudioBlockResult::kRefused;
  }
  consumed = at;
  if (!target) return AudioBlockResult::kPlayed;
  // Decoded once without effect, then once more calling the target.
  for (AudioCallSink* pass : {static_cast<AudioCallSink*>(nullptr), target}) {
    size_t p = 1;
    for (int i = 0; i < count; ++i) {
      uint16_t length = 0;
      std::memcpy(&length, bytes.data() + p, 2);
      int cutOpcode = 0;
      if (!DecodePacket(bytes.subspan(p + 2, length), pass, cutOpcode)) {
        GEngineLog.Print(
            "sound recorder: a frame's sound block has a message (opcode %d) cut "
            "short; the block is not replayed",
            cutOpcode);
        return AudioBlockResult::kDamaged;
      }
      p += 2 + length;
    }
  }
  return AudioBlockResult::kPlayed;
}
