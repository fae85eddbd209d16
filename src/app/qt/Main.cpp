#include "app/qt/Main.h"

#include "app/FlashCallUtils.h"
#include "app/MovieRequests.h"
#include "app/qt/NativeBackground.h"
#include "log/VexaLog.h"
#include "moviehost/MovieHost.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

namespace ldk {

namespace {

QSize PrimaryScreenSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
}

} // namespace

TMainForm::TMainForm(std::string ownPath, TRunMode mode, QWidget* parent)
    : QWidget(parent), FOwnPath(std::move(ownPath)), FRunMode(mode), FRun(std::make_unique<TBookRun>(FOwnPath)) {
  setObjectName("MainForm");
  setWindowTitle(QString());
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  QFont tahoma("Tahoma");
  tahoma.setPointSize(8);
  setFont(tahoma);

  SWF = new TMovieHost(this);
  SWF->setObjectName("SWF");
  SWF->setContextMenuPolicy(Qt::CustomContextMenu);
  SWF->View()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SWF, &TMovieHost::FlashCall, this, &TMainForm::SWFFlashCall);
  connect(SWF, &TMovieHost::LinkRequested, this, &TMainForm::OpenLink);
  ConnectMovieHost();

  // The panel is created after the movie host so that it covers it.
  Pnl = new QWidget(this);
  Pnl->setObjectName("Pnl");
  Pnl->setAutoFillBackground(true);
  Pnl->setPalette(white);
  auto* layout = new QVBoxLayout(Pnl);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  pb = new QProgressBar(Pnl);
  pb->setObjectName("pb");
  pb->setRange(0, 100);
  pb->setValue(0);
  pb->setTextVisible(true);
  layout->addWidget(pb);

  PopupMenu1 = new QMenu(this);
  miFullscreen = PopupMenu1->addAction("Fullscreen");
  miPageView = PopupMenu1->addAction("Page view");
  miBookView = PopupMenu1->addAction("Book's own view");
  miExit = PopupMenu1->addAction("Exit");
  connect(miPageView, &QAction::triggered, this, [this] { ShowPageView(); });
  connect(miBookView, &QAction::triggered, this, [this] { ShowBookView(); });
  connect(miFullscreen, &QAction::triggered, this, [this] { miFullscreenClick(); });
  connect(miExit, &QAction::triggered, this, [this] { miExitClick(); });
  auto popup = [this](const QPoint&) { PopupMenu(QCursor::pos()); };
  connect(SWF, &QWidget::customContextMenuRequested, this, popup);
  connect(SWF->View(), &QWidget::customContextMenuRequested, this, popup);

  ConnectRun();

  // The form sees key presses before the focused control does (Esc), and
  // passes them on.
  qApp->installEventFilter(this);

  // Client area at design time; centred on the screen when first shown.
  resize(152, 20);
  const QSize screen = PrimaryScreenSize();
  move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
}

TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  FormDestroy();
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TMainForm::CreateWorkFolders() { FRun->StartSession(); }

void TMainForm::FormShow() {
  try {
    CreateWorkFolders();
    // The web engine's page and the emulator start behind the progress
    // panel while the book unpacks: on the done report only the movie
    // itself is left to load.
    SWF->StartAhead();
    FRun->SetStartedAhead(SWF->StartedAhead());
    StartLoader();
  } catch (const std::exception& e) {
    ShowHandlerError("[Application]: Error:", e);
  }
}

void TMainForm::ShowHandlerError(const std::string& scope, const std::exception& e) {
  LogMessage(scope + e.what());
  FRun->Fail(QString::fromStdString(e.what()));
}

void TMainForm::StartLoader() { FRun->StartLoader(); }

