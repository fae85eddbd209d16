#pragma once
// The reader's state of each book: the page where the page view stopped,
// the view it showed, and the reader's own bookmarks. The browser keeps it
// in its local storage (web/pageview/reader-state.js); the player's page view has an
// off-the-record profile, so the program keeps it for every book of one
// user, here.
//
// One file for all books: one lock, one bound and one place to forget, as
// the movie's saved data has; a file per book would need the folder listed
// and every file read to bound the whole. A book is known by its identity
// (book.json's 16 lower-case hex digits), which is checked before it is
// used as a key; it never becomes a file name. Over the bound, the books
// used longest ago are dropped. Changes are merged under a lock with what
// is on disk and the file is replaced whole (written beside it, synced,
// renamed; JsonStore.h); folder 0700, file 0600.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace ldk {

class TStoreCalls;

struct TReaderBookmark {
  int Page = 0; // 1-based through the whole book
  QString Note;
  bool operator==(const TReaderBookmark&) const = default;
};

struct TReaderPlace {
  int Page = 0;  // 1-based; 0 when none is kept
  QString View;  // the page view's name for its view, opaque here
  QList<TReaderBookmark> Bookmarks;
  bool operator==(const TReaderPlace&) const = default;
};

class TReaderState {
public:
  static constexpr int MaxPage = 100000;
  static constexpr int MaxBookmarks = 500;
  static constexpr qsizetype MaxNote = 200;  // characters
  static constexpr qsizetype MaxView = 32;   // characters
  // The largest place a page may hand over, as JSON text: 500 bookmarks
  // with full notes, escaped, come to about 130 KB.
  static constexpr qsizetype MaxRequest = 256 * 1024;
  // The file's bound, in bytes of compact JSON: a few books at their
  // largest, thousands as readers keep them (a place and a few bookmarks
  // are about a hundred bytes).
  static constexpr qsizetype Limit = 1024 * 1024;
  static constexpr const char* FileName = "reader-state.json";

  // The store in folder (made when the first place is written), written
  // through calls (the system's unless given; they must outlive the store).
  explicit TReaderState(QString folder);
  TReaderState(QString folder, TStoreCalls& calls) : FFolder(std::move(folder)), FCalls(&calls) {}

  // $XDG_STATE_HOME/leafdeck, or ~/.local/state/leafdeck without it.
  static QString DefaultFolder();

  // Sixteen lower-case hex digits, nothing else.
  static bool IsIdentity(const QString& identity);

  // A place as the page view gives it ({"page", "view", "bookmarks":
  // [{"page", "note"}]}): nullopt, with why, for anything of another type
  // or beyond a bound. A missing field is empty.
  static std::optional<TReaderPlace> PlaceFromJson(const QJsonObject& json, QString* why = nullptr);
  static std::optional<TReaderPlace> PlaceFromText(const QString& text, QString* why = nullptr);
  static QJsonObject PlaceToJson(const TReaderPlace& place);

  QString Folder() const { return FFolder; }
  QString FilePath() const;

  // The place kept for the book, nullopt when none is (or the identity is
  // not one). A file that is not a store reads as empty, and problem (when
  // given) says what is wrong with it.
  std::optional<TReaderPlace> Read(const QString& identity, QString* problem = nullptr) const;

  // Keeps place for the book, as the one used last, on top of what the
  // file holds now; books used longest ago go when the file would exceed
  // Limit. False, with why, for an identity that is not one, a place out of
  // bounds, or a file that cannot be written whole ("cannot write PATH: No
  // space left on device"; it then stays as it was). A file that is not a
  // store is replaced.
  bool Write(const QString& identity, const TReaderPlace& place, QString* why = nullptr);

private:
  QJsonObject ReadBooks(QString* problem) const;

  QString FFolder;
  TStoreCalls* FCalls;
};

} // namespace ldk
