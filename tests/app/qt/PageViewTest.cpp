// The page view in the player: the window shows a book's pages instead of its
// movie when the reader asks (the menu's "Page view" and "Book's own view")
// and by itself, with a notice, when the book has no start movie or its movie
// cannot run. Keys turn the pages; search finds a page by its text.
#include "app/qt/Main.h"

#include "moviehost/MovieHost.h"
#include "StartMovie.h"
#include "support/PagedBook.h"
#include "support/TestSupport.h"
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

constexpr int Pages = 9;

// Texts of the pages; only page 7 speaks of the ginkgo.
std::vector<std::string> PageTexts() {
  std::vector<std::string> texts;
  for (int i = 1; i <= Pages; ++i)
    texts.push_back(i == 7 ? "Page 7. The Ginkgo keeps its fan-shaped leaves." : "Page " + std::to_string(i) + ".");
  return texts;
}

std::string SampleMovie() {
  sample::TStartMovieLayout layout;
  layout.PageCount = Pages;
  const swf::TBytes bytes = sample::MakeStartMovie(layout).Bytes(swf::TCompression::Zlib);
  return std::string(bytes.begin(), bytes.end());
}

class PageViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    SavedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", Tmp.Path().c_str(), 1);
    // Each test's book opens at its start page: no reader's place from the one before.
    const char* state = std::getenv("XDG_STATE_HOME");
    SavedState = state != nullptr ? std::optional<std::string>(state) : std::nullopt;
    setenv("XDG_STATE_HOME", (Tmp / "state").c_str(), 1);
  }
  void TearDown() override {
    Form.reset();
    if (SavedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", SavedTmp.c_str(), 1);
    if (SavedState) setenv("XDG_STATE_HOME", SavedState->c_str(), 1); else unsetenv("XDG_STATE_HOME");
  }

  // Opens a paged book with movie (none when empty) and waits until it shows.
  void Open(const std::string& movie) {
    test::WritePagedBookWith(Tmp / "book", Pages, "Paged Book", {movie, PageTexts()});
    Form = std::make_unique<TMainForm>(Tmp / "book");
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    QSignalSpy shown(Form.get(), &TMainForm::BookShown);
    ASSERT_TRUE(shown.count() > 0 || shown.wait(30000));
  }

  // The value of a script in the shown page, or an invalid value.
  // The value of a script in the shown page, if it answers within ms. A
  // script sent while the view changes pages may be answered late or never,
  // so the answer goes to a place that outlives this call.
  std::optional<QVariant> TryRun(const QString& script, int ms) {
    struct TAnswer {
      QVariant Result;
      bool Done = false;
    };
    auto answer = std::make_shared<TAnswer>();
    Form->MovieHost()->View()->page()->runJavaScript(script, [answer](const QVariant& v) {
      answer->Result = v;
      answer->Done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->Done; }, ms)) return std::nullopt;
    return answer->Result;
  }

  QVariant Run(const QString& script) {
    const std::optional<QVariant> result = TryRun(script, 10000);
    EXPECT_TRUE(result.has_value()) << "script did not finish";
    return result.value_or(QVariant());
  }

  // Waits until the script's value is expected; returns the last value.
  std::string WaitFor(const QString& script, const QString& expected, int ms = 20000) {
    QString last;
    (void)QTest::qWaitFor(
        [&] {
          // Polled from before the page has a body: an expression that
          // throws counts as empty rather than as an error of the page.
          last = Run("(() => { try { return String(" + script + "); } catch (e) { return ''; } })()").toString();
          return last == expected;
        },
        ms);
    return last.toStdString();
  }

  std::string PagesShown() { return Run("document.body.dataset.pages || ''").toString().toStdString(); }

  void WaitForPageView() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->MovieHost()->PageViewShown(); }, 30000));
    // Asked again until the page view's own page says it is ready: the
    // first questions may reach the page it replaces. A pause between the
    // questions leaves the page time to load.
    QString last;
    const bool ready = QTest::qWaitFor(
        [&] {
          QTest::qWait(250);
          const std::optional<QVariant> answer =
              TryRun("(() => { try { return String(document.body.dataset.ready || ''); } catch (e) { return ''; } })()",
                     2000);
          last = answer ? answer->toString() : QStringLiteral("(no answer)");
          return Form->MovieHost()->View()->url().path() == QLatin1String("/host/pageview.html") && last == "1";
        },
        30000);
    ASSERT_TRUE(ready) << "the page view is not ready: " << last.toStdString();
  }

  QString Notice() { return Run("document.getElementById('pv-notice').textContent").toString(); }

  void PressKey(Qt::Key key) {
    QWebEngineView* view = Form->MovieHost()->View();
    QApplication::setActiveWindow(Form.get());
    view->setFocus();
    QTest::keyClick(view->focusProxy() != nullptr ? view->focusProxy() : view, key);
  }

  // The menu as it opens over the book: which of the two views it offers.
  std::pair<bool, bool> MenuOffers() {
    emit Form->MovieHost()->ContextMenuRequested(Form->mapToGlobal(QPoint(20, 10)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->Menu()->isVisible(); }, 5000));
    const std::pair<bool, bool> offers{Form->PageViewItem()->isVisible(), Form->BookViewItem()->isVisible()};
    Form->Menu()->hide();
    return offers;
  }

  TTempFolder Tmp;
  std::string SavedTmp;
  std::optional<std::string> SavedState;
  std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(PageViewTest, ABookWithoutStartMovieShowsItsPagesKeysTurnThemAndSearchFindsPageSeven) {
  Open("");
  WaitForPageView();
  EXPECT_EQ(Notice().toStdString(), "This book has no movie of its own; showing its pages.");
  EXPECT_EQ(MenuOffers(), std::make_pair(false, false)) << "no movie to go back to";
  // Full screen on 1280 x 1024: wider than tall, so spreads after the cover.
  EXPECT_EQ(Run("document.body.dataset.form").toString().toStdString(), "spread");
  EXPECT_EQ(PagesShown(), "1");
  PressKey(Qt::Key_Right);
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "2,3"), "2,3");
  PressKey(Qt::Key_End);
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "8,9"), "8,9");
  PressKey(Qt::Key_Home);
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "1"), "1");

  Run("document.getElementById('pv-query').value = 'ginkgo';"
      "document.getElementById('pv-search').requestSubmit(); 0");
  EXPECT_EQ(WaitFor("Array.from(document.querySelectorAll('.pv-hit')).map((h) => h.dataset.page).join()", "7"),
            "7");
  Run("document.querySelector('.pv-hit').click(); 0");
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "6,7"), "6,7");
  // The page shows the book's own picture, served from its folder.
  EXPECT_EQ(WaitFor("(() => { const i = document.querySelector(\".pv-page[data-page='7'] img\");"
                    " return String(!!i && i.complete && i.naturalWidth > 0); })()",
                    "true"),
            "true");
  const std::string log = test::ReadFile(Form->Session()->Log()->Path());
  EXPECT_NE(log.find("[Page view]: This book has no movie of its own; showing its pages."), std::string::npos);
}

