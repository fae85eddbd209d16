/*
 * Drives the player's main window from outside and checks the event filter that closes a screen
 * saver window. The window tests open the form on a file that holds no book, steer it by direct
 * calls, menu actions, key events, movie requests and messages, and read back its border,
 * geometry, progress, title and failure text. TMPDIR must point at the test's folder before the
 * form is built, because the work folder is created below it. The filter test does without the
 * form: it hands single events to the filter and looks whether a plain widget stays visible.
 */
#include "app/qt/Main.h"

#include "app/uMsg.h"
#include "platform/moviehost/MovieHost.h"
#include "support/TestSupport.h"
#include "workfolder/uPathGetter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

// Each window test runs with its own temporary folder, so the work folder
// the window creates can be found and checked.
class MainFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    SavedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
    // A file without a container: the loader fails at once.
    ldk::test::WriteFile(Tmp / "plain", "no book here");
  }
  void TearDown() override {
    if (SavedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", SavedTmp.c_str(), 1);
    // This flag is global and outlives the window, so it is put back for the next test.
    UseSessionFolder = false;
  }

  // Shows a window on the plain file and waits until it is on screen.
  std::unique_ptr<TMainForm> ShowForm(const std::string& arg = "", const std::string& name = "plain") {
    auto form = std::make_unique<TMainForm>(Tmp / name, arg);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  // QWidget's pos() includes the window frame while size() leaves it out, so this equals neither
  // geometry() nor frameGeometry() on a window with a frame.
  static QRect Geometry(const QWidget& w) { return QRect(w.pos(), w.size()); }

  TTempFolder Tmp;
  std::string SavedTmp;
};

} // namespace

TEST_F(MainFormTest, FullScreenToggleGeometryBothWays) {
  auto form = ShowForm();
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // The positions expected below are worked out for this screen size; on another one the test
  // stops here.
  ASSERT_EQ(screen, QSize(1280, 1024));
  EXPECT_TRUE(form->HasBorder());

  // A size other than 900 x 600, so that the end of the test can tell a fixed window size from a
  // restored one.
  form->resize(500, 333); // resized by hand first
  form->miFullscreenClick();
  // Lets the event loop deal with the window changes before the geometry is read.
  QTest::qWait(50);
  EXPECT_FALSE(form->HasBorder());
  EXPECT_EQ(Geometry(*form), QRect(0, 0, 1280, 1024));

  form->miFullscreenClick();
  QTest::qWait(50);
  EXPECT_TRUE(form->HasBorder());
  // Always 900 x 600, centred: (1280 - 900) / 2, (1024 - 600) / 2.
  EXPECT_EQ(form->size(), QSize(900, 600));
  EXPECT_EQ(form->pos(), QPoint(190, 212));
}

TEST_F(MainFormTest, EscLeavesFullScreenOnlyAndTheMenuTogglesBothWays) {
  auto form = ShowForm();
  form->miFullscreen->trigger();
  EXPECT_FALSE(form->HasBorder());

  // sendEvent delivers at once and does not take ownership, so one event on the stack can be sent
  // twice.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(form.get(), &esc);
  EXPECT_TRUE(form->HasBorder());
  EXPECT_EQ(form->size(), QSize(900, 600));

  QApplication::sendEvent(form.get(), &esc); // in the window: nothing
  EXPECT_TRUE(form->HasBorder());
  EXPECT_EQ(form->size(), QSize(900, 600));

  form->miFullscreen->trigger();
  EXPECT_FALSE(form->HasBorder());
  form->miFullscreen->trigger();
  EXPECT_TRUE(form->HasBorder());

  EXPECT_EQ(form->miFullscreen->text(), "Fullscreen");
  EXPECT_EQ(form->miExit->text(), "Exit");
  form->miExit->trigger();
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, MovieRequestsToggleFullScreenUnlessTheyCarryScript) {
  auto form = ShowForm();
  const QString toggle =
      "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>";
  const QString script =
      "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments><string>function(){}</string>"
      "</arguments></invoke>";
  // The steps share one window, so borderAfter is the state reached so far. An ignored request
  // shows as an unchanged value: the first toggle removes the border, the script leaves it off,
  // the third step brings it back and the rest leave it on.
  struct Step { QString request; bool borderAfter; };
  const Step steps[] = {
      {toggle, false},
      {script, false},   // contains "function(": ignored
      {toggle, true},    // back to the window
      {"<invoke name=\"FULLSCREEN_ERROR\"><arguments/></invoke>", true}, // name is case-sensitive
      {"<invoke name=\"other\"><arguments/></invoke>", true},
      {"not xml at all", true},
  };
  for (const auto& step : steps) {
    form->SWFFlashCall(step.request);
    EXPECT_EQ(form->HasBorder(), step.borderAfter) << step.request.toStdString();
  }
}

