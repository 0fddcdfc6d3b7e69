#pragma once
// Bloom of the view's frame: after the world pass (whose picture the frame
// has just copied into the world's screen texture) a bright pass keeps what
// is brighter than the world's threshold, a Gaussian blur of seven weights
// spreads it between the world's two bloom targets (A, the reflection
// texture, and B, the refraction texture: the frame's reflection pictures
// are used up by then), and the composite adds A over the window in the
// world's bloom tint after the overlays.
//
// Devices of class 5 and up blur with one thirteen-tap pass per direction
// (A into B across, B into A down, the taps 1.25 texels apart); lower
// classes accumulate five additive draws per direction with the
// materials' four taps. The materials are found by name ("bright_pass",
// "gauss_fb1", "gauss_fb2", "gauss_accum_fb1", "gauss_center_fb1",
// "gauss_accum_fb2", "gauss_center_fb2"), never made; a missing one draws
// its quad with the states left as they were. Without either bloom target
// bloom draws nothing. Main thread only.

class View;

// The view's bloom state (View::bloomState): the intensity s and width
// sigma the weights were made for, then the weights w0 to w6,
// w_i = s * exp(-i^2 / (2 sigma^2)) / sqrt(2 pi sigma^2) (sigma^2 in single
// precision). Nothing changes when (s, sigma) is the stored pair; returns
// whether the weights were made anew.
bool BloomWeights(float state[9], float intensity, float width);

// The blur width bloom always uses.
constexpr float kBloomWidth = 4.0f;

// Bright pass and blur (the frame's bloom step).
void RenderBloom(View& view);
// The composite over (0, 0, width, height) of the screen.
void RenderBloomComposite(View& view, int width, int height);
