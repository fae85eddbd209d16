// A movie's saved data outlives the run, as the Flash control kept it: a
// packed book whose start movie saves with SharedObject.getLocal(name, "/")
// reads it back on its next run, two books running at once both keep what
// they saved, and what a movie saves under its own path lives only as long
// as the run. The data lives under $XDG_DATA_HOME/leafdeck, nowhere else.
#include "SwfMovie.h"
#include "support/BookProcess.h"
#include "support/PrivateMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>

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

// The movie: two shared objects named after the book, one under the local
// path "/" and one under the movie's own path; it calls
// "start-<n of the first>-<n of the second>", then waits (asking every half
// second) until go.txt in its folder says go=1, adds "x" and "y" to them,
// flushes both and calls "saved-<n>-<n>".
void WriteMovie(const std::string& path, const std::string& name) {
  TSwfMovie movie(320, 240, 24.0, 8);
  movie.DoAction(TActions()
                     .SetComputed("so", TActions().CallMethod("SharedObject", "getLocal", {name, "/"}, true))
                     .SetComputed("own", TActions().CallMethod("SharedObject", "getLocal", {name + "-own"}, true))
                     .SetComputed("line", TActions()
                                              .Push({"start-"})
                                              .PushPath("so.data.n")
                                              .Op(TActionCode::Add2)
                                              .Push({"-"})
                                              .Op(TActionCode::Add2)
                                              .PushPath("own.data.n")
                                              .Op(TActionCode::Add2))
                     .CallMethod("flash.external.ExternalInterface", "call", {TVariable{"line"}}));
  movie.ShowFrame();
  movie.DoAction(TActions().Push({"go.txt", "_root"}).GetUrl2LoadIntoTarget(true));
  for (int i = 0; i < 10; ++i) movie.ShowFrame();
  TActions check;
  const auto wait = check.NewLabel();
  const auto done = check.NewLabel();
  check.PushPath("go").Push({"1"}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(wait);
  check.SetComputed("so.data.n", TActions().PushPath("so.data.n").Push({"x"}).Op(TActionCode::Add2))
      .SetComputed("own.data.n", TActions().PushPath("own.data.n").Push({"y"}).Op(TActionCode::Add2))
      .CallMethod("so", "flush")
      .CallMethod("own", "flush")
      .SetComputed("line", TActions()
                               .Push({"saved-"})
                               .PushPath("so.data.n")
                               .Op(TActionCode::Add2)
                               .Push({"-"})
                               .Op(TActionCode::Add2)
                               .PushPath("own.data.n")
                               .Op(TActionCode::Add2))
      .CallMethod("flash.external.ExternalInterface", "call", {TVariable{"line"}})
      .Op(TActionCode::Stop)
      .Jump(done);
  check.Mark(wait).GotoFrame(1).Op(TActionCode::Play);
  check.Mark(done);
  movie.DoAction(check);
  movie.ShowFrame();
  movie.Save(path, TCompression::Zlib);
}

// The movie: one shared object under the local path "/", named after the
// book; it sets n, flushes and calls "flushed-<what flush() answered>".
void WriteFlushMovie(const std::string& path, const std::string& name) {
  TSwfMovie movie(320, 240, 24.0, 8);
  movie.DoAction(TActions()
                     .SetComputed("so", TActions().CallMethod("SharedObject", "getLocal", {name, "/"}, true))
                     .SetVariable("so.data.n", std::string("x"))
                     .SetComputed("answer", TActions().CallMethod("so", "flush", {}, true))
                     .SetComputed("line", TActions().Push({"flushed-"}).PushPath("answer").Op(TActionCode::Add2))
                     .CallMethod("flash.external.ExternalInterface", "call", {TVariable{"line"}}));
  movie.ShowFrame();
  movie.Save(path, TCompression::Zlib);
}

// One packed book, run as a reader runs it, each run with a temporary
// folder of its own and the test's data folder.
class TBook {
public:
  TBook(const std::string& folder, const std::string& name, const std::string& dataHome,
        void (*writeMovie)(const std::string& path, const std::string& name) = WriteMovie)
      : FFolder(folder), FDataHome(dataHome) {
    const std::string source = folder + "/src";
    fs::copy(LEAFDECK_SAMPLE_SRC, source, fs::copy_options::recursive);
    writeMovie(source + "/files/book.swf", name);
    const std::string pack = std::string(LEAFDECK_TOOL) + " pack '" + source + "' '" + folder + "/book' --player '" +
                             LEAFDECK_PLAYER + "' > /dev/null";
    FPacked = std::system(pack.c_str()) == 0;
  }
  ~TBook() { Kill(); }

  bool Packed() const { return FPacked; }
  // For the runs from the next on.
  void SetDataHome(const std::string& dataHome) { FDataHome = dataHome; }

  void Start() {
    ++FRun;
    FTmp = FFolder + "/tmp" + std::to_string(FRun) + "/";
    const std::string runtime = FFolder + "/run" + std::to_string(FRun) + "/";
    fs::create_directories(FTmp);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    FPid = SpawnWithOutput(FFolder + "/book", {},
                           EnvironmentWith({{"TMPDIR", FTmp},
                                            {"XDG_RUNTIME_DIR", runtime},
                                            {"XDG_DATA_HOME", FDataHome},
                                            {"QT_QPA_PLATFORM", std::nullopt}}),
                           FFolder + "/output.txt");
    ASSERT_GT(FPid, 0);
  }

  // The movie's folder in this run's work folder, once it is there.
  std::string MovieFolder() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FTmp, ec))
      if (e.is_directory() && e.path().filename().string().front() == '{') return e.path().string() + "/files";
    return {};
  }
  // The run's log so far: none while the run has not yet made it (a busy
  // machine may show the work folder before its log), nor once it is gone.
  std::string RunLog() const {
    const std::string folder = MovieFolder();
    if (folder.empty()) return {};
    try {
      return ReadFile(folder + "/Log/log1.txt");
    } catch (const std::runtime_error&) {
      return {};
    }
  }
  bool Called(const std::string& name) const {
    return RunLog().find("[Movie]: Call: " + name + "\r\n") != std::string::npos;
  }
  void Go() const { WriteFile(MovieFolder() + "/go.txt", "go=1"); }

  // Closes the window as the desktop does (SIGTERM), and waits for the end.
  bool Stop() {
    if (FPid <= 0) return true;
    ::kill(FPid, SIGTERM);
    int status = 0;
    const bool ended = PollUntil([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; }, 30s);
    if (ended) FPid = -1;
    return ended;
  }
  void Kill() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }
  std::string Output() const { return ReadFile(FFolder + "/output.txt"); }

