#include "platform/modules/SharedLibrary.h"

#include <dlfcn.h>

namespace modules {

namespace {
std::string lastError;

void TakeError() {
  const char* reason = dlerror();
  lastError = reason ? reason : "unknown error";
}
}  // namespace

void* OpenLibrary(const char* path) {
  if (!path || !*path) {
    lastError = "no library named";
    return nullptr;
  }
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) TakeError();
  return library;
}

void* FindSymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  dlerror();
  void* address = dlsym(library, name);
  if (!address) TakeError();
  return address;
}

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

std::string LastLibraryError() { return lastError; }

}  // namespace modules
