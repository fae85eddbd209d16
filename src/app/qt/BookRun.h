#pragma once
// One run of a book, without widgets: the run's work folder, the loader
// thread that unpacks the book into it, what the loader reports, and the
// wait for the movie's first frame once the book is unpacked. It goes
// through one phase after another (TPhase) and says so; the window shows
// what it reports and tells it what the movie host does.
//
// The loader's reports come on the loader's thread and reach this object's
// thread (the main thread) as typed signals: caption, progress and done
// keep the loader waiting until they are handled, a notice and the end of
// the loader do not.
#include "app/LoadProjectThread.h"
#include "app/qt/WaitTimer.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QEventLoop;

namespace ldk {

class TWorkSession;

class TBookRun : public QObject {
  Q_OBJECT
public:
  enum class TPhase {
    // Nothing unpacks yet; the work folder may be there already.
    NotStarted,
    // The loader unpacks the book; caption and progress arrive.
    Unpacking,
    // Unpacked; the movie loads behind the progress until its first frame.
    WaitingForFirstFrame,
    // The book is shown.
    Shown,
    // The book cannot be opened: the window says why until it is closed.
    Failed,
    // The window closes; nothing more is shown.
    Closing,
    // The work folder is deleted and the loader awaited and released.
    Ended,
  };
  Q_ENUM(TPhase)

  // Longest wait for the movie's first frame before the book is shown
  // anyway: from the done report or, when the emulator started ahead was
  // not ready by then, from when it is; never longer than FirstFrameCapMs
  // after the done report.
  static constexpr int FirstFrameWaitMs = 3000;
  static constexpr int FirstFrameCapMs = 20000;

  // ownPath: the file that carries the book's container; waitTimer: the
  // first-frame wait's, one on this thread's event loop when none is given.
  explicit TBookRun(std::string ownPath, std::unique_ptr<TWaitTimer> waitTimer = nullptr, QObject* parent = nullptr);
  // Ends the run (End).
  ~TBookRun() override;

  TPhase Phase() const { return FPhase; }
  // From the first close request on.
  bool Closing() const { return FPhase == TPhase::Closing || FPhase == TPhase::Ended; }
  const std::string& OwnPath() const { return FOwnPath; }
  // The run's work folder; none before StartSession and after End.
  const TWorkSession* Session() const { return FSession.get(); }
  // The loader; none before StartLoader and after End.
  TLoadProjectThread* Loader() const { return FLoader.get(); }
  // The book's start movie in the work folder (files/book.swf; none without
  // the folder), and whether the unpacked book has one.
  QString MoviePath() const;
  bool HasMovie() const;
  // Where the loader's reports go. Reports made on this object's thread
  // (a test's) are handled at once.
  ILoaderListener& Listener();

  // The per-run folder in the temporary folder (after the folders of
  // killed runs there have gone), its tree, its lock and its log.
  void StartSession();
  // Starts the loader on the book: Unpacking. Raises when it cannot start.
  void StartLoader();
  // The book cannot be opened (also when starting it failed): Failed, and
  // the message reported, unless the run closes. After the done report
  // (the unpacking's last) the phase stays as it is.
  void Fail(const QString& message);
  // The window closes: Closing; the first-frame wait ends unanswered.
  void Close();
  // Deletes the work folder, waits for the loader while its reports are
  // still handled, releases it, then lets the session go (files the loader
  // wrote after the deletion, and the lock): Ended. Safe to call again.
  void End();

  // The movie page was started ahead of the movie, so its emulator may
  // become ready only after the book is unpacked.
  void SetStartedAhead(bool ahead) { FStartedAhead = ahead; }

public slots:
  // The page started ahead has the emulator ready.
  void EmulatorReady();
  // The movie has drawn its first frame, or could not load: while the run
  // waits for it, the book is shown.
  void FirstFrameDrawn();

signals:
  void PhaseChanged(ldk::TBookRun::TPhase phase);
  void CaptionChanged(const QString& caption);
  // Percent of the book unpacked, (done * 100) / total in 32 bits,
  // truncating; not reported for a total of 0 or less.
  void ProgressChanged(int percent);
  // A text for the reader from the unpacking.
  void NoticeArrived(const QString& text);
  void Failed(const QString& message);

protected:
  // The loader StartLoader starts: the real one on OwnPath into the
  // session's work folder, reporting to listener. A test may start another.
  virtual std::unique_ptr<TLoadProjectThread> MakeLoader(ILoaderListener* listener);

private:
  // Takes the loader's reports on the loader's thread to this one.
  class TReports;


  // The done report: the movie is waited for, or a book without one shown.
  void Unpacked();
  void ShowBook();
  void StartFirstFrameWait(int ms);
  void StopFirstFrameWait();
  void SetPhase(TPhase phase);
  // Waits until the loader's body has ended while this thread goes on
  // handling events, the loader's reports among them; then joins it.
  void WaitForLoader();

  std::string FOwnPath;
  TPhase FPhase = TPhase::NotStarted;
  std::unique_ptr<TWorkSession> FSession;
  std::unique_ptr<TLoadProjectThread> FLoader;
  std::unique_ptr<TWaitTimer> FFirstFrameWait;
  bool FStartedAhead = false;
  bool FEmulatorReady = false;
  QEventLoop* FLoaderWait = nullptr;
  std::unique_ptr<TReports> FReports;
};

} // namespace ldk
