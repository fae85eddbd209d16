// Hostile books: containers built to escape the work folder, to point outside
// the file, to exhaust memory or time. Each runs through the built
// `leafdeck extract` in a child process with a memory limit and a timeout,
// into a work folder that sits beside a folder of its own ("outside"). Every
// book must end with a clear error or with its resource skipped, never a
// crash, nothing written beside the work folder, no symbolic link inside it.
#include "support/ContainerBuilder.h"
#include "support/TestSupport.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace ldk::test;

namespace {

namespace fs = std::filesystem;

// Builds book containers in memory, runs the tool on each and checks how the run ends and what it
// leaves on disk. A case's Build adds blobs first, because the position and size AddBlob returns
// go into the XML that names the blob, and the XML goes in behind the blobs. EndsCleanly writes
// the bytes to a file, RunExtract forks the tool and gathers its exit, memory and output into a
// TOutcome, and the test compares that with what the case expects. ExpectContained then looks
// through the sandbox for anything written out of place. Case functions grouped by theme feed the
// one test body.
constexpr bool Sanitized = UnderAddressSanitizer;

// The child's address space (not under AddressSanitizer, whose shadow memory
// needs terabytes of it), its peak resident memory, and its time.
constexpr rlim_t AddressSpaceLimit = rlim_t(1536) << 20;
// In KiB, the unit Linux uses for ru_maxrss: 400 * 1024 is 400 MiB. Unlike the address space
// limit, this one is checked after the run and holds in both kinds of build, with more room for
// AddressSanitizer's own memory.
constexpr long MaxResidentKb = Sanitized ? 1200 * 1024 : 400 * 1024;
// Wall-clock time, watched by the parent. The CPU limit set in the child cannot replace it, since
// a child that sleeps or waits uses no CPU time.
constexpr auto Timeout = std::chrono::seconds(90);

// What one run left behind. ExitCode stays -1 when the child was killed or never started, so it
// can match neither the 0 nor the 1 that a case expects.
struct TOutcome {
  int ExitCode = -1;
  int Signal = 0;
  bool TimedOut = false;
  long MaxResidentKb = 0;
  std::string Out;
  std::string Err;
};

std::string ToolPath() { return std::string(LEAFDECK_BINARY_DIR) + "/leafdeck"; }

// Runs `leafdeck extract --messages --quiet --verbose book dir` in a child with the
// limits above.
TOutcome RunExtract(const std::string& book, const std::string& dir, const std::string& outFile,
                    const std::string& errFile) {
  const std::string tool = ToolPath();
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> args = {"leafdeck", "extract", "--messages", "--quiet", "--verbose", book, dir};
  // The pointers lead into the strings of args, so args must not change or go away before execv.
  // The null at the end is how execv finds the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Files rather than pipes, so the child can write any amount without the parent reading along.
  // O_CLOEXEC closes these descriptors at execv; the copies dup2 makes on 0, 1 and 2 do not carry
  // the flag and stay open for the tool.
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  TOutcome outcome;
  if (out < 0 || err < 0 || null < 0) {
    ADD_FAILURE() << "cannot open the child's output files";
    return outcome;
  }
  // The steady clock, so that a change of the system time cannot cut the run short or stretch it.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  // Only plain system calls from here to execv: memory allocation could hang if another thread
  // held the allocator's lock at the fork. When execv fails, _exit leaves without running the
  // parent's exit handlers or flushing its buffers a second time, and 127 matches no case.
  if (pid == 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // Limits set after the fork bind the child alone, and they survive execv.
    if (!Sanitized) {
      const rlimit as{AddressSpaceLimit, AddressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &as);
    }
    // 120 seconds of processor time, more than the wall-clock limit. It still ends a child that
    // spins on after the test process itself has died, when nobody is left to kill it.
    const rlimit cpu{120, 120};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // A tool that crashes leaves no core file in the current folder.
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CORE, &core);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(null);
  // Looked at only after the three closes, so a failed fork does not leave the descriptors open in
  // the test process.
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return outcome;
  }
  int status = 0;
  rusage usage{};
  // WNOHANG makes wait4 return 0 while the child runs, so the loop can look at the clock between
  // pauses of 20 ms. On a timeout the child is killed and then waited for without WNOHANG: this
  // reaps it and still fills status and usage.
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > Timeout) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      outcome.TimedOut = true;
      break;
    }
    ::usleep(20 * 1000);
  }
  if (WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
  // A run stopped by the timeout comes through here too, so it reports SIGKILL as well as
  // TimedOut.
  if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
  // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
  // highest peak of all children so far, and one heavy book would spoil the figures of those after
  // it.
  outcome.MaxResidentKb = usage.ru_maxrss;
  // Read only once the child has been reaped, so both files hold all it wrote.
  outcome.Out = ReadFile(outFile);
  outcome.Err = ReadFile(errFile);
  return outcome;
}

