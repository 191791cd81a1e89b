/*
 * Splits a text into lines and turns the indent of each non-blank line into a level, stopping at
 * the first line that is too deep.
 */
#include "TreeText.h"

std::vector<TTreeTextNode> ReadTreeText(const std::string& text, std::string& error) {
  std::vector<TTreeTextNode> nodes;
  error.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // CR LF counts as one line end.
    start = end + ((end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    const std::size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string::npos) continue;
    const int level = static_cast<int>(indent);
    // The first node has to be at level 0; after a node at level 2, levels 0 to 3 are accepted.
    const int limit = nodes.empty() ? 0 : nodes.back().Level + 1;
    if (level > limit) {
      error = "Invalid level (" + std::to_string(level) + ") for item \"" + line.substr(indent) + "\"";
      break;
    }
    nodes.push_back({level, line.substr(indent)});
  }
  return nodes;
}
