// A save of the movie's saved data or of the reader state that does not
// reach the disk whole: at whichever call the disk fills up or fails, the
// old file stays as it was, the save answers false and says the system's
// reason. Each call of a save is made to fail in turn, then a real small
// file system is filled to every size the save could meet.
#include "moviehost/JsonStore.h"
#include "moviehost/ReaderState.h"
#include "moviehost/SavedData.h"

#include "support/PrivateMount.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using namespace ldk;
using namespace ldk::test;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The system's calls, of which the failAt-th (counting from 1) fails as a
// disk that is full at that point does: -1 with error, or for a write none
// of its bytes taken (0). A write takes at most 4 KiB at a time, as a
// nearly full disk takes them, so that a save is many writes.
class TFailingCalls : public TStoreCalls {
public:
  enum class TFailure { Error, NothingWritten };
  static constexpr size_t Chunk = 4096;

  TFailingCalls(int failAt, int error, TFailure how = TFailure::Error) : FFailAt(failAt), FError(error), FHow(how) {}

  int Open(const char* path, int flags, mode_t mode) override {
    return Fails("open") ? -1 : TStoreCalls::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (Fails("write")) return FHow == TFailure::NothingWritten ? 0 : -1;
    return TStoreCalls::Write(fd, data, std::min(size, Chunk));
  }
  int Sync(int fd) override { return Fails("sync") ? -1 : TStoreCalls::Sync(fd); }
  int Close(int fd) override {
    if (!Fails("close")) return TStoreCalls::Close(fd);
    // A failed close still lets the descriptor go, as Linux's does.
    TStoreCalls::Close(fd);
    errno = FError;
    return -1;
  }
  int Rename(const char* from, const char* to) override {
    return Fails("rename") ? -1 : TStoreCalls::Rename(from, to);
  }

  // The calls made, in order; the failed one among them.
  const std::vector<std::string>& Calls() const { return FCalls; }
  bool Failed() const { return static_cast<int>(FCalls.size()) >= FFailAt; }
  const std::string& FailedCall() const { return FCalls.at(static_cast<size_t>(FFailAt - 1)); }
  // Whether the failed call came after the new file had taken the old one's place.
  bool FailedAfterRename() const {
    const auto rename = std::find(FCalls.begin(), FCalls.end(), "rename");
    return rename - FCalls.begin() < FFailAt - 1;
  }

private:
  bool Fails(const char* call) {
    FCalls.emplace_back(call);
    if (static_cast<int>(FCalls.size()) != FFailAt) return false;
    errno = FError;
    return true;
  }

  int FFailAt;
  int FError;
  TFailure FHow;
  std::vector<std::string> FCalls;
};

// One of the stores, with a first content and a change that makes its file
// larger: each tens of kilobytes, as a reader's store is after a while.
struct TStoreCase {
  const char* Name;
  QString (*FilePath)(const QString& folder);
  bool (*SaveFirst)(const QString& folder);
  bool (*SaveChange)(const QString& folder, TStoreCalls& calls, QString* why);
  // Whether what the store reads back has the change, and no problem.
  bool (*HasChange)(const QString& folder);
};

constexpr const char* Book = "0123456789abcdef";
constexpr const char* Other = "fedcba9876543210";

TReaderPlace ManyBookmarks(int page, int count) {
  TReaderPlace place{page, "two", {}};
  for (int i = 1; i <= count; ++i) place.Bookmarks.append({i, QString(60, QLatin1Char('a' + i % 26))});
  return place;
}

const TStoreCase StoreCases[] = {
    {"saved data", [](const QString& folder) { return TSavedData(folder).FilePath(); },
     [](const QString& folder) {
       return TSavedData(folder).Change(
           {{"player//first", QString(12000, 'f')}, {"player//second", QString(9000, 's')}});
     },
     [](const QString& folder, TStoreCalls& calls, QString* why) {
       return TSavedData(folder, calls).Change({{"player//third", QString(14000, 't')}}, why);
     },
     [](const QString& folder) {
       QString problem;
       const QMap<QString, QString> items = TSavedData(folder).Read(&problem);
       return problem.isEmpty() && items.size() == 3 && items.value("player//third") == QString(14000, 't');
     }},
    {"reader state", [](const QString& folder) { return TReaderState(folder).FilePath(); },
     [](const QString& folder) { return TReaderState(folder).Write(Book, ManyBookmarks(3, 250)); },
     [](const QString& folder, TStoreCalls& calls, QString* why) {
       return TReaderState(folder, calls).Write(Other, ManyBookmarks(8, 300), why);
     },
     [](const QString& folder) {
       QString problem;
       const auto other = TReaderState(folder).Read(Other, &problem);
       const auto book = TReaderState(folder).Read(Book, &problem);
       return problem.isEmpty() && other == ManyBookmarks(8, 300) && book == ManyBookmarks(3, 250);
     }},
};

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

std::string Reason(int error) { return std::strerror(error); }

} // namespace

