#pragma once
// Trees stored as text, one node per line: the leading tabs and blanks of a line (each counts
// one) give its level, the rest is its text. A line more than one level deeper than the line
// before is invalid and ends the reading; what was read before it stays.
#include <string>
#include <vector>

struct TTreeTextNode {
  int Level = 0;
  std::string Text;
};

// Reads the nodes of a tree text; `error` gets "Invalid level (%d) for item "%s"" when a line
// is too deep (the nodes before it are returned). Empty lines are skipped.
std::vector<TTreeTextNode> ReadTreeText(const std::string& text, std::string& error);
