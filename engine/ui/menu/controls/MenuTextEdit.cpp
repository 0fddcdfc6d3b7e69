// The menus' text field, password field and number field.
#include "ui/menu/controls/MenuTextEdit.h"

#include <algorithm>
#include <cstdio>

#include "core/script/Script.h"
#include "core/script/ScriptReportedCall.h"
#include "input/system/InputSystem.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/menu/controls/ControlSupport.h"

using namespace menucontrols;

namespace {

// Edits a line of bytes in which '#' and a hex digit form a colour code for the text after it, and
// draws it as text or as stars. SendEvent is the way in: a release of code 1 goes to OnRelease,
// which turns editMode on or off, and keys reach OnKey only while it is on. Typing and deleting
// change edit and cursor together and then call Tidy, as Render does, so that the cursor does not
// rest inside a code. Enter stores the text in the script table Cfg. The items named here decide
// whether a click ends editing.
const char* const kHelpers[4] = {"ColorPicker", "CharPicker", "OKButton", "BackButton"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

char Hex(int colour) { return "0123456789abcdef"[colour & 15]; }

// The colour of the last code in the text, 0 without one.
int LastColour(const std::string& text) {
  // A '#' at the very end has no digit and counts as colour 0; "ab#3cd" gives 3.
  const size_t at = text.rfind('#');
  return at == std::string::npos || at + 1 >= text.size() ? 0 : HexDigit(text[at + 1]);
}

// Whether the text ends with a colour code.
bool EndsWithCode(const std::string& text) {
  return text.size() >= 2 && text[text.size() - 2] == '#';
}

}  // namespace

void MenuItemTextEdit::SetEditText(const String& value) {
  edit = MenuText(value);
  // The cut may split a code and leave a lone '#' at the end, which Tidy drops later.
  if (edit.size() > size_t(kMaxText)) edit.resize(size_t(kMaxText));
  cursor = int(edit.size());
}

void MenuItemTextEdit::SetCurrColor(int colour) {
  if (colour >= 0 && colour < 16) currentColour = colour;
}

// Counts characters without their codes: '#' and the byte after it are skipped, so "#3ab" has
// length 2. OnPrintable holds this number, not the byte count, to maxLength.
int MenuItemTextEdit::GetTextLength() const {
  int length = 0;
  for (size_t i = 0; i < edit.size(); ++i) {
    if (edit[i] == '#') {
      ++i;
      continue;
    }
    ++length;
  }
  return length;
}

// Looks back from the cursor for the nearest '#', including one right at the cursor: in "#1ab#2c"
// cursor 3 gives 1 and cursor 4 gives 2. Render refreshes the result, and OnPrintable uses it for
// a space typed in front of a player name's text.
void MenuItemTextEdit::FindUnderCursorColor() {
  underCursorColour = 0;
  if (type != kItemTextEdit || edit.empty()) return;
  for (int i = std::min(cursor, int(edit.size()) - 1); i >= 0; --i) {
    if (edit[size_t(i)] != '#') continue;
    if (size_t(i) + 1 < edit.size()) underCursorColour = HexDigit(edit[size_t(i) + 1]);
    return;
  }
}

void MenuItemTextEdit::Tidy() {
  if (!edit.empty() && edit.back() == '#' && !EndsWithCode(edit)) edit.pop_back();
  cursor = std::max(0, std::min(cursor, int(edit.size())));
  // Never between '#' and its digit.
  if (cursor > 0 && cursor < int(edit.size()) && edit[size_t(cursor) - 1] == '#' &&
      (cursor < 2 || edit[size_t(cursor) - 2] != '#'))
    ++cursor;
}

// The cursor rests after a code, not before it, so stepping back over a character also crosses the
// code that follows it: in "ab#3c" it goes from 4 to 1. A code at the start of the text is not
// crossed.
void MenuItemTextEdit::OnCursorLeft() {
  const int p = cursor;
  if (p == 0 || (p == 2 && edit[0] == '#')) return;
  cursor = p >= 2 && edit[size_t(p) - 2] == '#' ? std::max(0, p - 3) : p - 1;
}

void MenuItemTextEdit::OnCursorRight() {
  const int n = int(edit.size());
  const int p = cursor;
  if (p >= n) return;
  // The mirror of OnCursorLeft: in "ab#3c" position 1 goes to 4, past 'b' and the code.
  cursor = p + 1 < n && edit[size_t(p) + 1] == '#' ? std::min(n, p + 3) : p + 1;
}

void MenuItemTextEdit::OnBackspace() {
  const int p = cursor;
  const int n = int(edit.size());
  if (edit.empty() || p <= 0 || p > n) return;
  const std::string& t = edit;
  // Here the character to delete is the first one after its code. In "a#3bc" with the cursor at 4
  // only 'b' goes; in "a#3b" the code would have nothing left to colour, so both go and "a"
  // remains.
  if (p > 2 && t[size_t(p) - 3] == '#') {
    if (p < n && t[size_t(p)] != ' ' && t[size_t(p)] != '#') {
      // The code then colours the next byte.
      edit.erase(size_t(p) - 1, 1);
      cursor = p - 1;
    } else {
      edit.erase(size_t(p) - 3, 3);
      cursor = p - 3;
    }
  } else if (p >= 2 && t[size_t(p) - 2] == '#') {
    // Just after a code: the code stays.
    if (p >= 5 && t[size_t(p) - 5] == '#') {
      // The character before the code goes together with its own code: "#1a#2b" with the cursor at
      // 5 becomes "#2b" with the cursor at 2.
      edit.erase(size_t(p) - 5, 3);
      cursor = p - 3;
    } else if (p >= 3) {
      edit.erase(size_t(p) - 3, 1);
      cursor = p - 1;
    }
  } else {
    edit.erase(size_t(p) - 1, 1);
    cursor = p - 1;
  }
  Tidy();
}

void MenuItemTextEdit::OnDelete() {
  const int p = cursor;
  if (edit.empty() || p < 0 || p >= int(edit.size())) return;
  edit.erase(size_t(p), 1);
  // When the code before the cursor now meets another code, it colours nothing and is removed. The
  // cursor keeps its number and so lands after the second code: "#1a#2b" at 2 becomes "#2b", still
  // at 2.
  if (size_t(p) < edit.size() && edit[size_t(p)] == '#' && p >= 2 && edit[size_t(p) - 2] == '#')
    edit.erase(size_t(p) - 2, 2);
  if (edit.size() == 2 && edit[0] == '#' && cursor >= 2) {
    // A lone code before the cursor and nothing after it.
    edit.clear();
    cursor = 0;
  }
  Tidy();
}

void MenuItemTextEdit::OnPrintable(unsigned char key, bool translate) {
  if (maxLength != 0 && GetTextLength() >= maxLength) return;
  unsigned char ch = key;
  if (translate) {
    InputSystem* input = MenuInput();
    if (!input) return;
    ch = input->KeyToPrintable(key);
  }
  if (ch < 0x20 || ch > 0x7F || ch == '#') return;
  const int p = std::max(0, std::min(cursor, int(edit.size())));
  std::string left = edit.substr(0, size_t(p));
  std::string right = edit.substr(size_t(p));
  if (EndsWithCode(left)) {
    // The code goes with the text after the cursor.
    right.insert(0, left, left.size() - 2, 2);
    left.resize(left.size() - 2);
  }
  std::string composed;
  int moved = 0;
  const char code[2] = {'#', Hex(currentColour)};
  if (ch == ' ') {
    if (name == String("PlayerName") && !right.empty() && right[0] != ' ' && right[0] != '#') {
      // The text after the space keeps the colour it had.
      composed = left + " #" + Hex(underCursorColour) + right;
      moved = 3;
    } else {
      composed = left + " " + right;
      moved = 1;
    }
  } else {
    // The colour before the new character, the colour after it and the chosen one decide which
    // codes must be written around it.
    const int b = LastColour(left);
    const int a = right.size() >= 2 && right[0] == '#' ? HexDigit(right[1]) : b;
    const int g = currentColour;
    if (b == g) {
      composed = left + char(ch) + right;
      moved = 1;
    } else if (a == g) {
      // The following text already starts with this colour's code, so the new character goes in
      // behind that code: 'x' in colour 2 typed into "a#2b" at 3 gives "a#2xb" with the cursor at
      // 4.
      right.erase(0, 2);
      composed = left + std::string(code, 2) + char(ch) + right;
      moved = 1;
    } else if (a == b && !right.empty()) {
      // Typing inside a run of one colour splits it, and the rest gets its old colour back: 'x' in
      // colour 3 typed into "ab" at 1 gives "a#3x#0b" with the cursor at 6.
      composed = left + std::string(code, 2) + char(ch) + '#' + Hex(b) + right;
      moved = 5;
    } else {
      composed = left + std::string(code, 2) + char(ch) + right;
      moved = 3;
    }
  }
  // The new text is built aside, so one over kMaxText bytes, codes included, is dropped whole and
  // edit stays as it was.
  if (composed.size() > size_t(kMaxText)) return;
  edit = composed;
  cursor = p + moved;
  Tidy();
}

void MenuItemTextEdit::OnEnter() {
  PlaySound("menu/menu/key-set");
  if (editMode) {
    if (VexMenu* menu = GetMainMenu()) menu->SetActiveTextEdit(false);
    editMode = false;
  }
  StoreInConfig();
}

void MenuItemTextEdit::StoreInConfig() const {
  if (configOption.Len() == 0) return;
  lua_State* L = GScript.GetState();
  if (!L || !lua_checkstack(L, 4)) return;
  const int top = lua_gettop(L);
  lua_getglobal(L, "Cfg");
  if (lua_istable(L, -1)) {
    // Cfg[option] = text; Cfg:Save()
    lua_pushstring(L, MenuText(configOption));
    lua_pushlstring(L, edit.data(), edit.size());
    lua_settable(L, -3);
    lua_getfield(L, -1, "Save");
    lua_pushvalue(L, -2);
    CallScriptReported(GScript, 1, 0);
  }
  // Clears whatever is left on the stack, whether or not Cfg was a table.
  lua_settop(L, top);
}

bool MenuItemTextEdit::HelperUnderMouse(int* present) const {
  VexMenu* menu = GetMainMenu();
  bool over = false;
  int count = 0;
  for (const char* helper : kHelpers) {
    MenuItem* item = menu ? menu->FindItem(helper) : nullptr;
    if (!item) continue;
    ++count;
    if (item->CheckIfUnderMouse()) over = true;
  }
  if (present) *present = count;
  return over;
}

void MenuItemTextEdit::OnRelease() {
  VexMenu* menu = GetMainMenu();
  if (underMouse && !editMode) {
    // Another field being edited is confirmed before this one starts.
    if (menu) menu->AcceptActiveTextEdit();
    if (menu) menu->SetActiveTextEdit(true);
    editMode = true;
    cursor = int(edit.size());
    return;
  }
  int present = 0;
  const bool over = HelperUnderMouse(&present);
  // Editing goes on while the mouse is over one of four helpers, or when only one to three of them
  // are on the page. With none there, a release ends it even on the field itself. This way out
  // does not call StoreInConfig.
  if ((present == 4 && !over) || present == 0) {
    // The editMode test keeps a field that is not being edited from clearing the menu's state on
    // behalf of another.
    if (editMode && menu) menu->SetActiveTextEdit(false);
    editMode = false;
  }
}

bool MenuItemTextEdit::OnKey(int code) {
  switch (code) {
    case 36:
      OnHome();
      return true;
    case 35:
      OnEnd();
      return true;
    case 37:
      OnCursorLeft();
      return true;
    case 39:
      OnCursorRight();
      return true;
    case 13:
      OnEnter();
      return true;
    case 8:
      OnBackspace();
      return true;
    case 46:
      OnDelete();
      return true;
    default:
      break;
  }
  InputSystem* input = MenuInput();
  // A printable key counts as taken even when OnPrintable refuses the character, for instance at
  // full length.
  if (code < 0 || code > 255 || !input || !input->IsKeyPrintable((unsigned char)code)) return false;
  OnPrintable((unsigned char)code, true);
  return true;
}

bool MenuItemTextEdit::SendEvent(MenuEvent kind, int code, void*) {
  if (disabled) return false;
  if (kind == kMenuRelease && code == 1) {
    OnRelease();
    return false;
  }
  if (!editMode || code == 121) return false;
  if (kind != kMenuPress && kind != kMenuHeld) return underMouse;
  // A click on a picker or a dialogue button is theirs.
  if (code == 1 && HelperUnderMouse(nullptr)) return false;
  return OnKey(code);
}

bool MenuItemNumEdit::OnKey(int code) {
  // An empty number becomes "0" before Enter stores it.
  if (code == 13 && edit.empty()) SetEditText("0");
  if (code == 13 || code == 36 || code == 35 || code == 37 || code == 39 || code == 8 || code == 46)
    return MenuItemTextEdit::OnKey(code);
  InputSystem* input = MenuInput();
  if (code < 0 || code > 255 || !input || !input->IsKeyPrintable((unsigned char)code)) return false;
  // Only the digits are typed; other printable keys are swallowed.
  if (code >= '0' && code <= '9') OnPrintable((unsigned char)code, true);
  return true;
}

void MenuItemTextEdit::CalcSize() {
  MenuItem::CalcSize();
  if (!SelectBigFont()) return;
  HUD* hud = MenuHud();
  // A text field reserves room for maxLength letters as wide as 'W', so typing does not change its
  // width; the other kinds grow with their text. The " _" added below leaves room for the cursor
  // mark.
  if (type == kItemTextEdit)
    width = hud->GetTextWidth("W") * maxLength;
  else
    width += hud->GetTextWidth(edit.c_str());
  width += hud->GetTextWidth(" _");
}

void MenuItemTextEdit::PrintShadowed(int x, int y, const char* line, uint32_t colour) const {
  HUD* hud = MenuHud();
  if (drawShadow)
    hud->Print(x + 1, y + 1, line, CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
  hud->Print(x, y, line, CalcTransColor(colour), false, 1.0f, 800, 600);
}

void MenuItemTextEdit::Render() {
  if (!visible) return;
  MenuItem::Render();
  FindUnderCursorColor();
  if (!SelectBigFont()) return;
  HUD* hud = MenuHud();
  const uint32_t hover = underMouse ? colours[2] : colours[0];
  const uint32_t captionColour = disabled ? colours[1] : hover;
  const uint32_t valueColour = disabled ? colours[1] : editMode ? colours[1] : hover;
  const char* caption = MenuText(text);
  PrintShadowed(pixelX, pixelY, caption, captionColour);
  const int x = pixelX + hud->GetTextWidth(caption) + hud->GetTextWidth(" ");
  // Has to come before the cursor is used below, so that the measured part does not end in the
  // middle of a code.
  Tidy();
  if (name == String("PlayerName")) {
    // The name in its own colours; the shadow without them.
    if (drawShadow)
      hud->Print(x + 1, pixelY + 1, MenuText(HUD::StripColorInfo(String(edit.c_str()))),
                 CalcTransColor(0x50000000u), false, 1.0f, 800, 600);
    hud->Print(x, pixelY, edit.c_str(), CalcTransColor(colours[0]), false, 1.0f, 800, 600);
  } else {
    // The switch belongs to the HUD, which other items draw with too, so its former state is put
    // back afterwards.
    const bool multi = hud->IsMultiColor();
    hud->UseMultiColor(false);
    PrintShadowed(x, pixelY, edit.c_str(), valueColour);
    hud->UseMultiColor(multi);
  }
  if (!editMode) return;
  const std::string before = edit.substr(0, size_t(cursor));
  PrintShadowed(x + hud->GetTextWidth(before.c_str()), pixelY, "_", colours[0]);
}

void MenuItemPassword::Render() {
  if (!visible) return;
  MenuItem::Render();
  if (!SelectBigFont()) return;
  HUD* hud = MenuHud();
  const uint32_t colour = disabled || editMode ? colours[1] : underMouse ? colours[2] : colours[0];
  const char* caption = MenuText(text);
  PrintShadowed(pixelX, pixelY, caption, colour);
  const int x = pixelX + hud->GetTextWidth(caption) + hud->GetTextWidth(" ");
  const std::string stars(std::min(edit.size(), size_t(kMaxStars)), '*');
  PrintShadowed(x, pixelY, stars.c_str(), colour);
  // The mark stands at the right end of the item, not at the cursor. CalcSize measured that width
  // from the real text, not from the stars.
  if (editMode) PrintShadowed(pixelX + width - hud->GetTextWidth("_"), pixelY, "_", colour);
}
