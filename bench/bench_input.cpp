// The input system's pass beside the least work its events ask for:
//   Pass/ours      64 device events (32 presses, 32 releases of 40 bound
//                  keys, two sets taking turns) queued and one Tick: the
//                  statuses, the action bits, the dispatch to the (empty)
//                  receiver slots and the fire keys
//   Pass/baseline  the same pass written plainly (PlainPass): the events
//                  pushed to and read from the same fake device, the
//                  presses setting their actions' bits, the fire bits from
//                  the keys the pass before left held, the key statuses
//                  and the list of keys not up moved on, the releases
//                  clearing their bits; its bits and every key's status
//                  must equal ours after every pass of a warm-up run
//                  (checked before timing). It leaves out what ours does
//                  beyond the events: the cursor read, the UI and message
//                  slots gathered each pass, the screens' and demo's checks
// Both report "allocs", the heap allocations per iteration (C++ and Lua
// alike: this program counts every malloc, calloc and realloc of the
// process); a steady pass makes none.
#include <cstddef>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/HeapCounter.h"
#include "core/script/Script.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"
#include "tests/support/FakeInputDevice.h"

namespace {

constexpr WindowHandle kWindow = 1;
constexpr int kBoundKeys = 40;
constexpr int kKeysPerSet = 32;
// The actions the keys are bound to, in turn.
constexpr int kActions[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 24, 25, 26, 27, 28, 30, 31};

// Forty letters, digits and F keys bound to the actions that set bits
// (fire and movement among them; no weapon keys, whose presses run Lua).
std::vector<int> BoundScancodes() {
  std::vector<int> scancodes;
  for (int usage = 4; scancodes.size() < size_t(kBoundKeys); ++usage)
    if (KeyCodeFromScancode(usage) > 0) scancodes.push_back(usage);
  return scancodes;
}

// The 64 events of a pass: the presses of one set and the releases of the
// other.
std::vector<InputDeviceEvent> PassEvents(const std::vector<int>& scancodes, int pass) {
  std::vector<InputDeviceEvent> events;
  const int down = pass % 2 ? 8 : 0, up = pass % 2 ? 0 : 8;
  for (int i = 0; i < kKeysPerSet; ++i) {
    InputDeviceEvent event;
    event.kind = InputDeviceEvent::kKey;
    event.window = kWindow;
    event.down = true;
    event.code = scancodes[size_t(down + i)];
    events.push_back(event);
    event.down = false;
    event.code = scancodes[size_t(up + i)];
    events.push_back(event);
  }
  return events;
}

void CountAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = double(HeapAllocations() - before) / double(state.iterations());
}

void Pass_ours(benchmark::State& state) {
  Script script;
  script.Init();
  FakeInputDevice device;
  device.focusWindow = kWindow;
  DIInputSystem input(kWindow, device, script);
  const std::vector<int> scancodes = BoundScancodes();
  for (int i = 0; i < kBoundKeys; ++i)
    input.BindKey(kActions[i % 16], KeyCodeFromScancode(scancodes[size_t(i)]), String());
  const std::vector<InputDeviceEvent> passes[2] = {PassEvents(scancodes, 0),
                                                   PassEvents(scancodes, 1)};
  // Warm up: the lists reach their size.
  for (int pass = 0; pass < 4; ++pass) {
    for (const InputDeviceEvent& event : passes[pass % 2]) device.events.Push(event);
    input.Tick();
  }

  int pass = 0;
  const uint64_t before = HeapAllocations();
  for (auto _ : state) {
    for (const InputDeviceEvent& event : passes[pass++ % 2]) device.events.Push(event);
    input.Tick();
    benchmark::DoNotOptimize(input.GetActionStatus());
  }
  CountAllocations(state, before);
}

// The pass written plainly: the events read from the same device through
// its interface, scancodes turned into key codes by a table, a press or
// release of a key in a UI or message slot checked against a table of
// them, the key statuses and the list of keys not up moved on as ours are
// (the releases of a pass dispatched in the next, as ours queues them
// after its dispatch), the empty receiver slots asked per event, and the
// action bits.
struct PlainPass {
  static constexpr int kQueueSize = 64;
  int keyOf[kScancodeCount] = {};   // by scancode
  int actionOf[kKeyCodeCount] = {};  // by key code
  bool inSlot[kKeyCodeCount] = {};   // UI and message slots (none bound here)
  unsigned long keyStatus[kKeyCodeCount] = {};
  int active[kKeyCodeCount] = {};
  int activeCount = 0;
  // Key events of the pass: the releases of the pass before, then this
  // pass's presses.
  int queueCode[kQueueSize] = {};
  bool queueDown[kQueueSize] = {};
  int queued = 0;
  void* receivers[kReceiverCount] = {};
  FakeInputDevice fake;
  InputDevice* device = &fake;  // read through the interface, as ours does
  unsigned long status = 0;

  static unsigned long Bit(int action) { return 1ul << action; }
  static bool IsFire(int action) {
    return action == kActionFire || action == kActionAlternativeFire;
  }

  void Queue(int code, bool down) {
    if (queued < kQueueSize) {
      queueCode[queued] = code;
      queueDown[queued] = down;
      ++queued;
    }
  }

