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
  String(const String& other) = default;
  String(String&& other) noexcept = default;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept = default;
  ~String() = default;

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
};

// Byte-wise case-insensitive compare in the "C" locale (A-Z folded to a-z).
int CompareNoCase(const char* a, const char* b);
