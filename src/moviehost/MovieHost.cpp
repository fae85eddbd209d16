#include "moviehost/MovieHost.h"

#include "moviehost/MovieBackground.h"
#include "moviehost/MovieRenderer.h"
#include "moviehost/MovieDiagnostics.h"
#include "moviehost/MovieScheme.h"
#include "moviehost/ReaderState.h"
#include "moviehost/SavedData.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QVariantMap>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>
#include <utility>

// The host page and the emulator, compiled in from web/.
static void InitWebResources() { Q_INIT_RESOURCE(leafdeck_web); }

namespace ldk {

// The message of the prompt by which the host page saves the movie's data
// and waits for the answer (web/host-page.js): its text is the change,
// {"key": KEY, "value": VALUE or null to remove it}, and the answer "saved"
// when the change is on the disk.
constexpr const char* SavedDataPrompt = "leafdeck:saved-data";

// The object the host page talks to over the web channel.
class TMovieHostBridge : public QObject {
  Q_OBJECT
  // The window's full-screen state; the page reads it when it starts and
  // on every change, with the number of the page's last request the window
  // had been asked when it said so (its answer to that request, or later).
  Q_PROPERTY(bool fullScreen READ FullScreen NOTIFY fullScreenChanged)
  Q_PROPERTY(double fullScreenAnswered READ FullScreenAnswered NOTIFY fullScreenChanged)
  // The movie a page started ahead of it plays: its file name in the served
  // folder, its background colour (six hex digits, or empty) and the
  // emulator's renderer for it.
  Q_PROPERTY(QString movie READ Movie NOTIFY movieChanged)
  Q_PROPERTY(QString background READ Background NOTIFY movieChanged)
  Q_PROPERTY(QString renderer READ Renderer NOTIFY movieChanged)
  // The movie's saved data that outlives the run (SavedData.h), as the file
  // has it when the page starts.
  Q_PROPERTY(QVariantMap savedData READ SavedData CONSTANT)
public:
  explicit TMovieHostBridge(QObject* parent)
      : QObject(parent), FSaved(TSavedData::DefaultFolder()), FReader(TReaderState::DefaultFolder()) {}

  bool FullScreen() const { return FFullScreen; }
  double FullScreenAnswered() const { return FAnswered; }
  // Also when nothing changed: the page then puts the movie's state back
  // after a request that the window did not follow.
  void SetFullScreen(bool fullScreen) {
    FFullScreen = fullScreen;
    FAnswered = FAsked;
    emit fullScreenChanged();
  }

  QString Movie() const { return FMovie; }
  QString Background() const { return FBackground; }
  QString Renderer() const { return FRenderer; }

  QVariantMap SavedData() {
    QString problem;
    const QMap<QString, QString> items = FSaved.Read(&problem);
    // Once per host: every page of it reads the file again.
    if (!problem.isEmpty() && !std::exchange(FSavedProblemSaid, true))
      emit Diagnostic(QStringLiteral("saved"), FSaved.FilePath() + QStringLiteral(" cannot be read (") + problem +
                                                   QStringLiteral("); read as empty"));
    QVariantMap map;
    for (auto it = items.begin(); it != items.end(); ++it) map.insert(it.key(), it.value());
    return map;
  }

