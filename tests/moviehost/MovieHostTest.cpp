#include "moviehost/MovieBackground.h"
#include "moviehost/MovieDiagnostics.h"
#include "moviehost/MovieHost.h"
#include "moviehost/MovieRenderer.h"
#include "moviehost/MovieScheme.h"

#include "SwfMovie.h"
#include "SwfWriter.h"
#include "app/FlashCallUtils.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHostAddress>
#include <QImage>
#include <QPixmap>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <unistd.h>

using namespace ldk;
using namespace ldk::swf;

namespace {

// A limit, not a delay: WaitUntil returns soon after its condition holds, so the full time is
// spent only when something fails to arrive.
constexpr int LoadTimeoutMs = 45000;

// A small visible movie whose first frame runs the given actions.
void WriteMovie(const std::string& path, const TActions& actions, TCompression compression) {
  TSwfMovie movie(320, 240, 24.0, 8);
  movie.SetBackground({0xF0, 0xF0, 0xE0});
  const uint16_t box = movie.DefineRectangle(120, 80, {0x20, 0x60, 0xC0});
  movie.PlaceObject(box, 1, 100, 80);
  // Actions belong to the frame that the next ShowFrame closes, so this has to come before it for
  // them to run in the first frame.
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
    QObject::connect(Host.get(), &TMovieHost::FlashCall, [this](const QString& n, const QString& r) {
      Names << n;
      Requests << r;
    });
    QObject::connect(Host.get(), &TMovieHost::MovieFailed, [this](const QString& m) { Failures << m; });
    QObject::connect(Host.get(), &TMovieHost::ConsoleMessage, [this](const QString& m) { Console << m; });
    QObject::connect(Host.get(), &TMovieHost::Diagnostic, [this](const QString& m) { Diagnostics << m; });
  }
  void TearDown() override {
    // Each call comes with the name its request carries.
    for (qsizetype i = 0; i < Requests.size(); ++i)
      EXPECT_EQ(Names[i].toStdString(), TFlashParamParser(Requests[i].toStdString()).GetFunctionName())
          << Requests[i].toStdString();
    if (HasFailure()) {
      for (const QString& line : Console) std::fprintf(stderr, "console: %s\n", qPrintable(line));
      for (const QString& line : Failures) std::fprintf(stderr, "failure: %s\n", qPrintable(line));
      for (const QString& line : Diagnostics) std::fprintf(stderr, "diagnostic: %s\n", qPrintable(line));
    }
    Host.reset();
  }

