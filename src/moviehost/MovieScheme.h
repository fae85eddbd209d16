#pragma once
// The URL scheme through which the movie host's page, the Flash emulator and
// the movie's own folder reach the web engine:
//   leafdeck://player/host/...   the host page and the emulator (resources)
//   leafdeck://player/movie/...  the folder that holds the movie, read-only
// Nothing outside that folder is ever served: no ".." that leaves it, no
// absolute names, no symbolic link that leads out of it. Inside it, names are
// looked up as the Flash control found them on a Windows disk: "\" separates
// folders like "/", "." is dropped, and a name that does not exist as
// written matches a unique name that differs only in case.
#include <QWebEngineUrlSchemeHandler>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace ldk {

inline constexpr const char* MovieSchemeName = "leafdeck";
inline constexpr const char* MovieSchemeHost = "player";

// Registers the scheme with the web engine; must run before the
// application object is created. Repeated calls do nothing.
void RegisterMovieScheme();

// LEAFDECK_DEBUG=1 in the environment: the movie's diagnostics also go to
// standard error, and the host page reports the steps of a movie's start.
bool MovieDebugOutput();

// The URL of the host page showing the movie file fileName of the served
// folder (an empty name shows no movie). A new serial makes a new page even
// for the same name, so that setting a movie always starts it afresh.
// extraQuery ("&name=value...") is appended to the page's query.
QString MovieHostPageUrl(const QString& fileName, unsigned serial, const QString& extraQuery = {});

// The URL of the page view; notice (may be empty) is shown over the pages
// for a few seconds.
QString PageViewPageUrl(unsigned serial, const QString& notice);

// The path segments of a URL path ("/movie/a/b.jpg" → "movie", "a",
// "b.jpg"), each percent-decoded on its own and then split at "\". A "."
// segment is dropped and ".." drops the segment before it. nullopt when a
// segment is empty, decodes to something holding "/" or a zero byte, or a
// ".." would drop the first segment (the route): such a name is never
// looked up.
std::optional<std::vector<std::string>> SplitServedPath(const std::string& encodedPath);

// The canonical path of the regular file named by segments below root, or
// nullopt when it does not exist, is not a regular file, or lies outside
// root once symbolic links are resolved. A segment that does not exist as
// written matches the one entry of its folder whose name differs only in
// case; two or more such entries match none. root must be canonical. When
// there is no file and why is given, it receives the reason.
std::optional<std::string> ResolveServedFile(const std::string& root, const std::vector<std::string>& segments,
                                             std::string* why = nullptr);

// MIME type of a served file by its extension.
QString MimeTypeOf(const QString& fileName);

class TMovieSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  explicit TMovieSchemeHandler(QObject* parent = nullptr);

  // The folder whose files are served below /movie/; empty serves none.
  void SetServedFolder(const QString& canonicalFolder);
  QString ServedFolder() const { return FFolder; }

  void requestStarted(QWebEngineUrlRequestJob* job) override;

signals:
  // A request of the page that got no file: method, the URL's path, why.
  void RequestFailed(const QString& method, const QString& path, const QString& reason);

private:
  void Fail(QWebEngineUrlRequestJob* job, const QString& reason);

  QString FFolder;
};

} // namespace ldk
