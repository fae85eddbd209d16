// The installed player without a book, run as a reader runs it: given a book
// file it shows that book as a book executable shows its own (work folder,
// caption, full screen, cleanup), given a file that is no book it shows why
// and leaves nothing behind; its options need no display. A book executable
// given arguments still shows its own book. Every book here is made by the
// test: a small Windows executable header with a container appended.
#include "X11Probe.h"

#include "support/PagedBook.h"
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
using namespace ldk::test;
using namespace std::chrono_literals;

namespace {

const std::string WindowsHeader = std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16) + std::string(112, '\0');

struct TRun {
  pid_t Pid = -1;
  std::string Output; // file with standard output and standard error
};

class BookOpenerRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(Tmp);
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  }

  void TearDown() override {
    for (const TRun& run : Runs) {
      if (HasFailure()) std::fprintf(stderr, "--- output ---\n%s\n", ReadFile(run.Output).c_str());
      if (::kill(run.Pid, 0) == 0) {
        ::kill(run.Pid, SIGKILL);
        ::waitpid(run.Pid, nullptr, 0);
      }
    }
  }

  // Starts exe with the arguments, TMPDIR, XDG_RUNTIME_DIR and
  // XDG_DATA_HOME of its own;
  // withDisplay false takes away every way to a display.
  TRun Start(const std::string& exe, const std::vector<std::string>& args, bool withDisplay = true) {
    std::map<std::string, std::optional<std::string>> changes = {
        {"TMPDIR", Tmp}, {"XDG_RUNTIME_DIR", Runtime}, {"XDG_DATA_HOME", DataHome}, {"QT_QPA_PLATFORM", std::nullopt}};
    if (!withDisplay)
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) changes[name] = std::nullopt;
    TRun run;
    run.Output = Temp / ("output-" + std::to_string(Runs.size()) + ".txt");
    run.Pid = SpawnWithOutput(exe, args, EnvironmentWith(changes), run.Output);
    EXPECT_GT(run.Pid, 0) << exe;
    Runs.push_back(run);
    return run;
  }

  // The exit code, or -1 when the program has not ended within timeout.
  static int ExitCode(const TRun& run, std::chrono::milliseconds timeout) {
    int status = 0;
    if (!PollUntil([&] { return ::waitpid(run.Pid, &status, WNOHANG) == run.Pid; }, timeout)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  std::vector<std::string> WorkFolders() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Tmp, ec))
      if (e.is_directory() && e.path().filename().string().front() == '{') found.push_back(e.path().string());
    return found;
  }

  std::optional<TWindowInfo> MainWindow(const TRun& run) const {
    for (const auto& w : TopLevelWindows())
      if (w.Viewable && w.Pid == run.Pid && w.Width >= 400) return w;
    return std::nullopt;
  }

  bool FullScreenWithTitle(const TRun& run, const std::string& title) const {
    int width = 0, height = 0;
    if (!ScreenSize(width, height)) return false;
    const auto w = MainWindow(run);
    return w && w->Name == title && w->X == 0 && w->Y == 0 && w->Width == width && w->Height == height;
  }

  // Closes the run's window as a window manager's close button does and
  // expects the program to end with exitCode and its work folder gone.
  void CloseAndExpectClean(const TRun& run, int exitCode = 0) {
    const auto window = MainWindow(run);
    ASSERT_TRUE(window);
    ASSERT_TRUE(RequestClose(window->Id));
    EXPECT_EQ(ExitCode(run, 30s), exitCode);
    EXPECT_TRUE(WorkFolders().empty());
  }

  TTempFolder Temp;
  std::string Tmp = Temp / "tmp/";
  std::string DataHome = Temp / "data";
  std::string Runtime = Temp / "run/";
  std::vector<TRun> Runs;
};

} // namespace

TEST_F(BookOpenerRunTest, TheBarePlayerShowsABookFileAsABookExecutableShowsItsOwn) {
  const std::string book = WritePagedBookBehind(Temp / "Old Book.exe", WindowsHeader, 2, "Old Windows Book");
  const std::string bytes = ReadFile(book);
  const TRun run = Start(LEAFDECK_PLAYER, {book});
  ASSERT_TRUE(PollUntil([&] { return FullScreenWithTitle(run, "Old Windows Book"); }, 90s));
  const auto folders = WorkFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(FileExists(folders[0] + "/files/res/thumbnails/thumb_1.png"));
  EXPECT_TRUE(FileExists(folders[0] + "/files/Log/log1.txt"));
  CloseAndExpectClean(run);
  EXPECT_EQ(ReadFile(book), bytes);
}

