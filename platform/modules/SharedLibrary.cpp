#include "platform/modules/SharedLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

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

std::string ProgramFolder() {
  // The link's length is not known in advance: grow until it fits.
  std::vector<char> path(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return std::string();
    if (size_t(length) < path.size()) {
      std::string full(path.data(), size_t(length));
      return full.substr(0, full.rfind('/') + 1);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace modules
