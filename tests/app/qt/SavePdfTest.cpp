// "Save as PDF…" in the player's window: the book the window has unpacked
// written as a PDF document where the reader's answer to the file dialog
// says (the answer given here, no dialog), read back; a cancel, a save
// that fails half-way and one the closing window ends leave nothing; each
// says so in the book's log.
#include "app/qt/Main.h"

#include "support/PagedBook.h"
#include "support/PdfReadBack.h"
#include "support/TestSupport.h"
#include "log/VexaLog.h"
#include "workfolder/WorkSession.h"

#include <QAction>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include <sys/resource.h>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

namespace fs = std::filesystem;

// A window whose file dialog answers Answer, and keeps what it offered.
class TAnsweredForm : public TMainForm {
public:
  using TMainForm::TMainForm;
  QString Answer;
  QString Offered;

protected:
  QString AskPdfFileName(const QString& suggested) override {
    Offered = suggested;
    return Answer;
  }
};

// No file of this process grows beyond bytes while it lives: a write past
// them fails (EFBIG) instead of ending the process.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

class SavePdfTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    SavedTmp = saved != nullptr ? saved : "";
    setenv("TMPDIR", (Tmp / "tmp").c_str(), 1);
    fs::create_directories(Tmp / "tmp");
    fs::create_directories(Out);
  }
  void TearDown() override {
    if (SavedTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", SavedTmp.c_str(), 1);
  }

  // Saves through the menu item to name in Out; returns the message box
  // that says how it went, or none once the item is back without one.
  QMessageBox* Save(TAnsweredForm& form, const std::string& name, bool cancel = false) {
    form.Answer = QString::fromStdString(Out + "/" + name);
    form.SavePdfItem()->trigger();
    EXPECT_FALSE(form.SavePdfItem()->isEnabled()) << "a second save while one runs";
    if (cancel) {
      // The reader cancels at once: before the save can end, whatever it
      // has written by then.
      auto* button = form.PdfProgress() ? form.PdfProgress()->findChild<QPushButton*>() : nullptr;
      EXPECT_NE(button, nullptr);
      if (button != nullptr) button->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SavePdfItem()->isEnabled(); }, 20000));
    EXPECT_EQ(form.PdfProgress(), nullptr);
    auto* box = form.findChild<QMessageBox*>("PdfSaved");
    if (box != nullptr) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    }
    return box;
  }
  // The reader closes the box; it goes at once rather than at the next
  // turn of the event loop.
  static void Close(QMessageBox* box) {
    box->close();
    delete box;
  }
  std::string Log(const TMainForm& form) const { return ldk::test::ReadFile(form.Session()->Log()->Path()); }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Out)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempFolder Tmp;
  std::string Out = Tmp / "documents";
  std::string SavedTmp;
};

} // namespace

TEST_F(SavePdfTest, TheUnpackedBookIsSavedAndACancelOrAFailureLeavesNothing) {
  ldk::test::WritePagedBookWith(Tmp / "book", 12, "Short Book",
                                {{}, {"words of the first page", "words of the second page"}});
  TAnsweredForm form(Tmp / "book");
  form.show();
  QSignalSpy shown(&form, &TMainForm::BookShown);
  ASSERT_TRUE(shown.count() > 0 || shown.wait(20000));

  // Saved: every page, its words searchable; the dialog offered the title.
  QMessageBox* box = Save(form, "Short.pdf");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(form.Offered.endsWith("/Short Book.pdf")) << form.Offered.toStdString();
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  EXPECT_TRUE(box->text().contains("12 pages") && box->text().contains(QString::fromStdString(Out + "/Short.pdf")))
      << box->text().toStdString();
  Close(box);
  const std::string saved = Out + "/Short.pdf";
  EXPECT_EQ(ldk::test::PdfProblems(saved), "");
  EXPECT_EQ(ldk::test::ReadPdf(saved).Pages.size(), 12u);
  EXPECT_EQ(ldk::test::PdfPageText(saved, 1), "words of the first page");
  EXPECT_NE(Log(form).find("[Save as PDF]: \"" + saved + "\": 12 pages\r\n"), std::string::npos) << Log(form);

  // Cancelled: no box, nothing written.
  EXPECT_EQ(Save(form, "Cancelled.pdf", true), nullptr);
  EXPECT_EQ(Left(), (std::vector<std::string>{"Short.pdf"}));
  EXPECT_NE(Log(form).find("[Save as PDF]: \"" + Out + "/Cancelled.pdf\": cancelled, nothing written\r\n"),
            std::string::npos)
      << Log(form);

  // Fails half-way: no file may grow past half the document.
  {
    TFileSizeLimit limit(fs::file_size(saved) / 2);
    box = Save(form, "Full.pdf");
  }
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  const std::string said = "Cannot write \"" + Out + "/Full.pdf.partial\": File too large";
  EXPECT_TRUE(box->text().contains(QString::fromStdString(said))) << box->text().toStdString();
  Close(box);
  EXPECT_EQ(Left(), (std::vector<std::string>{"Short.pdf"}));
  EXPECT_NE(Log(form).find("[Save as PDF]: \"" + Out + "/Full.pdf\": Error: " + said), std::string::npos)
      << Log(form);

  // The book's own folder still holds the book: the save read it, no more.
  EXPECT_TRUE(fs::exists(form.Session()->Folder().FilesPath("pageview/book.json")));

  // The window closes while a save runs: the save ends first (it reads the
  // work folder, which goes with the window) and leaves nothing.
  form.Answer = QString::fromStdString(Out + "/Closed.pdf");
  form.SavePdfItem()->trigger();
  form.close();
  EXPECT_EQ(form.Session(), nullptr);
  EXPECT_EQ(Left(), (std::vector<std::string>{"Short.pdf"}));
}
