#include "CodeTemplates.h"

#include <algorithm>

#include "ReadFile.h"
#include "Paths.h"
#include "ReplaceFile.h"
#include "TextLines.h"

namespace {

std::string TrimRight(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

}  // namespace

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a code text as an editor shows them: a text that ends with a line break ends
// with an empty line.
std::vector<std::string> CodeLines(const std::string& code) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < code.size() && code[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// Trailing blanks of the code go: blank lines at its end become empty (they stay lines), the
// last line with text loses its trailing blanks. Nothing but empty lines is no code.
std::string JoinCodeLines(std::vector<std::string> lines) {
  size_t last = lines.size();
  while (last > 0) {
    std::string& l = lines[last - 1];
    while (!l.empty() && IsBlank(l.back())) l.pop_back();
    if (!l.empty()) break;
    --last;
  }
  if (last == 0) return {};
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

}  // namespace

std::string NormaliseTemplateCode(const std::string& code) { return JoinCodeLines(CodeLines(code)); }

std::string WriteCodeTemplates(const std::vector<TCodeTemplate>& templates) {
  std::string out;
  for (const TCodeTemplate& t : templates) {
    out += "[" + t.Keyword + " | " + t.Description + "]\n";
    const std::string code = NormaliseTemplateCode(t.Code);
    if (!code.empty())
      for (const std::string& line : CodeLines(code)) out += (line.empty() || line[0] != '[' ? "" : " ") + line + "\n";
    out += "\n\n";  // the block ends with an empty line and one more
  }
  return out;
}

std::vector<TCodeTemplate> ReadCodeTemplates(const std::string& text) {
  std::vector<TCodeTemplate> out;
  const std::vector<std::string> lines = platform::SplitLines(text);
  if (lines.empty() || lines[0].empty() || lines[0][0] != '[') return out;
  std::vector<std::vector<std::string>> blocks;  // the code lines of each template
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '[') {
      blocks.emplace_back();
      TCodeTemplate t;
      size_t i = 1;
      while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
      t.Keyword = line.substr(1, i - 1);
      while (i < line.size() && line[i] == ' ') ++i;
      if (i < line.size() && line[i] == '|') ++i;
      while (i < line.size() && line[i] == ' ') ++i;
      std::string rest = TrimRight(line.substr(i));
      if (!rest.empty() && rest.back() == ']') rest.pop_back();
      else if (rest.empty() && !t.Keyword.empty() && t.Keyword.back() == ']') t.Keyword.pop_back();  // "[kw]"
      t.Description = rest;
      out.push_back(std::move(t));
      continue;
    }
    if (blocks.back().empty() && TrimRight(line).empty()) continue;  // empty lines before the code
    blocks.back().push_back(line);
  }
  // The two empty lines that end every block are no code; empty lines above them are.
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<std::string>& lines = blocks[i];
    for (int n = 0; n < 2 && !lines.empty() && TrimRight(lines.back()).empty(); ++n) lines.pop_back();
    out[i].Code = lines.empty() ? std::string() : JoinCodeLines(lines);
  }
  return out;
}

std::vector<TCodeTemplate> LoadCodeTemplates(const std::string& path) {
  std::string text;
  if (!platform::ReadRegularFile(path, text).Ok()) return {};
  return ReadCodeTemplates(text);
}

bool SaveCodeTemplates(const std::string& path, const std::vector<TCodeTemplate>& templates) {
  return platform::ReplaceFileContents(path, WriteCodeTemplates(templates));
}

const TCodeTemplate* FindCodeTemplate(const std::vector<TCodeTemplate>& templates, const std::string& keyword) {
  if (keyword.empty()) return nullptr;
  for (const TCodeTemplate& t : templates)
    if (platform::SameText(t.Keyword, keyword)) return &t;
  return nullptr;
}

std::string ExpandCodeTemplate(const TCodeTemplate& t, int indent, int& caret) {
  std::string out;
  caret = -1;
  bool first = true;
  // The empty lines that end a template stay in the file, but the text inserted ends with
  // the last line that holds code: a template does not push what follows it down.
  std::vector<std::string> lines = CodeLines(t.Code);
  while (lines.size() > 1 && TrimRight(lines.back()).empty()) lines.pop_back();
  for (const std::string& line : lines) {
    if (!first) out += "\n" + std::string(static_cast<size_t>(std::max(0, indent)), ' ');
    first = false;
    for (char c : line) {
      if (c == '|' && caret < 0) {
        caret = static_cast<int>(out.size());
        continue;
      }
      out += c;
    }
  }
  if (caret < 0) caret = static_cast<int>(out.size());
  return out;
}