private:
  std::string FFolder;
  std::string FDataHome;
  std::string FTmp;
  bool FPacked = false;
  int FRun = 0;
  pid_t FPid = -1;
};

class SavedDataBookTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run (ctest does)"; }
  void TearDown() override {
    if (!HasFailure()) return;
    for (const auto& book : Books)
      std::fprintf(stderr, "--- log ---\n%s\n--- output ---\n%s\n", book->RunLog().c_str(), book->Output().c_str());
  }
  TBook& NewBook(const std::string& folder, const std::string& name) {
    fs::create_directories(Temp / folder);
    Books.push_back(std::make_unique<TBook>(Temp / folder, name, DataHome));
    return *Books.back();
  }

  // Every file named like the store under the test's folder.
  std::vector<std::string> StoreFiles() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(Temp.Path()))
      if (e.path().filename() == "saved-data.json") found.push_back(e.path().string());
    return found;
  }

  TTempFolder Temp;
  std::string DataHome = Temp / "data";
  std::vector<std::unique_ptr<TBook>> Books;
};

template <class F>
bool WaitUntil(F pred, std::chrono::milliseconds timeout = 40s) {
  return PollUntil(pred, timeout);
}

} // namespace

TEST_F(SavedDataBookTest, ABookReadsBackOnItsNextRunWhatItSavedUnderTheRootPath) {
  TBook& book = NewBook("one", "probe");
  ASSERT_TRUE(book.Packed());

  book.Start();
  ASSERT_TRUE(WaitUntil([&] { return book.Called("start-undefined-undefined"); }));
  book.Go();
  ASSERT_TRUE(WaitUntil([&] { return book.Called("saved-undefinedx-undefinedy"); }));
  ASSERT_TRUE(book.Stop());

  // The second run sees what the first saved under "/"; what it saved under
  // its own path went with the run.
  book.Start();
  ASSERT_TRUE(WaitUntil([&] { return book.Called("start-undefinedx-undefined"); }));
  book.Go();
  ASSERT_TRUE(WaitUntil([&] { return book.Called("saved-undefinedxx-undefinedy"); }));
  ASSERT_TRUE(book.Stop());

  // One file, in the data folder: not in the work folder, not beside the book.
  EXPECT_EQ(StoreFiles(), std::vector<std::string>{DataHome + "/leafdeck/saved-data.json"});
  const std::string store = ReadFile(DataHome + "/leafdeck/saved-data.json");
  EXPECT_NE(store.find("\"player//probe\""), std::string::npos) << store;
  EXPECT_EQ(store.find("probe-own"), std::string::npos) << store;
}

