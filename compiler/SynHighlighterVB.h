#pragma once
// The Basic scanner of the dialect's Basic front end. Words compare without regard to case;
// "asm" opens an assembler state that lasts, across lines, until a line with "end" has been
// scanned; "%" starts a binary literal and "#" a directive that runs to the next "#".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SynScanRules.h"

enum TVBTokenKind : std::uint8_t {
  vbComment = 0,
  vbIdentifier = 1,
  vbKey = 2,
  vbEnd = 3,         // end of the line
  vbNumber = 4,
  vbHex = 5,
  vbSpace = 6,
  vbString = 7,
  vbSymbol = 8,
  vbLabel = 9,
  vbFloat = 11,
  vbBinary = 12,
  vbDirective = 13,
  vbUnknown = 14,
};

class TSynVBSyn : public TSynTextScanner<TVBTokenKind, vbEnd> {
 public:
  TSynVBSyn();

  void Next() override;
  TSynHighlighterAttributes* GetTokenAttribute() const override;
  TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
  std::string GetLanguageName() const override { return "Visual Basic"; }

  // The assembler state; it belongs to the scanner, not to a line.
  bool InAsm() const { return fAsm; }

  // The kind a word gets from the keyword table (vbKey, or vbIdentifier; "rem" gives
  // vbComment).
  static TVBTokenKind WordKind(std::string_view word);

  TSynHighlighterAttributes* DirectiveAttri() const { return fDirectiveAttri; }
  TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
  TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
  TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
  TSynHighlighterAttributes* BinaryAttri() const { return fBinaryAttri; }
  TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
  TSynHighlighterAttributes* FloatAttri() const { return fFloatAttri; }
  TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
  TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
  TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }
  TSynHighlighterAttributes* HexAttri() const { return fHexAttri; }
  TSynHighlighterAttributes* LabelAttri() const { return fLabelAttri; }

 private:
  void NumberRule();
  void IdentRule();

  bool fAsm = false;

  TSynHighlighterAttributes* fDirectiveAttri;
  TSynHighlighterAttributes* fCommentAttri;
  TSynHighlighterAttributes* fIdentifierAttri;
  TSynHighlighterAttributes* fKeyAttri;
  TSynHighlighterAttributes* fBinaryAttri;
  TSynHighlighterAttributes* fNumberAttri;
  TSynHighlighterAttributes* fFloatAttri;
  TSynHighlighterAttributes* fSpaceAttri;
  TSynHighlighterAttributes* fStringAttri;
  TSynHighlighterAttributes* fSymbolAttri;
  TSynHighlighterAttributes* fHexAttri;
  TSynHighlighterAttributes* fLabelAttri;
};
