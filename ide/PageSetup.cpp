/*
 * Builds the texts around a printed source page and the small calculations of its preview. The
 * header and footer builders return lines that may still hold page macros; ExpandPageMacros fills
 * these in for a given page.
 */
#include "PageSetup.h"

#include <algorithm>

#include "Paths.h"

std::vector<THeaderFooterLine> BuildPrintHeader(const TPageSetup& setup) {
  if (!setup.PrintHeaderFooter) return {};
  return {{}, {}, {setup.HeaderLeft, "", setup.HeaderRight}, {}};
}

std::vector<THeaderFooterLine> BuildPrintFooter(const TPageSetup& setup) {
  if (!setup.PrintHeaderFooter) return {};
  return {{}, {"", "$PAGENUM$/$PAGECOUNT$", kPrintFooterProduct}, {}};
}

std::string ExpandPageMacros(const std::string& text, int page, int pageCount) {
  std::string out = text;
  for (auto [macro, value] : {std::pair<std::string, int>{"$PAGENUM$", page}, {"$PAGECOUNT$", pageCount}}) {
    size_t at = 0;
    const std::string v = std::to_string(value);
    while ((at = out.find(macro, at)) != std::string::npos) {
      out.replace(at, macro.size(), v);
      // The search goes on behind the inserted number. On page 3 of 12, "$PAGENUM$/$PAGECOUNT$"
      // becomes "3/12".
      at += v.size();
    }
  }
  return out;
}

std::string ShortenHeaderPath(const std::string& path) {
  const std::string name = platform::ExtractFileName(path);
  // Signed arithmetic lets the limit fall below zero for a file name over 70 characters; the
  // result is then just ".../" and the name. With a 10-character name the limit is 60, and a
  // longer path comes out as 60 + 4 + 10 = 74 characters.
  const long limit = 70 - static_cast<long>(name.size());
  if (static_cast<long>(path.size()) <= limit) return path;
  return path.substr(0, static_cast<size_t>(std::max(0L, limit))) + ".../" + name;
}

int ZoomIn(int percent) { return percent + 50; }
// From 100 this gives 50, and from 50 it gives 10 rather than 0.
int ZoomOut(int percent) { return std::max(10, percent - 50); }

std::string SuggestedPdfName(const std::string& printedFile) {
  const std::string file = platform::Trim(printedFile);
  // A path that ends in a folder separator has no file name and gets the default too.
  if (file.empty() || platform::ExtractFileName(file).empty()) return "print.pdf";
  return platform::ChangeFileExt(file, ".pdf");
}
