/*
 * Cuts C and C++ text into tokens, one per call of Next, and finds the kind, the one-byte id and
 * the colour attribute of each. A range left by earlier text comes before the character rules, so
 * a comment, string or directive that spans lines simply goes on; otherwise the first character
 * picks the rule. The rules move fRun past the token, set fTokenID and change fRange when a
 * construct opens or closes. GetTokenKind then judges the token by the range as it stands after
 * the scan, so the moment at which a rule changes fRange decides what counts as assembler text.
 */
#include "SynHighlighterCpp.h"

#include <algorithm>

#include "SynScanRules.h"

using namespace synscan;

namespace {

struct IdWord {
  std::string_view text;
  std::uint8_t id;
};

// Sorted by text for the lookup.
constexpr IdWord kKeywords[] = {
    {"__asm", 93}, {"__automated", 93}, {"__cdecl", 93}, {"__classid", 93}, {"__closure", 93},
    {"__declspec", 93}, {"__dispid", 93}, {"__except", 93}, {"__export", 93},
    {"__fastcall", 93}, {"__finally", 93}, {"__import", 93}, {"__int16", 93}, {"__int32", 93},
    {"__int64", 93}, {"__int8", 93}, {"__pascal", 93}, {"__property", 93},
    {"__published", 93}, {"__rtti", 93}, {"__stdcall", 93}, {"__thread", 93}, {"__try", 93},
    {"_asm", 93}, {"_cdecl", 93}, {"_export", 93}, {"_fastcall", 93}, {"_import", 93},
    {"_pascal", 93}, {"_stdcall", 93}, {"absolute", 69}, {"asm", 93}, {"at", 92},
    {"auto", 93}, {"bit", 90}, {"bool", 93}, {"break", 79}, {"case", 71}, {"catch", 93},
    {"cdecl", 93}, {"char", 59}, {"class", 93}, {"code", 84}, {"compact", 86}, {"const", 48},
    {"const_cast", 93}, {"continue", 78}, {"data", 81}, {"default", 70}, {"delete", 93},
    {"do", 36}, {"double", 64}, {"dynamic_cast", 93}, {"else", 73}, {"enum", 66},
    {"explicit", 93}, {"extern", 54}, {"false", 93}, {"float", 63}, {"for", 76},
    {"friend", 93}, {"goto", 77}, {"idata", 82}, {"if", 72}, {"inline", 93}, {"int", 61},
    {"large", 88}, {"long", 62}, {"mutable", 93}, {"namespace", 93}, {"new", 93},
    {"operator", 93}, {"org", 68}, {"pascal", 93}, {"pdata", 85}, {"private", 93},
    {"protected", 93}, {"public", 93}, {"register", 52}, {"reinterpret_cast", 93},
    {"return", 80}, {"sbit", 91}, {"sfr", 89}, {"short", 60}, {"signed", 58}, {"sizeof", 67},
    {"small", 87}, {"static", 51}, {"static_cast", 93}, {"struct", 55}, {"switch", 74},
    {"template", 93}, {"this", 93}, {"throw", 93}, {"true", 93}, {"try", 93},
    {"typedef", 50}, {"typeid", 93}, {"typename", 93}, {"union", 56}, {"unsigned", 57},
    {"using", 93}, {"virtual", 93}, {"void", 65}, {"volatile", 49}, {"wchar_t", 93},
    {"while", 75}, {"xdata", 83}};
// Only the count is checked at compile time, not the order: an entry out of byte order can make
// the binary search miss words. "_" sorts before the lowercase letters, and so "__try" stands
// before "_asm" and both before "absolute".
static_assert(std::size(kKeywords) == 108);

// Operators and punctuation with their ids; the longest that fits is taken.
constexpr IdWord kOperators[] = {
    {"<<=", 44}, {">>=", 45}, {"...", 10}, {"->", 2},  {"--", 8},  {">=", 12}, {"++", 14},
    {"<=", 16},  {"&&", 17},  {"==", 19},  {"||", 20}, {"!=", 22}, {"::", 27}, {"<<", 29},
    {">>", 30},  {"+=", 38},  {"&=", 39},  {"/=", 40}, {"|=", 41}, {"%=", 42}, {"*=", 43},
    {"-=", 46},  {"^=", 47},  {"+", 0},    {"&", 1},   {"~", 3},   {"}", 4},   {"{", 5},
    {":", 6},    {",", 7},    {"/", 9},    {">", 11},  {"|", 13},  {"<", 15},  {"!", 18},
    {"%", 21},   {".", 23},   {"?", 24},   {")", 25},  {"(", 26},  {";", 28},  {"]", 31},
    {"[", 32},   {"*", 33},   {"-", 34},   {"^", 35},  {"=", 37}};

bool IsCommentRange(std::uint8_t r) {
  return r == crComment || r == crAsmComment || r == crAsmBlockComment || r == crDirectiveComment;
}

}  // namespace

