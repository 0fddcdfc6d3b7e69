// The game console: editing, history, scrolling, message lines, the
// scripts' callbacks and drawing.
#include "ui/console/GameConsole.h"

#include <algorithm>
#include <chrono>

#include "core/script/Script.h"
#include "input/keys/KeyCodes.h"
#include "input/system/InputSystem.h"
#include "platform/sdl/SdlClipboard.h"
#include "ui/hud/HUD.h"

namespace {

enum ConsoleKey : int {
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyDelete = 46,
  kKeyV = 'V',
  kKeyClose = 223,
  kKeyEnterAlt = 252,
};

double EngineClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

GameConsole::Clock gClock = EngineClock;
GameConsole::Clipboard gClipboard = sdlvideo::GetClipboardText;

InputSystem* Input() {
  InputEngineLink* link = GetInputEngineLink();
  return link ? link->GetInputSystem() : nullptr;
}

}  // namespace

GameConsole::Clock GameConsole::SetClock(Clock clock) {
  Clock previous = gClock;
  gClock = clock ? clock : EngineClock;
  return previous;
}

GameConsole::Clipboard GameConsole::SetClipboard(Clipboard clipboard) {
  Clipboard previous = gClipboard;
  gClipboard = clipboard ? clipboard : sdlvideo::GetClipboardText;
  return previous;
}

GameConsole::GameConsole(HUD* owner) : hud(owner) {}

GameConsole::~GameConsole() {
  Clear();
  if (registered && GetInputReceiver(kReceiverConsole) == this)
    SetInputReceiver(kReceiverConsole, nullptr);
}

void GameConsole::Init() {
  SetPosition(30, 30);
  SetSize(964, 360);
  prompt = ">";
  SetInputReceiver(kReceiverConsole, this);
  registered = true;
}

void GameConsole::Activate(bool open, int newMode) {
  if (!panel) panel = MakeHudPanel();
  mode = newMode;
  if (open) Reset();
  active = open;
}

void GameConsole::Reset() {
  input.clear();
  shown.clear();
  cursor = 0;
  firstShown = 0;
  SetPosition(30, 30);
  SetSize(964, mode == 1 || mode == 2 ? 42 : 360);
  prompt = ">";
  if (InputSystem* system = Input()) {
    system->SetActionStatus(0);
    system->SetUIActionStatus(0);
  }
}

void GameConsole::SetPosition(int x, int y) {
  panelX = x;
  panelY = y;
  if (panel) panel->SetPosition(x, y);
}

void GameConsole::SetSize(int w, int h) {
  panelWidth = w;
  panelHeight = h;
  if (panel) panel->SetSize(w, h);
}

void GameConsole::SetFont(const String& name, int size) {
  fontName = name.AsChar() ? name.AsChar() : "";
  fontSize = size;
}

void GameConsole::SetMPMsgFont(const String& name, const String& pattern, int size) {
  messageFontName = name.AsChar() ? name.AsChar() : "";
  messageFontPattern = pattern.AsChar() ? pattern.AsChar() : "";
  messageFontSize = size;
}

void GameConsole::Clear() {
  messages.clear();
  delete panel;
  panel = nullptr;
  history.clear();
  output.clear();
  outputColours.clear();
}

void GameConsole::SelectFont() { hud->SetFont(fontName.c_str(), fontSize); }

int GameConsole::Width(const std::string& text) const { return hud->GetTextWidth(text.c_str()); }

int GameConsole::TextLimit() const {
  return int(float(HUD::ViewWidth()) * float(panelWidth) / 1024.0f - 20.0f);
}

void GameConsole::SetCurrentText(const String& text) {
  input = text.AsChar() ? text.AsChar() : "";
  if (input.size() > size_t(kMaxInput)) input.resize(size_t(kMaxInput));
  cursor = int(input.size());
  SelectFont();
  RefreshShown();
}

