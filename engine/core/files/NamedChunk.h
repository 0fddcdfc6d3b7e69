#pragma once
// NamedChunk: a stretch of a stream that carries its own name and size, so
// that a reader who does not know its content can step over it (a save
// game's sound state, a demo's audio).
//
// Header (little-endian), written where the chunk starts and written again
// by End once the content is there:
//   int32 name length n (the terminating zero included; 0: no name),
//   n name bytes, int32 start (the header's own stream position, low 32
//   bits), int32 size (header plus content).
// The content follows the header; the next data begins at start + size.
//
// Reading: Read takes the header at the stream's position and checks it
// against the stream before anyone trusts it: the start field must be the
// position the header really lies at, the name must be short and the size
// must cover the header and end inside the stream. Skip then steps to the
// chunk's end from the position the header was found at.

#include <cstdint>

#include "core/base/String.h"

class GFile;

class NamedChunk {
 public:
  // The longest name a chunk read from a stream may carry (terminator
  // included).
  static constexpr int32_t kMaxNameLength = 256;

  NamedChunk() = default;
  // Writing: starts a chunk at the file's position and writes its header
  // (size 0 until End). name may be null (no name). Ok() tells whether the
  // header went whole.
  NamedChunk(GFile* file, const char* chunkName);

  // Writing: the size becomes everything since the start; the header is
  // written again in place and the position goes back to the end. False
  // when the header could not be rewritten.
  bool End(GFile* file);

  // Reading: the header at the file's position, checked as above; false
  // (the position then undefined) for a cut or damaged header.
  bool Read(GFile* file);
  // Reading: moves to the chunk's end; false when the stream refuses.
  bool Skip(GFile* file) const;
  // Reading: true when content read so far stayed inside the chunk, that
  // is when the file's position is at most the chunk's end.
  bool Contains(GFile* file) const;

  bool Ok() const { return ok; }
  const String& Name() const { return name; }
  int32_t Start() const { return start; }
  int32_t Size() const { return size; }
  // The header's bytes (12 + name length).
  int32_t HeaderLength() const { return headerLength; }
  // True when the chunk holds no content.
  bool Empty() const { return size == headerLength; }

 private:
  bool WriteHeader(GFile* file) const;

  String name;
  int32_t nameLength = 0;
  int32_t start = 0;
  int32_t size = 0;
  int32_t headerLength = 0;
  // Where the header was found: the real position, whatever the start
  // field says.
  int64_t position = 0;
  bool ok = false;
};
