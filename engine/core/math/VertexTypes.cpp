/*
 * Holds the shared viewport size that ScreenVertex's pixel constructor divides by.
 */
#include "core/math/VertexTypes.h"

float ScreenVertex::FX = 0.0f;
float ScreenVertex::FY = 0.0f;
