/*
 * Stores the receivers and engine link as unowned pointers, returning the previous one so a caller
 * can restore it.
 */
#include "input/system/InputLinks.h"

namespace input_detail {
InputReceiver* gReceivers[kReceiverCount] = {};
InputEngineLink* gLink = nullptr;
}  // namespace input_detail

InputReceiver* SetInputReceiver(InputReceiverSlot slot, InputReceiver* receiver) {
  // A bad slot answers null, just as replacing an empty one does.
  if (slot < 0 || slot >= kReceiverCount) return nullptr;
  InputReceiver* previous = input_detail::gReceivers[slot];
  input_detail::gReceivers[slot] = receiver;
  return previous;
}

InputEngineLink* SetInputEngineLink(InputEngineLink* link) {
  InputEngineLink* previous = input_detail::gLink;
  input_detail::gLink = link;
  return previous;
}
