#pragma once
// The structure of a PDF read with qpdf: the document's title, author,
// language, outline and page labels, each page's frame (visible box and
// rotation) and its links. Nothing here draws or reads text.
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfGeometry.h"
#include "pdf/PdfModel.h"
#include "pdf/PdfProtocol.h"

namespace ldk {

class TPdfStructure {
public:
  // Raises TPdfOpenFailed when qpdf cannot open the file.
  TPdfStructure(const std::string& path, const std::string& password);
  ~TPdfStructure();
  TPdfStructure(const TPdfStructure&) = delete;
  TPdfStructure& operator=(const TPdfStructure&) = delete;

  int32_t PageCount() const;
  const TPdfFrame& Frame(int32_t index) const;
  // The document: title, author, language, page shapes, labels, outline.
  TPdfDocument Document();
  // The page's link areas that lead to a page of the file or to a kept web
  // address, in the order the page lists them.
  std::vector<TPdfLink> Links(int32_t index);

private:
  struct TState;
  std::unique_ptr<TState> State;
};

// A file that cannot be opened, and why.
struct TPdfOpenFailed : std::exception {
  TPdfOpenFailure Failure;
  explicit TPdfOpenFailed(TPdfOpenFailure failure) : Failure(std::move(failure)) {}
  const char* what() const noexcept override { return Failure.Detail.c_str(); }
};

} // namespace ldk
