/*
 * Keeps the reader's place in each book (page, view, bookmarks) as entries of one JSON store,
 * keyed by the book's identity. PlaceFromJson is the gate for data in both directions: text from a
 * page, entries read back, and places about to be written pass the same checks, so what Write
 * accepts Read can return. Write also stamps the entry with its time of use and drops the books
 * used longest ago while the store is over its limit.
 */
#include "moviehost/ReaderState.h"

#include "moviehost/JsonStore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace ldk {

namespace {

// Pretty-printed, the file would be larger than its compact measure; far
// beyond that it was not written by us.
constexpr TJsonStoreLayout Layout{"leafdeck reader state 1", "books", TReaderState::FileName, "reader-state.lock",
                                  8 * TReaderState::Limit, QJsonDocument::Compact};

// Lets a check fill in the reason and give up in one return statement; why may be null.
std::optional<TReaderPlace> Refuse(QString* why, const QString& text) {
  if (why != nullptr) *why = text;
  return std::nullopt;
}

// A whole number in 1..MaxPage; JSON has doubles only.
std::optional<int> PageNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // The range is tested before the cast, because converting a double that does not fit an int is
  // undefined. Written as a negation, the test also refuses NaN. 7.0 passes as 7, while 3.5
  // differs from its cast 3 and is refused.
  if (!(d >= 1 && d <= TReaderState::MaxPage) || d != static_cast<int>(d)) return std::nullopt;
  return static_cast<int>(d);
}

// A JSON document holds an object or array only, so the value is wrapped as {"v":...}, which adds
// 6 bytes: {"page":3} measures 16, not 10. That surplus covers the quotes, colon and comma around
// the value's key in the store, which Write does not count.
qsizetype CompactSize(const QJsonValue& value) {
  QJsonObject holder;
  holder.insert(QLatin1String("v"), value);
  return QJsonDocument(holder).toJson(QJsonDocument::Compact).size();
}

} // namespace

TReaderState::TReaderState(QString folder) : TReaderState(std::move(folder), TStoreCalls::System()) {}

QString TReaderState::DefaultFolder() { return XdgLeafdeckFolder("XDG_STATE_HOME", ".local/state"); }

// Capital letters are refused too, so that one book cannot get two entries under two spellings of
// its identity.
bool TReaderState::IsIdentity(const QString& identity) {
  if (identity.size() != 16) return false;
  return std::all_of(identity.begin(), identity.end(), [](QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
  });
}

// A field that is missing or null keeps its default, but one bad field refuses the whole place.
// Unknown fields are ignored, which lets the "used" stamp that Write adds pass through here.
std::optional<TReaderPlace> TReaderState::PlaceFromJson(const QJsonObject& json, QString* why) {
  TReaderPlace place;
  const QJsonValue page = json.value(QLatin1String("page"));
  if (!page.isUndefined() && !page.isNull()) {
    const auto number = PageNumber(page);
    if (!number) return Refuse(why, QStringLiteral("\"page\" is not a page number from 1 to %1").arg(MaxPage));
    place.Page = *number;
  }
  const QJsonValue view = json.value(QLatin1String("view"));
  if (!view.isUndefined() && !view.isNull()) {
    if (!view.isString() || view.toString().size() > MaxView)
      return Refuse(why, QStringLiteral("\"view\" is not a text of at most %1 characters").arg(MaxView));
    place.View = view.toString();
  }
  const QJsonValue bookmarks = json.value(QLatin1String("bookmarks"));
  if (!bookmarks.isUndefined() && !bookmarks.isNull()) {
    if (!bookmarks.isArray()) return Refuse(why, QStringLiteral("\"bookmarks\" is not a list"));
    const QJsonArray list = bookmarks.toArray();
    if (list.size() > MaxBookmarks)
      return Refuse(why, QStringLiteral("%1 bookmarks, more than %2").arg(list.size()).arg(MaxBookmarks));
    for (qsizetype i = 0; i < list.size(); ++i) {
      const QJsonObject mark = list.at(i).toObject();
      const auto number = PageNumber(mark.value(QLatin1String("page")));
      // toObject gives an empty object for an entry of another type, so reading the page above
      // does no harm before the type is tested. Messages count bookmarks from 1.
      if (!list.at(i).isObject() || !number)
        return Refuse(why, QStringLiteral("bookmark %1 has no page number from 1 to %2").arg(i + 1).arg(MaxPage));
      const QJsonValue note = mark.value(QLatin1String("note"));
      if (!note.isUndefined() && !note.isNull() && (!note.isString() || note.toString().size() > MaxNote))
        return Refuse(why, QStringLiteral("the note of bookmark %1 is not a text of at most %2 characters")
                               .arg(i + 1)
                               .arg(MaxNote));
      place.Bookmarks.append({*number, note.toString()});
    }
  }
  return place;
}

