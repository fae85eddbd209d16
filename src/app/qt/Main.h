#pragma once
// The player's only window. While the book's run (TBookRun) unpacks the
// book it is a small window with a progress bar and the book's title; once
// the run has the book ready it shows the start movie full screen. It also
// runs as a screen saver, and ends the run (which deletes the work folder)
// when it goes away. The run does the work; the window shows it.
#include "app/RunMode.h"
#include "app/qt/BookRun.h"

#include <QPoint>
#include <QElapsedTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QUrl;

namespace ldk {

class TMovieHost;
class TWorkSession;

class TMainForm : public QWidget {
  Q_OBJECT
public:
  // ownPath: the file that carries the container (the program itself);
  // mode: how the program runs, as the entry decided it (DecideRunMode).
  explicit TMainForm(std::string ownPath, TRunMode mode = TRunMode::Normal, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The form objects, for tests and for the window's own parts.
  TMovieHost* MovieHost() const { return SWF; }
  QWidget* ProgressPanel() const { return Pnl; }
  const QProgressBar* ProgressBar() const { return pb; }
  QMenu* Menu() const { return PopupMenu1; }
  QAction* FullscreenItem() const { return miFullscreen; }
  QAction* ExitItem() const { return miExit; }
  QAction* PageViewItem() const { return miPageView; }
  QAction* BookViewItem() const { return miBookView; }

  // Handlers.
  void FormShow();
  void FormKeyDown(int key);
  void FormClose();
  void FormDestroy();
  void miFullscreenClick();
  void miExitClick();
  // The book's pages in the page view instead of its movie, with a notice
  // saying why when the player chose it itself; and back to the movie.
  void ShowPageView(const QString& notice = {});
  void ShowBookView();
  // A call of the movie, by the name it called, with its request text: the
  // window answers "fullscreen_error" only.
  void SWFFlashCall(const QString& name, const QString& request);
  // A link the movie asked to open: web and mail links go to the system's
  // browser or mail program when the reader clicked or pressed a key just
  // before (LinkRefusal); anything else goes to the log with the reason.
  void OpenLink(const QUrl& url);
  // The movie's own full-screen request (Stage.displayState): the window
  // takes the state asked for, once the book is shown (DisplayChangeFor);
  // the movie then learns the window's state either way.
  void SWFFullScreenRequest(bool enter);

  bool HasBorder() const;
  QPoint StartCursorPosition() const { return FStartCursor; }
  TRunMode RunMode() const { return FRunMode; }
  // The text shown when unpacking failed; empty otherwise.
  QString FailureText() const;
  // The run of the book this window shows.
  TBookRun* Run() const { return FRun.get(); }
  TLoadProjectThread* Loader() const { return FRun->Loader(); }
  // True from the first close request on.
  bool Closing() const { return FRun->Closing(); }
  // True once the book's movie is shown (after the done report, once the
  // movie has drawn its first frame or the run's wait has passed).
  bool BookIsShown() const { return FRun->Phase() == TBookRun::TPhase::Shown; }
  // True from the done report until the book is shown: the movie is set
  // and loads behind the progress panel.
  bool WaitingForFirstFrame() const { return FRun->Phase() == TBookRun::TPhase::WaitingForFirstFrame; }
  // The movie's view and full-screen state while it loads behind the
  // progress panel: those it will be shown in, so that showing the book
  // does not make the movie lay out and draw again.
  QSize MovieSizeAhead() const { return FMovieSizeAhead; }
  // How long the movie keeps its size ahead once the book is shown, should
  // the window not reach it.
  static constexpr int MovieSizeAheadHoldMs = 1000;
  // The run's work folder; none before the first show and after the end.
  const TWorkSession* Session() const { return FRun->Session(); }

signals:
  // The book has been unpacked and its movie shows (after the done report).
  void BookShown();
  // The loader ended with a failure; the text is shown in the window.
  void LoadFailed(const QString& message);

protected:
  // Starts the run's loader on the book; a test may start something else.
  virtual void StartLoader();
  // Shows an error of a window handler in the window (as a failed unpacking
  // is shown) and logs it; the window goes on until the reader closes it.
  void ShowHandlerError(const std::string& scope, const std::exception& e);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Form objects, named as the form resource names them.
  TMovieHost* SWF = nullptr;
  QWidget* Pnl = nullptr;
  QProgressBar* pb = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* miFullscreen = nullptr;
  QAction* miExit = nullptr;
  QAction* miPageView = nullptr;
  QAction* miBookView = nullptr;

  void CreateWorkFolders();
  void PopupMenu(const QPoint& globalPos);
  void LoadBook();
  // What the run reports, shown.
  void ConnectRun();
  void ShowProgress(int percent);
  void ShowNotice(const QString& text);
  // The run waits for the first frame: the movie loads behind the panel;
  // the book is shown when the run says so (ShowBook).
  void SetMovieBehindPanel();
  void ShowBook();
  // The page view in place of the movie, with its notice logged.
  void SetPageView(const QString& notice);
  // The movie's view takes the window's size again (after the size ahead).
  void MovieFollowsWindowSize();
  void SetWindowAlpha(int alpha);
  void ShowLoaderFailure(const QString& message);
  // The movie host's side of the window: its log lines, full-screen
  // requests and right clicks.
  void ConnectMovieHost();
  // After a full-screen toggle: the movie sees the window's state and, once
  // the book shows, has the keyboard.
  void MovieHostFollowsWindow();
  void SetBorder(bool border);
  // Answers a display-state request ("fullScreen", "normal", "toggle"; see
  // DisplayChangeFor) and tells the movie the window's state.
  void ChangeDisplay(const char* request);

  std::string FOwnPath;
  TRunMode FRunMode;
  QPoint FStartCursor;
  std::unique_ptr<TBookRun> FRun;
  QLabel* FFailure = nullptr;
  // The first show starts the run (FormShow), once.
  bool FShown = false;
  bool FCursorHidden = false;
  QObject* FScreenSaverFilter = nullptr;
  // While the movie loads behind the progress panel, the size it will be
  // shown at (the screen's, for a book that goes full screen); empty once
  // the movie follows the window again.
  QSize FMovieSizeAhead;
  // The display state the movie last asked for while it played behind the
  // panel: the window takes it when the book is shown, as it would have had
  // the movie asked once the window had gone full screen.
  std::optional<bool> FAskedAhead;
  // Since the reader's last mouse press or key press on the window; not
  // started before the first.
  QElapsedTimer FLastInput;
};

// The screen saver's input filter, installed application-wide: a key press
// or release, or a left, right or middle button press closes the window; a
// mouse move closes it only when both coordinates differ from where the
// cursor was when the screen saver started. It never consumes an event.
class TScreenSaverFilter : public QObject {
  Q_OBJECT
public:
  TScreenSaverFilter(QWidget* window, QPoint start, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* FWindow;
  QPoint FStart;
};

} // namespace ldk
