#include "input/system/InputLinks.h"

namespace input_detail {
InputReceiver* gReceivers[kReceiverCount] = {};
}

namespace {
InputEngineLink* gLink = nullptr;
}

InputReceiver* SetInputReceiver(InputReceiverSlot slot, InputReceiver* receiver) {
  if (slot < 0 || slot >= kReceiverCount) return nullptr;
  InputReceiver* previous = input_detail::gReceivers[slot];
  input_detail::gReceivers[slot] = receiver;
  return previous;
}

bool IsInputReceiverActive(InputReceiverSlot slot) {
  InputReceiver* receiver = GetInputReceiver(slot);
  return receiver && receiver->IsActive();
}

bool IsInputScreenActive() {
  return IsInputReceiverActive(kReceiverMainMenu) || IsInputReceiverActive(kReceiverCardBoard) ||
         IsInputReceiverActive(kReceiverLevelSelect);
}

InputEngineLink* SetInputEngineLink(InputEngineLink* link) {
  InputEngineLink* previous = gLink;
  gLink = link;
  return previous;
}

InputEngineLink* GetInputEngineLink() { return gLink; }
