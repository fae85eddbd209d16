// A disk that fills up while a book is unpacked: the unpacking must stop with
// a clear error, in the tool's output and in the log, not half-succeed.
#include "support/PagedBook.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <unistd.h>

namespace {

std::string RunShell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  pclose(pipe);
  return output;
}

} // namespace

TEST(FullDisk, UnpackingOntoAFullFileSystemFailsWithAClearErrorAndLeavesNothing) {
  // A small file system of our own, in a mount namespace of its own so
  // nothing outlives the test. Needs the rights to mount (root here and in CI).
  if (geteuid() != 0 || RunShell("unshare -m true 2>&1; echo $?").find('0') != 0)
    GTEST_SKIP() << "this machine does not allow a private mount";
  ldk::test::TTempFolder tmp;
  ldk::test::WritePagedBook(tmp / "book", 12, "Full Disk");
  const std::string tool = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";
  const std::string small = tmp / "small";
  // What the unpacking wrote goes again, so the file system is as empty as
  // before: the same command can run once there is room.
  const std::string script =
      "mkdir -p '" + small + "' && mount -t tmpfs -o size=256k tmpfs '" + small + "' && '" + tool +
      "' extract --quiet --verbose '" + tmp / "book" + "' '" + small + "/work' 2>&1; echo \"exit=\\$?\"; "
      "ls -A '" + small + "' | wc -l | sed 's/^/left=/'";
  const std::string output = RunShell("unshare -m --propagation private sh -c \"" + script + "\" 2>&1");
  EXPECT_NE(output.find("exit=1"), std::string::npos) << output;
  EXPECT_EQ(output.rfind("leafdeck: ", 0), 0u) << output;
  EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
  // The run's log is the detail: its error line, with its scope, among it.
  EXPECT_NE(output.find("    [ProSaver.Split]: Error:Cannot save picture"), std::string::npos) << output;
  EXPECT_NE(output.find("left=0"), std::string::npos) << output;
}
