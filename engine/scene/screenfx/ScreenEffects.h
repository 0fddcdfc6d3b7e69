#pragma once
// The world's screen effects, drawn instead of the plain world pass:
//
//   ghost       the effect entities (Entity::demonic) of category 1 drawn
//               alone into RT3; that picture folded into an accumulation
//               that fades (RT1 and RT2 swap every world frame: the new one
//               is 0.2 of RT3 over 0.8 of the old); the world drawn plainly
//               and the accumulation added over it ("hud_add").
//   demon       the world drawn into W (RT1 or RT2, swapping every world
//               frame), its grey inverse into RT3 ("hud_grayscaleinv", the
//               demon parameters p1 and p2), the effect entities over it
//               (in super mode on a red clear, with a fading trail of
//               earlier frames through T1 and T2, "hud_trans"), then RT3
//               and the other W bump-warped into W ("hud_embm" with the
//               warp texture; pixel registers 0 and 1 the demon parameters
//               p3 and p4, 2 the demon warp in x and y) and W shown
//               ("hud").
//   composition the world drawn into the view's render target, then the
//               view's weighted compose textures into T1 and T1 shown
//               ("hud").
//
// Class-1 devices draw the world plainly with the effect entities over it
// (their pass bits only). The world's targets RT1 to RT3 are its effect
// targets 0 to 2 and T1, T2 its effect targets 3 and 4; an effect whose
// target is missing draws the world plainly. Materials come from the
// material system by name; a missing one draws nothing of its quad. Main
// thread only.

class View;

void RenderGhostEffect(View& view, bool screenParts);
void RenderDemonEffect(View& view, bool super, bool screenParts);
// False when the view has no usable render target (the world is then drawn
// plainly by the frame).
bool RenderWorldToTextureAndCompose(View& view);
