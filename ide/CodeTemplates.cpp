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

std::string NormaliseTemplateCode(const std::string& code) {
  const std::string trimmed = TrimRight(code);
  if (trimmed.empty()) return {};
  std::string out;
  bool first = true;
  for (const std::string& line : platform::SplitLines(trimmed)) {
    if (!first) out += "\r\n";
    out += line;
    first = false;
  }
  return out;
}

std::string WriteCodeTemplates(const std::vector<TCodeTemplate>& templates) {
  std::string out;
  for (const TCodeTemplate& t : templates) {
    out += "[" + t.Keyword + " | " + t.Description + "]\n";
    const std::string code = NormaliseTemplateCode(t.Code);
    if (!code.empty())
      for (const std::string& line : platform::SplitLines(code)) out += (line.empty() || line[0] != '[' ? "" : " ") + line + "\n";
    out += "\n";
  }
  return out;
}

std::vector<TCodeTemplate> ReadCodeTemplates(const std::string& text) {
  std::vector<TCodeTemplate> out;
  const std::vector<std::string> lines = platform::SplitLines(text);
  if (lines.empty() || lines[0].empty() || lines[0][0] != '[') return out;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '[') {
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
    std::string& code = out.back().Code;
    if (code.empty() && TrimRight(line).empty()) continue;  // empty lines before the code
    if (!code.empty()) code += "\r\n";
    code += line;
  }
  for (TCodeTemplate& t : out) t.Code = NormaliseTemplateCode(t.Code);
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
  for (const std::string& line : platform::SplitLines(t.Code)) {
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