// --- Building blocks of the books --------------------------------------------

std::string Num(uint64_t v) { return std::to_string(v); }

// pos_/size_ attributes with a prefix ("" for pos_/size_, "search_" for
// pos_search_/size_search_, "mobilefile2" for pos_mobilefile2).
std::string PairAttrs(const TBlobPair& p, const std::string& suffix = "") {
  // Begins with a space so that it can follow another attribute or a tag name directly. With Pos
  // 100, Size 9 and "search_" it gives pos_search_="100" size_search_="9".
  return " pos_" + suffix + "=\"" + Num(p.Pos) + "\" size_" + suffix + "=\"" + Num(p.Size) + "\"";
}
// The same pair as child elements, the form the project XML uses; the book XML carries it as
// attributes. The two forms are also read differently for large numbers, as the layout cases show.
std::string PairElements(const TBlobPair& p) {
  return "<pos_>" + Num(p.Pos) + "</pos_><size_>" + Num(p.Size) + "</size_>";
}

// inner goes in as it stands, so callers pass finished markup and not plain text.
std::string Project(const std::string& inner = "") {
  return XmlDocument("<project><exetitle>Hostile</exetitle>" + inner + "</project>");
}
// A book of one chapter with the given pages.
std::string Book(const std::string& pages, const std::string& attrs = "") {
  // attrs lands inside the book's start tag right after another attribute, so it must be empty or
  // start with a space, as PairAttrs output does.
  return XmlDocument("<book title=\"Hostile\" pagewidth=\"600\" pageheight=\"400\"" + attrs + "><Chapters><chapter><Pages>" + pages +
                     "</Pages></chapter></Chapters></book>");
}
// Escapes the quote that would end the attribute and the ampersand that would start an entity.
// Backslashes pass unchanged, which the Windows-style names rely on; a "<" is not escaped, so
// names must not hold one.
std::string XmlAttr(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("&quot;") : c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}
// A page whose single picture element is stored under src.
std::string PictureElementPage(const TBlobPair& p, const std::string& src) {
  return "<page><elem><img src=\"" + XmlAttr(src) + "\"" + PairAttrs(p) + "/></elem></page>";
}
// A page with a large picture, from which the page pictures are derived.
std::string LargePicturePage(const TBlobPair& p, const std::string& name = "res/pages/page_0000.png",
                             const std::string& elements = "") {
  // Only the name stored for mobilefile2 varies, and its pair takes the matching suffix. elements
  // goes inside the page, so a case can put a picture or movie of its own beside the large one.
  return "<page mobilefile1=\"m.jpg\" photoviewthumb=\"t.jpg\" mobilefile2=\"" + XmlAttr(name) + "\"" +
         PairAttrs(p, "mobilefile2") + ">" + elements + "</page>";
}

