/*
 * Cuts a source text into tokens, one for each call of Next, each starting where the one before it
 * ended. Next looks at the characters at the scan position: a comment is read up to its closer,
 * anything else as a text run up to the next comment opener. A comment is then examined for a
 * directive, which may change its kind and text, while the raw characters stay as written.
 * Skipping is consulted while a token is being read, so a caller has to set it before calling
 * Next.
 */
#include "PppLexer.h"

#include <iterator>

#include "NumberText.h"

using namespace PCharUtils;

TPppLexer::TPppLexer(std::istream& input)
    : FText(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()) {
  // This already reads the first token, so construction can throw EPppLexerError.
  Reset();
}

TPppLexer::TPppLexer(std::string text, std::string fileName) : FileName(std::move(fileName)), FText(std::move(text)) {
  Reset();
}

void TPppLexer::Reset() {
  FPos = 0;
  FLine = 1;
  Next();
}

void TPppLexer::Error(const std::string& message) const {
  std::string text = "(Line: " + platform::IntToText(FLine) + "): " + message;
  if (!FileName.empty()) text += " in \"" + FileName + "\"";
  throw EPppLexerError(text, FLine);
}

TPppTokenKind TPppLexer::DirectiveKind(const std::string& name) {
  static const struct {
    const char* name;
    TPppTokenKind kind;
  } table[] = {{"define", ptDefine}, {"undef", ptUndef}, {"ifdef", ptIfdef},     {"ifndef", ptIfndef},
               {"else", ptElse},     {"endif", ptEndif}, {"i", ptInclude},       {"include", ptInclude}};
  CaseInsensitiveEqual same;
  for (const auto& entry : table)
    if (same(name, entry.name)) return entry.kind;
  return ptText;
}

// The CR of a CR LF pair is passed uncounted and its LF counts, so passing "a\r\nb\rc" raises
// FLine by 2.
void TPppLexer::Advance(std::size_t to) {
  // A line ends at CR LF, a lone LF or a lone CR, as the editor and the scanner count them.
  for (; FPos < to; ++FPos)
    if (FText[FPos] == '\n' || (FText[FPos] == '\r' && (FPos + 1 >= FText.size() || FText[FPos + 1] != '\n'))) ++FLine;
}

void TPppLexer::Next() {
  FTokenText.clear();
  FTokenRaw.clear();
  FTokenStart = FPos;
  if (FPos >= FText.size()) {
    FTokenKind = ptEOF;
    return;
  }
  if (TextAt(FText, FPos, "(*")) {
    // The search starts behind both opening characters, so the star of "(*)" does not serve as
    // part of the closer too.
    std::size_t close = FText.find("*)", FPos + 2);
    ReadComment(close == std::string::npos ? FText.size() : close + 2);
  } else if (FText[FPos] == '{') {
    std::size_t close = FText.find('}', FPos + 1);
    ReadComment(close == std::string::npos ? FText.size() : close + 1);
  } else if (TextAt(FText, FPos, "//")) {
    std::size_t lineEnd = FText.find_first_of("\r\n", FPos + 2);
    // The line break stays outside the comment and starts the next token.
    ReadComment(lineEnd == std::string::npos ? FText.size() : lineEnd);
  } else {
    ReadText();
  }
}

void TPppLexer::ReadComment(std::size_t end) {
  FTokenRaw.assign(FText, FTokenStart, end - FTokenStart);
  FTokenKind = ptComment;
  FTokenText = FTokenRaw;
  ReadDirectiveArgument();
  // Only now pass the comment's line feeds, so that a bad directive argument is reported
  // on the directive's first line.
  Advance(end);
}

void TPppLexer::ReadDirectiveArgument() {

  std::size_t nameStart;
  if (TextAt(FTokenRaw, 0, "{$"))
    nameStart = 2;
  else if (TextAt(FTokenRaw, 0, "(*$"))
    nameStart = 3;
  else
    return;
  // The name ends at the first character that is neither a letter nor an underscore, so {$I+}
  // gives the name "I" and leaves "+" as the argument.
  std::size_t nameEnd = nameStart;
  while (nameEnd < FTokenRaw.size() && CharIsDirectiveChar(FTokenRaw[nameEnd])) ++nameEnd;
  FTokenKind = DirectiveKind(FTokenRaw.substr(nameStart, nameEnd - nameStart));
  if (FTokenKind == ptText) return;  // an unknown directive passes as text ({$R+})
  // Relies on the enum order: define, undef, ifdef and ifndef are consecutive, and each takes one
  // symbol, which stays empty when none follows.
  if (FTokenKind >= ptDefine && FTokenKind <= ptIfndef) {
    std::size_t p = nameEnd;
    while (p < FTokenRaw.size() && CharIsBlankOrControl(FTokenRaw[p])) ++p;
    std::size_t symEnd = p;
    while (symEnd < FTokenRaw.size() && CharIsIdentChar(FTokenRaw[symEnd])) ++symEnd;
    FTokenText = FTokenRaw.substr(p, symEnd - p);
  } else if (FTokenKind == ptInclude) {
    std::size_t p = nameEnd;
    while (p < FTokenRaw.size() && CharIsBlankOrControl(FTokenRaw[p])) ++p;
    FTokenText.clear();
    if (p < FTokenRaw.size() && FTokenRaw[p] == '"') {
      // A quoted name may hold blanks but must close on its own line.
      std::size_t q = p + 1;
      while (q < FTokenRaw.size() && FTokenRaw[q] != '"' && FTokenRaw[q] != '\r' && FTokenRaw[q] != '\n') ++q;
      if ((q >= FTokenRaw.size() || FTokenRaw[q] != '"') && !Skipping) Error("Unterminated string");
      FTokenText = FTokenRaw.substr(p + 1, q - p - 1);
    } else {
      std::size_t q = p;
      while (q < FTokenRaw.size() && !CharIsBlankOrControl(FTokenRaw[q]) && FTokenRaw[q] != '*' &&
             FTokenRaw[q] != '}')
        ++q;
      // Only a comment cut short by the end of the text runs out here.
      if (q >= FTokenRaw.size() && !Skipping) Error("Unterminated string");
      FTokenText = FTokenRaw.substr(p, q - p);
    }
  } else {
    FTokenText = FTokenRaw;
  }
}

// Passes string literals whole, so that a brace or "//" inside quotes opens no comment. A doubled
// quote needs no case of its own: 'it''s' reads as two literals side by side. Next comes here only
// when no comment opens at FPos, so the run holds at least one character.
void TPppLexer::ReadText() {
  std::size_t p = FPos;
  while (p < FText.size()) {
    char c = FText[p];
    if (c == '{' || TextAt(FText, p, "(*") || TextAt(FText, p, "//")) break;
    if (c == '\'') {
      std::size_t q = p + 1;
      while (q < FText.size() && FText[q] != '\'' && FText[q] != '\n' && FText[q] != '\r') ++q;
      if (q >= FText.size() || FText[q] != '\'') {
        if (!Skipping) {
          Advance(q);  // the line of the string, not the next one
          Error("String not terminated");
        }
        p = q;  // skipped text: the string ends with its line
        continue;
      }
      p = q + 1;
      continue;
    }
    ++p;
  }
  Advance(p);
  FTokenRaw.assign(FText, FTokenStart, p - FTokenStart);
  FTokenText = FTokenRaw;
  FTokenKind = ptText;
}
