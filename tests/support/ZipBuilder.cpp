/*
 * Builds the archive as a file in a scratch folder through libzip and returns its bytes. Adding an
 * entry only registers it; zip_close does the writing, so the entries must stay alive until then.
 * Errors throw after the archive handle is discarded.
 */
#include "support/ZipBuilder.h"

#include "support/TestSupport.h"

#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace ldk::test {

std::string MakeZip(const std::vector<TZipEntry>& entries) {
  TTempFolder temp;
  const std::string path = temp / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  auto fail = [&](const std::string& what) {
    // The message is built first, since zip_discard frees the archive and its error text.
    const std::string message = what + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(message);
  };
  for (const TZipEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.Kind == TZipEntry::TKind::Folder) {
      index = zip_dir_add(archive, entry.Name.c_str(), ZIP_FL_ENC_UTF_8);
      if (index < 0) fail(entry.Name);
      continue;
    }
    // The bytes stay with the entry until zip_close copies them.
    zip_source_t* source = zip_source_buffer(archive, entry.Data.data(), entry.Data.size(), 0);
    if (source == nullptr) fail(entry.Name);
    index = zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds; until then it must be freed
      // here.
      zip_source_free(source);
      fail(entry.Name);
    }
    if (entry.Stored && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
      fail(entry.Name);
    // The Unix mode sits in the upper 16 bits: S_IFLNK | 0777 is 0xA1FF, giving 0xA1FF0000.
    if (entry.Kind == TZipEntry::TKind::SymbolicLink &&
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16) != 0)
      fail(entry.Name);
  }
  if (zip_close(archive) != 0) fail("zip_close");
  return ReadFile(path);
}

} // namespace ldk::test
