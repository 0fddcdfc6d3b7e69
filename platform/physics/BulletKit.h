#pragma once
// The physics kit over Bullet 3 (Debian's libbullet-dev), with the scalar
// type its pkg-config file gives. One kit serves the whole process; its
// decisions where Bullet differs from what the engine asks are listed in
// PhysicsKit.h.

#include "platform/physics/PhysicsKit.h"

PhysicsKit& GetBulletKit();
