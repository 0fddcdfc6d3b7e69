#pragma once
// String: the engine's text type, a DynamicArray<char> that always stores its
// terminating zero, so AsChar() can be handed to C calls directly.
//
// The count includes the zero: "abc" has count 4 and Len() 3. A
// default-constructed String has no buffer and count 0; a String made from ""
// has a one-byte buffer and count 1, and the two are different values
// (operator== tells them apart). Every operation that builds a new text
// allocates exactly count bytes. Case operations touch only A-Z and a-z.
//
// Formatting (Sprintf) and the path helpers have no length limit.
//
// A String may keep its text in room another object owns instead of a heap
// block (AssignInRoom: an entity's texts in the entity's own bytes). Such a
// String never frees or grows that room; a copy or a move of it takes a
// heap block of its own, and so does a change that needs more bytes. The
// DynamicArray<char> operations that grow or clear the buffer are not for
// such a String (the String's own operations are).

#include <cstdarg>

#include "core/base/DynamicArray.h"

class GFile;

extern template class DynamicArray<char>;

class String : public DynamicArray<char> {
 public:
  String() = default;
  // A null text gives the default (empty, bufferless) String.
  String(const char* text);  // NOLINT: implicit by design, texts pass as Strings
  String(const char* text, int length);
  String(char c, int n);
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String() {
    if (InRoom()) data = nullptr;
  }

  // Copies the length bytes of text and a zero into room, which holds at
  // least length + 1 bytes and outlives this String's hold on it, and keeps
  // the text there (the heap block held before is freed).
  void AssignInRoom(const char* text, int length, char* room);
  // Whether the text lies in room another object owns (AssignInRoom).
  bool InRoom() const { return capacity == 0 && data; }

  int Len() const { return count > 0 ? count - 1 : 0; }
  const char* AsChar() const { return data; }

  const char* Find(const char* text) const;
  const char* Find(const String& text) const { return Find(text.AsChar() ? text.AsChar() : ""); }
  bool IsPrefix(const String& prefix) const;
  bool TestPrintable() const;

  bool operator==(const String& other) const;
  bool operator!=(const String& other) const { return !(*this == other); }
  bool operator>(const String& other) const;
  bool EqualsNoCase(const String& other) const;
  bool GreaterNoCase(const String& other) const;

  String& operator+=(const String& s);
  String& operator+=(char c);
  String& operator+=(const char* text);
  String operator+(const String& s) const;
  String operator+(char c) const;
  String operator+(const char* text) const;

  String& ToLower();
  String LowerCase() const;
  String SubStr(int n, int start) const;

  static String BaseName(const String& path);
  static String GetPath(const String& path);
  static String StripExtension(const String& path);
  static String GetExtension(const String& path);
  static String Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static String VSprintf(const char* format, va_list args);
  // Ten characters from [A-Za-z0-9], drawn from the operating system's
  // secure random source: the engine uses them as connection challenges.
  static String GenerateRandom();
  static void Tokenize(const char* text, const char* delimiters, DynamicArray<String>& out);
  static void TokenizeWithLiteral(const char* text, const char* delimiters,
                                  DynamicArray<String>& out, char quote);

 private:
  void AppendBytes(const char* text, int length);
  // A copy of count bytes of text in a heap block of its own.
  void CopyToHeap(const char* text, int bytes);
};

// Byte-wise case-insensitive compare in the "C" locale (A-Z folded to a-z).
int CompareNoCase(const char* a, const char* b);