bool GameConsole::SendEvent(int kind, int key, void* /*data*/) {
  if (!active || (kind != kConsoleDown && kind != kConsoleHeld)) return false;
  SelectFont();
  InputSystem* system = Input();
  switch (key) {
    case kKeyBackspace:
      if (cursor > 0) {
        input.erase(size_t(cursor - 1), 1);
        --cursor;
      }
      break;
    case kKeyTab:
      // script calls Hud_OnConsoleTab(line), required: When Tab is pressed in the console, with the
      //   line typed so far (to complete it).
      GScript.Call("Hud_OnConsoleTab", 0, "%s", input.c_str());
      SelectFont();
      break;
    case kKeyEnter:
    case kKeyEnterAlt:
      Submit();
      return true;
    case kKeyPageUp:
      ScrollUp();
      break;
    case kKeyPageDown:
      ScrollDown();
      break;
    case kKeyLeft:
      CursorLeft();
      break;
    case kKeyUp:
      HistoryUp();
      break;
    case kKeyRight:
      CursorRight();
      break;
    case kKeyDown:
      HistoryDown();
      break;
    case kKeyDelete:
      if (cursor < int(input.size())) input.erase(size_t(cursor), 1);
      break;
    case kKeyClose:
      Activate(false, 0);
      return true;
    default: {
      const auto held = [system](int code) {
        const unsigned long status = system ? system->GetKeyStatus(code) : 0;
        return status == 1 || status == 2;
      };
      if (key == kKeyV && (held(kKeyLeftControl) || held(kKeyRightControl))) {
        Paste();
        break;
      }
      if (!system || key < 0 || key > 255 || !system->IsKeyPrintable((unsigned char)key))
        return true;
      InsertCharacter(key);
      break;
    }
  }
  RefreshShown();
  return true;
}

void GameConsole::InsertCharacter(int key) {
  const int limit = TextLimit();
  if (mode != 0 && limit < Width(input) + 10) return;
  InputSystem* system = Input();
  const char c = char(system ? system->KeyToPrintable((unsigned char)key) : 0);
  if (c == '#' || (unsigned char)c < 32 || input.size() >= size_t(kMaxInput)) return;
  input.insert(size_t(cursor), 1, c);
  ++cursor;
  if (Width(input) > limit) {
    if (cursor < firstShown + int(shown.size())) {
      const size_t rest = input.size() - size_t(firstShown);
      shown = input.substr(size_t(firstShown), rest > 0 ? rest - 1 : 0);
    } else {
      ++firstShown;
      shown = input.substr(size_t(firstShown));
    }
  }
}

void GameConsole::CursorLeft() {
  if (cursor <= 0) return;
  --cursor;
  if (cursor < firstShown) {
    --firstShown;
    shown = input.substr(size_t(firstShown));
  }
}

void GameConsole::CursorRight() {
  if (cursor >= int(input.size())) return;
  ++cursor;
  if (cursor > firstShown + int(shown.size()) && Width(input) > TextLimit() &&
      firstShown < int(input.size())) {
    ++firstShown;
    shown = input.substr(size_t(firstShown));
  }
}

void GameConsole::RefreshShown() {
  if (firstShown > int(input.size())) firstShown = int(input.size());
  if (Width(input) <= TextLimit()) {
    shown = input.substr(size_t(firstShown));
    return;
  }
  const int limit = TextLimit();
  while (!shown.empty() && Width(shown) > limit) shown.pop_back();
}

// The whole input with the cursor at its end; when it is wider than the
// limit, the shortest tail wider than tailLimit.
void GameConsole::ShowWholeInput(int tailLimit) {
  cursor = int(input.size());
  shown = input;
  firstShown = 0;
  if (Width(input) <= TextLimit()) return;
  for (int start = int(input.size()) - 1; start >= 0; --start) {
    if (Width(input.substr(size_t(start))) > tailLimit) {
      firstShown = start;
      shown = input.substr(size_t(start));
      return;
    }
  }
}

