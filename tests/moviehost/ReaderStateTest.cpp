// The reader's state of each book on disk: kept by the book's identity
// only, bounded per book and as a whole (the books used longest ago go),
// a damaged file read as empty, the reader's alone.
#include "moviehost/ReaderState.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both names are sixteen lower case hex digits, the form the store accepts, and they differ, so
// that a write of one book can be checked for leaving the other's place alone.
constexpr const char* Book = "0123456789abcdef";
constexpr const char* Other = "fedcba9876543210";

TReaderPlace Place(int page, const QString& view = {}, QList<TReaderBookmark> marks = {}) {
  return TReaderPlace{page, view, std::move(marks)};
}

// Gives the permission bits together with setuid, setgid and sticky (07777), or -1 when stat
// fails. A missing path therefore fails a comparison with 0700 or 0600 instead of matching by
// chance.
int Mode(const QString& path) {
  struct stat st{};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

} // namespace

// A new TReaderState is made over the folder for each step, so nothing held inside one object can
// carry a place from the write to the read; it has to come back from the disk.
TEST(ReaderState, APlaceAndBookmarksComeBackForTheirBookOnly) {
  TTempFolder temp;
  const QString folder = Q(temp / "state/leafdeck");
  // The marks stand out of page order (3, 12, 5), one note has letters of two bytes in UTF-8 and
  // one is empty. A store that sorted the marks, harmed the text or left out empty notes would
  // fail the comparison below.
  const TReaderPlace place = Place(7, "two", {{3, "the map"}, {12, QString::fromUtf8("\xc3\xa9t\xc3\xa9")}, {5, ""}});
  ASSERT_TRUE(TReaderState(folder).Write(Book, place));
  ASSERT_TRUE(TReaderState(folder).Write(Other, Place(2)));
  EXPECT_EQ(TReaderState(folder).Read(Book), place);
  EXPECT_EQ(TReaderState(folder).Read(Other), Place(2));
  // A well-formed identity that was never written is simply absent. Malformed ones have a test of
  // their own.
  EXPECT_EQ(TReaderState(folder).Read("00000000000000aa"), std::nullopt);
  // A second write of a book replaces its place.
  ASSERT_TRUE(TReaderState(folder).Write(Book, Place(9)));
  // Place(9) has no view and no bookmarks, so this holds only if the second write put away the old
  // "two" and its three marks instead of merging with them.
  EXPECT_EQ(TReaderState(folder).Read(Book), Place(9));
  EXPECT_EQ(TReaderState(folder).Read(Other), Place(2));
}

TEST(ReaderState, OnlySixteenLowerCaseHexDigitsNameABook) {
  TTempFolder temp;
  TReaderState store(Q(temp / "leafdeck"));
  // The lengths 15 and 17 stand on both sides of 16, and "g" is the first letter past the hex
  // digits. A pattern that ends in "$" may let a final line break through, hence the "\n" case.
  // The one with \xd9\xa1 ends in an Arabic digit: it is 16 bytes in UTF-8 but 15 characters, and
  // a check by Unicode's idea of a digit would take it for one.
  const std::pair<QString, bool> cases[] = {
      {"0123456789abcdef", true},   {"ffffffffffffffff", true},   {"0000000000000000", true},
      {"0123456789ABCDEF", false},  {"0123456789abcde", false},   {"0123456789abcdef0", false},
      {"", false},                  {"0123456789abcdeg", false},  {"../../../../etc/x", false},
      {"0123456789abcde/", false},  {" 123456789abcdef", false},  {"0123456789abcde\n", false},
      {QString::fromUtf8("0123456789abcd\xd9\xa1"), false},     {"__proto__", false},
  };
  // One flag answers for IsIdentity, Write and Read together, so the three cannot drift apart in
  // what they accept. The reason is filled exactly when a write is refused.
  for (const auto& [identity, valid] : cases) {
    EXPECT_EQ(TReaderState::IsIdentity(identity), valid) << identity.toStdString();
    QString why;
    EXPECT_EQ(store.Write(identity, Place(1), &why), valid) << identity.toStdString();
    EXPECT_EQ(why.isEmpty(), valid) << why.toStdString();
    EXPECT_EQ(store.Read(identity).has_value(), valid) << identity.toStdString();
  }
  // Nothing refused left a trace beside the store.
  EXPECT_EQ(QDir(store.Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"reader-state.json", "reader-state.lock"}));
}

