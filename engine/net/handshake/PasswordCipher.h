#pragma once
// The cipher that hides a server password in the Connect command. Both
// sides run the same routine: it maps a text and a key (the server's
// 10-character challenge) to a text of the same length, and applying it
// twice with the same key gives the text back.
//
// Every character must belong to the 64-character alphabet kAlphabet
// (letters, digits, '-' and '_'); a text with any other character is
// refused. Each character becomes its index, which is combined by exclusive
// or with an RC4 keystream reduced to 64 values:
//
//   S = 0..63; K = the key's character codes repeated to 64 bytes
//   j = 0; for i in 0..63: j = (j + S[i] + K[i]) mod 64; swap S[i], S[j]
//   i = j = 0; per symbol: i = (i + 1) mod 64; j = (j + S[i]) mod 64;
//     swap S[i], S[j]; symbol ^= S[(S[i] + S[j]) mod 64]
//
// This only keeps the password off the wire as plain text; it is no
// protection against anyone who sees the challenge too.

#include "core/base/String.h"

namespace password_cipher {

extern const char kAlphabet[65];

// Whether every character of the text belongs to the alphabet.
bool Accepts(const String& text);
// The text enciphered (or deciphered) with the key; false, out unchanged,
// when the text has a character outside the alphabet.
bool Apply(const String& text, const String& key, String& out);

}  // namespace password_cipher
