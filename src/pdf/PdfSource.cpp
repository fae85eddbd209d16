/*
 * Reads a PDF through child processes, so that a file that crashes or hangs the reader costs a
 * page and not the program. Opening starts one worker and takes the document from it; reading
 * pages adds workers, gives each at most one page at a time and waits on their sockets with poll.
 * Finished pages are held in a map and delivered in page order. A worker that fails or runs past
 * its deadline is ended, its page is marked failed, and a new worker takes its place while pages
 * are still to be handed out. All this runs on the caller's thread, without locks.
 */
#include "pdf/PdfSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pdf/PdfProtocol.h"
#include "settings/ReadLimits.h"
#include "text/Errors.h"

extern char** environ;

namespace ldk {

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* WorkerName = "leafdeck-pdf-worker";
// Pages handed out ahead of the one the caller waits for, per worker: a
// slow page keeps at most this many finished ones waiting behind it.
constexpr int32_t PagesAheadPerWorker = 2;
// Fresh workers in a row that could not open a file the first one opened.
constexpr int MaxOpenFailures = 3;

std::string SystemReason(int error) { return std::strerror(error); }

// The cores this process may run on: under taskset or a cgroup's cpuset
// that is fewer than the machine has, and a worker per core of the machine
// would only wait its turn (and take its memory meanwhile).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return CPU_COUNT(&set);
  // hardware_concurrency may return 0 when it cannot tell.
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::string Seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  // Whole seconds are shortened: 2000 gives "2 s", but 1500 stays "1500 ms".
  if (ms % 1000 == 0)
    return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// How a worker ended, from its wait status.
std::string EndOf(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // The name comes without its prefix, such as "SEGV", and is null for a signal that has none;
    // the number is shown then.
    const char* name = sigabbrev_np(signal);
    return "the PDF reader stopped (" + (name != nullptr ? "SIG" + std::string(name) : std::to_string(signal)) + ")";
  }
  if (WIFEXITED(status))
    return "the PDF reader ended (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "the PDF reader ended";
}

// The text follows a subject such as "name: ", so it starts in lower case and has no full stop.
std::string OpenFailureText(const TPdfOpenFailure& failure) {
  switch (failure.Reason) {
  case TPdfOpenError::Unreadable:
    return "cannot be read: " + failure.Detail;
  case TPdfOpenError::NotPdf:
    return "not a PDF file";
  case TPdfOpenError::Damaged:
    return "a damaged PDF file" + (failure.Detail.empty() ? std::string() : " (" + failure.Detail + ")");
  case TPdfOpenError::NeedsPassword:
    return "the PDF file is encrypted: it opens only with its password";
  case TPdfOpenError::WrongPassword:
    return "the password given does not open the PDF file";
  case TPdfOpenError::UnsupportedEncryption:
    return "the PDF file is encrypted in a way Leafdeck cannot read";
  case TPdfOpenError::NoPages:
    return "the PDF file has no pages";
  }
  return "cannot be opened";
}

// One slot of the pool. With no process Pid is -1; a started worker is opening until Ready, then
// idle while Page is -1 and reading otherwise. Deadline counts while it opens or reads and means
// nothing while it is idle. Received keeps the bytes of a frame that is not whole yet.
struct TWorker {
  pid_t Pid = -1;
  int Socket = -1;
  std::string Received;
  bool Ready = false; // opened the document
  int32_t Page = -1;  // the page it reads
  TClock::time_point Deadline;
};

} // namespace

std::string PdfWorkerPath() {
  char buffer[4096];
  // readlink writes no closing null, so the text is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0)
    return WorkerName;
  std::string self(buffer, size_t(length));
  // Keeps the slash. A program at /usr/bin/x looks for the worker in /usr/bin/ first and else
  // gives the path under /usr/bin/../lib/leafdeck/. That second path is not checked here; if it is
  // wrong, Spawn reports it.
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  const std::string beside = folder + WorkerName;
  if (::access(beside.c_str(), X_OK) == 0)
    return beside;
  return folder + "../lib/leafdeck/" + WorkerName;
}