  // A change of the saved data from the host page's prompt: true once it
  // is on the disk.
  bool ChangeSavedFromPage(const QString& request) {
    const QJsonObject change = QJsonDocument::fromJson(request.toUtf8()).object();
    const QJsonValue key = change.value(QLatin1String("key"));
    const QJsonValue value = change.value(QLatin1String("value"));
    if (!key.isString() || !(value.isString() || value.isNull())) {
      emit Diagnostic(QStringLiteral("saved"), QStringLiteral("not saved: not a change: ") + request.left(40));
      return false;
    }
    return ChangeSaved(key.toString(), value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
  }

  void SetMovie(const QString& name, const QString& background, const QString& renderer) {
    FMovie = name;
    FBackground = background;
    FRenderer = renderer;
    emit movieChanged();
  }

public slots:
  void flashCall(const QString& request, const QString& name) { emit FlashCall(request, name); }
  void movieEvent(const QString& kind, const QString& detail) {
    if (kind == QLatin1String("loaded")) emit MovieLoaded();
    else if (kind == QLatin1String("error")) emit MovieFailed(detail);
    else if (kind == QLatin1String("frame")) emit FirstFrame();
    else if (kind == QLatin1String("warm")) emit EmulatorReady();
  }
  void diagnostic(const QString& kind, const QString& text) { emit Diagnostic(kind, text); }
  // number: the page's own for this request (a double: what a page's
  // number is), which the window's next report carries back.
  void fullScreenRequest(bool enter, double number) {
    FAsked = number;
    emit FullScreenRequested(enter);
  }
  void contextMenu(int x, int y) { emit ContextMenu(QPoint(x, y)); }
  // Written at once: the page has no moment later than this that is sure
  // to come (the window may be closed, the process ended). The page's
  // changes come by its prompt (ChangeSavedFromPage), which answers; here
  // only those made while the engine let no prompt through.
  void saveData(const QString& key, const QString& value) { ChangeSaved(key, value); }
  void removeData(const QString& key) { ChangeSaved(key, std::nullopt); }

  // The page view's reader state of a book (ReaderState.h), as JSON text;
  // empty when none is kept. What the page gives is checked here, as any
  // input from a page.
  QString readerState(const QString& identity) {
    if (!TReaderState::IsIdentity(identity)) {
      emit Diagnostic(QStringLiteral("state"), QStringLiteral("not a book's identity: ") + identity.left(40));
      return {};
    }
    QString problem;
    const auto place = FReader.Read(identity, &problem);
    // Once per host, as for the saved data.
    if (!problem.isEmpty() && !std::exchange(FReaderProblemSaid, true))
      emit Diagnostic(QStringLiteral("state"), FReader.FilePath() + QStringLiteral(" cannot be read (") + problem +
                                                   QStringLiteral("); read as empty"));
    if (!place) return {};
    return QString::fromUtf8(QJsonDocument(TReaderState::PlaceToJson(*place)).toJson(QJsonDocument::Compact));
  }
  // Written at once, as the saved data is; the page view bounds how often.
  void saveReaderState(const QString& identity, const QString& place) {
    QString why;
    const auto parsed = TReaderState::PlaceFromText(place, &why);
    if (!parsed || !FReader.Write(identity, *parsed, &why))
      emit Diagnostic(QStringLiteral("state"), QStringLiteral("not kept: ") + why);
  }

signals:
  void fullScreenChanged();
  void movieChanged();
  void FirstFrame();
  void EmulatorReady();
  void FlashCall(const QString& request, const QString& name);
  void MovieLoaded();
  void MovieFailed(const QString& message);
  void Diagnostic(const QString& kind, const QString& text);
  void FullScreenRequested(bool enter);
  void ContextMenu(const QPoint& pagePos);

private:
  bool ChangeSaved(const QString& key, const std::optional<QString>& value) {
    QString why;
    if (FSaved.Change({{key, value}}, &why)) return true;
    emit Diagnostic(QStringLiteral("saved"), QStringLiteral("not saved: ") + why);
    return false;
  }

  TSavedData FSaved;
  bool FSavedProblemSaid = false;
  TReaderState FReader;
  bool FReaderProblemSaid = false;
  bool FFullScreen = false;
  double FAsked = 0;
  double FAnswered = 0;
  QString FMovie;
  QString FBackground;
  QString FRenderer;
};

namespace {

bool IsOurPage(const QUrl& url) {
  return url.scheme() == QLatin1String(MovieSchemeName) && url.host() == QLatin1String(MovieSchemeHost) &&
         (url.path() == QLatin1String("/host/host.html") || url.path() == QLatin1String("/host/pageview.html"));
}

// Requests may go to the program's own scheme (and in-page data) only: the
// movie cannot reach the network or other files.
class TMovieRequestGuard : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String(MovieSchemeName) && scheme != QLatin1String("data") &&
        scheme != QLatin1String("blob"))
      info.block(true);
  }
};

// A page that only learns where a new window of the movie wanted to go: it
// reports that link and loads nothing.
class TLinkCatcher : public QWebEnginePage {
public:
  TLinkCatcher(QWebEngineProfile* profile, TMovieHost* host) : QWebEnginePage(profile, host), FHost(host) {}

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !FReported) {
      FReported = true;
      emit FHost->LinkRequested(url);
      deleteLater();
    }
    return false;
  }

private:
  TMovieHost* FHost;
  bool FReported = false;
};

