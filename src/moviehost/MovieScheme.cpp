/*
 * Answers the web engine's requests for the page, the emulator and the movie's files, and builds
 * the page URLs that start them. A request enters at requestStarted, where SplitServedPath turns
 * its path into decoded names; the first name picks the route, and names below "movie" go through
 * ResolveServedFile before a file is opened. The served folder is the one piece of state the
 * handler keeps between requests, so a change applies from the next request on. A request ends
 * either in a reply with an open device or in Fail, which also signals the reason.
 */
#include "moviehost/MovieScheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <filesystem>
#include <system_error>

namespace ldk {

namespace fs = std::filesystem;

void RegisterMovieScheme() {
  // For a name not yet registered, schemeByName gives a default scheme with an empty name, so
  // equal names mean an earlier call has done the work.
  if (QWebEngineUrlScheme::schemeByName(MovieSchemeName).name() == MovieSchemeName) return;
  QWebEngineUrlScheme scheme(MovieSchemeName);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the emulator needs a secure context (audio worklets, wasm
  // streaming). CORS: the page reads the movie's files with XMLHttpRequest.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

bool MovieDebugOutput() {
  // Read once, at the first call: a later change of the environment has no effect, and a value
  // other than exactly "1" counts as off.
  static const bool debug = qgetenv("LEAFDECK_DEBUG") == "1";
  return debug;
}

QString MovieHostPageUrl(const QString& fileName, unsigned serial, const QString& extraQuery) {
  QUrl url;
  url.setScheme(MovieSchemeName);
  url.setHost(MovieSchemeHost);
  url.setPath("/host/host.html");
  // The page also reports when it reached each step of a movie's start (the
  // benchmarks read them from the standard error).
  url.setQuery(QStringLiteral("n=%1").arg(serial) + (MovieDebugOutput() ? QStringLiteral("&timing=1") : QString()) + extraQuery);
  // The name travels in the fragment, outside the path that requestStarted looks up. It is encoded
  // first so that "#" or "%" in it survives, and StrictMode keeps those escapes: "a b#1.swf"
  // becomes "a%20b%231.swf".
  if (!fileName.isEmpty()) url.setFragment(QString::fromLatin1(QUrl::toPercentEncoding(fileName)), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

QString PageViewPageUrl(unsigned serial, const QString& notice) {
  QUrl url;
  url.setScheme(MovieSchemeName);
  url.setHost(MovieSchemeHost);
  url.setPath("/host/pageview.html");
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("n"), QString::number(serial));
  if (!notice.isEmpty()) query.addQueryItem(QStringLiteral("notice"), notice);
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

// Splits at "/" first, decodes each piece, then splits that at "\". So "/movie/img%5Ca%20b.jpg"
// gives "movie", "img", "a b.jpg", while "%2F" cannot pose as a separator and is refused.
std::optional<std::vector<std::string>> SplitServedPath(const std::string& encodedPath) {
  if (encodedPath.empty() || encodedPath[0] != '/') return std::nullopt;
  std::vector<std::string> segments;
  // One name as the movie wrote it: "\" separates folders as "/" does.
  const auto add = [&segments](const std::string& name) {
    // The length 2 is needed to take the zero byte into the set. An empty name also comes from a
    // trailing or doubled separator, so "/movie/" is refused.
    if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos) return false;
    if (name == ".") return true;
    if (name == "..") {
      // "/movie/a/../b" gives "movie", "b"; in "/movie/../host" only the route is left when ".."
      // comes, and the whole path is refused.
      if (segments.size() < 2) return false; // would leave the route
      segments.pop_back();
      return true;
    }
    segments.push_back(name);
    return true;
  };
  size_t start = 1;
  for (;;) {
    const size_t slash = encodedPath.find('/', start);
    const std::string raw = encodedPath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const std::string segment = QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
    size_t from = 0;
    for (;;) {
      const size_t backslash = segment.find('\\', from);
      if (!add(segment.substr(from, backslash == std::string::npos ? std::string::npos : backslash - from)))
        return std::nullopt;
      if (backslash == std::string::npos) break;
      from = backslash + 1;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Reached with nothing collected when the path held only dropped names, as "/." does.
  if (segments.empty()) return std::nullopt;
  return segments;
}

namespace {

// Whether path, with its links resolved, is root or inside it.
bool IsInside(const fs::path& root, const fs::path& path) {
  // Compares whole path components, so "/a/movie2" does not count as inside "/a/movie". Only path
  // is resolved here, so root must already be canonical; a path that does not exist counts as
  // outside.
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  fs::path base = root.lexically_normal();
  if (!base.has_filename()) base = base.parent_path(); // a trailing "/"
  auto r = real.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return false;
  return true;
}

// Compared as Unicode text, so that letters beyond ASCII, such as "Ä" and "ä", match too.
bool SameWithoutCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<std::string> ResolveServedFile(const std::string& root, const std::vector<std::string>& segments,
                                             std::string* why) {
  const auto refuse = [why](const char* reason) -> std::optional<std::string> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  if (root.empty() || segments.empty()) return refuse("no folder is served");
  // Checked here as well, so that the walk below does not depend on the caller having used
  // SplitServedPath.
  for (const std::string& s : segments)
    if (s.empty() || s == "." || s == ".." || s.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
      return refuse("the name is not allowed");

  // The name as written first; otherwise, folder by folder, the one entry
  // that differs only in case. A folder is only listed while it is inside
  // root, so no link leads the search out.
  std::error_code ec;
  fs::path candidate(root);
  for (const std::string& s : segments) {
    const fs::path exact = candidate / s;
    // symlink_status looks at the link itself, so a dangling link counts as present and fails
    // later, at canonical. An exact name may also step through a link that leads out; the check
    // before listing a folder and the one after the walk catch that.
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) {
      candidate = exact;
      continue;
    }
    if (!IsInside(root, candidate)) return refuse("the name leads outside the movie's folder");
    std::optional<fs::path> match;
    // Goes on after the first match, because a second one must refuse the name: with "Bild.jpg"
    // and "bild.JPG" in the folder, "BILD.jpg" names neither. If candidate is not a folder,
    // opening the iterator fails and nothing matches.
    for (fs::directory_iterator it(candidate, ec), end; !ec && it != end; it.increment(ec)) {
      if (!SameWithoutCase(it->path().filename().string(), s)) continue;
      if (match) return refuse("more than one name matches without regard to case");
      match = it->path();
    }
    if (!match) return refuse("no such file in the movie's folder");
    candidate = *match;
  }

  // The resolved path is the one checked and returned, so the caller opens the real file and not a
  // link to it.
  const fs::path real = fs::canonical(candidate, ec);
  if (ec) return refuse("no such file in the movie's folder");
  if (!IsInside(root, real)) return refuse("the name leads outside the movie's folder");
  if (real.lexically_normal() == fs::path(root).lexically_normal() || !fs::is_regular_file(real, ec) || ec)
    return refuse("not a file");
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
      {"ttf", "font/ttf"},
  };
  // Only the part after the last dot counts, in any case: "page.min.JS" is "js". Browsers compile
  // WebAssembly while it streams in only when it comes as application/wasm.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  for (const auto& t : types)
    if (ext == QLatin1String(t.Ext)) return QString::fromLatin1(t.Mime);
  return QStringLiteral("application/octet-stream");
}

TMovieSchemeHandler::TMovieSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void TMovieSchemeHandler::SetServedFolder(const QString& canonicalFolder) { FFolder = canonicalFolder; }

// The page sees the same "not found" for each refusal; the reason goes to the signal alone.
// Callers must return right after, since the job is finished.
void TMovieSchemeHandler::Fail(QWebEngineUrlRequestJob* job, const QString& reason) {
  emit RequestFailed(QString::fromLatin1(job->requestMethod()), job->requestUrl().path(), reason);
  job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

void TMovieSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // A local file is read whatever the method, as the Flash control read it;
  // a query is not part of a local file's name.
  const QByteArray method = job->requestMethod();
  if (method != "GET" && method != "HEAD" && method != "POST") {
    Fail(job, QStringLiteral("method not allowed"));
    return;
  }
  // Taken still encoded, since SplitServedPath does the decoding and must tell "%2F" from a real
  // "/". Fewer than two segments means a route without a file name.
  const auto segments = SplitServedPath(url.path(QUrl::FullyEncoded).toStdString());
  if (url.host() != QLatin1String(MovieSchemeHost) || !segments || segments->size() < 2) {
    Fail(job, QStringLiteral("the name is not allowed"));
    return;
  }

  QString path;
  if ((*segments)[0] == "host" && segments->size() == 3 && (*segments)[1] == "fonts") {
    // Fonts the host page maps Windows names to, from the system's fonts.
    static const struct {
      const char* Name;
      const char* Path;
    } fonts[] = {
        {"tahoma.ttf", "/usr/share/wine/fonts/tahoma.ttf"},
        {"tahomabd.ttf", "/usr/share/wine/fonts/tahomabd.ttf"},
    };
    // Only the names in the table lead to system files. Another name leaves path empty, which is
    // refused further down as unreadable.
    for (const auto& f : fonts)
      if ((*segments)[2] == f.Name) path = QString::fromLatin1(f.Path);
  } else if ((*segments)[0] == "host") {
    // Our own page and the emulator, compiled into the program.
    std::string name;
    for (size_t i = 1; i < segments->size(); ++i) name += (i > 1 ? "/" : "") + (*segments)[i];
    path = name == "qwebchannel.js" ? QStringLiteral(":/qtwebchannel/qwebchannel.js")
                                    : QStringLiteral(":/leafdeck/web/") + QString::fromStdString(name);
  } else if ((*segments)[0] == "movie" && !FFolder.isEmpty()) {
    std::string why;
    // The route name is left off: "movie", "a", "b.jpg" is looked up as "a", "b.jpg" below the
    // served folder.
    const auto file = ResolveServedFile(FFolder.toStdString(), {segments->begin() + 1, segments->end()}, &why);
    if (!file) {
      Fail(job, QString::fromStdString(why));
      return;
    }
    path = QString::fromStdString(*file);
  } else {
    // Reached for an unknown route as well as for "movie" while no folder is set.
    Fail(job, QStringLiteral("no movie is served"));
    return;
  }

  auto* file = new QFile(path);
  // The file has no parent yet, so it has to be deleted by hand when it is not handed to the job.
  if (path.isEmpty() || !file->open(QIODevice::ReadOnly)) {
    delete file;
    Fail(job, QStringLiteral("cannot be read"));
    return;
  }
  // The engine reads the device after this returns; it goes with the job.
  connect(job, &QObject::destroyed, file, &QObject::deleteLater);
  // The type comes from the path found, not from the name requested, so it follows the real file's
  // extension.
  job->reply(MimeTypeOf(path).toUtf8(), file);
}

} // namespace ldk
