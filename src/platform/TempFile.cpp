/*
 * Reserves a unique empty file on disk and unlinks it on destruction unless its path was cleared.
 */
#include "platform/TempFile.h"

#include "text/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace ldk {

TTempFile::TTempFile(const std::string& pattern) : FPath(pattern + "XXXXXX") {
  // mkstemp replaces the six X's inside FPath itself, which then holds the real name.
  const int fd = ::mkstemp(FPath.data());
  if (fd < 0) throw Exception("Cannot create a file next to \"" + pattern + "\": " + std::strerror(errno));
  ::close(fd);
}

TTempFile::~TTempFile() {
  if (!FPath.empty()) ::unlink(FPath.c_str());
}

} // namespace ldk