// PNG stores its numbers with the highest byte first: 100000 is 0x000186A0 and becomes the bytes
// 00 01 86 A0.
std::string BigEndian(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
// The length counts the data alone, while the checksum covers type and data. Both are right even
// in the pictures with absurd dimensions, so a decoder has no damaged chunk to stumble over and
// must judge the dimensions themselves. A chunk with 13 bytes of data takes 4 + 4 + 13 + 4 = 25
// bytes.
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(static_cast<uint32_t>(crc));
}
// Gives a zlib stream, the form that both a PNG's IDAT chunk and the body of a CWS movie hold.
// compressBound is the worst case, so the buffer is large enough; compress2 then sets length to
// the bytes really used and the string is cut to that.
std::string Deflate(const std::string& raw) {
  uLongf length = compressBound(raw.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  out.resize(length);
  return out;
}
// An RGB PNG of width x height whose pixel rows are those given (possibly
// far fewer than the header claims).
std::string Png(uint32_t width, uint32_t height, const std::string& rows) {
  // The explicit length 5 matters: the literal holds zero bytes, and without it the string would
  // end after the first two.
  const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", Deflate(rows)) +
         PngChunk("IEND", "");
}
// Each PNG row starts with a filter byte, here 0 for unfiltered, followed by 12 pixels of 3 bytes:
// 37 bytes a row, 296 in all. The largest colour values, 11 * 20 = 220 and 7 * 30 = 210, still fit
// a byte.
std::string SmallPng() {
  std::string rows;
  for (int y = 0; y < 8; ++y) {
    rows += '\0';
    for (int x = 0; x < 12; ++x) rows += std::string{char(x * 20), char(y * 30), char(90)};
  }
  return Png(12, 8, rows);
}
// A CWS movie: header with the declared length, then body compressed.
std::string CwsMovie(uint32_t declaredLength, const std::string& body) {
  // The declared length is a parameter of its own so that a case can claim any size. An honest one
  // is body.size() + 8, since the 8 bytes before the compressed body count as well.
  return std::string("CWS\x0a", 4) + U32Bytes(declaredLength) + Deflate(body);
}
// Nbits 15, 0..11000 x 0..8000 twips (550 x 400 pixels), rate and count.
const std::string FrameHeader("\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x0c\x01\x00", 13);

// Cases fill this by position. The last three fields have defaults and may be left off, but a case
// that gives Notice must also give Present and Absent, if only as {}. Build is a function because
// the outside folder is known only when the test runs, and so that a large book exists only during
// its own test.
struct TCase {
  const char* Name;
  // Builds the book's bytes; outside is the absolute folder beside the work
  // folder, with a trailing "/".
  std::function<std::string(const std::string& outside)> Build;
  // 0: the book unpacks, its hostile part skipped; 1: a clear error.
  int ExitCode;
  // In the error text (exit code 1) or the notices (exit code 0), or empty.
  const char* Message;
  // Files under the work folder that must exist afterwards (skips that keep
  // the rest of the book), relative to it.
  std::vector<const char*> Present = {};
  // Files that must not be there afterwards.
  std::vector<const char*> Absent = {};
  // A notice that the reader must get, or empty.
  const char* Notice = "";
};

// GoogleTest finds this by the argument's namespace and prints the name; without it a failure
// would show the parameter as raw bytes.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

std::string Finish(TContainerBuilder& b, const std::string& book, const std::string& project = Project()) {
  return b.Finish(book, project);
}

// --- The cases ---------------------------------------------------------------

std::vector<TCase> NameCases() {
  // Names reach the tool from several places: page attributes, the project XML and the settings
  // text inside a group. Where the path is used as written, leaving the folder is an error; where
  // only the file name part is used, the book unpacks. The targets point at the outside folder, so
  // a name that got through would show up in ExpectContained.
  return {
      {"ParentInPageElement",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("escaped");
         // Picture names count from work/files, so two parents reach the sandbox and the name
         // would land in outside/evil.jpg.
         return Finish(b, Book(PictureElementPage(p, "../../outside/evil.jpg")));
       },
       1, "\"..\" would leave the folder"},
      {"ParentInsideThePath",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("escaped");
         // The same target by a path that starts harmlessly: from files/res/pages, four parents
         // lead through res, files and work to the sandbox. A look at only the start of the name
         // would miss it.
         return Finish(b, Book(PictureElementPage(p, "res/pages/../../../../outside/evil.jpg")));
       },
       1, "\"..\" would leave the folder"},
      {"ParentInNavButtonSettings",
       [](const std::string&) {
         TContainerBuilder b;
         // Here the name stands in the group's settings text; the project XML holds only the pair.
         // The next case is the reverse: the settings name no file and topfile does.
         const auto g = b.AddGroup("[info]\nnext=../../../../outside/next.png\n", {{3, "next"}});
         return Finish(b, Book("<page/>"), Project("<navbtn>" + PairElements(g) + "</navbtn>"));
       },
       1, "\"..\" would leave the folder"},
      {"ParentInNavBarFile",
       [](const std::string&) {
         TContainerBuilder b;
         const auto g = b.AddGroup("[info]\n", {{0, "top"}});
         return Finish(b, Book("<page/>"),
                       Project("<navbar><topfile>../../../../outside/top.png</topfile>" + PairElements(g) +
                               "</navbar>"));
       },
       1, "\"..\" would leave the folder"},
      {"ParentInLargePicture",
       [](const std::string&) {
         TContainerBuilder b;
         // A genuine picture, so the name is the only thing wrong with the book.
         const auto p = b.AddBlob(SmallPng());
         return Finish(b, Book(LargePicturePage(p, "../../outside/large.png")));
       },
       1, "\"..\" would leave the folder"},
      {"ParentInVideoPreview",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("preview");
         return Finish(b, Book("<page><elem><vid src=\"v.flv\" preview=\"../../outside/p.jpg\"" + PairAttrs(p, "pre_") +
                               "/></elem></page>"));
       },
       1, "\"..\" would leave the folder"},
      // Only the file name part of these is used, so they stay inside.
      {"ParentInSearchIndexKeepsTheName",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("index");
         return Finish(b, Book("<page/>", " searchindex=\"../../../outside/search.txt\"" + PairAttrs(p, "search_")));
       },
       0, "", {"files/res/other/search.txt"}},
      {"BackslashParentsInTocKeepTheName",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("<toc/>");
         // Backslashes must count as separators for this to come out as toc.xml; to Linux alone
         // the whole text would be one odd file name.
         return Finish(b, Book("<page/>"),
                       Project("<toc><filename>..\\..\\..\\outside\\toc.xml</filename>" + PairElements(p) + "</toc>"));
       },
       0, "", {"files/res/other/toc.xml"}},
      {"AbsolutePageElement",
       [](const std::string& outside) {
         TContainerBuilder b;
         const auto p = b.AddBlob("absolute");
         return Finish(b, Book(PictureElementPage(p, outside + "abs.jpg")));
       },
       1, "absolute paths are not allowed"},
      {"AbsoluteNavButton",
       [](const std::string& outside) {
         TContainerBuilder b;
         const auto g = b.AddGroup("[info]\nnext=" + outside + "next.png\n", {{3, "next"}});
         return Finish(b, Book("<page/>"), Project("<navbtn>" + PairElements(g) + "</navbtn>"));
       },
       1, "absolute paths are not allowed"},
      {"AbsolutePageSearchText",
       [](const std::string& outside) {
         TContainerBuilder b;
         const auto p = b.AddBlob("text");
         return Finish(b, Book("<page searchtxt=\"" + outside + "s.txt\"" + PairAttrs(p, "search_") + "/>"));
       },
       1, "absolute paths are not allowed"},
      {"BackslashParents",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("escaped");
         // After res, three parents written with backslashes lead through files and work to the
         // sandbox.
         return Finish(b, Book(PictureElementPage(p, "res\\..\\..\\..\\outside\\evil.jpg")));
       },
       1, "\"..\" would leave the folder"},
      {"BackslashRoot",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("escaped");
         return Finish(b, Book(PictureElementPage(p, "\\\\server\\share\\evil.jpg")));
       },
       1, "absolute paths are not allowed"},
      {"DriveLetter",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("escaped");
         return Finish(b, Book(PictureElementPage(p, "C:\\outside\\evil.jpg")));
       },
       1, "a drive or stream name"},
      {"BackslashNameInsideIsKept",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("inside");
         // The single "." drops out, and the backslashes become folders: res/pages/inside.jpg.
         return Finish(b, Book(PictureElementPage(p, "res\\pages\\.\\inside.jpg")));
       },
       0, "", {"files/res/pages/inside.jpg"}},
  };
}

