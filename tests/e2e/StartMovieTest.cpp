// The sample book's start movie in the movie host (Ruffle in a web view):
// it loads the small page pictures by their fixed names, turns pages on
// keys and clicks, and asks for full screen on F.
#include "StartMovie.h"

#include "moviehost/MovieHost.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ldk;

namespace {

constexpr int LoadTimeoutMs = 45000;

// Every URL the page asks for.
class TRequestLog : public QWebEngineUrlRequestInterceptor {
public:
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    QMutexLocker lock(&FMutex);
    FUrls << info.requestUrl().toString();
  }
  QStringList Urls() {
    QMutexLocker lock(&FMutex);
    return FUrls;
  }
  int CountEndingWith(const QString& tail) {
    int n = 0;
    for (const QString& u : Urls()) n += u.endsWith(tail) ? 1 : 0;
    return n;
  }

private:
  QMutex FMutex;
  QStringList FUrls;
};

// One solid colour per page, so that a look at the view tells the page.
const QColor PageColours[] = {QColor(200, 40, 40), QColor(40, 170, 60), QColor(40, 70, 200)};
constexpr int PageCount = 3;
const QColor GroundColour(110, 200, 230);
const QColor BarColour(0xC8, 0xA0, 0x3C);

class StartMovieTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Laid out like a work folder, braces in its name included.
    const std::string files = Temp / "{5E2C0F5A-1B4B-4E8E-9C55-3F4B0A9C1D22}/files/";
    std::filesystem::create_directories(files + "res/mobile");
    sample::TStartMovieLayout& layout = Layout;
    layout.PageCount = PageCount;
    layout.Background = "res/other/background.jpg";
    std::filesystem::create_directories(files + "res/other");
    QImage ground(layout.StageWidth, layout.StageHeight, QImage::Format_RGB32);
    ground.fill(GroundColour);
    ASSERT_TRUE(ground.save(QString::fromStdString(files + layout.Background), "JPEG"));
    for (int i = 0; i < PageCount; ++i) {
      QImage page(layout.PageWidth, layout.PageHeight, QImage::Format_RGB32);
      page.fill(PageColours[i]);
      ASSERT_TRUE(page.save(QString::fromStdString(files + sample::SmallPictureName(i, ".jpg")), "JPEG"));
    }
    sample::MakeStartMovie(layout).Save(files + "book.swf", swf::TCompression::Zlib);

    Host = std::make_unique<TMovieHost>();
    Host->View()->page()->setUrlRequestInterceptor(&Log);
    QObject::connect(Host.get(), &TMovieHost::FlashCall, [this](const QString&, const QString& r) { Requests << r; });
    QObject::connect(Host.get(), &TMovieHost::ConsoleMessage, [this](const QString& m) { Console << m; });
    QObject::connect(Host.get(), &TMovieHost::MovieFailed, [this](const QString& m) { Console << "failed: " + m; });
    Host->resize(Layout.StageWidth, Layout.StageHeight);
    Host->show();
    Host->activateWindow();
    Host->SetMovie(QString::fromStdString(files + "book.swf"));
  }

  void TearDown() override {
    if (HasFailure())
      for (const QString& line : Console) std::fprintf(stderr, "console: %s\n", qPrintable(line));
    Host.reset();
  }

  template <class F>
  bool WaitUntil(F pred, int timeoutMs = LoadTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
      if (timer.elapsed() > timeoutMs) return false;
      QEventLoop loop;
      QTimer::singleShot(25, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }

  // The colour in the middle of the stage, where the page is.
  QColor Centre() { return At(Layout.StageWidth / 2, Layout.StageHeight / 2); }

  // The colour at a point of the stage, which the emulator fits into the
  // view keeping its aspect ratio, centred.
  QColor At(int x, int y) {
    const QImage shot = Host->View()->grab().toImage();
    if (shot.isNull()) return {};
    const double scale = std::min(double(shot.width()) / Layout.StageWidth, double(shot.height()) / Layout.StageHeight);
    const double left = (shot.width() - Layout.StageWidth * scale) / 2;
    const double top = (shot.height() - Layout.StageHeight * scale) / 2;
    return shot.pixelColor(static_cast<int>(left + x * scale), static_cast<int>(top + y * scale));
  }

  // Where the progress bar under the page runs, and how far it reaches.
  int BarY() const { return sample::PagePosition(Layout).Y + Layout.PageHeight + 17; }
  int PageLeft() const { return sample::PagePosition(Layout).X; }
  bool BarReaches(double fraction) {
    return Near(At(PageLeft() + static_cast<int>(Layout.PageWidth * fraction), BarY()), BarColour);
  }

  static bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
  }

  // Waits until page index (0-based) is shown.
  bool Shows(int index, int timeoutMs = LoadTimeoutMs) {
    return WaitUntil([&] { return Near(Centre(), PageColours[index]); }, timeoutMs);
  }

  QWidget* Input() { return Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View(); }

  void Key(Qt::Key key) { QTest::keyClick(Input(), key); }

  // As a reader does it: the pointer moves there, then presses.
  void Click(const QPoint& at) {
    QTest::mouseMove(Input(), at);
    WaitUntil([] { return false; }, 100);
    QTest::mouseClick(Input(), Qt::LeftButton, {}, at);
  }


  std::string PageName(int index) { return sample::SmallPictureName(index, ".jpg"); }

  test::TTempFolder Temp;
  sample::TStartMovieLayout Layout;
  TRequestLog Log;
  std::unique_ptr<TMovieHost> Host;
  QStringList Requests;
  QStringList Console;
};

} // namespace