  void Run(const std::vector<InputDeviceEvent>& events) {
    for (const InputDeviceEvent& event : events) fake.events.Push(event);
    int downs[kQueueSize], ups[kQueueSize], downCount = 0, upCount = 0;
    InputDeviceEvent event;
    while (device->ReadEvent(event)) {
      const int code = event.code >= 0 && event.code < kScancodeCount ? keyOf[event.code] : 0;
      if (code <= 0) continue;
      if (event.down && downCount < kQueueSize) downs[downCount++] = code;
      if (!event.down && upCount < kQueueSize) ups[upCount++] = code;
    }
    status &= ~(Bit(kActionNextWeapon) | Bit(kActionPreviousWeapon));
    for (int i = 0; i < downCount; ++i) {
      const int action = actionOf[downs[i]];
      if (!inSlot[downs[i]] && action != kActionNone && !IsFire(action)) status |= Bit(action);
      Queue(downs[i], true);
    }
    status &= ~(Bit(kActionFire) | Bit(kActionAlternativeFire));
    if (!(status & Bit(kActionFireBestWeapon1)))
      for (int i = 0; i < activeCount; ++i) {
        const unsigned long held = keyStatus[active[i]];
        if ((held == InputSystem::kPressed || held == InputSystem::kHeld) &&
            IsFire(actionOf[active[i]]))
          status |= Bit(actionOf[active[i]]);
      }
    Dispatch();
    for (int i = 0; i < upCount; ++i) {
      const int action = actionOf[ups[i]];
      if (!inSlot[ups[i]] && !IsFire(action)) status &= ~Bit(action);
      Queue(ups[i], false);
    }
  }

  void Dispatch() {
    for (int i = 0; i < activeCount;) {
      unsigned long& key = keyStatus[active[i]];
      if (key == InputSystem::kPressed) {
        key = InputSystem::kHeld;
      } else if (key == InputSystem::kReleased) {
        key = InputSystem::kUp;
        active[i] = active[--activeCount];
        continue;
      }
      ++i;
    }
    for (int i = 0; i < queued; ++i) {
      for (void* receiver : receivers) benchmark::DoNotOptimize(receiver);
      unsigned long& key = keyStatus[queueCode[i]];
      if (key == InputSystem::kUp) active[activeCount++] = queueCode[i];
      if (queueDown[i])
        key = key == InputSystem::kUp ? InputSystem::kPressed : InputSystem::kHeld;
      else
        key = InputSystem::kReleased;
    }
    queued = 0;
  }
};

std::unique_ptr<PlainPass> MakePlainPass(const std::vector<int>& scancodes) {
  auto plain = std::make_unique<PlainPass>();
  plain->fake.focusWindow = kWindow;
  for (int scancode = 0; scancode < kScancodeCount; ++scancode)
    plain->keyOf[scancode] = KeyCodeFromScancode(scancode);
  for (int i = 0; i < kBoundKeys; ++i)
    plain->actionOf[KeyCodeFromScancode(scancodes[size_t(i)])] = kActions[i % 16];
  return plain;
}

// Whether the plain pass ended where ours did: the action bits and every
// key's status.
bool SamePass(const PlainPass& plain, const InputSystem& input) {
  if (plain.status != input.GetActionStatus()) return false;
  for (int key = 0; key < kKeyCodeCount; ++key)
    if (plain.keyStatus[key] != input.GetKeyStatus(key)) return false;
  return true;
}

void Pass_baseline(benchmark::State& state) {
  const std::vector<int> scancodes = BoundScancodes();
  const std::vector<InputDeviceEvent> passes[2] = {PassEvents(scancodes, 0),
                                                   PassEvents(scancodes, 1)};
  // The same bits as ours, pass after pass.
  {
    Script script;
    script.Init();
    FakeInputDevice device;
    device.focusWindow = kWindow;
    DIInputSystem input(kWindow, device, script);
    for (int i = 0; i < kBoundKeys; ++i)
      input.BindKey(kActions[i % 16], KeyCodeFromScancode(scancodes[size_t(i)]), String());
    auto plain = MakePlainPass(scancodes);
    for (int pass = 0; pass < 8; ++pass) {
      for (const InputDeviceEvent& event : passes[pass % 2]) device.events.Push(event);
      input.Tick();
      plain->Run(passes[pass % 2]);
      if (!SamePass(*plain, input)) {
        FailBenchmark(state, "the plain pass ends with other bits or key statuses than ours");
        return;
      }
    }
  }
  auto made = MakePlainPass(scancodes);
  PlainPass& plain = *made;
  benchmark::DoNotOptimize(plain.device);
  int pass = 0;
  const uint64_t before = HeapAllocations();
  for (auto _ : state) {
    plain.Run(passes[pass++ % 2]);
    benchmark::DoNotOptimize(plain.status);
    benchmark::ClobberMemory();
  }
  CountAllocations(state, before);
}

}  // namespace

BENCHMARK(Pass_baseline)->Name("Pass/baseline");
BENCHMARK(Pass_ours)->Name("Pass/ours");

// Ratios by the thread's CPU time: steadier than wall time on a loaded
// machine for a pass of a microsecond.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {}, true); }
