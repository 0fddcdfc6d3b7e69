#pragma once
// GameConsole: the in-game text console and chat line, a member of the HUD
// (so there is one). Mode 0 is the console proper (scroll-back of output
// lines over an input line with prompt and cursor); modes 1 and 2 are the
// one-line "say to all" and "say to team" panels. What is typed is not
// interpreted here: a submitted line goes to the scripts' Hud_OnConsoleCommand,
// Hud_OnSayToAll or Hud_OnSayToTeam on the next engine tick (Tick), and Tab
// asks Hud_OnConsoleTab to complete the line. While closed it shows up to
// four message lines, each for 15 seconds.
//
// Layout is in units of the 1024 x 768 screen; widths are measured in the
// console font through the HUD. The text width limit of editing and of
// wrapping is trunc(W * panel width / 1024 - 20) pixels.
//
// It takes key events from the input system in the console slot while open
// (kinds 1 down, 2 repeat; every other kind is left to others). Typed text
// never holds '#' or control characters; pasted text (the clipboard's first
// line) has its control characters dropped; an input line holds at most
// kMaxInput bytes. The history keeps 200 entries, the output 100 lines.
//
// Main thread only; the Lua callbacks run inside Tick and SendEvent.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/String.h"
#include "input/system/InputLinks.h"

class HUD;
class HudPanel;

class GameConsole : public InputReceiver {
 public:
  static constexpr uint32_t kConsoleColour = 0xFFFFBA7Au;
  static constexpr int kMaxInput = 1023;
  static constexpr int kMessageLines = 4;
  static constexpr float kMessageSeconds = 15.0f;

  // The clock of message lines (seconds) and the clipboard's text; tests
  // install their own. Null restores the engine's.
  using Clock = double (*)();
  using Clipboard = std::string (*)();
  static Clock SetClock(Clock clock);
  static Clipboard SetClipboard(Clipboard clipboard);

  explicit GameConsole(HUD* owner);
  ~GameConsole() override;
  GameConsole(const GameConsole&) = delete;
  GameConsole& operator=(const GameConsole&) = delete;

  // Panel at (30, 30), 964 x 360, prompt ">"; takes the input system's
  // console slot.
  void Init();
  void Activate(bool open, int newMode);
  void Reset();
  bool IsActive() override { return active; }
  bool SendEvent(int kind, int key, void* data) override;
  void Tick();
  void Render();
  void AddLine(const String& text, uint32_t colour);
  void AddMPMessage(const String& text, uint32_t colour);
  void AddToHistory(const std::string& text);
  void SetCurrentText(const String& text);
  String GetCurrentText() const { return String(input.c_str()); }
  int GetCursorPos() const { return cursor; }
  void SetPrompt(const String& text) { prompt = text.AsChar() ? text.AsChar() : ""; }
  void SetFont(const String& name, int size);
  void SetMPMsgFont(const String& name, const String& pattern, int size);
  void SetMPMsgColor(uint32_t colour) { messageColour = colour; }
  void SetMPMsgPosition(int x, int y) {
    messageX = x;
    messageY = y;
  }
  void SetPosition(int x, int y);
  void SetSize(int w, int h);
  void Clear();

  // State, for the library and tests.
  int GetMode() const { return mode; }
  const std::string& GetShownInput() const { return shown; }
  int GetFirstShown() const { return firstShown; }
  int GetScroll() const { return scroll; }
  int GetHistoryIndex() const { return historyIndex; }
  const std::vector<std::string>& GetHistory() const { return history; }
  const std::deque<std::string>& GetOutput() const { return output; }
  const std::deque<uint32_t>& GetOutputColours() const { return outputColours; }
  const std::deque<std::string>& GetPending() const { return pending; }
  uint32_t GetMessageColour() const { return messageColour; }
  struct Message {
    std::string text;
    float time = 0.0f;
    uint32_t colour = 0;
  };
  const std::deque<Message>& GetMessages() const { return messages; }
  int TextLimit() const;

 private:
  void SelectFont();
  int Width(const std::string& text) const;
  // AddLine's wrapping: the text cut into pieces, each piece's lines into
  // the output (see GameConsole.cpp).
  void AddWrapped(std::string_view text, uint32_t colour, int limit);
  void AddWholeLines(std::string_view piece, uint32_t colour, int limit);
  void PushOutput(std::string_view line, uint32_t colour);
  // AddMPMessage's wrapping of one line (no line break in it).
  void AddMessageLine(std::string_view line, uint32_t colour, int limit);
  void PushMessage(std::string_view text, uint32_t colour);
  void InsertCharacter(int key);
  void CursorLeft();
  void CursorRight();
  void HistoryUp();
  void HistoryDown();
  void ShowWholeInput(int tailLimit);
  void RefreshShown();
  void Paste();
  void Submit();
  void ExpireMessages();
  void ScrollUp();
  void ScrollDown();
  int HalfPage() const;

  HUD* hud;
  bool active = false;
  int mode = 0;
  std::string fontName = "courbd";
  int fontSize = 20;
  std::string input;
  std::string shown;
  int firstShown = 0;
  std::string prompt;
  int messageX = 0;
  int messageY = 0;
  uint32_t messageColour = 0xFFFFFFFFu;
  std::string messageFontName = "courbd";
  std::string messageFontPattern;
  int messageFontSize = 20;
  int panelX = 0;
  int panelY = 0;
  int panelWidth = 964;
  int panelHeight = 360;
  int cursor = 0;
  int historyLimit = 200;
  int historyIndex = -1;
  int outputLimit = 100;
  int scroll = 1;
  std::deque<Message> messages;
  std::vector<std::string> history;
  std::deque<std::string> output;
  std::deque<uint32_t> outputColours;
  // Lines submitted since the last tick, oldest first.
  std::deque<std::string> pending;
  HudPanel* panel = nullptr;
  bool registered = false;
};