TEST(ReaderState, APageHandsOverOnlyWhatFitsTheBounds) {
  const QString note200(200, QLatin1Char('n'));
  QString many = "[";
  // Makes one bookmark more than allowed. Pages count from 1 so that each entry is valid by itself
  // and the number of them is the fault. Every entry ends in a comma, and chop takes off the last
  // one before the bracket closes.
  for (int i = 1; i <= TReaderState::MaxBookmarks + 1; ++i) many += QStringLiteral("{\"page\":%1},").arg(i);
  many.chop(1);
  many += "]";
  // Values stand on both sides of a bound: page 100000 passes and 100001 does not, a note of 200
  // characters passes and one of 201 does not. A field that is missing or null is accepted, while
  // one of the wrong type refuses the whole text. In the last case the text as a whole is longer
  // than MaxRequest.
  const std::pair<QString, bool> cases[] = {
      {"{}", true},
      {R"({"page": 4, "view": "grid", "bookmarks": [{"page": 2, "note": "x"}]})", true},
      {R"({"page": null, "view": null, "bookmarks": null})", true},
      {R"({"page": 100000})", true},
      {R"({"bookmarks": [{"page": 1, "note": ")" + note200 + "\"}]}", true},
      {R"({"page": 0})", false},
      {R"({"page": 100001})", false},
      {R"({"page": 2.5})", false},
      {R"({"page": "3"})", false},
      {R"({"page": -1})", false},
      {R"({"view": 3})", false},
      {R"({"view": ")" + QString(33, QLatin1Char('v')) + "\"}", false},
      {R"({"bookmarks": {}})", false},
      {R"({"bookmarks": [3]})", false},
      {R"({"bookmarks": [{"note": "no page"}]})", false},
      {R"({"bookmarks": [{"page": 1, "note": 5}]})", false},
      {R"({"bookmarks": [{"page": 1, "note": ")" + note200 + "n\"}]}", false},
      {"{\"bookmarks\": " + many + "}", false},
      {"[1, 2]", false},
      {"not json", false},
      {"{\"view\": \"" + QString(TReaderState::MaxRequest, QLatin1Char('v')) + "\"}", false},
  };
  // The reason is declared inside the loop, so that one case's message cannot pass for the next
  // one's. Cutting the text at 120 characters keeps the very long cases from flooding a failure's
  // output.
  for (const auto& [text, valid] : cases) {
    QString why;
    EXPECT_EQ(TReaderState::PlaceFromText(text, &why).has_value(), valid) << text.left(120).toStdString();
    EXPECT_EQ(why.isEmpty(), valid) << why.toStdString();
  }
  TTempFolder temp;
  TReaderState store(Q(temp / "leafdeck"));
  QString why;
  // Write checks the bounds itself, for a place built in code that never went through
  // PlaceFromText. The refusal names the field and comes before any store file exists.
  EXPECT_FALSE(store.Write(Book, Place(1, QString(33, QLatin1Char('v'))), &why));
  EXPECT_NE(why.indexOf("view"), -1) << why.toStdString();
  EXPECT_FALSE(QFile::exists(store.FilePath()));
}

