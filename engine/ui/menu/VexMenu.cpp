// The main menu: opening and closing, the start-up logo, the cursor and the
// menu sounds.
#include "ui/menu/VexMenu.h"

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/script/lib/ContentDetection.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/View.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"

namespace {

constexpr int kMenuEscapeKey = 27;

DeviceView* MenuActiveView() {
  return EngineGraphics() ? EngineGraphics()->GetActiveView() : nullptr;
}

}  // namespace

VexMenu::~VexMenu() {
  MenuScreen::Clear();
  ReleaseMenuTexture(cursor);
  ReleaseMenuTexture(logo);
  // Only a level the menu paused is given back: the sound engine may be
  // gone (or another's) by the time the graphics device goes.
  if (pausedSoundLevel != -1) ResumeSounds();
}

void VexMenu::Clear() {
  MenuScreen::Clear();
  ReleaseMenuTexture(cursor);
}

bool VexMenu::SendEvent(MenuEvent kind, int code, void* data) {
  if (!active) return false;
  // A key held as the menu opened: its repeats (seen as first presses once
  // the input system was reset on opening) and its release end that
  // keystroke; a new one starts only after the release.
  if (code >= 0 && size_t(code) < heldAtOpen.size() && heldAtOpen[size_t(code)]) {
    if (kind == kMenuRelease) heldAtOpen[size_t(code)] = false;
    return true;
  }
  return MenuScreen::SendEvent(kind, code, data);
}

void VexMenu::Activate(bool open) {
  active = open;
  InputSystem* input = MenuInput();
  heldAtOpen.reset();
  if (open && input)
    for (size_t key = 0; key < heldAtOpen.size(); ++key)
      heldAtOpen[key] = input->GetKeyStatus(int(key)) != InputSystem::kUp;
  mouse.NoteFirst(input);
  if (input) input->Reset();
  if (open) {
    if (!cursor) SetMouseTexture(0, 0, "HUD/kursor", 0);
    showMouse = true;
    mouse.Take(input);
    // script calls Game:ApplySettings(), required: When the main menu opens, before its first page
    //   is chosen.
    // script calls VexMenu:ActivateScreen(page), required: When the main menu opens (with the
    //   global MainMenu, the page table the scripts made), and from the credits (MainMenu or
    //   OptionsMenu).
    GScript.DoString("Game:ApplySettings(); VexMenu:ActivateScreen(MainMenu)");
    // script calls VexMenu:OpenMenu(), required: When the main menu opens (at start and by Escape
    //   in the game), after its page is chosen.
    GScript.DoString("VexMenu:OpenMenu()");
    MenuScreen::Activate();
    return;
  }
  showMouse = false;
  ReleaseMenuTexture(cursor);
  mouse.GiveBack(input);
  if (DeviceView* view = MenuActiveView()) view->flags &= ~uint32_t(kViewWorldHidden);
  if (Engine() && Engine()->Game()) Engine()->Game()->paused = false;
  GScript.DoString("Game.Paused = false");
  StopMovie();
  // script calls VexMenu:CloseMenu(), required: When the main menu closes and the game goes on.
  GScript.DoString("VexMenu:CloseMenu()");
  MenuScreen::Clear();
}

bool VexMenu::RenderSplash() {
  const double now = MenuNow();
  if (!logo) {
    const char* sound = nullptr;
    if (GScript.GetState() && GScript.Globals()["Cfg"]["OnyxEdition"].GetBool()) {
      logo = LoadMenuTexture("HUD/startup_logo_onyx");
    } else if (IsGrixInstalled()) {
      logo = LoadMenuTexture("HUD/startup_logo_grix");
      sound = "menu/vexador-mainlogo";
    } else {
      logo = LoadMenuTexture("HUD/startup_logo");
      sound = "menu/mapselect/option-sign_pact";
    }
    if (!logo) {
      splash = false;
      return true;
    }
    if (sound) PlayMenuSound(sound, false);
    splashStart = now;
  }
  if (HUD* hud = MenuHud())
    hud->DrawQuad(logo, 0, 0, float(MenuViewWidth()), float(MenuViewHeight()), 0xFFFFFFFFu, 0, 0,
                  1, 1);
  InputSystem* input = MenuInput();
  const bool escapeHeld = input && input->GetKeyStatus(kMenuEscapeKey) != 0;
  const double shown = now - splashStart;
  if (shown > kSplashSeconds || (escapeHeld && shown > kSplashEscapeSeconds)) {
    splash = false;
    StopSound();
    ReleaseMenuTexture(logo);
  }
  return true;
}

