// The movie's saved data on disk: one file per user, bounded, its keys kept
// as data, a broken file read as empty, and books writing at once keep each
// other's keys.
#include "moviehost/SavedData.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace ldk;
using namespace ldk::test;

namespace {

using TChanges = QMap<QString, std::optional<QString>>;
using TItems = QMap<QString, QString>;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Hidden and system entries are listed too, so a temporary file left behind under a dotted name
// would show. QDir sorts by name unless told otherwise, which lets the result be compared with a
// fixed list.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SavedData, ChangesAreMergedWithWhatAnotherBookSavedMeanwhile) {
  TTempFolder temp;
  const QString folder = Q(temp / "data/leafdeck");
  // Two stores over one folder stand for two open books.
  TSavedData first(folder);
  TSavedData second(folder);
  EXPECT_TRUE(first.Read().isEmpty());
  ASSERT_TRUE(first.Change({{"player//a", QString("1")}, {"player//b", QString("2")}}));
  // The second book read the store before the first saved; its change
  // touches its own key only.
  ASSERT_TRUE(second.Change({{"player//c", QString("3")}}));
  // A value sets a key and nullopt removes it: "a" goes from 1 to 4 and "b" goes away. "c", which
  // this change does not name, has to survive although the other store wrote it.
  ASSERT_TRUE(first.Change({{"player//a", QString("4")}, {"player//b", std::nullopt}}));
  EXPECT_EQ(second.Read(), (TItems{{"player//a", "4"}, {"player//c", "3"}}));
  EXPECT_EQ(Entries(folder), (QStringList{"saved-data.json", "saved-data.lock"}));
  // The mask picks the read bits of the group and of others; neither may be set.
  EXPECT_EQ(QFile(first.FilePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(SavedData, BooksWritingAtOnceKeepEveryKey) {
  TTempFolder temp;
  const QString folder = Q(temp / "leafdeck");
  constexpr int Writers = 4;
  constexpr int KeysEach = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < Writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // As the child ends by _exit, the parent's temp folder is not taken down by a child's
    // destructors, and the result travels in the exit status.
    if (pid == 0) {
      TSavedData store(folder);
      bool ok = true;
      // Each key names its writer and its turn, such as "player//w3-39", so no two changes touch
      // the same key and any missing one is a lost write.
      for (int k = 0; k < KeysEach; ++k)
        ok = store.Change({{QStringLiteral("player//w%1-%2").arg(w).arg(k), QString::number(k)}}) && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const TItems items = TSavedData(folder).Read();
  // 4 writers with 40 keys each make 160. Fewer would mean that one process wrote back a copy it
  // had read before another's change.
  EXPECT_EQ(items.size(), Writers * KeysEach);
  EXPECT_EQ(items.value("player//w3-39"), "39");
}

// Names count towards the limit as well as values. "player//big" takes 11 bytes and its value
// fills the rest; "player//one" with "1" then adds 12, which gives the 1048588 in the message. The
// last check counts 1 byte for "k" and 2 for each of ten letters, 21 in all.
TEST(SavedData, TheLimitRefusesAChangeAndKeepsTheFile) {
  TTempFolder temp;
  TSavedData store(Q(temp / "leafdeck"));
  const QString key = "player//big";
  // Exactly the limit fits.
  ASSERT_TRUE(store.Change({{key, QString(TSavedData::Limit - key.size(), QLatin1Char('x'))}}));
  const std::string before = ReadFile(store.FilePath().toStdString());
  QString why;
  EXPECT_FALSE(store.Change({{"player//one", QString("1")}}, &why));
  EXPECT_EQ(why.toStdString(), "1048588 bytes would exceed the limit of 1048576 bytes");
  // A refused change must leave the file as it was, byte for byte.
  EXPECT_EQ(ReadFile(store.FilePath().toStdString()), before);
  // Making room is a change too, and the new key then fits.
  EXPECT_TRUE(store.Change({{key, std::nullopt}, {"player//one", QString("1")}}));
  EXPECT_EQ(store.Read(), (TItems{{"player//one", "1"}}));
  // Bytes, not characters: two bytes each in UTF-8.
  EXPECT_EQ(SavedDataSize({{"k", QString(10, QChar(0xe9))}}), 21);
}

TEST(SavedData, NamesFromTheMovieNeverReachTheFileSystem) {
  TTempFolder temp;
  const QString folder = Q(temp / "leafdeck");
  TSavedData store(folder);
  // Were names used as paths, the first would leave the store's folder: from leafdeck,
  // "player//../../escape" ends up beside it. The others bring an absolute path, separators, a NUL
  // character, a quote with a line break, and a name longer than the 255 bytes that common Linux
  // file systems allow.
  const TItems items = {{"player//../../escape", "a"},   {"/etc/passwd", "b"},
                        {"player//#a/b\\c", "c"},        {QString("player//nul") + QChar(0) + "x", "d"},
                        {"player//" + QString(300, 'n'), "e"}, {"player//\"quoted\"\n", "f"}};
  TChanges changes;
  for (auto it = items.begin(); it != items.end(); ++it) changes.insert(it.key(), it.value());
  ASSERT_TRUE(store.Change(changes));
  // The names come back exactly as given, the NUL included, so they are neither cleaned nor cut on
  // the way.
  EXPECT_EQ(store.Read(), items);
  EXPECT_EQ(Entries(folder), (QStringList{"saved-data.json", "saved-data.lock"}));
  // The folder above the store is looked at too, since that is where an escaping name would have
  // left its file.
  EXPECT_EQ(Entries(Q(temp.Path())), QStringList{"leafdeck"});
}

TEST(SavedData, AFileThatIsNotAStoreReadsAsEmptyAndIsReplacedByTheNextChange) {
  // Problem is the start of the expected message, which leaves open what follows, such as the
  // exact byte in the first case. In the last case "a" is valid, yet one bad value makes the whole
  // file read as empty.
  const struct {
    const char* Text;
    const char* Problem;
  } cases[] = {
      {"{\"format\": \"leafdeck saved data 1\", \"items\": {\"a\": ", "not JSON at byte"},
      {"\x89PNG\r\n", "not JSON at byte 1"},
      {"[1, 2]", "no \"format\": \"leafdeck saved data 1\""},
      {"{\"format\": \"leafdeck saved data 9\", \"items\": {}}", "no \"format\": \"leafdeck saved data 1\""},
      {"{\"format\": \"leafdeck saved data 1\", \"items\": []}", "\"items\" is not an object"},
      {"{\"format\": \"leafdeck saved data 1\", \"items\": {\"a\": \"1\", \"b\": 2}}",
       "the value of \"b\" is not a string"},
  };
  for (const auto& c : cases) {
    TTempFolder temp;
    TSavedData store(Q(temp / "leafdeck"));
    ASSERT_TRUE(QDir().mkpath(store.Folder()));
    WriteFile(store.FilePath().toStdString(), c.Text);
    QString problem;
    EXPECT_TRUE(store.Read(&problem).isEmpty()) << c.Text;
    EXPECT_TRUE(problem.startsWith(QLatin1String(c.Problem))) << c.Text << " gave " << problem.toStdString();
    // The change starts from nothing: afterwards its own key is the one item there, and the "a" of
    // the last case is not brought back.
    ASSERT_TRUE(store.Change({{"player//a", QString("1")}}));
    problem.clear();
    EXPECT_EQ(store.Read(&problem), (TItems{{"player//a", "1"}})) << c.Text;
    EXPECT_TRUE(problem.isEmpty());
  }
}

TEST(SavedData, ForgetRemovesTheStoreAndOnlyAnEmptyFolder) {
  TTempFolder temp;
  const QString folder = Q(temp / "leafdeck");
  TSavedData store(folder);
  EXPECT_TRUE(store.Forget()); // nothing to remove
  ASSERT_TRUE(store.Change({{"player//a", QString("1")}}));
  ASSERT_TRUE(store.Forget());
  // With the store and its lock gone the folder is empty, so it goes as well. The object stays
  // usable: it reads as empty, and the next change makes the folder again.
  EXPECT_FALSE(QDir(folder).exists());
  EXPECT_TRUE(store.Read().isEmpty());

  ASSERT_TRUE(store.Change({{"player//a", QString("1")}}));
  // A file the store did not make must keep the folder alive, while the store's own two files
  // still go.
  WriteFile((folder + "/other").toStdString(), "not ours");
  ASSERT_TRUE(store.Forget());
  EXPECT_EQ(Entries(folder), QStringList{"other"});
}

TEST(SavedData, TheFolderFollowsXdgDataHome) {
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  const struct {
    const char* Value; // nullptr: unset
    QString Folder;
  } cases[] = {
      {"/srv/data", "/srv/data/leafdeck"},
      {nullptr, QDir::homePath() + "/.local/share/leafdeck"},
      {"", QDir::homePath() + "/.local/share/leafdeck"},
      {"relative/data", QDir::homePath() + "/.local/share/leafdeck"},
  };
  for (const auto& c : cases) {
    // An unset variable and an empty one are separate cases, so nullptr cannot simply be passed on
    // as "".
    if (c.Value != nullptr) qputenv("XDG_DATA_HOME", c.Value);
    else qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(TSavedData::DefaultFolder(), c.Folder) << (c.Value ? c.Value : "(unset)");
  }
  // qgetenv gives a null array for an unset variable and an empty one that is not null for a
  // variable set to nothing, so isNull restores either state correctly.
  if (saved.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", saved);
}
