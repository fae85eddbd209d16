#pragma once
// A PDF file read back for tests, with qpdf: its pages' sizes, pictures and
// links, its outline and its document information; the text of a page with
// poppler's pdftotext.
#include <string>
#include <vector>

namespace ldk::test {

struct TPdfLink {
  double Left = 0, Bottom = 0, Right = 0, Top = 0; // points, PDF's y up
  int Page = 0;                                    // from 1; 0 for none
  std::string Uri;
};

struct TPdfPicture {
  std::string Filter; // "/DCTDecode", "/FlateDecode", ...
  int Width = 0, Height = 0;
  std::string Bytes;   // the stream as stored (undecoded)
  std::string Decoded; // its pixels where qpdf decodes the filter (not DCT)
};

struct TPdfPage {
  double Width = 0, Height = 0; // points
  // Its pictures but those of one pixel (plain colours painted as pictures).
  std::vector<TPdfPicture> Pictures;
  std::vector<TPdfLink> Links;
  // The base names of the fonts its resources name ("ABCDEF+DejaVuSans").
  std::vector<std::string> Fonts;
};

struct TPdfOutlineEntry {
  std::string Title;
  int Page = 0; // from 1
  int Level = 0;
  bool operator==(const TPdfOutlineEntry&) const = default;
};

struct TPdf {
  std::vector<TPdfPage> Pages;
  std::vector<TPdfOutlineEntry> Outline;
  std::string Title, Author, Subject, Keywords, Creator;
};

// Reads path; raises when qpdf cannot.
TPdf ReadPdf(const std::string& path);

// The words of page (from 1) as pdftotext gives them, white space made
// single spaces and trimmed.
std::string PdfPageText(const std::string& path, int page);

// What `qpdf --check` says of path; empty when it finds nothing wrong.
std::string PdfProblems(const std::string& path);

} // namespace ldk::test