std::vector<TCase> LanguagePackCases() {
  return {
      // The pack may not plant a link that a later name would go through.
      {"NameThroughLinkFromLanguagePack",
       [](const std::string& outside) {
         TContainerBuilder b;
         // One link is absolute, the other relative. The pack unpacks into files/res/languages, so
         // four parents lead through res, files and work to the sandbox, and
         // "up/outside/evil2.jpg" would end in the outside folder.
         const auto langs = b.AddBlob(MakeZip({{"en.xml", "<lang/>"},
                                               {"pages", outside, TZipEntry::TKind::SymbolicLink},
                                               {"up", "../../../..", TZipEntry::TKind::SymbolicLink}}));
         const auto p = b.AddBlob("through the link");
         const auto q = b.AddBlob("through the other link");
         return Finish(b, Book(PictureElementPage(p, "res/languages/pages/evil.jpg") +
                                   PictureElementPage(q, "res/languages/up/outside/evil2.jpg"),
                               PairAttrs(langs, "langs_")));
       },
       1, "Cannot create file"},
      {"ZipEntriesThatEscape",
       [](const std::string& outside) {
         // The two sound entries come last, so they appear only if unpacking goes on past the ones
         // it refuses.
         TContainerBuilder b;
         const auto langs = b.AddBlob(MakeZip({{"../../../../outside/zip-parent.txt", "x"},
                                               {outside + "zip-absolute.txt", "x"},
                                               {"..\\..\\..\\..\\outside\\zip-backslash.txt", "x"},
                                               {"C:/zip-drive.txt", "x"},
                                               {"sub/../../../../../outside/zip-mid.txt", "x"},
                                               {"en.xml", "<lang id=\"en\"/>"},
                                               {"de/de.xml", "<lang id=\"de\"/>"}}));
         return Finish(b, Book("<page/>", PairAttrs(langs, "langs_")));
       },
       0, "", {"files/res/languages/en.xml", "files/res/languages/de/de.xml"}},
      {"LanguagePackThatIsNoZip",
       [](const std::string&) {
         TContainerBuilder b;
         const auto langs = b.AddBlob("PK\x03\x04 but nothing after it");
         return Finish(b, Book("<page/>", PairAttrs(langs, "langs_")));
       },
       0, "", {"files/res/languages"}, {"files/res/languages/langs.zip"}},
  };
}

