/*
 * Runs one PDF export on a worker thread and settles its outcome on the thread that owns the
 * object. Start launches Run, which writes the document and posts the result to End; End then
 * keeps or discards the output and emits Finished. Both threads share the atomic FCancelled, which
 * stops the writing from inside the progress callback.
 */
#include "app/qt/PdfSave.h"

#include "pdfexport/UnpackedBookPdf.h"
#include "text/Errors.h"

#include <QMetaObject>

namespace ldk {

namespace {

class TCancelled : public Exception {
public:
  TCancelled() : Exception("Cancelled") {}
};

} // namespace

// The document's reports, on the save's thread: progress goes to the save's
// own thread, a cancel stops the document at its next page.
class TPdfSave::TListener : public IBookPdfListener {
public:
  explicit TListener(TPdfSave& save) : FSave(save) {}
  QStringList Warnings;
  void Warning(const std::string& text) override { Warnings << QString::fromStdString(text); }
  void Progress(int done, int total) override {
    // The exception unwinds Write. End tests FCancelled before the failure text, so this text is
    // never reported as an error.
    if (FSave.FCancelled) throw TCancelled();
    QMetaObject::invokeMethod(&FSave, [save = &FSave, done, total] { emit save->Progress(done, total); },
                              Qt::QueuedConnection);
  }

private:
  TPdfSave& FSave;
};

TPdfSave::TPdfSave(std::string book, std::string files, std::string out, QObject* parent)
    : QObject(parent), FBook(std::move(book)), FFiles(std::move(files)), FOut(std::move(out)) {}

TPdfSave::~TPdfSave() {
  FCancelled = true;
  if (FThread.joinable()) FThread.join();
  // Its end, posted to this object, goes with it: what was written goes too.
  if (!FEnded) TUnpackedBookPdf::Discard(FOut);
}

void TPdfSave::Start() {
  // A thread that has ended stays joinable until the destructor joins it, so one object runs at
  // most one save.
  if (FThread.joinable()) return;
  FThread = std::thread([this] { Run(); });
}

void TPdfSave::Run() {
  TListener listener(*this);
  int pages = 0;
  QString failure;
  try {
    const TUnpackedBookPdf document(FBook, FFiles);
    pages = document.Write(FOut, listener);
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  // The warnings are copied into the call because the listener dies when Run returns.
  QMetaObject::invokeMethod(
      this, [this, pages, failure, warnings = listener.Warnings] { End(pages, failure, warnings); },
      Qt::QueuedConnection);
}

void TPdfSave::End(int pages, const QString& failure, const QStringList& warnings) {
  // Tells the destructor that the output is already settled, so that it does not discard a kept
  // document.
  FEnded = true;
  if (FCancelled) {
    TUnpackedBookPdf::Discard(FOut);
    emit Finished(0, QString(), true, warnings);
    return;
  }
  if (!failure.isEmpty()) {
    emit Finished(0, failure, false, warnings);
    return;
  }
  try {
    TUnpackedBookPdf::Keep(FOut);
  } catch (const std::exception& e) {
    emit Finished(0, QString::fromStdString(e.what()), false, warnings);
    return;
  }
  emit Finished(pages, QString(), false, warnings);
}

} // namespace ldk
