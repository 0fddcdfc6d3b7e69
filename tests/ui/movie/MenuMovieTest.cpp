// The main menu's background movie: it loops behind the page, an item's
// exit movie plays its frames before the item's action runs, and closing
// the menu stops it.
#include <gtest/gtest.h>

#include "tests/ui/movie/MovieFixture.h"
#include "ui/menu/VexMenu.h"

namespace movietest {
namespace {

class MenuMovieTest : public MovieTest {
 public:
  // Moves the menu's movie on for that many seconds of the test's clock;
  // the frames its texture showed.
  std::vector<int> Run(double seconds) {
    std::vector<int> shown;
    const double start = Now();
    Movie* movie = menu->GetBackgroundMovie();
    while (Now() - start < seconds) {
      menu->UpdateMovie();
      if (shown.empty() || Shown(*movie) != shown.back()) shown.push_back(Shown(*movie));
      Advance(0.005);
    }
    return shown;
  }
};

TEST_F(MenuMovieTest, TheBackgroundMovieLoopsItsRangeBehindThePage) {
  const std::string path = WriteClip("menu.avi", 320, 240, 10, 20);
  menu->SetBackground(path.c_str(), kMenuBGMovie);
  Movie* movie = menu->GetBackgroundMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(menu->PlayingMovie());
  const std::vector<int> shown = Run(0.74);
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}));

  // The same movie again goes on; a loop range set first is taken up.
  menu->SetMovieLoop(6, 8);
  menu->SetBackground(path.c_str(), kMenuBGMovie);
  EXPECT_EQ(menu->GetBackgroundMovie(), movie);
  EXPECT_EQ(Run(0.3), (std::vector<int>{6, 7, 8, 6, 7, 8}));

  // A movie that cannot be opened leaves the one before.
  menu->SetBackground((scratch / "data/movies/none.avi").c_str(), kMenuBGMovie);
  EXPECT_EQ(menu->GetBackgroundMovie(), movie);
  // The page's drawing shows it: one quad more than the page without it.
  null.record->ClearLog();
  menu->Render();
  EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(MenuMovieTest, AnExitMovieRunsItsActionAfterItsFramesThenTheLoopGoesOn) {
  const std::string path = WriteClip("menu.avi", 320, 240, 12, 20);
  menu->SetBackground(path.c_str(), kMenuBGMovie);
  Run(0.1);
  Calls();
  menu->PlayExitMovie(5, 8, "note('exit')");
  EXPECT_TRUE(menu->PlayingExitMovie());
  EXPECT_EQ(Calls(), "") << "not before the frames are shown";
  std::vector<int> shown = Run(0.22);
  EXPECT_EQ(shown, (std::vector<int>{5, 6, 7, 8, 0, 1})) << "then the whole loop again";
  EXPECT_FALSE(menu->PlayingExitMovie());
  EXPECT_EQ(Calls(), "exit");
  EXPECT_TRUE(menu->PlayingMovie());
}

TEST_F(MenuMovieTest, ClosingTheMenuStopsItsMovie) {
  const std::string path = WriteClip("menu.avi", 320, 240, 12, 20);
  menu->Activate(true);
  menu->SetBackground(path.c_str(), kMenuBGMovie);
  EXPECT_TRUE(menu->PlayingMovie());
  menu->Activate(false);
  EXPECT_FALSE(menu->PlayingMovie());
  // Opening again and setting the page's movie plays it again.
  menu->Activate(true);
  menu->SetBackground(path.c_str(), kMenuBGMovie);
  EXPECT_TRUE(menu->PlayingMovie());
}

TEST_F(MenuMovieTest, TheScriptsGiveAPageItsMovieAndTakeItAway) {
  const std::string path = WriteClip("menu.avi", 320, 240, 12, 20);
  GScript.DoString("VMENU.SetBackground('%s', 2)", path.c_str());
  ASSERT_NE(menu->GetBackgroundMovie(), nullptr);
  EXPECT_TRUE(menu->PlayingMovie());
  GScript.DoString("VMENU.SetBackground('', 2)");
  EXPECT_EQ(menu->GetBackgroundMovie(), nullptr);
  EXPECT_FALSE(menu->PlayingMovie());
}

}  // namespace
}  // namespace movietest
