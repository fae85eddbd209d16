#pragma once
// A PDF read by worker processes: the document once it is open, then its
// pages on every core, each page's result handed to the caller in page
// order.
//
// The PDF library is not thread-safe, not even across documents, so pages
// are read in parallel by separate processes (leafdeck-pdf-worker), each
// with the document open. Each worker runs under a memory limit and a time
// limit per page; a worker that crashes, runs out of memory or takes too
// long is ended and replaced, and costs only the page it had: that page's
// result says why it failed. At most a few pages per worker are in flight
// or waiting for an earlier one, whatever the page count.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfModel.h"

namespace ldk {

struct TPdfSourceOptions {
  std::string Password;
  // The name errors give the file ("DOC.pdf: …"); the path when empty.
  std::string DisplayName;
  // Worker processes for ReadPages; 0 for one per core the process may
  // run on (its CPU affinity: taskset, a cpuset).
  int Workers = 0;
  std::chrono::milliseconds PageTimeout{60000};
  // Address space of each worker (RLIMIT_AS), in bytes; 0 for no limit.
  uint64_t MemoryLimit = uint64_t(3) << 30;
  // The worker program; PdfWorkerPath() when empty.
  std::string WorkerPath;
  // NAME=VALUE entries added to the workers' environment.
  std::vector<std::string> Environment;
  // Called while ReadPages waits for the workers, at least once a second;
  // what it raises ends the reading and travels on (a Ctrl-C, say).
  std::function<void()> Waiting;
};

// The worker beside the running program, else in the library folder of its
// prefix (bin/../lib/leafdeck), where the package installs it.
std::string PdfWorkerPath();

class TPdfSource {
public:
  // Opens path in one worker. Raises Exception("NAME: …") when it cannot be
  // read, is not a PDF, is damaged, needs a password it was not given, has
  // no pages or more than a book holds.
  TPdfSource(const std::string& path, TPdfSourceOptions options);
  ~TPdfSource();
  TPdfSource(const TPdfSource&) = delete;
  TPdfSource& operator=(const TPdfSource&) = delete;

  const TPdfDocument& Document() const;

  // Reads pages first .. first + count - 1 (all from first when count is
  // negative) and calls sink with each, in page order, on this thread. A
  // page that failed arrives with its failure; an exception from sink ends
  // the reading and travels on.
  void ReadPages(const TPdfRender& render, const std::function<void(TPdfPageResult&)>& sink, int32_t first = 0,
                 int32_t count = -1);

private:
  struct TState;
  std::unique_ptr<TState> State;
};

} // namespace ldk
