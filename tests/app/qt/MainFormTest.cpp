#include "app/qt/Main.h"

#include "moviehost/MovieHost.h"
#include "StartMovie.h"
#include "SwfMovie.h"
#include "support/ContainerBuilder.h"
#include "support/PagedBook.h"
#include "support/TestSupport.h"
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QAction>
#include <QDesktopServices>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QContextMenuEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <system_error>

#include <csignal>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

// Each window test runs with its own temporary folder, so the work folder
// the window creates can be found and checked.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    SavedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
    // A file without a container: the loader fails at once.
    ldk::test::WriteFile(Tmp / "plain", "no book here");
  }
  void TearDown() override {
    if (SavedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", SavedTmp.c_str(), 1);
  }

  // Shows a window on the plain file and waits until it is on screen.
  std::unique_ptr<TMainForm> ShowForm(const std::string& name = "plain") {
    auto form = std::make_unique<TMainForm>(Tmp / name);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  static QRect Geometry(const QWidget& w) { return QRect(w.pos(), w.size()); }

  // Waits for the window to show why the book cannot be opened.
  static void WaitForFailure(TMainForm& form) {
    if (!form.FailureText().isEmpty()) return;
    QSignalSpy failed(&form, &TMainForm::LoadFailed);
    EXPECT_TRUE(failed.wait(10000));
  }

  TTempFolder Tmp;
  std::string SavedTmp;
};

} // namespace

TEST_F(MainFormTest, FullScreenToggleGeometryBothWays) {
  auto form = ShowForm();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  ASSERT_EQ(screen, QSize(1280, 1024));
  EXPECT_TRUE(form->HasBorder());

  form->resize(500, 333); // resized by hand first
  form->miFullscreenClick();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get())); // shown again with its new flags
  EXPECT_FALSE(form->HasBorder());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Geometry(*form) == QRect(0, 0, 1280, 1024); }, 5000))
      << Geometry(*form).width() << " x " << Geometry(*form).height();

  form->miFullscreenClick();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_TRUE(form->HasBorder());
  // Always 900 x 600, centred: (1280 - 900) / 2, (1024 - 600) / 2.
  EXPECT_EQ(form->size(), QSize(900, 600));
  EXPECT_EQ(form->pos(), QPoint(190, 212));
}

TEST_F(MainFormTest, EscLeavesFullScreenOnlyAndTheMenuTogglesBothWays) {
  auto form = ShowForm();
  form->FullscreenItem()->trigger();
  EXPECT_FALSE(form->HasBorder());

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &esc);
  EXPECT_TRUE(form->HasBorder());
  EXPECT_EQ(form->size(), QSize(900, 600));

  QApplication::sendEvent(form.get(), &esc); // in the window: nothing
  EXPECT_TRUE(form->HasBorder());
  EXPECT_EQ(form->size(), QSize(900, 600));

  form->FullscreenItem()->trigger();
  EXPECT_FALSE(form->HasBorder());
  form->FullscreenItem()->trigger();
  EXPECT_TRUE(form->HasBorder());

  EXPECT_EQ(form->FullscreenItem()->text(), "Fullscreen");
  EXPECT_EQ(form->ExitItem()->text(), "Exit");
  form->ExitItem()->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, MovieRequestsToggleFullScreenUnlessTheyCarryScript) {
  auto form = ShowForm();
  const QString toggle =
      "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>";
  const QString script =
      "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments><string>function(){}</string>"
      "</arguments></invoke>";
  struct Step { QString name, request; bool borderAfter; };
  const Step steps[] = {
      {"fullscreen_error", toggle, false},
      {"fullscreen_error", script, false},   // contains "function(": ignored
      {"fullscreen_error", toggle, true},    // back to the window
      {"FULLSCREEN_ERROR", "<invoke name=\"FULLSCREEN_ERROR\"><arguments/></invoke>", true}, // name is case-sensitive
      {"other", "<invoke name=\"other\"><arguments/></invoke>", true},
      {"", "not xml at all", true},
  };
  for (const auto& step : steps) {
    form->SWFFlashCall(step.name, step.request);
    EXPECT_EQ(form->HasBorder(), step.borderAfter) << step.request.toStdString();
  }
}