  // Runs the event loop until pred holds or the time is up.
  template <class F>
  bool WaitUntil(F pred, int timeoutMs = LoadTimeoutMs) {
    // Checks pred first, then lets the event loop run for 20 ms at a time. A pred that is always
    // false makes this a pause during which events are still handled; tests use that to show that
    // nothing more arrives. Since pred is called from outside the inner loop, it may itself wait,
    // as those that call RunScript do.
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

  // Accepts more than count, because several requests can arrive within one turn of the loop.
  bool WaitForRequests(int count) { return WaitUntil([&] { return Requests.size() >= count; }); }

  // Runs script in the host page and waits for its result.
  QVariant RunScript(const QString& script) {
    QVariant result;
    // A separate flag is needed because a script without a value also yields an empty QVariant;
    // the result alone could not tell "finished" from "still running".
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
  QStringList Names;
  QStringList Requests;
  QStringList Failures;
  QStringList Console;
  QStringList Diagnostics;
};

// The request text of a call with string or number arguments.
std::string Request(const std::string& name, const std::vector<std::string>& encodedArguments) {
  // The arguments must already be XML elements: Request("fs", {"<true/>", String("fullScreen")})
  // gives the text of a call with a boolean and a string.
  std::string text = "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>";
  for (const auto& a : encodedArguments) text += a;
  return text + "</arguments></invoke>";
}

// Puts the text in as it is, without escaping, so it suits only text free of characters such as &
// and <.
std::string String(const std::string& text) { return "<string>" + text + "</string>"; }

} // namespace

TEST_F(THostFixture, CallReachesTheProgramAsExactRequestText) {
  WriteMovie(Temp / "book.swf",
             TActions().CallExternal("ping", {"a<b>&\"'", 2.5, true, false, TNull{}, TUndefined{},
                                              Array({1, "x"}), Object({{"k", "v"}})}),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  // The whole text is compared because the program parses it. Both kinds of quotes are escaped,
  // true, false, null and undefined are empty elements, and array items become properties whose
  // ids are their indexes.
  EXPECT_EQ(Requests[0].toStdString(),
            "<invoke name=\"ping\" returntype=\"xml\"><arguments>"
            "<string>a&lt;b&gt;&amp;&quot;&apos;</string><number>2.5</number><true/><false/><null/>"
            "<undefined/><array><property id=\"0\"><number>1</number></property>"
            "<property id=\"1\"><string>x</string></property></array>"
            "<object><property id=\"k\"><string>v</string></property></object></arguments></invoke>");
}

TEST_F(THostFixture, CompressedMovieAsksForFullScreen) {
  WriteMovie(Temp / "book.swf", TActions().CallExternal("fullscreen_error"), TCompression::Zlib);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(Requests[0].toStdString(),
            "<invoke name=\"fullscreen_error\" returntype=\"xml\"><arguments></arguments></invoke>");
  TFlashParamParser parser(Requests[0].toStdString());
  EXPECT_EQ(parser.GetFunctionName(), "fullscreen_error");
  EXPECT_EQ(Names[0], "fullscreen_error");
  EXPECT_EQ(Host->Movie(), QString::fromStdString(Temp / "book.swf"));
}

TEST_F(THostFixture, MovieIsDrawnScaledToFitWithItsBackgroundAround) {
  // The 320 x 240 movie in a 640 x 400 host: scaled by 5/3 and centred, the
  // sides filled with the movie's background, as the Flash control showed it.
  Host->resize(640, 400);
  WriteMovie(Temp / "book.swf", TActions().CallExternal("drawn"), TCompression::Zlib);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  // Grabs the widget anew on each call. The movie's call can arrive before its frame is on the
  // screen, which is why the first colour is waited for and the others are then compared at once.
  const auto colourAt = [this](int x, int y) { return Host->grab().toImage().pixelColor(x, y); };
  const QColor box(0x20, 0x60, 0xC0);
  const QColor background(0xF0, 0xF0, 0xE0);
  // The box spans 100..220 x 80..160 in the movie: 220..420 x 133..267 here.
  ASSERT_TRUE(WaitUntil([&] { return colourAt(320, 200) == box; }, 10000)) << colourAt(320, 200).name().toStdString();
  // The points lie close to the edges on both sides: x = 230 is inside the left edge at 220 and x
  // = 215 outside it. A wrong scale or offset of about ten pixels would show.
  EXPECT_EQ(colourAt(230, 140), box);
  EXPECT_EQ(colourAt(410, 260), box);
  EXPECT_EQ(colourAt(215, 200), background);
  EXPECT_EQ(colourAt(320, 128), background);
  // The scaled movie is 533 pixels wide, which leaves about 53 on each side; x = 5 and x = 634 lie
  // in those strips.
  EXPECT_EQ(colourAt(5, 200), background);   // left of the scaled frame
  EXPECT_EQ(colourAt(634, 395), background); // right of it
}

TEST_F(THostFixture, KeysReachTheMovie) {
  // A key listener that reports Key.getCode() of every key press.
  TActions onKeyDown;
  // SetVariable takes the value from the top of the stack and the name from below it. So the name
  // is pushed first, and the call has to leave its result on the stack.
  onKeyDown.Push({"code"}).CallMethod("Key", "getCode", {}, true).Op(TActionCode::SetVariable);
  onKeyDown.CallExternal("key", {TVariable{"code"}});
  WriteMovie(Temp / "book.swf",
             TActions()
                 .SetVariable("listener", Object({}))
                 .SetFunction("listener.onKeyDown", {}, onKeyDown)
                 .CallMethod("Key", "addListener", {TVariable{"listener"}})
                 .CallExternal("ready"),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  // "ready" is sent after addListener, so a key pressed from here on finds the listener in place.
  ASSERT_TRUE(WaitForRequests(1));
  QApplication::setActiveWindow(Host.get());
  Host->setFocus();
  // A web view hands its input to an inner widget, its focus proxy. Events posted to the view
  // itself might not reach the page, so the view is only the fallback when there is no proxy.
  QWidget* target = Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View();
  // The very first key counts: nobody clicked into the movie.
  QTest::keyClick(target, Qt::Key_Right);
  ASSERT_TRUE(WaitForRequests(2));
  QTest::keyClick(target, Qt::Key_F);
  ASSERT_TRUE(WaitForRequests(3));
  // Key.getCode() gives Flash key codes, 39 for the right arrow and 70 for F, and they arrive as
  // numbers.
  EXPECT_EQ(Requests[1].toStdString(),
            "<invoke name=\"key\" returntype=\"xml\"><arguments><number>39</number></arguments></invoke>");
  EXPECT_EQ(Requests[2].toStdString(),
            "<invoke name=\"key\" returntype=\"xml\"><arguments><number>70</number></arguments></invoke>");
}

TEST_F(THostFixture, ScriptAsNameArrivesAsTextAndRunsNowhere) {
  const std::string script = "function(a){document.title='x'+a}";
  WriteMovie(Temp / "book.swf",
             TActions().CallExternal(script, {"1"}).CallExternal("(function(){window.leaked=1})", {})
                 .CallExternal("after", {}),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(3));
  EXPECT_EQ(Requests[0].toStdString(),
            "<invoke name=\"function(a){document.title=&apos;x&apos;+a}\" returntype=\"xml\">"
            "<arguments><string>1</string></arguments></invoke>");
  EXPECT_EQ(Requests[1].toStdString(),
            "<invoke name=\"(function(){window.leaked=1})\" returntype=\"xml\"><arguments></arguments></invoke>");
  EXPECT_EQ(TFlashParamParser(Requests[0].toStdString()).GetFunctionName(), script);
  EXPECT_EQ(Names[0].toStdString(), script);
  EXPECT_EQ(Names[1], "(function(){window.leaked=1})");
  // Nothing of either name has run in the page.
  EXPECT_EQ(RunScript("document.title").toString(), "Leafdeck");
  EXPECT_EQ(RunScript("typeof window.leaked").toString(), "undefined");
  EXPECT_EQ(Host->View()->title(), "Leafdeck");
  // Behind the interception the page allows no script from text at all.
  EXPECT_EQ(RunScript("try { (function () {}).constructor('return 1')(); 'ran'; } catch (e) { 'blocked'; }").toString(),
            "blocked");
  EXPECT_EQ(RunScript("try { eval('1'); 'ran'; } catch (e) { 'blocked'; }").toString(), "blocked");
}

TEST_F(THostFixture, MovieReadsItsOwnFolderOnly) {
  // served/book.swf loads three movies: one beside it, one from the parent
  // folder, one through a symbolic link that leads there. Only the first may
  // arrive.
  const std::string served = Temp / "served/";
  ASSERT_EQ(std::system(("mkdir -p '" + served + "sub'").c_str()), 0);
  WriteMovie(served + "sub/inner.swf", TActions().CallExternal("inner", {}), TCompression::None);
  WriteMovie(Temp / "outside.swf", TActions().CallExternal("outside", {}), TCompression::None);
  ASSERT_EQ(symlink((Temp / "outside.swf").c_str(), (served + "linked.swf").c_str()), 0);
  test::WriteFile(Temp / "secret.txt", "secret");
  test::WriteFile(served + "plain.txt", "plain");
  ASSERT_EQ(symlink((Temp / "secret.txt").c_str(), (served + "secret-link.txt").c_str()), 0);
  // A local server stands for the network: nothing may reach it.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const std::string remote = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/remote.swf";
  WriteMovie(served + "book.swf",
             TActions()
                 .CreateEmptyMovieClip("e", 5)
                 .LoadMovie(remote, "_root.e")
                 .CreateEmptyMovieClip("a", 1)
                 .CreateEmptyMovieClip("b", 2)
                 .CreateEmptyMovieClip("c", 3)
                 .CreateEmptyMovieClip("d", 4)
                 .LoadMovie("../outside.swf", "_root.a")
                 .LoadMovie("linked.swf", "_root.b")
                 .LoadMovie("..%2Foutside.swf", "_root.c")
                 .LoadMovie("sub/inner.swf", "_root.d"),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(served + "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  // Every other load has ended once the emulator has given each of the four
  // up: none can arrive later.
  ASSERT_TRUE(WaitUntil([&] { return Diagnostics.filter("Error during movie loading of").size() >= 4; }, 10000))
      << Diagnostics.join("\n").toStdString();
  ASSERT_EQ(Requests.size(), 1) << Requests.join("\n").toStdString();
  EXPECT_EQ(Requests[0].toStdString(), "<invoke name=\"inner\" returntype=\"xml\"><arguments></arguments></invoke>");

  // The same seen from the page: what the scheme hands out for each path.
  const QString probe = R"(
    (function (paths) {
      return paths.map(function (p) {
        try {
          var x = new XMLHttpRequest();
          x.open("GET", p, false);
          x.send();
          return p + " " + x.status + " " + x.responseText;
        } catch (e) { return p + " refused"; }
      }).join("\n");
    })([%1]))";
  const QStringList paths = {
      "/movie/plain.txt",        "/movie/../secret.txt",      "/movie/%2e%2e/secret.txt",
      "/movie/..%2Fsecret.txt",  "/movie/secret-link.txt",    "/movie/" + QString(QUrl::toPercentEncoding(QString::fromStdString(Temp / "secret.txt"))),
      "/host/../secret.txt",     "/movie/sub/..%5C..%5Csecret.txt", "file://" + QString::fromStdString(Temp / "secret.txt"),
      QString::fromStdString(remote),
  };
  QStringList quoted;
  for (const QString& p : paths) quoted << "\"" + p + "\"";
  const QStringList lines = RunScript(probe.arg(quoted.join(","))).toString().split("\n");
  ASSERT_EQ(lines.size(), paths.size());
  EXPECT_EQ(lines[0].toStdString(), "/movie/plain.txt 200 plain");
  for (int i = 1; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].contains("secret 200") || lines[i].endsWith(" secret")) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].endsWith(" refused") || lines[i].contains(" 0 ")) << lines[i].toStdString();
  }
  RunScript(QStringLiteral("window.fetchResult = '';"
                           "fetch('%1').then(function () { window.fetchResult = 'fetched'; },"
                           "                 function () { window.fetchResult = 'refused'; }); 0")
                .arg(QString::fromStdString(remote)));
  ASSERT_TRUE(WaitUntil([&] { return !RunScript("window.fetchResult").toString().isEmpty(); }, 10000));
  EXPECT_EQ(RunScript("window.fetchResult").toString(), "refused");
  WaitUntil([] { return false; }, 300);
  EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(THostFixture, SettingAnotherMovieReplacesTheFirst) {
  // The first movie calls on every other frame until it is replaced; the
  // second one lives elsewhere and has the same file name.
  ASSERT_EQ(std::system(("mkdir -p '" + Temp / "one' '" + Temp / "two'").c_str()), 0);
  // Two frames are needed: a movie with several frames goes back to the first and runs its actions
  // again.
  TSwfMovie looping(320, 240, 30.0, 8);
  looping.DoAction(TActions().CallExternal("tick"));
  looping.ShowFrame();
  looping.ShowFrame();
  looping.Save(Temp / "one/book.swf", TCompression::None);
  WriteMovie(Temp / "two/book.swf", TActions().CallExternal("second"), TCompression::None);

  Host->SetMovie(QString::fromStdString(Temp / "one/book.swf"));
  ASSERT_TRUE(WaitForRequests(3)); // it loops
  EXPECT_TRUE(Host->ServedFolder().endsWith("/one"));
  Host->SetMovie(QString::fromStdString(Temp / "two/book.swf"));
  // Calls of the first movie may still be on their way, so the wait is for the last request to be
  // the second movie's, not for a number of requests.
  ASSERT_TRUE(WaitUntil([&] { return Requests.last().contains("\"second\""); }));
  EXPECT_TRUE(Host->ServedFolder().endsWith("/two"));
  // The same movie again starts again.
  Host->SetMovie(QString::fromStdString(Temp / "two/book.swf"));
  // The last request is already the second movie's and has been seen once; a count of two means
  // that the movie ran again.
  ASSERT_TRUE(WaitUntil([&] { return Requests.count(Requests.last()) == 2; }));

  // No movie: nothing runs any more.
  Host->SetMovie(QString());
  EXPECT_TRUE(Host->ServedFolder().isEmpty());
  // The first pause lets calls already under way arrive before they are counted. During the second
  // one the count must stay the same.
  WaitUntil([] { return false; }, 1000);
  const auto before = Requests.size();
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(Requests.size(), before);
  EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
}

TEST_F(THostFixture, AnAnswerMeantForAPageThatIsGoneNeverReachesTheNextOne) {
  // The program answers every call of a page through the page's transport,
  // which the next page of the host takes over: an answer sent while one
  // movie gave way to another reaches the next page. Here such answers are
  // handed to the second movie's page as the transport hands them: as
  // numbered by the first page, and as numbered by a page without marks.
  ASSERT_EQ(std::system(("mkdir -p '" + Temp / "one' '" + Temp / "two'").c_str()), 0);
  WriteMovie(Temp / "one/book.swf", TActions().CallExternal("first"), TCompression::None);
  TSwfMovie looping(320, 240, 30.0, 8);
  looping.DoAction(TActions().CallExternal("tick"));
  looping.ShowFrame();
  looping.ShowFrame();
  looping.Save(Temp / "two/book.swf", TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "one/book.swf"));
  ASSERT_TRUE(WaitUntil([&] { return Names.contains("first"); }));
  const QString firstSerial = QUrlQuery(Host->View()->url()).queryItemValue("n");
  Host->SetMovie(QString::fromStdString(Temp / "two/book.swf"));
  ASSERT_TRUE(WaitUntil([&] { return Names.count("tick") >= 2; }));
  ASSERT_NE(QUrlQuery(Host->View()->url()).queryItemValue("n"), firstSerial);
  // The ids such answers carry: 0 to 40 of the first page's numbers (its
  // range starts at (serial + 1) << 32), and the same without the mark.
  RunScript(QStringLiteral("(function () {"
                           "  const t = window.qt.webChannelTransport;"
                           "  for (let k = 0; k <= 40; ++k)"
                           "    for (const id of [(%1 + 1) * 2 ** 32 + k, k])"
                           "      setTimeout(() => t.onmessage({ data: JSON.stringify({ type: 10, id: id, data: null }) }), 0);"
                           "  setTimeout(() => { window.staleAnswersGiven = true; }, 0);"
                           "})(); 0")
                .arg(firstSerial));
  ASSERT_TRUE(WaitUntil([&] { return RunScript("window.staleAnswersGiven === true").toBool(); }, 10000));
  // The page goes on calling, and its calls are answered.
  const auto ticks = Names.count("tick");
  ASSERT_TRUE(WaitUntil([&] { return Names.count("tick") >= ticks + 3; }));
  EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
  for (const QString& line : Console) EXPECT_FALSE(line.contains("Uncaught")) << line.toStdString();
}

