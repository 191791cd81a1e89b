#pragma once
// The C scanner. Besides a kind and an attribute it gives every token a one-byte id in one
// numbering for operators and keywords (the keywords of embedded C compilers included);
// the debugger's C reader derives from it and reads KeywordId() after each token. Keywords
// compare with regard to case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SynScanRules.h"

enum TCppTokenKind : std::uint8_t {
  cppAsm = 0,        // inline assembler text
  cppComment = 1,
  cppDirective = 2,
  cppIdentifier = 3,
  cppKey = 4,
  cppEnd = 5,        // end of the line
  cppNumber = 6,
  cppSpace = 7,
  cppString = 8,
  cppSymbol = 9,
  cppIllegal = 10,
  cppChar = 11,
  cppFloat = 12,
  cppHex = 13,
  cppOctal = 14,
  cppBinary = 15,
};

// The state carried from one line to the next.
enum TCppRange : std::uint8_t {
  crNone = 0,
  crComment = 1,
  crAsmComment = 2,       // a comment begun in an assembler statement
  crAsmBlockComment = 3,  // a comment begun in an assembler block
  crAsm = 4,              // inside an assembler statement
  crAsmBlock = 5,         // inside an assembler block
  crDirectiveComment = 7, // a comment begun in a directive
  crMultiLineString = 10, // a string continued by a backslash at the line end
  crMultiLineDirective = 11,
};

// KeywordId of a token that has none.
inline constexpr std::uint8_t kCppNoId = 93;

class TSynCppSyn : public TSynTextScanner<TCppTokenKind, cppEnd> {
 public:
  TSynCppSyn();

  // Ends an assembler statement (the range leaves crAsm) and scans the first token.
  void SetLine(std::string text, int lineNumber) override;
  void Next() override;
  // Inside inline assembler every token but comments, spaces and the end is cppAsm.
  int GetTokenKind() const override;
  TSynHighlighterAttributes* GetTokenAttribute() const override;
  int GetRange() const override { return fRange; }
  void SetRange(int value) override { fRange = static_cast<std::uint8_t>(value); }
  void ResetRange() override { fRange = crNone; }
  TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
  std::string GetLanguageName() const override { return "C/C++"; }

  // The id of the current token (kCppNoId when it has none).
  std::uint8_t KeywordId() const { return fKeywordId; }
  // The kind as scanned, before the assembler rule.
  TCppTokenKind ScannedKind() const { return fTokenID; }

  // Keyword lookup: true for a keyword (exact case); `id` gets its id or kCppNoId.
  static bool FindKeyword(std::string_view word, std::uint8_t& id);

  TSynHighlighterAttributes* AsmAttri() const { return fAsmAttri; }
  TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
  TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
  TSynHighlighterAttributes* InvalidAttri() const { return fInvalidAttri; }
  TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
  TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
  TSynHighlighterAttributes* CharAttri() const { return fCharAttri; }
  TSynHighlighterAttributes* FloatAttri() const { return fFloatAttri; }
  TSynHighlighterAttributes* HexAttri() const { return fHexAttri; }
  TSynHighlighterAttributes* OctalAttri() const { return fOctalAttri; }
  TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
  TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
  TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }
  TSynHighlighterAttributes* BinaryAttri() const { return fBinaryAttri; }
  TSynHighlighterAttributes* DirectiveAttri() const { return fDirectiveAttri; }

 protected:
  std::uint8_t fRange = crNone;
  std::uint8_t fKeywordId = kCppNoId;
  bool fAsmStart = false;

 private:
  void CommentRule(bool opening);
  void StringRule(char quote);
  void DirectiveRule();
  void NumberRule();
  void IdentRule();
  void OperatorRule();
  bool LineStartsWithHash() const;

  TSynHighlighterAttributes* fAsmAttri;
  TSynHighlighterAttributes* fCommentAttri;
  TSynHighlighterAttributes* fIdentifierAttri;
  TSynHighlighterAttributes* fInvalidAttri;
  TSynHighlighterAttributes* fKeyAttri;
  TSynHighlighterAttributes* fNumberAttri;
  TSynHighlighterAttributes* fCharAttri;
  TSynHighlighterAttributes* fFloatAttri;
  TSynHighlighterAttributes* fHexAttri;
  TSynHighlighterAttributes* fOctalAttri;
  TSynHighlighterAttributes* fSpaceAttri;
  TSynHighlighterAttributes* fStringAttri;
  TSynHighlighterAttributes* fSymbolAttri;
  TSynHighlighterAttributes* fBinaryAttri;
  TSynHighlighterAttributes* fDirectiveAttri;
};
