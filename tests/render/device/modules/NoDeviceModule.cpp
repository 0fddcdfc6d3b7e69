// A renderer module whose CreateDevice makes no device (the loader's tests).
#include "render/device/RenderDevice.h"

extern "C" RenderDevice* CreateDevice() { return nullptr; }
extern "C" void DestroyDevice(RenderDevice*) {}
