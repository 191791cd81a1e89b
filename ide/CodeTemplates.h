#pragma once
// Code templates ("AutoComplete.act"): one block per template,
//
//   [keyword | description]
//   code lines ...
//   (empty line)
//   (one more empty line)
//
// "|" in the code marks where the caret goes when the template is expanded (Ctrl+J expands
// the template named by the word before the caret). Empty lines at the end of the code are
// kept: they are written as lines above the two that end the block, and read back so; the
// expansion leaves them out. A
// code line that begins with "[" is written with a leading blank, so it cannot read back as
// the start of a new template.
#include <string>
#include <vector>

struct TCodeTemplate {
  std::string Keyword;
  std::string Description;
  std::string Code;  // lines joined by CR LF, no trailing blanks (empty last lines stay)
  bool operator==(const TCodeTemplate&) const = default;
};

// The code as stored for a template, lines joined by CR LF (LF and CR alone read as line
// breaks): a text that ends with a line break ends with an empty line, as in the editor;
// blank lines at the end become empty lines and the last line with text loses its trailing
// blanks; a code of nothing but blank lines is empty.
std::string NormaliseTemplateCode(const std::string& code);

// The file's text for the templates (LF line ends); no templates give an empty text.
std::string WriteCodeTemplates(const std::vector<TCodeTemplate>& templates);
// The templates of a file's text. The text is read in block form only when its first line
// begins with "["; otherwise there are none.
std::vector<TCodeTemplate> ReadCodeTemplates(const std::string& text);

// Reads and writes the file; a missing or unreadable file gives no templates, a failed
// write answers false.
std::vector<TCodeTemplate> LoadCodeTemplates(const std::string& path);
bool SaveCodeTemplates(const std::string& path, const std::vector<TCodeTemplate>& templates);

// The template named `keyword` (compared without regard to case); null when none.
const TCodeTemplate* FindCodeTemplate(const std::vector<TCodeTemplate>& templates, const std::string& keyword);

// The text that replaces the keyword: the code without its caret mark "|" and without the
// line breaks that end it, every line after the first indented by `indent` blanks (the
// keyword's column), LF line breaks; `caret` is the offset of the mark in the result (the end
// when the code has none).
std::string ExpandCodeTemplate(const TCodeTemplate& t, int indent, int& caret);