TEST_F(SavedDataBookTest, TwoBooksRunningAtOnceBothKeepTheirWrites) {
  TBook& alpha = NewBook("a", "alpha");
  TBook& beta = NewBook("b", "beta");
  ASSERT_TRUE(alpha.Packed() && beta.Packed());

  // Both have read the (empty) store before either saves.
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(WaitUntil([&] { return alpha.Called("start-undefined-undefined"); }));
  ASSERT_TRUE(WaitUntil([&] { return beta.Called("start-undefined-undefined"); }));
  alpha.Go();
  ASSERT_TRUE(WaitUntil([&] { return alpha.Called("saved-undefinedx-undefinedy"); }));
  beta.Go();
  ASSERT_TRUE(WaitUntil([&] { return beta.Called("saved-undefinedx-undefinedy"); }));
  ASSERT_TRUE(alpha.Stop());
  ASSERT_TRUE(beta.Stop());

  alpha.Start();
  beta.Start();
  EXPECT_TRUE(WaitUntil([&] { return alpha.Called("start-undefinedx-undefined"); }));
  EXPECT_TRUE(WaitUntil([&] { return beta.Called("start-undefinedx-undefined"); }));
  EXPECT_TRUE(alpha.Stop());
  EXPECT_TRUE(beta.Stop());
}

TEST_F(SavedDataBookTest, AFlushWhoseDataDoesNotReachTheDiskAnswersFalseAndTheLogSaysWhy) {
  fs::create_directories(Temp / "flush");
  TBook book(Temp / "flush", "probe", DataHome, WriteFlushMovie);
  ASSERT_TRUE(book.Packed());
  // A data folder where a file stands, and one on a file system with no room
  // left, where the mount namespace of this test may have one of its own
  // (the player it starts shares it).
  WriteFile(Temp / "a-file", "not a folder");
  fs::create_directories(Temp / "full");
  TPrivateMount full(Temp / "full", "size=64k");
  if (full.Mounted()) {
    fs::create_directories(Temp / "full/data");
    std::string room(64 * 1024, 'x');
    const int fd = ::open((Temp / "full/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    while (::write(fd, room.data(), room.size()) > 0) {}
    ::close(fd);
  }
  const struct {
    std::string DataHome;
    bool Mounted;
    std::string Answer;
    std::string Logged; // nothing "not saved" when empty
  } cases[] = {
      {DataHome, true, "flushed-true", ""},
      {Temp / "a-file", true, "flushed-false",
       "[Movie]: Saved data: not saved: cannot make the folder " + Temp / "a-file/leafdeck: Not a directory\r\n"},
      {Temp / "full/data", full.Mounted(), "flushed-false",
       "[Movie]: Saved data: not saved: cannot write " + Temp / "full/data/leafdeck/saved-data.json" +
           ": No space left on device\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DataHome);
    if (!c.Mounted) {
      std::printf("[  SKIP    ] a full disk: %s\n", full.Refusal().c_str());
      continue;
    }
    book.SetDataHome(c.DataHome);
    book.Start();
    EXPECT_TRUE(WaitUntil([&] { return book.Called("flushed-true") || book.Called("flushed-false"); }));
    EXPECT_TRUE(book.Called(c.Answer)) << book.RunLog();
    if (c.Logged.empty()) {
      EXPECT_EQ(book.RunLog().find("not saved"), std::string::npos) << book.RunLog();
    } else {
      EXPECT_TRUE(WaitUntil([&] { return book.RunLog().find(c.Logged) != std::string::npos; }, 10s))
          << book.RunLog();
    }
    ASSERT_TRUE(book.Stop());
  }
  // What was saved is what the movie was told: only the working folder has it.
  EXPECT_NE(ReadFile(DataHome + "/leafdeck/saved-data.json").find("\"player//probe\""), std::string::npos);
  EXPECT_FALSE(FileExists(Temp / "full/data/leafdeck/saved-data.json"));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