TEST_F(THostFixture, APageStartedAheadPlaysTheFirstMovieWithoutLoadingAgain) {
  // The spies have to exist before StartAhead, since they record only signals sent after they were
  // made.
  QSignalSpy ready(Host.get(), &TMovieHost::EmulatorReady);
  QSignalSpy loaded(Host.get(), &TMovieHost::MovieLoaded);
  QSignalSpy drawn(Host.get(), &TMovieHost::FirstFrame);
  Host->StartAhead();
  ASSERT_TRUE(ready.wait(LoadTimeoutMs));
  // What readied the emulator played no movie and has left the page.
  EXPECT_EQ(RunScript("document.querySelectorAll('ruffle-player').length").toInt(), 1);
  // Readying the emulator must look to the program as if no movie had been there: no loaded
  // signal, no first frame and no request.
  EXPECT_EQ(loaded.count(), 0);
  EXPECT_EQ(drawn.count(), 0);
  EXPECT_TRUE(Requests.isEmpty());
  // A mark in the page: it is still there when the movie plays, so the page
  // was not loaded again for it.
  RunScript("window.leafdeckMark = 7;");

  WriteMovie(Temp / "book.swf", TActions().CallExternal("first"), TCompression::Zlib);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  // The page started ahead is used up by the first movie.
  EXPECT_FALSE(Host->StartedAhead());
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(Requests.first().toStdString(), Request("first", {}));
  // wait() sees only signals that come after it is called. The frame may have been drawn while the
  // request was awaited, so the count is looked at first.
  ASSERT_TRUE(drawn.count() > 0 || drawn.wait(LoadTimeoutMs));
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_EQ(drawn.count(), 1);
  EXPECT_EQ(RunScript("window.leafdeckMark").toInt(), 7);
  // A movie that draws nothing into bitmaps gets the renderer that starts sooner.
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Renderer: canvas")) << Diagnostics.join("\n").toStdString();
  // The served folder is reported with links resolved, so the temporary path has to be resolved as
  // well before comparing.
  EXPECT_EQ(Host->ServedFolder().toStdString(), std::filesystem::canonical(Temp.Path()).string());

  // A second movie gets a page of its own, as without the start ahead.
  ASSERT_EQ(std::system(("mkdir -p '" + Temp / "two'").c_str()), 0);
  WriteMovie(Temp / "two/book.swf", TActions().CallExternal("second"), TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "two/book.swf"));
  ASSERT_TRUE(WaitUntil([&] { return Requests.last().contains("\"second\""); }));
  // The mark lived in the first page's window; its absence shows that the second movie got a fresh
  // page.
  EXPECT_FALSE(RunScript("typeof window.leafdeckMark === 'number'").toBool());
  EXPECT_TRUE(Failures.isEmpty()) << Failures.join("\n").toStdString();
}

TEST_F(THostFixture, AMissingMovieAfterAStartAheadFailsAsWithout) {
  QSignalSpy ready(Host.get(), &TMovieHost::EmulatorReady);
  Host->StartAhead();
  ASSERT_TRUE(ready.wait(LoadTimeoutMs));
  Host->SetMovie(QString::fromStdString(Temp / "none.swf"));
  // Checked without waiting: the failure has to be signalled by the time SetMovie returns.
  ASSERT_EQ(Failures.size(), 1);
  EXPECT_TRUE(Failures.first().contains("does not exist"));
  EXPECT_TRUE(Host->ServedFolder().isEmpty());
}

