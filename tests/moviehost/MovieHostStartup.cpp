// Measures what the movie host costs with one renderer of the emulator: the
// time from process start to the first external call of a movie, and the
// time per frame of an animation that redraws the whole stage every frame.
//   moviehost_startup [--renderer NAME] [--frames N] [--script N] [MOVIE.swf]
// Prints "renderer NAME start MS frame MS". Without a movie it writes one
// into a scratch folder first: 400 overlapping rectangles in a clip that
// turns by 3 degrees a frame, at 120 frames a second, reporting getTimer()
// every 30 frames. With --script N each frame also runs N rounds of a loop
// of arithmetic in ActionScript, so that the time per frame also shows how
// fast the emulator runs a movie's scripts. Times from different runs on a shared machine vary:
// compare the renderers with tests/moviehost/renderer-cost, which runs them
// alternately and prints ratios.
#include "moviehost/MovieHost.h"

#include "SwfMovie.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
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

void WriteAnimation(const std::string& path, int scriptRounds) {
  using namespace ldk::swf;
  TSwfMovie m(640, 480, 120.0, 8);
  m.SetBackground({255, 255, 255});
  TSwfSprite turning;
  for (int i = 0; i < 400; ++i) {
    const TRgb colour{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 53)};
    turning.PlaceObject(m.DefineRectangle(120 + i % 80, 90 + i % 50, colour), static_cast<uint16_t>(i + 1),
                        (i * 29) % 400 - 200, (i * 17) % 300 - 150);
  }
  turning.ShowFrame();
  m.PlaceObject(m.DefineSprite(turning), 1, 320, 240, "s");
  // Every frame: s._rotation += 3; n += 1; every 30th frame report getTimer().
  TActions step;
  if (scriptRounds > 0) {
    // for (i = 0; i < rounds; i++) acc = (acc + i * 3) % 1000;
    step.SetVariable("i", 0);
    const auto top = step.NewLabel();
    const auto done = step.NewLabel();
    step.Mark(top);
    step.PushPath("i").Push({scriptRounds}).Op(TActionCode::Less2).Op(TActionCode::Not).If(done);
    step.SetComputed("acc", TActions()
                                .PushPath("acc")
                                .PushPath("i")
                                .Push({3})
                                .Op(TActionCode::Multiply)
                                .Op(TActionCode::Add2)
                                .Push({1000})
                                .Op(TActionCode::Modulo));
    step.SetComputed("i", TActions().PushPath("i").Push({1}).Op(TActionCode::Add2));
    step.Jump(top);
    step.Mark(done);
  }
  step.SetComputed("s._rotation", TActions().PushPath("s._rotation").Push({3}).Op(TActionCode::Add2));
  step.SetComputed("n", TActions().PushPath("n").Push({1}).Op(TActionCode::Add2));
  const auto skip = step.NewLabel();
  step.PushPath("n").Push({30}).Op(TActionCode::Modulo).Push({0}).Op(TActionCode::Equals2).Op(TActionCode::Not).If(skip);
  step.SetComputed("t", TActions().Op(TActionCode::GetTime));
  step.CallExternal("tick", {TVariable{"t"}});
  step.Mark(skip);
  // Frame 1 starts; frames 2 and 3 loop.
  m.DoAction(TActions().SetVariable("n", 0).SetVariable("acc", 0).CallExternal("ready"));
  m.ShowFrame();
  m.DoAction(step);
  m.ShowFrame();
  TActions back = step;
  back.GotoFrame(1).Op(TActionCode::Play);
  m.DoAction(back);
  m.ShowFrame();
  m.Save(path, TCompression::Zlib);
}

} // namespace

int main(int argc, char** argv) {
  QString renderer;
  QString movie;
  int frames = 300;
  int scriptRounds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) renderer = argv[++i];
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) scriptRounds = std::atoi(argv[++i]);
    else movie = QString::fromLocal8Bit(argv[i]);
  }
  ldk::PrepareMovieHost();
  QApplication app(argc, argv);
  QTemporaryDir scratch;
  if (movie.isEmpty()) {
    movie = scratch.filePath("book.swf");
    WriteAnimation(movie.toStdString(), scriptRounds);
  }
  ldk::TMovieHost host;
  host.SetPreferredRenderer(renderer);
  host.resize(1024, 768);
  host.show();
  double start = -1;
  QString used = renderer.isEmpty() ? QStringLiteral("default") : renderer;
  QList<double> ticks;
  QObject::connect(&host, &ldk::TMovieHost::Diagnostic, [&](const QString& line) {
    if (line.startsWith("[Movie]: Renderer: ")) used = line.mid(19);
  });
  QObject::connect(&host, &ldk::TMovieHost::FlashCall, [&](const QString&, const QString& request) {
    if (start < 0) start = MillisecondsSinceStart();
    static const QRegularExpression tick("name=\"tick\".*<number>([0-9.]+)</number>");
    const auto match = tick.match(request);
    if (match.hasMatch()) ticks << match.captured(1).toDouble();
    // The first tick comes after the start's frames; measure from there.
    if (ticks.size() > 1 && (ticks.size() - 1) * 30 >= frames) {
      const double frameMs = (ticks.last() - ticks.first()) / ((ticks.size() - 1) * 30.0);
      std::printf("renderer %s start %.0f frame %.2f\n", qPrintable(used), start, frameMs);
      std::fflush(stdout);
      app.exit(0);
    }
    if (!request.contains("\"tick\"") && !request.contains("\"ready\"")) {
      std::printf("renderer %s start %.0f\n", qPrintable(used), start);
      app.exit(0);
    }
  });
  QTimer::singleShot(120000, [&] {
    std::fprintf(stderr, "no result within 120 s\n");
    app.exit(1);
  });
  host.SetMovie(movie);
  return app.exec();
}
