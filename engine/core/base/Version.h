#pragma once
// The engine library's identity, for hosts that check what they loaded.

extern "C" const char* VexEngineVersion();
