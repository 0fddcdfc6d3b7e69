/*
 * Wraps the dynamic loader: opening and symbol lookup copy the loader's message into one shared
 * string as soon as they fail, because dlerror hands each message out once, and the folder query
 * works apart from that string.
 */
#include "platform/modules/SharedLibrary.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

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
  // Clears any older message, so that TakeError reports this lookup's.
  dlerror();
  void* address = dlsym(library, name);
  if (!address) TakeError();
  return address;
}

void CloseLibrary(void* library) {
  if (library) dlclose(library);
}

std::string LastLibraryError() { return lastError; }

std::string FolderOfLibraryAt(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return "";
  // realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&free)> real{realpath(info.dli_fname, nullptr), &free};
  if (!real) return "";
  const std::string path = real.get();
  const size_t slash = path.rfind('/');
  // A file directly under the root, such as /a.so, has its slash at 0 and would otherwise give an
  // empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace modules