TEST_F(THostFixture, LinksToOtherWindowsAreReportedNotFollowed) {
  QList<QUrl> links;
  // The signal carries the address to the program, which decides what to do with it.
  QObject::connect(Host.get(), &TMovieHost::LinkRequested, [&](const QUrl& url) { links << url; });
  WriteMovie(Temp / "book.swf",
             TActions()
                 .Push({"https://www.leafdeck.example/about?page=2", "_blank"})
                 .GetUrl2Window()
                 .CallExternal("after"),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  // "after" comes from the action behind the link, so the movie kept running past it.
  ASSERT_TRUE(WaitForRequests(1));
  ASSERT_TRUE(WaitUntil([&] { return !links.isEmpty(); }, 10000));
  EXPECT_EQ(links[0], QUrl("https://www.leafdeck.example/about?page=2"));
  // The host page is still there and still the movie's.
  EXPECT_TRUE(Host->View()->url().toString().startsWith("leafdeck:")) << Host->View()->url().toString().toStdString();
}

TEST_F(THostFixture, MissingMovieLeavesTheHostEmpty) {
  Host->SetMovie(QString::fromStdString(Temp / "nothing.swf"));
  ASSERT_TRUE(WaitUntil([&] { return !Failures.isEmpty(); }, 5000));
  EXPECT_TRUE(Failures[0].contains("nothing.swf")) << Failures[0].toStdString();
  EXPECT_TRUE(Host->ServedFolder().isEmpty());
  // Half a second in which a movie would have had the chance to call; none may do so.
  WaitUntil([] { return false; }, 500);
  EXPECT_TRUE(Requests.isEmpty());
}

TEST_F(THostFixture, MovieDrawsIntoABitmapWithTheWebGLRenderer) {
  // A blue 60 x 60 clip drawn into a red 100 x 100 bitmap, shown at
  // (200, 100) on a 400 x 300 stage in a 400 x 300 host.
  TSwfMovie movie(400, 300, 24.0, 8);
  movie.SetBackground({0xFF, 0xFF, 0xFF});
  TSwfSprite clip;
  // The clip's content starts at its own origin, while the clip is placed at (10, 10). draw()
  // works in the clip's coordinates, so the blue square lands in the bitmap's upper left corner.
  clip.PlaceObject(movie.DefineRectangle(60, 60, {0x00, 0x00, 0xFF}), 1, 0, 0);
  clip.ShowFrame();
  movie.PlaceObject(movie.DefineSprite(clip), 1, 10, 10, "box");
  TActions actions;
  // The variable name goes on the stack before the new object, in the order SetVariable needs. The
  // bitmap is 100 x 100, opaque and filled with red.
  actions.Push({"bmp"})
      .NewMethod("flash.display", "BitmapData", {100, 100, false, 0xFF0000})
      .Op(TActionCode::SetVariable)
      .CallMethod("bmp", "draw", {TVariable{"box"}})
      .CreateEmptyMovieClip("holder", 10)
      .CallMethod("holder", "attachBitmap", {TVariable{"bmp"}, 1})
      .SetVariable("holder._x", 200)
      .SetVariable("holder._y", 100)
      .CallExternal("drawn");
  movie.DoAction(actions);
  movie.ShowFrame();
  movie.Save(Temp / "book.swf", TCompression::Zlib);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  const auto colourAt = [this](int x, int y) { return Host->grab().toImage().pixelColor(x, y); };
  // (290, 190) is (90, 90) in the bitmap, outside the 60 x 60 square. It is red as soon as the
  // bitmap is shown, whether or not draw() worked; the next check tells about that.
  ASSERT_TRUE(WaitUntil([&] { return colourAt(290, 190) == QColor(0xFF, 0, 0); }, 10000))
      << colourAt(290, 190).name().toStdString();
  EXPECT_EQ(colourAt(230, 130), QColor(0, 0, 0xFF)) << "the clip was not drawn into the bitmap";
  // The clip covers 10..70 on the stage in both directions, so this point belongs to it and not to
  // the bitmap.
  EXPECT_EQ(colourAt(40, 40), QColor(0, 0, 0xFF));   // the clip itself
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Renderer: wgpu-webgl")) << Diagnostics.join("\n").toStdString();
  // On software GL the emulator opens its "hardware acceleration" box when
  // the mouse first comes over the movie; it goes to the log, not on the
  // screen. (With a GPU there is no box and no line.)
  QWidget* target = Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View();
  QTest::mouseMove(target, QPoint(50, 50));
  QTest::mouseMove(target, QPoint(60, 70));
  // The result is left unchecked on purpose, as the line appears only on software GL. The wait
  // gives the box time to open before the picture and the page are examined.
  WaitUntil([&] { return !Diagnostics.filter("Emulator notice: hardware-acceleration-modal").isEmpty(); }, 3000);
  EXPECT_EQ(colourAt(230, 130), QColor(0, 0, 0xFF));
  // None of the emulator's own boxes is on the page.
  EXPECT_EQ(RunScript("Array.from(document.getElementById('player').shadowRoot.querySelectorAll("
                      "'.modal, #message-overlay, #panic')).filter(e => e.offsetParent !== null).length")
                .toInt(),
            0);
}

TEST_F(THostFixture, NamesResolveAsOnAWindowsDiskAndPostReadsTheFile) {
  // Each case loads one name with LoadVars and reports what arrived.
  ASSERT_EQ(std::system(("mkdir -p '" + Temp / "served/Data/Sub' '" + Temp / "served/twice'").c_str()), 0);
  test::WriteFile(Temp / "served/Data/Pages.TXT", "pages");
  test::WriteFile(Temp / "served/Data/Sub/Deep.txt", "deep");
  // These two names differ only in case, which takes a file system that tells them apart.
  test::WriteFile(Temp / "served/twice/Same.txt", "one");
  test::WriteFile(Temp / "served/twice/same.TXT", "two");
  test::WriteFile(Temp / "outside.txt", "outside");
  struct Case {
    const char* Url;
    const char* Method;
    const char* Expected; // nullptr: nothing arrives
  };
  const Case cases[] = {
      {"Data/Pages.TXT", "GET", "pages"},          // as written
      {"data/pages.txt", "GET", "pages"},          // other case
      {"DATA\\SUB\\deep.TXT", "GET", "deep"},      // "\" and other case
      {"./Data/Pages.TXT?page=2", "GET", "pages"}, // "./" and a query
      {"data/pages.txt", "POST", "pages"},         // POST reads the file
      {"twice/SAME.TXT", "GET", nullptr},          // two names match
      {"twice/same.TXT", "GET", "two"},            // the exact one does
      {"../outside.txt", "GET", nullptr},
      {"../host/fonts/tahoma.ttf", "GET", nullptr}, // the page's, not the movie's
      {"Data\\..\\..\\outside.txt", "GET", nullptr},
  };
  TActions actions;
  // The index goes into each call because answers may arrive in any order; it tells which case an
  // answer belongs to.
  int index = 0;
  for (const Case& c : cases) {
    const std::string lv = "lv" + std::to_string(index);
    actions.SetVariable(lv, TUndefined{});
    actions.Push({lv}).NewObject("LoadVars").Op(TActionCode::SetVariable);
    // onData receives the raw text, or undefined when the load failed. Refused names therefore
    // report as well, and the number of requests equals the number of cases.
    actions.SetFunction(lv + ".onData", {"src"},
                        TActions().CallExternal("data", {index, TVariable{"src"}}));
    // sendAndLoad gets the same object as sender and receiver, so its onData handles the answer as
    // it does for load.
    if (std::string(c.Method) == "POST")
      actions.CallMethod(lv, "sendAndLoad", {c.Url, TVariable{lv}, "POST"});
    else
      actions.CallMethod(lv, "load", {c.Url});
    ++index;
  }
  WriteMovie(Temp / "served/book.swf", actions, TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "served/book.swf"));
  ASSERT_TRUE(WaitForRequests(static_cast<int>(std::size(cases))));
  // A short pause, so that a second answer to the same load would be counted below.
  WaitUntil([] { return false; }, 300);
  ASSERT_EQ(Requests.size(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    // For case 0 this is a call with the number 0 and the string "pages"; for a case that gets
    // nothing the second argument is <undefined/>.
    const std::string expected =
        Request("data", {"<number>" + std::to_string(i) + "</number>",
                         c.Expected != nullptr ? String(c.Expected) : std::string("<undefined/>")});
    EXPECT_TRUE(Requests.contains(QString::fromStdString(expected))) << c.Method << " " << c.Url << "\n"
                                                                       << Requests.join("\n").toStdString();
  }
  // Why the refused ones got nothing is in the log.
  const QString log = Diagnostics.join("\n");
  EXPECT_TRUE(log.contains("[Movie]: Not answered: GET twice/SAME.TXT: more than one name matches without regard "
                           "to case"))
      << log.toStdString();
}

TEST_F(THostFixture, UnansweredCallsReturnNullAndEachNameIsLogged) {
  TActions actions;
  // Builds the call by hand to keep its result: the argument, the argument count, the object and
  // the method name are on the stack when CallMethod runs. Its result then becomes the value of r.
  actions.SetComputed("r", TActions().Push({"nobody", 1}).PushPath("flash.external.ExternalInterface")
                                 .Push({"call"}).Op(TActionCode::CallMethod));
  actions.CallExternal("result", {TVariable{"r"}});
  // The link and the missing file are here to produce one log line each, next to the two for the
  // calls.
  actions.Push({"https://www.leafdeck.example/x", "_blank"}).GetUrl2Window();
  actions.CreateEmptyMovieClip("c", 1).LoadMovie("missing.swf", "_root.c");
  WriteMovie(Temp / "book.swf", actions, TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(2));
  // The program gave no answer to "nobody", and the movie sees that as null rather than undefined.
  EXPECT_EQ(Requests[1].toStdString(), Request("result", {"<null/>"}));
  // These two lines may come later than the calls, so they are waited for separately.
  ASSERT_TRUE(WaitUntil([&] { return Diagnostics.filter("missing.swf").size() > 0 && Diagnostics.filter("Link").size() > 0; }, 10000))
      << Diagnostics.join("\n").toStdString();
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Call: nobody"));
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Call: result"));
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Link: https://www.leafdeck.example/x"));
  EXPECT_TRUE(Diagnostics.contains("[Movie]: Not answered: GET missing.swf: no such file in the movie's folder"))
      << Diagnostics.join("\n").toStdString();
}

TEST_F(THostFixture, FullScreenRequestsGoToTheWindowAndTheMovieSeesItsState) {
  // The movie reports every full-screen event with its displayState; F
  // asks for the other state, as an engine's full-screen button does.
  QList<bool> asked;
  QObject::connect(Host.get(), &TMovieHost::FullScreenRequested, [&](bool enter) { asked << enter; });
  TActions report;
  report.CallExternal("fs", {TVariable{"full"}, TVariable{"Stage.displayState"}});
  TActions toggle;
  // Labels can be used as jump targets before Mark gives them their place.
  const auto toNormal = toggle.NewLabel();
  const auto done = toggle.NewLabel();
  // Jumps to toNormal when the state is anything but "normal". Otherwise it falls through, asks
  // for full screen and jumps over the other branch.
  toggle.PushPath("Stage.displayState").Push({"normal"}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(toNormal);
  toggle.SetVariable("Stage.displayState", "fullScreen").Jump(done);
  toggle.Mark(toNormal).SetVariable("Stage.displayState", "normal");
  toggle.Mark(done);
  WriteMovie(Temp / "book.swf",
             TActions()
                 .SetVariable("listener", Object({}))
                 .SetFunction("listener.onFullScreen", {"full"}, report)
                 .SetFunction("listener.onKeyDown", {}, toggle)
                 .CallMethod("Stage", "addListener", {TVariable{"listener"}})
                 .CallMethod("Key", "addListener", {TVariable{"listener"}})
                 .CallExternal("ready"),
             TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  QApplication::setActiveWindow(Host.get());
  Host->setFocus();
  QWidget* target = Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View();

  // The movie asks; only the window's answer changes what the movie sees.
  QTest::keyClick(target, Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return asked.size() == 1; }, 10000));
  EXPECT_TRUE(asked[0]);
  // What the page has taken in of the window's state.
  const auto pageSees = [this](bool full) {
    // The page learns of SetFullScreen with a delay. Pressing the next key before that could make
    // the movie decide by the old state.
    return WaitUntil([&] { return RunScript("document.fullscreenElement !== null").toBool() == full; }, 10000);
  };
  Host->SetFullScreen(true);
  ASSERT_TRUE(pageSees(true));
  ASSERT_TRUE(WaitUntil([&] { return Requests.contains(QString::fromStdString(
                                         Request("fs", {"<true/>", String("fullScreen")}))); }, 10000))
      << Requests.join("\n").toStdString();
  // The window leaves full screen by itself (Esc, its menu).
  Host->SetFullScreen(false);
  ASSERT_TRUE(pageSees(false));
  // Looks at the last request, because the list still holds the earlier report of full screen.
  ASSERT_TRUE(WaitUntil([&] { return Requests.last().toStdString() == Request("fs", {"<false/>", String("normal")}); }, 10000))
      << Requests.join("\n").toStdString();
  // Again, then the way back from the movie: one request each.
  QTest::keyClick(target, Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return asked.size() == 2; }, 10000));
  Host->SetFullScreen(true);
  ASSERT_TRUE(pageSees(true));
  // The last report was <false/>, so seeing <true/> here means a new event and not the one from
  // the first round.
  ASSERT_TRUE(WaitUntil([&] { return Requests.last().contains("<true/>"); }, 10000));
  QTest::keyClick(target, Qt::Key_F);
  ASSERT_TRUE(WaitUntil([&] { return asked.size() == 3; }, 10000));
  Host->SetFullScreen(false);
  ASSERT_TRUE(pageSees(false));
  ASSERT_TRUE(WaitUntil([&] { return Requests.last().contains("<false/>"); }, 10000));
  WaitUntil([] { return false; }, 300);
  // Three key presses gave three requests. The four SetFullScreen calls added none, so the
  // window's own changes do not come back to it as requests.
  EXPECT_EQ(asked, (QList<bool>{true, true, false}));
}

