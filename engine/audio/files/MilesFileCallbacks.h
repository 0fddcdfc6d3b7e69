#pragma once
// The four file callbacks through which the sound library reads every sound
// file: they route its file access into GFileManAudio (so sound packs work
// like loose files) under AudioFileLock, which each holds for its whole
// body, since the library may call them from its own threads.
//
//   open   GFileManAudio.CreateFileReader(name, "rb"), then DetachFile: the
//          library owns the file until close; 0 when the file is missing.
//          A file on disk is read unbuffered: the decoder keeps its own
//          read-ahead for small reads, so a large one (a stream's quarter
//          second) goes from the disk into the decoder's memory in one
//          system call, where the C stream's 4 KiB buffer split it in two
//   close  deletes the file
//   seek   type 1 from the current position, 2 from the end, any other from
//          the start; returns the new position, or rewinds and returns 0
//          when the seek fails
//   read   the bytes read

#include "platform/sound/SoundLibrary.h"

SoundFileCallbacks MilesFileCallbacks();
