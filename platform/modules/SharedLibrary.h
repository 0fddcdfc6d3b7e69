#pragma once
// Shared libraries opened at run time (the renderer modules, the movie
// decoder), over dlopen.
//
// A library is opened with every symbol bound at once, so a module that
// needs something the process lacks fails to open rather than failing later
// in a call; its symbols stay private to it. Failures answer null and leave
// the loader's reason in LastLibraryError. Nothing is logged.

#include <string>

namespace modules {

// Null when the library cannot be opened.
void* OpenLibrary(const char* path);
// The address of an exported symbol, or null.
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The reason of the last failure of OpenLibrary or FindSymbol.
std::string LastLibraryError();

// The folder of the loaded library (or program) that holds `address`, with
// links resolved (a game tree whose Bin/ links to a built engine answers
// the build's folder, where the engine's modules are); "" when the loader
// cannot say or the file cannot be found from here.
std::string FolderOfLibraryAt(const void* address);

}  // namespace modules
