#include "input/keys/KeyCodes.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Physical keys are USB HID keyboard usages (page 7). The keys listed are
// those of a 102/105-key keyboard that had a code on the original path;
// every other usage stays 0.
struct KeyPair {
  int usage;
  int code;
};

constexpr KeyPair kKeys[] = {
    // Letters A-Z and digits are filled in a loop below.
    {40, 13},    // Return
    {41, 27},    // Escape
    {42, 8},     // Backspace
    {43, 9},     // Tab
    {44, 32},    // Space
    {45, 189},   // - _
    {46, 187},   // = +
    {47, 219},   // [ {
    {48, 221},   // ] }
    {49, 220},   // \ |
    {50, 220},   // the ISO key left of Return: the same scan code as \ on the old path
    {51, 186},   // ; :
    {52, 222},   // ' "
    {53, 223},   // the key left of 1, always 223
    {54, 188},   // , <
    {55, 190},   // . >
    {56, 191},   // / ?
    {57, 20},    // Caps Lock
    {71, 145},   // Scroll Lock
    {72, 19},    // Pause
    {73, 45},    // Insert
    {74, 36},    // Home
    {75, 33},    // Page Up
    {76, 46},    // Delete
    {77, 35},    // End
    {78, 34},    // Page Down
    {79, 39},    // Right
    {80, 37},    // Left
    {81, 40},    // Down
    {82, 38},    // Up
    {83, 144},   // Num Lock
    {84, 111},   // keypad /
    {85, 106},   // keypad *
    {86, 109},   // keypad -
    {87, 107},   // keypad +
    {88, 252},   // keypad Enter
    {98, 96},    // keypad 0 (89-97, keypad 1-9, in the loop)
    {99, 110},   // keypad .
    {224, 162},  // Left Control
    {225, 160},  // Left Shift
    {226, 164},  // Left Alt
    {228, 163},  // Right Control
    {229, 161},  // Right Shift
    {230, 165},  // Right Alt (AltGr)
};

constexpr int kUsageCount = kScancodeCount;

constexpr std::array<unsigned char, kUsageCount> MakeTable() {
  std::array<unsigned char, kUsageCount> table{};
  for (int i = 0; i < 26; ++i) table[4 + i] = static_cast<unsigned char>('A' + i);
  for (int i = 0; i < 9; ++i) table[30 + i] = static_cast<unsigned char>('1' + i);
  table[39] = '0';
  for (int i = 0; i < 12; ++i) table[58 + i] = static_cast<unsigned char>(112 + i);  // F1-F12
  for (int i = 0; i < 9; ++i) table[89 + i] = static_cast<unsigned char>(97 + i);    // keypad 1-9
  for (const KeyPair& pair : kKeys) table[pair.usage] = static_cast<unsigned char>(pair.code);
  return table;
}

constexpr std::array<unsigned char, kUsageCount> kTable = MakeTable();

// Windows language identifiers (primary language | sublanguage << 10) of
// the locales players are likely to have; a language alone gives its
// default sublanguage.
struct LocaleLanguage {
  const char* name;
  unsigned id;
};

constexpr LocaleLanguage kLocales[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0c09}, {"en_CA", 0x1009}, {"en_IE", 0x1809}, {"en_NZ", 0x1409},
    {"de_AT", 0x0c07}, {"de_CH", 0x0807}, {"de_LU", 0x1007}, {"fr_BE", 0x080c}, {"fr_CA", 0x0c0c},
    {"fr_CH", 0x100c}, {"nl_BE", 0x0813}, {"pt_BR", 0x0416}, {"es_MX", 0x080a}, {"es_AR", 0x2c0a},
    {"it_CH", 0x0810}, {"sv_FI", 0x081d}, {"zh_TW", 0x0404}, {"zh_HK", 0x0c04}, {"zh_CN", 0x0804},
    {"en", 0x0409},    {"de", 0x0407},    {"fr", 0x040c},    {"es", 0x0c0a},    {"it", 0x0410},
    {"pt", 0x0816},    {"nl", 0x0413},    {"sv", 0x041d},    {"fi", 0x040b},    {"da", 0x0406},
    {"nb", 0x0414},    {"nn", 0x0814},    {"no", 0x0414},    {"pl", 0x0415},    {"cs", 0x0405},
    {"sk", 0x041b},    {"hu", 0x040e},    {"ro", 0x0418},    {"ru", 0x0419},    {"uk", 0x0422},
    {"be", 0x0423},    {"bg", 0x0402},    {"el", 0x0408},    {"tr", 0x041f},    {"hr", 0x041a},
    {"sl", 0x0424},    {"sr", 0x081a},    {"et", 0x0425},    {"lv", 0x0426},    {"lt", 0x0427},
    {"is", 0x040f},    {"ja", 0x0411},    {"ko", 0x0412},    {"zh", 0x0804},    {"he", 0x040d},
    {"ar", 0x0401},    {"ca", 0x0403},    {"eu", 0x042d},    {"gl", 0x0456},
};

constexpr unsigned kUSEnglish = 0x0409;

const LocaleLanguage* FindLocale(const char* locale, size_t length) {
  for (const LocaleLanguage& entry : kLocales)
    if (std::strlen(entry.name) == length && std::strncmp(entry.name, locale, length) == 0)
      return &entry;
  return nullptr;
}

}  // namespace

const std::array<unsigned char, kScancodeCount> keycodes_detail::kCodeOfScancode = kTable;

int ScancodeFromKeyCode(int code) {
  if (code <= 0 || code >= kKeyCodeCount) return 0;
  if (code == kKeyShift) code = kKeyLeftShift;
  if (code == kKeyControl) code = kKeyLeftControl;
  if (code == kKeyAlt) code = kKeyLeftAlt;
  for (int usage = 0; usage < kUsageCount; ++usage)
    if (kTable[usage] == code) return usage;
  return 0;
}

int KeyCodeFromButton(int button) {
  switch (button) {
    case 0:
      return kKeyMouseLeft;
    case 1:
      return kKeyMouseRight;
    case 2:
      return kKeyMouseMiddle;
    default:
      return kKeyNone;
  }
}

unsigned KeyboardLayoutFromLocale(const char* locale) {
  unsigned language = kUSEnglish;
  if (locale) {
    // "ll_CC.codeset@modifier": the language and country first, then the
    // language alone.
    const LocaleLanguage* entry = FindLocale(locale, std::strcspn(locale, ".@"));
    if (!entry) entry = FindLocale(locale, std::strcspn(locale, "_.@"));
    if (entry) language = entry->id;
  }
  return language << 16 | language;
}

const char* KeyboardLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}
