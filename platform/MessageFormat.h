#pragma once
// Message texts with up to two "%s" arguments, as the message tables hold them.
#include <string>

namespace platform {

// Replaces the first "%s" by a1 and the second by a2; "%%" gives "%"; a "%s" beyond the
// second, or without an argument, is replaced by nothing. Never reads past the text.
std::string FormatMessage(const std::string& fmt, const std::string& a1 = {}, const std::string& a2 = {});

}  // namespace platform