TEST_F(MainFormTest, MovieFullScreenRequestsToggleOnceAndTheMovieFollowsTheWindow) {
  auto form = ShowForm();
  // No book to show: requests are answered at once (while a book unpacks,
  // the window keeps the state it will show the book in).
  WaitForFailure(*form);
  QSignalSpy requests(form->MovieHost(), &TMovieHost::FullScreenRequested);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool borderAfter;
  };
  TMainForm* f = form.get();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  const Step steps[] = {
      {"movie asks for full screen", [f] { emit f->MovieHost()->FullScreenRequested(true); }, false},
      {"asks again: already there", [f] { emit f->MovieHost()->FullScreenRequested(true); }, false},
      {"Esc", [&] { QApplication::sendEvent(f, &esc); }, true},
      {"movie asks to leave: already left", [f] { emit f->MovieHost()->FullScreenRequested(false); }, true},
      {"menu item", [f] { f->FullscreenItem()->trigger(); }, false},
      {"movie asks to leave", [f] { emit f->MovieHost()->FullScreenRequested(false); }, true},
      {"fullscreen_error still toggles",
       [f] {
         f->SWFFlashCall("fullscreen_error",
                         "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>");
       },
       false},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(form->HasBorder(), step.borderAfter) << step.what;
    // What the movie is told is the window's state.
    EXPECT_EQ(form->MovieHost()->FullScreen(), !step.borderAfter) << step.what;
  }
}

TEST_F(MainFormTest, RightClickInTheMovieOpensTheWindowsMenuAndItsLinesGoToTheLog) {
  ldk::test::WritePagedBook(Tmp / "book", 2, "Short Book");
  auto form = ShowForm("book");
  QSignalSpy shown(form.get(), &TMainForm::BookShown);
  ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));
  emit form->MovieHost()->ContextMenuRequested(form->mapToGlobal(QPoint(20, 10)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Menu()->isVisible(); }, 5000));
  EXPECT_EQ(form->Menu()->actions(), (QList<QAction*>{form->FullscreenItem(), form->PageViewItem(),
                                                      form->BookViewItem(), form->ExitItem()}));
  form->Menu()->hide();

  // The window made the run's log when it was shown.
  ASSERT_TRUE(form->Session() != nullptr && form->Session()->Log() != nullptr);
  emit form->MovieHost()->Diagnostic("[Movie]: Not answered: GET res/x.jpg: no such file in the movie's folder");
  const std::string log = ldk::test::ReadFile(form->Session()->Log()->Path());
  EXPECT_NE(log.find("    [Movie]: Not answered: GET res/x.jpg: no such file in the movie's folder\r\n"),
            std::string::npos)
      << log;
}

namespace {

// Stands in for the system's browser: records what it was asked to open.
class TUrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Opened;
public slots:
  void Open(const QUrl& url) { Opened << url; }
};

} // namespace

TEST_F(MainFormTest, WebAndMailLinksOfTheMovieOpenOutsideOnTheReadersInputNothingElseDoes) {
  auto form = ShowForm();
  QStringList lines;
  QObject::connect(form->MovieHost(), &TMovieHost::Diagnostic, [&](const QString& line) { lines << line; });
  TUrlRecorder recorder;
  for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "leafdeck"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
  const auto links = {"https://www.leafdeck.example/a", "mailto:reader@leafdeck.example", "file:///etc/passwd",
                      "ftp://leafdeck.example/x", "leafdeck://player/movie/x", "http://leafdeck.example/b"};
  // Nobody has clicked or pressed a key yet: nothing opens.
  for (const char* link : links) emit form->MovieHost()->LinkRequested(QUrl(link));
  EXPECT_TRUE(recorder.Opened.isEmpty());
  // A key, then a click: each lets links open just after it.
  QTest::keyClick(form.get(), Qt::Key_Space);
  for (const char* link : links) emit form->MovieHost()->LinkRequested(QUrl(link));
  QTest::mouseClick(form.get(), Qt::LeftButton);
  emit form->MovieHost()->LinkRequested(QUrl("https://www.leafdeck.example/c"));
  for (const char* scheme : {"http", "https", "mailto", "file", "ftp", "leafdeck"})
    QDesktopServices::unsetUrlHandler(scheme);
  const QList<QUrl> expected = {QUrl("https://www.leafdeck.example/a"), QUrl("mailto:reader@leafdeck.example"),
                                QUrl("http://leafdeck.example/b"), QUrl("https://www.leafdeck.example/c")};
  EXPECT_EQ(recorder.Opened, expected);
  // Every link is in the log, those not opened with the reason.
  const QString noInput = ": not opened, no click or key of the reader just before";
  EXPECT_TRUE(lines.contains("[Movie]: Link: https://www.leafdeck.example/a" + noInput)) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.contains("[Movie]: Link: mailto:reader@leafdeck.example" + noInput));
  EXPECT_EQ(lines.filter("file:///etc/passwd: refused, not a web or mail link").size(), 2);
  EXPECT_EQ(lines.filter("leafdeck://player/movie/x: refused, not a web or mail link").size(), 2);
  EXPECT_EQ(lines.filter("[Movie]: Link: https://www.leafdeck.example/c").size(), 1);
}

