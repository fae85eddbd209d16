/*
 * Collects the relative names of a folder's regular files, sorts them and adds each to a new zip
 * archive. The list is complete before the archive is opened, so a failed listing or an empty
 * folder leaves an existing zipPath untouched.
 */
#include "platform/ZipWriter.h"

#include "text/Errors.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace ldk {

bool ZipFolder(const std::string& folder, const std::string& zipPath, const std::string& what) {
  std::vector<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // symlink_status looks at the link itself, so a link to a regular file is left out.
    if (it->symlink_status().type() == fs::file_type::regular)
      names.push_back(fs::relative(it->path(), folder).generic_string());
  }
  if (ec) throw Exception("Cannot list folder \"" + folder + "\": " + ec.message());
  if (names.empty()) return false;
  // Directory iteration has no defined order; sorting gives the same files the same entry order.
  std::sort(names.begin(), names.end());

  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    std::string message = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw Exception("Cannot create " + what + ": " + message);
  }
  auto fail = [&](const std::string& subject) {
    // The error text belongs to the archive, so it is copied before the archive is discarded.
    std::string message = subject + ": " + zip_strerror(archive);
    zip_discard(archive);
    throw Exception("Cannot create " + what + ": " + message);
  };
  for (const auto& name : names) {
    const std::string path = folder + name;
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (source == nullptr) fail(path);
    // Once added, the source belongs to the archive; only after a failed add must it be freed
    // here.
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(source);
      fail(path);
    }
  }
  // libzip reads the files and writes the archive only now, so the sources must still exist. A
  // failed close leaves the archive open, and fail discards it.
  if (zip_close(archive) != 0) fail(zipPath);
  return true;
}

} // namespace ldk
