#pragma once
// The sound library's four file callbacks over stdio, as the engine's go
// over its file manager: for tests of the platform sound layer on its own.

#include <cstdio>

#include "platform/sound/SoundLibrary.h"

inline SoundFileCallbacks StdioSoundCallbacks() {
  SoundFileCallbacks io;
  io.open = [](const char* name, void** handle) -> uint32_t {
    *handle = std::fopen(name, "rb");
    return *handle ? 1 : 0;
  };
  io.close = [](void* handle) { std::fclose(static_cast<FILE*>(handle)); };
  io.seek = [](void* handle, int32_t offset, int32_t type) -> int32_t {
    FILE* file = static_cast<FILE*>(handle);
    if (std::fseek(file, offset, type == 1 ? SEEK_CUR : type == 2 ? SEEK_END : SEEK_SET) != 0) {
      std::fseek(file, 0, SEEK_SET);
      return 0;
    }
    return int32_t(std::ftell(file));
  };
  io.read = [](void* handle, void* buffer, uint32_t count) -> uint32_t {
    return uint32_t(std::fread(buffer, 1, count, static_cast<FILE*>(handle)));
  };
  return io;
}
