/*
 * Writes a byte string to a file and removes the file again if writing or closing fails.
 */
#include "pictures/PictureWriter.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "text/Errors.h"
#include "text/Text.h"

namespace ldk {

void WritePictureFile(const std::string& path, const std::string& bytes) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (file < 0)
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(errno));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // A write of nothing counts as an I/O error, or the loop would never end.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // Closing can report a delayed write error; an earlier error takes precedence.
  if (::close(file) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    throw Exception("Cannot save picture " + Quoted(path) + ": " + std::strerror(error));
  }
}

} // namespace ldk
