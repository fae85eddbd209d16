// The run of a book without its window: its phases, the loader's reports as
// signals on the main thread, the first-frame wait, and the end that waits
// for the loader while its reports are still handled.
#include "app/qt/BookRun.h"

#include "support/TestSupport.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <algorithm>
#include <vector>

using namespace ldk;
using TPhase = TBookRun::TPhase;

namespace {

// A loader whose body is a script of reports, in place of the unpacking.
class TScriptedLoader : public TLoadProjectThread {
public:
  using TScript = std::function<void(ILoaderListener&, const TWorkFolder&)>;
  TScriptedLoader(ILoaderListener* listener, const TWorkFolder& folder, TScript script)
      : TLoadProjectThread(listener, folder, ""), FScript(std::move(script)) {}

protected:
  void Execute() override { FScript(*Listener(), Folder()); }

private:
  TScript FScript;
};

// A wait timer whose time the test moves.
class TManualTimer : public TWaitTimer {
public:
  void Start(int ms, std::function<void()> expired) override {
    FDeadline = FNow + ms;
    FExpired = std::move(expired);
    FRunning = true;
  }
  void Stop() override { FRunning = false; }
  int RemainingMs() const override { return FRunning ? int(FDeadline - FNow) : -1; }
  // Moves the time to ms after the start of the test; the timer expires as
  // its time comes.
  void MoveTo(int64_t ms) {
    FNow = ms;
    if (FRunning && FNow >= FDeadline) {
      FRunning = false;
      FExpired();
    }
  }

private:
  int64_t FNow = 0;
  int64_t FDeadline = 0;
  bool FRunning = false;
  std::function<void()> FExpired;
};

// A run that starts a scripted loader.
class TScriptedRun : public TBookRun {
public:
  explicit TScriptedRun(TScriptedLoader::TScript script, std::unique_ptr<TWaitTimer> timer = nullptr)
      : TBookRun("no-book", std::move(timer)), FScript(std::move(script)) {}

protected:
  std::unique_ptr<TLoadProjectThread> MakeLoader(ILoaderListener* listener) override {
    return std::make_unique<TScriptedLoader>(listener, Session()->Folder(), FScript);
  }

private:
  TScriptedLoader::TScript FScript;
};

// What a run reported, each noted on the thread it came on.
struct TRecord {
  std::vector<TPhase> Phases;
  std::vector<int> Progress;
  QStringList Captions, Notices, Failures;
  bool AllOnMainThread = true;

  void Follow(TBookRun& run) {
    QThread* main = QThread::currentThread();
    const auto note = [this, main] { AllOnMainThread = AllOnMainThread && QThread::currentThread() == main; };
    QObject::connect(&run, &TBookRun::PhaseChanged, [this, note](TPhase p) { note(), Phases.push_back(p); });
    QObject::connect(&run, &TBookRun::ProgressChanged, [this, note](int p) { note(), Progress.push_back(p); });
    QObject::connect(&run, &TBookRun::CaptionChanged, [this, note](const QString& t) { note(), Captions << t; });
    QObject::connect(&run, &TBookRun::NoticeArrived, [this, note](const QString& t) { note(), Notices << t; });
    QObject::connect(&run, &TBookRun::Failed, [this, note](const QString& t) { note(), Failures << t; });
  }
};

class BookRunObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    SavedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
  }
  void TearDown() override {
    if (SavedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", SavedTmp.c_str(), 1);
  }

  static bool WaitForPhase(const TBookRun& run, TPhase phase, int timeoutMs = 10000) {
    return QTest::qWaitFor([&] { return run.Phase() == phase; }, timeoutMs);
  }

  ldk::test::TTempFolder Tmp;
  std::string SavedTmp;
};

