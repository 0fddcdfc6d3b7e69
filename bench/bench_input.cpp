// The input system's pass beside the least work its events ask for:
//   Pass/ours      64 device events (32 presses, 32 releases of 40 bound
//                  keys, two sets taking turns) queued and one Tick: the
//                  statuses, the action bits, the dispatch to the (empty)
//                  receiver slots and the fire keys
//   baseline       the same pass written plainly (PlainPass): the events
//                  pushed to and read from the same fake device through
//                  its interface (in blocks, as ours reads them), the
//                  presses setting their actions' bits, the fire bits from
//                  the keys the pass before left held, the key statuses
//                  and the list of keys not up moved on, the releases
//                  clearing their bits; its bits and every key's status
//                  must equal ours after every pass of a warm-up run
//                  (checked before timing) and after the last batch. It
//                  leaves out what ours does beyond the events: the cursor
//                  read, the UI and message slot and screen checks, the
//                  demo check
// The two sides run in alternating batches of passes, each timed by the
// CPU time of the benchmark's thread, taking turns at going first; the
// baseline's time per pass is the counter "baseline". "allocs" is ours'
// heap allocations per pass (C++ and Lua alike: this program counts every
// malloc, calloc and realloc of the process); a steady pass makes none.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/HeapCounter.h"
#include "core/script/Script.h"
#include "input/device/DIInputSystem.h"
#include "input/system/InputLinks.h"
#include "tests/support/FakeInputDevice.h"

// Goals (BenchRatio.h).
VEX_BENCH_COUNTER_GOAL("Pass/ours", "allocs", 0);
VEX_BENCH_GOAL("Pass", 1.3);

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

// The pass written plainly: the events read from the same device through
// its interface, scancodes turned into key codes by a table, a press or
// release of a key in a UI or message slot checked against a table of
// them, the key statuses and the list of keys not up moved on as ours are
// (the releases of a pass dispatched in the next, as ours queues them
// after its dispatch), the empty receiver slots asked per event, and the
// action bits.
struct PlainPass {
  static constexpr int kQueueSize = 64;
  int keyOf[kScancodeCount] = {};    // by scancode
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
  InputDeviceEvent block[kQueueSize];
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
    int read = 0;
    do {
      read = device->ReadEvents(block, kQueueSize);
      for (int i = 0; i < read; ++i) {
        const InputDeviceEvent& event = block[i];
        const int code = event.code >= 0 && event.code < kScancodeCount ? keyOf[event.code] : 0;
        if (code <= 0) continue;
        if (event.down && downCount < kQueueSize) downs[downCount++] = code;
        if (!event.down && upCount < kQueueSize) ups[upCount++] = code;
      }
    } while (read == kQueueSize);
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

// Our input system over its fake device, bound as the plain pass is.
struct OurPass {
  Script script;
  FakeInputDevice device;
  std::unique_ptr<DIInputSystem> input;

  explicit OurPass(const std::vector<int>& scancodes) {
    script.Init();
    device.focusWindow = kWindow;
    input = std::make_unique<DIInputSystem>(kWindow, device, script);
    for (int i = 0; i < kBoundKeys; ++i)
      input->BindKey(kActions[i % 16], KeyCodeFromScancode(scancodes[size_t(i)]), String());
  }
  void Run(const std::vector<InputDeviceEvent>& events) {
    for (const InputDeviceEvent& event : events) device.events.Push(event);
    input->Tick();
  }
};

// Passes per batch: long beside the clock's read (a system call, charged to
// both sides alike); even, so every batch starts with the same events.
constexpr int kBatch = 256;
static_assert(kBatch % 2 == 0);

void Pass_ours(benchmark::State& state) {
  using Clock = ThreadCpuClock;
  const std::vector<int> scancodes = BoundScancodes();
  const std::vector<InputDeviceEvent> passes[2] = {PassEvents(scancodes, 0),
                                                   PassEvents(scancodes, 1)};
  OurPass ours(scancodes);
  auto made = MakePlainPass(scancodes);
  PlainPass& plain = *made;
  // The same bits as ours, pass after pass (the lists reach their size).
  for (int pass = 0; pass < 8; ++pass) {
    ours.Run(passes[pass % 2]);
    plain.Run(passes[pass % 2]);
    if (!SamePass(plain, *ours.input)) {
      FailBenchmark(state, "the plain pass ends with other bits or key statuses than ours");
      return;
    }
  }
  benchmark::DoNotOptimize(plain.device);

  const auto oursBatch = [&] {
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < kBatch; ++pass) {
      ours.Run(passes[pass % 2]);
      benchmark::DoNotOptimize(ours.input->GetActionStatus());
    }
    return Clock::now() - start;
  };
  const auto baselineBatch = [&] {
    const Clock::time_point start = Clock::now();
    for (int pass = 0; pass < kBatch; ++pass) {
      plain.Run(passes[pass % 2]);
      benchmark::DoNotOptimize(plain.status);
      benchmark::ClobberMemory();
    }
    return Clock::now() - start;
  };
  Clock::duration baselineTime{};
  uint64_t allocations = 0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    if (!oursFirst) baselineTime += baselineBatch();
    const uint64_t before = HeapAllocations();
    const Clock::duration taken = oursBatch();
    allocations += HeapAllocations() - before;
    if (oursFirst) baselineTime += baselineBatch();
    state.SetIterationTime(std::chrono::duration<double>(taken).count() / kBatch);
  }
  if (!SamePass(plain, *ours.input))
    FailBenchmark(state, "the plain pass ended with other bits or key statuses than ours");
  const double passCount = double(state.iterations()) * kBatch;
  state.counters["baseline"] =
      std::chrono::duration<double, std::nano>(baselineTime).count() / passCount;
  state.counters["allocs"] = double(allocations) / passCount;
}

}  // namespace

BENCHMARK(Pass_ours)->Name("Pass/ours")->UseManualTime()->Iterations(2000);

// Three repetitions in the default run, the ratio from the medians.
int main(int argc, char** argv) { return RunBenchmarks(argc, argv, {"--benchmark_repetitions=3"}); }
