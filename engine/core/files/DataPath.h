#pragma once
// The one check of paths the engine writes to on behalf of someone else: a
// script's FS call, an entry name read from a pack being extracted.
//
// Both checks are on the text alone ('\' and '/' alike, letters compared
// without case, as the file manager finds real files). They refuse every
// ".." component rather than folding it, so no folder of the path, and no
// link inside the tree, can lead back out.
//
// The game tree's data folder is "../data/" seen from the program's folder,
// which the host makes the working directory; tests point it at a scratch
// folder of their own. Main thread only, like the file manager.

// A path relative to some folder that stays inside it: not empty, not
// absolute, with no ".." component.
bool PathStaysInside(const char* relative);

// True when path is the data folder or lies below it: it begins with the
// data folder's text and has no ".." component after it.
bool IsInDataFolder(const char* path);

// The data folder's text, ending in '/'.
const char* GetDataFolder();
// Sets it (a trailing '/' is added when missing); null or "" restores
// "../data/".
void SetDataFolder(const char* folder);
