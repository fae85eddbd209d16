// leafdeck-pdf-worker: reads one PDF for leafdeck, in a process of its own.
#include "pdfreader/PdfWorker.h"

int main(int argc, char** argv) { return ldk::RunPdfWorker(argc, argv); }