struct TPdfSource::TState {
  std::string Path;
  TPdfSourceOptions Options;
  std::string Name;
  TPdfDocument Document;
  std::vector<TWorker> Workers;
  int OpenFailures = 0;

  // Ends and waits for the workers still running, also when the constructor of TPdfSource raises,
  // since State is already built by then.
  ~TState() {
    for (auto& worker : Workers)
      Stop(worker);
  }

  std::string Subject() const { return Name + ": "; }
  std::string PageSubject(int32_t index) const { return Subject() + "page " + std::to_string(index + 1) + ": "; }

  // Ends a worker at once (it holds nothing that needs a clean end) and
  // returns its wait status.
  int Stop(TWorker& worker) {
    int status = 0;
    if (worker.Socket >= 0)
      ::close(worker.Socket);
    // The kill must come before the wait, which would otherwise block on a worker that is still
    // running. The wait itself is needed so that no zombie process is left.
    if (worker.Pid > 0) {
      ::kill(worker.Pid, SIGKILL);
      while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // Back to an empty slot, so stopping it a second time does nothing.
    worker = TWorker();
    return status;
  }

  // How a worker that closed its end ended: it may still be on its way out.
  int Reap(TWorker& worker) {
    int status = 0;
    if (worker.Socket >= 0)
      ::close(worker.Socket);
    // No kill here, as it could replace the exit status or signal that EndOf is to report.
    if (worker.Pid > 0)
      while (::waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
      }
    worker = TWorker();
    return status;
  }

  void Spawn(TWorker& worker) {
    int sockets[2];
    // Close-on-exec keeps workers started later from inheriting these sockets. The copies made by
    // dup2 below do not carry the flag, so the worker keeps its end as standard input and output.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
      throw Exception(Subject() + "cannot start the PDF reader: " + SystemReason(errno));
    const std::string program = Options.WorkerPath.empty() ? PdfWorkerPath() : Options.WorkerPath;
    const std::string limit = std::to_string(Options.MemoryLimit);
    // These pointers borrow from program and limit, which must live until posix_spawn returns.
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--memory-limit"),
                               const_cast<char*>(limit.c_str()), nullptr};
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
      env.push_back(*entry);
    for (const auto& entry : Options.Environment)
      env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
    pid_t pid = -1;
    // posix_spawn returns its error as the result, so errno is not consulted.
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    // Our copy of the worker's end has to be closed too: while it stays open, recv would not
    // report the end of the stream after the worker has gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (error != 0) {
      ::close(sockets[0]);
      throw Exception(Subject() + "cannot start the PDF reader \"" + program + "\": " + SystemReason(error));
    }
    worker = TWorker();
    worker.Pid = pid;
    worker.Socket = sockets[0];
    // Opening is given the same time as a page, counted from the start of the process.
    worker.Deadline = TClock::now() + Options.PageTimeout;
    Send(worker, EncodePdfOpen({Path, Options.Password}));
  }

  // False when the worker is gone; its end is found when it is read.
  static bool Send(TWorker& worker, const std::string& frame) {
    size_t done = 0;
    while (done < frame.size()) {
      // send may take just a part, hence the loop. MSG_NOSIGNAL turns a write to a dead worker
      // into an error instead of a SIGPIPE, which would by default end this process.
      const ssize_t n = ::send(worker.Socket, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += size_t(n);
    }
    return true;
  }

  // Reads what the worker sent; the messages that are whole, in order.
  // Raises Exception for bytes that are not the protocol's. Sets closed
  // when the worker closed its end.
  static std::vector<TPdfMessage> Receive(TWorker& worker, bool& closed) {
    std::vector<TPdfMessage> messages;
    char buffer[65536];
    // One read of at most 64 KiB, which does not block. What remains in the socket makes the next
    // poll return at once.
    const ssize_t n = ::recv(worker.Socket, buffer, sizeof buffer, MSG_DONTWAIT);
    // A result of 0 comes only after the bytes sent before the close have been read, so a worker's
    // last message is still seen.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      closed = true;
      return messages;
    }
    if (n > 0)
      worker.Received.append(buffer, size_t(n));
    // One read may bring several frames or a piece of one. A frame of length 10 is whole at 14
    // bytes; until then its bytes stay in Received.
    for (;;) {
      const auto length = PdfFrameLength(worker.Received);
      if (!length || worker.Received.size() - 4 < *length)
        break;
      messages.push_back(DecodePdfMessage(std::string_view(worker.Received).substr(4, *length)));
      // The decoded message has its own copies of the texts, so the bytes it was read from can go.
      worker.Received.erase(0, 4 + size_t(*length));
    }
    return messages;
  }

  // Waits until the worker answers its Open; raises with the reason it
  // could not open the file.
  void AwaitOpen(TWorker& worker) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(worker.Deadline - TClock::now());
      if (left.count() <= 0) {
        Stop(worker);
        throw Exception(Subject() + "the PDF reader took longer than " + Seconds(Options.PageTimeout) +
                        " to open the file");
      }
      pollfd entry{worker.Socket, POLLIN, 0};
      // Waits at most a second at a time; the time left is worked out anew in each round. A
      // timeout or an interrupting signal just leads to the next round.
      const int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count(), 1000)));
      if (ready < 0 && errno != EINTR)
        throw Exception(Subject() + "cannot wait for the PDF reader: " + SystemReason(errno));
      if (ready <= 0)
        continue;
      bool closed = false;
      std::vector<TPdfMessage> messages;
      try {
        messages = Receive(worker, closed);
      } catch (const Exception& e) {
        Stop(worker);
        throw Exception(Subject() + e.what());
      }
      // The first message decides: each way through this loop leaves the function.
      for (auto& message : messages) {
        if (message.Kind == TPdfMessageKind::Opened) {
          worker.Ready = true;
          // The document is set here alone. Workers started later open the same file, but Serve
          // drops the document they send.
          Document = std::move(message.Document);
          return;
        }
        Stop(worker);
        if (message.Kind == TPdfMessageKind::OpenFailed)
          throw Exception(Subject() + OpenFailureText(message.OpenFailure));
        throw Exception(Subject() + "the PDF reader answered its opening with another message");
      }
      if (closed)
        throw Exception(Subject() + EndOf(Reap(worker)) + " while it opened the file");
    }
  }

  void Open() {
    // One worker is enough to learn the page count; Read starts the others when it knows how many
    // are of use.
    Workers.resize(1);
    Spawn(Workers[0]);
    AwaitOpen(Workers[0]);
    if (Document.Pages.empty())
      throw Exception(Subject() + OpenFailureText({TPdfOpenError::NoPages, {}}));
    if (Document.Pages.size() > TReadLimits::Pages)
      throw Exception(Subject() + "the PDF file has " + std::to_string(Document.Pages.size()) +
                      " pages, more than the " + std::to_string(TReadLimits::Pages) + " a book holds");
    for (auto& warning : Document.Warnings)
      warning = Subject() + warning;
  }

  TPdfPageResult Failed(int32_t index, const std::string& why) const {
    TPdfPageResult result;
    result.Page.Index = index;
    // The shape comes from the opened document, so a failed page still has its size. The index
    // must be one of the document's pages.
    result.Page.Shape = Document.Pages[size_t(index)];
    result.Failure = PageSubject(index) + why;
    return result;
  }

  // Takes what a reading worker sent or how it ended into done; a worker
  // that failed is ended and, while pages are left, replaced.
  void Serve(TWorker& worker, std::map<int32_t, TPdfPageResult>& done, bool pagesLeft) {
    bool closed = false;
    std::string broken;
    std::vector<TPdfMessage> messages;
    try {
      messages = Receive(worker, closed);
    } catch (const Exception& e) {
      // Kept rather than raised, so that bad bytes cost this worker and its page, not the whole
      // reading.
      broken = std::string("the PDF reader sent ") + e.what();
    }
    for (auto& message : messages) {
      if (!worker.Ready && message.Kind == TPdfMessageKind::Opened) {
        worker.Ready = true;
        // Counts failures in a row, so one worker that opens the file starts the count again.
        OpenFailures = 0;
        continue;
      }
      if (!worker.Ready && message.Kind == TPdfMessageKind::OpenFailed) {
        broken = OpenFailureText(message.OpenFailure);
        break;
      }
      const bool answer = message.Kind == TPdfMessageKind::PageDone || message.Kind == TPdfMessageKind::PageFailed;
      // An answer must be for the page this worker was given. As Page goes back to -1 after an
      // answer, a second answer for the same page is refused as well.
      if (!answer || worker.Page < 0 || message.Page.Page.Index != worker.Page) {
        broken = "the PDF reader answered with a message for another page";
        break;
      }
      TPdfPageResult& result = message.Page;
      if (result.Failed()) {
        result.Failure = PageSubject(worker.Page) + result.Failure;
        // A failure message carries just the index and the reason, so the shape is filled in here.
        result.Page.Shape = Document.Pages[size_t(worker.Page)];
      }
      for (auto& warning : result.Page.Warnings)
        warning = PageSubject(worker.Page) + warning;
      done[worker.Page] = std::move(result);
      worker.Page = -1;
    }
    if (broken.empty() && !closed)
      return;
    // Copied first, because Stop and Reap both clear the slot.
    const bool wasReady = worker.Ready;
    const int32_t page = worker.Page;
    // A worker that closed its end is ending by itself and its status tells why; one that sent
    // something wrong may still be running and has to be killed.
    const int status = closed && broken.empty() ? Reap(worker) : Stop(worker);
    const std::string why = broken.empty() ? EndOf(status) : broken;
    // The page is not tried again, so a page that brings down its reader does so once.
    if (page >= 0)
      done[page] = Failed(page, why);
    // The third failure in a row raises; without this limit a file that no longer opens would have
    // workers started for it again and again.
    if (!wasReady && ++OpenFailures >= MaxOpenFailures)
      throw Exception(Subject() + "the PDF reader cannot open the file again: " + why);
    // With no pages left to hand out the slot stays empty, and Read passes over it.
    if (pagesLeft)
      Spawn(worker);
  }

  void TimeOut(TWorker& worker, std::map<int32_t, TPdfPageResult>& done, bool pagesLeft) {
    const int32_t page = worker.Page;
    const bool wasReady = worker.Ready;
    Stop(worker);
    // A page is handed out only to a worker that is Ready, so with a page the delay is the page's,
    // and without one it is the opening's.
    if (page >= 0)
      done[page] = Failed(page, "took longer than " + Seconds(Options.PageTimeout) + ", so its reading was stopped");
    else if (!wasReady && ++OpenFailures >= MaxOpenFailures)
      throw Exception(Subject() + "the PDF reader cannot open the file again: it took longer than " +
                      Seconds(Options.PageTimeout));
    if (pagesLeft)
      Spawn(worker);
  }

  void Read(const TPdfRender& render, const std::function<void(TPdfPageResult&)>& sink, int32_t first,
            int32_t end) {
    int wanted = Options.Workers > 0 ? Options.Workers : UsableCores();
    // No more workers than pages, and at least one: 3 pages on 8 cores ask for 3.
    wanted = std::max(1, std::min(wanted, end - first));
    if (int(Workers.size()) < wanted) {
      const size_t had = Workers.size();
      Workers.resize(size_t(wanted));
      for (size_t i = had; i < Workers.size(); ++i)
        Spawn(Workers[i]);
    }
    // Bounds the finished pages held in memory. With 4 workers this is 8, so while page 10 is
    // awaited, pages up to 17 may be handed out.
    const int32_t ahead = PagesAheadPerWorker * int32_t(Workers.size());
    std::map<int32_t, TPdfPageResult> done;
    int32_t next = first;
    int32_t deliver = first;
    while (deliver < end) {
      // Delivers what is ready without a gap. With pages 5 and 6 done and 4 awaited, nothing goes
      // out; once 4 arrives, all three follow in order.
      for (auto found = done.find(deliver); found != done.end(); found = done.find(deliver)) {
        TPdfPageResult result = std::move(found->second);
        done.erase(found);
        ++deliver;
        sink(result);
      }
      if (deliver >= end)
        break;
      for (auto& worker : Workers) {
        if (worker.Pid > 0 && worker.Ready && worker.Page < 0 && next < end && next < deliver + ahead) {
          // The page is recorded before the request is sent, so if the worker is already gone,
          // Serve still knows which page to fail.
          worker.Page = next++;
          worker.Deadline = TClock::now() + Options.PageTimeout;
          Send(worker, EncodePdfPageRequest({worker.Page, render}));
        }
      }

      std::vector<pollfd> entries;
      std::vector<TWorker*> polled;
      auto nearest = TClock::time_point::max();
      for (auto& worker : Workers) {
        // Empty slots and idle workers have nothing to wait for, and an idle worker's old deadline
        // must not shorten the wait.
        if (worker.Pid <= 0 || (worker.Ready && worker.Page < 0))
          continue;
        entries.push_back({worker.Socket, POLLIN, 0});
        // These pointers stay valid because Workers is not resized within this loop; a replaced
        // worker reuses its slot.
        polled.push_back(&worker);
        nearest = std::min(nearest, worker.Deadline);
      }
      if (entries.empty()) {
        // Every worker is gone and none could be started: what is left fails.
        for (; next < end; ++next)
          done[next] = Failed(next, "no PDF reader was left to read it");
        // No page is in flight here, so each page from deliver on now has a result and the next
        // round delivers them all.
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - TClock::now());
      // The cast cuts fractions off, so 1 ms is added; without it the last part of a millisecond
      // would be spent in polls that return at once. The upper bound lets Waiting run about once a
      // second even when nothing arrives.
      const int wait = int(std::clamp<int64_t>(left.count() + 1, 0, 1000));
      if (::poll(entries.data(), entries.size(), wait) < 0 && errno != EINTR)
        throw Exception(Subject() + "cannot wait for the PDF readers: " + SystemReason(errno));
      if (Options.Waiting)
        Options.Waiting();
      const bool pagesLeft = next < end;
      // Any event counts, not just data: poll also reports a hang-up or an error unasked, and
      // Serve then finds out how the worker ended.
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].revents != 0)
          Serve(*polled[i], done, pagesLeft);
      const auto now = TClock::now();
      // The slots are looked at again because Serve may have changed them: a worker that answered
      // is idle, a new one has a fresh deadline and an ended one has no Pid, so none of these
      // times out here.
      for (auto* worker : polled)
        if (worker->Pid > 0 && !(worker->Ready && worker->Page < 0) && now >= worker->Deadline)
          TimeOut(*worker, done, pagesLeft);
    }
  }
};

