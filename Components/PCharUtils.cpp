/*
 * Byte-level text helpers for the lexer and the define tables. Blanking overwrites characters in
 * place and flattening compacts in place, so neither makes a text longer, and the hash and the
 * equality fold letters through the same CharLower.
 */
#include "PCharUtils.h"

namespace PCharUtils {

bool TextAt(const std::string& text, std::size_t pos, const char* what) {
  // The bound is tested before the byte is read, so a position past the end answers false.
  for (; *what; ++what, ++pos)
    if (pos >= text.size() || text[pos] != *what) return false;
  return true;
}

void BlankRange(std::string& text, std::size_t from, std::size_t to) {
  if (to > text.size()) to = text.size();
  for (std::size_t i = from; i < to; ++i)
    if (!CharIsLayout(text[i])) text[i] = ' ';
}

std::string Blanked(std::string text) {
  BlankRange(text, 0, text.size());
  return text;
}

void FlattenLineBreaks(std::string& text, std::size_t from) {
  if (from >= text.size()) return;
  std::size_t out = from;
  // out never passes i, so no unread character is overwritten: "a\r\nb" from 0 becomes "a b", size
  // 3.
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      c = ' ';
    } else if (c == '\n') {
      c = ' ';
    }
    text[out++] = c;
  }
  text.resize(out);
}

std::size_t CaseInsensitiveHash::operator()(const std::string& s) const noexcept {
  // FNV-1a over the folded bytes.
  std::size_t h = 14695981039346656037ull;
  // Must fold exactly as CaseInsensitiveEqual does: keys that compare equal have to hash alike, or
  // a lookup would miss them.
  for (char c : s) {
    h ^= static_cast<unsigned char>(CharLower(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool CaseInsensitiveEqual::operator()(const std::string& a, const std::string& b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (CharLower(a[i]) != CharLower(b[i])) return false;
  return true;
}

}  // namespace PCharUtils
