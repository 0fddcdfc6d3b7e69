// The engine's helpers that fill texture-stage records for the device.

#include "render/device/RenderDevice.h"

// The whole record is reset first, so a reused stage keeps nothing from its earlier use.
void InitTextureStage(TextureStage& stage, int unit, int textureHandle) {
  stage = TextureStage();
  stage.unit = unit;
  stage.texture = textureHandle;
}

void RenderDevice::SetStageTexture(int unit, int textureHandle) {
  TextureStage stage;
  InitTextureStage(stage, unit, textureHandle);
  SetTextureStages(&stage, 1);
}

void RenderDevice::SetUntexturedStages() {
  TextureStage stages[2];
  InitTextureStage(stages[0], 0, 0);
  stages[0].colorOp = kStageOpSelectColor;
  InitTextureStage(stages[1], 1, 0);
  stages[1].colorOp = kStageOpDisable;
  // Both records go in one call, so unit 1 is disabled together with the change to unit 0.
  SetTextureStages(stages, 2);
}