TEST_F(BookOpenerRunTest, AFileThatIsNoBookShowsItsErrorAndLeavesNothingBehind) {
  const std::string plain = Temp / "letter.exe";
  WriteFile(plain, WindowsHeader + "just a program, no book");
  const TRun run = Start(LEAFDECK_PLAYER, {plain});
  // The window stays, large enough to read why; its log says it too.
  ASSERT_TRUE(PollUntil([&] { return MainWindow(run).has_value() && WorkFolders().size() == 1; }, 60s));
  const std::string log = WorkFolders()[0] + "/files/Log/log1.txt";
  ASSERT_TRUE(PollUntil([&] { return ReadFile(log).find("is not a book") != std::string::npos; }, 10s))
      << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("[Application]: Error:\"" + plain + "\" is not a book"), std::string::npos);
  EXPECT_EQ(ExitCode(run, 1s), -1) << "the window did not stay";
  // A terminal hears of it too, and the exit code says it.
  EXPECT_NE(ReadFile(run.Output).find("leafdeck-player: This book cannot be opened: \"" + plain +
                                      "\" is not a book: no book container is appended to it\n"),
            std::string::npos)
      << ReadFile(run.Output);
  CloseAndExpectClean(run, 1);
  for (const auto& e : fs::directory_iterator(Tmp)) ADD_FAILURE() << "left behind: " << e.path();
}

// A book cut short (an interrupted download or copy) is neither the bare
// player nor a file without a book: started itself or opened by the bare
// player, it says in its window and on standard error that it is damaged,
// and the run ends with 1.
TEST_F(BookOpenerRunTest, ABookCutShortSaysSoAndExitsWithOne) {
  const std::string whole = WritePagedBookBehind(Temp / "whole-book", ReadFile(LEAFDECK_PLAYER), 2, "Cut Book");
  const std::string bytes = ReadFile(whole);
  const std::string cut = Temp / "cut-book";
  WriteFile(cut, bytes.substr(0, bytes.size() - 100));
  fs::permissions(cut, fs::perms::owner_all);
  const std::string said =
      "leafdeck-player: This book cannot be opened: \"" + fs::canonical(cut).string() +
      "\" is a damaged or incomplete book: the ";
  for (const bool itself : {true, false}) {
    SCOPED_TRACE(itself ? "started itself" : "opened by the bare player");
    const TRun run = itself ? Start(cut, {}) : Start(LEAFDECK_PLAYER, {cut});
    ASSERT_TRUE(PollUntil([&] { return MainWindow(run).has_value(); }, 60s));
    ASSERT_TRUE(PollUntil([&] { return ReadFile(run.Output).find(said) != std::string::npos; }, 30s))
        << ReadFile(run.Output);
    EXPECT_EQ(ExitCode(run, 1s), -1) << "the window did not stay";
    CloseAndExpectClean(run, 1);
  }
}

TEST_F(BookOpenerRunTest, ABookExecutableGivenArgumentsStillShowsItsOwnBook) {
  const std::string exe = WritePagedBookBehind(Temp / "own-book", ReadFile(LEAFDECK_PLAYER), 2, "Own Book");
  fs::permissions(exe, fs::perms::owner_all);
  const std::string other = WritePagedBookBehind(Temp / "other.exe", WindowsHeader, 2, "Other Book");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {other}}) {
    SCOPED_TRACE(args[0]);
    const TRun run = Start(exe, args);
    ASSERT_TRUE(PollUntil([&] { return FullScreenWithTitle(run, "Own Book"); }, 90s));
    EXPECT_EQ(ReadFile(run.Output).find("Usage:"), std::string::npos);
    CloseAndExpectClean(run);
  }
}

TEST_F(BookOpenerRunTest, OptionsAreAnsweredWithoutADisplay) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output; // the start of what the program prints
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: leafdeck-player [BOOK]\n"},
      {{"-h"}, 0, "Usage: leafdeck-player [BOOK]\n"},
      {{"--version"}, 0, "leafdeck-player " LEAFDECK_VERSION "\n"},
      {{"--fullscreen"}, 2, "leafdeck-player: unknown option \"--fullscreen\"\n"
                            "Try 'leafdeck-player --help' for more information.\n"},
      {{"a.exe", "b.exe"}, 2, "leafdeck-player: one book at a time"},
      {{"--forget-saved-data"}, 0, "leafdeck-player: no saved data is left in " + DataHome + "/leafdeck\n"},
  };
  // What a movie saved is there to be forgotten.
  std::filesystem::create_directories(DataHome + "/leafdeck");
  WriteFile(DataHome + "/leafdeck/saved-data.json", "{}");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const TRun run = Start(LEAFDECK_PLAYER, c.args, false);
    EXPECT_EQ(ExitCode(run, 10s), c.exitCode);
    EXPECT_EQ(ReadFile(run.Output).rfind(c.output, 0), 0u) << ReadFile(run.Output);
  }
  EXPECT_TRUE(WorkFolders().empty());
  EXPECT_FALSE(std::filesystem::exists(DataHome + "/leafdeck"));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
