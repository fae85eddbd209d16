/*
 * Runs TLoadProjectThread on files in a temporary folder and checks the messages it sends, the
 * failure it keeps and the files it leaves. TRecordingTarget turns each message into a line of
 * text on the sending thread, and the tests look at those lines once WaitFor has returned.
 */
#include "app/LoadProjectThread.h"

#include "app/uMsg.h"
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

// Records what the loader sends, on whichever thread it sends it.
class TRecordingTarget : public IMessageTarget {
public:
  // The caption's lParam is a pointer to characters, so the text is copied during the call. A
  // message of another kind adds an empty line, which makes a comparison with the expected lines
  // fail.
  void Send(uint32_t message, intptr_t wParam, intptr_t lParam) override {
    std::lock_guard<std::mutex> guard(Lock);
    std::string line;
    if (message == WM_CAPTION)
      line = "caption " + std::string(reinterpret_cast<const char*>(lParam));
    else if (message == WM_PROGRESS)
      line = "progress " + std::to_string(wParam) + " " + std::to_string(lParam);
    else if (message == WM_DONE)
      line = "done";
    Lines.push_back(line);
    Threads.push_back(std::this_thread::get_id());
  }
  // Guards both vectors while messages arrive; the tests read them without it, after WaitFor.
  std::mutex Lock;
  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;
};

class LoaderTest : public ::testing::Test {
protected:
  // Declared before Session, which needs the path and is destroyed first.
  ldk::test::TTempFolder Tmp;
  std::unique_ptr<TWorkSession> Session = TWorkSession::StartIn(Tmp / "{WORK}");
};

} // namespace

TEST_F(LoaderTest, UnpacksTheBookOnItsOwnThreadAndReportsInOrder) {
  const std::string book = ldk::test::WritePagedBook(Tmp / "book", 3, "Three Pages");
  TRecordingTarget target;
  TLoadProjectThread loader(&target, book);
  EXPECT_FALSE(loader.Started()); // created suspended
  loader.Start();
  loader.WaitFor();
  ASSERT_TRUE(loader.Finished());
  EXPECT_FALSE(loader.Failure().has_value());
  // With three pages the steps after 10 are 30 apart: 40, 70, 100.
  const std::vector<std::string> expected = {"caption Three Pages", "progress 5 100", "progress 10 100",
                                             "progress 40 100", "progress 70 100", "progress 100 100", "done"};
  EXPECT_EQ(target.Lines, expected);
  for (auto id : target.Threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(ldk::test::FileExists(GetThumbnailsPath(true) + "thumb_2.png"));
}

TEST_F(LoaderTest, AFileWithoutContainerEndsTheBodyWithAKeptFailureAndNoMessages) {
  ldk::test::WriteFile(Tmp / "plain", "just a program");
  TRecordingTarget target;
  TLoadProjectThread loader(&target, Tmp / "plain");
  loader.Start();
  loader.WaitFor();
  ASSERT_TRUE(loader.Failure().has_value());
  EXPECT_NE(loader.Failure()->find("Invalid container"), std::string::npos) << *loader.Failure();
  // Not even "done" is sent, so a failure shows only in Failure().
  EXPECT_TRUE(target.Lines.empty());
}
