/*
 * Enciphers and deciphers text with the same steps. Apply has Accepts refuse foreign characters
 * before it looks at the key, so IndexOf cannot return -1 in its last loop. Both operands of the
 * exclusive or are then below 64, and so is the result, which makes it a valid index into
 * kAlphabet.
 */
#include "net/handshake/PasswordCipher.h"

#include <cstdint>
#include <utility>

namespace password_cipher {

const char kAlphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

namespace {

int IndexOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
  if (c >= '0' && c <= '9') return 52 + (c - '0');
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

bool Accepts(const String& text) {
  for (int i = 0; i < text.Len(); ++i)
    if (IndexOf(text.AsChar()[i]) < 0) return false;
  return true;
}

bool Apply(const String& text, const String& key, String& out) {
  if (!Accepts(text)) return false;
  const int n = text.Len();
  if (n == 0) {
    out = "";
    return true;
  }
  uint8_t s[64];
  for (int i = 0; i < 64; ++i) s[i] = uint8_t(i);
  const int keyLength = key.Len();
  int j = 0;
  for (int i = 0; i < 64; ++i) {
    // The cast keeps codes above 127 from turning j negative. A key starting with 'B' (66) gives j
    // = 66 % 64 = 2 in the first round.
    const uint8_t k = keyLength > 0 ? uint8_t(key.AsChar()[i % keyLength]) : 0;
    j = (j + s[i] + k) % 64;
    std::swap(s[i], s[j]);
  }
  String result('\0', n);
  int a = 0;
  int b = 0;
  for (int x = 0; x < n; ++x) {
    a = (a + 1) % 64;
    b = (b + s[a]) % 64;
    std::swap(s[a], s[b]);
    const int symbol = IndexOf(text.AsChar()[x]) ^ s[(s[a] + s[b]) % 64];
    result[x] = kAlphabet[symbol];
  }
  // Assigned only after the last read of text, so out may be the same object as text.
  out = result;
  return true;
}

}  // namespace password_cipher
