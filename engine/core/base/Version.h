#pragma once
// The engine library's identity, for hosts that check what they loaded.

extern "C" const char* VexEngineVersion();

// The engine's version as the scripts see it (GetEngineVersionString) and as
// the start-up report's first line gives it.
inline constexpr const char kEngineVersion[] = "1.4";
