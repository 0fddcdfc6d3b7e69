/*
 * Gives a host a fixed identity text under an unmangled C name.
 */
#include "core/base/Version.h"

extern "C" const char* VexEngineVersion() { return "Vexador engine 0.1"; }
