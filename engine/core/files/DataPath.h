#pragma once
// The one check of paths the engine writes to on behalf of someone else: a
// script's FS call, a save game, an entry name read from a pack being
// extracted.
//
// The first two checks are on the text alone ('\' and '/' alike, letters
// compared without case, as the file manager finds real files). They
// refuse every ".." component rather than folding it, so no folder of the
// path can lead back out; IsInDataFolderOnDisk also follows the links the
// path passes through.
//
// The game tree's data folder is "../data/" seen from the program's folder,
// which the host makes the working directory; tests point it at a scratch
// folder of their own. Main thread only, like the file manager.

#include <string>

// A path relative to some folder that stays inside it: not empty, not
// absolute, with no ".." component.
bool PathStaysInside(const char* relative);

// True when path is the data folder or lies below it: it begins with the
// data folder's text and has no ".." component after it.
bool IsInDataFolder(const char* path);

// IsInDataFolder, then the same on the disk, for what is written or read
// on someone's behalf (save games, scripts' writes): the deepest part of
// the path that exists (looked up as the file manager does, ignoring case)
// must lie, its symbolic links followed, inside the data folder's own real
// path. So a link inside the tree ("../data/out" leading elsewhere) cannot
// take a write out of it. With replacing, the file at path is replaced
// whole, never written through (a save game's rename over it): a link
// there is not followed, its folder is what must lie inside. False, with
// what refused it in reason, otherwise. A check of the disk as it is now:
// it does not guard against the tree changing between the check and the
// write.
bool IsInDataFolderOnDisk(const char* path, std::string* reason = nullptr, bool replacing = false);

// The data folder's text, ending in '/'.
const char* GetDataFolder();
// Sets it (a trailing '/' is added when missing); null or "" restores
// "../data/".
void SetDataFolder(const char* folder);
