#pragma once
// The render scenes of materials (RenderScenes.h lists them): the sample
// game's materials read from the data folder's "shaders/" by a material
// system made on the scene's device, and drawn pass by pass. A scene poses
// the device as each hardware class in turn (it sets hwClass and puts the
// device's own back when it is done), so one frame shows every class path:
// the fixed-function stages (class 1), compiled shaders (2 to 4) and effect
// techniques (5, 6).

class RenderDevice;

// A 3 x 2 grid, classes 1 to 6 left to right and top to bottom; in each
// cell "defaultntu" lit by vertex registers 11 to 13, the two passes of
// "defaultntuemissive", the moving water ("water", from class 5 the
// effect's "water2_refl") tinted by pixel register 0, and an icon drawn
// with the HUD's "hud_trans".
void SceneMaterialClasses(RenderDevice& device);
