/*
 * Runs commands through the shell with both output streams sent to files in the scratch folder,
 * then reads them back into a TRun. RunLeafdeck quotes the tool and its arguments and passes the
 * line to RunShell. Each run overwrites the files of the one before.
 */
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace ldk::test {

std::string Quote(const std::string& text) {
  std::string q = "'";
  // A quote closes the text, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

TRun RunLeafdeck(const TTempFolder& temp, const std::vector<std::string>& args) {
  const std::string tool = std::string(LEAFDECK_BINARY_DIR) + "/leafdeck";
  if (!FileExists(tool)) {
    ADD_FAILURE() << tool << " is missing; build the leafdeck target";
    return {};
  }
  std::string cmd = Quote(tool);
  for (const auto& a : args) cmd += " " + Quote(a);
  return RunShell(temp, cmd);
}

TRun RunShell(const TTempFolder& temp, const std::string& command) {
  const std::string cmd = command + " >" + Quote(temp / "stdout.txt") + " 2>" + Quote(temp / "stderr.txt");
  const int status = std::system(cmd.c_str());
  TRun run;
  // Without a normal exit there is no exit code, so -1 stands in.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFile(temp / "stdout.txt");
  run.Err = ReadFile(temp / "stderr.txt");
  return run;
}

void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteFile(path, bytes);
}

} // namespace ldk::test