TEST_F(THostFixture, DisplayStatesInAFullScreenWindowThatTakesItsTimeToAnswer) {
  // I asks for fullScreenInteractive, N for normal (and starts the movie's
  // own clock: "late" 1.5 s later), S calls "state" with the displayState;
  // every full-screen event calls "fs".
  QList<bool> asked;
  QObject::connect(Host.get(), &TMovieHost::FullScreenRequested, [&](bool enter) { asked << enter; });
  TActions report;
  report.CallExternal("fs", {TVariable{"full"}, TVariable{"Stage.displayState"}});
  TActions keys;
  keys.SetComputed("code", TActions().Push({0}).PushPath("Key").Push({"getCode"}).Op(TActionCode::CallMethod));
  const auto on = [&](int code, const std::function<void(TActions&)>& then) {
    const auto other = keys.NewLabel();
    keys.PushPath("code").Push({code}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(other);
    then(keys);
    keys.Mark(other);
  };
  on(73, [](TActions& a) { a.SetVariable("Stage.displayState", "fullScreenInteractive"); });
  on(78, [](TActions& a) {
    a.SetVariable("Stage.displayState", "normal");
    a.SetComputed("timer", TActions().Push({1500}).PushPath("onTimer").Push({2, "setInterval"})
                               .Op(TActionCode::CallFunction));
  });
  on(83, [](TActions& a) { a.CallExternal("state", {TVariable{"Stage.displayState"}}); });
  TActions onTimer;
  onTimer.PushPath("timer").Push({1, "clearInterval"}).Op(TActionCode::CallFunction).Op(TActionCode::Pop);
  onTimer.CallExternal("late");
  WriteMovie(Temp / "book.swf",
             TActions()
                 .SetVariable("listener", Object({}))
                 .SetFunction("listener.onFullScreen", {"full"}, report)
                 .SetFunction("listener.onKeyDown", {}, keys)
                 .SetFunction("onTimer", {}, onTimer)
                 .CallMethod("Stage", "addListener", {TVariable{"listener"}})
                 .CallMethod("Key", "addListener", {TVariable{"listener"}})
                 .CallExternal("ready", {TVariable{"Stage.displayState"}}),
             TCompression::None);
  Host->SetFullScreen(true);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  EXPECT_EQ(Requests[0].toStdString(), Request("ready", {String("fullScreen")}));
  QApplication::setActiveWindow(Host.get());
  Host->setFocus();
  QWidget* target = Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View();
  const auto fsHeard = [this] { return Requests.filter("\"fs\"").size(); };
  const auto states = [this] { return Requests.filter("\"state\""); };

  // Full screen while full screen: the window is not asked, and the movie
  // stays full screen.
  QTest::keyClick(target, Qt::Key_I);
  QTest::keyClick(target, Qt::Key_S);
  ASSERT_TRUE(WaitUntil([&] { return states().size() == 1; }, 10000));
  EXPECT_FALSE(states()[0].contains("normal")) << states()[0].toStdString();
  EXPECT_TRUE(asked.isEmpty());

  // Normal: the movie takes it as granted, and hears nothing else while the
  // window has not answered, however long that takes.
  QTest::keyClick(target, Qt::Key_N);
  ASSERT_TRUE(WaitUntil([&] { return asked == QList<bool>{false}; }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return Names.contains("late"); }, 10000));
  EXPECT_EQ(fsHeard(), 1) << Requests.join("\n").toStdString();
  EXPECT_TRUE(Requests.contains(QString::fromStdString(Request("fs", {"<false/>", String("normal")}))))
      << Requests.join("\n").toStdString();
  EXPECT_TRUE(RunScript("document.fullscreenElement !== null").toBool()) << "the window is still full screen";
  // The window follows: the movie was right all along.
  Host->SetFullScreen(false);
  ASSERT_TRUE(WaitUntil([&] { return RunScript("document.fullscreenElement === null").toBool(); }, 10000));
  QTest::keyClick(target, Qt::Key_S);
  ASSERT_TRUE(WaitUntil([&] { return states().size() == 2; }, 10000));
  EXPECT_EQ(states()[1].toStdString(), Request("state", {String("normal")}));
  EXPECT_EQ(fsHeard(), 1) << Requests.join("\n").toStdString();
}

TEST_F(THostFixture, RightClickAsksForTheWindowsMenu) {
  QList<QPoint> menus;
  QObject::connect(Host.get(), &TMovieHost::ContextMenuRequested, [&](const QPoint& p) { menus << p; });
  WriteMovie(Temp / "book.swf", TActions().CallExternal("ready"), TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  ASSERT_TRUE(WaitForRequests(1));
  QWidget* target = Host->View()->focusProxy() ? Host->View()->focusProxy() : Host->View();
  // The position is relative to the widget that gets the click; the signal must deliver it in
  // screen coordinates, where a menu can be opened.
  QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(120, 90));
  ASSERT_TRUE(WaitUntil([&] { return !menus.isEmpty(); }, 10000));
  EXPECT_EQ(menus[0], Host->View()->mapToGlobal(QPoint(120, 90)));
  // The emulator's own menu is not open.
  EXPECT_EQ(RunScript("getComputedStyle(document.getElementById('player').shadowRoot.getElementById('context-menu-overlay')).display").toString(),
            "none");
}

TEST_F(THostFixture, DeviceTextUsesFontsWithTheMetricsOfTheWindowsFonts) {
  // Each name's text width in the movie, against the same text set in the
  // font that stands in for it.
  const QString text = "Wide Leafdeck Book of Many Pages";
  struct Case {
    const char* Name;   // as the movie asks
    const char* Family; // the font with its metrics
  } cases[] = {
      {"Arial", "Liberation Sans"},      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"}, {"Verdana", "Veranda"},
      {"Tahoma", "Tahoma"},
  };
  // Makes this font known to the test program for its own measuring; the check of the family below
  // reports it if it is not there.
  QFontDatabase::addApplicationFont("/usr/share/wine/fonts/tahoma.ttf");
  TActions actions;
  int depth = 1;
  for (const Case& c : cases) {
    const std::string field = "t" + std::to_string(depth);
    // The running number serves as name, depth and row of the field. Depths must differ, since a
    // new field at a depth already in use replaces the old one.
    actions.CallMethod("_root", "createTextField", {field, depth, 0, depth * 30, 800, 30});
    actions.Push({"fmt"}).NewObject("TextFormat", {c.Name, 20}).Op(TActionCode::SetVariable);
    // setNewTextFormat applies to text that is set afterwards, so it has to stand before the
    // assignment of the text.
    actions.CallMethod(field, "setNewTextFormat", {TVariable{"fmt"}});
    actions.SetVariable(field + ".text", text.toStdString());
    actions.CallExternal("width", {c.Name, TVariable{field + ".textWidth"}});
    ++depth;
  }
  TSwfMovie movie(900, 400, 24.0, 8);
  movie.DoAction(actions);
  movie.ShowFrame();
  movie.Save(Temp / "book.swf", TCompression::None);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  // All calls come from one list of actions, so they arrive in its order and Requests[i] belongs
  // to cases[i].
  ASSERT_TRUE(WaitForRequests(static_cast<int>(std::size(cases))));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    QFont font(cases[i].Family);
    // The movie asks for size 20 at a scale at which a stage unit is the pixel of its own layout,
    // so the font is measured at 20 pixels and not 20 points.
    font.setPixelSize(20);
    font.setKerning(false);
    // Qt silently takes another font when the family is missing. Without this check the width
    // would be compared with the wrong font.
    ASSERT_EQ(QFontInfo(font).family(), cases[i].Family) << "font missing: run scripts/install-deps";
    const double expected = QFontMetricsF(font).horizontalAdvance(text);
    const QString request = Requests[i];
    const QString prefix = QString::fromStdString("<invoke name=\"width\" returntype=\"xml\"><arguments>" +
                                                  String(cases[i].Name) + "<number>");
    ASSERT_TRUE(request.startsWith(prefix)) << request.toStdString();
    // Takes the text between the opening <number> and the next '<'. It may then differ from the
    // measured width by 1.5 percent, which is 4.5 pixels in 300.
    const double width = request.mid(prefix.size()).section('<', 0, 0).toDouble();
    // The stand-ins differ from one another (and from the system's
    // default, DejaVu Sans, except Verdana's) by far more than this.
    EXPECT_NEAR(width, expected, expected * 0.015) << cases[i].Name;
  }
}

