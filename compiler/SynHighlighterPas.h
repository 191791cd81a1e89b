#pragma once
// The Pascal scanner of the dialect. The editor colours Pascal text with it line by line,
// carrying the range from one line to the next; the compiler's token stream
// (TPascalParser) derives from it and scans a whole source at once. Both see the same
// tokens, so the reserved-word list here also decides which names the compiler accepts as
// identifiers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SynScanRules.h"

// Token kinds; the numbers are the values the compiler tests.
enum TPasTokenKind : std::uint8_t {
  tokAsm = 0,         // any token inside an asm block but comments, spaces and the end
  tokComment = 1,     // "{ }", "(* *)" or "//" comment, one token per line
  tokIdentifier = 2,  // identifier that is not a reserved word
  tokKeyword = 3,     // reserved word
  tokEnd = 4,         // end of the text (empty token)
  tokNumber = 5,      // decimal integer
  tokSpace = 6,       // run of blanks and control characters; a line break
  tokString = 7,      // quoted string
  tokSymbol = 8,      // operator or punctuation
  tokUnknown = 9,     // any other character
  tokFloat = 10,      // number with a fraction or an exponent
  tokHex = 11,        // "$1F" or "0x1F"
  tokBinary = 12,     // "%1011"
  tokDirective = 13,  // brace comment that begins "{$"
  tokChar = 14,       // "#13", "#$0D"
  tokLabel = 15,      // identifier immediately followed by ":" that ends the line
};

// The scanner's state between lines (one byte; the editor keeps it per line).
enum TPasRange : std::uint8_t {
  rgParen = 1,     // inside a "(*" comment
  rgParenAsm = 2,  // inside a "(*" comment within an asm block
  rgAsm = 3,       // inside an asm block
  rgBrace = 4,     // inside a "{" comment
  rgBraceAsm = 5,  // inside a "{" comment within an asm block
  rgProperty = 6,  // after "property", until the next ";"
  rgExports = 7,   // after "exports", until the next ";"
  rgNormal = 8,    // ordinary text
};

// SetLine takes the text (one line or a whole source) and scans its first token. The text is
// scanned to its real end: a NUL character inside it is an ordinary (unknown) character.
class TSynPasSyn : public TSynTextScanner<TPasTokenKind, tokEnd> {
 public:
  TSynPasSyn();

  void Next() override;
  int GetTokenKind() const override { return GetTokenID(); }
  // The kind as reported: inside an asm block every token but comments, spaces and the end
  // is tokAsm (the word "asm" itself stays a reserved word).
  TPasTokenKind GetTokenID() const;
  TSynHighlighterAttributes* GetTokenAttribute() const override;

  int GetRange() const override { return fRange; }
  // Stores the byte as given (the editor hands back what it was given).
  void SetRange(int value) override { fRange = static_cast<std::uint8_t>(value); }
  void ResetRange() override { fRange = rgNormal; }

  TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
  std::string GetLanguageName() const override;
  std::string GetSampleSource() const override;
  std::uint32_t GetCapabilities() const override;

  // True when `word` is a reserved word in the given range (compared ignoring case).
  static bool IsReservedWord(std::string_view word, std::uint8_t range);

  TSynHighlighterAttributes* AsmAttri() const { return fAsmAttri; }
  TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
  TSynHighlighterAttributes* DirectiveAttri() const { return fDirectiveAttri; }
  TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
  TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
  TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
  TSynHighlighterAttributes* FloatAttri() const { return fFloatAttri; }
  TSynHighlighterAttributes* HexAttri() const { return fHexAttri; }
  TSynHighlighterAttributes* BinaryAttri() const { return fBinaryAttri; }
  TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
  TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
  TSynHighlighterAttributes* CharAttri() const { return fCharAttri; }
  TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }
  TSynHighlighterAttributes* LabelAttri() const { return fLabelAttri; }

 protected:
  // Scan state, shared with the token stream (and fLine, fRun, fTokenPos, fTokenID).
  std::uint8_t fRange = rgNormal;
  bool fAsmStart = false;    // set by the word "asm", cleared at the start of every token

 private:
  bool AtEnd(std::size_t i) const { return i >= fLine.size(); }
  // The character at i; NUL past the end (callers that must tell the end from an embedded
  // NUL use AtEnd or AtLineEnd).
  char At(std::size_t i) const { return synscan::At(fLine, i); }
  bool AtLineEnd(std::size_t i) const { return synscan::AtLineEnd(fLine, i); }

  // Moves the scan position to `from`, then over the characters that satisfy `pred`.
  void SkipWhile(std::size_t from, bool (*pred)(char));
  void LineBreakOrEnd();
  void BraceCommentRule();
  void ParenCommentRule();
  void IdentRule();
  void NumberRule();
  void StringRule();
  void SpaceRule();

  TSynHighlighterAttributes* fAsmAttri;
  TSynHighlighterAttributes* fCommentAttri;
  TSynHighlighterAttributes* fDirectiveAttri;
  TSynHighlighterAttributes* fIdentifierAttri;
  TSynHighlighterAttributes* fKeyAttri;
  TSynHighlighterAttributes* fNumberAttri;
  TSynHighlighterAttributes* fFloatAttri;
  TSynHighlighterAttributes* fHexAttri;
  TSynHighlighterAttributes* fBinaryAttri;
  TSynHighlighterAttributes* fSpaceAttri;
  TSynHighlighterAttributes* fStringAttri;
  TSynHighlighterAttributes* fCharAttri;
  TSynHighlighterAttributes* fSymbolAttri;
  TSynHighlighterAttributes* fLabelAttri;
};
