// The map rotation table over a levels folder the test builds: the maps of
// a game mode, the rotation kept to them, the buttons and double clicks.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScopedDirectory.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/menu/controls/ControlFixture.h"
#include "ui/menu/controls/MenuMapTable.h"

namespace controltest {
namespace {

class MapTableTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    game.MakeFolders("Bin");
    for (const char* level :
         {"DM_Sample", "dm_lower", "DM_Psycho", "DMORV_Tower", "DMORV_Keep", "CTF_Bridge",
          "_test", "_ctf_hidden", "Campaign_One"})
      game.MakeFolders(std::string("Data/Levels/") + level);
    game.Write("Data/Levels/DM_NotAFolder", "a file");
    bin = std::make_unique<ScopedDirectory>(game / "Bin");
    ASSERT_TRUE(bin->entered);
    GScript.DoString(
        "TXT = { Menu = { Add = 'Add', Remove = 'Remove', Up = 'Up', Down = 'Down', "
        "AddAll = 'Add all', RemoveAll = 'Remove all', AvailableMaps = 'Maps', "
        "ServerMaps = 'Rotation' }, MenuDesc = {} }");
    table = menu->AddMapTable("MapSelect");
    table->SetBigFont("arial", 16);
    table->SetMaxHeight(200);
  }
  // The texts of a list's rows after its header, joined.
  static std::string Rows(const MenuItemList& list) {
    std::string out;
    for (int i = 1; i < list.GetNumItems(); ++i)
      out += std::string(MenuText(list.GetItem(i)->text)) + "|";
    return out;
  }
  // The maps sorted, for comparing listings whatever the folders' order.
  static std::string Sorted(const MenuItemList& list) {
    std::vector<std::string> names;
    for (int i = 1; i < list.GetNumItems(); ++i) names.push_back(MenuText(list.GetItem(i)->text));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) out += name + "|";
    return out;
  }
  MenuItemList& Available() { return *table->GetAvailableMapList(); }
  MenuItemList& Rotation() { return *table->GetServerMapList(); }

  TempFolder game;
  std::unique_ptr<ScopedDirectory> bin;
  MenuItemMapTable* table = nullptr;
};

TEST_F(MapTableTest, TheGameModeChoosesTheMapsAndTheRotationFollows) {
  // The base game's content is missing ("polish" needs its map packs), so
  // its levels never show; neither do "_" folders or files.
  GScript.DoString("Cfg.Language = 'polish'");
  struct Case {
    const char* mode;
    const char* maps;
  };
  const Case cases[] = {
      {"Free For All", "DM_Sample|"},
      {"Capture The Flag", "CTF_Bridge|"},
      {"Quillmoor", "DMORV_Keep|"},
      {"", "DM_Sample|"},
  };
  for (const Case& c : cases) {
    table->Update(c.mode);
    EXPECT_EQ(Sorted(Available()), c.maps) << c.mode;
    EXPECT_EQ(std::string(MenuText(table->GetMode())), c.mode);
  }
  // "dm_lower" does not begin with "DM_" (the prefix is case-sensitive);
  // the listing itself is not.
  table->FillMapList();
  EXPECT_NE(Sorted(Available()).find("dm_lower|"), std::string::npos);

  // A map of another mode leaves the rotation with the available list.
  table->Update("Free For All");
  table->AddAllMapsToServer();
  table->AddMapToServer(Available().GetItem(1));
  EXPECT_EQ(Rotation().GetNumItems(), 2) << "a map is in the rotation once";
  table->Update("Capture The Flag");
  EXPECT_EQ(Rows(Rotation()), "");
  EXPECT_EQ(std::string(MenuText(table->GetSelectedMap())), "");
}

TEST_F(MapTableTest, TheButtonsAndDoubleClicksOrderTheRotation) {
  GScript.DoString("Cfg.Language = 'english'");
  table->SetPosition(-1, 200);
  table->Update("Free For All");
  Frame();
  EXPECT_EQ(Sorted(Available()), "DM_Psycho|DM_Sample|");
  const auto press = [this](MenuItemMapTable::Button which) {
    MenuItem& button = *table->GetButton(which);
    Click(button.GetPixelX() + 2, button.GetPixelY() + button.GetHeight() / 2);
  };
  press(MenuItemMapTable::kAddAll);
  const std::string all = Rows(Rotation());
  ASSERT_EQ(Rotation().GetNumItems(), 3);
  // The second map moves up: it starts the rotation.
  ASSERT_TRUE(Rotation().SetSelectedIndex(2));
  press(MenuItemMapTable::kUp);
  const std::string second = MenuText(Rotation().GetItem(1)->text);
  EXPECT_NE(all.find(second), 0u);
  EXPECT_EQ(std::string(MenuText(table->GetSelectedMap())), second);
  // Remove takes the chosen map out; the header never goes.
  ASSERT_TRUE(Rotation().SetSelectedIndex(1));
  press(MenuItemMapTable::kRemove);
  EXPECT_EQ(Rotation().GetNumItems(), 2);
  ASSERT_TRUE(Rotation().SetSelectedIndex(0));
  press(MenuItemMapTable::kRemove);
  EXPECT_EQ(Rotation().GetNumItems(), 2);
  press(MenuItemMapTable::kRemoveAll);
  EXPECT_EQ(Rotation().GetNumItems(), 1);

  // A double click on an available map adds it; one on a rotation map
  // takes it out.
  Frame();
  MenuHud()->SetFont("arial", 16);
  const int rowHeight = MenuHud()->GetTextHeight();
  const auto doubleClick = [&](MenuItemList& list, int row) {
    const int y = list.GetPixelY() + int(14 * list.GetScaleY()) + row * rowHeight +
                  rowHeight / 2;
    Click(list.GetPixelX() + 4, y);
    Click(list.GetPixelX() + 4, y);
  };
  doubleClick(Available(), 1);
  EXPECT_EQ(Rotation().GetNumItems(), 2);
  Frame();
  doubleClick(Rotation(), 1);
  EXPECT_EQ(Rotation().GetNumItems(), 1);
}

TEST_F(MapTableTest, AnEmptyTableRefillsItselfWhenDrawn) {
  GScript.DoString("Cfg.Language = 'english'");
  EXPECT_EQ(Available().GetNumItems(), 1) << "the header alone";
  Frame();
  // Before any Update the mode is empty: "DM_" maps.
  EXPECT_EQ(Sorted(Available()), "DM_Psycho|DM_Sample|");
}

}  // namespace
}  // namespace controltest