// The page stays on the host page: the movie navigates nowhere and opens no
// windows; where it asks to, the host reports the link instead.
class TMoviePage : public QWebEnginePage {
public:
  TMoviePage(QWebEngineProfile* profile, TMovieHost* host, TMovieHostBridge* bridge)
      : QWebEnginePage(profile, host), FHost(host), FBridge(bridge) {}

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (isMainFrame && IsOurPage(url)) return true;
    if (isMainFrame && type != NavigationTypeReload) emit FHost->LinkRequested(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new TLinkCatcher(profile(), FHost); }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    static const char* const levels[] = {"info", "warning", "error"};
    emit FHost->ConsoleMessage(QStringLiteral("%1: %2 (%3:%4)")
                                   .arg(QLatin1String(levels[level < 0 || level > 2 ? 0 : level]), message,
                                        source, QString::number(line)));
  }

  // The host page's saved data is answered here and never shown; any other
  // prompt is the engine's.
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                        QString* result) override {
    if (message != QLatin1String(SavedDataPrompt) || !IsOurPage(url()))
      return QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    *result = FBridge->ChangeSavedFromPage(defaultValue) ? QStringLiteral("saved") : QStringLiteral("not saved");
    return true;
  }

private:
  TMovieHost* FHost;
  TMovieHostBridge* FBridge;
};

bool HasNoDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return true;
  return platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

QByteArray MovieEngineFlags(const QByteArray& given, bool noDisplay) {
  QByteArray flags = given;
  if (noDisplay) {
    if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
  } else if (!flags.contains("--ignore-gpu-blocklist")) {
    // The emulator draws into bitmaps (BitmapData.draw, the page curl of
    // book engines) only with its wgpu WebGL renderer. The engine's GPU
    // list refuses WebGL on software GL (llvmpipe under Xvfb or in a
    // virtual machine), where it runs well enough. Measured there against
    // the canvas renderer (tests/moviehost/renderer-cost, medians of three
    // alternating runs on two busy cores): start-up 1.2 times as long
    // (4.8 s against 4.0 s), a frame of 400 turning rectangles twice as
    // long (18.7 ms against 9.0 ms).
    flags += " --ignore-gpu-blocklist";
  }
  if (!flags.contains("--js-flags")) {
    // The emulator's WebAssembly runs as its baseline compiler (Liftoff)
    // makes it, without the optimising compiler's work in the background,
    // which competes with the emulator's start on few cores. Measured on two
    // cores with software GL (medians of five alternating runs): the sample
    // book's first frame 0.8 times as late; time per frame the same with
    // the canvas renderer and about 1.05 times as long with WebGL, scripts
    // included (moviehost_startup --script).
    //
    // Its functions are also compiled, and validated, only when first
    // called: of the emulator's 14 MB most are never called by a book.
    // Measured on two cores (bench/first-frame.py --pages 0 --steps, 7 to 12
    // alternating rounds in each of four runs): the sample book's first frame
    // 0.76 to 0.82 times as late, the emulator's code ready 0.51 to 0.66
    // times as soon after it arrived; the 100-page book's first frame 0.88
    // times as late; time per frame unchanged for both renderers, with and
    // without scripts (0.96 to 1.01, within the rounds' spread). The cost is
    // about 170 ms of compiling moved onto the page's thread, spread over the
    // start and a movie's first uses. On many cores, where the compile runs
    // beside everything else, it makes no difference (0.98).
    // Double quotes: the engine keeps a quoted value whole.
    flags += " --js-flags=\"--liftoff-only --wasm-lazy-validation\"";
  }
  // The engine turns V8's lazy compilation of WebAssembly off unless its own
  // feature is on. It reads one --enable-features list (a second switch
  // replaces the first), so the feature joins a list that is given; a
  // feature the user names in either list is left as they set it.
  if (!flags.contains("WebAssemblyLazyCompilation")) {
    static const QByteArray enable = "--enable-features=";
    const int at = flags.indexOf(enable);
    if (at >= 0)
      flags.insert(at + enable.size(), "WebAssemblyLazyCompilation,");
    else
      flags += " --enable-features=WebAssemblyLazyCompilation";
  }
  return flags.trimmed();
}

