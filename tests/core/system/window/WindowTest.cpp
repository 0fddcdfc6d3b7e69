/*
 * Drives real windows through the message path: SDL events and posted messages wait in one queue,
 * PeekWindowMessage takes them out, and dispatching offers them to the handlers in
 * MessageHandler::GHandlerList. Recorder objects sit in that table and log what reaches them, so a
 * test can check both who was asked and in what order. The table and the queue are shared by the
 * whole process, which is why the fixture checks or empties them around each test. Constructing a
 * handler takes a slot, so the order of the declarations inside a test is part of what it sets up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/system/window/MessageHandler.h"
#include "core/system/window/Window.h"
#include "platform/sdl/SdlVideo.h"

namespace {

// Every message a handler saw, as "name:message:w", in arrival order.
using Log = std::vector<std::string>;

// Registers itself through the base constructor and leaves through the base destructor, so its
// scope decides how long it hears messages.
class Recorder : public MessageHandler {
 public:
  // An answer of 0 passes the message on to the next handler; any other value ends the offer and
  // becomes the result of GWindowProc.
  Recorder(WindowHandle window, Log& log, std::string name, LResult answer = 0)
      : MessageHandler(window), log_(log), name_(std::move(name)), answer_(answer) {}
  LResult HandleMessages(WindowHandle, unsigned message, WParam w, LParam) override {
    log_.push_back(name_ + ":" + std::to_string(message) + ":" + std::to_string(w));
    return answer_;
  }
  // Rebinds the handler without touching the table: it keeps its slot, and so its place in the
  // order, but hears another window.
  void Listen(WindowHandle handle) { window = handle; }

 private:
  // Held by reference, so the log has to be declared before the recorders that write to it and
  // outlive them.
  Log& log_;
  std::string name_;
  LResult answer_;
};

// Must build the same text as Recorder::HandleMessages, since the logs are compared as strings:
// name "h", message 5 and w 1 give "h:5:1".
std::string Entry(const char* name, unsigned message, WParam w = 0) {
  return std::string(name) + ":" + std::to_string(message) + ":" + std::to_string(w);
}

// Windows under SDL's dummy video driver; every test starts with an empty
// handler table and message queue.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the test creates a window, so that no display is needed; the final 1 overwrites a
    // value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ClearWindowMessages();
    // A handler left over from an earlier test would occupy a slot and shift the order that the
    // tests rely on, so the test stops here.
    for (MessageHandler* slot : MessageHandler::GHandlerList) ASSERT_EQ(slot, nullptr);
  }
  void TearDown() override { ClearWindowMessages(); }

  // A created (hidden) window of its own class.
  std::unique_ptr<Window> MakeWindow(const char* className = "TestClass") {
    auto window = std::make_unique<Window>();
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. The class has to be registered before Create can succeed.
    EXPECT_EQ(window->Initialize(GetProgramInstance(), {}, className), 1);
    EXPECT_EQ(window->Create("test", 0, 0, 320, 200, 1), 1) << sdlvideo::LastError();
    return window;
  }

  // Dispatches every pending message; returns what came, as "message:w".
  static std::vector<std::string> Pump() {
    std::vector<std::string> seen;
    WindowMessage message;
    // Runs until the queue is empty, so messages queued by a handler during dispatch are pumped
    // too. Each one is recorded before its dispatch, whether or not a handler listens.
    while (PeekWindowMessage(message)) {
      seen.push_back(std::to_string(message.message) + ":" + std::to_string(message.w));
      DispatchWindowMessage(message);
    }
    return seen;
  }
};

TEST_F(WindowTest, HandlersOfOneWindowAreOfferedAMessageInSlotOrderUntilOneHandlesIt) {
  auto window = MakeWindow();  // a window is a handler too: slot 0
  const WindowHandle handle = window->GetWindow();
  ASSERT_NE(handle, 0u);
  Log log;
  // With the window in slot 0, these three fill slots 1 to 3.
  Recorder first(handle, log, "first");
  Recorder second(handle, log, "second", 7);
  Recorder third(handle, log, "third");
  Recorder fourth(handle, log, "fourth", 9);  // the table is full: no slot, no messages

  // The 7 from "second" ends the offer, so "third" is missing from the log although it listens to
  // the same window.
  EXPECT_EQ(MessageHandler::GWindowProc(handle, WM_USER, 3, 0), 7);
  EXPECT_EQ(log, (Log{Entry("first", WM_USER, 3), Entry("second", WM_USER, 3)}));

  // A message nobody handles reaches every handler of the window, then the
  // default processing, and answers 0.
  second.Listen(handle + 1000);
  log.clear();
  EXPECT_EQ(MessageHandler::GWindowProc(handle, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(log, (Log{Entry("first", WM_USER + 1), Entry("third", WM_USER + 1)}));
}

TEST_F(WindowTest, SlotsAreTakenFirstFreeFirstAndGivenBackOnDestruction) {
  Log log;
  auto a = std::make_unique<Recorder>(1, log, "a");
  Recorder b(1, log, "b");
  // Frees slot 0 but leaves b in slot 1: the table isn't closed up, so the gap goes to the next
  // handler constructed.
  a.reset();
  Recorder c(1, log, "c");  // takes slot 0, before b
  EXPECT_EQ(MessageHandler::GHandlerList[0], &c);
  EXPECT_EQ(MessageHandler::GHandlerList[1], &b);
  Recorder copy(c);  // a copy listens to the same window but takes no slot
  EXPECT_EQ(copy.GetWindow(), 1u);
  EXPECT_EQ(MessageHandler::GHandlerList[2], nullptr);
  // Slot order counts, not age: c is younger than b but is asked first. The copy would have added
  // a third entry had it been in the table.
  MessageHandler::GWindowProc(1, WM_USER, 0, 0);
  EXPECT_EQ(log, (Log{Entry("c", WM_USER), Entry("b", WM_USER)}));
}

TEST_F(WindowTest, MessagesForNoWindowOrAnotherWindowReachNoHandler) {
  Log log;
  // Both handlers answer 1, so a wrong delivery would show in the result as well as in the log.
  Recorder handler(5, log, "h", 1);
  Recorder unbound(0, log, "unbound", 1);
  EXPECT_EQ(MessageHandler::GWindowProc(6, WM_USER, 0, 0), 0);
  // The window of this message is 0, the same value "unbound" holds, yet 0 means no window and
  // doesn't count as a match.
  EXPECT_EQ(DispatchWindowMessage({0, WM_USER, 0, 0}), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(WindowTest, ClassesAreRegisteredOncePerNameAndInstance) {
  Window first;
  EXPECT_EQ(first.Initialize(nullptr, {}, "Game"), 0);
  EXPECT_EQ(first.Create("t", 0, 0, 10, 10, 1), 0);  // no instance
  // Succeeds under the same name, so the failed attempt with a null instance left nothing
  // registered.
  ASSERT_EQ(first.Initialize(GetProgramInstance(), {}, "Game"), 1);
  Window second;
  EXPECT_EQ(second.Initialize(GetProgramInstance(), {}, "Game"), 0);
  // Only the address matters here: it is a second, different instance, under which the name "Game"
  // is free again.
  int other = 0;
  EXPECT_EQ(second.Initialize(&other, {}, "Game"), 1);

  // Class names have no length limit: names that differ only after 64
  // characters are two classes.
  const std::string base(64, 'n');
  Window longA, longB;
  EXPECT_EQ(longA.Initialize(GetProgramInstance(), {}, (base + "-first").c_str()), 1);
  EXPECT_EQ(longB.Initialize(GetProgramInstance(), {}, (base + "-second").c_str()), 1);
  EXPECT_EQ(longB.GetClassName().Len(), 64 + 7);
}

TEST_F(WindowTest, OnlyTheWindowThatRegisteredAClassUnregistersIt) {
  auto window = std::make_unique<Window>();
  ASSERT_EQ(window->Initialize(GetProgramInstance(), {}, "Once"), 1);
  {
    // The inner scope ends the twin's life before the owner creates its window, which would fail
    // if the twin's destructor had taken the class away.
    Window twin;
    EXPECT_EQ(twin.Initialize(GetProgramInstance(), {}, "Once"), 0);
    EXPECT_EQ(twin.Create("twin", 0, 0, 10, 10, 1), 1);  // the class exists
  }
  EXPECT_EQ(window->Create("t", 0, 0, 10, 10, 1), 1);
  window.reset();
  Window next;
  EXPECT_EQ(next.Initialize(GetProgramInstance(), {}, "Once"), 1);
}

TEST_F(WindowTest, CreateNeedsARegisteredClass) {
  Window window;
  ASSERT_EQ(window.Initialize(GetProgramInstance(), {}, "First"), 1);
  // Initialising again moves the window to the new class.
  ASSERT_EQ(window.Initialize(GetProgramInstance(), {}, "Second"), 1);
  Window first;
  // Answers 1 only if "First" is free again, so the second Initialize above must have unregistered
  // it.
  EXPECT_EQ(first.Initialize(GetProgramInstance(), {}, "First"), 1);
  Window unregistered;
  EXPECT_EQ(unregistered.Create("t", 0, 0, 10, 10, 1), 0);
}

TEST_F(WindowTest, DestroyHappensOnceAndTheDestructorStillUnregistersTheClass) {
  auto window = MakeWindow("Twice");
  const WindowHandle handle = window->GetWindow();
  Log log;
  Recorder input(handle, log, "input");
  window->Destroy();
  // The second call finds no window and sends nothing, which leaves a single WM_DESTROY in the
  // log.
  window->Destroy();
  EXPECT_EQ(window->GetWindow(), 0u);
  EXPECT_EQ(window->GetVisibility(), Window::kDestroyed);
  EXPECT_EQ(log, (Log{Entry("input", WM_DESTROY)}));
  EXPECT_EQ(Window::FromHandle(handle), nullptr);
  // Works without another Initialize, because Destroy ends the window but keeps its class
  // registered.
  EXPECT_EQ(window->Create("again", 0, 0, 10, 10, 1), 1);
  EXPECT_NE(window->GetWindow(), handle);  // SDL never reuses an id
  // The recorder still listens to the old handle and would miss the second WM_DESTROY without
  // this.
  input.Listen(window->GetWindow());
  window.reset();
  EXPECT_EQ(log.size(), 2u);  // the destructor destroys the second window

  Window next;
  EXPECT_EQ(next.Initialize(GetProgramInstance(), {}, "Twice"), 1);
}

TEST_F(WindowTest, MessagesOfADestroyedWindowAreDropped) {
  auto window = MakeWindow();
  const WindowHandle handle = window->GetWindow();
  // Takes out whatever creation queued, so that the two messages below are the ones being tested.
  Pump();
  Log log;
  Recorder input(handle, log, "input");
  ASSERT_TRUE(PostWindowMessage(handle, WM_USER));
  ASSERT_TRUE(sdlvideo::PushEvent({sdlvideo::WindowEvent::kClose, handle, 0, 0}));
  window->Destroy();
  // Destroy itself reaches the recorder with WM_DESTROY; clearing that leaves the log to show just
  // what the pump delivers.
  log.clear();
  Pump();
  EXPECT_TRUE(log.empty());
}

TEST_F(WindowTest, IsActiveFollowsShowHideAndDestroy) {
  auto window = MakeWindow();
  EXPECT_EQ(window->IsActive(), 0);
  window->Show();
  EXPECT_EQ(window->IsActive(), 1);
  window->Hide();
  EXPECT_EQ(window->IsActive(), 0);
  window->Show();
  // Destroyed while shown, so the 0 below comes from Destroy and not from an earlier Hide.
  window->Destroy();
  EXPECT_EQ(window->IsActive(), 0);
  window->Show();  // nothing without a window
  EXPECT_EQ(window->IsActive(), 0);
}

TEST_F(WindowTest, ClientSizeFollowsCreateAndAdjustSize) {
  auto window = MakeWindow();
  int width = 0, height = 0;
  window->GetSizes(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  window->AdjustSize(640, 480);
  window->GetSizes(width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  window->Destroy();
  // Without a window both values are set to 0 rather than left at 640 and 480.
  window->GetSizes(width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(WindowTest, SdlWindowEventsArriveAsWindowMessages) {
  auto window = MakeWindow();
  const WindowHandle handle = window->GetWindow();
  Log log;
  Recorder handler(handle, log, "h");
  Pump();
  log.clear();

  window->Show();
  // This size comes back in the table below: the maximized and restored events carry 0, 0, and
  // their messages report the window's own 800 by 600.
  window->AdjustSize(800, 600);
  Pump();
  // Searched for rather than compared with the whole log, as showing and resizing may bring other
  // messages too.
  EXPECT_NE(std::find(log.begin(), log.end(), Entry("h", WM_SHOWWINDOW, 1)), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), Entry("h", WM_SIZE, SIZE_RESTORED)), log.end());

  const struct {
    sdlvideo::WindowEvent::Kind kind;
    int data1, data2;
    unsigned message;
    WParam w;
    LParam l;
  } cases[] = {
      {sdlvideo::WindowEvent::kMoved, 12, 34, WM_MOVE, 0, MakeLParam(12, 34)},
      {sdlvideo::WindowEvent::kResized, 640, 480, WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480)},
      {sdlvideo::WindowEvent::kMinimized, 0, 0, WM_SIZE, SIZE_MINIMIZED, 0},
      {sdlvideo::WindowEvent::kMaximized, 0, 0, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(800, 600)},
      {sdlvideo::WindowEvent::kRestored, 0, 0, WM_SIZE, SIZE_RESTORED, MakeLParam(800, 600)},
      {sdlvideo::WindowEvent::kHidden, 0, 0, WM_SHOWWINDOW, 0, 0},
      {sdlvideo::WindowEvent::kExposed, 0, 0, WM_PAINT, 0, 0},
      {sdlvideo::WindowEvent::kClose, 0, 0, WM_CLOSE, 0, 0},
  };
  // Messages are taken out but not dispatched, so the closing row doesn't destroy the window. Each
  // event must yield exactly one message, or the leftover would fail the next row.
  for (const auto& c : cases) {
    ASSERT_TRUE(sdlvideo::PushEvent({c.kind, handle, c.data1, c.data2}));
    WindowMessage message;
    ASSERT_TRUE(PeekWindowMessage(message)) << c.kind;
    EXPECT_EQ(message.window, handle);
    EXPECT_EQ(message.message, c.message) << c.kind;
    EXPECT_EQ(message.w, c.w) << c.kind;
    EXPECT_EQ(message.l, c.l) << c.kind;
  }
}

TEST_F(WindowTest, FocusChangesBecomeActivationAndFocusMessages) {
  auto window = MakeWindow();
  const WindowHandle handle = window->GetWindow();
  Pump();
  const std::string activateApp = std::to_string(WM_ACTIVATEAPP);
  const std::string activate = std::to_string(WM_ACTIVATE);
  const std::string setFocus = std::to_string(WM_SETFOCUS);
  const std::string killFocus = std::to_string(WM_KILLFOCUS);

  // One SDL event becomes three messages, with the program's activation ahead of the window's.
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusGained, handle, 0, 0});
  EXPECT_EQ(Pump(),
            (std::vector<std::string>{activateApp + ":1", activate + ":1", setFocus + ":0"}));
  // The program is already active: a second window's focus is no news to it.
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusGained, handle, 0, 0});
  EXPECT_EQ(Pump(), (std::vector<std::string>{activate + ":1", setFocus + ":0"}));
  // On the way out the window is deactivated before the program, and the loss of focus comes last.
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kFocusLost, handle, 0, 0});
  EXPECT_EQ(Pump(),
            (std::vector<std::string>{activate + ":0", activateApp + ":0", killFocus + ":0"}));
}

TEST_F(WindowTest, CloseWithoutAHandlerDestroysTheWindowAndAHandlerCanKeepIt) {
  auto window = MakeWindow();
  const WindowHandle handle = window->GetWindow();
  {
    Log log;
    // Its answer of 1 keeps the close message from the default processing, which would destroy the
    // window. It leaves the table at the end of this block, so the second close goes through.
    Recorder keeper(handle, log, "keeper", 1);
    sdlvideo::PushEvent({sdlvideo::WindowEvent::kClose, handle, 0, 0});
    Pump();
    EXPECT_EQ(window->GetWindow(), handle);
  }
  sdlvideo::PushEvent({sdlvideo::WindowEvent::kClose, handle, 0, 0});
  Pump();
  EXPECT_EQ(window->GetVisibility(), Window::kDestroyed);
}

TEST_F(WindowTest, QuitComesLastAndIsNeverLostToAFullQueue) {
  // Counts the accepted posts and serves as their w, so the loop below can check that they come
  // out in the order they went in.
  int posted = 0;
  while (PostWindowMessage(1, WM_USER, WParam(posted))) ++posted;
  EXPECT_EQ(posted, 256);
  PostQuitMessage(3);
  WindowMessage message;
  for (int i = 0; i < posted; ++i) {
    ASSERT_TRUE(PeekWindowMessage(message));
    ASSERT_EQ(message.w, WParam(i));
  }
  // Passing false leaves the message in the queue, so the next call must return the same WM_QUIT.
  ASSERT_TRUE(PeekWindowMessage(message, false));
  EXPECT_EQ(message.message, WM_QUIT);
  ASSERT_TRUE(PeekWindowMessage(message));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.w, 3u);
  EXPECT_EQ(message.window, 0u);
  EXPECT_FALSE(PeekWindowMessage(message));

  auto window = MakeWindow();
  ASSERT_TRUE(sdlvideo::PushEvent({sdlvideo::WindowEvent::kQuit, 0, 0, 0}));
  std::vector<std::string> seen = Pump();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::to_string(WM_QUIT) + ":0");
}

// The dispatch has to look at each slot when its turn comes: a list of handlers gathered
// beforehand would lead it to call the destroyed victim.
TEST_F(WindowTest, AHandlerMayRemoveTheNextOneWhileHandling) {
  Log log;
  auto victim = std::make_unique<Recorder>(9, log, "victim");
  class Remover : public MessageHandler {
   public:
    explicit Remover(std::unique_ptr<Recorder>& target) : MessageHandler(9), target_(target) {}
    LResult HandleMessages(WindowHandle, unsigned, WParam, LParam) override {
      target_.reset();
      return 0;
    }
    // A reference to the test's own pointer, so that the reset in HandleMessages destroys the
    // victim and empties its slot.
    std::unique_ptr<Recorder>& target_;
  };
  // The victim took slot 0 when it was constructed. Taking it out and inserting it again after the
  // remover puts it second, where it is still waiting when the remover runs.
  MessageHandler::RemoveHandler(victim.get());
  Remover remover(victim);                      // slot 0
  MessageHandler::InsertHandler(victim.get());  // slot 1
  EXPECT_EQ(MessageHandler::GWindowProc(9, WM_USER, 0, 0), 0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
