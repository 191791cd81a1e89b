/*
 * Loads a keyword list from a help folder, resolves keywords and topics to page paths there, and
 * renders the list as HTML. Load has to run first: it sets the folder and the availability flag
 * that TopicPage reads, then filters each line through TopicPage and Lookup. Entries keep the bare
 * page name, and the folder is put in front when an answer is given.
 */
#include "HelpIndex.h"


#include "ReadFile.h"
#include "Paths.h"
#include "TextLines.h"

namespace {

std::string HtmlEscape(const std::string& s) {
  std::string out;
  // Each source character is handled once, so the "&" of an inserted entity is not escaped again.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool THelpIndex::Load(const std::string& folder) {
  folder_ = platform::IncludeTrailingSeparator(folder);
  entries_.clear();
  available_ = !folder.empty() && platform::FileExists(folder_ + "contents.html");
  if (!available_) return false;
  std::string text;
  // The result is not looked at: the contents page alone decides availability, even when no
  // entries follow.
  platform::ReadRegularFile(folder_ + "keywords.txt", text);
  for (const std::string& raw : platform::SplitLines(text)) {
    const std::string line = platform::Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string keyword = platform::Trim(line.substr(0, eq));
    const std::string page = platform::Trim(line.substr(eq + 1));
    // Lookup searches the entries kept so far, so a repeated keyword is dropped here.
    if (keyword.empty() || TopicPage(page).empty() || !Lookup(keyword).empty()) continue;
    entries_.emplace_back(keyword, page);
  }
  return true;
}

std::string THelpIndex::ContentsPage() const { return available_ ? folder_ + "contents.html" : std::string(); }

std::string THelpIndex::Lookup(const std::string& keyword) const {
  for (const auto& [k, page] : entries_)
    if (platform::SameText(k, platform::Trim(keyword))) return folder_ + page;
  return {};
}

std::string THelpIndex::TopicPage(const std::string& topic) const {
  if (!available_) return {};
  // "windows.html#options" is checked as "windows.html" but answered with its anchor; without "#",
  // substr takes the whole topic.
  const size_t hash = topic.find('#');
  const std::string page = topic.substr(0, hash);
  // Plain names only: no folders, so nothing outside the help folder is shown.
  if (page.empty() || page.find('/') != std::string::npos || page.find('\\') != std::string::npos ||
      page.find("..") != std::string::npos)
    return {};
  if (!platform::FileExists(folder_ + page)) return {};
  return folder_ + topic;
}

std::string THelpIndex::IndexHtml(const std::string& missingKeyword) const {
  std::string html = "<html><head><title>Index</title></head><body><h1>Index</h1>\n";
  if (!missingKeyword.empty())
    html += "<p>No topic for &quot;" + HtmlEscape(missingKeyword) + "&quot;. Choose one from the index.</p>\n";
  html += "<ul>\n";
  for (const auto& [k, page] : entries_) html += "<li><a href=\"" + HtmlEscape(page) + "\">" + HtmlEscape(k) + "</a></li>\n";
  html += "</ul></body></html>\n";
  return html;
}
