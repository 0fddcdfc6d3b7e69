/*
 * Holds one pointer per receiver slot and one engine link, through which the input code asks
 * whether a screen is active.
 */
#include "input/InputLinks.h"

namespace {

InputReceiver* gReceivers[kReceiverCount] = {};
InputEngineLink* gLink = nullptr;

// Keeps the array index in range; kReceiverCount itself is refused.
bool ValidSlot(InputReceiverSlot slot) { return slot >= 0 && slot < kReceiverCount; }

}  // namespace

InputReceiver* SetInputReceiver(InputReceiverSlot slot, InputReceiver* receiver) {
  if (!ValidSlot(slot)) return nullptr;
  // Null comes back both for an empty slot and for a refused one.
  InputReceiver* previous = gReceivers[slot];
  gReceivers[slot] = receiver;
  return previous;
}

InputReceiver* GetInputReceiver(InputReceiverSlot slot) {
  return ValidSlot(slot) ? gReceivers[slot] : nullptr;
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