TEST(JsonStore, EachCallOfASaveFailingInTurnLeavesTheOldFileWholeAndSaysWhy) {
  const struct {
    int Error;
    TFailingCalls::TFailure How;
    const char* Reason; // as the system says it
  } failures[] = {
      {ENOSPC, TFailingCalls::TFailure::Error, "No space left on device"},
      {EDQUOT, TFailingCalls::TFailure::Error, "Disk quota exceeded"},
      {EIO, TFailingCalls::TFailure::Error, "Input/output error"},
      // A write that takes nothing is a full disk too.
      {EIO, TFailingCalls::TFailure::NothingWritten, "No space left on device"},
  };
  for (const TStoreCase& store : StoreCases) {
    for (const auto& failure : failures) {
      SCOPED_TRACE(std::string(store.Name) + ", " + failure.Reason);
      TTempFolder temp;
      const QString folder = Q(temp / "leafdeck");
      ASSERT_TRUE(store.SaveFirst(folder));
      const QString path = store.FilePath(folder);
      const std::string old = ReadFile(path.toStdString());
      ASSERT_GT(old.size(), 20000u);
      int failAt = 1;
      for (;; ++failAt) {
        SCOPED_TRACE("call " + std::to_string(failAt));
        TFailingCalls calls(failAt, failure.Error, failure.How);
        QString why;
        const bool saved = store.SaveChange(folder, calls, &why);
        if (!calls.Failed()) {
          // Every call went through: the change is there.
          EXPECT_TRUE(saved) << why.toStdString();
          EXPECT_TRUE(store.HasChange(folder));
          break;
        }
        if (failure.How == TFailingCalls::TFailure::NothingWritten && calls.FailedCall() != "write") continue;
        SCOPED_TRACE(calls.FailedCall());
        if (calls.FailedAfterRename()) {
          // The folder's sync: the new file is the store already.
          EXPECT_TRUE(saved) << why.toStdString();
          EXPECT_TRUE(store.HasChange(folder));
          WriteFile(path.toStdString(), old);
          continue;
        }
        EXPECT_FALSE(saved);
        const char* verb = calls.FailedCall() == "rename" ? "replace" : "write";
        EXPECT_EQ(why.toStdString(), std::string("cannot ") + verb + " " + path.toStdString() + ": " + failure.Reason);
        EXPECT_EQ(ReadFile(path.toStdString()), old);
        // Nothing half-written stays beside it.
        EXPECT_EQ(Entries(folder).size(), 2u) << Entries(folder).join(", ").toStdString();
      }
      // The open, the writes of the file in chunks, its sync, close and
      // rename, the folder's open, sync and close: each failed once.
      EXPECT_GT(failAt, static_cast<int>(old.size() / TFailingCalls::Chunk) + 7);
    }
  }
}

TEST(JsonStore, ASaveOntoAFileSystemWithLittleRoomLeftKeepsTheOldFileWhole) {
  for (const TStoreCase& store : StoreCases) {
    SCOPED_TRACE(store.Name);
    TTempFolder temp;
    const std::string small = temp / "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    TPrivateMount mount(small, "size=256k,nr_inodes=64");
    if (!mount.Mounted()) GTEST_SKIP() << "no file system of the test's own: " << mount.Refusal();
    const QString folder = Q(small + "/leafdeck");
    ASSERT_TRUE(store.SaveFirst(folder));
    const QString path = store.FilePath(folder);
    const std::string old = ReadFile(path.toStdString());
    const std::string filler = small + "/filler";

    // From no room at all to enough for the new file beside the old one.
    bool savedOnce = false;
    for (unsigned long pages = 0; !savedOnce; ++pages) {
      SCOPED_TRACE(std::to_string(pages) + " pages free");
      struct statvfs fs {};
      ASSERT_EQ(::statvfs(small.c_str(), &fs), 0);
      ASSERT_GE(fs.f_bavail, pages);
      WriteFile(filler, std::string((fs.f_bavail - pages) * fs.f_bsize, 'x'));
      ASSERT_EQ(::statvfs(small.c_str(), &fs), 0);
      ASSERT_EQ(fs.f_bavail, pages);

      QString why;
      savedOnce = store.SaveChange(folder, TStoreCalls::System(), &why);
      if (!savedOnce) {
        EXPECT_EQ(why.toStdString(), "cannot write " + path.toStdString() + ": " + Reason(ENOSPC));
        EXPECT_EQ(ReadFile(path.toStdString()), old);
        // The room the failed save took is free again.
        ASSERT_EQ(::statvfs(small.c_str(), &fs), 0);
        EXPECT_EQ(fs.f_bavail, pages);
        EXPECT_EQ(Entries(folder).size(), 2u) << Entries(folder).join(", ").toStdString();
      } else {
        EXPECT_TRUE(store.HasChange(folder));
        // The new file needed room of its own while the old one stood.
        EXPECT_GE(pages * fs.f_bsize, ReadFile(path.toStdString()).size());
      }
      ::unlink(filler.c_str());
      ASSERT_LE(pages, 256u / 4);
    }
  }
}

TEST(JsonStore, AHalfWrittenFileThatAKilledSaveLeftIsWrittenOverAndForgotten) {
  TTempFolder temp;
  const QString folder = Q(temp / "leafdeck");
  TSavedData store(folder);
  ASSERT_TRUE(store.Change({{"player//a", QString("1")}}));
  const std::string pending = (folder + "/saved-data.json.new").toStdString();
  for (const char* left : {"{\"format\": \"leafdeck saved", ""}) {
    WriteFile(pending, left);
    ::chmod(pending.c_str(), 0644);
    ASSERT_TRUE(store.Change({{"player//b", QString("2")}}));
    EXPECT_EQ(store.Read(), (QMap<QString, QString>{{"player//a", "1"}, {"player//b", "2"}}));
    EXPECT_EQ(Entries(folder), (QStringList{"saved-data.json", "saved-data.lock"}));
    struct stat st {};
    ASSERT_EQ(::stat(store.FilePath().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  WriteFile(pending, "{");
  ASSERT_TRUE(store.Forget());
  EXPECT_FALSE(QDir(folder).exists());
}