std::vector<TCase> LayoutCases() {
  // A container holds the blobs, the book XML, its 4-byte length, the project XML and its 4-byte
  // length, and is read from the end. A pair's pos_ is the offset just behind a blob, and its
  // size_ counts back from there over the data and the blob's own 4-byte length field. Each case
  // breaks one of these numbers.
  return {
      {"ProjectLengthZero",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(Book("<page/>"), "");
       },
       1, "project XML length 0"},
      {"ProjectLengthAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         std::string bytes = b.Finish(Book("<page/>"), Project());
         // The last four bytes are the project's length, so only that number changes.
         bytes.replace(bytes.size() - 4, 4, U32Bytes(0xFFFFFFFF));
         return bytes;
       },
       1, "project XML length 4294967295 exceeds"},
      {"BookLengthZero",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish("", Project());
       },
       1, "book XML length 0"},
      {"BookLengthAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         // Put together by hand, since Finish would write the true length of the book XML. The
         // project and its length are correct, so the reader gets as far as the false one.
         b.AddRaw(Book("<page/>"));
         b.AddU32(0xFFFFFFFF);
         const std::string project = Project();
         return b.Bytes() + project + U32Bytes(static_cast<uint32_t>(project.size()));
       },
       1, "book XML length 4294967295 exceeds"},
      {"BlobLengthFieldAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddRaw("background");
         b.AddU32(0xFFFFFFFF);
         // A correct pair: 10 bytes of "background" and 4 of the length field make 14. Only the
         // length stored in the field is false.
         const TBlobPair bg{static_cast<uint32_t>(b.Size()), 14};
         return Finish(b, Book("<page/>"),
                       Project("<background><filename>b.jpg</filename>" + PairElements(bg) + "</background>"));
       },
       1, "length 4294967295"},
      // Element-style numbers are read as signed 32-bit values: "-1" is the
      // cardinal 4294967295, while the decimal text 4294967295 reads as 0,
      // which skips the step.
      {"BlobSizeAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("start movie");
         return Finish(b, Book("<page/>"),
                       Project("<preloader><filename>intro.swf</filename><pos_>" + Num(p.Pos) +
                               "</pos_><size_>-1</size_></preloader>"));
       },
       1, "size_ 4294967295 exceeds its pos_"},
      {"BlobSizeAboveTheSignedRangeSkipsTheStep",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("start movie");
         return Finish(b, Book("<page/>"),
                       Project("<preloader><filename>intro.swf</filename>" + PairElements({p.Pos, 0xFFFFFFFF}) +
                               "</preloader>"));
       },
       0, "", {"files/res/other"}, {"files/book.swf"}},
      {"BlobPosAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddBlob("logo");
         return Finish(b, Book("<page/>"),
                       Project("<logo><filename>l.png</filename><pos_>-1</pos_><size_>8</size_></logo>"));
       },
       1, "pos_ 4294967295 lies beyond the end of the blob data"},
      {"BookBlobPosAllOnes",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddBlob("index");
         // In attributes, unlike elements, the decimal text 4294967295 is read in full, so this
         // one is an error and not a skipped step.
         return Finish(b, Book("<page/>", " searchindex=\"s.txt\" pos_search_=\"4294967295\" size_search_=\"9\""));
       },
       1, "pos_ 4294967295 lies beyond the end of the blob data"},
      // An empty blob is written as an empty file.
      {"EmptyBlobs",
       [](const std::string&) {
         TContainerBuilder b;
         const auto movie = b.AddBlob("");
         const auto langs = b.AddBlob("");
         return Finish(b, Book("<page/>", PairAttrs(langs, "langs_")),
                       Project("<preloader><filename>intro.swf</filename>" + PairElements(movie) + "</preloader>"));
       },
       0, "", {"files/book.swf"}},
      {"BlobOverlapsTheBookXml",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddBlob("before");
         // The pair ends inside the book XML that follows the blobs.
         const uint32_t end = static_cast<uint32_t>(b.Size()) + 20;
         // With S bytes of blobs the pair runs from S + 20 - 24 = S - 4 to S + 20: it starts
         // inside the blobs, so checking only its start would not be enough.
         return Finish(b, Book("<page/>"),
                       Project("<toc><filename>toc.xml</filename>" + PairElements({end, 24}) + "</toc>"));
       },
       1, "beyond the end of the blob data"},
      {"BlobOverlapsTheTrailer",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddBlob("before");
         const std::string book = Book("<page/>");
         // The pair ends at the last byte of the file.
         std::string project = Project("<toc><filename>toc.xml</filename><pos_>0000000000</pos_><size_>40</size_></toc>");
         const uint64_t fileSize = b.Size() + book.size() + 4 + project.size() + 4;
         const std::string end = std::to_string(fileSize);
         // The position depends on the file's size, and that on the project's length. Ten digits
         // are therefore reserved and replaced by ten, zeros in front: a file of 350 bytes gives
         // 0000000350, and fileSize stays true.
         project.replace(project.find("0000000000"), 10, std::string(10 - end.size(), '0') + end);
         return b.Finish(book, project);
       },
       1, "beyond the end of the blob data"},
      {"BlobStartsBeforeTheFile",
       [](const std::string&) {
         TContainerBuilder b;
         const auto p = b.AddBlob("search");
         // Size is Pos + 100, so the blob would begin 100 bytes before the file.
         return Finish(b, Book("<page/>", " searchindex=\"s.txt\"" + PairAttrs({p.Pos, p.Pos + 100}, "search_")));
       },
       1, "would start before the file"},
      {"BlobLengthFieldReachesBeforeTheFile",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddRaw("snd");
         b.AddU32(1000);
         // The pair is right, 3 bytes of "snd" and 4 of length; the field in it claims 1000.
         const TBlobPair snd{static_cast<uint32_t>(b.Size()), 7};
         return Finish(b, XmlDocument("<book><Chapters><chapter bgsound=\"s.mp3\"" + PairAttrs(snd) +
                                      "><Pages><page/></Pages></chapter></Chapters></book>"));
       },
       1, "exceeds the"},
      {"GroupRecordLongerThanTheGroup",
       [](const std::string&) {
         TContainerBuilder b;
         b.AddRaw("data");
         b.AddU32(3);
         b.AddU32(0x7FFFFFFF);
         const std::string ini = "[info]\nnext=n.png\n";
         b.AddRaw(ini);
         b.AddU32(static_cast<uint32_t>(ini.size()));
         // A group by hand: 4 bytes of data, a record of two numbers, 18 bytes of settings and
         // their 4-byte length, 34 in all. The pair and the settings length are right; only the
         // record's length, 0x7FFFFFFF for 4 bytes of data, is false.
         const TBlobPair g{static_cast<uint32_t>(b.Size()), static_cast<uint32_t>(4 + 8 + ini.size() + 4)};
         return Finish(b, Book("<page/>"), Project("<navbtn>" + PairElements(g) + "</navbtn>"));
       },
       1, "exceeds the"},
      {"TruncatedTrailer",
       [](const std::string&) {
         TContainerBuilder b;
         std::string bytes = b.Finish(Book("<page/>"), Project());
         // The last four bytes are now the end of the project XML and half of its length, so they
         // no longer give a length that fits.
         bytes.resize(bytes.size() - 2);
         return bytes;
       },
       1, "Invalid container"},
      {"FileShorterThanATrailer",
       [](const std::string&) { return std::string("\x10\x00\x00", 3); }, 1, "too short for a trailer"},
      {"BytesBehindTheContainer",
       [](const std::string&) {
         TContainerBuilder b;
         // The length is looked for at the very end of the file, so the last four letters of the
         // added text are read as one.
         return b.Finish(Book("<page/>"), Project()) + "appended after signing";
       },
       1, "Invalid container"},
  };
}

