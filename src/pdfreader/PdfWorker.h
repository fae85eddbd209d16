#pragma once
// The PDF worker process: it reads frames of the worker protocol
// (pdf/PdfProtocol.h) on standard input and answers each on standard
// output. The first message opens the document; each later one asks for a
// page. It ends at the end of its input, and when its parent ends.
//
//   leafdeck-pdf-worker [--memory-limit BYTES]
//
// For tests only, LEAFDECK_PDF_WORKER_FAULT makes pages fail on purpose: a
// list such as "crash@2,hang@5,slow@0,oom@3,crash@open" (0-based pages) in
// which a page crashes the worker, never ends, ends late, or allocates
// until the memory limit stops it.
namespace ldk {

int RunPdfWorker(int argc, char** argv);

} // namespace ldk
