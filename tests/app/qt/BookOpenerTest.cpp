// The bare player's windows: a book file given to it opens as a book
// executable's own book does; a file that is no book shows why and offers
// another; without a book the "Open book…" dialog asks for one; a file
// dropped onto the window opens.
#include "app/qt/BookOpener.h"

#include "moviehost/MovieHost.h"
#include "support/ContainerBuilder.h"
#include "support/PagedBook.h"
#include "support/TestSupport.h"
#include "workfolder/WorkSession.h"
#include "workfolder/uPathGetter.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace ldk;
using ldk::test::TTempFolder;

namespace {

// The first bytes of a Windows executable: its "MZ" header, then zeros.
const std::string WindowsHeader = std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16) + std::string(112, '\0');

class BookOpenerTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    SavedTmp = saved != nullptr ? saved : "";
    std::filesystem::create_directories(Runs);
    setenv("TMPDIR", Runs.c_str(), 1);
  }
  void TearDown() override {
    Opener.reset();
    QApplication::processEvents();
    if (SavedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", SavedTmp.c_str(), 1);
  }

  // A book the way a Windows authoring tool delivers it: a Windows
  // executable with the container appended.
  std::string WindowsBook(const std::string& name, const std::string& title) {
    return ldk::test::WritePagedBookBehind(Books + name, WindowsHeader, 2, title);
  }

  TOpenerForm* OpenAndExpose(const std::string& book) {
    Opener->Open(QString::fromStdString(book));
    TOpenerForm* form = Opener->Form();
    EXPECT_TRUE(form != nullptr && QTest::qWaitForWindowExposed(form));
    return form;
  }

  static bool WaitShown(TOpenerForm* form) {
    if (form->BookIsShown()) return true;
    QSignalSpy shown(form, &TMainForm::BookShown);
    return shown.wait(20000) || form->BookIsShown();
  }

  static bool WaitFailed(TOpenerForm* form) {
    if (!form->FailureText().isEmpty()) return true;
    QSignalSpy failed(form, &TMainForm::LoadFailed);
    return failed.wait(10000) || !form->FailureText().isEmpty();
  }

  // The work folders under the temporary folder.
  std::set<std::string> WorkFolders() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(Runs))
      if (entry.path().filename().string().front() == '{') found.insert(entry.path().string());
    return found;
  }

  // Waits until the opener has replaced form with another window.
  TOpenerForm* WaitForNextForm(TOpenerForm* form) {
    QPointer<TOpenerForm> old(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Opener->Form() != nullptr && Opener->Form() != form; }, 5000));
    // The replaced window is closed and goes away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000));
    return Opener->Form();
  }

  TTempFolder Tmp;
  std::string Runs = Tmp / "runs/";
  std::string Books = [this] {
    std::filesystem::create_directories(Tmp / "books");
    return Tmp / "books/";
  }();
  std::string SavedTmp;
  std::unique_ptr<TBookOpener> Opener = std::make_unique<TBookOpener>();
};

} // namespace