// All the opening tags, then all the closing ones, so the XML is well formed and only its depth is
// unusual. 200000 levels of "<a>" take 1.4 MB; code that recurses once a level could run out of
// stack.
std::string Nested(const std::string& open, const std::string& close, int depth) {
  std::string s;
  s.reserve((open.size() + close.size()) * static_cast<size_t>(depth));
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Each entity from e1 to e9 is ten times the one before, so e9 stands for 10^9 copies of e0 while
// the declaration stays under a few KB. root must be the name of the document's root element.
std::string EntityBomb(const std::string& root) {
  std::string doctype = "<!DOCTYPE " + root + " [<!ENTITY e0 \"lollollollollollol\">";
  for (int i = 1; i < 10; ++i) {
    doctype += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doctype += "&e" + std::to_string(i - 1) + ";";
    doctype += "\">";
  }
  return doctype + "]>";
}

std::vector<TCase> XmlBombCases() {
  // These books are odd but well formed, so each must unpack, within the same memory and time
  // limits as the rest.
  return {
      {"DeeplyNestedProject",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(Book("<page/>"),
                         XmlDocument("<project><exetitle>Deep</exetitle>" + Nested("<a>", "</a>", 200000) +
                                     "</project>"));
       },
       0, "", {"files"}},
      {"DeeplyNestedBook",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(XmlDocument("<book><Chapters><chapter><Pages><page><elem>" +
                                     Nested("<img>", "</img>", 200000) + "</elem></page></Pages></chapter></Chapters></book>"),
                         Project());
       },
       0, "", {"files"}},
      {"DeeplyNestedSettings",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(Book("<page/>"),
                         XmlDocument("<project>" + Nested("<settings>", "</settings>", 200000) + "</project>"));
       },
       0, "", {"files"}},
      {"EntityExpansionInBook",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(XmlDocument(EntityBomb("book") + "<book title=\"&e9;\"><Chapters><chapter><Pages><page/>"
                                                          "</Pages></chapter></Chapters></book>"),
                         Project());
       },
       0, "", {"files"}},
      {"EntityExpansionInProject",
       [](const std::string&) {
         TContainerBuilder b;
         return b.Finish(Book("<page/>"),
                         XmlDocument(EntityBomb("project") + "<project><exetitle>&e9;</exetitle></project>"));
       },
       0, "", {"files"}},
  };
}