// The unpacking's reports of a book of two pages; with a movie, the start
// movie is written before the done report, as the unpacking writes it.
TScriptedLoader::TScript Unpacking(bool movie) {
  return [movie](ILoaderListener& l, const TWorkFolder& folder) {
    l.Caption("Two Pages");
    l.Progress(5, 100);
    l.Progress(10, 100);
    l.Progress(55, 100);
    l.Progress(100, 100);
    if (movie) ldk::test::WriteFile(folder.GetFilesRootPath(true) + "book.swf", "FWS");
    l.Done();
  };
}

} // namespace

TEST_F(BookRunObjectTest, PhasesFromTheStartToTheEndTable) {
  const auto failing = [](const char* message) {
    return [message](ILoaderListener&, const TWorkFolder&) -> void { throw std::runtime_error(message); };
  };
  const struct {
    const char* Name;
    TScriptedLoader::TScript Script;
    bool CloseAtOnce; // before the loader's reports are handled
    TPhase Reached;   // waited for
    // What the test does once the run has reached it, if anything.
    std::function<void(TBookRun&)> Then;
    std::vector<TPhase> Phases; // from the start to the end
    QStringList Failures;
    bool Reports; // caption and progress came
  } cases[] = {
      {"a book without a movie is shown at the done report", Unpacking(false), false, TPhase::Shown, nullptr,
       {TPhase::Unpacking, TPhase::Shown, TPhase::Ended}, {}, true},
      {"a book with a movie waits for its first frame", Unpacking(true), false, TPhase::WaitingForFirstFrame,
       [](TBookRun& r) { r.FirstFrameDrawn(); },
       {TPhase::Unpacking, TPhase::WaitingForFirstFrame, TPhase::Shown, TPhase::Ended}, {}, true},
      {"a failed loader ends in Failed", failing("Invalid container: none"), false, TPhase::Failed, nullptr,
       {TPhase::Unpacking, TPhase::Failed, TPhase::Ended}, {"Invalid container: none"}, false},
      {"closing while the movie is waited for shows nothing", Unpacking(true), false, TPhase::WaitingForFirstFrame,
       [](TBookRun& r) {
         r.Close();
         r.FirstFrameDrawn();
       },
       {TPhase::Unpacking, TPhase::WaitingForFirstFrame, TPhase::Closing, TPhase::Ended}, {}, true},
      {"a book unpacked while closing is not shown", Unpacking(false), true, TPhase::Closing, nullptr,
       {TPhase::Unpacking, TPhase::Closing, TPhase::Ended}, {}, true},
      {"a failure while closing is not reported", failing("late"), true, TPhase::Closing, nullptr,
       {TPhase::Unpacking, TPhase::Closing, TPhase::Ended}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedRun run(c.Script);
    TRecord record;
    record.Follow(run);
    EXPECT_EQ(run.Phase(), TPhase::NotStarted);
    run.StartSession();
    const std::string root = run.Session()->Folder().GetWorkRoot(true);
    EXPECT_EQ(run.Phase(), TPhase::NotStarted);
    run.StartLoader();
    if (c.CloseAtOnce) run.Close();
    ASSERT_TRUE(WaitForPhase(run, c.Reached)) << static_cast<int>(run.Phase());
    if (c.Then) c.Then(run);
    // The loader's end is handled; nothing else comes until the run ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.Loader()->Finished(); }, 10000));
    QCoreApplication::processEvents();
    run.End();
    EXPECT_EQ(record.Phases, c.Phases);
    EXPECT_EQ(run.Phase(), TPhase::Ended);
    EXPECT_EQ(run.Loader(), nullptr);
    EXPECT_EQ(run.Session(), nullptr);
    EXPECT_FALSE(ldk::test::FileExists(root));
    EXPECT_TRUE(record.AllOnMainThread);
    EXPECT_EQ(record.Failures, c.Failures);
    EXPECT_EQ(record.Captions, c.Reports ? QStringList{"Two Pages"} : QStringList{});
    EXPECT_EQ(record.Progress, (c.Reports ? std::vector<int>{5, 10, 55, 100} : std::vector<int>{}));
    run.End(); // again: nothing
    EXPECT_EQ(record.Phases, c.Phases);
  }
}

TEST_F(BookRunObjectTest, ProgressIsPercentOfTheTotalAndNoneForAnEmptyTotal) {
  TBookRun run("no-book");
  TRecord record;
  record.Follow(run);
  const struct { int32_t Done, Total; } reports[] = {{5, 100}, {1, 3},       {7, 0},    {3, -5},
                                                      {150, 100}, {-1, 100}, {50000000, 100}};
  for (const auto& r : reports) run.Listener().Progress(r.Done, r.Total);
  // (done * 100) / total in 32 bits, truncating; the bar clamps.
  EXPECT_EQ(record.Progress, (std::vector<int>{5, 33, 150, -1, 7050327}));
}

TEST_F(BookRunObjectTest, TheFirstFrameWaitEndsByItselfTable) {
  constexpr int Wait = TBookRun::FirstFrameWaitMs, Cap = TBookRun::FirstFrameCapMs;
  const struct {
    const char* Name;
    bool StartedAhead;
    // Milliseconds after the done report when the emulator gets ready; -1:
    // it was ready before, -2: never.
    int ReadyAtMs;
    // When the book is shown without a first frame: FirstFrameWaitMs after
    // the done report or the emulator's being ready, never after the cap.
    int ShownAtMs;
  } cases[] = {
      {"no page started ahead", false, -1, Wait},
      {"the emulator ready before the book", true, -1, Wait},
      {"the emulator ready after the book", true, 500, 500 + Wait},
      {"the emulator ready too close to the cap", true, Cap - Wait + 1, Cap},
      {"the emulator never ready", true, -2, Cap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto timer = std::make_unique<TManualTimer>();
    TManualTimer& clock = *timer;
    TScriptedRun run(Unpacking(true), std::move(timer));
    run.StartSession();
    run.SetStartedAhead(c.StartedAhead);
    if (c.StartedAhead && c.ReadyAtMs == -1) run.EmulatorReady();
    run.StartLoader();
    ASSERT_TRUE(WaitForPhase(run, TPhase::WaitingForFirstFrame));
    if (c.ReadyAtMs >= 0) {
      clock.MoveTo(c.ReadyAtMs);
      EXPECT_EQ(run.Phase(), TPhase::WaitingForFirstFrame);
      run.EmulatorReady();
    }
    clock.MoveTo(c.ShownAtMs - 1);
    EXPECT_EQ(run.Phase(), TPhase::WaitingForFirstFrame);
    clock.MoveTo(c.ShownAtMs);
    EXPECT_EQ(run.Phase(), TPhase::Shown);
    run.End();
  }
}

TEST_F(BookRunObjectTest, TheEventLoopTimerExpiresOnceAndCanBeStartedAgainOrStopped) {
  TEventLoopTimer timer;
  EXPECT_EQ(timer.RemainingMs(), -1);
  int first = 0, second = 0;
  timer.Start(60000, [&] { ++first; });
  EXPECT_GT(timer.RemainingMs(), 50000);
  // Started again: only the new time and handler count.
  timer.Start(5, [&] { ++second; });
  EXPECT_LE(timer.RemainingMs(), 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 5000));
  EXPECT_EQ(timer.RemainingMs(), -1);
  // Stopped, it never expires; a timer started after it shows the event
  // loop has run past where it would have.
  timer.Start(1, [&] { ++second; });
  timer.Stop();
  EXPECT_EQ(timer.RemainingMs(), -1);
  TEventLoopTimer later;
  bool passed = false;
  later.Start(20, [&] { passed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return passed; }, 5000));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(BookRunObjectTest, EndingMidwayKeepsHandlingTheLoadersReports) {
  std::atomic<int> sent{0};
  std::atomic<bool> doneReturned{false};
  TScriptedRun run([&](ILoaderListener& l, const TWorkFolder&) {
    for (int i = 1; i <= 60; ++i) {
      l.Progress(i, 100);
      ++sent;
    }
    l.Done();
    doneReturned = true;
  });
  TRecord record;
  record.Follow(run);
  run.StartSession();
  run.StartLoader();
  // Let a few reports through, then end while the loader is still sending.
  ASSERT_TRUE(QTest::qWaitFor([&] { return record.Progress.size() >= 5; }, 10000));
  ASSERT_FALSE(run.Loader()->Finished());
  run.End(); // must not deadlock
  EXPECT_EQ(sent.load(), 60);
  EXPECT_TRUE(doneReturned.load()); // handled, though no longer shown
  std::vector<int> expected;
  for (int i = 1; i <= 60; ++i) expected.push_back(i);
  EXPECT_EQ(record.Progress, expected); // nothing lost, in order
  EXPECT_TRUE(record.AllOnMainThread);
  EXPECT_EQ(record.Phases, (std::vector<TPhase>{TPhase::Unpacking, TPhase::Ended}));
}

// The loader unpacks into the run's work folder only: without one nothing
// starts.
TEST_F(BookRunObjectTest, ALoaderWithoutAWorkFolderIsNotStarted) {
  bool ran = false;
  TScriptedRun run([&](ILoaderListener&, const TWorkFolder&) { ran = true; });
  EXPECT_EQ(ldk::test::MessageOf([&] { run.StartLoader(); }), "The book has no work folder to unpack into");
  EXPECT_EQ(run.Loader(), nullptr);
  EXPECT_EQ(run.Phase(), TPhase::NotStarted);
  EXPECT_FALSE(ran);
}

TEST_F(BookRunObjectTest, CaptionAndProgressWaitForTheMainThreadANoticeDoesNot) {
  TBookRun run("no-book");
  TRecord record;
  record.Follow(run);
  std::atomic<bool> returned{false};
  int handledBeforeReturn = 0;
  QObject::connect(&run, &TBookRun::CaptionChanged, [&] { handledBeforeReturn += !returned; });
  QObject::connect(&run, &TBookRun::ProgressChanged, [&] { handledBeforeReturn += !returned; });
  for (const auto& report : std::vector<std::function<void()>>{[&] { run.Listener().Caption("Title"); },
                                                               [&] { run.Listener().Progress(40, 100); }}) {
    returned = false;
    std::thread sender([&] {
      report();
      returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    sender.join();
  }
  EXPECT_EQ(handledBeforeReturn, 2);
  EXPECT_EQ(record.Captions, QStringList{"Title"});
  EXPECT_EQ(record.Progress, std::vector<int>{40});

  // A notice returns at once, while this thread handles nothing; it
  // arrives when this thread gets to it.
  auto notice = std::async(std::launch::async, [&] { run.Listener().Notice("pages/p1.swf do not exist."); });
  EXPECT_EQ(notice.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(record.Notices.isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !record.Notices.isEmpty(); }, 10000));
  EXPECT_EQ(record.Notices, QStringList{"pages/p1.swf do not exist."});
  EXPECT_TRUE(record.AllOnMainThread);
}

TEST_F(BookRunObjectTest, EndingARunThatNeverStartedItsLoaderReturns) {
  TBookRun run("no-book");
  TRecord record;
  record.Follow(run);
  run.StartSession();
  const std::string root = run.Session()->Folder().GetWorkRoot(true);
  ASSERT_TRUE(ldk::test::FileExists(root));
  run.End();
  EXPECT_FALSE(ldk::test::FileExists(root));
  EXPECT_EQ(record.Phases, std::vector<TPhase>{TPhase::Ended});
  // A failure reported after the end is not.
  run.Fail("late");
  EXPECT_TRUE(record.Failures.isEmpty());
}