TEST_F(BookOpenerTest, ABookFileOpensAsABookExecutablesOwnBookAndIsOnlyRead) {
  // Whatever the file's name, the book is shown as an ordinary program
  // shows it: full screen, never as a screen saver.
  for (const char* name : {"book.exe", "BOOK.SCR", "book"}) {
    SCOPED_TRACE(name);
    const std::string book = WindowsBook(name, "Windows Book");
    std::filesystem::permissions(book, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    const std::string bytes = ldk::test::ReadFile(book);
    const auto written = std::filesystem::last_write_time(book);

    TOpenerForm* form = OpenAndExpose(book);
    ASSERT_TRUE(form != nullptr);
    ASSERT_TRUE(WaitShown(form)) << form->FailureText().toStdString();
    EXPECT_EQ(form->Loader() != nullptr ? form->Loader()->OwnPath() : "", book);
    EXPECT_EQ(form->windowTitle(), "Windows Book");
    EXPECT_EQ(form->RunMode(), TRunMode::Normal);
    EXPECT_FALSE(form->HasBorder());
    EXPECT_EQ(QRect(form->pos(), form->size()), QRect(0, 0, 1280, 1024));
    EXPECT_FALSE(form->ProgressPanel()->isVisible());
    // The work folder, its tree and its log, as for a book executable.
    const std::string root = form->Run()->Session()->Root();
    EXPECT_EQ(WorkFolders(), (std::set<std::string>{root.substr(0, root.size() - 1)}));
    // The book carries no start movie, so its pages show, from its own files.
    EXPECT_TRUE(form->MovieHost()->PageViewShown());
    EXPECT_EQ(form->MovieHost()->ServedFolder().toStdString(),
              std::filesystem::canonical(root + "files").string());
    EXPECT_TRUE(ldk::test::FileExists(root + "files/res/thumbnails/thumb_1.png"));
    EXPECT_TRUE(ldk::test::FileExists(root + "files/Log/log1.txt"));
    // A file dropped onto the shown book reaches the window, not the page.
    for (const QWidget* w : form->MovieHost()->findChildren<QWidget*>())
      EXPECT_FALSE(w->acceptDrops()) << w->metaObject()->className();

    QPointer<TOpenerForm> closed(form);
    Opener->Close();
    EXPECT_TRUE(WorkFolders().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));
    // Read, never changed, never made executable.
    EXPECT_EQ(ldk::test::ReadFile(book), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(book), written);
    EXPECT_EQ(std::filesystem::status(book).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

TEST_F(BookOpenerTest, AFileThatIsNoBookShowsWhyLeavesNothingAndAnotherCanBeChosen) {
  ldk::test::WriteFile(Books + "notes.txt", "no book here, only some words");
  ldk::test::WriteFile(Books + "program.exe", WindowsHeader + std::string(4000, '\x90'));
  ldk::test::WriteFile(Books + "damaged.exe",
                       ldk::test::ReadFile(WindowsBook("whole.exe", "Damaged")).substr(0, 3000) +
                           ldk::test::U32Bytes(0));
  // A trailer that looks right over a project document that is not whole:
  // only the loader finds out.
  ldk::test::WriteFile(Books + "broken.exe",
                       ldk::test::TContainerBuilder(WindowsHeader)
                           .Finish(ldk::test::XmlDocument("<book/>"), "<project><exetitle>Broken</exetitle>"));
  // A program with the start of a container behind it: a book cut short.
  const std::string whole = ldk::test::TContainerBuilder(ldk::test::ElfStandIn())
                                .Finish(ldk::test::XmlDocument("<book/>"), "<project><exetitle>Cut</exetitle></project>");
  ldk::test::WriteFile(Books + "cut.bin", whole.substr(0, whole.size() - 10));
  std::filesystem::create_directory(Books + "folder");
  struct Case { std::string file; std::string error; bool loaderRuns = false; };
  const Case cases[] = {
      {Books + "notes.txt", "\"" + Books + "notes.txt\" is not a book: no book container is appended to it"},
      {Books + "program.exe", "\"" + Books + "program.exe\" is not a book: no book container is appended to it"},
      {Books + "damaged.exe", "is not a book"},
      {Books + "cut.bin", "\"" + Books + "cut.bin\" is a damaged or incomplete book: the "},
      {Books + "missing.exe", "Cannot open file \"" + Books + "missing.exe\": no such file"},
      {Books + "folder", "Cannot open file \"" + Books + "folder\": not a regular file"},
      {Books + "broken.exe", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TOpenerForm* form = OpenAndExpose(c.file);
    ASSERT_TRUE(form != nullptr && WaitFailed(form));
    EXPECT_TRUE(form->FailureText().startsWith("This book cannot be opened:\n")) << form->FailureText().toStdString();
    EXPECT_TRUE(form->FailureText().contains(QString::fromStdString(c.error))) << form->FailureText().toStdString();
    EXPECT_EQ(form->Loader() != nullptr, c.loaderRuns) << "the loader was started on a file that is no book";
    EXPECT_TRUE(form->OpenButton()->isVisible());
    EXPECT_GE(form->width(), 480);
    // No progress is left showing, and the text and the button keep off the
    // window's edges.
    EXPECT_FALSE(form->ProgressBar()->isVisible());
    const QRect button = form->OpenButton()->geometry();
    const QRect panel = form->ProgressPanel()->rect();
    EXPECT_GE(button.left(), 8) << button.left();
    EXPECT_LE(button.bottom(), panel.bottom() - 8) << button.bottom() << " of " << panel.bottom();
    if (c.loaderRuns) continue;
    // The error is in the run's log too.
    const std::string log = ldk::test::ReadFile(form->Run()->Session()->Root() + "files/Log/log1.txt");
    EXPECT_NE(log.find("[Application]: Error:"), std::string::npos) << log;
  }

  // The reader drops a book onto the last window: it opens in a new window,
  // the failed one goes with its work folder.
  TOpenerForm* failed = Opener->Form();
  const std::string failedRoot = failed->Run()->Session()->Root();
  const std::string book = WindowsBook("book.exe", "Second Choice");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(book))});
  // As a drag ends over the window: it enters, then it drops.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(failed, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(failed, &drop);
  TOpenerForm* next = WaitForNextForm(failed);
  ASSERT_TRUE(next != nullptr);
  EXPECT_EQ(next->Book(), book);
  ASSERT_TRUE(WaitShown(next));
  EXPECT_EQ(next->windowTitle(), "Second Choice");
  EXPECT_FALSE(ldk::test::FileExists(failedRoot));
  Opener->Close();
  EXPECT_TRUE(WorkFolders().empty());
  // Nothing but the inputs is left anywhere.
  for (const auto& entry : std::filesystem::directory_iterator(Tmp.Path()))
    EXPECT_TRUE(entry.path().filename() == "books" || entry.path().filename() == "runs") << entry.path();
}

TEST_F(BookOpenerTest, WithoutABookTheOpenDialogAsksAndTheChosenBookOpens) {
  const std::string book = WindowsBook("chosen.scr", "Chosen Book");
  TOpenerForm* form = OpenAndExpose("");
  ASSERT_TRUE(form != nullptr);
  EXPECT_EQ(form->windowTitle(), "Leafdeck");
  EXPECT_TRUE(form->HintText().contains("Open book…")) << form->HintText().toStdString();
  EXPECT_EQ(form->Loader(), nullptr);
  // The dialog comes up by itself.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->OpenDialog() != nullptr && form->OpenDialog()->isVisible(); }, 5000));
  // Cancelled, the window stays and its button brings the dialog back.
  form->OpenDialog()->reject();
  EXPECT_FALSE(form->OpenDialog()->isVisible());
  EXPECT_TRUE(form->isVisible());
  ASSERT_TRUE(form->OpenButton()->isVisible());
  QTest::mouseClick(form->OpenButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->OpenDialog()->isVisible(); }, 5000));
  EXPECT_EQ(form->OpenDialog()->windowTitle(), "Open book");
  // It shows books unless the reader asks for all files.
  ASSERT_EQ(form->OpenDialog()->nameFilters().size(), 2);
  EXPECT_EQ(form->OpenDialog()->nameFilters()[1], "All files (*)");
  const QString shown = form->OpenDialog()->selectedNameFilter();
  const QStringList patterns =
      shown.mid(shown.indexOf('(') + 1, shown.indexOf(')') - shown.indexOf('(') - 1).split(' ');
  for (const char* name : {"Catalogue.exe", "saver.SCR", "mybook.bin"})
    EXPECT_TRUE(QDir::match(patterns, name)) << name << " not shown by " << shown.toStdString();
  for (const char* name : {"notes.txt", "picture.jpg", "libfoo.so"})
    EXPECT_FALSE(QDir::match(patterns, name)) << name << " shown by " << shown.toStdString();

  // The reader picks the book in the dialog.
  form->OpenDialog()->selectFile(QString::fromStdString(book));
  // As its Open button does (accept is public on the dialog base).
  static_cast<QDialog*>(form->OpenDialog())->accept();
  TOpenerForm* next = WaitForNextForm(form);
  ASSERT_TRUE(next != nullptr);
  EXPECT_EQ(next->Book(), book);
  ASSERT_TRUE(WaitShown(next)) << next->FailureText().toStdString();
  EXPECT_EQ(next->windowTitle(), "Chosen Book");
  EXPECT_FALSE(next->HasBorder());
  EXPECT_EQ(WorkFolders().size(), 1u); // the first window's folder is gone
  Opener->Close();
  EXPECT_TRUE(WorkFolders().empty());
}