TEST_F(MainFormTest, ProgressAndCaptionMessages) {
  auto form = ShowForm();
  // shown is the percentage with the fraction dropped, at most 100: 1 of 3 gives 33 and 150 of 100
  // gives 100. A total of zero or less counts as finished, so 7 of 0 gives 100.
  struct Case { intptr_t done, total; int shown; };
  const Case cases[] = {{5, 100, 5}, {10, 100, 10}, {55, 100, 55}, {150, 100, 100}, {7, 0, 100},
                        {3, -5, 100}, {1, 3, 33}, {100, 100, 100}};
  for (const auto& c : cases) {
    form->HandleMessage(WM_PROGRESS, c.done, c.total);
    EXPECT_EQ(form->pb->value(), c.shown) << c.done << "/" << c.total;
  }
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and the "be" of "ber" would be read as part of it.
  const char* title = "Die Reise \xC3\xBC" "ber das Meer";
  // The caption travels as a pointer in the last argument and is read as UTF-8.
  form->HandleMessage(WM_CAPTION, 0, reinterpret_cast<intptr_t>(title));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8(title));
}

TEST_F(MainFormTest, ABookWithoutContainerShowsTheErrorAndRemovesTheWorkFolderOnClose) {
  auto form = ShowForm();
  // The loader fails at once, possibly before the window was exposed.
  for (int i = 0; i < 200 && form->FailureText().isEmpty(); ++i) QTest::qWait(50);
  EXPECT_TRUE(form->FailureText().contains("Invalid container")) << form->FailureText().toStdString();
  EXPECT_TRUE(form->Pnl->isVisible());

  // Asked for while the window is open, since the path is needed again after closing to see that
  // the folder has gone.
  const std::string root = GetWorkRoot(true);
  // The work folder lies below the test's own folder, which shows that the TMPDIR set in SetUp was
  // used.
  EXPECT_EQ(root.substr(0, Tmp.Path().size()), Tmp.Path());
  EXPECT_TRUE(ldk::test::FileExists(root + "files/res/pages/"));
  EXPECT_TRUE(ldk::test::FileExists(root + "files/Log/log1.txt"));
  form->close();
  EXPECT_FALSE(ldk::test::FileExists(root));
}

TEST(ScreenSaverFilter, ClosesOnTheDesignatedInputOnly) {
  const QPoint start(100, 200);
  // make is a factory, so an event is created only when its case runs, and the loop then owns it.
  struct Case { const char* what; std::function<QEvent*()> make; bool closes; };
  auto mouse = [](QEvent::Type type, Qt::MouseButton button, QPoint at) {
    // Captures by value: the parameters of the outer lambda are gone by the time the inner one is
    // called.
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
    // A new window and filter for each case, because a case that closes the window would spoil the
    // next one.
    QWidget window;
    window.show();
    // Moves are judged against start, (100, 200). A move to (101, 201) differs on both axes and
    // closes the window, while (150, 200) is 50 pixels off on one axis only and does not.
    TScreenSaverFilter filter(&window, start);
    std::unique_ptr<QEvent> event(c.make());
    // The filter is called directly instead of being installed, so its return value can be
    // checked: false lets the event go on to the window even when the filter closes it.
    EXPECT_FALSE(filter.eventFilter(&window, event.get())) << c.what; // never consumed
    EXPECT_EQ(!window.isVisible(), c.closes) << c.what;
  }
}
