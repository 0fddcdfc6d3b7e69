/*
 * Fixes the floating-point environment for as long as a scope object lives, then restores the
 * caller's.
 */
#include "physics/character/CharacterMath.h"

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#define VEX_HAS_X87 1
#endif

MovementFloatScope::MovementFloatScope() {
  std::fegetenv(&saved_);
  std::fesetround(FE_TONEAREST);
#ifdef VEX_HAS_X87
  fpu_control_t control;
  _FPU_GETCW(control);
  savedControl_ = control;
  // Both masks cover their whole two-bit field, so the old precision and rounding are cleared
  // first.
  control = (control & ~(_FPU_EXTENDED | _FPU_RC_ZERO)) | _FPU_EXTENDED | _FPU_RC_NEAREST;
  _FPU_SETCW(control);
#endif
}

MovementFloatScope::~MovementFloatScope() {
#ifdef VEX_HAS_X87
  fpu_control_t control = savedControl_;
  _FPU_SETCW(control);
#endif
  std::fesetenv(&saved_);
}
