/*
 * Passes the engine's input calls on to the input system handed in with each one, and supplies the
 * one shared link that creates such a system.
 */
#include "system/links/DIInputLink.h"

#include "input/device/DIInputSystem.h"

void DIInputLinkBase::Destroy(InputSystem* input) {
  input->Release();
  delete input;
}

void DIInputLinkBase::Reset(InputSystem* input) { input->Reset(); }

void DIInputLinkBase::Tick(InputSystem* input) { input->Tick(); }

bool DIInputLinkBase::IsMouseLocked(InputSystem* input) { return input->IsMouseLocked() != 0; }

void DIInputLinkBase::SetUseDInput(InputSystem* input, bool use) { input->SetUseDInput(use); }

namespace {

class DIInputLinkImpl : public DIInputLinkBase {
 public:
  InputSystem* Create() override { return CreateInputSystem(0); }
};

}  // namespace

InputLink* DIInputLink() {
  // Built on the first call and kept until the program exits; callers must not delete it.
  static DIInputLinkImpl link;
  return &link;
}