TEST_F(THostFixture, ViewShowsTheMoviesBackgroundBeforeItsFirstFrame) {
  const QColor background(0x30, 0x50, 0x20);
  TSwfMovie movie(320, 240, 24.0, 8);
  movie.SetBackground({0x30, 0x50, 0x20});
  movie.DoAction(TActions().CallExternal("drawn"));
  movie.ShowFrame();
  movie.Save(Temp / "book.swf", TCompression::Zlib);
  Host->SetMovie(QString::fromStdString(Temp / "book.swf"));
  // From the start to the first frame, no grab shows white anywhere along
  // the edge or in the middle.
  int grabs = 0;
  // Starts as the expected colour, so the comparison at the end passes unless a grab has replaced
  // it.
  QColor seen = background;
  std::string where;
  ASSERT_TRUE(WaitUntil([&] {
    const QImage image = Host->grab().toImage();
    ++grabs;
    // Two opposite corners and the middle of the 400 x 300 host.
    for (const QPoint p : {QPoint(2, 2), QPoint(200, 150), QPoint(397, 297)})
      if (image.pixelColor(p) != background && where.empty()) {
        // Only the first deviation is kept, with the grab and the point, and whether the page had
        // written to the console by then.
        seen = image.pixelColor(p);
        where = "grab " + std::to_string(grabs) + " at " + std::to_string(p.x()) + "," + std::to_string(p.y()) +
                ", page " + (Console.isEmpty() ? "not started" : "started");
      }
    return !Requests.isEmpty();
  }));
  // With only a few grabs the test would have seen too little of the start to say anything about
  // it.
  EXPECT_GT(grabs, 3);
  EXPECT_EQ(seen, background) << seen.name().toStdString() << " " << where;
}

TEST(MovieScheme, PathSegments) {
  struct Case {
    const char* path;
    std::optional<std::vector<std::string>> segments;
  };
  using V = std::vector<std::string>;
  // Percent signs are decoded per segment, and a backslash then splits further. ".." removes the
  // folder before it, but never the leading "movie": in /movie/a%5C..%5C..%5Cx the first one takes
  // away "a", and the second has nothing left to remove, so the path is refused. A decoded "/" is
  // refused instead of being taken as a separator.
  const Case cases[] = {
      {"/movie/book.swf", V{"movie", "book.swf"}},
      {"/movie/res/pages/1%20a.jpg", V{"movie", "res", "pages", "1 a.jpg"}},
      {"/movie/%C3%BC.swf", V{"movie", "\xC3\xBC.swf"}},
      {"/movie/../x", std::nullopt},
      {"/movie/%2e%2e/x", std::nullopt},
      {"/movie/./x", V{"movie", "x"}},           // "./" as a Windows name has it
      {"/movie/sub/../x", V{"movie", "x"}},      // ".." that stays inside
      {"/movie/sub/%2E%2E/%2e%2e/x", std::nullopt},
      {"/movie//x", std::nullopt},
      {"/movie/a%2Fb", std::nullopt},
      {"/movie/a%5Cb", V{"movie", "a", "b"}},    // "\" separates folders
      {"/movie/res%5Cpages%5C.%5Cp.jpg", V{"movie", "res", "pages", "p.jpg"}},
      {"/movie/a%5C..%5C..%5Cx", std::nullopt},
      {"/movie/a%5C%5Cb", std::nullopt},
      {"/movie/a%00b", std::nullopt},
      {"/movie/", std::nullopt},
      {"movie/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitServedPath(c.path), c.segments) << c.path;
}

TEST(MovieScheme, FilesResolveInsideTheFolderOnly) {
  test::TTempFolder temp;
  // "rootx" shares its first letters with "root", so comparing the two paths merely as text would
  // take it for a folder inside.
  ASSERT_EQ(std::system(("mkdir -p '" + temp / "root/sub' '" + temp / "rootx'").c_str()), 0);
  test::WriteFile(temp / "root/a.txt", "a");
  test::WriteFile(temp / "root/sub/b.txt", "b");
  test::WriteFile(temp / "rootx/c.txt", "c");
  test::WriteFile(temp / "outside.txt", "o");
  ASSERT_EQ(symlink((temp / "outside.txt").c_str(), (temp / "root/out-link").c_str()), 0);
  ASSERT_EQ(symlink((temp / "root/sub/b.txt").c_str(), (temp / "root/in-link").c_str()), 0);
  ASSERT_EQ(symlink((temp / "rootx").c_str(), (temp / "root/dir-link").c_str()), 0);
  // Results come back with links resolved, so the root has to be in the same form to compare them.
  const std::string root = std::filesystem::canonical(temp / "root").string();
  using V = std::vector<std::string>;
  EXPECT_EQ(ResolveServedFile(root, V{"a.txt"}), root + "/a.txt");
  EXPECT_EQ(ResolveServedFile(root, V{"sub", "b.txt"}), root + "/sub/b.txt");
  // A link is followed when its target is inside, and the result names the target, not the link.
  EXPECT_EQ(ResolveServedFile(root, V{"in-link"}), root + "/sub/b.txt");
  EXPECT_EQ(ResolveServedFile(root + "/", V{"a.txt"}), root + "/a.txt");
  EXPECT_EQ(ResolveServedFile(root, V{"out-link"}), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{"dir-link", "c.txt"}), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{"..", "outside.txt"}), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{"sub", "..", "..", "outside.txt"}), std::nullopt);
  // Joining an absolute path to the root with std::filesystem drops the root, so such a segment
  // needs to be caught.
  EXPECT_EQ(ResolveServedFile(root, V{"/etc/passwd"}), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{"sub"}), std::nullopt);      // a folder
  EXPECT_EQ(ResolveServedFile(root, V{"missing"}), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{}), std::nullopt);
  EXPECT_EQ(ResolveServedFile("", V{"a.txt"}), std::nullopt);
  // A sibling whose name starts like the folder is not inside it.
  EXPECT_EQ(ResolveServedFile(root, V{"..", "rootx", "c.txt"}), std::nullopt);

  // Without regard to case when the name as written is not there; never
  // out through a link, never a choice between two names.
  test::WriteFile(temp / "root/sub/Two.txt", "2");
  test::WriteFile(temp / "root/sub/two.TXT", "2");
  std::string why;
  // The result carries the name as it is on the disk, not as it was asked for.
  EXPECT_EQ(ResolveServedFile(root, V{"A.TXT"}), root + "/a.txt");
  EXPECT_EQ(ResolveServedFile(root, V{"SUB", "B.txt"}), root + "/sub/b.txt");
  // Two files match without regard to case, but an exact name settles it. "TWO.txt" below matches
  // neither exactly and is refused.
  EXPECT_EQ(ResolveServedFile(root, V{"sub", "two.TXT"}), root + "/sub/two.TXT");
  EXPECT_EQ(ResolveServedFile(root, V{"sub", "TWO.txt"}, &why), std::nullopt);
  EXPECT_EQ(why, "more than one name matches without regard to case");
  // Finding a link by its name in another case does not spare it the check of its target.
  EXPECT_EQ(ResolveServedFile(root, V{"OUT-LINK"}, &why), std::nullopt);
  EXPECT_EQ(why, "the name leads outside the movie's folder");
  EXPECT_EQ(ResolveServedFile(root, V{"DIR-LINK", "C.txt"}, &why), std::nullopt);
  EXPECT_EQ(ResolveServedFile(root, V{"nothing.txt"}, &why), std::nullopt);
  EXPECT_EQ(why, "no such file in the movie's folder");
}

