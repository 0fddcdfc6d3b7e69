// Arbitrary keyboard and mouse event sequences (kinds, codes, positions,
// repeats, focus), mode changes, bindings and passes through the input
// system, and arbitrary key names through the name lookups. Nothing may
// crash, and after every pass each key's status is 0-3 and the active list
// names valid keys whose status is not 0, each once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/MessageSink.h"
#include "core/script/Script.h"
#include "core/system/driver/SystemDriver.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeInputDevice.h"

namespace {

// The one window the input system is built for. Focus events name it or 4, which stands for a
// foreign window.
constexpr WindowHandle kWindow = 3;

class Receiver : public InputReceiver {
 public:
  bool IsActive() override { return active; }
  // With takes set, odd codes are taken and even ones refused, so one setting reaches both
  // answers: 5 is taken, 4 is not.
  bool SendEvent(int, int code, void*) override { return takes && (code & 1); }
  bool active = false;
  bool takes = false;
};

class Link : public InputEngineLink {
 public:
  InputSystem* GetInputSystem() override { return nullptr; }
  SystemDriver* GetDriver() override { return &driver; }
  double GetTimeMultiplier() override { return 1; }
  void SetTimeMultiplier(double) override {}
  float GetTimeDelta() override { return 0; }
  void TakeScreenshot() override {}
  bool IsDemoPlayingBack() override { return demo; }
  FakeClock clock;
  // Holds the address of clock, so clock stays declared first: it is then built before the driver
  // and destroyed after it.
  SystemDriver driver{&clock};
  bool demo = false;
};

// Turns the input into operands. Past the end Byte gives 0, so an operation cut short still runs,
// with zeros for what is missing.
struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? bytes[at++] : 0; }
  // The cast to 16 bits gives the sign: two 0xFF bytes make -1, and the range is -32768 to 32767.
  int Short() { return int16_t(uint16_t(Byte() | Byte() << 8)); }
  // One length byte, then at most that many characters (0-255), fewer when the input ends first.
  std::string Text() {
    const size_t length = Byte();
    std::string text;
    while (text.size() < length && More()) text += char(Byte());
    return text;
  }
};