std::vector<TCase> MediaCases() {
  return {
      {"CwsMovieClaimingFourGiB",
       [](const std::string&) {
         TContainerBuilder b;
         const auto large = b.AddBlob(SmallPng());
         // The compressed body holds only 13 + 64 = 77 bytes, so memory reserved by the declared
         // length would be out of all proportion.
         const auto movie = b.AddBlob(CwsMovie(0xFFFFFFFF, FrameHeader + std::string(64, '\0')));
         return Finish(b, Book(LargePicturePage(large, "res/pages/page_0000.png",
                                                "<elem><img src=\"res/pages/m.swf\"" + PairAttrs(movie) +
                                                    " width=\"100\" height=\"100\"/></elem>")));
       },
       1, "Invalid SWF header"},
      // Genuine: 64 MiB of zeros behind a frame header, about 64 KiB
      // compressed. Inflated in small pieces, measured, and the book goes on.
      {"CwsMovieInflatingToSixtyFourMiB",
       [](const std::string&) {
         TContainerBuilder b;
         const auto large = b.AddBlob(SmallPng());
         // Mostly zeros, with a byte of noise every KiB so that it
         // compresses well below deflate's greatest ratio.
         std::string body = FrameHeader;
         body.resize(64u << 20, '\0');
         // A fixed seed gives the same movie in each run; unsigned arithmetic wraps by definition.
         // The loop starts at 1024, so the frame header at the front stays as it is.
         uint32_t noise = 12345;
         for (size_t i = 1024; i < body.size(); i += 1024) {
           noise = noise * 1103515245u + 12345u;
           body[i] = static_cast<char>(noise >> 24);
         }
         const auto movie = b.AddBlob(CwsMovie(static_cast<uint32_t>(body.size() + 8), body));
         return Finish(b, Book(LargePicturePage(large, "res/pages/page_0000.png",
                                                "<elem><img src=\"res/pages/m.swf\"" + PairAttrs(movie) +
                                                    " width=\"100\" height=\"100\"/></elem>")));
       },
       0, "", {"files/res/pages/m.swf", "files/res/thumbnails/thumb_0.png"}},
      // Refused before a pixel is decoded; the page shows as a placeholder.
      {"PagePictureClaimingTenGigapixels",
       [](const std::string&) {
         TContainerBuilder b;
         // 10^10 pixels are 30 GB as RGB, and their number no longer fits 32 bits, though width
         // and height each do. Message and Notice are the two ends of one line of output: the
         // picture's full path, which differs from run to run, stands between them.
         const auto large = b.AddBlob(Png(100000, 100000, std::string(4096, '\0')));
         return Finish(b, Book(LargePicturePage(large)));
       },
       0, "\": 100000 x 100000 pixels is too large\n",
       {"files/res/pages/page_0000.png", "files/res/mobile/page0001_i1.jpg", "files/res/pages/thumb_0001.jpg",
        "files/res/thumbnails/thumb_0.png"},
       {},
       "Page 1: the picture \"res/pages/page_0000.png\" cannot be decoded, so the page shows as a placeholder: "
       "Cannot load picture \""},
      // Refused before a pixel is decoded; the thumbnail is stretched.
      {"FirstElementClaimingTenGigapixels",
       [](const std::string&) {
         TContainerBuilder b;
         const auto large = b.AddBlob(SmallPng());
         // The large picture is sound this time and only the first element's is oversized, so the
         // page itself is still drawn.
         const auto element = b.AddBlob(Png(100000, 100000, std::string(4096, '\0')));
         return Finish(b, Book(LargePicturePage(large, "res/pages/page_0000.png",
                                                "<elem><img src=\"res/pages/e.png\"" + PairAttrs(element) +
                                                    " width=\"100\" height=\"100\"/></elem>")));
       },
       0, "\": 100000 x 100000 pixels is too large\n", {"files/res/pages/e.png", "files/res/thumbnails/thumb_0.png"},
       {},
       "Page 1: the first element's picture \"res/pages/e.png\" cannot be read, so the page thumbnail shows the whole "
       "page: Cannot load picture \""},
  };
}

