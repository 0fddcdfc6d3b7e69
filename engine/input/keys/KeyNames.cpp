// Key names: the three tables of every key code and the input system's
// lookups between names and codes.
#include "input/keys/KeyNames.h"

#include "core/script/ScriptObject.h"
#include "input/system/InputSystem.h"

namespace {

// The named keys. The localized name is the text of TXT.Keys[entry]; keys
// without an entry show their English name in every language.
struct KeyName {
  // Used as an unchecked index into the three 256-entry tables, so it must stay within 0-255.
  int code;
  // Null means the key has no TXT.Keys entry and its English name is shown instead, as for F1 or
  // ";".
  const char* entry;
  // Also the text GetKeyByName matches, so changing it breaks the lookup of names already written
  // with the old spelling.
  const char* english;
  // The text GetKeyByShortName matches, which is how INP.BindKeyCommand finds its key.
  const char* shortName;
};

// The rows may stand in any order because each code occurs once. English names must differ from
// each other even without case, and so must short names: a lookup stops at the lowest code that
// matches and would never reach the second key.
constexpr KeyName kKeyNames[] = {
    {1, "LeftMouseButton", "Left Mouse Button", "LMB"},
    {2, "RightMouseButton", "Right Mouse Button", "RMB"},
    {4, "MiddleMouseButton", "Middle Mouse Button", "MMB"},
    {8, "Backspace", "Backspace", "Backspace"},
    {9, "Tab", "Tab", "Tab"},
    {13, "Return", "Return", "Return"},
    {16, "Shift", "Shift", "Shift"},
    {17, "Control", "Control", "Control"},
    {19, "Pause", "Pause", "Pause"},
    {20, "CapsLock", "Caps Lock", "CapsLock"},
    {27, "Escape", "Escape", "Escape"},
    {32, "Space", "Space", "Space"},
    {33, "PageUp", "Page Up", "PgUp"},
    {34, "PageDown", "Page Down", "PgDown"},
    {35, "End", "End", "End"},
    {36, "Home", "Home", "Home"},
    {37, "CursorLeft", "Cursor Left", "Left"},
    {38, "CursorUp", "Cursor Up", "Up"},
    {39, "CursorRight", "Cursor Right", "Right"},
    {40, "CursorDown", "Cursor Down", "Down"},
    {44, "PrintScreen", "PrintScreen", "PrintScreen"},
    {45, "Insert", "Insert", "Insert"},
    {46, "Delete", "Delete", "Delete"},
    {91, "LeftMenu", "Left Menu", "LMenu"},
    {92, "RightMenu", "Right Menu", "RMenu"},
    {93, "FarRightMenu", "Far Right Menu", "FRMenu"},
    {96, "Numpad0", "Numpad 0", "Numpad0"},
    {97, "Numpad1", "Numpad 1", "Numpad1"},
    {98, "Numpad2", "Numpad 2", "Numpad2"},
    {99, "Numpad3", "Numpad 3", "Numpad3"},
    {100, "Numpad4", "Numpad 4", "Numpad4"},
    {101, "Numpad5", "Numpad 5", "Numpad5"},
    {102, "Numpad6", "Numpad 6", "Numpad6"},
    {103, "Numpad7", "Numpad 7", "Numpad7"},
    {104, "Numpad8", "Numpad 8", "Numpad8"},
    {105, "Numpad9", "Numpad 9", "Numpad9"},
    {106, "NumpadMultiply", "Numpad *", "NumpadMulti"},
    {107, "NumpadAdd", "Numpad +", "NumpadAdd"},
    {109, "NumpadMinus", "Numpad -", "NumpadSub"},
    {110, "NumpadDecimal", "Numpad .", "NumpadDec"},
    {111, "NumpadDivide", "Numpad /", "NumpadDiv"},
    {112, nullptr, "F1", "F1"},
    {113, nullptr, "F2", "F2"},
    {114, nullptr, "F3", "F3"},
    {115, nullptr, "F4", "F4"},
    {116, nullptr, "F5", "F5"},
    {117, nullptr, "F6", "F6"},
    {118, nullptr, "F7", "F7"},
    {119, nullptr, "F8", "F8"},
    {120, nullptr, "F9", "F9"},
    {121, nullptr, "F10", "F10"},
    {122, nullptr, "F11", "F11"},
    {123, nullptr, "F12", "F12"},
    {144, "NumLock", "NumLock", "NumLock"},
    {145, "ScrollLock", "ScrollLock", "ScrollLock"},
    {160, "LeftShift", "Left Shift", "LShift"},
    {161, "RightShift", "Right Shift", "RShift"},
    {162, "LeftCtrl", "Left Ctrl", "LCtrl"},
    {163, "RightCtrl", "Right Ctrl", "RCtrl"},
    {164, "LeftAlt", "Left Alt", "LAlt"},
    {165, "RightAlt", "Right Alt", "RAlt"},
    {186, nullptr, ";", "Semicolon"},
    {187, nullptr, "=", "Plus"},
    {188, nullptr, ",", "Comma"},
    {189, nullptr, "-", "Minus"},
    {190, nullptr, ".", "Period"},
    {191, nullptr, "/", "Slash"},
    {192, nullptr, "~", "Tilde"},
    {219, nullptr, "[", "LBracket"},
    {220, nullptr, "\\", "BSlash"},
    {221, nullptr, "]", "RBracket"},
    {222, nullptr, "'", "Quote"},
    {252, "NumpadEnter", "Numpad Enter", "NumpadEnter"},
    {253, "MouseWheelForward", "Mouse Wheel Forward", "WheelFwd"},
    {254, "MouseWheelBack", "Mouse Wheel Back", "WheelBack"},
};

// The text of a string value; empty for anything else (a missing entry).
String TextOf(const ScriptObject& value) {
  return String(value.IsString() ? value.GetString() : "");
}

// Scans upwards from code 0 and ignores case, so "numpad enter" gives 252. The result 0 means both
// "no key" and "not found"; "None" itself matches at code 0, so the two agree.
int FindName(const String* names, const String& name) {
  // A String without text is compared as an empty one, since CompareNoCase needs a real pointer.
  const char* wanted = name.AsChar() ? name.AsChar() : "";
  for (int code = 0; code < kKeyCodeCount; ++code) {
    const char* have = names[code].AsChar();
    // Entries that hold no text are passed over and can't match.
    if (have && CompareNoCase(have, wanted) == 0) return code;
  }
  return 0;
}

}  // namespace

