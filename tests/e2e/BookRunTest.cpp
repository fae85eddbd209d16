// The packed sample book run as a reader runs it, on an X display (the test
// runs under xvfb-run): its work folder, its window, the picture on the
// screen, the keys, closing, and the screen-saver copies. Each run gets a
// private temporary folder (TMPDIR) and runtime folder (XDG_RUNTIME_DIR).
#include "X11Probe.h"

#include "StartMovie.h"
#include "book/MProjects.h"
#include "reference/GDIUtils.h"
#include "project/LdkProjects.h"
#include "workfolder/uPathGetter.h"

#include "support/BookProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace ldk;
using namespace ldk::test;
using namespace std::chrono_literals;

namespace {

const std::string Book = LEAFDECK_SAMPLE_BOOK;
const std::string SourceFiles = std::string(LEAFDECK_SAMPLE_SRC) + "/files/";
// Generous: the machine may be busy, and the web engine starts slowly.
constexpr auto ShowTimeout = 90s;
constexpr auto EndTimeout = 30s;
// A copy that must not run ends before it would even open a window.
constexpr auto AtOnce = 10s;

std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A book executable started with its own environment.
class TBookProcess {
public:
  TBookProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& tmp,
               const std::string& runtime, const std::string& log) {
    // The book decides its own platform and folders.
    FPid = SpawnWithOutput(exe, args,
                           EnvironmentWith({{"TMPDIR", tmp}, {"XDG_RUNTIME_DIR", runtime}, {"QT_QPA_PLATFORM", std::nullopt}}),
                           log);
  }

  ~TBookProcess() {
    if (Running()) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  TBookProcess(const TBookProcess&) = delete;
  TBookProcess& operator=(const TBookProcess&) = delete;

  pid_t Pid() const { return FPid; }
  bool Started() const { return FPid > 0; }
  bool Running() {
    Poll();
    return FPid > 0 && !FStatus;
  }

  // The exit status once the process has ended within the time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return FStatus;
  }

private:
  void Poll() {
    if (FPid <= 0 || FStatus) return;
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) FStatus = status;
  }

  pid_t FPid = -1;
  std::optional<int> FStatus;
};

std::string StatusText(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exit code " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
  return "status " + std::to_string(*status);
}