TEST_F(MainFormTest, WhatAMovieAsksWhileItLoadsBehindTheProgressIsTheStateTheBookOpensIn) {
  // As the movie would have had the window had it asked once the window had
  // gone full screen: the last request counts, and the movie hears each one
  // granted at once (fullScreenInteractive asks for full screen as well).
  const struct {
    const char* name;
    std::vector<bool> requests;
    bool fullScreen;
  } cases[] = {
      {"none", {}, true},
      {"full screen, as a book engine asks as it starts", {true}, true},
      {"normal", {false}, false},
      {"full screen, then normal", {true, false}, false},
      {"normal, then full screen", {false, true}, true},
  };
  sample::TStartMovieLayout layout;
  layout.PageCount = 2;
  const swf::TBytes movie = sample::MakeStartMovie(layout).Bytes(swf::TCompression::Zlib);
  ldk::test::WritePagedBookWith(Tmp / "book", 2, "Short Book", {std::string(movie.begin(), movie.end()), {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = std::make_unique<TMainForm>(Tmp / "book");
    std::vector<bool> heard;
    QObject::connect(form->Run(), &TBookRun::PhaseChanged, form.get(), [&](TBookRun::TPhase phase) {
      if (phase != TBookRun::TPhase::WaitingForFirstFrame) return;
      for (bool enter : c.requests) {
        emit form->MovieHost()->FullScreenRequested(enter);
        // The window is still the small one.
        EXPECT_TRUE(form->HasBorder());
        heard.push_back(form->MovieHost()->FullScreen());
      }
    });
    QSignalSpy shown(form.get(), &TMainForm::BookShown);
    form->show();
    ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));
    EXPECT_EQ(heard, c.requests) << "each request is granted as the movie makes it";
    EXPECT_EQ(!form->HasBorder(), c.fullScreen);
    EXPECT_EQ(form->MovieHost()->FullScreen(), c.fullScreen);
    if (!c.fullScreen) {
      EXPECT_EQ(form->size(), QSize(900, 600));
      EXPECT_EQ(form->MovieHost()->size(), form->size()) << "the movie follows the window at once";
    }
  }
}

TEST_F(MainFormTest, ProgressAndCaptionReports) {
  auto form = ShowForm();
  // As the loader reports them, here from the window's own thread.
  ILoaderListener& reports = form->Run()->Listener();
  struct Case { int32_t done, total; int shown; };
  const Case cases[] = {{5, 100, 5}, {10, 100, 10}, {55, 100, 55}, {150, 100, 100}, {7, 0, 100},
                        {3, -5, 100}, {1, 3, 33}, {100, 100, 100}};
  for (const auto& c : cases) {
    reports.Progress(c.done, c.total);
    EXPECT_EQ(form->ProgressBar()->value(), c.shown) << c.done << "/" << c.total;
  }
  const char* title = "Die Reise \xC3\xBC" "ber das Meer";
  reports.Caption(title);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8(title));
}

TEST_F(MainFormTest, ABookWithoutContainerShowsTheErrorAndRemovesTheWorkFolderOnClose) {
  auto form = ShowForm();
  // The loader fails at once, possibly before the window was exposed.
  WaitForFailure(*form);
  EXPECT_TRUE(form->FailureText().contains("Invalid container")) << form->FailureText().toStdString();
  EXPECT_TRUE(form->ProgressPanel()->isVisible());
  EXPECT_FALSE(form->ProgressBar()->isVisible()) << "a failure is no progress";

  const std::string root = form->Run()->Session()->Root();
  EXPECT_EQ(root.substr(0, Tmp.Path().size()), Tmp.Path());
  EXPECT_TRUE(ldk::test::FileExists(root + "files/res/pages/"));
  EXPECT_TRUE(ldk::test::FileExists(root + "files/Log/log1.txt"));
  form->close();
  EXPECT_FALSE(ldk::test::FileExists(root));
}

TEST(ScreenSaverFilter, ClosesOnTheDesignatedInputOnly) {
  const QPoint start(100, 200);
  struct Case { const char* what; std::function<QEvent*()> make; bool closes; };
  auto mouse = [](QEvent::Type type, Qt::MouseButton button, QPoint at) {
    return [=] { return new QMouseEvent(type, QPointF(at), QPointF(at), button, button, Qt::NoModifier); };
  };
  const Case cases[] = {
      {"key press", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
      {"key release", [] { return new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, true},
      {"system key", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier); }, true},
      {"left press", mouse(QEvent::MouseButtonPress, Qt::LeftButton, start), true},
      {"right press", mouse(QEvent::MouseButtonPress, Qt::RightButton, start), true},
      {"middle press", mouse(QEvent::MouseButtonPress, Qt::MiddleButton, start), true},
      {"left release", mouse(QEvent::MouseButtonRelease, Qt::LeftButton, start), false},
      {"move x only", mouse(QEvent::MouseMove, Qt::NoButton, QPoint(150, 200)), false},
      {"move y only", mouse(QEvent::MouseMove, Qt::NoButton, QPoint(100, 250)), false},
      {"move both", mouse(QEvent::MouseMove, Qt::NoButton, QPoint(101, 201)), true},
      {"wheel", [=] {
         return new QWheelEvent(QPointF(start), QPointF(start), QPoint(), QPoint(0, 120), Qt::NoButton,
                                Qt::NoModifier, Qt::NoScrollPhase, false);
       }, false},
  };
  for (const auto& c : cases) {
    QWidget window;
    window.show();
    TScreenSaverFilter filter(&window, start);
    std::unique_ptr<QEvent> event(c.make());
    EXPECT_FALSE(filter.eventFilter(&window, event.get())) << c.what; // never consumed
    EXPECT_EQ(!window.isVisible(), c.closes) << c.what;
  }
}

