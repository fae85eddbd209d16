// leafdeck-webview-floor: the least the player's web engine needs to put a
// picture on the screen. A window covering the screen, with the same engine
// settings as the movie host, shows one page that holds nothing but a
// picture. bench/first-frame.py times it beside the player.
//
//   leafdeck-webview-floor PICTURE
#include "moviehost/MovieHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2 || QString::fromLocal8Bit(argv[1]).startsWith(QLatin1String("-"))) {
    std::fprintf(stderr, "usage: leafdeck-webview-floor PICTURE\n"
                         "Shows PICTURE in a web view covering the screen, until the program is stopped.\n");
    return argc == 2 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--help") ? 0 : 2;
  }
  ldk::PrepareMovieHost();
  QApplication app(argc, argv);
  const QFileInfo picture(QString::fromLocal8Bit(argv[1]));
  QWebEngineView view;
  view.setHtml(QStringLiteral("<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">"
                              "<img src=\"%1\" style=\"display:block;width:100vw;height:100vh;object-fit:contain\">"
                              "</body></html>")
                   .arg(picture.fileName().toHtmlEscaped()),
               QUrl::fromLocalFile(picture.absolutePath() + QLatin1Char('/')));
  // As the player's window does: the screen's size, then full screen (with
  // no window manager, as under Xvfb, only the first takes effect).
  view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  view.showFullScreen();
  return app.exec();
}
