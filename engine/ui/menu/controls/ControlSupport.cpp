// Shared pieces of the menu controls.
#include "ui/menu/controls/ControlSupport.h"

#include "core/script/Script.h"
#include "core/script/ScriptReportedCall.h"
#include "render/device/RenderDevice.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuItem.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"

namespace menucontrols {

POINT Mouse() {
  InputSystem* input = MenuInput();
  return input ? input->GetMousePosition() : POINT{};
}

float ColumnLeft(float scaleX) {
  VexMenu* menu = GetMainMenu();
  // The menu's width is scaled before it is centred: with scaleX 1.25, a menu 600 wide and a view
  // of 1280 pixels, the column is 750 and its left edge (1280 - 750) / 2 = 265. Without a main
  // menu the column has no width and the result is the middle of the view.
  const float column = scaleX * float(menu ? menu->GetMenuWidth() : 0);
  return (float(MenuViewWidth()) - column) / 2.0f;
}

int AlignedX(int align, int centred, int width, float leftShift, float rightShift, float scaleX,
             int keep) {
  switch (align) {
    case kAlignCentre:
      return centred;
    case kAlignLeft:
      return int(ColumnLeft(scaleX) + leftShift);
    case kAlignRight:
      // A centred column ends as far from the view's right side as it starts from the left: in a
      // view of 1280 with the left edge at 265, an item 200 wide and no shift goes to 1280 - 265 -
      // 200 = 815.
      return int(float(MenuViewWidth()) - ColumnLeft(scaleX) - float(width) + rightShift);
    default:
      return keep;
  }
}

void PlaySound(const char* name) {
  if (VexMenu* menu = GetMainMenu()) menu->PlayMenuSound(name, false);
}

void StopSound() {
  if (VexMenu* menu = GetMainMenu()) menu->StopSound();
}

int NaturalWidth(const Texture* texture) { return texture ? texture->naturalWidth : 0; }
int NaturalHeight(const Texture* texture) { return texture ? texture->naturalHeight : 0; }

void DrawImage(Texture* texture, float x, float y, float w, float h, uint32_t colour, float u0,
               float v0, float u1, float v1) {
  if (!IsUsableTexture(texture)) return;
  if (HUD* hud = MenuHud()) hud->DrawQuad(texture, x, y, w, h, colour, u0, v0, u1, v1);
}

void DrawTiles(Texture* texture, float x, float y, float w, float h, bool scaled) {
  if (!IsUsableTexture(texture)) return;
  if (HUD* hud = MenuHud()) hud->DrawTiles(texture, x, y, w, h, scaled);
}

namespace {

// Pushes VexMenu.<method> and VexMenu (nil for either that is missing, so
// that the call reports the error); false without a Lua state.
// script reads VexMenu: The menu's table, for the methods above; the engine also writes its host,
//   playerName, speed, port and passwd from the command line.
bool PushMethod(lua_State* L, const char* method) {
  lua_getglobal(L, "VexMenu");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, method);
  } else {
    lua_pushnil(L);
  }
  // The method lies above the table here; the insert swaps them into the order a Lua method call
  // needs, the function first and then the table as its self argument.
  lua_insert(L, -2);
  return true;
}

void Call(const char* method, const String& text, const int* number) {
  lua_State* L = GScript.GetState();
  // Four slots cover the largest case: method, table, text and number.
  if (!L || !lua_checkstack(L, 4)) return;
  const int top = lua_gettop(L);
  PushMethod(L, method);
  lua_pushstring(L, MenuText(text));
  if (number) lua_pushinteger(L, *number);
  // The VexMenu table counts as an argument, hence 2 without a number and 3 with one.
  CallScriptReported(GScript, number ? 3 : 2, 0);
  lua_settop(L, top);
}

}  // namespace

String MenuTxt(const char* section, const char* key) {
  lua_State* L = GScript.GetState();
  String value;
  if (!L || !lua_checkstack(L, 3)) return value;
  const int top = lua_gettop(L);
  lua_getglobal(L, "TXT");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, section);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, key);
      // The exact type is compared because lua_isstring would accept a number as well; such an
      // entry leaves the value empty.
      if (lua_type(L, -1) == LUA_TSTRING) value = lua_tostring(L, -1);
    }
  }
  // One reset drops the one, two or three values pushed, however deep the lookup got.
  lua_settop(L, top);
  return value;
}

void CallMenuMethod(const char* method, const String& text) { Call(method, text, nullptr); }

void CallMenuMethod(const char* method, const String& text, int number) {
  Call(method, text, &number);
}

}  // namespace menucontrols
