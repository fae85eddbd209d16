// The whole unpacking of a book file into a scratch work folder: opener,
// every step of Split, the pages with their pictures and the language pack.
// Whatever the book says, nothing may appear beside the work folder and no
// symbolic link inside it.
#include "container/ProSaver.h"
#include "platform/Errors.h"
#include "platform/Notice.h"
#include "workfolder/uPathGetter.h"
#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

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
    ldk::TempDir = Root.string() + "/";
    ldk::SessionName = "work";
    ldk::UseSessionFolder = true;
    // Notices ("... do not exist.") are expected here; keep the output readable.
    ldk::SetNoticeHook([](const std::string&) {});
  }
  ~TScratch() {
    std::error_code e;
    fs::remove_all(Root, e);
  }
  void Reset() {
    fs::remove_all(Work);
    ldk::CreateWorkFolderTree();
  }
  bool Contained() const {
    for (const auto& entry : fs::directory_iterator(Root))
      if (entry.path() != Work) return false;
    for (auto it = fs::recursive_directory_iterator(Work); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_symlink()) return false;
    return true;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile book;
  static TScratch scratch;
  book.Write(data, size);
  scratch.Reset();
  try {
    ldk::TProjectOpener opener(nullptr);
    opener.Open(book.Path());
    opener.Split();
  } catch (const ldk::Exception&) {
  }
  if (!scratch.Contained()) std::abort();
  return 0;
}