void TMainForm::ConnectRun() {
  connect(FRun.get(), &TBookRun::CaptionChanged, this, &QWidget::setWindowTitle);
  connect(FRun.get(), &TBookRun::ProgressChanged, this, &TMainForm::ShowProgress);
  connect(FRun.get(), &TBookRun::NoticeArrived, this, &TMainForm::ShowNotice);
  connect(FRun.get(), &TBookRun::Failed, this, &TMainForm::ShowLoaderFailure);
  connect(FRun.get(), &TBookRun::PhaseChanged, this, [this](TBookRun::TPhase phase) {
    if (phase == TBookRun::TPhase::WaitingForFirstFrame) SetMovieBehindPanel();
    else if (phase == TBookRun::TPhase::Shown) ShowBook();
  });
  // The run waits for a page started ahead to have its emulator ready.
  connect(SWF, &TMovieHost::EmulatorReady, FRun.get(), &TBookRun::EmulatorReady);
}

void TMainForm::ShowProgress(int percent) {
  // Like a progress bar control, values outside its range are clamped.
  pb->setValue(std::clamp(percent, pb->minimum(), pb->maximum()));
}

void TMainForm::ShowNotice(const QString& text) {
  // The reader reads it while the unpacking goes on.
  auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TMainForm::ShowLoaderFailure(const QString& message) {
  if (FFailure == nullptr) {
    FFailure = new QLabel(Pnl);
    FFailure->setObjectName("Failure");
    FFailure->setWordWrap(true);
    FFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FFailure->setContentsMargins(0, 0, 0, 0);
    Pnl->layout()->addWidget(FFailure);
  }
  FFailure->setText("This book cannot be opened:\n" + message);
  // A failure is no progress: the bar goes, and the text and what follows it
  // get room around them.
  pb->hide();
  Pnl->layout()->setContentsMargins(12, 12, 12, 12);
  Pnl->layout()->setSpacing(8);
  // The small loading window is too small to read a message in.
  if (width() < 480 || height() < 140) {
    resize(std::max(width(), 480), std::max(height(), 140));
    const QSize screen = PrimaryScreenSize();
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
  }
  emit LoadFailed(message);
}

QString TMainForm::FailureText() const { return FFailure != nullptr ? FFailure->text() : QString(); }

void TMainForm::SetMovieBehindPanel() {
  // The movie's first frame, or its failing to load, ends the run's wait.
  connect(SWF, &TMovieHost::FirstFrame, FRun.get(), &TBookRun::FirstFrameDrawn, Qt::UniqueConnection);
  connect(SWF, &TMovieHost::MovieFailed, FRun.get(), &TBookRun::FirstFrameDrawn, Qt::UniqueConnection);
  // A book that goes full screen when it is shown starts its movie at the
  // screen's size and in the full-screen state, behind the panel, as the
  // movie started when the window went full screen right after it was set.
  const bool goesFullScreen = RunMode() == TRunMode::ScreenSaver || (RunMode() == TRunMode::Normal && HasBorder());
  if (goesFullScreen) {
    FMovieSizeAhead = PrimaryScreenSize();
    SWF->setGeometry(QRect(QPoint(0, 0), FMovieSizeAhead));
    SWF->SetFullScreen(true);
  }
  SWF->SetMovie(FRun->MoviePath());
}

void TMainForm::ShowBook() {
  // Until the window has painted itself at its full-screen size, the new
  // area shows the colour of what comes, the movie's background or the page
  // view's, instead of black.
  SetNativeBackground(this, FRun->HasMovie() ? SWF->BackgroundColour() : TMovieHost::PageViewBackground());
  SetWindowAlpha(0);
  Pnl->hide();
  resize(900, 600);
  LoadBook();
  SetWindowAlpha(255);
  MovieHostFollowsWindow();
  SWF->MarkTiming("shown");
  // The window reaches the screen's size when the window system says so;
  // until then the movie keeps that size (see resizeEvent), though never
  // for long should the window stay smaller.
  if (!FMovieSizeAhead.isEmpty()) {
    QTimer::singleShot(MovieSizeAheadHoldMs, this, [this] { MovieFollowsWindowSize(); });
    // A book that stays a window (its movie asked so) has its size already.
    if (size() == FMovieSizeAhead || HasBorder()) MovieFollowsWindowSize();
  }
  emit BookShown();
}

void TMainForm::MovieFollowsWindowSize() {
  FMovieSizeAhead = QSize();
  SWF->setGeometry(rect());
}

void TMainForm::LoadBook() {
  // The movie is set already (SetMovieBehindPanel); a book without one
  // shows its pages.
  if (!FRun->HasMovie()) SetPageView("This book has no movie of its own; showing its pages.");
  switch (RunMode()) {
  case TRunMode::Normal:
    // Full screen, also when a request of the movie took it there already,
    // unless the movie asked to leave it while it played behind the panel.
    if (HasBorder() && FAskedAhead.value_or(true)) miFullscreenClick();
    else MovieHostFollowsWindow();
    break;
  case TRunMode::ScreenSaver: {
    // Changing the flags hides the window; it comes back top-most.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    FStartCursor = QCursor::pos();
    if (HasBorder()) miFullscreenClick();
    else MovieHostFollowsWindow();
    FScreenSaverFilter = new TScreenSaverFilter(this, FStartCursor, this);
    qApp->installEventFilter(FScreenSaverFilter);
    QApplication::setOverrideCursor(Qt::BlankCursor);
    FCursorHidden = true;
    break;
  }
  case TRunMode::None:
    break;
  }
}

void TMainForm::SetPageView(const QString& notice) {
  if (!notice.isEmpty()) LogMessage("[Page view]: " + notice.toStdString());
  const TWorkSession* session = FRun->Session();
  SWF->SetPageView(session ? QString::fromStdString(session->Folder().GetFilesRootPath(true)) : QString(), notice);
}

void TMainForm::ShowPageView(const QString& notice) {
  SetPageView(notice);
  if (BookIsShown()) MovieHostFollowsWindow();
}

void TMainForm::ShowBookView() {
  SWF->SetMovie(FRun->MoviePath());
  if (BookIsShown()) MovieHostFollowsWindow();
}

void TMainForm::SetWindowAlpha(int alpha) { setWindowOpacity(alpha / 255.0); }

bool TMainForm::HasBorder() const { return !windowFlags().testFlag(Qt::FramelessWindowHint); }

void TMainForm::SetBorder(bool border) {
  const bool visible = isVisible();
  setWindowFlag(Qt::FramelessWindowHint, !border);
  if (visible) show(); // changing the flags hides the window
}

void TMainForm::miFullscreenClick() {
  const QSize screen = PrimaryScreenSize();
  const int cx = screen.width();
  const int cy = screen.height();
  if (HasBorder()) {
    SetBorder(false);
    setGeometry(0, 0, cx, cy);
  } else {
    // Leaving full screen always gives a 900 x 600 window centred on the
    // primary screen, whatever size the window had before.
    SetBorder(true);
    resize(900, 600);
    move((cx - 900) / 2, (cy - 600) / 2);
  }
  MovieHostFollowsWindow();
}

void TMainForm::FormKeyDown(int key) {
  if (key == Qt::Key_Escape && !HasBorder()) miFullscreenClick();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) {
    // The reader's last input, which a link of the movie must follow.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && (widget == this || isAncestorOf(widget))) FLastInput.start();
  }
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && (widget == this || isAncestorOf(widget)) &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      FormKeyDown(static_cast<QKeyEvent*>(event)->key());
  }
  return false; // every key also goes on to the movie
}