// The table of cases the web export's page runs too: each case's files
// written to a folder, its path split and resolved as the scheme does.
TEST(MovieScheme, NamesResolveAsTheSharedTableSays) {
  std::ifstream in(std::string(LEAFDECK_SOURCE_DIR) + "/tests/data/name-lookup-cases.json");
  ASSERT_TRUE(in);
  const nlohmann::json table = nlohmann::json::parse(in);
  ASSERT_FALSE(table.at("cases").empty());
  for (const nlohmann::json& c : table.at("cases")) {
    const std::string path = c.at("path");
    test::TTempFolder temp;
    for (const std::string name : c.value("files", table.at("files"))) {
      std::filesystem::create_directories(std::filesystem::path(temp / "root/" + name).parent_path());
      test::WriteFile(temp / "root/" + name, name);
    }
    const std::string root = std::filesystem::canonical(temp / "root").string();
    const nlohmann::json& found = c.at("found").is_object() ? c.at("found").at("player") : c.at("found");
    std::optional<std::string> resolved;
    if (const auto segments = SplitServedPath("/movie/" + path))
      resolved = ResolveServedFile(root, {segments->begin() + 1, segments->end()});
    EXPECT_EQ(resolved, found.is_null() ? std::nullopt : std::optional<std::string>(root + "/" + found.get<std::string>()))
        << path;
  }
}

TEST(MovieBackground, ReadFromEitherKindOfMovie) {
  test::TTempFolder temp;
  TSwfMovie coloured(100, 100);
  coloured.DefineRectangle(10, 10, {1, 2, 3}); // a tag before the colour
  coloured.SetBackground({0x12, 0x34, 0x56});
  coloured.ShowFrame();
  coloured.Save(temp / "plain.swf", TCompression::None);
  coloured.Save(temp / "packed.swf", TCompression::Zlib);
  TSwfMovie plain(100, 100);
  plain.ShowFrame();
  plain.SetBackground({0x12, 0x34, 0x56}); // after the first frame: not the start's
  plain.Save(temp / "late.swf", TCompression::None);
  test::WriteFile(temp / "text.swf", "not a movie at all");
  // The colour comes as one number with red in the highest byte: 0x12, 0x34 and 0x56 give
  // 0x123456.
  EXPECT_EQ(ReadMovieBackground(temp / "plain.swf"), 0x123456u);
  EXPECT_EQ(ReadMovieBackground(temp / "packed.swf"), 0x123456u);
  EXPECT_EQ(ReadMovieBackground(temp / "late.swf"), std::nullopt);
  EXPECT_EQ(ReadMovieBackground(temp / "text.swf"), std::nullopt);
  EXPECT_EQ(ReadMovieBackground(temp / "missing.swf"), std::nullopt);
}

namespace {

// A tag as it stands in a tag list: short header, or long for 63 bytes and more.
TBytes TagBytes(uint16_t code, const TBytes& body) {
  // The first word holds the code above six bits of length: code 70 with 4 bytes of body gives 70
  // * 64 + 4 = 0x1184. A length of 0x3F says that the real one follows in 32 bits, so 62 bytes is
  // the longest body with a short header.
  TSwfWriter w;
  if (body.size() < 0x3F) {
    w.U16(static_cast<uint16_t>(code << 6 | body.size()));
  } else {
    w.U16(static_cast<uint16_t>(code << 6 | 0x3F));
    w.U32(static_cast<uint32_t>(body.size()));
  }
  w.Append(body);
  return w.Bytes();
}

// A button with a plain record (scaled and coloured, so that its placement
// has to be read bit by bit), then one with the given flags.
TBytes ButtonBody(uint8_t secondFlags) {
  TSwfWriter w;
  w.U16(7);  // id
  w.U8(0);   // not a menu
  w.U16(0);  // no actions
  w.U8(0x0F); // up, over, down, hit
  w.U16(1);
  w.U16(1);
  w.Bits(1, 1); // scale
  // Gives the width of the two scale values that follow, here 3 bits each. The matrix takes 26
  // bits in all and is padded to 4 bytes.
  w.Bits(3, 5);
  w.Bits(5, 3);
  w.Bits(2, 3);
  w.Bits(0, 1); // no rotation
  w.Bits(4, 5);
  w.Bits(9, 4);
  w.Bits(3, 4);
  w.Align();
  w.Bits(1, 1); // colour: additions and multiplications of 6 bits
  w.Bits(1, 1);
  w.Bits(6, 4);
  // Four multiplications and four additions, 48 bits. Together with the flags and the width that
  // is 54 bits, padded to 7 bytes; a reader that miscounts would look for the second record's
  // flags in the wrong place.
  for (int i = 0; i < 8; ++i) w.Bits(33, 6);
  w.Align();
  w.U8(secondFlags);
  w.U16(1);
  w.U16(2);
  w.U8(0); // matrix
  w.U8(0); // colour
  // Written for 0x21 but not for 0x01 or 0x11, as the blend mode is present only when its flag is
  // set.
  if (secondFlags & 0x20) w.U8(3); // would follow its filters: a blend mode
  w.U8(0); // end of records
  return w.Bytes();
}

// The base movie already has a shape and an action that loads a picture, neither of which calls
// for WebGL. Whatever `add` puts in is thus what decides the result.
TBytes MovieWith(const std::function<void(TSwfMovie&)>& add, TCompression compression = TCompression::Zlib) {
  TSwfMovie movie(200, 100);
  movie.SetBackground({1, 2, 3});
  movie.PlaceObject(movie.DefineRectangle(20, 20, {0, 0, 0xFF}), 1, 0, 0);
  movie.DoAction(TActions().CreateEmptyMovieClip("holder", 10).LoadMovie("pages/page1.jpg", "_root.holder"));
  // Called before ShowFrame, so the addition belongs to the first frame.
  add(movie);
  movie.ShowFrame();
  return movie.Bytes(compression);
}

} // namespace

TEST(MovieRenderer, MoviesThatMayDrawIntoBitmapsOrUseFiltersGetWebGL) {
  const auto tag = [](uint16_t code, TBytes body) {
    // The returned function captures code and body by value, because it is called long after this
    // helper has returned.
    return [code, body](TSwfMovie& m) { m.AddTag(static_cast<TTagCode>(code), body); };
  };
  const auto actions = [](TActions a) { return [a](TSwfMovie& m) { m.DoAction(a); }; };
  const auto sprite = [&](uint16_t code) {
    return [code](TSwfMovie& m) {
      TSwfWriter body;
      // A sprite's body is its id, its frame count and a tag list of its own: the placement,
      // ShowFrame (1) and End (0). A tag inside it is found only by going into this inner list.
      body.U16(m.NewCharacterId());
      body.U16(1);
      body.Append(TagBytes(code, {0x06, 1, 0, 0}));
      body.Append(TagBytes(1, {}));
      body.Append(TagBytes(0, {}));
      m.AddTag(TTagCode::DefineSprite, body.Bytes());
    };
  };
  const struct {
    const char* Name;
    std::function<void(TSwfMovie&)> Add;
    TMovieRenderer Expected;
  } cases[] = {
      {"plain", [](TSwfMovie&) {}, TMovieRenderer::Canvas},
      {"plain button", tag(34, ButtonBody(0x01)), TMovieRenderer::Canvas},
      {"other actions", actions(TActions().SetVariable("count", 3).CallExternal("ready")), TMovieRenderer::Canvas},
      {"network but ActionScript 1/2", tag(69, {0x01, 0, 0, 0}), TMovieRenderer::Canvas},
      {"a sprite with plain placements", sprite(26), TMovieRenderer::Canvas},
      {"BitmapData",
       actions(TActions().Push({"bmp"}).NewMethod("flash.display", "BitmapData", {10, 10, false, 0}).Op(
           TActionCode::SetVariable)),
       TMovieRenderer::WebGL},
      {"filters", actions(TActions().SetVariable("box.filters", 0)), TMovieRenderer::WebGL},
      {"blendMode", actions(TActions().SetVariable("box.blendMode", 3)), TMovieRenderer::WebGL},
      {"cacheAsBitmap", actions(TActions().SetVariable("box.cacheAsBitmap", true)), TMovieRenderer::WebGL},
      {"ActionScript 3 flag", tag(69, {0x08, 0, 0, 0}), TMovieRenderer::WebGL},
      {"DoABC", tag(82, {1, 0, 0, 0, 0}), TMovieRenderer::WebGL},
      {"DoABC, early form", tag(72, {0x10, 0, 0x2E, 0}), TMovieRenderer::WebGL},
      {"PlaceObject3", tag(70, {0x06, 1, 0, 0}), TMovieRenderer::WebGL},
      {"PlaceObject3 in a sprite", sprite(70), TMovieRenderer::WebGL},
      {"button record with a blend mode", tag(34, ButtonBody(0x21)), TMovieRenderer::WebGL},
      {"button record with filters", tag(34, ButtonBody(0x11)), TMovieRenderer::WebGL},
  };
  for (const auto& c : cases) {
    // Each movie is tried compressed and uncompressed, since the tags have to be found in either
    // form.
    EXPECT_EQ(RendererForMovie(MovieWith(c.Add)), c.Expected) << c.Name;
    EXPECT_EQ(RendererForMovie(MovieWith(c.Add, TCompression::None)), c.Expected) << c.Name << ", uncompressed";
  }

  // What cannot be read whole is not taken for plain.
  const TBytes plain = MovieWith([](TSwfMovie&) {});
  TBytes lzma = plain;
  // Only the signature changes, to that of LZMA movies; the data behind it stays as it was.
  lzma[0] = 'Z';
  TBytes truncated(plain.begin(), plain.begin() + static_cast<long>(plain.size() / 2));
  // Uncompressed, so that its last two bytes are the End tag itself and can be changed in place.
  // The low byte becomes 64 + 10 = 74, which reads as code 1 with a length of 10.
  TBytes overlong = MovieWith([](TSwfMovie&) {}, TCompression::None);
  // The End tag becomes a tag of 10 bytes that are not there.
  overlong[overlong.size() - 2] = 1 << 6 | 10;
  const std::string text = "not a movie at all";
  // WebGL is the answer whenever a movie cannot be judged, as it is the renderer that can also do
  // what the movie might need.
  for (const auto& [name, bytes] :
       {std::pair<const char*, TBytes>{"LZMA", lzma}, {"truncated", truncated}, {"overlong tag", overlong},
        {"text", TBytes(text.begin(), text.end())}, {"empty", {}}})
    EXPECT_EQ(RendererForMovie(bytes), TMovieRenderer::WebGL) << name;
  EXPECT_STREQ(RendererName(TMovieRenderer::Canvas), "canvas");
  EXPECT_STREQ(RendererName(TMovieRenderer::WebGL), "wgpu-webgl");
}