void VexMenu::Render() {
  if (splash && RenderSplash()) return;
  if (active)
    if (DeviceView* view = MenuActiveView()) view->flags |= kViewWorldHidden;
  MenuScreen::Render();
  HUD* hud = MenuHud();
  InputSystem* input = MenuInput();
  if (hud && input && showMouse && IsUsableTexture(cursor)) {
    const POINT mouse = input->GetMousePosition();
    hud->DrawQuad(cursor, float(mouse.x - hotX), float(mouse.y - hotY), float(cursor->imageWidth),
                  float(cursor->imageHeight), 0xFFFFFFFFu, 0, 0, 1, 1);
  }
}

void VexMenu::SetMouseTexture(int x, int y, const String& name, unsigned long flags) {
  ReleaseMenuTexture(cursor);
  cursor = LoadMenuTexture(MenuText(name), uint32_t(flags));
  hotX = x;
  hotY = y;
}

void VexMenu::PlayMenuSound(const char* name, bool loop) {
  MilesEngine* sound = GameSoundEngine();
  if (!sound || !name) return;
  // A second looping sound could never be stopped: it is not started.
  if (loop && loopingSound != -1) return;
  const String path = String::Sprintf("../Data/Sounds/%s.wav", name);
  const int handle = sound->Sound2D_Create(MenuText(path), 0);
  if (handle == -1) {
    // A missing sound is silent: said through the game's Game:Print when
    // the game has one, never an error (a click must not raise a box).
    // script calls Game:Print(text): When a menu sound cannot be made, where the game defines it.
    // script reads Game: Its fields Paused, Print, Difficulty (0 disables the level map's card
    //   button) and GoldenCardsUseUnlimited; the editor checks the table is there before it calls
    //   Game:Close().
    if (GScript.Initialized() && GScript.Globals()["Game"]["Print"].IsFunction())
      GScript.DoString("Game:Print('Sound not created')");
    return;
  }
  sound->Sound2D_SetVolume(handle, 1.0f, 0);
  sound->Sound2D_SetDontSave(handle);
  sound->Sound2D_NoSpeedRandomize(handle);
  sound->Sound2D_SetAlwaysSameSpeed(handle, true);
  sound->Sound2D_SetLowPass(handle, 1.0f);
  if (!loop) {
    sound->Sound2D_PlayAndForget(handle);
    return;
  }
  sound->Sound2D_SetLoopCount(handle, 0);
  sound->Sound2D_Play(handle);
  loopingSound = handle;
}

void VexMenu::StopSound() {
  if (loopingSound == -1) return;
  if (MilesEngine* sound = GameSoundEngine()) {
    sound->Sound2D_SetVolume(loopingSound, 0, 0);
    sound->Sound2D_Stop(loopingSound);
    sound->Sound2D_Delete(loopingSound);
  }
  loopingSound = -1;
}

void VexMenu::PauseSounds() {
  MilesEngine* sound = GameSoundEngine();
  if (pausedSoundLevel != -1 && sound) sound->ResumeSounds(pausedSoundLevel);
  pausedSoundLevel = sound ? sound->PauseCurrentlyPlayingSounds() : -1;
  if (sound) {
    savedRoomType = sound->GetCurrentRoomType();
    savedRoom2D = sound->GetCurrent2DIntensity();
    savedRoom3D = sound->GetCurrent3DIntensity();
  }
}

void VexMenu::ResumeSounds() {
  MilesEngine* sound = GameSoundEngine();
  if (pausedSoundLevel != -1) {
    if (sound) sound->ResumeSounds(pausedSoundLevel);
    pausedSoundLevel = -1;
  }
  if (sound) {
    sound->SetRoom(savedRoomType, true);
    sound->SetRoomIntensity2D(savedRoom2D, 0);
    sound->SetRoomIntensity3D(savedRoom3D, 0);
  }
}

void VexMenu::ResetRoomType() {
  if (!GameSoundEngine()) return;
  savedRoomType = 0;
  savedRoom2D = 0.0f;
  savedRoom3D = 0.0f;
}