TEST_F(MainFormTest, ClosingDuringUnpackingWaitsForTheLoaderAndRemovesTheWorkFolder) {
  ldk::test::WritePagedBook(Tmp / "book", 40, "Long Book");
  auto form = ShowForm("book");
  // Wait until pages are being unpacked (past the fixed 5 and 10).
  (void)QTest::qWaitFor([&] { return form->ProgressBar()->value() > 10; }, 4000);
  ASSERT_GT(form->ProgressBar()->value(), 10);
  ASSERT_LT(form->ProgressBar()->value(), 100) << "the book was unpacked before the test could close it";
  EXPECT_EQ(form->windowTitle(), "Long Book");

  const std::string root = form->Run()->Session()->Root();
  form->close();
  EXPECT_EQ(form->Loader(), nullptr); // awaited and released
  EXPECT_FALSE(ldk::test::FileExists(root));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, ABookIsShownFullScreenWithItsMovieAfterTheDoneMessage) {
  sample::TStartMovieLayout layout;
  layout.PageCount = 2;
  const swf::TBytes movie = sample::MakeStartMovie(layout).Bytes(swf::TCompression::Zlib);
  ldk::test::WritePagedBookWith(Tmp / "book", 2, "Short Book", {std::string(movie.begin(), movie.end()), {}});
  auto form = ShowForm("book");
  QSignalSpy shown(form.get(), &TMainForm::BookShown);
  ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));
  EXPECT_FALSE(form->ProgressPanel()->isVisible());
  EXPECT_FALSE(form->HasBorder());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Geometry(*form) == QRect(0, 0, 1280, 1024); }, 5000))
      << Geometry(*form).width() << " x " << Geometry(*form).height();
  EXPECT_EQ(form->MovieHost()->Movie().toStdString(), form->Run()->Session()->Root() + "files/book.swf");
  EXPECT_FALSE(form->MovieHost()->PageViewShown());
  EXPECT_EQ(form->windowTitle(), "Short Book");
}

TEST_F(MainFormTest, TheMoviePageStartsWhileTheBookUnpacksAndAFailedBookStillShowsItsError) {
  auto form = std::make_unique<TMainForm>(Tmp / "plain");
  QSignalSpy ready(form->MovieHost(), &TMovieHost::EmulatorReady);
  EXPECT_FALSE(form->MovieHost()->StartedAhead());
  form->show();
  // Started when the window was shown, with no done message yet.
  EXPECT_TRUE(form->MovieHost()->StartedAhead());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  WaitForFailure(*form);
  ASSERT_TRUE(ready.count() > 0 || ready.wait(45000)) << "the emulator did not get ready";
  // The book that cannot be opened keeps its error over the ready page.
  EXPECT_TRUE(form->ProgressPanel()->isVisible());
  EXPECT_FALSE(form->BookIsShown());
  EXPECT_FALSE(form->WaitingForFirstFrame());
  EXPECT_TRUE(form->HasBorder());
  EXPECT_TRUE(form->MovieHost()->Movie().isEmpty());
}

