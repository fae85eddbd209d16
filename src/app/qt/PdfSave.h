#pragma once
// One "Save as PDF…" of the shown book, off the main thread: the book's
// document written from the work folder the player unpacked it into
// (pdfexport/UnpackedBookPdf.h), its later chapters' large pictures read
// from the container in the player's own file. It is written beside its
// name and takes the name on this object's thread only when it is whole and
// the save was not cancelled, so that a failed or cancelled save leaves
// nothing. Its progress and its end are reported on this object's thread.
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <string>
#include <thread>

namespace ldk {

class TPdfSave : public QObject {
  Q_OBJECT
public:
  // book: the file that carries the container; files: the work folder's
  // files/, which outlives this; out: the document's name.
  TPdfSave(std::string book, std::string files, std::string out, QObject* parent = nullptr);
  // A save that has not ended is cancelled and awaited (at most one page's
  // time); it leaves nothing.
  ~TPdfSave() override;
  TPdfSave(const TPdfSave&) = delete;
  TPdfSave& operator=(const TPdfSave&) = delete;

  void Start();
  // Stops the save at its next page; one already whole is not kept.
  void Cancel() { FCancelled = true; }
  const std::string& Out() const { return FOut; }

signals:
  // done of total pages written.
  void Progress(int done, int total);
  // The end, once: pages written and kept at Out() (failure empty and not
  // cancelled), or the failure's text, or cancelled; nothing is left at
  // Out() but on success. warnings: what the document leaves out or shows
  // otherwise.
  void Finished(int pages, const QString& failure, bool cancelled, const QStringList& warnings);

private:
  class TListener;
  void Run();
  void End(int pages, const QString& failure, const QStringList& warnings);

  std::string FBook, FFiles, FOut;
  std::thread FThread;
  std::atomic<bool> FCancelled = false;
  bool FEnded = false;
};

} // namespace ldk
