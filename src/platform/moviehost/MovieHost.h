#pragma once
// The player's Flash control: a widget that runs one SWF movie in the Ruffle
// emulator inside a web view and reports each ExternalInterface.call of the
// movie as one request text in the Flash control's external-call format,
//   <invoke name="NAME" returntype="xml"><arguments>...</arguments></invoke>
// The movie reads the files of its own folder only; the names it calls are
// never executed.
//
// Use: call PrepareMovieHost() in main() before the QApplication is
// created; then create a TMovieHost, connect FlashCall, and SetMovie(path).
#include <QString>
#include <QUrl>
#include <QWidget>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace ldk {

class TMovieSchemeHandler;
class TMovieHostBridge;

// Registers the URL scheme and sets up the web engine for this process:
// as root, Chromium will not start with its sandbox, so it is turned off
// then (and only then), with a line on standard error; without a display
// (offscreen platform) the GPU is not used. Must run before the
// QApplication exists.
void PrepareMovieHost();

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

  // The served folder (canonical), empty when no movie is set.
  QString ServedFolder() const;

  QWebEngineView* View() const { return FView; }

signals:
  // OnFlashCall: one external call of the movie, as request text.
  void FlashCall(const QString& request);
  // The movie has been read and starts playing.
  void MovieLoaded();
  // Loading the emulator or the movie failed; the text says why.
  void MovieFailed(const QString& message);
  // A console line of the host page (diagnostics).
  void ConsoleMessage(const QString& text);
  // The movie asked to open a link (getURL to another window or away from
  // the movie). The host never follows it; the window decides.
  void LinkRequested(const QUrl& url);

private:
  QString FMovie;
  unsigned FSerial = 0;
  QWebEngineProfile* FProfile = nullptr;
  TMovieSchemeHandler* FHandler = nullptr;
  QWebEnginePage* FPage = nullptr;
  QWebEngineView* FView = nullptr;
  QWebChannel* FChannel = nullptr;
  TMovieHostBridge* FBridge = nullptr;
};

} // namespace ldk
