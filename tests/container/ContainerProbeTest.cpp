// Telling a file that carries a book container from one that does not, by
// its trailer alone: the player decides with it whether it is a book
// executable or the bare player, and whether a chosen file is a book.
#include "container/ContainerProbe.h"
#include "container/ProSaver.h"

#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace ldk;
using namespace ldk::test;

namespace {

const std::string Book = XmlDocument("<book><Chapters><chapter><Pages/></chapter></Chapters></book>");
const std::string Project = XmlDocument("<project><exetitle>Probe</exetitle></project>");

std::string Container(const std::string& prefix) { return TContainerBuilder(prefix).Finish(Book, Project); }

} // namespace

TEST(ContainerProbe, TellsBooksFromOtherFiles) {
  TTempFolder tmp;
  const std::string container = Container("");
  struct Case { const char* what; std::string bytes; bool carries; };
  const Case cases[] = {
      {"a book behind an ELF stand-in", Container("\x7f" "ELF player stand-in"), true},
      {"a book behind a Windows executable header", Container("MZ\x90\0\3\0\0\0" + std::string(120, '\0')), true},
      {"a container saved on its own", container, true},
      {"documents with a byte order mark and blanks",
       TContainerBuilder("MZ").Finish("\xEF\xBB\xBF" + Book + "\r\n", " " + Project + "\n"), true},
      {"empty", "", false},
      {"shorter than the two lengths", "MZ\0\0\0", false},
      {"plain text", "no book here, just some words of text", false},
      {"a Windows executable without a book", "MZ" + std::string(200, '\0'), false},
      {"project length beyond the file", "MZ" + container.substr(0, container.size() - 4) + U32Bytes(0xFFFFFF),
       false},
      {"project length zero", "MZ" + container + U32Bytes(0), false},
      {"book length beyond the file", [&] {
         std::string b = "MZ" + U32Bytes(0x7FFFFFFF) + Project + U32Bytes(static_cast<uint32_t>(Project.size()));
         return b;
       }(), false},
      {"a project document that is no XML", TContainerBuilder("MZ").Finish(Book, "project without markup"), false},
      {"a book document that is no XML", TContainerBuilder("MZ").Finish("not a book", Project), false},
      {"the last byte cut off", container.substr(0, container.size() - 1), false},
  };
  for (const auto& c : cases) {
    const std::string path = tmp / "file";
    WriteFile(path, c.bytes);
    EXPECT_EQ(CarriesContainer(path), c.carries) << c.what;
  }
}

TEST(ContainerProbe, WhatItCallsABookTheOpenerCanOpen) {
  // The probe never says yes where the opener fails at the trailer.
  TTempFolder tmp;
  const std::string path = tmp / "book.exe";
  WriteFile(path, Container("MZ\x90\0"));
  ASSERT_TRUE(CarriesContainer(path));
  TProjectOpener opener;
  EXPECT_NO_THROW(opener.Open(path));
  EXPECT_EQ(opener.Project()->exetitle, "Probe");
}

TEST(ContainerProbe, NoRegularFileCarriesAContainer) {
  TTempFolder tmp;
  // A real program without a book: this test itself.
  EXPECT_FALSE(CarriesContainer("/proc/self/exe"));
  EXPECT_FALSE(CarriesContainer(tmp / "missing"));
  EXPECT_FALSE(CarriesContainer(tmp.Path())); // a folder
  const std::string fifo = tmp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CarriesContainer(fifo)); // returns at once, no writer needed
  // A link to a book is followed.
  WriteFile(tmp / "book", Container("MZ"));
  std::filesystem::create_symlink(tmp / "book", tmp / "link");
  EXPECT_TRUE(CarriesContainer(tmp / "link"));
}

// A program with bytes behind its end that form no container is a book cut
// short (an interrupted download or copy), and says so; a program without
// such bytes is no book at all. Where a file's program ends is known for ELF
// files only, so a cut Windows book is no book as before.
TEST(ContainerProbe, TellsABookCutShortFromAFileWithoutOne) {
  TTempFolder tmp;
  const std::string program = ElfStandIn();
  const std::string book = Container(program);
  const std::string appended = std::to_string(book.size() - program.size() - 1);
  const std::string cause = ", as when a download or copy stops early";
  struct Case {
    const char* what;
    std::string bytes;
    TContainerPresence presence;
    std::string damage;
  };
  const Case cases[] = {
      {"a whole book", book, TContainerPresence::Carried, ""},
      {"the program alone", program, TContainerPresence::Absent, ""},
      {"the book's last byte cut off", book.substr(0, book.size() - 1), TContainerPresence::Damaged,
       "the " + appended + " bytes after its program hold no whole book container" + cause},
      {"all but one byte of the container cut off", program + book.substr(program.size(), 1),
       TContainerPresence::Damaged, "the 1 bytes after its program hold no whole book container" + cause},
      {"cut inside the program", program.substr(0, 100), TContainerPresence::Damaged,
       "the file ends at offset 100, before the end of its program at offset " + std::to_string(program.size()) +
           cause},
      {"a Windows book cut short", [] {
         const std::string windows = Container("MZ\x90\0");
         return windows.substr(0, windows.size() - 40);
       }(), TContainerPresence::Absent, ""},
      {"the stand-in without an ELF header, cut", Container("\x7f" "ELF player stand-in").substr(0, 100),
       TContainerPresence::Absent, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp / "file";
    WriteFile(path, c.bytes);
    const TContainerProbe probe = ProbeContainer(path);
    EXPECT_EQ(probe.Presence, c.presence);
    EXPECT_EQ(probe.Damage, c.damage);
  }
  EXPECT_EQ(ProbeContainer(tmp / "missing").Presence, TContainerPresence::Unreadable);
  EXPECT_EQ(ProbeContainer(tmp.Path()).Presence, TContainerPresence::Unreadable);
}

// The words every program uses for such files, and none where the opener's
// own message says more (a file that cannot be read) or a book is there.
TEST(ContainerProbe, SaysWhyAFileHoldsNoBook) {
  TTempFolder tmp;
  const std::string program = ElfStandIn();
  const std::string book = Container(program);
  WriteFile(tmp / "book", book);
  WriteFile(tmp / "cut", book.substr(0, book.size() - 100));
  WriteFile(tmp / "program", program);
  EXPECT_EQ(NoBookMessage(tmp / "book"), std::nullopt);
  EXPECT_EQ(NoBookMessage(tmp / "missing"), std::nullopt);
  EXPECT_EQ(NoBookMessage(tmp / "program"),
            "\"" + (tmp / "program") + "\" is not a book: no book container is appended to it");
  EXPECT_EQ(NoBookMessage(tmp / "cut"), "\"" + (tmp / "cut") + "\" is a damaged or incomplete book: the " +
                                            std::to_string(book.size() - program.size() - 100) +
                                            " bytes after its program hold no whole book container, as when a "
                                            "download or copy stops early");
}
