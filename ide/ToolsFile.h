#pragma once
// "Tools.ini": the user's tools of the Tools menu, section "Tools" with "Count" and, for
// i = 1 ... Count, "FileName<i>", "Parameters<i>", "Name<i>" and "ShortCut<i>" (the
// shortcut as text, "Shift+", "Ctrl+", "Alt+" before the key's name; empty for none).
#include <string>
#include <vector>

#include "IdeClasses.h"

inline constexpr int kMaxTools = 5;

// The listed tools in order, at most five; a missing file, a missing or non-numeric
// "Count" give none, a tool none of whose keys is in the file is left out, and the missing
// keys of a tool that is there read as empty.
std::vector<TTool> ReadToolsFile(const std::string& path);
// Writes "Count" and the four keys of every listed tool (at most five); false on failure.
bool WriteToolsFile(const std::string& path, const std::vector<TTool>& tools);
