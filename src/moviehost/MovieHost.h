#pragma once
// The player's Flash control: a widget that runs one SWF movie in the Ruffle
// emulator inside a web view and reports each ExternalInterface.call of the
// movie by its name, with the request text of the Flash control's
// external-call format,
//   <invoke name="NAME" returntype="xml"><arguments>...</arguments></invoke>
// The movie reads the files of its own folder only; the names it calls are
// never executed. A module of its own above media, whose SWF reader it uses
// for a movie's background colour and renderer.
//
// It answers the movie as the Flash control did on a Windows disk: names in
// the movie's folder without regard to case and with "\" as a separator,
// full-screen requests handed to the window, null from external calls,
// right clicks for the window's menu, Windows font names drawn with fonts of
// the same metrics. What the movie could not get is reported as log lines
// (Diagnostic).
//
// Use: call PrepareMovieHost() in main() before the QApplication is
// created; then create a TMovieHost, connect FlashCall, and SetMovie(path).
#include <QPoint>
#include <QString>
#include <QUrl>
#include <QColor>
#include <QWidget>

#include <memory>

class QTimer;
class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace ldk {

class TMovieSchemeHandler;
class TMovieHostBridge;
class TMovieDiagnostics;

// Registers the URL scheme and sets up the web engine for this process:
// as root, Chromium will not start with its sandbox, so it is turned off
// then (and only then), with a line on standard error; without a display
// (offscreen platform) the GPU is not used; otherwise WebGL runs also on
// software GL (llvmpipe), which the engine's GPU list would refuse; and the
// emulator's WebAssembly is compiled by the baseline compiler only, each
// function when first called. Must run
// before the QApplication exists.
void PrepareMovieHost();

// The engine's command line as PrepareMovieHost sets it
// (QTWEBENGINE_CHROMIUM_FLAGS), from the one given in the environment: what
// is given there stays, and wins over what is added.
QByteArray MovieEngineFlags(const QByteArray& given, bool noDisplay);

class TMovieHost : public QWidget {
  Q_OBJECT
public:
  explicit TMovieHost(QWidget* parent = nullptr);
  ~TMovieHost() override;

  // The Movie property: loads and starts the movie file at path (absolute
  // or relative to the current folder); its folder becomes the only one the
  // movie can read. An empty path, or a file that does not exist, leaves the
  // host empty.
  void SetMovie(const QString& path);
  QString Movie() const { return FMovie; }

  // The page view (pageview.html) of the book whose files are in folder,
  // the folder of its start movie, in place of any movie: it reads the
  // book's description (pageview/book.json) and the files it names, from
  // that folder only. notice, when not empty, shows over the pages for a
  // few seconds. Movie() keeps the movie set last.
  void SetPageView(const QString& folder, const QString& notice = {});
  bool PageViewShown() const { return FPageView; }

  // Starts the host page and the emulator (fetching, compiling and
  // instantiating its WebAssembly) before the movie is known, so that the
  // first SetMovie only has to load the movie itself. Does nothing once a
  // movie has been set. EmulatorReady follows when the emulator is ready.
  void StartAhead();
  bool StartedAhead() const { return FAhead; }
  // True once the page started ahead has the emulator ready.
  bool EmulatorIsReady() const { return FReady; }

  // The served folder (canonical), empty when no movie is set.
  QString ServedFolder() const;

  QWebEngineView* View() const { return FView; }

  // The window's full-screen state, as the movie sees it (its displayState
  // and full-screen event). Set after every change of the window.
  void SetFullScreen(bool fullScreen);
  bool FullScreen() const;

  // The window becomes the active one and the movie gets the keyboard.
  void TakeKeyboard();

  // The emulator's renderer for movies set from now on ("wgpu-webgl",
  // "webgl", "canvas"), in place of the one the movies need (see
  // MovieRenderer.h); for measurements. Empty: chosen for each movie.
  void SetPreferredRenderer(const QString& name) { FRenderer = name; }

  // What the view shows where the movie has not drawn: the movie's own
  // background colour once one is set.
  QColor BackgroundColour() const;
  // The page view's background (as in pageview.css).
  static QColor PageViewBackground() { return QColor(0x2b, 0x2b, 0x2f); }

  // With LEAFDECK_DEBUG=1, a line "timing: STEP MS" (milliseconds since the
  // epoch) for the benchmarks, as the host page reports its own steps.
  void MarkTiming(const char* step);

  // One line for the run's log, "[Movie]: <label>: <text>", bounded per
  // label as the host's own lines are (Diagnostic).
  void Report(const QString& label, const QString& text);

signals:
  // OnFlashCall: one external call of the movie: the name it called (as
  // the host page had it, also in the request) and the request text.
  void FlashCall(const QString& name, const QString& request);
  // The movie has been read and starts playing.
  void MovieLoaded();
  // The movie's first frame has been drawn (the host page's two animation
  // frames after the movie was read).
  void FirstFrame();
  // The page started ahead (StartAhead) has the emulator ready.
  void EmulatorReady();
  // Loading the emulator or the movie failed; the text says why.
  void MovieFailed(const QString& message);
  // A console line of the host page (diagnostics).
  void ConsoleMessage(const QString& text);
  // The movie asked to open a link (getURL to another window or away from
  // the movie), logged as "[Movie]: Link: URL". The host never follows it;
  // the window decides. Links the host page refuses itself (no web or mail
  // address) come as log lines only.
  void LinkRequested(const QUrl& url);
  // The movie asked for full screen (enter) or to leave it. The host does
  // not change its state itself: the window answers with SetFullScreen.
  void FullScreenRequested(bool enter);
  // A right click in the movie, at this global position.
  void ContextMenuRequested(const QPoint& globalPos);
  // One line for the run's log ("[Movie]: ..."), bounded per kind. With
  // LEAFDECK_DEBUG=1 in the environment it also goes to standard error.
  void Diagnostic(const QString& line);

private:
  void Diagnose(const char* label, const QString& text);

  QString FMovie;
  bool FPageView = false;
  QString FRenderer;
  bool FAhead = false;
  bool FReady = false;
  QTimer* FKeyboardTimer = nullptr;
  int FKeyboardTries = 0;
  std::unique_ptr<TMovieDiagnostics> FDiagnostics;
  unsigned FSerial = 0;
  QWebEngineProfile* FProfile = nullptr;
  TMovieSchemeHandler* FHandler = nullptr;
  QWebEnginePage* FPage = nullptr;
  QWebEngineView* FView = nullptr;
  QWebChannel* FChannel = nullptr;
  TMovieHostBridge* FBridge = nullptr;
};

} // namespace ldk
