/*
 * Serves a private URL scheme to the web engine: one function registers it, another builds the
 * address of the host page, and the handler answers the requests that page makes. Each GET path is
 * split and decoded by SplitServedPath and then goes one of two ways: "host" reads a resource
 * compiled into the program, "movie" reads a disk file that ResolveServedFile has found inside
 * FFolder. Other first segments fail as not found. The scheme has to be registered before the
 * QApplication exists, and movie files are found only after SetServedFolder has been given a
 * folder.
 */
#include "platform/moviehost/MovieScheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <filesystem>
#include <system_error>

namespace ldk {

namespace fs = std::filesystem;

void RegisterMovieScheme() {
  // A second call finds the scheme and returns; for an unknown name schemeByName gives a default
  // scheme whose name is empty.
  if (QWebEngineUrlScheme::schemeByName(MovieSchemeName).name() == MovieSchemeName) return;
  QWebEngineUrlScheme scheme(MovieSchemeName);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the emulator needs a secure context (audio worklets, wasm
  // streaming). CORS: the page reads the movie's files with XMLHttpRequest.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QString MovieHostPageUrl(const QString& fileName, unsigned serial) {
  QUrl url;
  url.setScheme(MovieSchemeName);
  url.setHost(MovieSchemeHost);
  url.setPath("/host/host.html");
  // A new serial changes the query, so the address differs in more than its fragment; a change of
  // the fragment alone would not load the page again.
  url.setQuery(QStringLiteral("n=%1").arg(serial));
  // Encoded first, so that a "#" or "%" in the name stays part of the fragment: "a#1.swf" becomes
  // "a%231.swf".
  if (!fileName.isEmpty()) url.setFragment(QString::fromLatin1(QUrl::toPercentEncoding(fileName)), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

std::optional<std::vector<std::string>> SplitServedPath(const std::string& encodedPath) {
  if (encodedPath.empty() || encodedPath[0] != '/') return std::nullopt;
  std::vector<std::string> segments;
  size_t start = 1;
  for (;;) {
    const size_t slash = encodedPath.find('/', start);
    const std::string raw = encodedPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Decoding comes after the cut at slashes and happens once: "%2e%2e" turns into ".." and is
    // refused below, and "a%2Fb" turns into "a/b" and is refused for its slash instead of becoming
    // two segments.
    const std::string segment = QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
    // The length 3 keeps the zero byte in the set. The test for an empty segment also refuses "/",
    // a doubled slash and a trailing one.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      return std::nullopt;
    segments.push_back(segment);
    if (slash == std::string::npos) return segments;
    start = slash + 1;
  }
}

std::optional<std::string> ResolveServedFile(const std::string& root, const std::vector<std::string>& segments) {
  if (root.empty() || segments.empty()) return std::nullopt;
  fs::path candidate(root);
  for (const std::string& s : segments) {
    if (s.empty() || s == "." || s == ".." || s.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      return std::nullopt;
    candidate /= s;
  }
  std::error_code ec;
  // canonical follows symbolic links and fails for a missing path, so the prefix test below judges
  // the real location. root must be canonical already, as base is only normalised: with a link in
  // root, no file would match.
  const fs::path real = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Component-wise prefix test: "/a/bc" is not inside "/a/b".
  fs::path base = fs::path(root).lexically_normal();
  if (!base.has_filename()) base = base.parent_path(); // a trailing "/"
  auto r = real.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return std::nullopt;
  if (r == real.end()) return std::nullopt; // the folder itself
  if (!fs::is_regular_file(real, ec) || ec) return std::nullopt;
  return real.string();
}

QString MimeTypeOf(const QString& fileName) {
  static const struct {
    const char* Ext;
    const char* Mime;
  } types[] = {
      {"html", "text/html"},     {"js", "text/javascript"},   {"css", "text/css"},
      {"wasm", "application/wasm"}, {"swf", "application/x-shockwave-flash"},
      {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},      {"png", "image/png"},
      {"gif", "image/gif"},      {"mp3", "audio/mpeg"},       {"xml", "text/xml"},
      {"txt", "text/plain"},     {"json", "application/json"}, {"flv", "video/x-flv"},
  };
  const QString ext = QFileInfo(fileName).suffix().toLower();
  for (const auto& t : types)
    if (ext == QLatin1String(t.Ext)) return QString::fromLatin1(t.Mime);
  return QStringLiteral("application/octet-stream");
}

TMovieSchemeHandler::TMovieSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void TMovieSchemeHandler::SetServedFolder(const QString& canonicalFolder) { FFolder = canonicalFolder; }

void TMovieSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const auto segments = SplitServedPath(url.path(QUrl::FullyEncoded).toStdString());
  // At least two segments are needed, the area and a name within it; "/host" alone is not found.
  if (url.host() != QLatin1String(MovieSchemeHost) || !segments || segments->size() < 2) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }

  QString path;
  if ((*segments)[0] == "host") {
    // Our own page and the emulator, compiled into the program.
    std::string name;
    for (size_t i = 1; i < segments->size(); ++i) name += (i > 1 ? "/" : "") + (*segments)[i];
    path = name == "qwebchannel.js" ? QStringLiteral(":/qtwebchannel/qwebchannel.js")
                                    : QStringLiteral(":/leafdeck/web/") + QString::fromStdString(name);
  } else if ((*segments)[0] == "movie" && !FFolder.isEmpty()) {
    const auto file = ResolveServedFile(FFolder.toStdString(), {segments->begin() + 1, segments->end()});
    if (!file) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    path = QString::fromStdString(*file);
  } else {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }

  auto* file = new QFile(path);
  if (!file->open(QIODevice::ReadOnly)) {
    delete file;
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The engine reads the device after this returns; it goes with the job.
  connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  job->reply(MimeTypeOf(path).toUtf8(), file);
}

} // namespace ldk
