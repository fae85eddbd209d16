// The program entry of a book executable: decides the run mode from the name
// it was started by and the first argument, keeps a second screen saver from
// starting, and runs the main window until it closes.
#include "app/RunMode.h"
#include "app/qt/CloseOnSignal.h"
#include "app/qt/Main.h"
#include "text/Locale.h"
#include "platform/moviehost/MovieHost.h"
#include "workfolder/VexaLog.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The file that carries the container: the program itself, whatever name
// or link it was started by.
std::string OwnPath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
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
    const TRunMode mode = DecideRunMode(startedName, firstArgument);
    if (mode == TRunMode::None) return 0;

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
    UseUserLocale();
    QApplication::setApplicationName("Leafdeck");
    QApplication::setDesktopFileName("leafdeck-player");
    QApplication::setWindowIcon(QIcon(":/leafdeck/leafdeck.svg"));

    // The window reads the book from the program's own file and asks the
    // started name again for the run mode when the book is shown.
    TMainForm form(ownPath, firstArgument, startedName);
    CloseOnSignal(&form);
    form.show();
    return app.exec();
  } catch (const std::exception& e) {
    LogMessage(std::string("[Application]: Error:") + e.what());
    std::fprintf(stderr, "leafdeck-player: %s\n", e.what());
    return 1;
  }
}
