/*
 * Forwards calls to the InputSystem passed in and keeps no state of its own, so the caller holds
 * the pointer from Create to Destroy.
 */
#include "input/device/DIInputSeam.h"

#include "system/EngineSeams.h"
#include "input/device/DIInputSystem.h"

namespace {

class Seam : public InputSeam {
 public:
  InputSystem* Create() override { return CreateInputSystem(0); }
  void Destroy(InputSystem* input) override {
    input->Release();
    delete input;
  }
  void Reset(InputSystem* input) override { input->Reset(); }
  void Tick(InputSystem* input) override { input->Tick(); }
  bool IsMouseLocked(InputSystem* input) override { return input->IsMouseLocked() != 0; }
  void SetUseDInput(InputSystem* input, bool use) override { input->SetUseDInput(use); }
};

}  // namespace

InputSeam* DIInputSeam() {
  // Built on the first call and shared by all callers, who must not delete it.
  static Seam seam;
  return &seam;
}
