#pragma once
// COutputStreamBuf: a stream buffer that turns character output into
// appends on a console (COutputConsole). Characters are collected in one
// block of 512 bytes allocated at construction, of which 510 are the put
// area (an overflow character and a terminating zero always fit behind
// it); the block goes to the console, with its line feeds turned into
// carriage return and line feed, at a line feed, when it is full, or on an
// explicit flush (sync). Any thread may write: the put area and the append
// are done under the buffer's lock. Input answers end of file and
// positioning fails, as for any output-only stream buffer.

#include <mutex>
#include <streambuf>

class TextSink;

class COutputStreamBuf : public std::streambuf {
 public:
  static constexpr int kBlockBytes = 512;
  static constexpr int kPutBytes = 510;

  explicit COutputStreamBuf(TextSink& console);
  ~COutputStreamBuf() override;
  COutputStreamBuf(const COutputStreamBuf&) = delete;
  COutputStreamBuf& operator=(const COutputStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  int_type OverflowLocked(int_type c);

  char* block_;
  TextSink& console_;
  std::recursive_mutex lock_;
};