TEST_F(MainFormTest, TheProgressStaysUntilTheMoviesFirstFrame) {
  swf::TSwfMovie movie(320, 240, 24.0, 8);
  movie.SetBackground({0x30, 0x50, 0x20});
  movie.PlaceObject(movie.DefineRectangle(120, 80, {0x20, 0x60, 0xC0}), 1, 100, 80);
  movie.DoAction(swf::TActions().CallExternal("drawn"));
  movie.ShowFrame();
  const swf::TBytes bytes = movie.Bytes(swf::TCompression::Zlib);
  ldk::test::WritePagedBookBehind(Tmp / "book", "\x7f" "ELF player stand-in", 2, "Short Book",
                                  std::string(bytes.begin(), bytes.end()));
  auto form = std::make_unique<TMainForm>(Tmp / "book");
  QSignalSpy shown(form.get(), &TMainForm::BookShown);
  QSignalSpy frame(form->MovieHost(), &TMovieHost::FirstFrame);
  struct {
    bool Called = false, PanelVisible = false, Shown = false, Waiting = false, MovieFullScreen = false;
    QSize Window, Movie;
  } atFrame;
  QObject::connect(form->MovieHost(), &TMovieHost::FirstFrame, form.get(), [&] {
    atFrame = {true,
               form->ProgressPanel()->isVisible(),
               form->BookIsShown(),
               form->WaitingForFirstFrame(),
               form->MovieHost()->FullScreen(),
               form->size(),
               form->MovieHost()->size()};
  });
  form->show();
  ASSERT_TRUE(frame.count() > 0 || frame.wait(45000)) << "no first frame";
  ASSERT_TRUE(atFrame.Called);
  // Up to the first frame the reader sees the progress in the small
  // window; the movie is set and loads behind it.
  EXPECT_TRUE(atFrame.PanelVisible);
  EXPECT_FALSE(atFrame.Shown);
  EXPECT_TRUE(atFrame.Waiting);
  // The movie drew that frame at the size and in the state it is shown in,
  // not at the small window's.
  EXPECT_NE(atFrame.Window, QSize(1280, 1024));
  EXPECT_EQ(atFrame.Movie, QSize(1280, 1024));
  EXPECT_TRUE(atFrame.MovieFullScreen);
  EXPECT_EQ(form->MovieHost()->Movie().toStdString(), form->Run()->Session()->Root() + "files/book.swf");
  // The frame itself shows the book, at once and full screen.
  EXPECT_EQ(shown.count(), 1);
  EXPECT_FALSE(form->ProgressPanel()->isVisible());
  EXPECT_FALSE(form->WaitingForFirstFrame());
  // Asked for at once; the X server may take its time to report it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Geometry(*form) == QRect(0, 0, 1280, 1024); }, 5000))
      << Geometry(*form).width() << " x " << Geometry(*form).height();
  // From then on the movie follows the window: leaving full screen makes
  // both 900 x 600.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->MovieSizeAhead().isEmpty(); }, 5000));
  form->miFullscreenClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(900, 600); }, 5000));
  EXPECT_EQ(form->MovieHost()->size(), QSize(900, 600));
}

TEST_F(MainFormTest, TheMenuBelongsToTheShownBookNotToTheLoadingWindow) {
  auto form = ShowForm();
  WaitForFailure(*form);
  QContextMenuEvent loading(QContextMenuEvent::Mouse, QPoint(5, 5), form->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(form.get(), &loading);
  EXPECT_FALSE(form->Menu()->isVisible()) << "the menu opened over the progress panel";
  form->close();

  ldk::test::WritePagedBook(Tmp / "book", 2, "Short Book");
  auto book = ShowForm("book");
  QSignalSpy shown(book.get(), &TMainForm::BookShown);
  ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));
  QContextMenuEvent over(QContextMenuEvent::Mouse, QPoint(5, 5), book->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(book.get(), &over);
  EXPECT_TRUE(book->Menu()->isVisible());
  book->Menu()->hide();
}

namespace {

// A window whose start fails the way a thread that cannot be created fails.
class TFailingStartForm : public TMainForm {
public:
  using TMainForm::TMainForm;

protected:
  void StartLoader() override { throw std::system_error(EAGAIN, std::generic_category(), "thread creation"); }
};

} // namespace

TEST_F(MainFormTest, AnErrorWhenTheWindowIsShownIsReportedInItAndTheWindowLives) {
  TFailingStartForm form(Tmp / "plain");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.FailureText().contains("thread creation")) << form.FailureText().toStdString();
  EXPECT_TRUE(form.isVisible());
  const std::string root = form.Run()->Session()->Root();
  const std::string log = ldk::test::ReadFile(root + "files/Log/log1.txt");
  EXPECT_NE(log.find("    [Application]: Error:thread creation"), std::string::npos) << log;
  form.close();
  EXPECT_FALSE(ldk::test::FileExists(root));
}

