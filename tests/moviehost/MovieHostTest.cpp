#include "platform/moviehost/MovieHost.h"
#include "platform/moviehost/MovieScheme.h"

#include "SwfMovie.h"
#include "app/FlashCallUtils.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ldk;
using namespace ldk::swf;

namespace {

constexpr int LoadTimeoutMs = 45000;

// A small visible movie whose first frame runs the given actions.
void WriteMovie(const std::string& path, const TActions& actions, TCompression compression) {
  TSwfMovie movie(320, 240, 24.0, 8);
  movie.SetBackground({0xF0, 0xF0, 0xE0});
  const uint16_t box = movie.DefineRectangle(120, 80, {0x20, 0x60, 0xC0});
  movie.PlaceObject(box, 1, 100, 80);
  movie.DoAction(actions);
  movie.ShowFrame();
  movie.Save(path, compression);
}

// Collects the host's requests and diagnostics while a test runs.
class THostFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Host = std::make_unique<TMovieHost>();
    Host->resize(400, 300);
    Host->show();
    QObject::connect(Host.get(), &TMovieHost::FlashCall, [this](const QString& r) { Requests << r; });
    QObject::connect(Host.get(), &TMovieHost::MovieFailed, [this](const QString& m) { Failures << m; });
    QObject::connect(Host.get(), &TMovieHost::ConsoleMessage, [this](const QString& m) { Console << m; });
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const QString& line : Console) std::fprintf(stderr, "console: %s\n", qPrintable(line));
      for (const QString& line : Failures) std::fprintf(stderr, "failure: %s\n", qPrintable(line));
    }
    Host.reset();
  }

  // Runs the event loop until pred holds or the time is up.
  template <class F>
  bool WaitUntil(F pred, int timeoutMs = LoadTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
      if (timer.elapsed() > timeoutMs) return false;
      QEventLoop loop;
      QTimer::singleShot(20, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return true;
  }

  bool WaitForRequests(int count) { return WaitUntil([&] { return Requests.size() >= count; }); }

  // Runs script in the host page and waits for its result.
  QVariant RunScript(const QString& script) {
    QVariant result;
    bool done = false;
    Host->View()->page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return done; }, 10000)) << "script did not finish";
    return result;
  }

  test::TTempFolder Temp;
  std::unique_ptr<TMovieHost> Host;
  QStringList Requests;
  QStringList Failures;
  QStringList Console;
};

} // namespace

TEST_F(THostFixture, CallReachesTheProgramAsExactRequestText) {
  WriteMovie(Temp / "book.swf",
             TActions().CallExternal("ping", {"a<b>&\"'", 2.5, true, false, TNull{}, TUndefined{},
                                              Array({1, "x"}), Object({{"k", "v"}})}),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(Requests[0].toStdString(),
            "<invoke name=\"ping\" returntype=\"xml\"><arguments>"
            "<string>a&lt;b&gt;&amp;&quot;&apos;</string><number>2.5</number><true/><false/><null/>"
            "<undefined/><array><property id=\"0\"><number>1</number></property>"
            "<property id=\"1\"><string>x</string></property></array>"
            "<object><property id=\"k\"><string>v</string></property></object></arguments></invoke>");
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareMovieHost();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
