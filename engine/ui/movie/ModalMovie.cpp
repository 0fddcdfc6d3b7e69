/*
 * Plays one movie to its end in a loop of its own, which takes over input, drawing and presenting
 * until the movie stops or a key goes up. PlayMovieModal opens the movie and any subtitles, starts
 * playback and then calls ModalScreen::Pass once a frame; Pass asks the current ModalMovieHost for
 * a key release before it draws anything. The host keeps the last seen key state between calls, so
 * ModalScreen's constructor has to read it once before the first Pass.
 */
#include "ui/movie/ModalMovie.h"

#include <memory>

#include "core/script/Script.h"
#include "core/script/ScriptObject.h"
#include "core/system/engine/EngineContext.h"
#include "core/system/window/Window.h"
#include "input/keys/KeyCodes.h"
#include "input/system/InputSystem.h"
#include "render/graphics/GraphicsDevice.h"
#include "scene/view/FrameSeams.h"
#include "scene/view/View.h"
#include "ui/hud/HUD.h"
#include "ui/menu/MenuLink.h"
#include "ui/movie/Movie.h"
#include "ui/movie/Subtitles.h"

namespace {

View* ActiveView() {
  return EngineGraphics() ? AsView(EngineGraphics()->GetActiveView()) : nullptr;
}

ModalMovieHost*& Installed() {
  // A function-local static is set up on first use, so a host can be installed even from another
  // static's initialiser.
  static ModalMovieHost* host = nullptr;
  return host;
}

bool IsMouseButton(int code) {
  return code == kKeyMouseLeft || code == kKeyMouseRight || code == kKeyMouseMiddle;
}

bool WantsSubtitles() {
  if (!GScript.GetState()) return false;
  ScriptObject language = GScript.Globals()["Cfg"]["Language"];
  return language.IsString() && String(language.GetString()) == String("polish");
}

}  // namespace

bool ModalMovieHost::InFront() {
  View* view = ActiveView();
  const Window* window = view ? Window::FromHandle(view->GetTopmostWindow()) : nullptr;
  return window && !window->IsMinimized() && window->HasFocus();
}

void ModalMovieHost::TickInput() {
  if (InputSystem* input = MenuInput()) input->Tick();
}

bool ModalMovieHost::KeyReleased() {
  InputSystem* input = MenuInput();
  if (!input) return false;
  // Every key's state costs a look at the whole keyboard: a hundred looks a
  // second are plenty for a key's release.
  const double time = MenuNow();
  if (primed && time - lastLook < kLookSeconds) return false;
  lastLook = time;
  std::bitset<256> now;
  for (int code = 1; code < kKeyCodeCount; ++code)
    if (!IsMouseButton(code) && (input->GetAsyncKeyState(code) & 0x8000)) now.set(size_t(code));
  // A bit set in down and clear in now is a key that went up: with down = {30, 57} and now = {57},
  // key 30 counts. A key pressed and released between two looks is missed. The first look after a
  // reset only fills down.
  const bool released = primed && (down & ~now).any();
  down = now;
  primed = true;
  return released;
}

void ModalMovieHost::ResetInput() {
  down.reset();
  // Unprimed, the next KeyReleased looks at once, even within kLookSeconds, and reports nothing.
  primed = false;
  if (InputSystem* input = MenuInput()) input->Reset();
}

ModalMovieHost& CurrentModalMovieHost() {
  static ModalMovieHost fallback;
  return Installed() ? *Installed() : fallback;
}

ModalMovieHost* SetModalMovieHost(ModalMovieHost* host) {
  ModalMovieHost* previous = Installed();
  Installed() = host;
  return previous;
}

// With a view, frame is the view's own viewport, changed in place, so the view must outlive this
// object. Without one, frame can bind to own because own is declared, and so built, before it.
ModalScreen::ModalScreen()
    : host(CurrentModalMovieHost()), view(ActiveView()), frame(view ? view->GetViewport() : own) {
  if (!view) {
    own.width = own.deviceWidth = MenuViewWidth();
    own.height = own.deviceHeight = MenuViewHeight();
  }
  clear = frame.clearColor;
  frame.clearColor = 0;
  // The keys held as the loop starts count from here: their release ends it.
  host.KeyReleased();
}

ModalScreen::~ModalScreen() { frame.clearColor = clear; }

bool ModalScreen::Pass(const std::function<void()>& draw) {
  host.TickInput();
  if (host.KeyReleased()) {
    host.ResetInput();
    return false;
  }
  HUD* hud = MenuHud();
  RenderDevice* device = hud ? hud->GetDevice() : nullptr;
  drew = device && device->BeginFrame(&frame);
  if (drew) {
    draw();
    device->EndFrame();
    device->Present(view ? view->GetActiveWindow() : 0);
  }
  return true;
}

bool PlayMovieModal(const char* fileName, int unused) {
  if (!CurrentModalMovieHost().InFront()) return false;
  auto movie = std::make_unique<Movie>();
  if (!movie->Open(fileName, false, unused)) return false;

  SubtitleList subtitles;
  if (WantsSubtitles()) subtitles.Load(MenuText(SubtitleList::FileNameFor(fileName)));
  HUD* hud = MenuHud();
  if (hud) hud->SetFont("timesbd", 30);
  const int W = MenuViewWidth(), H = MenuViewHeight();
  const double start = MenuNow();
  movie->Play(false);
  ModalScreen screen;
  while (movie->IsPlaying()) {
    const bool going = screen.Pass([&] {
      movie->Draw();
      if (hud) subtitles.Draw(*hud, float(MenuNow() - start), W, H);
    });
    if (!going) break;
    // Movie::Draw also advances the movie; when no frame was drawn, this Update is what moves
    // playback towards its end.
    if (!screen.Drew()) movie->Update();
  }
  movie->Stop();
  movie->Close();
  return true;
}

bool PlayMenuMovieModal(const String& file, int n) { return PlayMovieModal(MenuText(file), n); }