TEST_F(PageViewTest, TheMenuSwitchesBetweenTheBooksOwnViewAndThePageView) {
  Open(SampleMovie());
  EXPECT_FALSE(Form->MovieHost()->PageViewShown());
  EXPECT_EQ(Form->MovieHost()->Movie().toStdString(), Form->Run()->Session()->Root() + "files/book.swf");
  EXPECT_EQ(MenuOffers(), std::make_pair(true, false));

  Form->PageViewItem()->trigger();
  WaitForPageView();
  EXPECT_EQ(Notice().toStdString(), "") << "the reader chose it: nothing to explain";
  EXPECT_EQ(MenuOffers(), std::make_pair(false, true));
  PressKey(Qt::Key_PageDown);
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "2,3"), "2,3");

  QSignalSpy loaded(Form->MovieHost(), &TMovieHost::MovieLoaded);
  Form->BookViewItem()->trigger();
  EXPECT_FALSE(Form->MovieHost()->PageViewShown());
  ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000)) << "the movie runs again";
  EXPECT_EQ(MenuOffers(), std::make_pair(true, false));
}

TEST_F(PageViewTest, AMovieThatCannotRunGivesWayToThePageViewWithANotice) {
  Open("This is not a movie.");
  WaitForPageView();
  EXPECT_NE(Notice().toStdString().find("The book's own view could not run"), std::string::npos)
      << Notice().toStdString();
  PressKey(Qt::Key_Space);
  EXPECT_EQ(WaitFor("document.body.dataset.pages", "2,3"), "2,3");
}