bool ExitedCleanly(const std::optional<int>& status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string Number(size_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

// The size a picture gets when it is scaled to fit a square box, aspect kept.
TImageSize FitInto(int width, int height, int box) {
  const double s = std::min(double(box) / width, double(box) / height);
  return {static_cast<int32_t>(std::lround(width * s)), static_cast<int32_t>(std::lround(height * s))};
}

class BookRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run (ctest does)";
    ASSERT_TRUE(FileExists(Book)) << "build the e2e_sample_book target first";
    ASSERT_TRUE(ScreenSize(ScreenWidth, ScreenHeight));
    fs::create_directories(Tmp);
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);

    const std::string projectText = ReadFile(std::string(LEAFDECK_SAMPLE_SRC) + "/project.xml");
    Project.LoadFromStream(projectText.data(), projectText.size());
    const std::string bookText = ReadFile(std::string(LEAFDECK_SAMPLE_SRC) + "/book.xml");
    Description.LoadFromStream(bookText.data(), bookText.size());
    Caption = Project.exetitle;
    ASSERT_FALSE(Caption.empty());
  }

  void TearDown() override {
    if (HasFailure()) {
      std::fprintf(stderr, "--- output of the book ---\n%s\n", ReadFile(Log).c_str());
      for (const auto& w : TopLevelWindows())
        std::fprintf(stderr, "window 0x%llx \"%s\" %dx%d+%d+%d %s pid %d\n",
                     static_cast<unsigned long long>(w.Id), w.Name.c_str(), w.Width, w.Height, w.X, w.Y,
                     w.Viewable ? "viewable" : "unmapped", w.Pid);
    }
  }

  std::unique_ptr<TBookProcess> Start(const std::string& exe, const std::vector<std::string>& args = {}) {
    auto p = std::make_unique<TBookProcess>(exe, args, Tmp, Runtime, Log);
    EXPECT_TRUE(p->Started()) << exe;
    return p;
  }

  // The per-run work folders in the private temporary folder.
  std::vector<std::string> WorkFolders() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Tmp, ec)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory() && name.size() == 38 && name.front() == '{' && name.back() == '}')
        found.push_back(e.path().string() + "/");
    }
    return found;
  }

  std::optional<TWindowInfo> WindowOf(pid_t pid) const {
    for (const auto& w : TopLevelWindows())
      if (w.Viewable && w.Pid == pid && w.Name == Caption) return w;
    return std::nullopt;
  }

  bool IsFullScreen(const TWindowInfo& w) const {
    return w.X == 0 && w.Y == 0 && w.Width == ScreenWidth && w.Height == ScreenHeight;
  }

  struct TPageOnScreen {
    double Deviation = 0;  // of the screen inside the page's place
    double Difference = 255; // mean, from the page's small picture
    bool Shown() const { return Deviation > 20.0 && Difference < 12.0; }
  };

  // A screenshot, compared with the first page's small picture where the
  // start movie puts it: its stage fitted to the screen, aspect kept,
  // centred.
  TPageOnScreen LookAtFirstPage() {
    TPageOnScreen look;
    // A new name each time: libvips keeps pictures it loaded by their name.
    const std::string shot = Temp / ("screen-" + std::to_string(++Shots) + ".png");
    if (std::system(("import -window root " + Quote("PNG24:" + shot)).c_str()) != 0) return look;
    const auto folders = WorkFolders();
    if (folders.size() != 1) return look;
    const vips::VImage page =
        vips::VImage::new_from_file((folders[0] + "files/res/mobile/page0001_i1.jpg").c_str());
    sample::TStartMovieLayout layout;
    layout.PageWidth = page.width();
    layout.PageHeight = page.height();
    const double scale =
        std::min(double(ScreenWidth) / layout.StageWidth, double(ScreenHeight) / layout.StageHeight);
    const double left = (ScreenWidth - layout.StageWidth * scale) / 2 + sample::PagePosition(layout).X * scale;
    const double top = (ScreenHeight - layout.StageHeight * scale) / 2 + sample::PagePosition(layout).Y * scale;
    // Inside the page, away from its edges.
    const int insetX = static_cast<int>(page.width() * scale * 0.05);
    const int insetY = static_cast<int>(page.height() * scale * 0.05);
    const int w = static_cast<int>(page.width() * scale * 0.9);
    const int h = static_cast<int>(page.height() * scale * 0.9);
    const vips::VImage screen = vips::VImage::new_from_file(shot.c_str())
                                    .colourspace(VIPS_INTERPRETATION_sRGB)
                                    .extract_band(0, vips::VImage::option()->set("n", 3));
    const vips::VImage seen =
        screen.crop(static_cast<int>(left) + insetX, static_cast<int>(top) + insetY, w, h).cast(VIPS_FORMAT_FLOAT);
    const vips::VImage expected = page.resize(scale, vips::VImage::option()->set("vscale", scale))
                                      .crop(insetX, insetY, w, h)
                                      .cast(VIPS_FORMAT_FLOAT);
    look.Deviation = seen.deviate();
    look.Difference = (seen - expected).abs().avg();
    return look;
  }

  // Waits until the book shows: its window full screen under the book's
  // caption, every page's thumbnail made, and the first page on the screen.
  std::optional<TWindowInfo> WaitForBook(TBookProcess& book) {
    std::optional<TWindowInfo> window;
    const bool shown = PollUntil(
        [&] {
          if (!book.Running()) return true;
          window = WindowOf(book.Pid());
          const auto folders = WorkFolders();
          return window && IsFullScreen(*window) && folders.size() == 1 &&
                 FileExists(folders[0] + "files/res/thumbnails/thumb_" + std::to_string(PageCount() - 1) + ".png");
        },
        ShowTimeout);
    if (!shown || !book.Running()) {
      ADD_FAILURE() << (book.Running() ? "the book did not show in time"
                                       : "the book ended early: " + StatusText(book.WaitForExit(0ms)));
      return std::nullopt;
    }
    TPageOnScreen look;
    if (!PollUntil([&] { return (look = LookAtFirstPage()).Shown() || !book.Running(); }, ShowTimeout) ||
        !book.Running()) {
      ADD_FAILURE() << "the first page did not appear: deviation " << look.Deviation << ", difference "
                    << look.Difference;
      return std::nullopt;
    }
    return WindowOf(book.Pid());
  }

  // A key as a reader presses it: once the window has settled, not while it
  // is still changing (its geometry the same over a few looks in a row).
  void Key(const TWindowInfo& window, const std::string& key) {
    std::optional<TWindowInfo> last;
    int same = 0;
    PollUntil(
        [&] {
          const auto now = WindowOf(window.Pid);
          const bool unchanged = now && last && now->X == last->X && now->Y == last->Y &&
                                 now->Width == last->Width && now->Height == last->Height;
          same = unchanged ? same + 1 : 0;
          last = now;
          return same >= 3;
        },
        5s, 100ms);
    FocusWindow(window.Id);
    ASSERT_EQ(std::system(("xdotool key " + key).c_str()), 0);
  }

  // Closes the window as a window manager's close button does and checks
  // that the process ends and takes its work folder with it.
  void CloseAndCheckCleanUp(TBookProcess& book, const TWindowInfo& window) {
    ASSERT_TRUE(RequestClose(window.Id));
    const auto status = book.WaitForExit(EndTimeout);
    ASSERT_TRUE(status) << "the book did not end after its window was closed";
    EXPECT_TRUE(ExitedCleanly(status)) << StatusText(status);
    EXPECT_TRUE(WorkFolders().empty()) << WorkFolders().front();
  }

  int PageCount() { return Description.Chapters->Items(0)->Pages->Count(); }

  TTempFolder Temp;
  std::string Tmp = Temp / "tmp/";
  std::string Runtime = Temp / "run/";
  std::string Log = Temp / "book.log";
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  int Shots = 0;
  TLdkProject Project{nullptr};
  TMBook Description{nullptr};
  std::string Caption;
};

} // namespace

