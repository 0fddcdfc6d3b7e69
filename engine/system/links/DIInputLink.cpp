#include "system/links/DIInputLink.h"

#include "input/device/DIInputSystem.h"

void DIInputSeamBase::Destroy(InputSystem* input) {
  input->Release();
  delete input;
}

void DIInputSeamBase::Reset(InputSystem* input) { input->Reset(); }

void DIInputSeamBase::Tick(InputSystem* input) { input->Tick(); }

bool DIInputSeamBase::IsMouseLocked(InputSystem* input) { return input->IsMouseLocked() != 0; }

void DIInputSeamBase::SetUseDInput(InputSystem* input, bool use) { input->SetUseDInput(use); }

namespace {

class DIInputSeamImpl : public DIInputSeamBase {
 public:
  InputSystem* Create() override { return CreateInputSystem(0); }
};

}  // namespace

InputSeam* DIInputSeam() {
  static DIInputSeamImpl seam;
  return &seam;
}
