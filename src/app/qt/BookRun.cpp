#include "app/qt/BookRun.h"

#include "container/Layout.h"
#include "text/Errors.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace ldk {

namespace {

// Runs f on target's thread: at once when called there, otherwise with the
// calling thread waiting until it has run.
template <class F> void RunOnThreadOf(QObject* target, F f) {
  if (QThread::currentThread() == target->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(target, std::move(f), Qt::BlockingQueuedConnection);
}

} // namespace

class TBookRun::TReports : public ILoaderListener {
public:
  explicit TReports(TBookRun* run) : FRun(run) {}
  void Caption(const std::string& text) override;
  void Progress(int32_t done, int32_t total) override;
  void Done() override;
  void Notice(const std::string& text) override;
  void Finished(const std::optional<std::string>& failure) override;

private:
  TBookRun* FRun;
};

TBookRun::TBookRun(std::string ownPath, std::unique_ptr<TWaitTimer> waitTimer, QObject* parent)
    : QObject(parent), FOwnPath(std::move(ownPath)),
      FFirstFrameWait(waitTimer ? std::move(waitTimer) : std::make_unique<TEventLoopTimer>()),
      FReports(std::make_unique<TReports>(this)) {}

TBookRun::~TBookRun() { End(); }

ILoaderListener& TBookRun::Listener() { return *FReports; }

QString TBookRun::MoviePath() const {
  return FSession ? QString::fromStdString(FSession->Folder().FilesPath(layout::Preloader())) : QString();
}

bool TBookRun::HasMovie() const { return QFileInfo::exists(MoviePath()); }

void TBookRun::StartSession() { FSession = TWorkSession::StartRun(); }

std::unique_ptr<TLoadProjectThread> TBookRun::MakeLoader(ILoaderListener* listener) {
  return std::make_unique<TLoadProjectThread>(listener, FSession->Folder(), FOwnPath);
}

void TBookRun::StartLoader() {
  if (!FSession) throw Exception("The book has no work folder to unpack into");
  FLoader = MakeLoader(FReports.get());
  FLoader->Start();
  // The loader's first reports wait for this thread, which sets the phase
  // before it handles them.
  SetPhase(TPhase::Unpacking);
}

void TBookRun::SetPhase(TPhase phase) {
  if (FPhase == phase) return;
  FPhase = phase;
  emit PhaseChanged(phase);
}

void TBookRun::TReports::Caption(const std::string& text) {
  // The text lives only for the call, which the loader waits out.
  RunOnThreadOf(FRun, [run = FRun, &text] { emit run->CaptionChanged(QString::fromUtf8(text.c_str())); });
}

void TBookRun::TReports::Progress(int32_t done, int32_t total) {
  RunOnThreadOf(FRun, [run = FRun, done, total] {
    // A total of 0 or less would divide by zero.
    if (total <= 0) return;
    emit run->ProgressChanged(static_cast<int32_t>(static_cast<uint32_t>(done) * 100u) / total);
  });
}

void TBookRun::TReports::Done() {
  RunOnThreadOf(FRun, [run = FRun] { run->Unpacked(); });
}

void TBookRun::TReports::Notice(const std::string& text) {
  // The reader reads it while the unpacking goes on.
  const QString copy = QString::fromStdString(text);
  QMetaObject::invokeMethod(FRun, [run = FRun, copy] { emit run->NoticeArrived(copy); }, Qt::QueuedConnection);
}

void TBookRun::TReports::Finished(const std::optional<std::string>& failure) {
  auto ended = [run = FRun, failure] {
    if (run->FLoaderWait != nullptr) run->FLoaderWait->quit();
    if (failure) run->Fail(QString::fromStdString(*failure));
  };
  if (QThread::currentThread() == FRun->thread()) ended();
  else QMetaObject::invokeMethod(FRun, ended, Qt::QueuedConnection);
}

void TBookRun::Unpacked() {
  // A book unpacked while the window closes is not shown any more.
  if (FPhase != TPhase::Unpacking) return;
  // Screen saver or not, a book without a movie of its own shows its pages.
  if (!HasMovie()) {
    ShowBook();
    return;
  }
  // The reader sees the progress until the movie has drawn its first frame,
  // never a white or empty window in between; a movie that draws nothing
  // (or fails to load) is shown after a bounded wait.
  StartFirstFrameWait(FEmulatorReady || !FStartedAhead ? FirstFrameWaitMs : FirstFrameCapMs);
  SetPhase(TPhase::WaitingForFirstFrame);
}

void TBookRun::EmulatorReady() {
  FEmulatorReady = true;
  if (FFirstFrameWait->RemainingMs() > FirstFrameWaitMs) StartFirstFrameWait(FirstFrameWaitMs);
}

void TBookRun::FirstFrameDrawn() {
  if (FPhase == TPhase::WaitingForFirstFrame) ShowBook();
}

void TBookRun::StartFirstFrameWait(int ms) {
  FFirstFrameWait->Start(ms, [this] { ShowBook(); });
}

void TBookRun::StopFirstFrameWait() { FFirstFrameWait->Stop(); }

void TBookRun::ShowBook() {
  StopFirstFrameWait();
  if (FPhase != TPhase::Unpacking && FPhase != TPhase::WaitingForFirstFrame) return;
  SetPhase(TPhase::Shown);
}

void TBookRun::Fail(const QString& message) {
  if (Closing()) return;
  if (FPhase == TPhase::NotStarted || FPhase == TPhase::Unpacking) SetPhase(TPhase::Failed);
  emit Failed(message);
}

void TBookRun::Close() {
  if (Closing()) return;
  StopFirstFrameWait();
  SetPhase(TPhase::Closing);
}

void TBookRun::End() {
  if (FPhase == TPhase::Ended) return;
  StopFirstFrameWait();
  SetPhase(TPhase::Ended);
  if (FSession) FSession->DeleteFolder();
  if (FLoader) {
    WaitForLoader();
    FLoader.reset();
  }
  // Files the loader wrote after the first deletion go as well, then the
  // lock.
  FSession.reset();
}

void TBookRun::WaitForLoader() {
  if (!FLoader->Started()) return;
  QEventLoop loop;
  // The loader's end wakes the loop; the timer covers an end that came
  // between the check below and the loop being set.
  FLoaderWait = &loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (FLoader->Finished()) loop.quit();
  });
  poll.start(50);
  if (!FLoader->Finished()) loop.exec();
  poll.stop();
  FLoaderWait = nullptr;
  FLoader->WaitFor();
}

} // namespace ldk
