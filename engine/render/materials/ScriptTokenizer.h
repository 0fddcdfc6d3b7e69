#pragma once
// ScriptTokenizer: the scanner of the shader scripts, and the word tables
// their statements use (blend modes serve decal and trail definitions too).
//
// NextToken reads one token: a word, or a delimiter alone. Words end at
// white space, at a delimiter ( ) , < = > [ ] { } or at "//", which starts a
// comment running to the end of the line. Text between double quotes is
// one word with everything in it but the quote marks; a word written
// against a quote mark runs on into the quoted text, and the closing quote
// ends the token (so two quote marks with nothing between read as the end
// of the text). Words are lower-cased and at most kMaxToken characters; a
// longer one is refused: NextToken answers 0 as at the end of the text, and
// Overflowed says why.
//
// A delimiter comes back twice when it follows a word directly: first as
// the delimiter of the word (Delimiter() with HasWord() true), then as a
// token of its own (HasWord() false, Token() still the word before). The
// parsers test the delimiter where a brace or '<' may come and read words
// only where they expect one.
//
// Unread puts the last token back: the next NextToken reads it again.

// String.h declares the one instantiation of DynamicArray<char> the engine
// exports; every user of that array type must see it.
#include "core/base/String.h"

class ScriptTokenizer {
 public:
  static constexpr int kMaxToken = 257;

  virtual ~ScriptTokenizer() = default;
  // 1: a token was read; 0: the end of the text (or a token too long).
  virtual int NextToken();
  // Answers 1 and is not used.
  virtual int Unused() { return 1; }

  // The text to scan: a copy of size bytes (a zero byte ends it early);
  // position, delimiters, token and quotes start afresh.
  void SetText(const char* bytes, int size);
  void Unread();

  const char* Token() const { return token; }
  // The current token's delimiter (0: none) and the one before it.
  char Delimiter() const { return delimiter; }
  char PreviousDelimiter() const { return previousDelimiter; }
  // Whether the last NextToken read a word (false: a delimiter alone).
  bool HasWord() const { return hasWord; }
  bool Overflowed() const { return overflowed; }
  // The line (from 1) where the last token started, for messages.
  int Line() const;

  // Each reads the next token and maps its word through its table (below);
  // -1 when there is no token or its word is not in the table. A delimiter
  // alone is put back.
  int ParseBlendMode();
  int ParseCompare();
  int ParseStencilOp();
  int ParseCull();
  int ParseFill();
  int ParseTexOp();
  int ParseTexArg();
  // Map a word already read; -1 when it is not in the table.
  static int ParseTexGen(const char* word);
  static int ParseAddress(const char* word);
  static int ParseFilter(const char* word);

 protected:
  // The word of the table for the next token.
  struct Word {
    const char* text;
    int value;
  };
  template <int N>
  int ParseWord(const Word (&table)[N]);
  static int Lookup(const Word* table, int count, const char* word);
  // Makes the pending token the current one.
  void Finish();

  DynamicArray<char> text;  // the whole text and its terminating zero
  int position = 0;
  int tokenStart = 0;
  char previousDelimiter = 0;
  char delimiter = 0;
  char token[kMaxToken + 1] = {};
  int tokenLength = 0;
  bool inQuotes = false;
  bool hasWord = false;
  bool overflowed = false;
};

// A tokenizer that reads nothing: its user writes one word with SetWord and
// maps it (decal and trail definitions use it for their blend modes).
class WordTokenizer final : public ScriptTokenizer {
 public:
  int NextToken() override { return 1; }
  // Copies up to kMaxToken characters of the word, lower-cased.
  void SetWord(const char* word);
};

// The stream format code of a word (see the table in ScriptTokenizer.cpp):
// "ntu" 0x233, "tu2" 0x224, else four bits a character.
int ParseStreamFormat(const char* word);
