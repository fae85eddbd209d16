#include "support/PrivateMount.h"

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

namespace ldk::test {

TPrivateMount::TPrivateMount(const std::string& path, const std::string& options, bool readOnly) : FPath(path) {
  const char* step = nullptr;
  // The namespace is this thread's: a test's own process has no other.
  if (::unshare(CLONE_NEWNS) != 0)
    step = "cannot have a mount namespace of its own";
  // Mounts made here must not reach the system's namespace.
  else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    step = "cannot make the mounts private";
  else if (::mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0)
    step = "cannot mount a tmpfs";
  if (step != nullptr) FRefusal = std::string(step) + ": " + std::strerror(errno);
}

TPrivateMount::~TPrivateMount() {
  if (Mounted()) ::umount2(FPath.c_str(), MNT_DETACH);
}

} // namespace ldk::test