void GameConsole::AddToHistory(const std::string& text) {
  const size_t lineBreak = text.find('\n');
  if (lineBreak != std::string::npos) {
    AddToHistory(text.substr(0, lineBreak));
    AddToHistory(text.substr(lineBreak + 1));
    return;
  }
  if (!history.empty() && history.back().empty())
    history.back() = text;
  else
    history.push_back(text);
  if (int(history.size()) > historyLimit) history.erase(history.begin());
}

void GameConsole::HistoryUp() {
  if (history.empty()) return;
  if (historyIndex == -1) {
    AddToHistory(input);
    historyIndex = int(history.size()) - 2;
  } else if (historyIndex == -2) {
    history.pop_back();
    AddToHistory(input);
    historyIndex = int(history.size()) - 2;
  } else if (historyIndex > 0) {
    --historyIndex;
  }
  if (historyIndex >= 0 && historyIndex < int(history.size())) input = history[size_t(historyIndex)];
  ShowWholeInput(TextLimit());
}

void GameConsole::HistoryDown() {
  const int n = int(history.size());
  if (historyIndex >= 0 && historyIndex < n - 1) ++historyIndex;
  if (historyIndex == -1)
    input.clear();
  else if (historyIndex >= 0 && historyIndex < n)
    input = history[size_t(historyIndex)];
  if (historyIndex == n - 1) historyIndex = -2;
  ShowWholeInput(TextLimit());
}

void GameConsole::Paste() {
  std::string text = gClipboard();
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  for (const char c : text) {
    if (input.size() >= size_t(kMaxInput)) break;
    if ((unsigned char)c < 32 || c == 127) continue;
    input += c;
  }
  ShowWholeInput(TextLimit() - 12);
}

void GameConsole::Submit() {
  AddLine(String(input.c_str()), kConsoleColour);
  if (!input.empty()) {
    AddToHistory(input);
    historyIndex = -1;
    pending.push_back(input);
  }
  input.clear();
  shown.clear();
  cursor = 0;
  firstShown = 0;
  scroll = 1;
}

int GameConsole::HalfPage() const {
  const int lineHeight = hud->GetTextHeight();
  if (lineHeight <= 0) return 0;
  return int(float(HUD::ViewHeight()) * float(panelHeight) / 768.0f / float(lineHeight) / 2.0f);
}

void GameConsole::ScrollUp() {
  const int half = HalfPage();
  const int n = int(output.size());
  int s = scroll + half;
  if (s >= n - half) {
    if (half >= n) return;
    s = n - half;
  }
  scroll = s;
}

void GameConsole::ScrollDown() {
  const int half = HalfPage();
  scroll = half + 1 < scroll ? scroll - half : 1;
}

// Printed text is wrapped piece by piece, the first piece being the whole
// text. A piece is kept whole when the HUD measures it (its widest line)
// within the limit, and is then cut at its first line break, both parts
// being pieces again; any other piece is cut where its width first reaches
// the limit (never inside a '#' pair, after one byte at least), the prefix
// first. Empty pieces give no line.
//
// Done as written, every piece measures and copies all that follows it. The
// same cuts come from one walk: the part after a whole piece's line break is
// whole too (its lines are no wider), and the prefix before a cut is whole
// (it stops short of the limit), so only the text from each cut on is
// walked, and each whole piece's lines once more, alone (a line that ended
// in '#' before its break measures that '#' now).
namespace {

class WrapWalk {
 public:
  WrapWalk(std::string_view text, const GFont* font, int limit)
      : text_(text), font_(font), limit_(limit) {}

  // Where the text from `start` first measures the limit or more (the
  // HUD's measure, the widest line so far): the text's size when it never
  // does.
  size_t Reach(size_t start) {
    widest_ = line_ = 0;
    lineStart_ = start;
    size_t i = start;
    for (; i < text_.size(); ++i)
      if (Step(i) && Width() >= limit_) break;
    return i;
  }