// A code outside 0-255 gives a default String, whereas a code in range without a name gives the
// text of TXT.None.
String InputSystem::GetKeyName(int code) const {
  return IsKeyCode(code) ? localizedNames[code] : String();
}

String InputSystem::GetKeyNameEng(int code) const {
  return IsKeyCode(code) ? englishNames[code] : String();
}

String InputSystem::GetShortName(int code) const {
  return IsKeyCode(code) ? shortNames[code] : String();
}

// Searches the English table, so the result doesn't depend on the language of the TXT texts.
int InputSystem::GetKeyByName(const String& name) const { return FindName(englishNames, name); }

int InputSystem::GetKeyByShortName(const String& name) const { return FindName(shortNames, name); }

// Goes by way of the code: "Page Up" finds 33, whose localized name is returned. An unknown name
// becomes code 0 and so gives the text of TXT.None.
String InputSystem::GetKeyNameByEngName(const String& name) const {
  return GetKeyName(GetKeyByName(name));
}

// "Left Ctrl" finds 162 and gives "LCtrl"; an unknown name ends at code 0, whose short name is
// "None".
String InputSystem::GetShortNameByEngName(const String& name) const {
  return GetShortName(GetKeyByName(name));
}

// Fills in layers: defaults for every code, then digits and letters, then the named keys, each
// layer replacing the defaults beneath it. The array references make the compiler insist on tables
// of exactly kKeyCodeCount entries.
void FillKeyNames(const ScriptObject& txt, String (&localized)[kKeyCodeCount],
                  String (&english)[kKeyCodeCount], String (&shortNames)[kKeyCodeCount]) {
  const ScriptObject keys = txt["Keys"];
  const String none = TextOf(txt["None"]);
  // Resetting every code first means a second call leaves no names behind from the earlier TXT
  // table.
  for (int code = 0; code < kKeyCodeCount; ++code) {
    localized[code] = none;
    english[code] = "None";
    shortNames[code] = "None";
  }
  auto nameAll = [&](int code, const String& name) {
    localized[code] = name;
    english[code] = name;
    shortNames[code] = name;
  };
  // The codes of digits and letters equal their ASCII characters ('0' is 48, 'A' is 65), so the
  // character serves as both index and name. No row of kKeyNames uses these codes, so the next
  // loop leaves them alone.
  for (char c = '0'; c <= '9'; ++c) nameAll(c, String(c, 1));
  for (char c = 'A'; c <= 'Z'; ++c) nameAll(c, String(c, 1));
  for (const KeyName& key : kKeyNames) {
    // An entry named here but missing from TXT.Keys puts an empty text over the TXT.None default;
    // it doesn't fall back to the English name.
    localized[key.code] = key.entry ? TextOf(keys[key.entry]) : String(key.english);
    english[key.code] = key.english;
    shortNames[key.code] = key.shortName;
  }
}
