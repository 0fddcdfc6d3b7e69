/*
 * Gathers written characters in one heap block and hands them to the sink as a zero-terminated
 * string. The public write paths and sync take the lock first and then share OverflowLocked, which
 * sends the block and makes the put area empty again.
 */
#include "editor/output/OutputStreamBuf.h"

#include <cstring>

#include "editor/output/OutputConsole.h"

COutputStreamBuf::COutputStreamBuf(TextSink& console)
    : block_(new char[kBlockBytes]), console_(console) {
  setp(block_, block_ + kPutBytes);
}

COutputStreamBuf::~COutputStreamBuf() { delete[] block_; }

COutputStreamBuf::int_type COutputStreamBuf::OverflowLocked(int_type c) {
  char* end = pptr();
  // When the put area is full, 510 characters wait, so c becomes the 511th and the zero takes the
  // 512th byte.
  if (!traits_type::eq_int_type(c, traits_type::eof())) *end++ = traits_type::to_char_type(c);
  *end = '\0';
  console_.AppendText(block_, true);
  setp(block_, block_ + kPutBytes);
  return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::eof()
                                                          : c;
}

COutputStreamBuf::int_type COutputStreamBuf::overflow(int_type c) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return OverflowLocked(c);
}

std::streamsize COutputStreamBuf::xsputn(const char* bytes, std::streamsize count) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::streamsize taken = 0;
  while (taken < count) {
    const std::streamsize room = epptr() - pptr();
    if (room == 0) {
      OverflowLocked(traits_type::to_int_type(bytes[taken]));
      ++taken;
      continue;
    }
    const std::streamsize block = std::min(room, count - taken);
    std::memcpy(pptr(), bytes + taken, size_t(block));
    pbump(int(block));
    // A line feed anywhere in the copied piece sends the whole block, with the characters after it
    // too.
    const bool lineFeed = std::memchr(bytes + taken, '\n', size_t(block)) != nullptr;
    taken += block;
    if (lineFeed) OverflowLocked(traits_type::eof());
  }
  return taken;
}

int COutputStreamBuf::sync() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  OverflowLocked(traits_type::eof());
  return 0;
}
