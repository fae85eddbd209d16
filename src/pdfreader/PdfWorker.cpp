#include "pdfreader/PdfWorker.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "pdf/PdfProtocol.h"
#include "pdfreader/PdfPages.h"
#include "pdfreader/PdfStructure.h"
#include "text/Errors.h"

namespace ldk {

namespace {

struct TFaults {
  std::set<int32_t> Crash, Hang, Slow, OutOfMemory;
  bool CrashAtOpen = false;
};

TFaults FaultsOf(const char* text) {
  TFaults faults;
  if (text == nullptr)
    return faults;
  std::string list(text);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    const size_t at = item.find('@');
    if (at != std::string::npos) {
      const std::string kind = item.substr(0, at);
      const std::string where = item.substr(at + 1);
      if (kind == "crash" && where == "open")
        faults.CrashAtOpen = true;
      else if (!where.empty() && where.find_first_not_of("0123456789") == std::string::npos) {
        const int32_t page = int32_t(std::stol(where));
        if (kind == "crash")
          faults.Crash.insert(page);
        else if (kind == "hang")
          faults.Hang.insert(page);
        else if (kind == "slow")
          faults.Slow.insert(page);
        else if (kind == "oom")
          faults.OutOfMemory.insert(page);
      }
    }
    start = end + 1;
  }
  return faults;
}

void Inject(const TFaults& faults, int32_t page) {
  if (faults.Crash.count(page))
    std::raise(SIGSEGV);
  if (faults.Hang.count(page))
    for (;;)
      ::pause();
  if (faults.Slow.count(page))
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (faults.OutOfMemory.count(page)) {
    // Stops by itself well before it could hurt the machine, should the
    // limit not be in force.
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 64; ++i) {
      blocks.emplace_back(new char[size_t(64) << 20]);
      std::memset(blocks.back().get(), 1, size_t(64) << 20);
    }
    throw Exception("allocated 4 GiB without reaching a memory limit");
  }
}

bool ReadExactly(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += size_t(n);
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      std::_Exit(3);
    done += size_t(n);
  }
}

// The next message, or none at the end of the input.
std::optional<TPdfMessage> Next(int fd) {
  char head[4];
  if (!ReadExactly(fd, head, sizeof head))
    return std::nullopt;
  const auto length = PdfFrameLength(std::string_view(head, sizeof head));
  std::string payload(*length, '\0');
  if (!ReadExactly(fd, payload.data(), payload.size()))
    return std::nullopt;
  return DecodePdfMessage(payload);
}

TPdfOpenFailure CheckFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {TPdfOpenError::Unreadable, std::strerror(errno)};
  char head[1024];
  const ssize_t n = ::read(fd, head, sizeof head);
  const int error = errno;
  ::close(fd);
  if (n < 0)
    return {TPdfOpenError::Unreadable, std::strerror(error)};
  // Readers accept the header anywhere in the first kilobyte.
  if (std::string_view(head, size_t(n)).find("%PDF-") == std::string_view::npos)
    return {TPdfOpenError::NotPdf, {}};
  return {TPdfOpenError::NoPages, {}}; // no failure: the reason is not read
}

class TWorker {
public:
  explicit TWorker(TFaults faults) : Faults(std::move(faults)) {}

  std::string Open(const TPdfOpenRequest& request) {
    if (Faults.CrashAtOpen)
      std::raise(SIGSEGV);
    try {
      const TPdfOpenFailure check = CheckFile(request.Path);
      if (check.Reason != TPdfOpenError::NoPages)
        return EncodePdfOpenFailed(check);
      Structure = std::make_unique<TPdfStructure>(request.Path, request.Password);
      Pages = std::make_unique<TPdfPages>(request.Path, request.Password);
      TPdfDocument document = Structure->Document();
      if (Pages->PageCount() != Structure->PageCount()) {
        // The drawing side has the last word on what the pages are.
        document.Warnings.push_back("its page tree gives " + std::to_string(Structure->PageCount()) +
                                    " pages, its reader " + std::to_string(Pages->PageCount()));
        const TPdfPageShape letter = ShapeOf(TPdfFrame());
        document.Pages.resize(size_t(std::max(Pages->PageCount(), 0)), letter);
        if (!document.PageLabels.empty())
          document.PageLabels.resize(document.Pages.size());
      }
      if (document.Pages.empty())
        return EncodePdfOpenFailed({TPdfOpenError::NoPages, {}});
      return EncodePdfOpened(document);
    } catch (const TPdfOpenFailed& e) {
      return EncodePdfOpenFailed(e.Failure);
    }
  }