TSynCppSyn::TSynCppSyn() {
  fAsmAttri = AddAttribute("Assembler");
  fCommentAttri = AddAttribute("Comment", fsItalic);
  fIdentifierAttri = AddAttribute("Identifier");
  fInvalidAttri = AddAttribute("Illegal Char");
  fKeyAttri = AddAttribute("Reserved Word", fsBold);
  fNumberAttri = AddAttribute("Number");
  fCharAttri = AddAttribute("Character");
  fFloatAttri = AddAttribute("Float");
  fHexAttri = AddAttribute("Hexadecimal");
  fOctalAttri = AddAttribute("Octal");
  fSpaceAttri = AddAttribute("Space");
  // The system's window colour.
  fSpaceAttri->SetForeground(static_cast<std::int32_t>(0xFF000005u));
  fStringAttri = AddAttribute("String");
  fSymbolAttri = AddAttribute("Symbol");
  fBinaryAttri = AddAttribute("Binary");
  fDirectiveAttri = AddAttribute("Preprocessor");
  SetDefaultFilter("C/C++ Files (*.c;*.cpp;*.h;*.hpp)|*.c;*.cpp;*.h;*.hpp");
}

// Use the result, not the id, to tell a keyword: many keywords, "class" among them, carry 93,
// which is also kCppNoId. The search compares bytes, so "For" is not found while "for" gives 76.
bool TSynCppSyn::FindKeyword(std::string_view word, std::uint8_t& id) {
  const auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), word,
                                   [](const IdWord& k, std::string_view w) { return k.text < w; });
  if (it == std::end(kKeywords) || it->text != word) {
    id = kCppNoId;
    return false;
  }
  id = it->id;
  return true;
}

// An assembler statement ends with its line, while a block in braces goes on. The range has to be
// cleared before the base call, because that call already scans the first token with it.
void TSynCppSyn::SetLine(std::string text, int lineNumber) {
  if (fRange == crAsm) fRange = crNone;
  TSynTextScanner::SetLine(std::move(text), lineNumber);
}

// Needed because the text may hold several lines, so the start of the text is not enough. Walks
// back from the token to the previous line break and allows only blanks and tabs on the way: true
// for "  #if", false for the "#" in "x #".
bool TSynCppSyn::LineStartsWithHash() const {
  std::size_t i = fTokenPos;
  while (i > 0 && fLine[i - 1] != '\n' && fLine[i - 1] != '\r') {
    --i;
    if (fLine[i] != ' ' && fLine[i] != '\t') return false;
  }
  return true;
}

// A comment from the scan position (inside a comment range) up to "*/" or the line end;
// `opening` when the token starts with its "/*".
void TSynCppSyn::CommentRule(bool opening) {
  fTokenID = cppComment;
  if (opening) fRun += 2;
  while (!AtLineEnd(fLine, fRun)) {
    if (fLine[fRun] == '*' && At(fLine, fRun + 1) == '/') {
      fRun += 2;
      switch (fRange) {
        case crAsmComment: fRange = crAsm; break;
        case crAsmBlockComment: fRange = crAsmBlock; break;
        case crDirectiveComment:
          fRange = AtLineEnd(fLine, fRun) ? crNone : crMultiLineDirective;
          break;
        default: fRange = crNone; break;
      }
      return;
    }
    ++fRun;
  }
}

