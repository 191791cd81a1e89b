/*
 * Splits AVR assembly text into tokens and gives each its display attribute. Next goes on only
 * when StartToken returns true; the character at fRun then chooses the token class, fRun moves
 * behind the token and fTokenID keeps its kind. GetTokenAttribute turns that kind into one of the
 * attributes created in the constructor.
 */
#include "SynHighlighterAvrAsm.h"

#include <algorithm>
#include <array>

#include "SynScanRules.h"

using namespace synscan;

namespace {

// Entries must be in lower case, since IsMnemonic lowers only the word it is given, and at most
// six letters long, the limit it checks first ("eicall" and "fmulsu" reach it). A change in their
// number must be matched in the assertion below.
constexpr std::string_view kMnemonics[] = {
    "add",  "adc",   "adiw",  "sub",    "subi",  "sbc",   "sbci",   "sbiw",  "and",  "andi",
    "or",   "ori",   "eor",   "com",    "neg",   "sbr",   "cbr",    "inc",   "dec",  "tst",
    "clr",  "ser",   "mul",   "muls",   "mulsu", "fmul",  "fmuls",  "fmulsu", "rjmp", "ijmp",
    "eijmp", "jmp",  "rcall", "icall",  "eicall", "call", "ret",    "reti",  "cpse", "cp",
    "cpc",  "cpi",   "sbrc",  "sbrs",   "sbic",  "sbis",  "brbs",   "brbc",  "breq", "brne",
    "brcs", "brcc",  "brsh",  "brlo",   "brmi",  "brpl",  "brge",   "brlt",  "brhs", "brhc",
    "brts", "brtc",  "brvs",  "brvc",   "brie",  "brid",  "mov",    "movw",  "ldi",  "lds",
    "ld",   "ldd",   "sts",   "st",     "std",   "lpm",   "elpm",   "spm",   "in",   "out",
    "push", "pop",   "lsl",   "lsr",    "rol",   "ror",   "asr",    "swap",  "bset", "bclr",
    "sbi",  "cbi",   "bst",   "bld",    "sec",   "clc",   "sen",    "cln",   "sez",  "clz",
    "sei",  "cli",   "ses",   "cls",    "sev",   "clv",   "set",    "clt",   "seh",  "clh",
    "break", "nop",  "sleep", "wdr"};
static_assert(std::size(kMnemonics) == 114);

// Tests single characters and not the form of the number, so "$1F", "1Fh" and "1.5" each stay one
// token.
constexpr bool IsNumberChar(char c) {
  return c == '.' || IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'H' ||
         c == 'h';
}

}  // namespace

// The order of these calls sets the indexes of Attribute(), and the names are the keys under which
// colour schemes store the settings, so renaming one detaches its stored colours.
TSynAvrAsmSyn::TSynAvrAsmSyn() {
  fCommentAttri = AddAttribute("Comment", fsItalic);
  fSpecialCommentAttri = AddAttribute("Special Comment", fsItalic);
  fIdentifierAttri = AddAttribute("Identifier");
  fKeyAttri = AddAttribute("Reserved Word", fsBold);
  fNumberAttri = AddAttribute("Number");
  fSpaceAttri = AddAttribute("Space");
  fStringAttri = AddAttribute("String");
  fSymbolAttri = AddAttribute("Symbol");
  fLabelAttri = AddAttribute("Label");
  SetDefaultFilter("x86 Assembly Files (*.asm)|*.asm");
}

bool TSynAvrAsmSyn::IsMnemonic(std::string_view word) {
  if (word.size() > 6) return false;
  return std::any_of(std::begin(kMnemonics), std::end(kMnemonics), [&](std::string_view m) {
    // Comparing the lengths first keeps word[i] in range and stops "ld" from matching the start of
    // "ldd".
    if (m.size() != word.size()) return false;
    for (std::size_t i = 0; i < m.size(); ++i)
      if (Lower(word[i]) != m[i]) return false;
    return true;
  });
}

void TSynAvrAsmSyn::Next() {
  if (!StartToken(asmSpace)) return;
  const char c = fLine[fRun];
  if (c == ';' || (c == '/' && At(fLine, fRun + 1) == '/')) {
    fTokenID = asmComment;
    fRun = ToLineEnd(fLine, fRun);
  } else if (c == '^') {
    fTokenID = asmSpecialComment;
    fRun = ToLineEnd(fLine, fRun);
  } else if (c == '"' || c == '\'') {
    fTokenID = asmString;
    fRun = QuotedString(fLine, fRun, c);
  } else if (c == '$' || IsDigit(c)) {
    fTokenID = asmNumber;
    ++fRun;
    while (IsNumberChar(At(fLine, fRun))) ++fRun;
  } else if (c == '<') {
    fTokenID = asmSymbol;
    fRun += (At(fLine, fRun + 1) == '=' || At(fLine, fRun + 1) == '>') ? 2 : 1;
  } else if (c == '>') {
    fTokenID = asmSymbol;
    fRun += At(fLine, fRun + 1) == '=' ? 2 : 1;
  } else if (std::string_view("&()*+-.={}/").find(c) != std::string_view::npos) {
    // A slash gets here only when no second one follows, as "//" was taken as a comment above.
    fTokenID = asmSymbol;
    ++fRun;
  } else if (IsLetter(c) || c == '_') {
    while (IsWordChar(At(fLine, fRun))) ++fRun;
    const std::string_view word = std::string_view(fLine).substr(fTokenPos, fRun - fTokenPos);
    fTokenID = IsMnemonic(word) ? asmKey : asmIdentifier;
    // The colon joins the word only at the end of the line. "loop:" alone is one label token, and
    // a mnemonic such as "set:" becomes a label there too.
    if (At(fLine, fRun) == ':' && AtLineEnd(fLine, fRun + 1)) {
      ++fRun;
      fTokenID = asmLabel;
    }
  } else {
    // Any other character, NUL and the colon of "loop: rjmp loop" included.
    fTokenID = asmIdentifier;
    // Stepping over the character even when it fits no class keeps a caller that loops on Next
    // moving towards the end.
    ++fRun;
  }
}

TSynHighlighterAttributes* TSynAvrAsmSyn::GetTokenAttribute() const {
  switch (fTokenID) {
    case asmComment: return fCommentAttri;
    case asmIdentifier: return fIdentifierAttri;
    case asmKey: return fKeyAttri;
    case asmNumber: return fNumberAttri;
    case asmSpace: return fSpaceAttri;
    case asmString: return fStringAttri;
    case asmSymbol: return fSymbolAttri;
    case asmLabel: return fLabelAttri;
    case asmSpecialComment: return fSpecialCommentAttri;
    default: return nullptr;
  }
}

TSynHighlighterAttributes* TSynAvrAsmSyn::GetDefaultAttribute(int index) const {
  // The position in this list is the index asked for, from 0 for comments to 5 for symbols, so
  // entries cannot be reordered; the null at 6 keeps the label at 7.
  return DefaultAttributeOf(index, {fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri, fSymbolAttri,
                                    nullptr, fLabelAttri, fSpecialCommentAttri});
}
