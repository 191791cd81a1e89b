#pragma once
// Lines of an 8-bit text, split at CR LF, lone LF and lone CR alike.
#include <string>
#include <vector>

namespace platform {

// The lines without their breaks; a text that ends with a break has no empty last line,
// and an empty text is one empty line.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace platform
