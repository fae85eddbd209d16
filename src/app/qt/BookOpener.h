#pragma once
// The bare player as a book opener. It carries no book of its own, so it
// opens the container at the end of a book file the reader names, chooses
// in the "Open book…" dialog or drops onto the window. Each book runs in a
// window of its own, exactly as in a book executable (work folder, log,
// messages, cleanup); a book that cannot be opened leaves its window showing
// why, with the way to another file.
#include "app/qt/Main.h"

#include <QObject>
#include <QPointer>

#include <string>

class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QLabel;
class QPushButton;

namespace ldk {

class TOpenerForm : public TMainForm {
  Q_OBJECT
public:
  // book: the file whose container is opened, only ever read; empty: none
  // yet, the window asks for one.
  explicit TOpenerForm(std::string book, QWidget* parent = nullptr);

  const std::string& Book() const { return FBook; }
  // The button that opens the dialog: shown without a book and when the book
  // cannot be opened.
  QPushButton* OpenButton() const { return FOpenButton; }
  // What the window says while no book is open; empty otherwise.
  QString HintText() const;
  // The "Open book…" dialog, window-modal; none before it was first opened.
  QFileDialog* OpenDialog() const { return FDialog; }
  void ShowOpenDialog();

signals:
  // The reader chose (or dropped) a file to open in place of this window's.
  void BookChosen(const QString& path);

protected:
  // Without a book: the hint and the dialog. With one that carries no
  // container: an error. Otherwise the book's loader, as in a book
  // executable.
  void StartLoader() override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void OfferAnotherBook();

  std::string FBook;
  QPushButton* FOpenButton = nullptr;
  QLabel* FHint = nullptr;
  QFileDialog* FDialog = nullptr;
};

// Keeps one opener window on screen: a chosen book replaces the window it
// was chosen in, which closes (and removes its work folder) once the new
// one shows.
class TBookOpener : public QObject {
  Q_OBJECT
public:
  explicit TBookOpener(QObject* parent = nullptr);
  ~TBookOpener() override;

  // Shows a window on book (empty: none yet).
  void Open(const QString& book);
  // The window on screen; null once it has closed.
  TOpenerForm* Form() const { return FForm; }
  // True when the book of the window last opened could not be opened.
  bool LastFailed() const { return FLastFailed; }
  // Closes the window on screen.
  void Close();

signals:
  // A new window is on screen.
  void FormOpened(TOpenerForm* form);
  // The book of the window on screen cannot be opened; the window says why.
  void BookFailed(const QString& message);

private:
  QPointer<TOpenerForm> FForm;
  bool FLastFailed = false;
};

} // namespace ldk
