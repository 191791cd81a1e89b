#pragma once
// The help: HTML pages in the program folder's "help/" with a keyword index. The folder
// holds "contents.html" (the table of contents) and "keywords.txt", one entry a line:
//
//   keyword=page.html            or   keyword=page.html#anchor
//
// Lines that are empty or begin with ";" are skipped. Keywords are compared without regard
// to case; the first entry of a keyword wins. Only pages inside the help folder are
// answered; an entry naming a missing page, a page outside the folder or a bad line is
// left out.
#include <string>
#include <utility>
#include <vector>

class THelpIndex {
public:
  // Reads "<folder>/keywords.txt"; false when the folder has no "contents.html".
  bool Load(const std::string& folder);
  bool Available() const { return available_; }
  const std::string& Folder() const { return folder_; }
  // The contents page's path ("" when unavailable).
  std::string ContentsPage() const;
  // The page (with its "#anchor") of a keyword; "" when the index does not hold it.
  std::string Lookup(const std::string& keyword) const;
  // A topic: a page name relative to the folder ("windows.html#options"); "" when it does
  // not name an existing page inside the folder.
  std::string TopicPage(const std::string& topic) const;
  // The keywords in index order with their pages.
  const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
  // An HTML page listing every keyword as a link to its page, the given keyword (not found)
  // named at the top when it is not empty.
  std::string IndexHtml(const std::string& missingKeyword) const;

private:
  std::string folder_;
  bool available_ = false;
  std::vector<std::pair<std::string, std::string>> entries_;
};
