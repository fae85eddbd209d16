// A book whose start movie is one of our own, run as a reader runs it on an
// X display without a window manager (the test runs under xvfb-run): keys
// reach the movie without a click, also after each full-screen toggle; the
// movie's full-screen requests toggle the window and the movie sees Esc
// leave full screen; a right click opens the window's menu; what the movie
// could not load is in the run's log.
#include "X11Probe.h"

#include "SwfMovie.h"
#include "support/BookProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace ldk;
using namespace ldk::swf;
using namespace ldk::test;
using namespace std::chrono_literals;

namespace {

// The movie: F asks for the other display state, every full-screen event
// (and the start) calls "state-<displayState>", every key "key-<code>", and
// it loads a file that does not exist, named with "\" and in other case.
void WriteMovie(const std::string& path) {
  TActions onFullScreen;
  onFullScreen.SetComputed("name", TActions().Push({"state-"}).PushPath("Stage.displayState").Op(TActionCode::Add2));
  onFullScreen.CallMethod("flash.external.ExternalInterface", "call", {TVariable{"name"}});
  TActions onKeyDown;
  onKeyDown.SetComputed("code", TActions().Push({0}).PushPath("Key").Push({"getCode"}).Op(TActionCode::CallMethod));
  onKeyDown.SetComputed("name", TActions().Push({"key-"}).PushPath("code").Op(TActionCode::Add2));
  onKeyDown.CallMethod("flash.external.ExternalInterface", "call", {TVariable{"name"}});
  const auto notF = onKeyDown.NewLabel();
  const auto toNormal = onKeyDown.NewLabel();
  const auto done = onKeyDown.NewLabel();
  onKeyDown.PushPath("code").Push({70}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(notF);
  onKeyDown.PushPath("Stage.displayState").Push({"normal"}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(toNormal);
  onKeyDown.SetVariable("Stage.displayState", "fullScreen").Jump(done);
  onKeyDown.Mark(toNormal).SetVariable("Stage.displayState", "normal");
  onKeyDown.Mark(done).Mark(notF);
  // G, I and N ask for one state, whatever the state is.
  const auto asks = [&](int code, const char* state) {
    const auto other = onKeyDown.NewLabel();
    onKeyDown.PushPath("code").Push({code}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(other);
    onKeyDown.SetVariable("Stage.displayState", state);
    onKeyDown.Mark(other);
  };
  asks(71, "fullScreen");
  asks(73, "fullScreenInteractive");
  asks(78, "normal");
  // L opens a link on the key; T starts a timer that opens one 1.5 s later.
  const auto notL = onKeyDown.NewLabel();
  onKeyDown.PushPath("code").Push({76}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(notL);
  onKeyDown.Push({"https://www.leafdeck.example/on-key", "_blank"}).GetUrl2Window();
  onKeyDown.Mark(notL);
  const auto notT = onKeyDown.NewLabel();
  onKeyDown.PushPath("code").Push({84}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(notT);
  onKeyDown.SetComputed("timer", TActions().Push({1500}).PushPath("onTimer").Push({2, "setInterval"})
                                     .Op(TActionCode::CallFunction));
  onKeyDown.Mark(notT);
  TActions onTimer;
  onTimer.PushPath("timer").Push({1, "clearInterval"}).Op(TActionCode::CallFunction).Op(TActionCode::Pop);
  onTimer.Push({"https://www.leafdeck.example/on-timer", "_blank"}).GetUrl2Window();

  TSwfMovie movie(640, 480, 24.0, 8);
  movie.SetBackground({0x20, 0x30, 0x40});
  movie.DoAction(TActions()
                     .SetVariable("listener", Object({}))
                     .SetFunction("listener.onFullScreen", {"full"}, onFullScreen)
                     .SetFunction("listener.onKeyDown", {}, onKeyDown)
                     .SetFunction("onTimer", {}, onTimer)
                     .CallMethod("Stage", "addListener", {TVariable{"listener"}})
                     .CallMethod("Key", "addListener", {TVariable{"listener"}})
                     .CreateEmptyMovieClip("c", 1)
                     .LoadMovie("res\\Missing.swf", "_root.c")
                     .CallMethod("listener", "onFullScreen") // the state it starts in
                     // A book engine that asks for full screen as it starts.
                     .SetVariable("Stage.displayState", "fullScreen")
                     // Links no reader asked for, and links to what is no
                     // web page or mail.
                     .Push({"https://www.leafdeck.example/at-start", "_blank"}).GetUrl2Window()
                     .Push({"javascript:alert(1)", "_blank"}).GetUrl2Window()
                     .Push({"file:///etc/hostname", "_blank"}).GetUrl2Window()
                     .Push({"leafdeck-unknown:x", "_blank"}).GetUrl2Window()
                     .CallExternal("ready"));
  movie.ShowFrame();
  movie.Save(path, TCompression::Zlib);
}

class MovieBookTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run (ctest does)";
    ASSERT_TRUE(ScreenSize(ScreenWidth, ScreenHeight));
    fs::create_directories(Tmp);
    fs::create_directories(Runtime, Ec);
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The sample book with our movie as its start movie.
    fs::copy(LEAFDECK_SAMPLE_SRC, Source, fs::copy_options::recursive);
    WriteMovie(Source + "/files/book.swf");
    const std::string pack = std::string(LEAFDECK_TOOL) + " pack '" + Source + "' '" + Book + "' --player '" +
                             LEAFDECK_PLAYER + "' > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
  }

  void TearDown() override {
    if (HasFailure()) std::fprintf(stderr, "--- log ---\n%s\n--- output ---\n%s\n", RunLog().c_str(),
                                   ReadFile(Output).c_str());
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }

  void Start() {
    // The desktop's handler is a script that notes what it was asked to open.
    fs::create_directories(Bin);
    const std::string opener = Bin + "/xdg-open";
    WriteFile(opener, "#!/bin/sh\necho \"$1\" >> '" + Opened + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    Pid = SpawnWithOutput(Book, {},
                          EnvironmentWith({{"TMPDIR", Tmp},
                                           {"XDG_RUNTIME_DIR", Runtime},
                                           {"QT_QPA_PLATFORM", std::nullopt},
                                           {"PATH", Bin + ":" + (path != nullptr ? path : "")}}),
                          Output);
    ASSERT_GT(Pid, 0) << Book;
  }

  // The run's log, from its work folder.
  std::string RunLog() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Tmp, ec))
      if (e.is_directory() && e.path().filename().string().front() == '{')
        return ReadFile(e.path().string() + "/files/Log/log1.txt");
    return {};
  }

  size_t LogCount(const std::string& text) const {
    const std::string log = RunLog();
    size_t n = 0;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) ++n;
    return n;
  }

  std::vector<TWindowInfo> WindowsOfBook() const {
    std::vector<TWindowInfo> found;
    for (const auto& w : TopLevelWindows())
      if (w.Viewable && w.Pid == Pid) found.push_back(w);
    return found;
  }

  std::optional<TWindowInfo> MainWindow() const {
    for (const auto& w : WindowsOfBook())
      if (w.Width >= 900) return w;
    return std::nullopt;
  }

  bool FullScreen() const {
    const auto w = MainWindow();
    return w && w->X == 0 && w->Y == 0 && w->Width == ScreenWidth && w->Height == ScreenHeight;
  }
  bool Windowed() const {
    const auto w = MainWindow();
    return w && w->Width == 900 && w->Height == 600;
  }

  template <class F>
  static bool WaitUntil(F pred, std::chrono::milliseconds timeout = 20s) {
    return PollUntil(pred, timeout);
  }

  // A key as xdotool sends it to whatever has the X focus: nobody clicks.
  static void Key(const std::string& key) { ASSERT_EQ(std::system(("xdotool key " + key).c_str()), 0); }

  TTempFolder Temp;
  std::string Tmp = Temp / "tmp/";
  std::string Runtime = Temp / "run/";
  std::string Source = Temp / "src";
  std::string Book = Temp / "book";
  std::string Output = Temp / "output.txt";
  std::string Bin = Temp / "bin";
  std::string Opened = Temp / "opened.txt";
  std::error_code Ec;
  pid_t Pid = -1;
  int ScreenWidth = 0;
  int ScreenHeight = 0;
};

} // namespace