// A string or character literal from the scan position; a string continued from the line
// before (crMultiLineString) starts without its quote.
void TSynCppSyn::StringRule(char quote) {
  fTokenID = quote == '"' ? cppString : cppChar;
  if (fRange != crMultiLineString) ++fRun;
  // Cleared in advance, so a literal without its closing quote ends with the line; only the
  // backslash case below carries it on.
  fRange = crNone;
  while (!AtLineEnd(fLine, fRun)) {
    const char c = fLine[fRun];
    if (c == '\\') {
      if (AtLineEnd(fLine, fRun + 1)) {
        ++fRun;
        // Only a double-quoted string continues on the next line; a character literal stops here.
        if (quote == '"') fRange = crMultiLineString;
        return;
      }
      const char n = fLine[fRun + 1];
      // An escaped quote or backslash is taken as a pair, so neither the quote in "a\"b" nor the
      // second backslash of "\\" is read by itself. For other escapes one step is enough, as the
      // next character cannot end the literal.
      fRun += (n == quote || n == '\\') ? 2 : 1;
      continue;
    }
    ++fRun;
    if (c == quote) return;
  }
}

// A directive up to the line end, stopping before a comment.
void TSynCppSyn::DirectiveRule() {
  fTokenID = cppDirective;
  // Cleared first, so that the directive ends with this line unless a comment or a final backslash
  // sets a range again.
  fRange = crNone;
  while (!AtLineEnd(fLine, fRun)) {
    const char c = fLine[fRun];
    if (c == '/' && At(fLine, fRun + 1) == '/') return;
    if (c == '/' && At(fLine, fRun + 1) == '*') {
      fRange = crDirectiveComment;
      return;
    }
    if (c == '\\' && AtLineEnd(fLine, fRun + 1)) {
      ++fRun;
      fRange = crMultiLineDirective;
      return;
    }
    ++fRun;
  }
}

// The prefix picks a first kind, then the loop consumes characters and may change it. Errors are
// only noted in `broken`, so the scan goes on and the text taken becomes one illegal token: "089"
// is illegal as a whole, since 8 is no octal digit.
void TSynCppSyn::NumberRule() {
  fTokenID = cppNumber;
  bool broken = false;
  bool exponent = false, floatSuffix = false, longSuffix = false, unsignedSuffix = false;
  const char c0 = fLine[fRun];
  const char c1 = At(fLine, fRun + 1);
  const char c2 = At(fLine, fRun + 2);
  if (c0 == '.') {
    fTokenID = cppFloat;
    // Next comes here with a leading dot only if a digit follows. The dot is consumed now because
    // the loop would count it as the second one of a float and mark ".5" as broken.
    ++fRun;
  } else if (c0 == '0' && (c1 == 'x' || c1 == 'X') && IsHexDigit(c2)) {
    fTokenID = cppHex;
    fRun += 2;
  } else if (c0 == '0' && (c1 == 'b' || c1 == 'B') && (c2 == '0' || c2 == '1')) {
    fTokenID = cppBinary;
    fRun += 2;
  } else if (c0 == '0' && IsDigit(c1)) {
    fTokenID = cppOctal;
    ++fRun;
  }
  for (;;) {
    const char c = At(fLine, fRun);
    const char n = At(fLine, fRun + 1);
    const bool suffixSeen = floatSuffix || longSuffix || unsignedSuffix;
    if (IsDigit(c) && !suffixSeen) {
      if (fTokenID == cppOctal && c >= '8') broken = true;
      if (fTokenID == cppBinary && c >= '2') broken = true;
      ++fRun;
    } else if (fTokenID == cppHex && IsHexDigit(c) && !suffixSeen) {
      // Tested before the exponent and the float suffix, so "e" and "f" are plain digits here and
      // "0x1F" stays hexadecimal.
      ++fRun;
    } else if (c == '.') {
      // Two dots end the number: "1..5" gives the number "1" first.
      if (n == '.') break;
      if (fTokenID == cppHex || fTokenID == cppBinary || exponent || fTokenID == cppFloat)
        broken = true;
      else
        fTokenID = cppFloat;
      ++fRun;
    } else if ((c == 'e' || c == 'E') && fTokenID != cppBinary &&
               IsDigit(At(fLine, fRun - 1))) {
      if (exponent) broken = true;
      exponent = true;
      if (fTokenID != cppOctal) fTokenID = cppFloat;
      ++fRun;
      if (At(fLine, fRun) == '+' || At(fLine, fRun) == '-') {
        ++fRun;
        // A sign must be followed by a digit, so "1e+5" is a float and "1e+" is illegal.
        if (!IsDigit(At(fLine, fRun))) broken = true;
      } else if (!IsDigit(At(fLine, fRun))) {
        broken = true;
      }
    } else if ((c == 'f' || c == 'F') && fTokenID != cppHex && fTokenID != cppBinary) {
      if (floatSuffix) broken = true;
      floatSuffix = true;
      fTokenID = cppFloat;
      ++fRun;
    } else if (c == 'l' || c == 'L') {
      if (longSuffix) broken = true;
      longSuffix = true;
      ++fRun;
    } else if (c == 'u' || c == 'U') {
      if (unsignedSuffix) broken = true;
      unsignedSuffix = true;
      ++fRun;
    } else {
      break;
    }
  }
  // A letter or "_" directly behind makes the number illegal but is not part of it: "12ab" gives
  // the illegal token "12" and then the identifier "ab".
  if (IsLetter(At(fLine, fRun)) || At(fLine, fRun) == '_') broken = true;
  if (broken) fTokenID = cppIllegal;
}