void TMainForm::contextMenuEvent(QContextMenuEvent* event) { PopupMenu(event->globalPos()); }

void TMainForm::PopupMenu(const QPoint& globalPos) {
  // The menu belongs to the movie: while the progress panel covers it (the
  // book is loading, or could not be opened) there is none.
  if (!BookIsShown()) return;
  const bool pages = SWF->PageViewShown();
  miPageView->setVisible(!pages);
  miBookView->setVisible(pages && FRun->HasMovie());
  PopupMenu1->popup(globalPos);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Pnl->setGeometry(rect());
  // The sizes the window passes through on its way to full screen would
  // each make the movie lay out and draw again.
  if (FMovieSizeAhead.isEmpty()) SWF->setGeometry(rect());
  else if (BookIsShown() && size() == FMovieSizeAhead) MovieFollowsWindowSize();
}

void TMainForm::miExitClick() { close(); }

void TMainForm::SWFFlashCall(const QString& name, const QString& request) {
  if (TogglesFullScreen(name.toStdString(), request.toStdString())) ChangeDisplay("toggle");
}

void TMainForm::ChangeDisplay(const char* request) {
  const TDisplayChange change = DisplayChangeFor(request, !HasBorder());
  if (change != TDisplayChange::None) miFullscreenClick();
  else SWF->SetFullScreen(!HasBorder());
}

