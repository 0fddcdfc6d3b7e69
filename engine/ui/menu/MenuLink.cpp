/*
 * Answers the menus' questions about the engine afresh on each call, passing a missing part on as
 * null or falling back to another source. The one piece of state kept here is the installed main
 * menu, which goes before the engine's own. Textures come in through LoadMenuTexture and go back
 * through ReleaseMenuTexture, one release for each successful load. ScreenMouse is used in a pair,
 * Take on opening and GiveBack on closing, with the state noted in between held in the caller's
 * object.
 */
#include "ui/menu/MenuLink.h"

#include <chrono>

#include "core/script/Script.h"
#include "core/system/driver/SystemDriver.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "input/system/InputLinks.h"
#include "input/system/InputSystem.h"
#include "render/device/RenderDevice.h"
#include "render/graphics/GraphicsDevice.h"
#include "render/materials/MaterialSystem.h"
#include "ui/hud/HUD.h"
#include "ui/hud/HudLink.h"

namespace {
VexMenu* gInstalledMenu = nullptr;
}

HUD* MenuHud() { return GetScriptHud(); }

InputSystem* MenuInput() {
  InputEngineLink* link = GetInputEngineLink();
  return link ? link->GetInputSystem() : nullptr;
}

// Readings are meant to be subtracted from each other, as SetWaitTime and SendEvent do; the
// driver's clock and the steady clock need not share a zero point. The steady clock also serves
// when there is a link but no driver.
double MenuNow() {
  InputEngineLink* link = GetInputEngineLink();
  if (SystemDriver* driver = link ? link->GetDriver() : nullptr) return driver->GetTickCount();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MaterialSystem* MenuMaterials() { return MaterialSystem::Current(); }

int MenuViewWidth() { return HUD::ViewWidth(); }
int MenuViewHeight() { return HUD::ViewHeight(); }

Texture* LoadMenuTexture(const char* name, uint32_t flags) {
  MaterialSystem* materials = MenuMaterials();
  if (!materials || !name || !*name) return nullptr;
  Texture* texture = materials->CreateTexture(name, flags | 10, 0);
  // The placeholder is turned into null here, so callers need one null test to know that nothing
  // can be drawn.
  if (!texture || texture == materials->GetBuiltIn(MaterialSystem::kNoTex)) return nullptr;
  return texture;
}

void ReleaseMenuTexture(Texture*& texture) {
  if (texture)
    if (MaterialSystem* materials = MenuMaterials()) materials->ReleaseTexture(texture, false);
  // Nulled even when no material system is left to take the reference, so a second call with the
  // same pointer does nothing.
  texture = nullptr;
}

bool IsUsableTexture(const Texture* texture) { return texture && !(texture->flags & 1); }

VexMenu* GetMainMenu() {
  if (gInstalledMenu) return gInstalledMenu;
  return Engine() ? MenuOf(EngineGraphics()) : nullptr;
}

VexMenu* SetMainMenu(VexMenu* menu) {
  VexMenu* previous = gInstalledMenu;
  gInstalledMenu = menu;
  return previous;
}

// A call without an input system does not use up the one chance to note the state.
void ScreenMouse::NoteFirst(InputSystem* input) {
  if (noted || !input) return;
  noted = true;
  locked = input->IsMouseLocked() != 0;
  visible = input->IsMouseVisible() != 0;
}

// Each state is read before it is changed; the other way round GiveBack would restore the menu's
// state instead of the game's.
void ScreenMouse::Take(InputSystem* input) {
  if (!input) return;
  locked = input->IsMouseLocked() != 0;
  if (locked) input->LockMouse(0);
  visible = input->IsMouseVisible() != 0;
  if (visible) input->ShowMouse(0);
}

// Calls the input system just where its state differs from the noted one, then reads the result
// back, so the fields hold what really took effect. A mouse found locked and hidden, and since
// unlocked by Take, is centred and locked again, with no ShowMouse call.
void ScreenMouse::GiveBack(InputSystem* input) {
  if (!input) return;
  if (locked) input->CenterMouse();
  if ((input->IsMouseVisible() != 0) != visible) {
    input->ShowMouse(visible);
    visible = input->IsMouseVisible() != 0;
  }
  if ((input->IsMouseLocked() != 0) != locked) {
    input->LockMouse(locked);
    locked = input->IsMouseLocked() != 0;
  }
}

void CallMenuHook(const char* function) {
  lua_State* L = GScript.GetState();
  if (!L) return;
  lua_getglobal(L, function);
  const bool defined = lua_isfunction(L, -1);
  // The looked-up value is popped whether or not it is a function, which keeps the Lua stack level
  // over calls made every frame.
  lua_pop(L, 1);
  if (defined) GScript.Call(function, 0, "");
}

// The pause is held twice, in the game object and in the Lua variable, and both are cleared. Each
// step has its own guard, so a missing view does not keep the game paused.
void GiveBackTheGame() {
  if (GraphicsDevice* graphics = EngineGraphics())
    if (DeviceView* view = graphics->GetActiveView()) view->flags &= ~uint32_t(kViewWorldHidden);
  if (Engine() && Engine()->Game()) Engine()->Game()->paused = false;
  GScript.DoString("Game.Paused = false");
}
