#pragma once
// A file's bytes in memory, for readers that parse many small fields.

#include "core/files/GFile.h"

// The file's bytes from its start in a memory file of their own, read with
// one call; null when the file cannot be read whole. The file's position is
// left where it was.
GMemFile* ReadIntoMemory(GFile& file);
