#pragma once
// Splits a source text into text runs, comments and preprocessor directives.
#include <cstddef>
#include <istream>
#include <string>

#include "PppState.h"

class EPppLexerError : public EPppError {
 public:
  EPppLexerError(const std::string& message, int line) : EPppError(message), Line(line) {}
  int Line;  // line of the text where the failure lies (from 1)
};

enum TPppTokenKind : int {
  ptEOF = 0,
  ptComment = 1,
  ptText = 2,  // source text, and comments whose directive name is unknown ({$R+})
  ptDefine = 3,
  ptUndef = 4,
  ptIfdef = 5,
  ptIfndef = 6,
  ptElse = 7,
  ptEndif = 8,
  ptInclude = 9,
};

class TPppLexer {
 public:
  explicit TPppLexer(std::istream& input);
  // `fileName` names an included file in messages (empty for the main text).
  explicit TPppLexer(std::string text, std::string fileName = {});

  // Back to the first character, line 1, and reads the first token.
  void Reset();
  // Reads the next token.
  void Next();
  // Throws EPppLexerError with "(Line: %d): %s" (the current line, the message, and the
  // file name when one is set).
  [[noreturn]] void Error(const std::string& message) const;

  // Kind of a directive name ("ifdef", "I", any case); ptText when it is not a directive.
  static TPppTokenKind DirectiveKind(const std::string& name);

  TPppTokenKind TokenKind() const { return FTokenKind; }
  // Symbol (define .. ifndef), file name (include) or the token's own characters.
  const std::string& TokenText() const { return FTokenText; }
  // The token's characters as written (the whole comment for comments and directives).
  const std::string& TokenRaw() const { return FTokenRaw; }
  int Line() const { return FLine; }
  const std::string& Text() const { return FText; }

  // While set, the text is being skipped by a conditional: an unterminated string or
  // include name ends quietly instead of failing, since nothing of it is compiled.
  bool Skipping = false;
  // Name of the included file this lexer reads, for messages; empty for the main text.
  const std::string FileName;

 private:
  void ReadComment(std::size_t end);
  void ReadText();
  void ReadDirectiveArgument();
  // Moves the scan position to `to`, counting the line feeds passed.
  void Advance(std::size_t to);

  std::string FText;
  std::size_t FPos = 0;
  std::size_t FTokenStart = 0;
  int FLine = 1;
  TPppTokenKind FTokenKind = ptEOF;
  std::string FTokenText;
  std::string FTokenRaw;
};