std::optional<TReaderPlace> TReaderState::PlaceFromText(const QString& text, QString* why) {
  // Measured before parsing, so that an oversized request costs no parsing.
  if (text.size() > MaxRequest)
    return Refuse(why, QStringLiteral("%1 characters, more than %2").arg(text.size()).arg(MaxRequest));
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    return Refuse(why, QStringLiteral("not JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
  if (!doc.isObject()) return Refuse(why, QStringLiteral("not an object"));
  return PlaceFromJson(doc.object(), why);
}

QJsonObject TReaderState::PlaceToJson(const TReaderPlace& place) {
  QJsonObject json;
  // A page below 1 is left out, because PageNumber would refuse it when the entry is read back; a
  // missing page means the default.
  if (place.Page > 0) json.insert(QLatin1String("page"), place.Page);
  json.insert(QLatin1String("view"), place.View);
  QJsonArray bookmarks;
  for (const TReaderBookmark& mark : place.Bookmarks)
    bookmarks.append(QJsonObject{{QLatin1String("page"), mark.Page}, {QLatin1String("note"), mark.Note}});
  json.insert(QLatin1String("bookmarks"), bookmarks);
  return json;
}

QString TReaderState::FilePath() const { return FFolder + QLatin1Char('/') + QLatin1String(FileName); }

QJsonObject TReaderState::ReadBooks(QString* problem) const { return ReadJsonStore(FFolder, Layout, problem); }

// A malformed identity or a book without an entry gives nullopt with no problem text from here; an
// entry that fails the checks names the book and the reason.
std::optional<TReaderPlace> TReaderState::Read(const QString& identity, QString* problem) const {
  if (!IsIdentity(identity)) return std::nullopt;
  const QJsonValue entry = ReadBooks(problem).value(identity);
  if (!entry.isObject()) return std::nullopt;
  QString why;
  auto place = PlaceFromJson(entry.toObject(), &why);
  if (!place && problem != nullptr) *problem = QStringLiteral("the book %1: %2").arg(identity, why);
  return place;
}

bool TReaderState::Write(const QString& identity, const TReaderPlace& place, QString* why) {
  const auto fail = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (!IsIdentity(identity)) return fail(QStringLiteral("\"%1\" is not a book's identity").arg(identity.left(40)));
  QJsonObject entry = PlaceToJson(place);
  // Checked as a page's request is, also when the caller built the place.
  QString refused;
  // Refuses, for example, a bookmark with page 0 or a note that is too long before the store is
  // touched.
  if (!PlaceFromJson(entry, &refused)) return fail(refused);
  return ChangeJsonStore(
      FFolder, Layout,
      [&](QJsonObject& books, QString*) {
        // Later than every other book's, also when the clock went back.
        qint64 used = QDateTime::currentMSecsSinceEpoch();
        // Takes the larger of the clock and the highest stamp plus one: with the clock at 1000 and
        // a book stamped 5000, this one gets 5001. An entry without a stamp counts as 0.
        for (auto it = books.begin(); it != books.end(); ++it)
          used = std::max(used, static_cast<qint64>(it.value().toObject().value(QLatin1String("used")).toDouble()) + 1);
        // Milliseconds since the epoch stay far below 2^53, so a double holds them exactly.
        entry.insert(QLatin1String("used"), static_cast<double>(used));
        books.insert(identity, entry);

        std::vector<std::pair<double, QString>> byUse;
        qsizetype size = 0;
        for (auto it = books.begin(); it != books.end(); ++it) {
          // The entry being written counts towards the size but stays out of byUse, so it is never
          // dropped, even when it alone is over the limit.
          size += CompactSize(it.value()) + it.key().size();
          if (it.key() != identity)
            byUse.emplace_back(it.value().toObject().value(QLatin1String("used")).toDouble(), it.key());
        }
        // Oldest use first; equal stamps are ordered by key, which makes the choice repeatable.
        std::sort(byUse.begin(), byUse.end());
        // Stops as soon as the rest fits: with sizes 40, 30 and 50 from the oldest on and a limit
        // of 90, the total of 120 falls to 80 after one removal.
        for (const auto& [when, key] : byUse) {
          if (size <= Limit) break;
          // Subtracted before the removal, while the value can still be looked up, and measured
          // just as it was added.
          size -= CompactSize(books.value(key)) + key.size();
          books.remove(key);
        }
        return true;
      },
      why, *FCalls);
}

} // namespace ldk