TEST_F(BookRunTest, WorkFolderHoldsEveryFileAndDerivedPicture) {
  auto book = Start(Book);
  const auto window = WaitForBook(*book);
  ASSERT_TRUE(window);
  const auto folders = WorkFolders();
  ASSERT_EQ(folders.size(), 1u);
  const std::string files = folders[0] + "files/";
  EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);

  // Every file of the book's source, unpacked under its own name, unchanged.
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(SourceFiles)) {
    if (!e.is_regular_file()) continue;
    const std::string relative = fs::relative(e.path(), SourceFiles).generic_string();
    ASSERT_TRUE(FileExists(files + relative)) << relative;
    EXPECT_TRUE(ReadFile(files + relative) == ReadFile(e.path().string())) << relative << " differs";
    ++compared;
  }
  EXPECT_GT(compared, 40);
  EXPECT_FALSE(FileExists(files + "res/languages/langs.zip"));
  EXPECT_FALSE(ReadFile(files + "Log/log1.txt").empty());

  // The three pictures derived from each page.
  const int pages = PageCount();
  const TImageSize small = FitInto(Description.pagewidth, Description.pageheight, 800);
  const TImageSize photo = FitInto(Description.pagewidth, Description.pageheight, 200);
  const TImageSize thumb{static_cast<int32_t>(std::lround(Description.pagewidth * Description.thumbscale)),
                         static_cast<int32_t>(std::lround(Description.pageheight * Description.thumbscale))};
  for (int i = 0; i < pages; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(GetImageSize(files + "res/mobile/page" + Number(i + 1) + "_i1.jpg"), small);
    EXPECT_EQ(GetImageSize(files + "res/pages/thumb_" + Number(i + 1) + ".jpg"), photo);
    EXPECT_EQ(GetImageSize(files + "res/thumbnails/thumb_" + std::to_string(i) + ".png"), thumb);
  }
  EXPECT_FALSE(FileExists(files + "res/mobile/page" + Number(pages + 1) + "_i1.jpg"));

  CloseAndCheckCleanUp(*book, *window);
}

TEST_F(BookRunTest, ShowsTheFirstPageFullScreenUnderTheBooksCaption) {
  auto book = Start(Book);
  const auto window = WaitForBook(*book);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Name, "Leafdeck Sample Book");
  EXPECT_TRUE(IsFullScreen(*window));

  // The screen shows the first page where the start movie puts it: not
  // blank (a page of text and a picture varies a lot), and on average
  // within a few levels of the page's small picture.
  const TPageOnScreen look = LookAtFirstPage();
  EXPECT_GT(look.Deviation, 20.0);
  EXPECT_LT(look.Difference, 12.0);

  CloseAndCheckCleanUp(*book, *window);
}

