#include "physicskit/scene/reader/HkeElement.h"

#include <climits>
#include <string>

void HkeElement::MakeDefaultName(int& instanceCounter) {
  defaultNumber_ = GetInstanceCount();
  // Only names use the counter: it starts again at 1 rather than overflow.
  instanceCounter = instanceCounter == INT_MAX ? 1 : instanceCounter + 1;
}

void HkeElement::WriteDefaultName() const {
  name_ = GetTypeName();
  name_ += '_';
  name_ += std::to_string(defaultNumber_);
  defaultNumber_ = 0;
}