TEST_F(StartMovieTest, ShowsTheFirstPagePictureByItsFixedName) {
  ASSERT_TRUE(WaitUntil([&] { return Log.CountEndingWith("/movie/" + QString::fromStdString(PageName(0))) > 0; }))
      << Log.Urls().join("\n").toStdString();
  ASSERT_TRUE(Shows(0)) << "centre colour " << Centre().name().toStdString();
  // The background picture lies beside the page and under the progress
  // bar, which reaches a third of the way for the first of three pages.
  EXPECT_TRUE(WaitUntil([&] { return Near(At(20, Layout.StageHeight / 2), GroundColour); }, 10000))
      << "beside the page " << At(20, Layout.StageHeight / 2).name().toStdString();
  EXPECT_TRUE(BarReaches(0.3)) << At(PageLeft() + 10, BarY()).name().toStdString();
  EXPECT_FALSE(BarReaches(0.4));
  EXPECT_EQ(Log.CountEndingWith(QString::fromStdString(PageName(1))), 0);
  EXPECT_TRUE(Requests.isEmpty()) << Requests.join("\n").toStdString();
}

TEST_F(StartMovieTest, ArrowKeysTurnPagesWithinTheBook) {
  ASSERT_TRUE(Shows(0));
  // No click first: the keys reach the movie as soon as it shows.
  Key(Qt::Key_Right);
  ASSERT_TRUE(Shows(1)) << "centre colour " << Centre().name().toStdString();
  Key(Qt::Key_Right);
  ASSERT_TRUE(Shows(2));
  // At the last page another step forward changes nothing.
  Key(Qt::Key_Right);
  WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(Near(Centre(), PageColours[2]));
  Key(Qt::Key_Left);
  ASSERT_TRUE(Shows(1));
  Key(Qt::Key_Home);
  ASSERT_TRUE(Shows(0));
  // Before the first page there is none either.
  Key(Qt::Key_Left);
  WaitUntil([] { return false; }, 1500);
  EXPECT_TRUE(Near(Centre(), PageColours[0]));
  Key(Qt::Key_End);
  ASSERT_TRUE(Shows(2));
  EXPECT_TRUE(WaitUntil([&] { return BarReaches(0.95); }, 5000));
  for (const QString& url : Log.Urls()) EXPECT_FALSE(url.contains("page0004")) << url.toStdString();
  EXPECT_TRUE(Requests.isEmpty()) << Requests.join("\n").toStdString();
}

TEST_F(StartMovieTest, ClicksTurnForwardOnTheRightAndBackOnTheLeft) {
  ASSERT_TRUE(Shows(0));
  const QPoint right(Input()->width() * 3 / 4, Input()->height() / 2);
  const QPoint left(Input()->width() / 4, Input()->height() / 2);
  ASSERT_EQ(Input()->width(), Layout.StageWidth);
  Click(right);
  ASSERT_TRUE(Shows(1)) << "centre colour " << Centre().name().toStdString();
  Click(right);
  ASSERT_TRUE(Shows(2));
  Click(left);
  ASSERT_TRUE(Shows(1));
  Click(left);
  ASSERT_TRUE(Shows(0));
  EXPECT_TRUE(Requests.isEmpty()) << Requests.join("\n").toStdString();
}

TEST_F(StartMovieTest, FAsksForFullScreen) {
  ASSERT_TRUE(Shows(0));
  Key(Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return !Requests.isEmpty(); }, 10000));
  EXPECT_EQ(Requests[0].toStdString(),
            "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>");
  // Each press asks again; other keys ask nothing.
  Key(Qt::Key_G);
  Key(Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return Requests.size() >= 2; }, 10000));
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(Requests.size(), 2) << Requests.join("\n").toStdString();
  EXPECT_EQ(Requests[1], Requests[0]);
  EXPECT_TRUE(Near(Centre(), PageColours[0]));
}

TEST(StartMovieNames, SmallPicturesAreNamedAsThePlayerDerivesThem) {
  const struct {
    int32_t Index;
    const char* Ext;
    const char* Name;
  } cases[] = {{0, ".jpg", "res/mobile/page0001_i1.jpg"},
               {8, ".png", "res/mobile/page0009_i1.png"},
               {9998, ".jpg", "res/mobile/page9999_i1.jpg"},
               {9999, ".jpg", "res/mobile/page10000_i1.jpg"}};
  for (const auto& c : cases) EXPECT_EQ(sample::SmallPictureName(c.Index, c.Ext), c.Name);
  EXPECT_THROW(sample::SmallPictureName(-1, ".jpg"), std::invalid_argument);
  sample::TStartMovieLayout none;
  none.PageCount = 0;
  EXPECT_THROW(sample::MakeStartMovie(none), std::invalid_argument);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareMovieHost();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