void TSynCppSyn::IdentRule() {
  while (IsWordChar(At(fLine, fRun))) ++fRun;
  const std::string_view word = std::string_view(fLine).substr(fTokenPos, fRun - fTokenPos);
  std::uint8_t id = kCppNoId;
  if (!FindKeyword(word, id)) {
    fTokenID = cppIdentifier;
    return;
  }
  fTokenID = cppKey;
  fKeywordId = id;
  if (word == "asm" || word == "_asm" || word == "__asm") {
    fRange = crAsm;
    // The range already says assembler when GetTokenKind looks at this token; the flag lets the
    // word itself still show as a keyword.
    fAsmStart = true;
  }
}

// The first entry that matches wins, so longer operators must stand before their own beginnings:
// ">>=" before ">>" before ">". Every character that Next sends here has a one-character entry,
// which guarantees that the scan moves on; a character added there needs one too.
void TSynCppSyn::OperatorRule() {
  for (const IdWord& op : kOperators) {
    if (std::string_view(fLine).substr(fRun, op.text.size()) == op.text) {
      fTokenID = cppSymbol;
      fKeywordId = op.id;
      fRun += op.text.size();
      break;
    }
  }
  switch (fKeywordId) {
    case 5:  // "{"
      // A brace right after the assembler word turns the statement into a block, which line breaks
      // and ";" no longer end. The flag keeps the brace itself a symbol.
      if (fRange == crAsm) {
        fRange = crAsmBlock;
        fAsmStart = true;
      }
      break;
    case 4:  // "}"
      // Braces are not counted: the first "}" ends the block. As the range has changed by then,
      // the brace shows as a symbol.
      if (fRange == crAsmBlock) fRange = crNone;
      break;
    case 28:  // ";"
      if (fRange == crAsm) fRange = crNone;
      break;
    default: break;
  }
}

