// The player keeps the reader's place in the page view across runs: a book
// without a movie of its own (shown as its pages) opens on its second run
// at the page where the first run stopped, and another book opens at its
// start. The place lives under $XDG_STATE_HOME/leafdeck, by the books'
// identities, nowhere else; a damaged store is read as empty and said once.
#include "X11Probe.h"

#include "support/BookProcess.h"
#include "support/ChapterBook.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace ldk::test;
using namespace std::chrono_literals;

namespace {

// The file's bytes, empty while it is not there (yet).
std::string ReadIfThere(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) ? ReadFile(path) : std::string();
}

class ReaderStateBookTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run (ctest does)";
    fs::create_directories(Runtime);
    fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override {
    if (HasFailure())
      std::fprintf(stderr, "--- output ---\n%s\n--- state ---\n%s\n", ReadIfThere(Output).c_str(),
                   ReadIfThere(StateFile).c_str());
    Kill();
  }

  // Runs the bare player on book, with a temporary folder of this run's own.
  void Start(const std::string& book) {
    ++Run;
    Tmp = Temp / ("tmp" + std::to_string(Run) + "/");
    fs::create_directories(Tmp);
    Pid = SpawnWithOutput(LEAFDECK_PLAYER, {book},
                          EnvironmentWith({{"TMPDIR", Tmp},
                                           {"XDG_RUNTIME_DIR", Runtime},
                                           {"XDG_DATA_HOME", Temp / "data"},
                                           {"XDG_STATE_HOME", StateHome},
                                           {"QT_QPA_PLATFORM", std::nullopt}}),
                          Output);
    ASSERT_GT(Pid, 0);
  }

  // The book's identity as this run's unpacking describes it.
  std::string Identity() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Tmp, ec)) {
      if (!e.is_directory() || e.path().filename().string().front() != '{') continue;
      const json book = json::parse(ReadIfThere(e.path().string() + "/files/pageview/book.json"), nullptr, false);
      if (book.is_object() && book.value("identity", "").size() == 16) return book["identity"];
    }
    return {};
  }

  // This run's log, from its work folder (gone when the run ends).
  std::string RunLog() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Tmp, ec))
      if (e.is_directory() && e.path().filename().string().front() == '{')
        return ReadIfThere(e.path().string() + "/files/Log/log1.txt");
    return {};
  }

  // The book's entry in the store, null when it has none.
  json Kept(const std::string& identity) const {
    const json store = json::parse(ReadIfThere(StateFile), nullptr, false);
    if (!store.is_object() || !store.contains("books") || !store["books"].contains(identity)) return nullptr;
    return store["books"][identity];
  }
  int KeptPage(const std::string& identity) const {
    const json entry = Kept(identity);
    return entry.is_object() ? entry.value("page", 0) : 0;
  }
  double Used(const std::string& identity) const {
    const json entry = Kept(identity);
    return entry.is_object() ? entry.value("used", 0.0) : 0.0;
  }

  std::optional<TWindowInfo> MainWindow() const {
    for (const auto& w : TopLevelWindows())
      if (w.Viewable && w.Pid == Pid && w.Width >= 400) return w;
    return std::nullopt;
  }

  // Closes the window as a window manager's close button does.
  void Close() {
    const auto window = MainWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(RequestClose(window->Id));
    int status = 0;
    ASSERT_TRUE(PollUntil([&] { return ::waitpid(Pid, &status, WNOHANG) == Pid; }, 30s));
    Pid = -1;
  }
  void Kill() {
    if (Pid <= 0) return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
    Pid = -1;
  }

  TTempFolder Temp;
  std::string Runtime = Temp / "run/";
  std::string StateHome = Temp / "state";
  std::string StateFile = StateHome + "/leafdeck/reader-state.json";
  std::string Output = Temp / "output.txt";
  std::string Tmp;
  int Run = 0;
  pid_t Pid = -1;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

int Mode(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

} // namespace

TEST_F(ReaderStateBookTest, ASecondRunOpensWhereTheFirstStoppedAndAnotherBookAtItsStart) {
  const std::string book = WriteChapterBook(Temp / "seasons.bin");
  const std::string other = WriteChapterBook(Temp / "first-chapter.bin", {.LaterChapters = false});

  // First run: the page view keeps the page it opened at, then the last.
  Start(book);
  std::string identity;
  ASSERT_TRUE(PollUntil([&] { return !(identity = Identity()).empty(); }, 90s));
  ASSERT_TRUE(PollUntil([&] { return KeptPage(identity) == 1; }, 60s));
  ASSERT_TRUE(PollUntil([&] { return MainWindow().has_value(); }, 10s));
  int stopped = 0;
  ASSERT_TRUE(PollUntil(
      [&] {
        // Until the page view has the keyboard (the window settles full
        // screen first): a key before that is lost.
        const auto window = MainWindow();
        if (!window || !FocusWindow(window->Id) || std::system("xdotool key End") != 0) return false;
        stopped = KeptPage(identity);
        return stopped >= 6;
      },
      30s, 500ms))
      << KeptPage(identity);
  Close();

  // Second run: it opens there, and keeps that page again when it does.
  const double before = Used(identity);
  Start(book);
  ASSERT_TRUE(PollUntil([&] { return Used(identity) != before; }, 90s));
  EXPECT_EQ(KeptPage(identity), stopped);
  Close();

  // Another book: its own place, at its start; the first book's stays.
  Start(other);
  std::string otherIdentity;
  ASSERT_TRUE(PollUntil([&] { return !(otherIdentity = Identity()).empty(); }, 90s));
  ASSERT_NE(otherIdentity, identity);
  ASSERT_TRUE(PollUntil([&] { return KeptPage(otherIdentity) != 0; }, 60s));
  EXPECT_EQ(KeptPage(otherIdentity), 1);
  EXPECT_EQ(KeptPage(identity), stopped);
  Close();

  // A damaged store: read as empty with one line in the run's log, then
  // replaced by the book's place.
  WriteFile(StateFile, "{\"format\": \"leafdeck reader state 1\", \"books\": ");
  Start(other);
  ASSERT_TRUE(PollUntil([&] { return KeptPage(otherIdentity) == 1; }, 90s));
  const std::string log = RunLog();
  EXPECT_EQ(Count(log, "[Movie]: Reader state: "), 1u) << log;
  EXPECT_EQ(Count(log, "reader-state.json cannot be read (not JSON at byte"), 1u) << log;
  EXPECT_EQ(KeptPage(identity), 0);
  Close();

  EXPECT_EQ(Mode(StateHome + "/leafdeck"), 0700);
  EXPECT_EQ(Mode(StateFile), 0600);
  EXPECT_FALSE(fs::exists(Temp / "data/leafdeck/reader-state.json"));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
