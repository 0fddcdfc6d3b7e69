// The main menu's credits: three movies and a scrolling text, modal.
//
// The credits movie ("../Data/Movies/credits.bik") covers the screen and
// loops; the left and right movies play at their places now and then. The
// text ("../Data/LScripts/Main/Credits.txt", or "Credits_Grix.txt" for the
// expansion) rolls up from frame 100 of the credits movie on, line by line
// (Tweak.HUD.CreditsScrollSpeed milliseconds a pixel, 20 by default), in
// the styles its lines begin with: two digits 1-4, size then colour. After
// the last line the credits movie plays its closing frames (from 180) and
// the credits end at frame 240, or at the movie's last frame when it is
// shorter. Releasing a key ends them at once. Missing movies or text: the
// credits do not start and the page stays as it is.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/GameSoundEngine.h"
#include "audio/engine/MilesEngine.h"
#include "core/base/EngineRand.h"
#include "core/files/GFile.h"
#include "core/files/GFileManager.h"
#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/script/lib/ContentDetection.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/menu/VexMenu.h"
#include "ui/movie/ModalMovie.h"
#include "ui/movie/Movie.h"

namespace {

struct Style {
  int size;
  uint32_t colour;
};
constexpr Style kStyles[4] = {{40, 0xFFFFFF}, {32, 0xFFBA7A}, {24, 0xD1D1D1}, {20, 0xD60017}};

// The credits movie's frames: the text starts after kTextFrame, the closing
// part runs from kClosingFrame to kLastFrame.
constexpr int kRollOnFrame = 50;
constexpr int kTextFrame = 100;
constexpr int kClosingFrame = 180;
constexpr int kLastFrame = 240;
constexpr double kSwitchSeconds = 1.5;

std::vector<std::string> ReadCreditLines(const char* fileName, int leadingRows) {
  std::vector<std::string> lines;
  GFile* file = GFileMan.CreateFileReader(fileName, "rb");
  if (!file) return lines;
  lines.assign(size_t(std::max(leadingRows, 0)), std::string());
  char buffer[1024];
  while (file->GetS(buffer, int(sizeof buffer)) > 0) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::replace(line.begin(), line.end(), '#', ' ');
    const bool spaced = !line.empty() && (line[0] == '1' || line[0] == '2');
    if (spaced) lines.emplace_back();
    lines.push_back(line);
    if (spaced) lines.emplace_back();
  }
  GFileMan.Close(file);
  // An empty file still opened: the credits run with blank rows.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

void VexMenu::ShowCredits(bool expansion) {
  if (!CurrentModalMovieHost().InFront()) return;

  HUD* hud = MenuHud();
  if (!hud) return;
  const int W = MenuViewWidth(), H = MenuViewHeight();
  hud->SetFont("timesbd", 20);
  const int L = std::max(hud->GetTextHeight() + 2, 1);
  const int V = std::max(int(430.0 * H * (1.0 / 768.0) / L), 2);
  const int y0 = int(H * 0.28645834);
  double step = 0.02;
  if (GScript.GetState()) {
    // script reads Tweak: The physics constants by table (GlobalData, PlayerMove, MultiPlayerMove,
    //   PromodePlayerMove, Underwater, ActiveMeshesDeactivator, Glass: at a network game's start,
    //   when a client's level fails to load and on WORLD.ApplyTweaks; a missing table reads as
    //   zeros), and where present Gfx (DetailTextureDistance, SkinShaderLODDistance),
    //   HUD.CreditsScrollSpeed and PathfinderColors. The sample's data/lscripts/main/tweak.lua sets
    //   every physics value to the engine's default.
    ScriptObject speed = GScript.Globals()["Tweak"]["HUD"]["CreditsScrollSpeed"];
    if (!speed.IsNil()) step = std::max(speed.GetFloat() * 0.001, 0.0005);
  }

  auto credits = std::make_unique<Movie>();
  auto left = std::make_unique<Movie>();
  auto right = std::make_unique<Movie>();
  if (!credits->Open("../Data/Movies/credits.bik", false, -1) ||
      !left->Open("../Data/Movies/left.bik", true, -1) ||
      !right->Open("../Data/Movies/right.bik", true, -1))
    return;
  const std::vector<std::string> lines = ReadCreditLines(
      expansion ? "../Data/LScripts/Main/Credits_Grix.txt" : "../Data/LScripts/Main/Credits.txt",
      V);
  if (lines.empty()) return;
  left->SetPosition(0, 300);
  right->SetPosition(900, 240);

  MilesEngine* sound = GameSoundEngine();
  int pausedLevel = -1, music = -1;
  if (sound) {
    pausedLevel = sound->PauseCurrentlyPlayingSounds();
    music = sound->StreamingSound_Create("../Data/Music/vexador-credits.mp3");
    if (music != -1) sound->StreamingSound_SetVolume(music, 1.0f);
  }

  // A credits movie shorter than the closing part ends at its own last frame.
  const int lastFrame = std::min(kLastFrame, credits->GetFrameCount() - 1);
  const int closingFrame = std::min(kClosingFrame, lastFrame);
  size_t first = 0;
  int offset = 0;
  double lastScroll = 0.0, lastSwitch = 0.0;
  int phase = 0;
  bool rollOnPlayed = false;
  credits->Play(true);
  ModalScreen screen;
  for (;;) {
    const bool going = screen.Pass([&] {
      credits->Draw();
      if (left->IsPlaying()) left->Draw();
      if (right->IsPlaying()) right->Draw();
      if (phase >= 1 && phase <= 3) {
        const int q = offset * 128 / L;
        for (int r = 0; r < V; ++r) {
          const size_t i = first + size_t(r);
          if (i >= lines.size()) break;
          const std::string& line = lines[i];
          if (line.size() < 3 || line[0] < '1' || line[0] > '4' || line[1] < '1' || line[1] > '4')
            continue;
          int alpha = 255;
          if (r == 0)
            alpha = 128 - q;
          else if (r == 1)
            alpha = 255 - q;
          else if (r == V - 1)
            alpha = q;
          else if (r == V - 2)
            alpha = 128 + q;
          const uint32_t a = uint32_t(std::clamp(alpha, 0, 255)) << 24;
          hud->SetFont("timesbd", kStyles[line[0] - '1'].size);
          const char* text = line.c_str() + 2;
          const int h = hud->GetTextHeight(), w = hud->GetTextWidth(text);
          const int x = (W - w) / 2, y = y0 + r * L - offset + (L - h) / 2;
          hud->Print(x + 1, y + 1, text, a, false, 1.0f, 800, 600);
          hud->Print(x, y, text, kStyles[line[1] - '1'].colour | a, false, 1.0f, 800, 600);
        }
      }
    });
    if (!going) break;
    if (!screen.Drew()) {
      credits->Update();
      if (left->IsPlaying()) left->Update();
      if (right->IsPlaying()) right->Update();
    }
    if (!credits->IsPlaying()) break;

    const int n = credits->GetCurrentFrame();
    if (phase == 0) {
      if (n > kRollOnFrame && !rollOnPlayed) {
        PlayMenuSound("menu/menu/scroll-roll_on", false);
        rollOnPlayed = true;
      } else if (n > kTextFrame) {
        phase = 1;
        credits->Pause(true);
        if (sound && music != -1) sound->StreamingSound_Play(music);
      }
    }
    if (phase == 4) {
      if (n >= lastFrame) break;
      if (n < closingFrame) credits->Seek(closingFrame, false);
    }
    const double now = MenuNow();
    if (now - lastSwitch > kSwitchSeconds) {
      lastSwitch = now;
      if (phase >= 1 && phase <= 3) {
        phase = 1 + EngineRand() % 3;
        Movie* starting = phase == 2 ? left.get() : phase == 3 ? right.get() : nullptr;
        Movie* stopping = phase == 2 ? right.get() : phase == 3 ? left.get() : nullptr;
        if (phase == 1) {
          left->Stop();
          right->Stop();
        } else {
          stopping->Stop();
          if (!starting->IsPlaying()) {
            starting->Play(false);
            starting->Pause(false);
          }
        }
      }
    }
    if (phase >= 1 && phase <= 3) {
      const double d = now - lastScroll;
      if (d > step) {
        offset += int(std::min(d / step, double(L)));
        lastScroll = now;
      }
      if (offset >= L) {
        ++first;
        offset = 0;
      }
      if (first > lines.size()) {
        phase = 4;
        left->Stop();
        right->Stop();
        credits->Seek(closingFrame, false);
        credits->Pause(false);
      }
    }
  }

  credits->Stop();
  left->Stop();
  right->Stop();
  credits.reset();
  left.reset();
  right.reset();
  if (sound) {
    if (music != -1) sound->StreamingSound_Delete(music);
    if (pausedLevel != -1) sound->ResumeSounds(pausedLevel);
  }
  if (GScript.GetState())
    GScript.DoString("%s", IsOnyxEdition() ? "VexMenu:ActivateScreen(OptionsMenu)"
                                           : "VexMenu:ActivateScreen(MainMenu)");
}
