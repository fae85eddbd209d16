#pragma once
// Starts a book (or any program) as a reader's desktop would, for the tests
// that watch it from outside: in an environment of the test's choosing, its
// output collected in a file.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ldk::test {

// This process's environment with the named variables set to a value, or
// left out where the value is nullopt.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes);

// Starts exe with args in env; its standard output and error are appended to
// output, its standard input is /dev/null. The process id, or -1 when it
// cannot be started.
pid_t SpawnWithOutput(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& output);

} // namespace ldk::test
