#pragma once
// Where the build puts the null renderer module (the tests' programs load
// it from Bin/; their targets depend on rendmod_null).

inline constexpr char kNullModule[] = VEX_BIN_DIR "/rendmod_null.so";
