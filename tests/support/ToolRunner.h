#pragma once
// Runs the built `leafdeck` command-line tool for tests.
#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace ldk::test {

struct TRun {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// The text quoted for the shell.
std::string Quote(const std::string& text);

// Runs a shell command line, capturing its output in files of temp.
TRun RunShell(const TTempFolder& temp, const std::string& command);

// Runs the built leafdeck with args, capturing its output in files of temp.
TRun RunLeafdeck(const TTempFolder& temp, const std::vector<std::string>& args);

// Writes bytes at path, making its folders first.
void Put(const std::string& path, const std::string& bytes);

} // namespace ldk::test
