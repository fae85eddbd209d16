#pragma once
// A small file system of a test's own: a tmpfs mounted at a folder in a mount
// namespace of this process alone, so that nothing outside the test sees it
// and nothing outlives it. Mounting needs the rights to (root here and in
// CI); where the process lacks them the test says so and skips.
#include <string>

namespace ldk::test {

class TPrivateMount {
public:
  // Mounts a tmpfs with options (such as "size=64k") at path, an existing
  // folder; read-only when asked.
  TPrivateMount(const std::string& path, const std::string& options, bool readOnly = false);
  // Unmounts it, whatever is in it.
  ~TPrivateMount();
  TPrivateMount(const TPrivateMount&) = delete;
  TPrivateMount& operator=(const TPrivateMount&) = delete;

  bool Mounted() const { return FRefusal.empty(); }
  // Why nothing was mounted.
  const std::string& Refusal() const { return FRefusal; }

private:
  std::string FPath;
  std::string FRefusal;
};

} // namespace ldk::test