  std::string Page(const TPdfPageRequest& request) {
    const int32_t index = request.Index;
    if (!Pages)
      return EncodePdfPageFailed(index, "the file is not open");
    if (index >= Pages->PageCount())
      return EncodePdfPageFailed(index, "no such page in the file");
    Inject(Faults, index);
    TPdfPage page;
    page.Index = index;
    const TPdfFrame frame = index < Structure->PageCount() ? Structure->Frame(index) : TPdfFrame();
    page.Shape = ShapeOf(frame);
    Pages->Read(index, frame, request.Render, page);
    if (index < Structure->PageCount())
      page.Links = Structure->Links(index);
    return EncodePdfPageDone(page);
  }

private:
  TFaults Faults;
  std::unique_ptr<TPdfStructure> Structure;
  std::unique_ptr<TPdfPages> Pages;
};

} // namespace

int RunPdfWorker(int argc, char** argv) {
  uint64_t memoryLimit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--memory-limit" && i + 1 < argc) {
      memoryLimit = std::strtoull(argv[++i], nullptr, 10);
    } else {
      const char usage[] = "usage: leafdeck-pdf-worker [--memory-limit BYTES]\n"
                           "Reads PDF files for leafdeck; it is started by leafdeck, not by hand.\n";
      (void)!::write(2, usage, sizeof usage - 1);
      return 2;
    }
  }
  // A worker outlives nothing: it goes with the process that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1)
    return 1;
  // A Ctrl-C in the terminal is for the program that started the worker,
  // which ends its workers as it stops: the pages in flight are not lost to
  // the key on its way there.
  ::signal(SIGINT, SIG_IGN);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of address space for its shadow:
  // a limit on it would stop the worker before it starts.
  memoryLimit = 0;
#endif
  if (memoryLimit > 0) {
    const rlimit limit{rlim_t(memoryLimit), rlim_t(memoryLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // Qt's messages (its search model warns about its own context strings)
  // are not the reader's business; what matters travels in the answers.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  // Qt's search model starts timers, which want an application object; no
  // event loop runs.
  int qtArgc = 1;
  QCoreApplication application(qtArgc, argv);
  TWorker worker(FaultsOf(std::getenv("LEAFDECK_PDF_WORKER_FAULT")));
  bool opened = false;
  for (;;) {
    std::optional<TPdfMessage> message;
    try {
      message = Next(0);
    } catch (const std::exception&) {
      return 4; // not the protocol: nothing sensible to answer
    }
    if (!message)
      return 0;
    std::string answer;
    bool last = false;
    try {
      if (message->Kind == TPdfMessageKind::Open && !opened) {
        opened = true;
        answer = worker.Open(message->Open);
      } else if (message->Kind == TPdfMessageKind::Page) {
        answer = worker.Page(message->PageRequest);
      } else {
        return 4;
      }
    } catch (const std::bad_alloc&) {
      // What the library held when memory ran out cannot be trusted: the
      // page fails and the worker goes.
      const std::string why = "ran out of memory (" + std::to_string(memoryLimit >> 20) + " MiB a reader may use)";
      answer = message->Kind == TPdfMessageKind::Open ? EncodePdfOpenFailed({TPdfOpenError::Damaged, why})
                                                      : EncodePdfPageFailed(message->PageRequest.Index, why);
      last = true;
    } catch (const std::exception& e) {
      answer = message->Kind == TPdfMessageKind::Open
                   ? EncodePdfOpenFailed({TPdfOpenError::Damaged, e.what()})
                   : EncodePdfPageFailed(message->PageRequest.Index, e.what());
    }
    WriteAll(1, answer);
    if (last)
      return 5;
  }
}

} // namespace ldk