TEST_F(BookRunTest, GoesFromTheProgressToTheMovieWithoutABlackScreen) {
  // The window grows to full screen as the progress gives way to the movie;
  // until it has painted itself at that size, the screen shows the movie's
  // background colour, never black. Looked at as often as the machine
  // allows, from the start to the movie's first frame (a second colour
  // beside its background).
  auto book = Start(Book);
  int looks = 0;
  int blackLooks = 0;
  const bool drawn = PollUntil(
      [&] {
        if (!book->Running()) return true;
        const auto window = WindowOf(book->Pid());
        if (!window || !IsFullScreen(*window)) return false;
        const std::vector<uint32_t> grid = ScreenGrid(9, 9);
        std::vector<uint32_t> colours;
        for (uint32_t c : grid)
          if (c != 0 && std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        if (colours.size() >= 2) return true;
        ++looks;
        if (std::count(grid.begin(), grid.end(), 0u) > 0) ++blackLooks;
        return false;
      },
      ShowTimeout, 1ms);
  ASSERT_TRUE(drawn && book->Running()) << "the movie did not appear";
  EXPECT_EQ(blackLooks, 0) << "of " << looks << " looks at the full-screen window before the movie";
  const auto window = WaitForBook(*book);
  ASSERT_TRUE(window);
  CloseAndCheckCleanUp(*book, *window);
}

TEST_F(BookRunTest, EscGivesAWindowAndFTogglesFullScreenThroughTheMovie) {
  auto book = Start(Book);
  auto window = WaitForBook(*book);
  ASSERT_TRUE(window);
  const int windowX = (ScreenWidth - 900) / 2;
  const int windowY = (ScreenHeight - 600) / 2;
  auto isSmall = [&](const std::optional<TWindowInfo>& w) {
    return w && w->Width == 900 && w->Height == 600 && w->X == windowX && w->Y == windowY;
  };

  Key(*window, "Escape");
  EXPECT_TRUE(PollUntil([&] { return isSmall(window = WindowOf(book->Pid())); }, 10s));
  // F goes to the movie, which asks the window with "fullscreen_error".
  Key(*window, "f");
  EXPECT_TRUE(PollUntil([&] { return (window = WindowOf(book->Pid())) && IsFullScreen(*window); }, 10s));
  Key(*window, "f");
  EXPECT_TRUE(PollUntil([&] { return isSmall(window = WindowOf(book->Pid())); }, 10s));
  // Esc in a window changes nothing: had it gone full screen, the F after it
  // would bring the window back instead of making it full screen.
  Key(*window, "Escape");
  Key(*window, "f");
  EXPECT_TRUE(PollUntil([&] { return (window = WindowOf(book->Pid())) && IsFullScreen(*window); }, 10s));
  Key(*window, "f");
  EXPECT_TRUE(PollUntil([&] { return isSmall(window = WindowOf(book->Pid())); }, 10s));

  ASSERT_TRUE(window);
  CloseAndCheckCleanUp(*book, *window);
}

TEST_F(BookRunTest, ScreenSaverRunsFullScreenTopMostAloneAndEndsOnAKey) {
  const std::string saver = Temp / "sample.scr";
  fs::copy_file(Book, saver);
  fs::permissions(saver, fs::perms::owner_all);
  auto first = Start(saver, {"/S"});
  const auto window = WaitForBook(*first);
  ASSERT_TRUE(window);
  EXPECT_TRUE(IsFullScreen(*window));
  EXPECT_NE(std::find(window->NetWmState.begin(), window->NetWmState.end(), "_NET_WM_STATE_ABOVE"),
            window->NetWmState.end());

  // A second screen saver ends at once, without a window or a work folder.
  auto second = Start(saver, {"/S"});
  const auto status = second->WaitForExit(AtOnce);
  ASSERT_TRUE(status) << "a second screen saver kept running";
  EXPECT_TRUE(ExitedCleanly(status)) << StatusText(status);
  EXPECT_FALSE(WindowOf(second->Pid()));
  EXPECT_EQ(WorkFolders().size(), 1u);
  EXPECT_TRUE(first->Running());

  // Any key ends the first one, and its work folder goes with it.
  Key(*window, "space");
  const auto ended = first->WaitForExit(EndTimeout);
  ASSERT_TRUE(ended) << "the screen saver did not end on a key press";
  EXPECT_TRUE(ExitedCleanly(ended)) << StatusText(ended);
  EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(BookRunTest, ScreenSaverCopyWithoutSlashSEndsAtOnceWithoutAWindow) {
  const std::string saver = Temp / "sample.scr";
  fs::copy_file(Book, saver);
  fs::permissions(saver, fs::perms::owner_all);
  const std::vector<std::vector<std::string>> cases = {{"/c"}, {"/c:1234"}, {"/p", "1234"}, {}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? std::string("no argument") : args.front());
    auto book = Start(saver, args);
    bool sawWindow = false;
    const bool ended = PollUntil(
        [&] {
          for (const auto& w : TopLevelWindows()) sawWindow = sawWindow || w.Pid == book->Pid();
          return !book->Running();
        },
        AtOnce);
    ASSERT_TRUE(ended) << "the copy kept running";
    EXPECT_TRUE(ExitedCleanly(book->WaitForExit(0ms))) << StatusText(book->WaitForExit(0ms));
    EXPECT_FALSE(sawWindow);
    EXPECT_TRUE(WorkFolders().empty());
  }
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) return 1;
  return RUN_ALL_TESTS();
}