void Check(DIInputSystem& input) {
  InputSystem::KeyInfo* table = input.GetKeyTable();
  for (int code = 0; code < kKeyCodeCount; ++code)
    if (table[code].status > 3 || table[code].key != code) __builtin_trap();
  bool listed[kKeyCodeCount] = {};
  DynamicArray<int>& active = input.GetActiveKeyList();
  for (int i = 0; i < active.Size(); ++i) {
    const int code = active[i];
    // IsKeyCode has to come first: the later tests index listed and the table with the code, and a
    // code out of range would read outside both.
    if (!IsKeyCode(code) || listed[code] || table[code].status == 0) __builtin_trap();
    listed[code] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // A state of its own each run, so every run frees what it took (the
  // leak check then has nothing to chase).
  static RecordingMessageSink boxes;
  SetMessageSink(&boxes);
  // The sink is static and stays installed between runs, so what the last run recorded is dropped
  // here.
  boxes.shown.clear();
  Script script;
  script.Init();
  script.DoString(
      "Cfg = {WheelSensitivity = 3} Game = {SwitchFire = {}} "
      "function Hud_OnSayTo() end function Cfg_BindKeyCommands() end");

  Link link;
  SetInputEngineLink(&link);
  Receiver receivers[kReceiverCount];
  for (int slot = 0; slot < kReceiverCount; ++slot)
    SetInputReceiver(InputReceiverSlot(slot), &receivers[slot]);

  {
    // The inner block destroys the input system, then the device, while the script, link and
    // receivers it may use still exist.
    FakeInputDevice device;
    device.focusWindow = kWindow;
    DIInputSystem input(kWindow, device, script);
    Reader in{bytes, size};
    while (in.More()) {
      InputDeviceEvent event;
      // The remainder picks the operation, so byte 17 is a tick (17 % 12 = 5). Each round takes at
      // least this byte, which ends the loop.
      switch (in.Byte() % 12) {
        case 0:
          event.kind = InputDeviceEvent::kKey;
          // Not limited to valid key codes: negative and far too large ones are sent as well.
          event.code = in.Short();
          event.down = in.Byte() & 1;
          event.repeat = in.Byte() & 1;
          device.Push(event);
          break;
        case 1:
          device.Button(in.Byte() % 8, in.Byte() & 1);
          break;
        case 2:
          event.kind = InputDeviceEvent::kMotion;
          event.x = in.Short();
          event.y = in.Short();
          event.xrel = in.Short();
          event.yrel = in.Short();
          device.Push(event);
          break;
        case 3:
          device.Wheel(in.Short());
          break;
        case 4:
          device.Focus(in.Byte() & 1 ? kWindow : kWindow + 1, in.Byte() & 1);
          break;
        case 5:
          // 0-255 ms, so two passes may also come with no time between them.
          link.clock.AdvanceMs(in.Byte());
          input.Tick();
          Check(input);
          break;
        case 6: {
          // Both bytes are read whatever the setting, so this operation has the same length in
          // each case.
          const uint8_t what = in.Byte();
          const int value = in.Byte();
          switch (what % 8) {
            case 0:
              input.LockMouse(value & 1);
              break;
            case 1:
              input.SetUseDInput(value & 1);
              break;
            case 2:
              input.ShowMouse(value & 1);
              break;
            case 3:
              device.acceptRelative = value & 1;
              break;
            case 4:
              // One byte gives both the slot (its remainder) and the new flag (its bit 2).
              receivers[value % kReceiverCount].active = value & 4;
              break;
            case 5:
              receivers[value % kReceiverCount].takes = value & 4;
              break;
            case 6:
              // The byte is taken as signed, giving -8 to 7.9375 with zero included: 240 becomes
              // -16, then -1.0.
              input.SetWheelSensitivity(float(int8_t(value)) / 16);
              break;
            case 7:
              link.demo = value & 1;
              break;
          }
          break;
        }
        case 7:
          input.BindKey(int8_t(in.Byte()), in.Short(), (in.Byte() & 1) ? "x = 1" : "");
          break;
        case 8:
          input.BindMessageKey(int8_t(in.Byte()), in.Short());
          // A negative number wraps to a huge unsigned one: -1 arrives as 4294967295.
          input.ClearUIBinding(unsigned(in.Short()));
          input.ClearMessageBinding(in.Short());
          break;
        case 9: {
          // The text may hold zero bytes; c_str() ends the name at the first one.
          const String name(in.Text().c_str());
          input.GetKeyByName(name);
          input.GetKeyByShortName(name);
          input.GetKeyNameByEngName(name);
          input.GetShortNameByEngName(name);
          input.GetKeyName(in.Short());
          input.GetKeyNameEng(in.Short());
          input.IsKeyPrintable(in.Byte());
          input.GetAsyncKeyState(in.Short());
          break;
        }
        case 10:
          switch (in.Byte() % 4) {
            case 0:
              input.Reset();
              break;
            case 1:
              input.SetWindow(in.Byte() & 1 ? kWindow : 0);
              break;
            case 2:
              input.LoadBindings();
              break;
            case 3:
              input.SetMousePosition(in.Short(), in.Short());
              break;
          }
          break;
        case 11:
          input.UpdateMousePosition();
          input.CenterMouse();
          break;
      }
    }
    // A last pass covers whatever came after the final tick operation, and gives an empty input
    // one checked pass too.
    input.Tick();
    Check(input);
  }

  // The receivers and the link are locals of this run, so the global slots must let go of them
  // before it returns.
  for (int slot = 0; slot < kReceiverCount; ++slot)
    SetInputReceiver(InputReceiverSlot(slot), nullptr);
  SetInputEngineLink(nullptr);
  script.Release();
  return 0;
}
