// The program entry. A book executable (the player with a container
// appended) decides the run mode from the name it was started by and the
// first argument, keeps a second screen saver from starting, and runs the
// main window until it closes. The bare player, whose own file carries no
// container, is the book opener: `leafdeck-player [BOOK]`.
#include "app/DisplayCheck.h"
#include "app/OpenerArguments.h"
#include "app/RunMode.h"
#include "app/qt/BookOpener.h"
#include "app/qt/CloseOnSignal.h"
#include "app/qt/Main.h"
#include "container/ContainerProbe.h"
#include "log/VexaLog.h"
#include "moviehost/MovieHost.h"
#include "moviehost/SavedData.h"
#include "text/Locale.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The file that carries the container: the program itself, whatever name
// or link it was started by.
std::string OwnPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// A book that cannot be opened, on standard error as the window says it.
void ReportFailure(const QString& message) {
  std::fprintf(stderr, "leafdeck-player: This book cannot be opened: %s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Without a display Qt would abort with advice to reinstall the program:
// the reason is said instead, on standard error, before Qt is asked.
bool HasDisplay(const std::vector<std::string>& qtArguments) {
  const std::string missing = ldk::MissingDisplay(ldk::CurrentDisplayEnvironment(qtArguments));
  if (missing.empty()) return true;
  std::fprintf(stderr, "leafdeck-player: %s\n", missing.c_str());
  return false;
}

void SetUpApplication() {
  ldk::UseUserLocale();
  QApplication::setApplicationName("Leafdeck");
  QApplication::setDesktopFileName("leafdeck-player");
  QApplication::setWindowIcon(QIcon(":/leafdeck/leafdeck.svg"));
}

// The bare player: its options are answered before any display is needed;
// then one opener window at a time, on the named book or on none.
int RunBookOpener(int argc, char** argv) {
  using namespace ldk;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const TOpenerArguments parsed = ParseOpenerArguments(args);
  switch (parsed.Action) {
  case TOpenerArguments::TAction::Help:
    std::fputs(OpenerHelpText().c_str(), stdout);
    return 0;
  case TOpenerArguments::TAction::Version:
    std::fputs(OpenerVersionText().c_str(), stdout);
    return 0;
  case TOpenerArguments::TAction::ForgetSavedData: {
    TSavedData saved(TSavedData::DefaultFolder());
    QString why;
    if (!saved.Forget(&why)) {
      std::fprintf(stderr, "leafdeck-player: cannot remove the saved data: %s\n", why.toLocal8Bit().constData());
      return 1;
    }
    std::printf("leafdeck-player: no saved data is left in %s\n", saved.Folder().toLocal8Bit().constData());
    return 0;
  }
  case TOpenerArguments::TAction::UsageError:
    std::fprintf(stderr, "leafdeck-player: %s\nTry 'leafdeck-player --help' for more information.\n",
                 parsed.Error.c_str());
    return UsageExitCode;
  case TOpenerArguments::TAction::Open:
    break;
  }
  // Only the program's name goes to Qt: every argument has been read above.
  if (!HasDisplay({})) return 1;
  PrepareMovieHost();
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  SetUpApplication();
  TBookOpener opener;
  CloseOnSignal(&opener, [&opener] { opener.Close(); });
  // A book that cannot be opened is said in the window, and also where a
  // terminal sees it; the exit code says whether the book last shown could
  // be opened.
  QObject::connect(&opener, &TBookOpener::BookFailed, &opener, &ReportFailure);
  opener.Open(QString::fromStdString(parsed.Book));
  const int code = app.exec();
  return code != 0 ? code : opener.LastFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  using namespace ldk;
  try {
    const std::string ownPath = OwnPath();
    // The run mode goes by the name the reader started, not by the file it
    // resolves to: a link named book.scr to a book is a screen saver.
    const std::string startedName = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    const std::string firstArgument = argc > 1 ? argv[1] : "";
    const TRunMode mode = DecideRunMode(startedName, ownPath, firstArgument);
    if (mode == TRunMode::None) return 0;
    // A book executable carries its container at the end of its own file;
    // the bare player does not, whatever either is named. Run as an ordinary
    // program, the bare player opens book files. (Named as a screen saver and
    // started with /S it has nothing to show, and says so as a book
    // executable without a book would.) A book cut short is no bare player:
    // it says that it is damaged, as a book that cannot be opened does.
    const TContainerPresence own = ProbeContainer(ownPath).Presence;
    if (mode == TRunMode::Normal && own != TContainerPresence::Carried && own != TContainerPresence::Damaged)
      return RunBookOpener(argc, argv);
    // Every argument goes to Qt here, as to the classic application object.
    if (!HasDisplay(std::vector<std::string>(argv, argv + argc))) return 1;

    // The guard lives until the process ends; its existence alone keeps a
    // second screen saver from starting. Only another screen saver holding
    // it stops this one: a guard that cannot be made is reported, and the
    // screen saver runs without it. Standard error is the only place for
    // that report: the run's log is made when the window is first shown.
    TLockAttempt guard;
    if (mode == TRunMode::ScreenSaver) {
      guard = AcquireScreenSaverGuard();
      if (guard.Outcome == TLockOutcome::HeldElsewhere) return 0;
      if (guard.Outcome == TLockOutcome::Failed)
        std::fprintf(stderr, "leafdeck-player: %s; the screen saver runs without its single-instance guard\n",
                     guard.Error.c_str());
    }

    PrepareMovieHost();
    QApplication app(argc, argv);
    SetUpApplication();

    // The window reads the book from the program's own file and shows it as
    // the run mode says.
    TMainForm form(ownPath, mode);
    CloseOnSignal(&form);
    // A book that cannot be opened is said in the window, and also where a
    // terminal sees it, and in the exit code.
    bool failed = false;
    QObject::connect(&form, &TMainForm::LoadFailed, &form, [&failed](const QString& message) {
      ReportFailure(message);
      failed = true;
    });
    form.show();
    const int code = app.exec();
    return code != 0 ? code : failed ? 1 : 0;
  } catch (const std::exception& e) {
    LogMessage(std::string("[Application]: Error:") + e.what());
    std::fprintf(stderr, "leafdeck-player: %s\n", e.what());
    return 1;
  }
}
