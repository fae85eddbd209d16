// Extraction of the language pack (a zip archive) into a scratch folder. The
// destination already holds symbolic links that point out of it, as an
// earlier hostile entry or a planted link would; whatever the archive says,
// nothing may appear outside the destination and every path inside must stay
// inside it.
#include "platform/ZipArchive.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TScratch {
  fs::path Root;
  fs::path Destination;
  fs::path Outside;
  TScratch() {
    // Memory-backed where there is one: the folder is rebuilt for every input.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "leafdeck-zipfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    Root = pattern;
    Destination = Root / "languages";
    Outside = Root / "outside";
  }
  ~TScratch() {
    std::error_code e;
    fs::remove_all(Root, e);
  }
  void Reset() {
    fs::remove_all(Destination);
    fs::remove_all(Outside);
    fs::create_directory(Destination);
    fs::create_directory(Outside);
    fs::create_directory_symlink("../outside", Destination / "res");
    fs::create_symlink("../outside/en.xml", Destination / "en.xml");
  }
  // Only the two folders at the top, nothing in the outside one, and every
  // entry of the destination resolves to a place inside it.
  bool Contained() const {
    for (const auto& entry : fs::directory_iterator(Root))
      if (entry.path() != Destination && entry.path() != Outside) return false;
    if (!fs::is_empty(Outside)) return false;
    const fs::path base = fs::canonical(Destination);
    for (auto it = fs::recursive_directory_iterator(Destination); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_symlink()) {
        // Only the two planted links may be links; the extraction makes none.
        if (it->path() != Destination / "res" && it->path() != Destination / "en.xml") return false;
        continue;
      }
      const fs::path real = fs::weakly_canonical(it->path());
      auto [b, r] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
      if (b != base.end()) return false;
    }
    return true;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ldk::fuzz::TMemFile archive;
  static TScratch scratch;
  archive.Write(data, size);
  scratch.Reset();
  ldk::TZipLimits limits;
  limits.MaxTotalBytes = 1 << 20;
  limits.MaxEntries = 1000;
  ldk::ExtractAll(archive.Path(), scratch.Destination.string(), limits);
  if (!scratch.Contained()) std::abort();
  return 0;
}
