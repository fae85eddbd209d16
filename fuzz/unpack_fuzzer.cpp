// The whole unpacking of a book file into a scratch work folder: opener,
// every step of Split, the pages with their pictures and the language pack.
// Whatever the book says, nothing may appear beside the work folder and no
// symbolic link inside it.
//
// The input is a container without its two length fields: blobs, book XML,
// project XML, the documents found by their declarations ("<?xml"). The
// lengths are put in here, so that mutations inside the documents keep the
// container whole and reach the unpacking steps; the trailer itself is the
// container_opener target's business. An input with fewer than two
// declarations is taken as a whole file.
#include "text/Errors.h"
#include "unpack/Unpacking.h"
#include "workfolder/WorkSession.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <vips/vips.h>

namespace fs = std::filesystem;

namespace {

struct TScratch {
  fs::path Root;
  fs::path Work;
  TScratch() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "leafdeck-unpackfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    Root = pattern;
    Work = Root / "work";
    // libvips keeps recent operations for reuse; over millions of inputs
    // that cache only looks like a leak.
    if (VIPS_INIT("leafdeck-fuzz") == 0) vips_cache_set_max(0);
  }
  ~TScratch() {
    Session.reset();
    std::error_code e;
    fs::remove_all(Root, e);
  }
  void Reset() {
    Session.reset();
    fs::remove_all(Work);
    Session = std::make_unique<ldk::TWorkSession>(Root.string(), "work");
    Session->CreateTree();
  }
  std::unique_ptr<ldk::TWorkSession> Session;
  bool Contained() const {
    for (const auto& entry : fs::directory_iterator(Root))
      if (entry.path() != Work) return false;
    for (auto it = fs::recursive_directory_iterator(Work); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_symlink()) return false;
    return true;
  }
};

std::string WithTrailer(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t project = input.rfind("<?xml");
  if (project == std::string::npos || project == 0) return input;
  const size_t book = input.rfind("<?xml", project - 1);
  if (book == std::string::npos) return input;
  auto u32 = [](size_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  return input.substr(0, project) + u32(project - book) + input.substr(project) + u32(size - project);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile book;
  static TScratch scratch;
  const std::string file = WithTrailer(data, size);
  book.Write(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  scratch.Reset();
  try {
    // Without a listener the notices ("... do not exist.") go nowhere.
    ldk::TUnpacking unpacking(scratch.Session->Folder(), nullptr);
    unpacking.Open(book.Path());
    unpacking.Split();
  } catch (const ldk::Exception&) {
  }
  if (!scratch.Contained()) std::abort();
  return 0;
}