TEST_F(MovieBookTest, KeysFullScreenRequestsRightClickAndTheLog) {
  Start();
  // Shown full screen; the movie starts knowing it.
  ASSERT_TRUE(WaitUntil([&] { return FullScreen() && LogCount("[Movie]: Call: ready") == 1; }, 90s));
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: state-fullScreen") == 1; }));

  Key("Right");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-39") == 1; })) << "no key without a click";
  // The movie's own request leaves full screen: one toggle.
  Key("f");
  ASSERT_TRUE(WaitUntil([&] { return Windowed() && LogCount("[Movie]: Call: state-normal") == 1; }));
  Key("Right");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-39") == 2; })) << "keys lost after a toggle";
  Key("f");
  ASSERT_TRUE(WaitUntil([&] { return FullScreen() && LogCount("[Movie]: Call: state-fullScreen") == 2; }));
  Key("Right");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-39") == 3; })) << "keys lost after a toggle";
  // Esc is the window's: it leaves full screen, and the movie learns it.
  Key("Escape");
  ASSERT_TRUE(WaitUntil([&] { return Windowed() && LogCount("[Movie]: Call: state-normal") == 2; }));
  EXPECT_EQ(LogCount("[Movie]: Call: key-70"), 2u);

  // A request sets the state it asks for: normal in a window and full
  // screen while full screen change nothing.
  Key("n");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-78") == 1; }));
  Key("g");
  ASSERT_TRUE(WaitUntil([&] { return FullScreen() && LogCount("[Movie]: Call: state-fullScreen") == 3; }));
  for (const auto& [key, code] : {std::pair{"g", 71}, std::pair{"i", 73}}) {
    Key(key);
    ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-" + std::to_string(code)) >= 1; }));
  }
  Key("Right");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Call: key-39") == 4; }));
  EXPECT_TRUE(FullScreen()) << "a request for full screen while full screen left it";
  EXPECT_EQ(LogCount("[Movie]: Call: state-normal"), 2u);
  Key("n");
  ASSERT_TRUE(WaitUntil([&] { return Windowed() && LogCount("[Movie]: Call: state-normal") == 3; }));
  EXPECT_EQ(LogCount("[Movie]: Call: key-78"), 2u);

  // Links: every one is in the log; a web link opens only on the reader's
  // key or click, never from a timer or at the start, and what is no web
  // page or mail never.
  Key("t");
  ASSERT_TRUE(WaitUntil([&] { return LogCount("[Movie]: Link: https://www.leafdeck.example/on-timer") >= 1; }));
  Key("l");
  const auto opened = [&] { return fs::exists(Opened) ? ReadFile(Opened) : std::string(); };
  ASSERT_TRUE(WaitUntil([&] { return opened().find("on-key") != std::string::npos; }));
  EXPECT_EQ(opened(), "https://www.leafdeck.example/on-key\n");
  const std::string notOpened = ": not opened, no click or key of the reader just before";
  EXPECT_EQ(LogCount("[Movie]: Link: https://www.leafdeck.example/on-timer" + notOpened), 1u);
  EXPECT_EQ(LogCount("[Movie]: Link: https://www.leafdeck.example/at-start" + notOpened), 1u);
  EXPECT_EQ(LogCount("[Movie]: Link: https://www.leafdeck.example/on-key\r\n"), 1u);
  for (const char* refused : {"javascript:alert(1)", "file:///etc/hostname", "leafdeck-unknown:x"})
    EXPECT_EQ(LogCount(std::string("[Movie]: Link: ") + refused + ": refused, not a web or mail link"), 1u) << refused;

  // A right click in the movie opens the window's menu: a small window of
  // the book's own appears beside the main one.
  const auto window = MainWindow();
  ASSERT_TRUE(window);
  const std::string click = "xdotool mousemove " + std::to_string(window->X + 300) + " " +
                            std::to_string(window->Y + 200) + " click 3";
  ASSERT_EQ(std::system(click.c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return WindowsOfBook().size() == 2; }, 10s));
  Key("Escape");

  // What the movie could not load is in the log, with the reason.
  EXPECT_EQ(LogCount("[Movie]: Not answered: GET res/Missing.swf: no such file in the movie's folder"), 1u);
  // The renderer, once: this movie draws nothing into bitmaps.
  EXPECT_EQ(LogCount("[Movie]: Renderer: canvas"), 1u);
  ASSERT_TRUE(RequestClose(window->Id));
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return ::waitpid(Pid, &status, WNOHANG) == Pid; }, 30s));
  Pid = -1;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
