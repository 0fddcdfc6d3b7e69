// VMENU's entries for the level-selection map (ui/map/MapSelectScreen.h):
// opening it, filling it with the campaign's levels, moving its choice and
// reading the chosen level back. Chapters and levels are 0-based on the map
// and in the getters, 1-based in MapSetCurrLevel's arguments.
#include <cstdint>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/engine/GameControl.h"
#include "render/graphics/DeviceView.h"
#include "render/graphics/GraphicsDevice.h"
#include "ui/lib/MenuEntries.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/MenuLink.h"

namespace vmenu {

namespace {

MapSelectScreen* Map() { return GetMapScreen(); }

}  // namespace

int ActivateMap(lua_State* L) {
  const bool showScene = Script(L).GetBool(1, true);
  GameControl* game = Engine() ? Engine()->Game() : nullptr;
  if (game) game->SwitchMapSelect(true);
  if (!showScene)
    if (GraphicsDevice* graphics = EngineGraphics())
      if (DeviceView* view = graphics->GetActiveView()) view->flags |= kViewWorldHidden;
  return 0;
}

int MapReset(lua_State*) {
  if (MapSelectScreen* map = Map()) map->Reset();
  return 0;
}

int MapNextLevel(lua_State*) {
  if (MapSelectScreen* map = Map()) map->NextLevel();
  return 0;
}

int MapGetCurrLevelCardIndex(lua_State* L) {
  MapSelectScreen* map = Map();
  const MapLevel* level = map ? map->CurrentLevel() : nullptr;
  if (!level) return 0;
  Script(L).PushInt(level->cardIndex);
  return 1;
}

int MapGetCurrLevel(lua_State* L) {
  MapSelectScreen* map = Map();
  Script(L).PushInt(map ? map->GetCurrLevel() : 0);
  return 1;
}

int MapGetCurrChapter(lua_State* L) {
  MapSelectScreen* map = Map();
  Script(L).PushInt(map ? map->GetChapter() : 0);
  return 1;
}

int MapSetCurrLevel(lua_State* L) {
  Script script(L);
  const int level = script.GetInt(1, 1);
  const int chapter = script.GetInt(2, 1);
  // Read as ints, the 1-based values are lowered without overflow.
  if (MapSelectScreen* map = Map())
    map->SetCurrLevel(level == INT32_MIN ? level : level - 1,
                      chapter == INT32_MIN ? chapter : chapter - 1);
  return 0;
}

int AddLevelToMap(lua_State* L) {
  Script script(L);
  // Every argument is read before a String is made: a bad one raises its
  // Lua error past this frame with nothing to free.
  const int chapter = script.GetInt(1, 0);
  const char* name = script.GetString(2, "");
  const char* title = script.GetString(3, "");
  const char* picture = script.GetString(4, "");
  const char* condition = script.GetString(5, "");
  const int cardIndex = script.GetInt(6, 1);
  const int state = script.GetInt(7, 0);
  MapLevel level;
  level.name = name;
  level.title = title;
  level.pictureName = picture;
  level.cardCondition = condition;
  level.cardIndex = cardIndex;
  level.state = state;
  if (MapSelectScreen* map = Map()) map->AddLevel(chapter, level);
  return 0;
}

int MapGetLevelCardCondition(lua_State* L) {
  MapSelectScreen* map = Map();
  Script(L).PushString(map ? MenuText(map->GetLevelCardCondition()) : "");
  return 1;
}

int MapGetCurrLevelCardCondition(lua_State* L) {
  MapSelectScreen* map = Map();
  Script(L).PushString(map ? MenuText(map->GetCurrLevelCardCondition()) : "");
  return 1;
}

int MapGetCurrLevelName(lua_State* L) {
  MapSelectScreen* map = Map();
  Script(L).PushString(map ? MenuText(map->GetCurrLevelName()) : "");
  return 1;
}

}  // namespace vmenu