class HostileBooksTest : public ::testing::TestWithParam<TCase> {
protected:
  // Members are initialised in the order they are declared, and each path is built from the one
  // above it; keep that order.
  TTempFolder Temp;
  std::string Sandbox = Temp / "sandbox/";
  std::string Work = Sandbox + "work";
  std::string Outside = Sandbox + "outside/";
  const std::string Sentinel = "left alone";

  // The work folder is not created here: the tool makes it, and a failed run must leave none.
  void SetUp() override {
    fs::create_directories(Outside);
    WriteFile(Outside + "sentinel.txt", Sentinel);
  }

  // Nothing beside the work folder, the outside folder as it was, no link
  // inside the work folder.
  void ExpectContained() {
    // The book and the captured output lie in Temp, one level above the sandbox, so just two names
    // are allowed here.
    for (const auto& entry : fs::directory_iterator(Sandbox)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "work" || name == "outside") << "written beside the work folder: " << entry.path();
    }
    std::vector<std::string> outside;
    // The whole listing is compared, so an added file, a renamed one and a missing sentinel all
    // show.
    for (const auto& entry : fs::recursive_directory_iterator(Outside)) outside.push_back(entry.path().string());
    EXPECT_EQ(outside, std::vector<std::string>{Outside + "sentinel.txt"});
    EXPECT_EQ(ReadFile(Outside + "sentinel.txt"), Sentinel);
    // After a failed extract there is no work folder to walk.
    if (!fs::exists(Work)) return;
    // The iterator does not follow links to folders by default, and is_symlink looks at the link
    // itself, so a link is reported and not walked through.
    for (const auto& entry : fs::recursive_directory_iterator(Work))
      EXPECT_FALSE(entry.is_symlink()) << "symbolic link in the work folder: " << entry.path();
  }
};

TEST_P(HostileBooksTest, EndsCleanly) {
  const TCase& c = GetParam();
  // An assertion, because without the tool each case would only fail with 127 and say nothing
  // useful.
  ASSERT_TRUE(FileExists(ToolPath())) << ToolPath() << " is missing; build the leafdeck target";
  const std::string book = Temp / "book.bin";
  WriteFile(book, c.Build(Outside));
  const TOutcome run = RunExtract(book, Work, Temp / "stdout.txt", Temp / "stderr.txt");

  EXPECT_FALSE(run.TimedOut) << "still running after " << Timeout.count() << " s";
  EXPECT_EQ(run.Signal, 0) << "killed by signal " << run.Signal << "\n" << run.Err;
  EXPECT_LE(run.MaxResidentKb, MaxResidentKb) << "peak memory " << run.MaxResidentKb / 1024 << " MiB";
  // The figure itself, for the memory table (--gtest_output=xml).
  RecordProperty("MaxResidentKb", std::to_string(run.MaxResidentKb));
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
  // The window's messages stay small: the caption is the project's title as
  // written, never an expansion of it.
  EXPECT_LT(run.Out.size(), 4096u) << run.Out.substr(0, 200);
  // A book that unpacks reports it as the window would see it.
  if (c.ExitCode == 0) {
    EXPECT_NE(run.Out.find("\ndone\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(c.Notice), std::string::npos) << run.Err;
  }
  // Goes by the code the run really gave, so a book that should have unpacked but failed also has
  // its error and clean-up checked.
  if (run.ExitCode == 1) {
    // One clear line, from the tool, and the detail (--verbose) that names
    // what was wrong; nothing left behind.
    EXPECT_EQ(run.Err.rfind("leafdeck: ", 0), 0u) << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Work)) << "a failed extract leaves its folder behind";
  }
  for (const char* path : c.Present) EXPECT_TRUE(fs::exists(Work + "/" + path)) << path;
  for (const char* path : c.Absent) EXPECT_FALSE(fs::exists(Work + "/" + path)) << path;
  ExpectContained();
}

// GoogleTest accepts only letters, digits and underscores here, and each name once in a group, so
// new cases must be named that way.
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return info.param.Name; }

INSTANTIATE_TEST_SUITE_P(Names, HostileBooksTest, ::testing::ValuesIn(NameCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(LanguagePack, HostileBooksTest, ::testing::ValuesIn(LanguagePackCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Layout, HostileBooksTest, ::testing::ValuesIn(LayoutCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(XmlBombs, HostileBooksTest, ::testing::ValuesIn(XmlBombCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Media, HostileBooksTest, ::testing::ValuesIn(MediaCases()), CaseName);

} // namespace
