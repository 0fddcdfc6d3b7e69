/*
 * Turns the input system's active keys into the host's hot-key effects. HandleInput walks the key
 * list once and branches on whether a key went down, came up or is held, so keypad + and - can
 * step the demo speed on the press and the HUD transparency while held. The arithmetic sits in two
 * free functions that touch no engine state; their results go back through the engine's seams or,
 * as Lua text, to the scripts.
 */
#include "editor/game/EditorGame.h"

#include <cstring>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "system/ORVSystem.h"
#include "system/seams/EngineSeams.h"

namespace {

constexpr int kKeyEscape = 27;
constexpr int kKeyH = 72;
constexpr int kKeyPadPlus = 107;
constexpr int kKeyPadMinus = 109;
constexpr int kKeyConsole = 223;

bool ScreenUp(GraphicsDevice* graphics) {
  if (!graphics) return false;
  InterfaceSeam* ui = GetEngineSeams().ui;
  return ui->IsScreenActive(graphics, GameScreen::Menu) ||
         ui->IsScreenActive(graphics, GameScreen::MapSelect) ||
         ui->IsScreenActive(graphics, GameScreen::MagicBoard);
}

bool ConsoleOpen(GraphicsDevice* graphics) {
  return graphics && GetEngineSeams().ui->IsConsoleOpen(graphics);
}

DeviceView* ActiveView(GraphicsDevice* graphics) {
  return graphics ? graphics->GetActiveView() : nullptr;
}

}  // namespace

float StepDemoSpeed(float speed, bool faster, int& percent) {
  // The sum is formed in double and only the kept value rounds to float:
  // 0.9 reached from 1 reads 89 percent.
  double next;
  // Exactly 1 goes to 2 when faster but to 0.9 when slower, which is why one test is < and the
  // other <=.
  if (faster)
    next = speed < 1.0f ? speed + 0.1 : speed + 1.0;
  else
    next = speed <= 1.0f ? speed - 0.1 : speed - 1.0;
  // A step that leaves the range is dropped, not clamped: 3.5 made faster would be 4.5, so 3.5
  // stays and `percent` is 350.
  if (next >= 0.5 && next <= 4.0) speed = float(next);
  percent = int(double(speed) * 100.0);
  return speed;
}

// Starting from 0 the presses give 3, 1 and 0 again. Higher bits are kept: 4 gives 7, 5, 4.
uint8_t NextOverlayFlags(uint8_t flags) {
  if (!(flags & 1)) return uint8_t(flags | 3);
  if (flags & 2) return uint8_t(flags & ~2);
  return uint8_t(flags & ~1);
}

void EditorGame::HandleInput() {
  ORVSystem* engine = GEngine;
  if (!engine || !engine->input) return;
  InputSystem* input = engine->input;
  GraphicsDevice* graphics = engine->graphics;
  const EngineSeams seams = GetEngineSeams();
  const DynamicArray<int>& keys = input->GetActiveKeyList();
  // The list is read as it stands: nothing below changes the key table.
  for (int i = 0; i < keys.Size(); ++i) {
    const int key = keys[i];
    const unsigned long status = input->GetKeyStatus(key);
    if (status == InputSystem::kPressed) {
      const int pause = int(input->GetPauseKey());
      const int altPause = int(input->GetAltPauseKey());
      // A key code of 0 is skipped, so an unset pause key matches nothing. The switch below still
      // runs for a pause key.
      if (((pause && key == pause) || (altPause && key == altPause)) && !ScreenUp(graphics) &&
          !ConsoleOpen(graphics)) {
        paused = !paused;
        GScript.DoString(paused ? "Game:Pause(true)" : "Game:Pause(false)");
      }
      switch (key) {
        case kKeyH:
          if (input->GetKeyStatus(kKeyRightShift) && input->GetKeyStatus(kKeyLeftControl)) {
            if (DeviceView* view = ActiveView(graphics))
              seams.render->SetOverlayFlags(view,
                                            NextOverlayFlags(seams.render->GetOverlayFlags(view)));
          }
          break;
        case kKeyPadPlus:
        case kKeyPadMinus:
          if (seams.network->IsDemoPlayingBack()) {
            int percent = 0;
            seams.network->SetDemoPlaySpeed(
                StepDemoSpeed(seams.network->GetDemoPlaySpeed(), key == kKeyPadPlus, percent));
            GScript.DoString("CONSOLE.AddMessage( 'Play speed is now %d%% of normal' )", percent);
          }
          break;
        case kKeyConsole:
          SwitchConsole();
          break;
        default:
          break;
      }
    } else if (status == InputSystem::kReleased) {
      if (key != kKeyEscape || ScreenUp(graphics)) continue;
      // A level name that is not a string counts as a named level if it reads as null, so the menu
      // opens then too.
      const char* level = GScript.Globals()["Lev"]["_Name"].GetString();
      if ((!level || std::strcmp(level, "NoName") != 0) && graphics) {
        ShowMenu();
        seams.ui->PauseMenuSounds(graphics);
      }
    } else if (status == InputSystem::kHeld) {
      if (key != kKeyPadPlus && key != kKeyPadMinus) continue;
      int transparency = 0;
      if (!graphics || !seams.ui->GetHudTransparency(graphics, transparency)) continue;
      transparency += key == kKeyPadPlus ? 1 : -1;
      // A value outside the range is not stored, so 255 stays 255.
      if (transparency >= 0 && transparency <= 255)
        seams.ui->SetHudTransparency(graphics, transparency);
    }
  }
}

void ResetHostedInput() {
  if (GEngine && GEngine->input) GEngine->input->Reset();
}

EngineGame* CreateEditorGame() { return new EditorGame; }
