// Measures the time from process start to the first external call of a small
// movie in the movie host. Prints the milliseconds and exits.
//   moviehost_startup [MOVIE.swf]
// Without a movie it writes one into a scratch folder first.
#include "platform/moviehost/MovieHost.h"

#include "SwfMovie.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds since this process started, from its start time in /proc.
double MillisecondsSinceStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22 (start time in clock ticks since boot) counts from after the
  // command name, which may hold blanks.
  size_t p = text.rfind(')');
  for (int field = 2; field < 22 && p != std::string::npos; ++field) p = text.find(' ', p + 1);
  const double startTicks = std::stod(text.substr(p + 1));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return nowMs - startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
  ldk::PrepareMovieHost();
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  QString movie = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (movie.isEmpty()) {
    ldk::swf::TSwfMovie m(320, 240);
    m.SetBackground({255, 255, 255});
    m.PlaceObject(m.DefineRectangle(100, 100, {0, 0, 255}), 1, 10, 10);
    m.DoAction(ldk::swf::TActions().CallExternal("ready"));
    m.ShowFrame();
    movie = scratch.filePath("book.swf");
    m.Save(movie.toStdString(), ldk::swf::TCompression::Zlib);
  }
  ldk::TMovieHost host;
  host.resize(640, 480);
  host.show();
  QObject::connect(&host, &ldk::TMovieHost::FlashCall, [&](const QString& request) {
    std::printf("%.0f ms %s\n", MillisecondsSinceStart(), qPrintable(request));
    std::fflush(stdout);
    app.exit(0);
  });
  QTimer::singleShot(60000, [&] {
    std::fprintf(stderr, "no external call within 60 s\n");
    app.exit(1);
  });
  host.SetMovie(movie);
  return app.exec();
}