namespace {

// The exit code of a started process, or -1 when it is still running after
// timeoutMs (it is killed then).
int ExitCodeWithin(pid_t pid, int timeoutMs) {
  int status = 0;
  if (ldk::test::PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(timeoutMs),
                           std::chrono::milliseconds(20)))
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Runs a copy of the player under the given name; returns its exit code, or
// -1 when it is still running after timeoutMs (it is killed then).
int RunPlayerCopy(const std::string& folder, const std::string& name, const std::string& arg, int timeoutMs) {
  const std::string copy = folder + name;
  std::filesystem::copy_file(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck-player", copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  pid_t pid = fork();
  if (pid == 0) {
    execl(copy.c_str(), copy.c_str(), arg.empty() ? nullptr : arg.c_str(), nullptr);
    _exit(127);
  }
  return ExitCodeWithin(pid, timeoutMs);
}

} // namespace

TEST_F(MainFormTest, ScreenSaverCopiesThatMustNotRunEndAtOnce) {
  // While one screen saver runs (this process holds the guard), another
  // "/S" start ends at once; so do the configure and preview switches.
  auto guard = AcquireScreenSaverGuard();
  ASSERT_EQ(guard.Outcome, TLockOutcome::Taken);
  EXPECT_EQ(RunPlayerCopy(Tmp.Path(), "book.scr", "/S", 5000), 0);
  EXPECT_EQ(RunPlayerCopy(Tmp.Path(), "book.scr", "/c", 5000), 0);
  EXPECT_EQ(RunPlayerCopy(Tmp.Path(), "book.scr", "/p", 5000), 0);
  EXPECT_EQ(RunPlayerCopy(Tmp.Path(), "book.scr", "", 5000), 0);
  // None of them made a work folder.
  for (const auto& entry : std::filesystem::directory_iterator(Tmp.Path()))
    EXPECT_NE(entry.path().filename().string().front(), '{') << entry.path();
}

namespace {

// The player with a small book appended, as `leafdeck pack` makes it.
std::string WriteBookExecutable(const std::string& folder, const std::string& name = "signal-book") {
  const std::string player = ldk::test::ReadFile(std::string(LEAFDECK_BINARY_DIR) + "/leafdeck-player");
  // The container's offsets count from the start of the file, so it is
  // built behind the real player.
  const std::string exe = folder + name;
  ldk::test::WritePagedBookBehind(exe, player, 2, "Signal Book");
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
  return exe;
}

std::vector<std::string> WorkFolders(const std::string& tmp) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    if (entry.path().filename().string().front() == '{') found.push_back(entry.path().string());
  return found;
}

// How StartBook starts a book beyond its defaults.
struct TStart {
  std::string Name;     // argument 0; the executable's path when empty
  std::string Argument; // argument 1; none when empty
  std::vector<std::pair<std::string, std::string>> Environment;
  std::string ErrorFile; // where standard error goes; inherited when empty
  std::vector<std::string> Unset; // taken from the environment before Environment is set
  // The book sees tmp as a read-only file system of its own (a tmpfs in a
  // mount namespace of the book's); exit code 125 when it may not mount.
  bool ReadOnlyTmp = false;
};

// Starts exe with TMPDIR=tmp; returns at once.
pid_t StartBook(const std::string& exe, const std::string& tmp, const TStart& how = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TMPDIR", tmp.c_str(), 1);
    for (const std::string& name : how.Unset) unsetenv(name.c_str());
    for (const auto& [name, value] : how.Environment) setenv(name.c_str(), value.c_str(), 1);
    if (!how.ErrorFile.empty() && !freopen(how.ErrorFile.c_str(), "w", stderr)) _exit(126);
    if (how.ReadOnlyTmp &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("tmpfs", tmp.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0))
      _exit(125);
    const std::string name = how.Name.empty() ? exe : how.Name;
    execl(exe.c_str(), name.c_str(), how.Argument.empty() ? nullptr : how.Argument.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// True when the one work folder under tmp holds the book's last thumbnail.
bool Unpacked(const std::string& tmp) {
  auto folders = WorkFolders(tmp);
  return folders.size() == 1 && ldk::test::FileExists(folders[0] + "/files/res/thumbnails/thumb_1.png");
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return ldk::test::PollUntil(condition, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(50));
}

} // namespace

TEST_F(MainFormTest, ATemporaryFolderThatCannotTakeTheWorkFolderIsSaidInTheWindowAndOnStandardError) {
  const std::string exe = WriteBookExecutable(Tmp.Path(), "readonly-book");
  const std::string runs = Tmp / "runs";
  std::filesystem::create_directory(runs);
  // Permission bits do not stop root: a read-only file system does.
  const bool root = ::geteuid() == 0;
  if (!root)
    std::filesystem::permissions(runs, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string said = Tmp / "stderr.txt";
  const auto saidSoFar = [&] { return ldk::test::FileExists(said) ? ldk::test::ReadFile(said) : std::string(); };
  pid_t pid = StartBook(exe, runs, {"", "", {}, said, {}, root});
  const std::string expected = "(^|\n)leafdeck-player: This book cannot be opened: Cannot create the work folder \"" +
                               runs + "/\\{[-0-9A-F]{36}\\}\": " +
                               (root ? "Read-only file system" : "Permission denied") + "\n";
  int status = 0;
  bool ended = false;
  ASSERT_TRUE(WaitUntil([&] {
    return (ended = waitpid(pid, &status, WNOHANG) == pid) || !saidSoFar().empty();
  }, 30000));
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 125)
    GTEST_SKIP() << "this machine does not allow a private mount";
  ASSERT_FALSE(ended) << "the book ended at once: " << saidSoFar();
  // The window stays, saying it, until the reader closes it.
  EXPECT_TRUE(WaitUntil([&] { return std::regex_search(saidSoFar(), std::regex(expected)); }, 30000)) << saidSoFar();
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::filesystem::permissions(runs, std::filesystem::perms::owner_all);
  EXPECT_TRUE(WorkFolders(runs).empty());
}

TEST_F(MainFormTest, SignalsCloseThePlayerAndAKilledRunsFolderIsRemovedByTheNextStart) {
  const std::string exe = WriteBookExecutable(Tmp.Path());
  const std::string runs = Tmp / "runs/";
  std::filesystem::create_directory(runs);
  auto unpacked = [&] { return Unpacked(runs); };

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    pid_t pid = StartBook(exe, runs);
    ASSERT_TRUE(WaitUntil(unpacked, 30000)) << "signal " << sig;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig;
    EXPECT_TRUE(WorkFolders(runs).empty()) << "signal " << sig;
  }

  pid_t killed = StartBook(exe, runs);
  ASSERT_TRUE(WaitUntil(unpacked, 30000));
  const std::string stale = WorkFolders(runs)[0];
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ASSERT_TRUE(ldk::test::FileExists(stale)); // nobody cleaned up after SIGKILL

  pid_t next = StartBook(exe, runs);
  EXPECT_TRUE(WaitUntil([&] { return !ldk::test::FileExists(stale); }, 30000));
  ASSERT_TRUE(WaitUntil(unpacked, 30000));
  kill(next, SIGTERM);
  waitpid(next, nullptr, 0);
  EXPECT_TRUE(WorkFolders(runs).empty());
}

TEST_F(MainFormTest, TheRunModeGoesByTheNameTheBookWasStartedBy) {
  // A link named like a screen saver to a book, and a start under such a
  // name that is no file at all: each ends at once without a window, as a
  // screen saver copy does, while this process holds the guard.
  const std::string exe = WriteBookExecutable(Tmp.Path());
  const std::string link = Tmp / "book.scr";
  std::filesystem::create_symlink(exe, link);
  // The temporary folder of this process, which may hold the guard's file.
  const std::string runs = Tmp.Path();
  auto guard = AcquireScreenSaverGuard();
  ASSERT_EQ(guard.Outcome, TLockOutcome::Taken);
  struct Case { std::string exe, name, arg; };
  const Case cases[] = {
      {link, link, "/c"}, {link, link, "/p 4711"}, {link, link, ""}, {link, link, "/S"},
      {exe, "Book.SCR", "/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.arg);
    EXPECT_EQ(ExitCodeWithin(StartBook(c.exe, runs, {c.name, c.arg, {}, "", {}}), 5000), 0);
  }
  EXPECT_TRUE(WorkFolders(runs).empty());
}

TEST_F(MainFormTest, TheBookIsReadFromTheProgramsOwnFileWhateverNameItWasStartedBy) {
  const std::string exe = WriteBookExecutable(Tmp.Path());
  const std::string runs = Tmp / "runs/";
  std::filesystem::create_directory(runs);
  pid_t pid = StartBook(exe, runs, {"no-such-book", "", {}, "", {}});
  int status = 0;
  bool ended = false;
  EXPECT_TRUE(WaitUntil([&] { return (ended = waitpid(pid, &status, WNOHANG) == pid) || Unpacked(runs); }, 30000));
  EXPECT_FALSE(ended) << "exit code " << WEXITSTATUS(status);
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WorkFolders(runs).empty());
}

TEST_F(MainFormTest, AScreenSaverWhoseGuardCannotBeMadeRunsAndSaysWhy) {
  // A folder stands where the guard's lock file goes: no other screen saver
  // holds the guard, it just cannot be made.
  const std::string exe = WriteBookExecutable(Tmp.Path(), "saver.scr");
  const std::string runtime = Tmp / "runtime";
  std::filesystem::create_directories(runtime + "/OrvanelScreenSaver.lock");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const std::string runs = Tmp / "runs/";
  std::filesystem::create_directory(runs);

  pid_t pid = StartBook(exe, runs, {"", "/S", {{"XDG_RUNTIME_DIR", runtime}}, Tmp / "stderr.txt", {}});
  int status = 0;
  bool ended = false;
  ASSERT_TRUE(WaitUntil([&] { return (ended = waitpid(pid, &status, WNOHANG) == pid) || Unpacked(runs); }, 30000));
  ASSERT_FALSE(ended) << "the screen saver ended at once with exit code " << WEXITSTATUS(status) << ": "
                      << ldk::test::ReadFile(Tmp / "stderr.txt");
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(WorkFolders(runs).empty());
  const std::string said = ldk::test::ReadFile(Tmp / "stderr.txt");
  EXPECT_NE(said.find("leafdeck-player: Lock file " + runtime + "/OrvanelScreenSaver.lock: cannot be opened (Is a "
                      "directory); the screen saver runs without its single-instance guard\n"),
            std::string::npos)
      << said;
}

TEST_F(MainFormTest, WithoutADisplayThePlayerSaysSoInOneLineAndEnds) {
  const std::string exe = WriteBookExecutable(Tmp.Path());
  const std::string player = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck-player";
  const std::string runs = Tmp / "runs/";
  std::filesystem::create_directory(runs);
  struct Case {
    const char* what;
    std::string exe, arg;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string said;
  };
  const std::string neither = "leafdeck-player: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
  const Case cases[] = {
      {"a book executable", exe, "", {}, neither},
      {"a screen saver", exe, "/S", {}, neither},
      {"the bare player without a book", player, "", {}, neither},
      {"the bare player on a book", player, exe, {}, neither},
      {"X11 asked for", exe, "", {{"QT_QPA_PLATFORM", "xcb"}},
       "leafdeck-player: no display found: DISPLAY is not set (QT_QPA_PLATFORM is \"xcb\")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string said = Tmp / "stderr.txt";
    const TStart how{"", c.arg, c.environment, said, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}};
    EXPECT_EQ(ExitCodeWithin(StartBook(c.exe, runs, how), 10000), 1);
    EXPECT_EQ(ldk::test::ReadFile(said), c.said);
    EXPECT_TRUE(WorkFolders(runs).empty());
  }
}

TEST_F(MainFormTest, APlatformThatNeedsNoDisplayShowsTheBookWithoutOne) {
  // The offscreen platform answers for X11 too, without a connection: the
  // window's background must not be set through it.
  const std::string exe = WriteBookExecutable(Tmp.Path());
  const std::string runs = Tmp / "runs/";
  std::filesystem::create_directory(runs);
  const std::string said = Tmp / "stderr.txt";
  ldk::test::WriteFile(said, ""); // read before the book has said anything
  pid_t pid = StartBook(exe, runs, {"", "", {{"QT_QPA_PLATFORM", "offscreen"}, {"LEAFDECK_DEBUG", "1"}}, said,
                                    {"DISPLAY", "WAYLAND_DISPLAY"}});
  int status = 0;
  bool ended = false;
  // The book is shown once its window has taken the book's colours.
  const bool shown = WaitUntil(
      [&] {
        return (ended = waitpid(pid, &status, WNOHANG) == pid) ||
               ldk::test::ReadFile(said).find("timing: shown") != std::string::npos;
      },
      30000);
  ASSERT_FALSE(ended) << "ended with status " << status << ": " << ldk::test::ReadFile(said);
  EXPECT_TRUE(shown) << ldk::test::ReadFile(said);
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(WorkFolders(runs).empty());
  EXPECT_EQ(ldk::test::ReadFile(said).find("no display found"), std::string::npos);
}

TEST_F(MainFormTest, HostileBooksEndWithTheErrorInTheWindowAndNothingOutsideTheWorkFolder) {
  using ldk::test::TContainerBuilder;
  using ldk::test::XmlDocument;
  const std::string project = XmlDocument("<project><exetitle>Hostile</exetitle></project>");
  struct Case { const char* what; std::function<std::string()> make; const char* error; };
  const Case cases[] = {
      {"climbing page name", [&] {
         TContainerBuilder b;
         auto pair = b.AddBlob("secret");
         return b.Finish(XmlDocument("<book><Chapters><chapter><Pages><page searchtxt=\"../../../escaped.txt\" "
                                     "pos_search_=\"" + std::to_string(pair.Pos) + "\" size_search_=\"" +
                                     std::to_string(pair.Size) + "\"/></Pages></chapter></Chapters></book>"),
                         project);
       }, ".."},
      {"absolute element name", [&] {
         TContainerBuilder b;
         auto pair = b.AddBlob("secret");
         return b.Finish(XmlDocument("<book><Chapters><chapter><Pages><page><elem><img src=\"/tmp/escaped.png\" "
                                     "pos_=\"" + std::to_string(pair.Pos) + "\" size_=\"" +
                                     std::to_string(pair.Size) + "\"/></elem></page></Pages></chapter></Chapters></book>"),
                         project);
       }, "absolute"},
      {"project length beyond the file", [&] {
         TContainerBuilder b;
         return b.Bytes() + ldk::test::U32Bytes(0xFFFFFFFFu);
       }, "Invalid container"},
      {"blob before the start of the file", [&] {
         TContainerBuilder b;
         return b.Finish(XmlDocument("<book><Chapters><chapter><Pages><page searchtxt=\"s.txt\" pos_search_=\"8\" "
                                     "size_search_=\"4000\"/></Pages></chapter></Chapters></book>"),
                         project);
       }, "Invalid container"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ldk::test::WriteFile(Tmp / "hostile", c.make());
    auto form = ShowForm("hostile");
    WaitForFailure(*form);
    EXPECT_TRUE(form->FailureText().contains(c.error, Qt::CaseInsensitive)) << form->FailureText().toStdString();
    const std::string root = form->Run()->Session()->Root();
    form->close();
    EXPECT_FALSE(ldk::test::FileExists(root));
    // Nothing but the books themselves is left in the temporary folder.
    for (const auto& entry : std::filesystem::directory_iterator(Tmp.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "hostile" || name == "plain") << entry.path();
    }
    EXPECT_FALSE(ldk::test::FileExists("/tmp/escaped.png"));
  }
}

#include "MainFormTest.moc"
