#pragma once
// The AVR assembly scanner: colours ".asm" listings in the editor and the execution history,
// and finds the labels of ".asm" and ".qil" texts for the code tree. Mnemonics are reserved
// words in any case; "name:" at the end of a line is a label token that includes its colon.
// A whole multi-line text may be handed over at once: line breaks are space tokens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "SynScanRules.h"

enum TAsmTokenKind : std::uint8_t {
  asmComment = 0,
  asmIdentifier = 1,
  asmKey = 2,           // a mnemonic
  asmEnd = 3,           // end of the text
  asmNumber = 4,
  asmSpace = 5,         // blanks, control characters and line breaks
  asmString = 6,
  asmSymbol = 7,
  asmLabel = 8,
  asmSpecialComment = 9,  // "^" to the end of the line
};

class TSynAvrAsmSyn : public TSynTextScanner<TAsmTokenKind, asmEnd> {
 public:
  TSynAvrAsmSyn();

  void Next() override;
  TSynHighlighterAttributes* GetTokenAttribute() const override;
  TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
  std::string GetLanguageName() const override { return "x86 Assembly"; }

  // True for the AVR mnemonics, compared ignoring case.
  static bool IsMnemonic(std::string_view word);

  TSynHighlighterAttributes* CommentAttri() const { return fCommentAttri; }
  TSynHighlighterAttributes* SpecialCommentAttri() const { return fSpecialCommentAttri; }
  TSynHighlighterAttributes* IdentifierAttri() const { return fIdentifierAttri; }
  TSynHighlighterAttributes* KeyAttri() const { return fKeyAttri; }
  TSynHighlighterAttributes* NumberAttri() const { return fNumberAttri; }
  TSynHighlighterAttributes* SpaceAttri() const { return fSpaceAttri; }
  TSynHighlighterAttributes* StringAttri() const { return fStringAttri; }
  TSynHighlighterAttributes* SymbolAttri() const { return fSymbolAttri; }
  TSynHighlighterAttributes* LabelAttri() const { return fLabelAttri; }

 private:
  TSynHighlighterAttributes* fCommentAttri;
  TSynHighlighterAttributes* fSpecialCommentAttri;
  TSynHighlighterAttributes* fIdentifierAttri;
  TSynHighlighterAttributes* fKeyAttri;
  TSynHighlighterAttributes* fNumberAttri;
  TSynHighlighterAttributes* fSpaceAttri;
  TSynHighlighterAttributes* fStringAttri;
  TSynHighlighterAttributes* fSymbolAttri;
  TSynHighlighterAttributes* fLabelAttri;
};
