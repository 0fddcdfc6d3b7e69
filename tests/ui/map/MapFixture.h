#pragma once
// The level map over the menu fixture (menutest::MenuTest: the HUD on the
// null renderer module, a fake mouse, a clock the test moves, the engine's
// Lua state, the sound engine over the in-memory library): the scripts'
// Levels_FillMap() adds the levels of `levels` (a Lua table of
// {chapter, name, title, state}) through VMENU.AddLevelToMap as the map
// opens; the map is installed as the engine's. The view is 1024 x 768, so
// layout units are pixels; every button's normal image is 32 x 32.

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/menu/MenuFixture.h"
#include "ui/map/MapSelectScreen.h"
#include "ui/menu/controls/MenuImageButton.h"

namespace maptest {

inline const char kMapScripts[] =
    "Game.Difficulty = 1 "
    "TXT = { Menu = { Chapter = 'Chapter', Thornveil = 'Thornveil', Level = 'Level', "
    "  SelectLevel = 'Choose a level', SelectChapter = 'Choose a chapter', "
    "  LevelNotAvailable = 'Not available', GoToBlackBoard = 'Cards', "
    "  GoToMainMenu = 'Menu', PlayLevel = 'Sign' }, "
    "  MenuDesc = { BlackBoardNotDaydream = 'No cards in daydream' } } "
    "levels = {} "
    "function Levels_FillMap() "
    "  note('FillMap') "
    "  for i, l in ipairs(levels) do "
    "    VMENU.AddLevelToMap(l[1], l[2], l[3], 'pic_' .. l[2], 'cond_' .. l[2], i, l[4]) "
    "  end "
    "end ";

class MapTest : public menutest::MenuTest {
 public:
  void SetUp() override {
    menutest::MenuTest::SetUp();
    GScript.DoString("%s", kMapScripts);
    std::vector<std::string> names = {"HUD/Map/question", "HUD/Map/karta_czysta",
                                      "HUD/Map/pentagra_czysty", "HUD/Map/krysztal_zgaszony",
                                      "HUD/Map/okienko", "HUD/Map/okienko_addon"};
    for (int i = 1; i <= 10; ++i) {
      names.push_back("HUD/Map/cyferka" + std::to_string(i) + "_normalna");
      names.push_back("HUD/Map/cyferka" + std::to_string(i) + "_czysta");
    }
    for (int k = 1; k <= 5; ++k)
      for (const char* kind : {"_czysty", "_czysty_czerwony", "_wcisniety", "_wcisniety_czerwony"})
        names.push_back("HUD/Map/klawisz" + std::to_string(k) + kind);
    for (const std::string& name : names) WriteTexture(name, 32, 32);
    std::vector<std::string> sounds = {"misc/card-cannot_use"};
    for (int i = 1; i <= 5; ++i) sounds.push_back("menu/mapselect/slide" + std::to_string(i));
    std::vector<const char*> raw;
    for (const std::string& s : sounds) raw.push_back(s.c_str());
    StartSoundList(raw);
    map = std::make_unique<MapSelectScreen>();
    previousMap = SetMapScreen(map.get());
  }
  void TearDown() override {
    map.reset();
    SetMapScreen(previousMap);
    menutest::MenuTest::TearDown();
  }

  void StartSoundList(const std::vector<const char*>& names) {
    tree = std::make_unique<SoundGameTree>();
    ASSERT_TRUE(tree->Entered());
    for (const char* name : names) ASSERT_TRUE(tree->AddSound(name));
    library.clock = [this] { return soundClock.Now(); };
    sound = std::make_unique<MilesEngine>(library, soundClock);
    SetGameSoundEngine(sound.get());
  }

  // Sets the scripts' levels (Lua table constructor text) and opens the map.
  void Open(const std::string& levels) {
    GScript.DoString("levels = %s", levels.c_str());
    map->Activate(true);
    ASSERT_TRUE(map->Active());
    Calls();
    Played();
  }

  // Presses and releases the left button over an item's centre, with a
  // frame before each so that the item knows the mouse is over it.
  bool PressOn(MenuItem* item) {
    MoveMouse(item->GetPosX() + 16, item->GetPosY() + 16);
    map->Render();
    return map->SendEvent(kMenuPress, 1, nullptr);
  }
  bool ClickOn(MenuItem* item) {
    PressOn(item);
    map->Render();
    return map->SendEvent(kMenuRelease, 1, nullptr);
  }
  // Frames until the wheel rests (at most 3 s).
  void Settle() {
    for (int i = 0; i < 200 && map->GetAngle() != map->GetTargetAngle(); ++i) {
      Advance(1.0 / 60.0);
      map->Render();
    }
    map->Render();
  }

  // The map's sounds started since the last call, by name, in order.
  std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (const std::string& line : library.log) {
      if (line.rfind("SetSampleFile", 0) != 0) continue;
      for (const char* folder : {"menu/mapselect/", "misc/"}) {
        const size_t at = line.find(folder);
        if (at == std::string::npos) continue;
        std::string name = line.substr(at);
        const size_t wav = name.find(".wav");
        if (wav != std::string::npos) name.resize(wav);
        names.push_back(name);
      }
    }
    library.log.clear();
    return names;
  }

  std::string Deferred() const { return MenuText(input->GetLuaToDo()); }

  std::unique_ptr<MapSelectScreen> map;
  MapSelectScreen* previousMap = nullptr;
};

// Six open levels in chapter 0 and two in chapter 1.
inline const char kTwoChapters[] =
    "{ {0,'a1','A1',1}, {0,'a2','A2',1}, {0,'a3','A3',1}, {0,'a4','A4',1}, {0,'a5','A5',1}, "
    "  {0,'a6','A6',1}, {1,'b1','B1',1}, {1,'b2','B2',2} }";

}  // namespace maptest