// Returns once the document is open and raises if it cannot be, so a source that exists has its
// document.
TPdfSource::TPdfSource(const std::string& path, TPdfSourceOptions options) : State(std::make_unique<TState>()) {
  State->Path = path;
  State->Options = std::move(options);
  State->Name = State->Options.DisplayName.empty() ? path : State->Options.DisplayName;
  State->Open();
}

// Defined here because unique_ptr needs the complete TState to destroy it.
TPdfSource::~TPdfSource() = default;

const TPdfDocument& TPdfSource::Document() const { return State->Document; }

void TPdfSource::ReadPages(const TPdfRender& render, const std::function<void(TPdfPageResult&)>& sink,
                           int32_t first, int32_t count) {
  const int32_t pages = int32_t(State->Document.Pages.size());
  if (first < 0 || first > pages)
    throw Exception(State->Subject() + "no page " + std::to_string(first + 1) + " in " + std::to_string(pages));
  // A negative count means up to the last page. The sum is made in 64 bits, so a large count
  // cannot overflow: with 10 pages, first 8 and count 5 end at 10. A first equal to the page count
  // is allowed and reads nothing.
  const int32_t end = count < 0 ? pages : int32_t(std::min<int64_t>(int64_t(first) + count, pages));
  try {
    State->Read(render, sink, first, end);
  } catch (...) {
    // Pages still in flight would answer the next reading: their workers go.
    for (auto& worker : State->Workers)
      if (worker.Page >= 0)
        State->Stop(worker);
    throw;
  }
}

} // namespace ldk