  // Where the piece from `start` (to the text's end) is cut: its length
  // when it is kept whole.
  size_t Cut(size_t start) {
    const size_t n = text_.size();
    const size_t i = Reach(start);
    if (i >= n) return n - start;
    const size_t cut = i > start ? i - start : 1;
    if (Width() > limit_) return cut;
    // Exactly at the limit: the piece is whole unless a later line passes
    // it. A line found past it before still counts while it lies wholly
    // after this start.
    if (passedAt_ != kNone && start <= passedLine_) return cut;
    for (size_t j = i + 1; j < n; ++j)
      if (Step(j) && Width() > limit_) {
        passedAt_ = j;
        passedLine_ = lineStart_;
        return cut;
      }
    return n - start;
  }

 private:
  static constexpr size_t kNone = std::string_view::npos;

  int Width() const { return std::max(widest_, line_); }
  // One character as HUD::GetTextWidth takes it; false for a '#' pair (no
  // width, no check, never split), after which i is its second byte.
  bool Step(size_t& i) {
    const auto c = uint8_t(text_[i]);
    if (c == '\n') {
      widest_ = std::max(widest_, line_);
      line_ = 0;
      lineStart_ = i + 1;
    } else if (c == '#' && i + 1 < text_.size()) {
      ++i;
      return false;
    } else if (c >= 32 && font_) {
      line_ += font_->Advance(c);
    }
    return true;
  }

  std::string_view text_;
  const GFont* font_;
  int limit_;
  int widest_ = 0;
  int line_ = 0;
  size_t lineStart_ = 0;
  size_t passedAt_ = kNone;
  size_t passedLine_ = 0;
};

}  // namespace

void GameConsole::AddLine(const String& text, uint32_t colour) {
  if (!text.AsChar() || !*text.AsChar()) return;
  SelectFont();
  AddWrapped(text.AsChar(), colour, TextLimit());
}

void GameConsole::AddWrapped(std::string_view text, uint32_t colour, int limit) {
  WrapWalk walk(text, hud->GetCurrentFont(), limit);
  for (size_t start = 0; start < text.size();) {
    const size_t cut = walk.Cut(start);
    AddWholeLines(text.substr(start, cut), colour, limit);
    start += cut;
  }
}

void GameConsole::AddWholeLines(std::string_view piece, uint32_t colour, int limit) {
  for (size_t lineBreak = piece.find('\n'); lineBreak != std::string_view::npos;
       lineBreak = piece.find('\n')) {
    // The first line is a piece of its own, measured again; it has no
    // line break, so this goes no deeper.
    if (lineBreak > 0) AddWrapped(piece.substr(0, lineBreak), colour, limit);
    piece.remove_prefix(lineBreak + 1);
  }
  if (!piece.empty()) PushOutput(piece, colour);
}

void GameConsole::PushOutput(std::string_view line, uint32_t colour) {
  output.emplace_back(line);
  outputColours.push_back(colour);
  if (int(output.size()) > outputLimit) {
    output.pop_front();
    outputColours.pop_front();
  }
}

void GameConsole::ExpireMessages() {
  const float now = float(gClock());
  for (int i = int(messages.size()) - 1; i >= 0; --i) {
    if (now - messages[size_t(i)].time >= kMessageSeconds) {
      messages.erase(messages.begin() + i);
      return;
    }
  }
}

void GameConsole::AddMPMessage(const String& text, uint32_t colour) {
  ExpireMessages();
  SelectFont();
  const int limit = TextLimit();
  // Cut at every line break first, then each line wrapped as AddLine wraps
  // a line without one: one walk of the text, however long (only the last
  // few lines are kept, but each cut depends on those before it).
  std::string_view rest = text.AsChar() ? text.AsChar() : "";
  for (;;) {
    const size_t lineBreak = rest.find('\n');
    AddMessageLine(rest.substr(0, lineBreak), colour, limit);
    if (lineBreak == std::string_view::npos) return;
    rest.remove_prefix(lineBreak + 1);
  }
}

