#include "app/qt/BookOpener.h"

#include "container/ContainerProbe.h"
#include "moviehost/MovieHost.h"
#include "text/Errors.h"

#include <QBoxLayout>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace ldk {

namespace {

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// The first local file among the dropped or dragged URLs; empty if none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
  return {};
}

QBoxLayout* PanelLayout(QWidget* panel) { return qobject_cast<QBoxLayout*>(panel->layout()); }

} // namespace

// A book file opened here is always shown as an ordinary program, whatever
// its own name (a Windows book named .scr included).
TOpenerForm::TOpenerForm(std::string book, QWidget* parent)
    : TMainForm(Absolute(book), TRunMode::Normal, parent), FBook(Absolute(book)) {
  setAcceptDrops(true);
  // Drops onto the movie reach the window, not the web page.
  MovieHost()->setAcceptDrops(false);
  MovieHost()->View()->setAcceptDrops(false);
  connect(this, &TMainForm::BookShown, this, [this] {
    for (QWidget* child : MovieHost()->View()->findChildren<QWidget*>()) child->setAcceptDrops(false);
  });

  FOpenButton = new QPushButton(QStringLiteral("Open book…"), ProgressPanel());
  FOpenButton->setObjectName("OpenBook");
  FOpenButton->hide();
  connect(FOpenButton, &QPushButton::clicked, this, &TOpenerForm::ShowOpenDialog);
  PanelLayout(ProgressPanel())->addWidget(FOpenButton, 0, Qt::AlignLeft);
  connect(this, &TMainForm::LoadFailed, this, &TOpenerForm::OfferAnotherBook);
}

QString TOpenerForm::HintText() const { return FHint != nullptr ? FHint->text() : QString(); }

void TOpenerForm::StartLoader() {
  if (FBook.empty()) {
    setWindowTitle("Leafdeck");
    if (auto* bar = findChild<QProgressBar*>("pb")) bar->hide();
    FHint = new QLabel(
        "No book is open. Choose a book file with “Open book…” or drop one onto this window: a Leafdeck "
        "book, a Windows book (.exe, .scr) or a book container.",
        ProgressPanel());
    FHint->setObjectName("Hint");
    FHint->setWordWrap(true);
    FHint->setContentsMargins(8, 8, 8, 8);
    PanelLayout(ProgressPanel())->insertWidget(0, FHint);
    OfferAnotherBook();
    // The dialog comes up once the window is on screen.
    QTimer::singleShot(0, this, [this] {
      if (!Closing()) ShowOpenDialog();
    });
    return;
  }
  // Only ever read: a file that is no book is refused before the loader
  // reads it, with a reason the reader understands.
  std::error_code ec;
  const auto status = std::filesystem::status(FBook, ec);
  if (ec || !std::filesystem::exists(status)) throw Exception("Cannot open file \"" + FBook + "\": no such file");
  if (!std::filesystem::is_regular_file(status))
    throw Exception("Cannot open file \"" + FBook + "\": not a regular file");
  if (::access(FBook.c_str(), R_OK) != 0)
    throw Exception("Cannot open file \"" + FBook + "\": " + std::strerror(errno));
  if (const auto message = NoBookMessage(FBook)) throw Exception(*message);
  TMainForm::StartLoader();
}

void TOpenerForm::OfferAnotherBook() {
  // Below whatever the panel says, and large enough to be read.
  QBoxLayout* layout = PanelLayout(ProgressPanel());
  layout->removeWidget(FOpenButton);
  layout->addWidget(FOpenButton, 0, Qt::AlignLeft);
  FOpenButton->show();
  if (width() < 480 || height() < 140) {
    resize(std::max(width(), 480), std::max(height(), 140));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
    move((size.width() - width()) / 2, (size.height() - height()) / 2);
  }
}

void TOpenerForm::ShowOpenDialog() {
  if (FDialog == nullptr) {
    const QString folder = FBook.empty() ? QDir::homePath() : QFileInfo(QString::fromStdString(FBook)).absolutePath();
    FDialog = new QFileDialog(this, "Open book", folder);
    FDialog->setObjectName("OpenBookDialog");
    FDialog->setFileMode(QFileDialog::ExistingFile);
    FDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Books first: Windows book executables and screen savers, and Leafdeck
    // books as the docs name them; a book can be named anything, so all
    // files are a choice away.
    FDialog->setNameFilters({"Books (*.exe *.scr *.bin *.EXE *.SCR *.BIN)", "All files (*)"});
    FDialog->selectNameFilter(FDialog->nameFilters().front());
    connect(FDialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
      if (!file.isEmpty()) emit BookChosen(file);
    });
  }
  FDialog->open();
}

void TOpenerForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TOpenerForm::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  emit BookChosen(file);
}

TBookOpener::TBookOpener(QObject* parent) : QObject(parent) {}

TBookOpener::~TBookOpener() {
  if (FForm) {
    FForm->close();
    delete FForm.data();
  }
}

void TBookOpener::Open(const QString& book) {
  auto* form = new TOpenerForm(book.toStdString());
  form->setAttribute(Qt::WA_DeleteOnClose);
  // Queued: the window the book was chosen in finishes that event first.
  connect(form, &TOpenerForm::BookChosen, this, &TBookOpener::Open, Qt::QueuedConnection);
  // Before it shows: a file that is no book fails as the window comes up.
  connect(form, &TMainForm::LoadFailed, this, [this, form](const QString& message) {
    if (form != FForm) return;
    FLastFailed = true;
    emit BookFailed(message);
  });
  QPointer<TOpenerForm> previous = FForm;
  FForm = form;
  FLastFailed = false;
  form->show();
  // The new window shows before the old one goes, so the program does not
  // end in between.
  if (previous) previous->close();
  emit FormOpened(form);
}

void TBookOpener::Close() {
  if (FForm) FForm->close();
}

} // namespace ldk