void PrepareMovieHost() {
  InitWebResources();
  RegisterMovieScheme();
  if (::geteuid() == 0) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "leafdeck: running as root, so the web engine's sandbox is turned off\n");
  } else {
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", MovieEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), HasNoDisplay()));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

TMovieHost::TMovieHost(QWidget* parent) : QWidget(parent) {
  InitWebResources();
  if (QWebEngineUrlScheme::schemeByName(MovieSchemeName).name() != MovieSchemeName)
    qWarning("leafdeck: PrepareMovieHost() was not called before the application object was created; "
             "no movie will load");
  // Off the record: no cache, cookies or storage of the movie reach the disk.
  // Qt's profile keeps local storage only as a whole profile on disk (with
  // IndexedDB, service workers and the rest), so the movie's saved data goes
  // through the host page's own storage to the program instead (SavedData.h).
  FProfile = new QWebEngineProfile(this);
  FProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  FHandler = new TMovieSchemeHandler(FProfile);
  FProfile->installUrlSchemeHandler(MovieSchemeName, FHandler);
  FProfile->setUrlRequestInterceptor(new TMovieRequestGuard(FProfile));

  FBridge = new TMovieHostBridge(this);
  FPage = new TMoviePage(FProfile, this, FBridge);
  QWebEngineSettings* s = FPage->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  // A new window only ever gets as far as the link catcher, which reports it.
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
  // The book plays its sounds without waiting for a click, as the Flash
  // control did.
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

  FDiagnostics = std::make_unique<TMovieDiagnostics>([this](const std::string& line) {
    if (MovieDebugOutput()) std::fprintf(stderr, "leafdeck: %s\n", line.c_str());
    emit Diagnostic(QString::fromStdString(line));
  });
  auto* flush = new QTimer(this);
  connect(flush, &QTimer::timeout, this, [this] { FDiagnostics->Flush(); });
  flush->start(10000);
  connect(FHandler, &TMovieSchemeHandler::RequestFailed, this,
          [this](const QString& method, const QString& path, const QString& reason) {
            const QString movie = QStringLiteral("/movie/");
            Diagnose("Not answered", method + " " + (path.startsWith(movie) ? path.mid(movie.size()) : path) +
                                         ": " + reason);
          });
  connect(this, &TMovieHost::LinkRequested, this, [this](const QUrl& url) { Diagnose("Link", url.toString()); });
  connect(this, &TMovieHost::MovieFailed, this, [this](const QString& message) { Diagnose("Failed", message); });

  connect(FBridge, &TMovieHostBridge::FlashCall, this, [this](const QString& request, const QString& name) {
    Diagnose("Call", name);
    emit FlashCall(name, request);
  });
  connect(FBridge, &TMovieHostBridge::MovieLoaded, this, &TMovieHost::MovieLoaded);
  connect(FBridge, &TMovieHostBridge::MovieFailed, this, &TMovieHost::MovieFailed);
  connect(FBridge, &TMovieHostBridge::FirstFrame, this, &TMovieHost::FirstFrame);
  connect(FBridge, &TMovieHostBridge::EmulatorReady, this, [this] {
    FReady = true;
    emit EmulatorReady();
  });
  connect(FBridge, &TMovieHostBridge::FullScreenRequested, this, &TMovieHost::FullScreenRequested);
  connect(FBridge, &TMovieHostBridge::ContextMenu, this, [this](const QPoint& pagePos) {
    emit ContextMenuRequested(FView->mapToGlobal(pagePos));
  });
  connect(FBridge, &TMovieHostBridge::Diagnostic, this, [this](const QString& kind, const QString& text) {
    static const struct {
      const char* Kind;
      const char* Label;
    } labels[] = {{"emulator", "Emulator"}, {"request", "Not answered"}, {"notice", "Emulator notice"},
                  {"renderer", "Renderer"}, {"saved", "Saved data"}, {"state", "Reader state"},
                  {"link", "Link"}};
    for (const auto& l : labels)
      if (kind == QLatin1String(l.Kind)) return Diagnose(l.Label, text);
    Diagnose("Page", kind + ": " + text);
  });
  FChannel = new QWebChannel(FPage);
  FChannel->registerObject(QStringLiteral("host"), FBridge);
  FPage->setWebChannel(FChannel);

  FView = new QWebEngineView(this);
  FView->setPage(FPage);
  // Right clicks go to this widget's owner (the window's own menu).
  FView->setContextMenuPolicy(Qt::NoContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FView);
  setFocusProxy(FView);
}

TMovieHost::~TMovieHost() {
  // Requests still in flight (the page view's pictures) fail while the
  // profile goes, after this object's members: they must not reach it.
  disconnect(FHandler, nullptr, this, nullptr);
  FHandler->SetServedFolder({});
  // The page must go before its profile.
  delete FView;
  FView = nullptr;
  delete FPage;
  FPage = nullptr;
}

QString TMovieHost::ServedFolder() const { return FHandler->ServedFolder(); }

void TMovieHost::Diagnose(const char* label, const QString& text) { FDiagnostics->Add(label, text.toStdString()); }

void TMovieHost::Report(const QString& label, const QString& text) {
  FDiagnostics->Add(label.toStdString(), text.toStdString());
}

QColor TMovieHost::BackgroundColour() const { return FPage->backgroundColor(); }

void TMovieHost::MarkTiming(const char* step) {
  if (MovieDebugOutput()) Diagnose("Page", QStringLiteral("timing: %1 %2").arg(QLatin1String(step)).arg(QDateTime::currentMSecsSinceEpoch()));
}

void TMovieHost::SetFullScreen(bool fullScreen) { FBridge->SetFullScreen(fullScreen); }

bool TMovieHost::FullScreen() const { return FBridge->FullScreen(); }

void TMovieHost::TakeKeyboard() {
  // A window whose flags just changed is mapped again a moment later, and
  // X gives no focus to a window that is not mapped yet (without a window
  // manager nobody else gives it either): ask until the window is active
  // with the view focused, for up to two seconds.
  FKeyboardTries = 40;
  const auto attempt = [this] {
    QWidget* target = FView->focusProxy() != nullptr ? FView->focusProxy() : FView;
    QWidget* top = window();
    if (top->windowHandle() != nullptr && top->windowHandle()->isExposed()) {
      if (!top->isActiveWindow()) top->activateWindow();
      // Qt can have the window's new native window as its focus window and
      // still not count the widget as active (the focus window did not
      // change for it), so that no widget gets the keys: say it then.
      if (!top->isActiveWindow() && QGuiApplication::focusWindow() == top->windowHandle())
        QApplication::setActiveWindow(top);
      if (!target->hasFocus()) target->setFocus(Qt::ActiveWindowFocusReason);
    }
    if ((top->isActiveWindow() && target->hasFocus()) || --FKeyboardTries <= 0) FKeyboardTimer->stop();
  };
  if (FKeyboardTimer == nullptr) {
    FKeyboardTimer = new QTimer(this);
    FKeyboardTimer->setInterval(50);
    connect(FKeyboardTimer, &QTimer::timeout, this, attempt);
  }
  FKeyboardTimer->start();
  attempt();
}

void TMovieHost::SetPageView(const QString& folder, const QString& notice) {
  FDiagnostics->Flush();
  FPageView = true;
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  FHandler->SetServedFolder(canonical);
  FPage->setBackgroundColor(PageViewBackground());
  FPage->setUrl(QUrl(PageViewPageUrl(++FSerial, notice)));
  FAhead = false;
}

void TMovieHost::StartAhead() {
  if (FAhead || FPageView || !FMovie.isEmpty()) return;
  FAhead = true;
  MarkTiming("ahead");
  QString query = QStringLiteral("&warm=1");
  if (!FRenderer.isEmpty()) query += QStringLiteral("&renderer=") + QUrl::toPercentEncoding(FRenderer);
  FPage->setUrl(QUrl(MovieHostPageUrl({}, ++FSerial, query)));
}

void TMovieHost::SetMovie(const QString& path) {
  FDiagnostics->Flush();
  MarkTiming("set");
  FMovie = path;
  FPageView = false;
  const QFileInfo info(path);
  const QString folder = path.isEmpty() ? QString() : info.absoluteDir().canonicalPath();
  // The page started ahead plays the first movie set; any later one gets a
  // page of its own, as without it.
  const bool ahead = std::exchange(FAhead, false);
  if (path.isEmpty() || !info.isFile() || folder.isEmpty()) {
    FHandler->SetServedFolder({});
    FPage->setUrl(QUrl(MovieHostPageUrl({}, ++FSerial)));
    if (!path.isEmpty()) emit MovieFailed(QStringLiteral("Movie \"%1\" does not exist").arg(path));
    return;
  }
  FHandler->SetServedFolder(folder);
  // Until the emulator draws the first frame, the view shows the movie's
  // own background instead of white.
  QString query;
  QString hexColour;
  if (const auto background = ReadMovieBackground(path.toStdString())) {
    const QColor colour = QColor::fromRgb(*background);
    FPage->setBackgroundColor(colour);
    hexColour = colour.name().mid(1);
    query += QStringLiteral("&bg=") + hexColour;
  }
  // The renderer asked for, else the one the book's movies need.
  const QString renderer =
      !FRenderer.isEmpty() ? FRenderer : QLatin1String(RendererName(RendererForFolder(folder.toStdString())));
  if (ahead) {
    FBridge->SetMovie(info.fileName(), hexColour, renderer);
    return;
  }
  query += QStringLiteral("&renderer=") + QUrl::toPercentEncoding(renderer);
  FPage->setUrl(QUrl(MovieHostPageUrl(info.fileName(), ++FSerial, query)));
}

} // namespace ldk

#include "MovieHost.moc"