TEST(ReaderState, OverTheBoundTheBooksUsedLongestAgoGo) {
  TTempFolder temp;
  TReaderState store(Q(temp / "leafdeck"));
  // Each book at its largest: about 109 KB, so that ten do not fit.
  QList<TReaderBookmark> marks;
  for (int i = 1; i <= TReaderState::MaxBookmarks; ++i) marks.append({i, QString(TReaderState::MaxNote, 'n')});
  // Pads the number to sixteen hex digits, so that 11 becomes "000000000000000b", an identity the
  // store accepts.
  const auto id = [](int i) { return QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')); };
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(store.Write(id(i), Place(i + 1, {}, marks)));
  EXPECT_LE(QFileInfo(store.FilePath()).size(), TReaderState::Limit);
  std::vector<int> kept;
  // The books are read from the oldest to the newest. Even if a read counted as a use, their order
  // of use would be the same afterwards, which the second half of the test relies on.
  for (int i = 0; i < 12; ++i)
    if (store.Read(id(i))) kept.push_back(i);
  // This has to stop the test, since back() and front() below are undefined on an empty vector.
  ASSERT_FALSE(kept.empty());
  // The newest are kept, in one run up to the last written.
  EXPECT_EQ(kept.back(), 11);
  for (size_t k = 1; k < kept.size(); ++k) EXPECT_EQ(kept[k], kept[k - 1] + 1);
  // At least 8 kept means that the store does not drop far more than it must; fewer than 12 means
  // that the bound was in fact reached.
  EXPECT_GE(kept.size(), 8u);
  EXPECT_LT(kept.size(), 12u);
  // The oldest kept book, written again, outlives the next one that is dropped.
  const int oldest = kept.front();
  // Up to here the order of the names and the order of writing agree. This write parts them: the
  // smallest name is now the one used last. If 3 to 11 were kept, 3 is renewed, and writing 12
  // must drop 4; a store that dropped by name would lose 3.
  ASSERT_TRUE(store.Write(id(oldest), Place(50, {}, marks)));
  ASSERT_TRUE(store.Write(id(12), Place(13, {}, marks)));
  EXPECT_EQ(store.Read(id(oldest)).value_or(TReaderPlace{}).Page, 50);
  EXPECT_EQ(store.Read(id(oldest + 1)), std::nullopt);
  EXPECT_EQ(store.Read(id(12)).value_or(TReaderPlace{}).Page, 13);
}

TEST(ReaderState, ADamagedFileReadsAsEmptyAndIsReplaced) {
  // Each text is paired with a piece that the reported problem must contain. In the fourth the
  // file is sound but for the book's own entry, and the message has to name that book.
  const std::pair<const char*, const char*> cases[] = {
      {"{\"format\": \"leafdeck reader state 1\", \"books\": {", "not JSON"},
      {"{\"format\": \"other\", \"books\": {}}", "format"},
      {"{\"format\": \"leafdeck reader state 1\", \"books\": []}", "\"books\""},
      {"{\"format\": \"leafdeck reader state 1\", \"books\": {\"0123456789abcdef\": {\"page\": \"x\"}}}",
       "0123456789abcdef"},
      {"\x89PNG\r\n", "not JSON"},
  };
  for (const auto& [content, said] : cases) {
    TTempFolder temp;
    TReaderState store(Q(temp / "leafdeck"));
    // No write has run yet that would make the folder, so the test makes it before putting the
    // damaged file there.
    ASSERT_TRUE(QDir().mkpath(store.Folder()));
    QFile file(store.FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // QFile buffers what is written, so the file is closed before the store reads it through a
    // handle of its own.
    file.close();
    QString problem;
    EXPECT_EQ(store.Read(Book, &problem), std::nullopt) << content;
    EXPECT_NE(problem.indexOf(QLatin1String(said)), -1) << problem.toStdString();
    ASSERT_TRUE(store.Write(Book, Place(3)));
    // Cleared so that the message of the damaged read cannot be taken for a problem with the new
    // file.
    problem.clear();
    EXPECT_EQ(store.Read(Book, &problem), Place(3));
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  }
}

TEST(ReaderState, TheFolderAndTheFileAreTheReadersAlone) {
  TTempFolder temp;
  TReaderState store(Q(temp / "state/leafdeck"));
  ASSERT_TRUE(store.Write(Book, Place(1)));
  // Under the usual umask of 022 a plain new folder would get 0755 and a plain new file 0644, so
  // these exact modes show that the store narrows both.
  EXPECT_EQ(Mode(store.Folder()), 0700);
  EXPECT_EQ(Mode(store.FilePath()), 0600);
  // A folder made wider before is narrowed again; the replaced file is new.
  ASSERT_EQ(::chmod(QFile::encodeName(store.Folder()).constData(), 0755), 0);
  ASSERT_TRUE(store.Write(Book, Place(2)));
  EXPECT_EQ(Mode(store.Folder()), 0700);
  EXPECT_EQ(Mode(store.FilePath()), 0600);
  // Nothing but the store and its lock: no half-written file is left.
  EXPECT_EQ(QDir(store.Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"reader-state.json", "reader-state.lock"}));
}

TEST(ReaderState, BooksWritingAtOnceKeepEveryPlace) {
  TTempFolder temp;
  const QString folder = Q(temp / "leafdeck");
  constexpr int Writers = 4;
  constexpr int Turns = 30;
  // Gives every writer a book of its own, from "0000000000000001" for the first one.
  const auto id = [](int w) { return QStringLiteral("%1").arg(w + 1, 16, 16, QLatin1Char('0')); };
  std::vector<pid_t> children;
  for (int w = 0; w < Writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status and leaves by _exit. So it neither goes on into
    // the test runner nor destroys its copies of the parent's objects, among them temp, whose
    // folder the others still use.
    if (pid == 0) {
      TReaderState store(folder);
      bool ok = true;
      // Write stands left of the &&, so it runs in each turn even after one has failed, and a
      // single failure still stays in ok.
      for (int t = 1; t <= Turns; ++t) ok = store.Write(id(w), Place(t, {}, {{t, "w"}})) && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  // All children are waited for before the store is read, so the places compared below are the
  // final ones.
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // ended by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The writers share one file, so each write has to carry the other books along. Without a lock
  // around reading and writing, one process could put back an older copy of another's book, and
  // that book would not stand at turn 30.
  for (int w = 0; w < Writers; ++w) EXPECT_EQ(TReaderState(folder).Read(id(w)), Place(Turns, {}, {{Turns, "w"}}));
}

TEST(ReaderState, TheFolderFollowsXdgStateHome) {
  TTempFolder temp;
  const QByteArray saved = qgetenv("XDG_STATE_HOME");
  // Whether the variable was set is kept apart from its value, so that one set to an empty text is
  // put back as such.
  const bool had = qEnvironmentVariableIsSet("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(temp.Path() + "st"));
  EXPECT_EQ(TReaderState::DefaultFolder(), Q(temp / "st/leafdeck"));
  // Relative is ignored, as the base directory specification says.
  qputenv("XDG_STATE_HOME", "relative/state");
  EXPECT_EQ(TReaderState::DefaultFolder(), QDir::homePath() + "/.local/state/leafdeck");
  qunsetenv("XDG_STATE_HOME");
  EXPECT_EQ(TReaderState::DefaultFolder(), QDir::homePath() + "/.local/state/leafdeck");
  // If it was not set before, the unset above already left things as they were. The checks are
  // EXPECT and not ASSERT, so a failed one does not skip this line.
  if (had) qputenv("XDG_STATE_HOME", saved);
}
