#pragma once
// Lines of an 8-bit text, split at CR LF, lone LF and lone CR alike.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines without their breaks; a text that ends with a break has no empty last line,
// and an empty text is one empty line.
std::vector<std::string> SplitLines(const std::string& text);

// The line breaks of a text, each CR LF, lone LF and lone CR one: the editor shows one line
// more than that.
std::size_t CountLineBreaks(std::string_view text);

}  // namespace platform