TEST_F(BookOpenerTest, OnlyLocalFilesAreTakenWhenDraggedOntoTheWindow) {
  const std::string book = WindowsBook("dragged.exe", "Dragged Book");
  // A window of its own, not shown: what it takes is what it reports.
  TOpenerForm form("");
  QSignalSpy chosen(&form, &TOpenerForm::BookChosen);
  struct Case { const char* what; QList<QUrl> urls; QString text; bool taken; };
  const Case cases[] = {
      {"a local file", {QUrl::fromLocalFile(QString::fromStdString(book))}, {}, true},
      {"a web link", {QUrl("https://leafdeck.example/book.exe")}, {}, false},
      {"text only", {}, "/etc/passwd", false},
      {"a web link, then a local file",
       {QUrl("https://leafdeck.example/book.exe"), QUrl::fromLocalFile(QString::fromStdString(book))}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMimeData data;
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    if (!c.text.isEmpty()) data.setText(c.text);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&form, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    const qsizetype before = chosen.size();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    ASSERT_EQ(chosen.size() - before, c.taken ? 1 : 0);
    if (c.taken) {
      EXPECT_EQ(chosen.last().at(0).toString().toStdString(), book);
    }
  }
  // The movie does not take drops from the window.
  EXPECT_TRUE(form.acceptDrops());
  EXPECT_FALSE(form.MovieHost()->acceptDrops());
}

namespace {

// The values of one key of the desktop entry's main group.
QStringList DesktopEntryList(const std::string& text, const std::string& key) {
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  const std::string value = text.substr(at, text.find('\n', at) - at);
  return QString::fromStdString(value).split(';', Qt::SkipEmptyParts);
}

} // namespace

TEST(DesktopEntry, OffersThePlayerForBookFilesOnly) {
  const std::string entry =
      ldk::test::ReadFile(std::string(LEAFDECK_SOURCE_DIR) + "/src/app/qt/resources/leafdeck-player.desktop");
  EXPECT_EQ(DesktopEntryList(entry, "Exec"), QStringList{"leafdeck-player %f"});
  const QStringList listed = DesktopEntryList(entry, "MimeType");
  // The system's MIME database names each file's type; the entry offers the
  // player where it names that type or one the type derives from.
  QMimeDatabase db;
  auto offered = [&](const std::string& file) {
    const QMimeType type = db.mimeTypeForFile(QString::fromStdString(file));
    QStringList names = type.allAncestors();
    names.prepend(type.name());
    names += type.aliases();
    for (const QString& name : names)
      if (listed.contains(name)) return true;
    return false;
  };
  // Books as they arrive from elsewhere: a Windows book executable and its
  // screen saver.
  TTempFolder tmp;
  for (const std::string& book : {
           ldk::test::WritePagedBookBehind(tmp / "catalogue.exe", WindowsHeader, 1, "Catalogue"),
           ldk::test::WritePagedBookBehind(tmp / "catalogue.scr", WindowsHeader, 1, "Catalogue"),
       })
    EXPECT_TRUE(offered(book)) << book << " is " << db.mimeTypeForFile(QString::fromStdString(book)).name().toStdString()
                               << "; the entry names " << listed.join(';').toStdString();
  // Not every program and library of the system: a Leafdeck book is a
  // program of its own and is started as one.
  const std::string player = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck-player";
  for (const std::string& other : {player, std::string("/bin/sh"), ldk::test::WritePagedBookBehind(
                                       tmp / "mybook.bin", ldk::test::ReadFile(player), 1, "My Book")})
    EXPECT_FALSE(offered(other)) << other << " is " << db.mimeTypeForFile(QString::fromStdString(other)).name().toStdString();
  const QMimeType library = db.mimeTypeForName("application/x-sharedlib");
  ASSERT_TRUE(library.isValid());
  EXPECT_FALSE(listed.contains(library.name()));
  for (const QString& ancestor : library.allAncestors()) EXPECT_FALSE(listed.contains(ancestor)) << ancestor.toStdString();
}