void TSynCppSyn::Next() {
  fTokenPos = fRun;
  fKeywordId = kCppNoId;
  fAsmStart = false;
  // Has to be saved before a rule overwrites fTokenID; the directive comment below depends on it.
  const TCppTokenKind previous = fTokenID;
  // The position stays at the end, so further calls give the end again.
  if (fRun >= fLine.size()) {
    fTokenID = cppEnd;
    return;
  }
  const char c = fLine[fRun];
  const unsigned char uc = static_cast<unsigned char>(c);
  if (c == '\n' || c == '\r') {
    // A line break keeps a comment, string or directive going; it ends an assembler
    // statement.
    fTokenID = cppSpace;
    ++fRun;
    if (fRange == crAsm) fRange = crNone;
    return;
  }
  // On later lines of such a comment the token before is a line break, not a directive, and the
  // first two characters must not be skipped.
  if (IsCommentRange(fRange)) {
    // After a directive cut short by "/*" the comment token starts with its opener.
    CommentRule(fRange == crDirectiveComment && previous == cppDirective);
    return;
  }
  if (fRange == crMultiLineString) {
    StringRule('"');
    return;
  }
  if (fRange == crMultiLineDirective) {
    DirectiveRule();
    return;
  }
  if (uc >= 1 && uc <= 32) {
    fTokenID = cppSpace;
    fRun = SpaceRun(fLine, fRun);
  } else if (IsLetter(c) || c == '_') {
    IdentRule();
  } else if (IsDigit(c) || (c == '.' && IsDigit(At(fLine, fRun + 1)))) {
    NumberRule();
  } else if (c == '"' || c == '\'') {
    StringRule(c);
  } else if (c == '#') {
    if (LineStartsWithHash() && fRange != crAsm && fRange != crAsmBlock) {
      DirectiveRule();
    } else {
      fTokenID = cppIllegal;
      ++fRun;
    }
  } else if (c == '/' && At(fLine, fRun + 1) == '*') {
    if (fRange == crAsm) fRange = crAsmComment;
    else if (fRange == crAsmBlock) fRange = crAsmBlockComment;
    else fRange = crComment;
    CommentRule(true);
  } else if (c == '/' && At(fLine, fRun + 1) == '/') {
    fTokenID = cppComment;
    fRun = ToLineEnd(fLine, fRun);
  } else if (std::string_view("+&-~}{:,/>|<!=%.?)(;][*^").find(c) != std::string_view::npos) {
    OperatorRule();
  } else {
    // "@", "$", "\", "`", NUL, 127 and the upper half.
    fTokenID = cppIllegal;
    ++fRun;
  }
}

// fRange is the state after the token. A ";" or "}" that ends the assembler text therefore keeps
// its own kind, while a token that starts it needs fAsmStart.
int TSynCppSyn::GetTokenKind() const {
  if ((fRange == crAsm || fRange == crAsmBlock) && !fAsmStart && fTokenID != cppComment &&
      fTokenID != cppSpace && fTokenID != cppEnd)
    return cppAsm;
  return fTokenID;
}

// Goes by GetTokenKind rather than fTokenID, so that assembler text gets its colour. cppEnd has no
// case and gives null.
TSynHighlighterAttributes* TSynCppSyn::GetTokenAttribute() const {
  switch (GetTokenKind()) {
    case cppAsm: return fAsmAttri;
    case cppComment: return fCommentAttri;
    case cppDirective: return fDirectiveAttri;
    case cppIdentifier: return fIdentifierAttri;
    case cppKey: return fKeyAttri;
    case cppNumber: return fNumberAttri;
    case cppSpace: return fSpaceAttri;
    case cppString: return fStringAttri;
    case cppSymbol: return fSymbolAttri;
    case cppIllegal: return fInvalidAttri;
    case cppChar: return fCharAttri;
    case cppFloat: return fFloatAttri;
    case cppHex: return fHexAttri;
    case cppOctal: return fOctalAttri;
    case cppBinary: return fBinaryAttri;
    default: return nullptr;
  }
}

// The list is positional: the order of its entries gives the index its meaning.
TSynHighlighterAttributes* TSynCppSyn::GetDefaultAttribute(int index) const {
  return DefaultAttributeOf(index, {fCommentAttri, fIdentifierAttri, fKeyAttri, fStringAttri, fSpaceAttri, fSymbolAttri});
}