TEST(MovieRenderer, ABodyThatEndsBeforeItsDeclaredLengthIsNotTakenForPlain) {
  const TBytes plain = MovieWith([](TSwfMovie&) {}, TCompression::None);
  ASSERT_EQ(RendererForMovie(plain), TMovieRenderer::Canvas);
  // Cut between two tags: the tags there are read whole, but the body is
  // not the one declared.
  const TBytes withoutEnd(plain.begin(), plain.end() - 2);
  // A compressed body whose stream ends a byte before the declared length.
  TBytes longer = MovieWith([](TSwfMovie&) {});
  longer[4] = static_cast<uint8_t>(longer[4] + 1);
  // Bytes beyond the declared end are not the movie's: not read.
  TBytes trailing = plain;
  const std::string name("filters\0", 8);
  trailing.insert(trailing.end(), name.begin(), name.end());
  EXPECT_EQ(RendererForMovie(withoutEnd), TMovieRenderer::WebGL);
  EXPECT_EQ(RendererForMovie(longer), TMovieRenderer::WebGL);
  EXPECT_EQ(RendererForMovie(trailing), TMovieRenderer::Canvas);
}

TEST(MovieRenderer, AFolderGetsWebGLWhenAnyOfItsMoviesNeedsIt) {
  test::TTempFolder temp;
  const auto write = [](const std::string& path, const TBytes& bytes) {
    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  };
  // A folder that is missing cannot be judged and gets WebGL, while the existing empty one on the
  // next line gets Canvas.
  EXPECT_EQ(RendererForFolder(temp / "missing"), TMovieRenderer::WebGL);
  EXPECT_EQ(RendererForFolder(temp.Path()), TMovieRenderer::Canvas); // no movies at all
  write(temp / "book.swf", MovieWith([](TSwfMovie&) {}));
  // Holds a word that would call for WebGL in a movie; the folder must still get Canvas, since
  // only movies are examined.
  test::WriteFile(temp / "notes.txt", "BitmapData\0 in a file that is not a movie");
  ASSERT_EQ(std::system(("mkdir -p '" + temp / "pages'").c_str()), 0);
  write(temp / "pages/page1.swf", MovieWith([](TSwfMovie&) {}, TCompression::None));
  EXPECT_EQ(RendererForFolder(temp.Path()), TMovieRenderer::Canvas);
  // A page movie in a folder below, its name in capitals.
  write(temp / "pages/PAGE2.SWF", MovieWith([](TSwfMovie& m) { m.DoAction(TActions().SetVariable("p.filters", 0)); }));
  EXPECT_EQ(RendererForFolder(temp.Path()), TMovieRenderer::WebGL);
  // Removed so that the next WebGL answer can come only from the large file.
  std::filesystem::remove(temp / "pages/PAGE2.SWF");
  // More movie data than is read on the way to the first frame.
  TBytes big = MovieWith([](TSwfMovie&) {}, TCompression::None);
  // Padded with zeros to 9 MiB. The content is still the plain movie that got Canvas above, so its
  // size alone makes the difference.
  big.resize(9u << 20);
  write(temp / "pages/big.swf", big);
  EXPECT_EQ(RendererForFolder(temp.Path()), TMovieRenderer::WebGL);
}

TEST(MovieDiagnostics, EachKindIsBoundedThenCounted) {
  std::vector<std::string> lines;
  TMovieDiagnostics diagnostics([&](const std::string& line) { lines.push_back(line); });
  for (int i = 0; i < TMovieDiagnostics::LinesPerKind + 5; ++i) diagnostics.Add("Call", "n" + std::to_string(i));
  diagnostics.Add("Link", "https://x.example/");
  // The 200 lines allowed for "Call", the notice that further ones are counted, and the "Link"
  // line. Kinds are counted apart, so a full "Call" does not hold back "Link".
  ASSERT_EQ(lines.size(), size_t(TMovieDiagnostics::LinesPerKind + 2));
  EXPECT_EQ(lines[0], "[Movie]: Call: n0");
  EXPECT_EQ(lines[TMovieDiagnostics::LinesPerKind - 1], "[Movie]: Call: n199");
  EXPECT_EQ(lines[TMovieDiagnostics::LinesPerKind], "[Movie]: Call: 200 lines written; further ones are counted");
  EXPECT_EQ(lines.back(), "[Movie]: Link: https://x.example/");
  diagnostics.Flush();
  EXPECT_EQ(lines.back(), "[Movie]: Call: 5 further lines not written");
  diagnostics.Flush(); // nothing new
  // Flushing has reset the number of unwritten lines but not the limit: this line is counted
  // again, not written.
  diagnostics.Add("Call", "again");
  diagnostics.Flush();
  EXPECT_EQ(lines.back(), "[Movie]: Call: 1 further lines not written");
  // The 202 lines from before plus one from each of the two flushes that had something to report.
  EXPECT_EQ(lines.size(), size_t(TMovieDiagnostics::LinesPerKind + 4));
}

// Holds in both directions: the variable must be set when the effective user is root and must not
// be set for anyone else.
TEST(MovieHost, SandboxIsOffOnlyForRoot) {
  // main() prepared the engine for this process.
  EXPECT_EQ(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), ::geteuid() == 0);
}

TEST(MovieHost, EngineFlagsAddWhatTheMovieNeedsAndKeepWhatIsGiven) {
  const struct {
    const char* Given;
    bool NoDisplay;
    const char* Expected;
  } cases[] = {
      {"", false,
       "--ignore-gpu-blocklist --js-flags=\"--liftoff-only --wasm-lazy-validation\" "
       "--enable-features=WebAssemblyLazyCompilation"},
      {"", true,
       "--disable-gpu --js-flags=\"--liftoff-only --wasm-lazy-validation\" "
       "--enable-features=WebAssemblyLazyCompilation"},
      {"--enable-logging", false,
       "--enable-logging --ignore-gpu-blocklist --js-flags=\"--liftoff-only --wasm-lazy-validation\" "
       "--enable-features=WebAssemblyLazyCompilation"},
      // Given flags win: none of the same is added.
      {"--js-flags=--trace-wasm --ignore-gpu-blocklist", false,
       "--js-flags=--trace-wasm --ignore-gpu-blocklist --enable-features=WebAssemblyLazyCompilation"},
      {"--disable-gpu", true,
       "--disable-gpu --js-flags=\"--liftoff-only --wasm-lazy-validation\" "
       "--enable-features=WebAssemblyLazyCompilation"},
      // The feature joins a given list: the engine reads only one.
      {"--enable-features=Foo,Bar", false,
       "--enable-features=WebAssemblyLazyCompilation,Foo,Bar --ignore-gpu-blocklist "
       "--js-flags=\"--liftoff-only --wasm-lazy-validation\""},
      // Named by the user, in either list, it stays as they set it.
      {"--disable-features=WebAssemblyLazyCompilation", true,
       "--disable-features=WebAssemblyLazyCompilation --disable-gpu "
       "--js-flags=\"--liftoff-only --wasm-lazy-validation\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MovieEngineFlags(c.Given, c.NoDisplay).toStdString(), c.Expected) << c.Given;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs neither engine nor display, so it also works where those cannot start.
  // The flag can be read only after InitGoogleTest has parsed the arguments.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Qt reads this variable when the application is created. A platform chosen from outside is
  // kept, for example to watch the tests on a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PrepareMovieHost();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
