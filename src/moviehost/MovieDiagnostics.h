#pragma once
// What a movie could not get, for the run's log: lines of a few kinds
// (emulator warnings and errors, requests that got no file, links, names of
// external calls...), each kind written up to a limit and counted beyond it,
// so that a movie that fails in a loop cannot flood the log.
#include <functional>
#include <map>
#include <string>

namespace ldk {

class TMovieDiagnostics {
public:
  // Lines go to sink, whole and in order.
  using TSink = std::function<void(const std::string& line)>;
  static constexpr int LinesPerKind = 200;

  explicit TMovieDiagnostics(TSink sink) : FSink(std::move(sink)) {}

  // "[Movie]: <label>: <text>" while the kind has had fewer than
  // LinesPerKind lines; the first line beyond says that further ones are
  // counted only.
  void Add(const std::string& label, const std::string& text);
  // For each kind with lines counted since the last flush, one line with
  // their number.
  void Flush();

private:
  struct TKind {
    int Written = 0;
    long long Unwritten = 0; // since the last flush
  };
  TSink FSink;
  std::map<std::string, TKind> FKinds;
};

} // namespace ldk