void TMainForm::ConnectMovieHost() {
  connect(SWF, &TMovieHost::Diagnostic, this, [](const QString& line) { LogMessage(line.toStdString()); });
  connect(SWF, &TMovieHost::FullScreenRequested, this, &TMainForm::SWFFullScreenRequest);
  connect(SWF, &TMovieHost::ContextMenuRequested, this, [this](const QPoint& globalPos) { PopupMenu(globalPos); });
  // A movie that cannot load or run gives way to the page view, once the
  // page that reported it has finished its call.
  connect(
      SWF, &TMovieHost::MovieFailed, this,
      [this](const QString& message) {
        if (!BookIsShown() || SWF->PageViewShown() || SWF->Movie().isEmpty()) return;
        ShowPageView("The book's own view could not run (" + message.left(200) + "); showing its pages.");
      },
      Qt::QueuedConnection);
}

void TMainForm::MovieHostFollowsWindow() {
  SWF->SetFullScreen(!HasBorder());
  if (!Pnl->isVisible() && !Closing()) SWF->TakeKeyboard();
}

void TMainForm::SWFFullScreenRequest(bool enter) {
  // Until the book is shown the window stays as it is. A book shown as an
  // ordinary window takes the movie's last request then, and the movie
  // hears now that it is granted; a screen saver stays full screen, which
  // the movie has already been told.
  const TBookRun::TPhase phase = FRun->Phase();
  if (phase == TBookRun::TPhase::NotStarted || phase == TBookRun::TPhase::Unpacking ||
      phase == TBookRun::TPhase::WaitingForFirstFrame) {
    if (RunMode() == TRunMode::Normal && phase == TBookRun::TPhase::WaitingForFirstFrame) {
      FAskedAhead = enter;
      SWF->SetFullScreen(enter);
    } else {
      SWF->SetFullScreen(SWF->FullScreen());
    }
    return;
  }
  ChangeDisplay(enter ? "fullScreen" : "normal");
}

void TMainForm::OpenLink(const QUrl& url) {
  if (Closing()) return;
  const long long sinceInput = FLastInput.isValid() ? FLastInput.elapsed() : -1;
  const std::string refusal =
      LinkRefusal(url.toString().toStdString(), sinceInput, RunMode() == TRunMode::ScreenSaver);
  if (refusal.empty()) QDesktopServices::openUrl(url);
  else SWF->Report("Link", url.toString() + ": " + QString::fromStdString(refusal));
}

void TMainForm::closeEvent(QCloseEvent* event) {
  FormClose();
  // The work folder goes as soon as the window does; the loader is awaited
  // while its reports are still handled.
  FormDestroy();
  event->accept();
}

void TMainForm::FormClose() {
  FRun->Close();
  if (FScreenSaverFilter != nullptr) {
    qApp->removeEventFilter(FScreenSaverFilter);
    FScreenSaverFilter->deleteLater();
    FScreenSaverFilter = nullptr;
  }
  if (FCursorHidden) {
    QApplication::restoreOverrideCursor();
    FCursorHidden = false;
  }
}

void TMainForm::FormDestroy() {
  // The work folder goes; the loader is awaited while its reports are still
  // handled.
  FRun->End();
}

TScreenSaverFilter::TScreenSaverFilter(QWidget* window, QPoint start, QObject* parent)
    : QObject(parent), FWindow(window), FStart(start) {}

bool TScreenSaverFilter::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
    FWindow->close();
    break;
  case QEvent::MouseButtonPress: {
    const auto button = static_cast<QMouseEvent*>(event)->button();
    if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) FWindow->close();
    break;
  }
  case QEvent::MouseMove: {
    const QPoint p = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (p.x() != FStart.x() && p.y() != FStart.y()) FWindow->close();
    break;
  }
  default:
    break;
  }
  return false;
}

} // namespace ldk
