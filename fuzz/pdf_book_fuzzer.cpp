// What the PDF workers hand over made into a book's source (bookimport/
// PdfBook.h): the input is frames as the workers send them (pdf/
// PdfProtocol.h), the document first, then pages in any order and of any
// content. Whatever they hold, the book written reads back: its book.xml
// loads as the player loads it, with the pages the span promised, and every
// words file written is one the page view reads.
#include "book/MProjects.h"
#include "bookimport/PdfBook.h"
#include "pdf/PageWords.h"
#include "pdf/PdfProtocol.h"
#include "text/Errors.h"
#include "FuzzSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

class TQuiet : public ldk::IImportListener {
public:
  void Progress(int32_t, int32_t) override {}
  void Warning(const std::string&) override {}
};

// A folder of the process's own, in memory where the system has one.
const std::string& Scratch() {
  static const std::string folder = [] {
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) +
                          "/leafdeck-fuzz-book-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> frames;
  for (size_t at = 0; at + 4 <= size && frames.size() < 8;) {
    const size_t length = ldk::fuzz::U32At(data, size, at);
    if (length > size - at - 4) break;
    frames.emplace_back(reinterpret_cast<const char*>(data + at + 4), length);
    at += 4 + length;
  }
  if (frames.empty()) return 0;
  const std::string out = Scratch();
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  try {
    const ldk::TPdfMessage opened = ldk::DecodePdfMessage(frames[0]);
    if (opened.Kind != ldk::TPdfMessageKind::Opened) return 0;
    ldk::TImportOptions options;
    options.DisplayName = "fuzz.pdf";
    options.Template = LEAFDECK_SOURCE_DIR "/tools/leafdeck/template/";
    // Small pages: the pictures' sizes are the reading's, not the fuzzer's.
    options.Height = 64;
    TQuiet quiet;
    ldk::TPdfBook book(opened.Document, options, "fuzz", out, quiet);
    for (size_t i = 1; i < frames.size(); ++i) {
      ldk::TPdfMessage message = ldk::DecodePdfMessage(frames[i]);
      if (message.Kind != ldk::TPdfMessageKind::PageDone && message.Kind != ldk::TPdfMessageKind::PageFailed)
        continue;
      book.AddPage(message.Page);
    }
    const ldk::TImported made = book.Finish();
    const std::string xml = Read(out + "book.xml");
    ldk::TMBook loaded(nullptr);
    loaded.LoadFromStream(xml.data(), xml.size());
    if (ldk::PageCount(loaded) != made.Pages) std::abort();
    for (int i = 0; i < loaded.Chapters->Items(0)->Pages->Count(); ++i) {
      const std::string words = loaded.Chapters->Items(0)->Pages->Items(i)->words;
      if (words.empty()) continue;
      try {
        ldk::DecodePageWords(Read(out + "files/" + words));
      } catch (const ldk::Exception&) {
        std::abort();
      }
    }
  } catch (const ldk::Exception&) {
  }
  return 0;
}
