#pragma once
// LogBuffer: the engine's logging interface (global GLog). Every operation
// is deliberately empty: the engine's messages go to the message sink, the
// scripts' _ALERT and stderr, and callers written against this interface
// need no change if a real log is ever put behind it.

class BoundingBox;
class Matrix;
class Vector;

class LogBuffer {
 public:
  explicit LogBuffer(const char* = nullptr) {}
  LogBuffer& operator=(const LogBuffer&) { return *this; }
  ~LogBuffer() {}

  void Open(const char*) {}
  void Print(const char*, ...) __attribute__((format(printf, 2, 3))) {}
  void Print(const Vector&) {}
  void Print(const Matrix&) {}
  void Print(const BoundingBox&) {}
  void SetCallbackFunc(void (*)(const char*)) {}
  void Flush() {}
  void Close() {}
};

extern LogBuffer GLog;
