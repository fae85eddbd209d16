/*
 * Runs the loader thread against a real work folder and checks what it unpacks and what it
 * reports. A listener records each callback as a line of text with the thread it came on; the
 * tests start the loader, wait for it and only then compare the records. Covered are a good book,
 * a file that is no book, and a loader without a listener.
 */
#include "app/LoadProjectThread.h"

#include "support/PagedBook.h"
#include "support/TestSupport.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace ldk;

namespace {

// Records what the loader reports, on whichever thread it reports it.
class TRecordingListener : public ILoaderListener {
public:
  void Caption(const std::string& text) override { Record("caption " + text); }
  void Progress(int32_t done, int32_t total) override {
    Record("progress " + std::to_string(done) + " " + std::to_string(total));
  }
  void Done() override { Record("done"); }
  void Notice(const std::string& text) override { Record("notice " + text); }
  void Finished(const std::optional<std::string>& failure) override {
    // Asks the loader during the callback itself, to show that Finished() is already true when the
    // listener hears of the end.
    LoaderFinishedFirst = Loader != nullptr && Loader->Finished();
    Record(failure ? "finished: " + *failure : "finished");
  }

  // Set by a test after the loader is built, as the loader's constructor needs the listener first,
  // and before Start, so the thread sees it. When left null, LoaderFinishedFirst stays false.
  const TLoadProjectThread* Loader = nullptr;
  std::mutex Lock;
  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;
  bool LoaderFinishedFirst = false;

private:
  // Adds to both lists under one lock, so the same index names a line and its thread. The tests
  // read them without the lock, after WaitFor.
  void Record(const std::string& line) {
    std::lock_guard<std::mutex> guard(Lock);
    Lines.push_back(line);
    Threads.push_back(std::this_thread::get_id());
  }
};

class LoaderTest : public ::testing::Test {
protected:
  // Declared before Session, which is created inside it and, by reverse destruction order, is gone
  // before it.
  ldk::test::TTempFolder Tmp;
  std::unique_ptr<TWorkSession> Session = TWorkSession::StartIn(Tmp / "{WORK}");
};

} // namespace

TEST_F(LoaderTest, UnpacksTheBookOnItsOwnThreadAndReportsInOrder) {
  const std::string book = ldk::test::WritePagedBook(Tmp / "book", 3, "Three Pages");
  TRecordingListener listener;
  TLoadProjectThread loader(&listener, Session->Folder(), book);
  listener.Loader = &loader;
  EXPECT_FALSE(loader.Started()); // created suspended
  loader.Start();
  loader.WaitFor();
  ASSERT_TRUE(loader.Finished());
  EXPECT_FALSE(loader.Failure().has_value());
  const std::vector<std::string> expected = {"caption Three Pages", "progress 5 100", "progress 10 100",
                                             "progress 40 100", "progress 70 100", "progress 100 100", "done",
                                             "finished"};
  // Compares the whole sequence, so an extra, missing or misplaced report fails.
  EXPECT_EQ(listener.Lines, expected);
  for (auto id : listener.Threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(listener.LoaderFinishedFirst);
  // The reports alone would not prove that files were written.
  EXPECT_TRUE(ldk::test::FileExists(Session->Folder().FilesPath(GetThumbnailsPath()) + "thumb_2.png"));
}

TEST_F(LoaderTest, AFileWithoutContainerEndsTheBodyWithAKeptFailureAndNoMessages) {
  ldk::test::WriteFile(Tmp / "plain", "just a program");
  TRecordingListener listener;
  TLoadProjectThread loader(&listener, Session->Folder(), Tmp / "plain");
  loader.Start();
  loader.WaitFor();
  // Stops on an empty failure, as the lines below dereference it.
  ASSERT_TRUE(loader.Failure().has_value());
  EXPECT_NE(loader.Failure()->find("Invalid container"), std::string::npos) << *loader.Failure();
  // No caption, progress or done: only the end, with the same failure.
  ASSERT_EQ(listener.Lines.size(), 1u);
  EXPECT_EQ(listener.Lines[0], "finished: " + *loader.Failure());
}

// With a null listener the loader must skip the reports yet do the same work.
TEST_F(LoaderTest, ALoaderWithoutListenerStillUnpacks) {
  const std::string book = ldk::test::WritePagedBook(Tmp / "book", 2, "Two Pages");
  TLoadProjectThread loader(nullptr, Session->Folder(), book);
  loader.Start();
  loader.WaitFor();
  EXPECT_FALSE(loader.Failure().has_value());
  EXPECT_TRUE(ldk::test::FileExists(Session->Folder().FilesPath(GetThumbnailsPath()) + "thumb_1.png"));
}
