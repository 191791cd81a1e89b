#pragma once
// Character routines of the preprocessor's lexer. Source text is 8-bit and may come from
// any code page, so only ASCII letters and digits count as such: a byte above 127 is
// never part of a directive name or symbol.
#include <cstddef>
#include <string>

namespace PCharUtils {

inline bool CharIsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool CharIsDigit(char c) { return c >= '0' && c <= '9'; }
// Directive names are letters and underscores ("IFDEF", "I").
inline bool CharIsDirectiveChar(char c) { return CharIsLetter(c) || c == '_'; }
// Symbols of define and conditional directives.
inline bool CharIsIdentChar(char c) { return CharIsLetter(c) || CharIsDigit(c) || c == '_'; }
// Blanks and control characters separate a directive name from its argument.
inline bool CharIsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
// Characters that blanking keeps, so that lines and tab stops stay where they were.
inline bool CharIsLayout(char c) { return c == '\t' || c == '\r' || c == '\n'; }
inline char CharLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Does `text` hold `what` at `pos`?
bool TextAt(const std::string& text, std::size_t pos, const char* what);

// Every character of text[from, to) except tab, carriage return and line feed becomes a
// blank. The range is clamped to the text.
void BlankRange(std::string& text, std::size_t from, std::size_t to);
std::string Blanked(std::string text);

// Replaces every line break of text[from, end) by one blank: carriage return plus line
// feed, a lone line feed and a lone carriage return alike.
void FlattenLineBreaks(std::string& text, std::size_t from);

// Case-insensitive hash and equality for the define tables (ASCII letters fold).
struct CaseInsensitiveHash {
  std::size_t operator()(const std::string& s) const noexcept;
};
struct CaseInsensitiveEqual {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};

}  // namespace PCharUtils
