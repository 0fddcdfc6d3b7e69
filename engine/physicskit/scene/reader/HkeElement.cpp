#include "physicskit/scene/reader/HkeElement.h"

#include <climits>

void HkeElement::MakeDefaultName(int& instanceCounter) {
  name_ = GetTypeName();
  name_ += '_';
  name_ += std::to_string(GetInstanceCount());
  // Only names use the counter: it starts again at 1 rather than overflow.
  instanceCounter = instanceCounter == INT_MAX ? 1 : instanceCounter + 1;
}
