#pragma once
// Printing a source file: the page setup, the header and footer lines that the print
// command and the preview's page setup both build, and the preview's zoom steps.
#include <string>
#include <vector>

struct TPageSetup {
  std::string HeaderLeft;   // "Left:" (the file's path)
  std::string HeaderRight;  // "Right:" (date and time)
  bool PrintHeaderFooter = true;
  bool LineNumbers = true;
  bool Color = true;
};

// One line of a header or footer; the texts may hold "$PAGENUM$" and "$PAGECOUNT$".
struct THeaderFooterLine {
  std::string Left, Center, Right;
  bool operator==(const THeaderFooterLine&) const = default;
};

inline const std::string kPrintFooterProduct = "quorPascal compiler for AVR by Veltrona";

// Header: two empty lines, the left and right texts, an empty line; footer: an empty line,
// "$PAGENUM$/$PAGECOUNT$" centred with the product text on the right, an empty line. Both
// are empty when header and footer are not printed.
std::vector<THeaderFooterLine> BuildPrintHeader(const TPageSetup& setup);
std::vector<THeaderFooterLine> BuildPrintFooter(const TPageSetup& setup);
// The text of a line part on a page: "$PAGENUM$" and "$PAGECOUNT$" replaced.
std::string ExpandPageMacros(const std::string& text, int page, int pageCount);

// The header's path: kept when it has at most 70 minus the length of its file name
// characters, else cut to that many, followed by ".../" and the file name.
std::string ShortenHeaderPath(const std::string& path);

// The file a print to PDF suggests: the printed file's path with ".pdf", "print.pdf" for a
// page without a file.
std::string SuggestedPdfName(const std::string& printedFile);

// Preview zoom in percent: +50, and -50 down to 10.
int ZoomIn(int percent);
int ZoomOut(int percent);