void GameConsole::AddMessageLine(std::string_view line, uint32_t colour, int limit) {
  if (line.empty()) return PushMessage(line, colour);
  WrapWalk walk(line, hud->GetCurrentFont(), limit);
  for (size_t start = 0; start < line.size();) {
    const size_t cut = walk.Cut(start);
    PushMessage(line.substr(start, cut), colour);
    start += cut;
  }
}

void GameConsole::PushMessage(std::string_view text, uint32_t colour) {
  if (int(messages.size()) >= kMessageLines) messages.pop_front();
  messages.push_back(Message{std::string(text), float(gClock()), colour});
}

void GameConsole::Tick() {
  while (!pending.empty()) {
    const std::string line = std::move(pending.front());
    pending.pop_front();
    if (line.empty()) continue;
    // script calls Hud_OnSayToAll(line), required: For a line typed in the console's say-to-all
    //   mode.
    // script calls Hud_OnSayToTeam(line, colour), required: For a line typed in the console's
    //   say-to-team mode.
    // script calls Hud_OnConsoleCommand(line), required: For a line typed into the console (and the
    //   dedicated-server launcher's Console tab): the game runs or answers it.
    if (mode == 1)
      GScript.Call("Hud_OnSayToAll", 0, "%s", line.c_str());
    else if (mode == 2)
      GScript.Call("Hud_OnSayToTeam", 0, "%s,%d", line.c_str(), int32_t(0xFF00FF00u));
    else
      GScript.Call("Hud_OnConsoleCommand", 0, "%s", line.c_str());
  }
}

void GameConsole::Render() {
  ExpireMessages();
  const float sx = float(HUD::ViewWidth()) / 1024.0f;
  const float sy = float(HUD::ViewHeight()) / 768.0f;
  if (!active) {
    if (messages.empty()) return;
    hud->SetFont(messageFontName.c_str(), messageFontPattern.empty() ? nullptr
                                                                     : messageFontPattern.c_str(),
                 messageFontSize);
    const int lineHeight = hud->GetTextHeight();
    for (size_t i = 0; i < messages.size(); ++i) {
      const Message& message = messages[i];
      const int x = int(10.0f * sx + float(int(sx * float(messageX))));
      const int y = int(10.0f * sy + float(int(sy * float(messageY))) + float(int(i) * lineHeight));
      hud->Print(x + 1, y + 1, message.text.c_str(), 0xFF000000u, false, 1.0f, 800, 600);
      hud->Print(x, y, message.text.c_str(),
                 message.colour == 0xFFFFFFFFu ? messageColour : message.colour, false, 1.0f, 800,
                 600);
    }
    return;
  }
  SelectFont();
  const int lineHeight = hud->GetTextHeight();
  const int py = int(sy * float(panelY));
  const int ih = int(sy * float(panelHeight)) - (mode == 1 || mode == 2 ? 12 : 20);
  const int tx = int(10.0f * sx + float(int(sx * float(panelX))));
  if (panel) panel->Render();
  if (mode == 0 && !output.empty()) {
    int k = 2;
    for (int line = int(output.size()) - scroll; line >= 0; --line, ++k) {
      const int y = py + ih - k * lineHeight + 10;
      if (y < py) break;
      if (line < int(output.size()))
        hud->Print(tx, y, output[size_t(line)].c_str(), outputColours[size_t(line)], false, 1.0f,
                   800, 600);
    }
  }
  const int y = py + ih - lineHeight + 10;
  hud->Print(tx, y, prompt.c_str(), kConsoleColour, false, 1.0f, 800, 600);
  const int promptWidth = Width(prompt);
  hud->Print(tx + promptWidth, y, shown.c_str(), kConsoleColour, false, 1.0f, 800, 600);
  const int from = std::min(firstShown, int(input.size()));
  const int to = std::max(from, std::min(cursor, int(input.size())));
  const int cursorX = tx + promptWidth + Width(input.substr(size_t(from), size_t(to - from)));
  hud->Print(cursorX, y, "_", kConsoleColour, false, 1.0f, 800, 600);
}
